# Writes build_facts.cpp with the facts of this build. Runs on every build (script mode).
# Without git, or outside a checkout, the revision facts read "unknown" and modified is false.
# The build time honours SOURCE_DATE_EPOCH, so a reproducible build can pin it.

function(git_output out)
  set(${out} "" PARENT_SCOPE)
  if(NOT GIT)
    return()
  endif()
  execute_process(COMMAND ${GIT} -c safe.directory=* -C ${SOURCE_DIR} ${ARGN}
    OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    set(${out} "${text}" PARENT_SCOPE)
  endif()
endfunction()

git_output(revision rev-parse --verify HEAD)
set(commit "unknown")
set(commit_date "unknown")
set(modified "false")
set(count "0")
if(revision MATCHES "^[0-9a-f]+$")
  string(SUBSTRING "${revision}" 0 10 commit)
  git_output(commit_date show -s --format=%cI HEAD)
  git_output(count rev-list --count HEAD)
  git_output(status status --porcelain)
  if(NOT status STREQUAL "")
    set(modified "true")
  endif()
endif()
if(BUILD_NUMBER MATCHES "^[0-9]+$")
  set(count "${BUILD_NUMBER}")
elseif(NOT count MATCHES "^[0-9]+$")
  set(count "0")
endif()
if(NOT commit_date MATCHES "^[0-9T:+-]+Z?$")
  set(commit_date "unknown")
endif()
string(TIMESTAMP built "%Y-%m-%dT%H:%M:%SZ" UTC)

# Only plain characters reach the C++ string literals.
foreach(value SUITE_VERSION RELEASE TARGET PROFILE)
  string(REGEX REPLACE "[^A-Za-z0-9._+-]" "" ${value} "${${value}}")
endforeach()

set(facts "// Generated on every build by build_facts.cmake; do not edit.
#include \"build_facts.hpp\"

namespace teno_about::build {

const std::string_view suite_version = \"${SUITE_VERSION}\";
const std::string_view release = \"${RELEASE}\";
const std::string_view number = \"${count}\";
const std::string_view commit = \"${commit}\";
const std::string_view commit_date = \"${commit_date}\";
const bool modified = ${modified};
const std::string_view built = \"@BUILT@\";
const std::string_view target = \"${TARGET}\";
const std::string_view profile = \"${PROFILE}\";

}
")

# The build time alone does not make the facts new: rewriting the file for it would relink every
# program on every build. Keep the file, and its time, while the other facts stand.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
  string(REGEX REPLACE "built = \"[^\"]*\"" "built = \"@BUILT@\"" previous "${previous}")
  if(previous STREQUAL facts)
    return()
  endif()
endif()
string(REPLACE "@BUILT@" "${built}" facts "${facts}")
file(WRITE ${OUTPUT}.new "${facts}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
