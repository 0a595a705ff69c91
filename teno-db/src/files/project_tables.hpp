// The one batch that creates the project tables where they are missing. Its text is part of
// every project file's schema, so it is kept byte for byte.
#pragma once

#include <string_view>

namespace teno_db::project {

inline constexpr std::string_view project_tables_sql = "\n"
                                                       "    CREATE TABLE IF NOT EXISTS tenodorix_query (\n"
                                                       "        name        TEXT PRIMARY KEY,\n"
                                                       "        sql         TEXT NOT NULL,\n"
                                                       "        created     TEXT\n"
                                                       "    );\n"
                                                       "    CREATE TABLE IF NOT EXISTS tenodorix_layout (\n"
                                                       "        object      TEXT NOT NULL,\n"
                                                       "        column_name TEXT NOT NULL,\n"
                                                       "        width       INTEGER NOT NULL,\n"
                                                       "        PRIMARY KEY (object, column_name)\n"
                                                       "    );\n";

}
