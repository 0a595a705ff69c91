# teno_web_assets(TARGET C_NAME name PREFIX /resource/prefix MOUNT folder [at] ... )
# Compiles files into TARGET as one GResource bundle that `name_get_resource()` returns.
# Each MOUNT is a folder and the path its files get under PREFIX ("." for the top, or "shell/"):
#   MOUNT ${dir}/web .  ${root}/shell shell/
# makes web/index.html the resource PREFIX/index.html and shell/a.js PREFIX/shell/a.js.
# A missing folder mounts nothing. Files added later are picked up at the next build.
find_program(TENO_GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

function(teno_web_assets target)
  cmake_parse_arguments(A "" "C_NAME;PREFIX" "MOUNT" ${ARGN})
  set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"${A_PREFIX}\">\n")
  set(all_files)
  list(LENGTH A_MOUNT count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE 0 ${last} 2)
    math(EXPR at_index "${index} + 1")
    list(GET A_MOUNT ${index} folder)
    list(GET A_MOUNT ${at_index} at)
    if(at STREQUAL ".")
      set(at "")
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*)
    list(SORT found)
    foreach(file IN LISTS found)
      file(RELATIVE_PATH relative ${folder} ${file})
      string(APPEND xml "    <file alias=\"${at}${relative}\">${file}</file>\n")
      list(APPEND all_files ${file})
    endforeach()
  endforeach()
  string(APPEND xml "  </gresource>\n</gresources>\n")
  set(xml_file ${CMAKE_CURRENT_BINARY_DIR}/${A_C_NAME}.gresource.xml)
  set(c_file ${CMAKE_CURRENT_BINARY_DIR}/${A_C_NAME}.gresource.c)
  file(CONFIGURE OUTPUT ${xml_file} CONTENT "${xml}")
  add_custom_command(OUTPUT ${c_file}
    COMMAND ${TENO_GLIB_COMPILE_RESOURCES} --target=${c_file} --generate-source --c-name ${A_C_NAME} ${xml_file}
    DEPENDS ${xml_file} ${all_files}
    COMMENT "Compiling the web assets of ${target}")
  set_source_files_properties(${c_file} PROPERTIES COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE ${c_file})
endfunction()
