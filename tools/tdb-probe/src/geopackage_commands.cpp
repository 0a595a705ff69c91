// GeoPackage contents: layers, format-tables, checks.
#include "command.hpp"

#include "teno_db/geopackage/geopackage.hpp"

namespace tdb_probe {
namespace {

// Each of these three commands takes FILE only and hands the whole answer to on_db with one
// teno_db::geopackage reader. None checks first whether the file is a GeoPackage, so what a plain
// file gives comes from the reader itself.
teno_db::Result<std::string> layers(Args a)
{
    return on_db(a, [](auto& db) { return teno_db::geopackage::layers(db); });
}
teno_db::Result<std::string> format_tables(Args a)
{
    return on_db(a, [](auto& db) { return teno_db::geopackage::format_tables(db); });
}
teno_db::Result<std::string> checks(Args a)
{
    return on_db(a, [](auto& db) { return teno_db::geopackage::checks(db); });
}

// Constructing each Registration adds its command to the shared list in main.cpp during static
// initialisation. The name given here, such as format-tables with its hyphen, is what a user
// types, not the function's name.
const Registration registrations[] = {
    Registration { { "layers", "FILE", 1, 1, layers } },
    Registration { { "format-tables", "FILE", 1, 1, format_tables } },
    Registration { { "checks", "FILE", 1, 1, checks } },
};

}
}
