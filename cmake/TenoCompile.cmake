# Warnings as errors for our own code, and the sanitizer flags of test builds.
add_library(teno_warnings INTERFACE)
target_compile_options(teno_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Werror -Wno-missing-field-initializers>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Werror>)

if(TENO_SANITIZE)
  # No vptr check: the program's out-of-line copies of libstdc++ templates also serve WebKit's
  # JavaScriptCore, whose objects carry no type info we can see, so the check fails on sound code
  # (the web view's JavaScript engine being released after a few idle seconds aborted the program).
  set(TENO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${TENO_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

if(TENO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TENO_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  # clang cannot see libstdc++'s std::expected; this header supplies it (see the header).
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-include${CMAKE_CURRENT_LIST_DIR}/compat/expected.hpp>)
  add_link_options(-fsanitize=address,undefined)
endif()

# teno_library(NAME folder-name SOURCES ... DEPS ...): one static library per folder,
# public headers under include/<namespace>/.
function(teno_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_DEPS} PRIVATE teno_warnings ${L_PRIVATE_DEPS})
endfunction()

# teno_folder_library(NAME PUBLIC_DEPS ... PRIVATE_DEPS ... TEST_LIBS ...): the usual folder shape.
# Sources are src/*.cpp (subfolders included), public headers include/<namespace>/, tests tests/*_test.cpp
# (one test program per folder, NAME_tests). Globbing keeps parallel work free of list conflicts.
function(teno_folder_library name)
  cmake_parse_arguments(L "" "" "PUBLIC_DEPS;PRIVATE_DEPS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  teno_library(${name} SOURCES ${sources} PUBLIC_DEPS ${L_PUBLIC_DEPS} PRIVATE_DEPS ${L_PRIVATE_DEPS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(TENO_BUILD_TESTS AND tests)
    teno_gtest(${name}_tests SOURCES ${tests} LIBS ${name} ${L_TEST_LIBS})
  endif()
endfunction()

# teno_add_subfolders(): adds every folder beside the calling CMakeLists.txt that has a
# CMakeLists.txt of its own (tools, benchmarks and fuzz targets are one folder each).
function(teno_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS dirs)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
