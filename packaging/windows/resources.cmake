# The Windows programs' icon, made from packaging/brenmoor.svg at build time,
# and their version resource, from project(VERSION) and each program's
# summary; and what the installer says of the product (CMakeLists.txt's
# BRENMOOR_PRODUCT and BRENMOOR_PUBLISHER).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)

set(icon ${CMAKE_BINARY_DIR}/resources/brenmoor.ico)
set(svg ${PROJECT_SOURCE_DIR}/packaging/brenmoor.svg)
# The largest image is kept as PNG, as Windows takes it; the others as bitmaps.
set(images)
set(pngs)
foreach(size 16 24 32 48 64 256)
  set(png ${CMAKE_BINARY_DIR}/resources/brenmoor-${size}.png)
  add_custom_command(OUTPUT ${png} COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg} DEPENDS ${svg})
  list(APPEND pngs ${png})
  if(size EQUAL 256)
    list(APPEND images -r ${png})
  else()
    list(APPEND images ${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${icon} COMMAND ${ICOTOOL} -c -o ${icon} ${images} DEPENDS ${pngs})
add_custom_target(brenmoor_icon DEPENDS ${icon})

# Four numbers, as a version resource has them.
string(REPLACE "." "," VERSION_COMMAS "${PROJECT_VERSION}")
string(REGEX MATCHALL "," commas "${VERSION_COMMAS}")
list(LENGTH commas count)
foreach(_ RANGE ${count} 2)
  string(APPEND VERSION_COMMAS ",0")
endforeach()

# brenmoor_windows_resources(TARGET DESCRIPTION)
function(brenmoor_windows_resources target description)
  set(NAME ${target})
  set(DESCRIPTION ${description})
  set(ICON ${icon})
  set(PRODUCT ${BRENMOOR_PRODUCT})
  set(PUBLISHER ${BRENMOOR_PUBLISHER})
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${icon})
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} brenmoor_icon)
endfunction()

foreach(program IN LISTS BRENMOOR_PACKAGED_PROGRAMS)
  brenmoor_first_letter(TOUPPER "${BRENMOOR_SUMMARY_${program}}" description)
  brenmoor_windows_resources(${program} "${description}")
endforeach()

# The installer's words, for packaging/windows/msi.sh beside the icon.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/brenmoor.wxi.in ${CMAKE_BINARY_DIR}/resources/brenmoor.wxi @ONLY)
