# libFuzzer targets. `make fuzz` runs each for a long time; `make test` runs each briefly
# (TENO_FUZZ_SMOKE_SECONDS) on its seed corpus as a ctest test.
enable_testing()
set(TENO_FUZZ_SMOKE_SECONDS 20 CACHE STRING "How long the fuzz smoke test runs each target")

# teno_fuzz_target(NAME SOURCES ... LIBS ... SEEDS folder-of-seed-files [MAX_LEN bytes])
# MAX_LEN lifts libFuzzer's input size cap (by default the largest seed, at least 4096 bytes)
# for readers whose real inputs are larger.
function(teno_fuzz_target name)
  cmake_parse_arguments(F "" "SEEDS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} teno_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/include)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  set(max_len "")
  if(F_MAX_LEN)
    set(max_len "-max_len=${F_MAX_LEN}")
  endif()
  add_test(NAME ${name}_smoke
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
      sh -c "mkdir -p '${corpus}' && exec \"$0\" -max_total_time=${TENO_FUZZ_SMOKE_SECONDS} -timeout=10 -rss_limit_mb=2048 ${max_len} -print_final_stats=1 '${corpus}' '${F_SEEDS}'" $<TARGET_FILE:${name}>)
endfunction()
