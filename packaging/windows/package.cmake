# Windows: one folder that runs on a machine with nothing installed, the
# programs beside the S-record file, Qt's DLLs and its windows platform
# plugin, and the compiler's runtime. Zipped by: cd build && cpack
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)

install(TARGETS brenmoor brenmoor-run brenmoor-ports RUNTIME DESTINATION .)
install(FILES ${BRENMOOR_DEMO_FILE} DESTINATION .)
foreach(module Core Gui Widgets SerialPort)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
  install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
endif()

if(MINGW)
  # Debian ships the compiler's runtime with its symbols: stripped, it takes
  # 2 MB instead of 25.
  foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(stripped ${CMAKE_BINARY_DIR}/runtime/${dll})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/runtime)
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${stripped} ${path} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Cannot strip the compiler's runtime ${dll} (${path})")
    endif()
    install(FILES ${stripped} DESTINATION .)
  endforeach()
else()
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
  include(InstallRequiredSystemLibraries)
endif()

set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME brenmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME brenmoor-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Production test station for the MC68HC812A4 board through a BDM pod")
include(CPack)
