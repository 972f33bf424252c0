# Windows: one folder that runs on a machine with nothing installed, the
# programs (CMakeLists.txt's list) beside the S-record file, the DLLs they and Qt's plugins import,
# and the windows platform plugin. Zipped by: cd build && cpack
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)

install(TARGETS ${BRENMOOR_PACKAGED_PROGRAMS} RUNTIME_DEPENDENCY_SET brenmoor_dlls RUNTIME DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin RUNTIME_DEPENDENCY_SET brenmoor_dlls
        LIBRARY DESTINATION platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin RUNTIME_DEPENDENCY_SET brenmoor_dlls
          LIBRARY DESTINATION styles)
endif()
install(FILES ${BRENMOOR_DEMO_FILE} DESTINATION .)

# The DLLs are those imports found in Qt's and the compiler's folders;
# Windows' own stay out: those in system32 or, on a Linux build machine,
# in Wine's copy of it (which check_package.sh checks against too). API
# sets are no files: Windows maps them itself.
if(CMAKE_CROSSCOMPILING)
  # On a Linux host CMake looks for each DLL under its name in lower case,
  # and Debian ships the compiler's runtime with its symbols (25 MB instead
  # of 2): the search folder holds the candidates stripped, in lower case.
  set(candidates ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
  foreach(runtime libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(folder ${path} DIRECTORY)
    list(APPEND candidates ${folder})
  endforeach()
  set(search ${CMAKE_BINARY_DIR}/dlls)
  file(MAKE_DIRECTORY ${search})
  foreach(folder ${candidates})
    file(GLOB dlls ${folder}/*.dll)
    foreach(dll ${dlls})
      get_filename_component(name ${dll} NAME)
      string(TOLOWER ${name} name)
      execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${search}/${name} ${dll} RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "Cannot strip ${dll}")
      endif()
    endforeach()
  endforeach()
  set(windows /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  set(windows_own "^${windows}/")
  install(CODE "set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
                set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
                set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${CMAKE_OBJDUMP})")
else()
  set(search ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
  set(windows "")
  set(windows_own "")
endif()
install(RUNTIME_DEPENDENCY_SET brenmoor_dlls DESTINATION . DIRECTORIES ${search} ${windows}
        PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
        POST_EXCLUDE_REGEXES ".*[/\\\\][Ss]ystem32[/\\\\].*" ${windows_own})
if(NOT MINGW)
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
  include(InstallRequiredSystemLibraries)
endif()

set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME brenmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME brenmoor-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
include(CPack)
