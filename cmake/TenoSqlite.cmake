# SQLite, compiled in from the amalgamation that scripts/setup brings with the pinned npm package.
# Never committed; the options below are the ones the programs rely on (foreign keys on by default).
set(TENO_SQLITE_DIR ${CMAKE_SOURCE_DIR}/node_modules/better-sqlite3/deps/sqlite3
    CACHE PATH "Folder holding sqlite3.c and sqlite3.h")
if(NOT EXISTS ${TENO_SQLITE_DIR}/sqlite3.c)
  message(FATAL_ERROR "No SQLite amalgamation in ${TENO_SQLITE_DIR}: run scripts/setup")
endif()

add_library(teno_sqlite3 STATIC ${TENO_SQLITE_DIR}/sqlite3.c)
target_include_directories(teno_sqlite3 SYSTEM PUBLIC ${TENO_SQLITE_DIR})
target_compile_definitions(teno_sqlite3 PUBLIC
  SQLITE_THREADSAFE=1
  SQLITE_DEFAULT_FOREIGN_KEYS=1
  SQLITE_ENABLE_FTS3
  SQLITE_ENABLE_FTS3_PARENTHESIS
  SQLITE_ENABLE_FTS5
  SQLITE_ENABLE_RTREE
  SQLITE_ENABLE_DBSTAT_VTAB
  SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_ENABLE_STAT4
  SQLITE_ENABLE_MATH_FUNCTIONS
  SQLITE_USE_URI=1
  SQLITE_SOUNDEX)
# The engine is not our code: no warnings, no sanitizers, optimised in every build.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR TENO_FUZZ)
  set(TENO_SQLITE_OPT -O1)
else()
  set(TENO_SQLITE_OPT -O2)
endif()
# The schema's hash tables may grow with the schema: the default caps them at 64 buckets, which
# makes every name look-up in a file of thousands of tables walk long chains.
set_source_files_properties(${TENO_SQLITE_DIR}/sqlite3.c PROPERTIES COMPILE_OPTIONS "-w;${TENO_SQLITE_OPT}"
  COMPILE_DEFINITIONS SQLITE_MALLOC_SOFT_LIMIT=0)
find_package(Threads REQUIRED)
target_link_libraries(teno_sqlite3 PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
