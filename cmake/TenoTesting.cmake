# Unit tests: GoogleTest under ctest. Every test gets the sanitizer settings and a private
# TMPDIR-based scratch folder through teno_testing.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

set(TENO_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TENO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "TENO_BINARY_DIR=${CMAKE_BINARY_DIR}")

# Tests that need a display run under tools/testing/with-xvfb: a private Xvfb that picks its own
# free display number, so tests started side by side never collide on one.
find_program(TENO_XVFB Xvfb)
set(TENO_WITH_XVFB ${CMAKE_SOURCE_DIR}/tools/testing/with-xvfb)

add_library(teno_testing STATIC ${CMAKE_SOURCE_DIR}/tools/testing/temp_dir.cpp ${CMAKE_SOURCE_DIR}/tools/testing/process.cpp
  ${CMAKE_SOURCE_DIR}/tools/testing/german_locale.cpp ${CMAKE_SOURCE_DIR}/tools/testing/descriptors.cpp
  ${CMAKE_SOURCE_DIR}/tools/testing/unprivileged.cpp ${CMAKE_SOURCE_DIR}/tools/testing/small_tmpfs.cpp
  ${CMAKE_SOURCE_DIR}/tools/testing/leftovers.cpp ${CMAKE_SOURCE_DIR}/tools/testing/allocations.cpp)
target_include_directories(teno_testing PUBLIC ${CMAKE_SOURCE_DIR}/tools/testing/include)
target_link_libraries(teno_testing PUBLIC GTest::gtest PRIVATE teno_warnings)

# teno_gtest(NAME SOURCES ... LIBS ...)
function(teno_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} teno_testing GTest::gtest_main GTest::gmock teno_warnings)
  # The test environment travels as a launcher (`cmake -E env ...`): a list-valued ENVIRONMENT
  # property loses all but its first entry on its way through gtest_discover_tests.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${TENO_TEST_ENV}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
endfunction()

# Every C and C++ source follows .clang-format; the test names the files that do not and how to mend them.
add_test(NAME teno_format COMMAND ${CMAKE_SOURCE_DIR}/tools/testing/check-format ${CMAKE_SOURCE_DIR})
