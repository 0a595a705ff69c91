# tenopenno_stage_fonts(TARGET): copies the document fonts beside TARGET's executable, in
# assets/fonts/, under the names the program loads. The program finds them through SDL's base path,
# so every executable that opens them (the program, tests, md-shot, benchmarks) gets its own copy.
# The files come from Debian's fonts-jetbrains-mono.
set(TENOPENNO_FONT_SOURCE_DIR /usr/share/fonts/truetype/jetbrains-mono CACHE PATH
    "Folder holding JetBrainsMono-{Regular,Bold,Italic,BoldItalic}.ttf")

function(tenopenno_stage_fonts target)
  foreach(style Regular Bold Italic BoldItalic)
    set(source ${TENOPENNO_FONT_SOURCE_DIR}/JetBrainsMono-${style}.ttf)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "Missing font ${source}: install the Debian package fonts-jetbrains-mono")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/assets/fonts
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source}
              $<TARGET_FILE_DIR:${target}>/assets/fonts/JetBrainsMonoNerdFont-${style}.ttf
      VERBATIM)
  endforeach()
endfunction()
