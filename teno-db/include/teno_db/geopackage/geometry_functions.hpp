// SQL functions over geometry blobs that GeoPackage files expect of the engine: their spatial-index
// triggers call them on every insert and update of a layer, and without them such a write fails
// with "no such function".
#pragma once

#include "teno_db/open/error.hpp"

struct sqlite3;

namespace teno_db::geopackage {

// Adds ST_IsEmpty, ST_MinX, ST_MaxX, ST_MinY and ST_MaxY to the connection.
//
// ST_IsEmpty(g) is NULL for NULL, 0 when g has an extent, and 1 otherwise: an empty geometry, an
// unreadable blob or a value that is not a blob has no extent, so it stays out of the index.
// ST_MinX(g) and the others give the bounds of g's readable, finite points, NULL when there are none.
Result<void> register_geometry_functions(sqlite3* db);

}
