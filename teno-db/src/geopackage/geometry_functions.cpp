// The ST_ functions, each a thin wrapper over the geometry decoder's bounding box.
#include "teno_db/geopackage/geometry_functions.hpp"

#include "teno_db/geopackage/geometry.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

namespace teno_db::geopackage {

namespace {

// A value that is not a blob, or a blob with no bytes, yields no envelope without calling the
// decoder. Any other blob is passed to `envelope` as a byte view, and that function's result comes
// back unchanged.
std::optional<Envelope> envelope_of(sqlite3_value* value)
{
    if (sqlite3_value_type(value) != SQLITE_BLOB)
        return std::nullopt;
    const void* data = sqlite3_value_blob(value);
    int size = sqlite3_value_bytes(value);
    if (!data || size <= 0)
        return std::nullopt;
    return envelope(Bytes(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)));
}

// SQL NULL gives NULL. Any other argument gives 1 when `envelope_of` finds no envelope, which
// covers text, numbers and zero-length blobs as well as blobs the decoder rejects, and 0 when it
// finds one.
void st_is_empty(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    sqlite3_result_int(context, envelope_of(args[0]) ? 0 : 1);
}

// One template serves all four bound functions: the pointer-to-member selects the `Envelope` field
// to return. For example, `st_bound<&Envelope::max_y>` returns `box->max_y`. An argument with no
// envelope gives NULL.
template <double Envelope::*bound>
void st_bound(sqlite3_context* context, int, sqlite3_value** args)
{
    auto box = envelope_of(args[0]);
    if (!box)
        return sqlite3_result_null(context);
    sqlite3_result_double(context, (*box).*bound);
}

}

// Each function takes exactly one argument. The first registration that fails stops the loop and
// returns that SQLite error; functions registered before it stay registered on the connection.
Result<void> register_geometry_functions(sqlite3* db)
{
    using Function = void (*)(sqlite3_context*, int, sqlite3_value**);
    struct Entry {
        const char* name;
        Function function;
    };
    static constexpr Entry functions[] = {
        { "ST_IsEmpty", st_is_empty },
        { "ST_MinX", st_bound<&Envelope::min_x> },
        { "ST_MaxX", st_bound<&Envelope::max_x> },
        { "ST_MinY", st_bound<&Envelope::min_y> },
        { "ST_MaxY", st_bound<&Envelope::max_y> },
    };
    // Pure functions of their argument: safe inside triggers and indexes of any file.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const Entry& f : functions) {
        int rc = sqlite3_create_function_v2(db, f.name, 1, flags, nullptr, f.function, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return fail(sqlite_error(db, rc));
    }
    return {};
}

}
