// make-db OUT SQL-FILE...: makes a database from SQL scripts (the demo files are built this way).
// OUT is replaced only once the whole script ran: the file is built beside it and renamed.
#include "command.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>

namespace tdb_probe {
namespace {

teno_db::Result<void> build(const std::string& path, Args scripts)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer { db };
    if (rc != SQLITE_OK)
        return teno_db::fail(teno_db::sqlite_error(db, rc));
    for (const std::string& script : scripts) {
        auto sql = teno_db::read_regular_file(script);
        if (!sql)
            return teno_db::fail(sql.error());
        if (auto done = teno_db::exec(db, *sql); !done)
            return teno_db::fail(teno_db::Error::message(script + ": " + done.error().display()));
    }
    return {};
}

teno_db::Result<std::string> make_db(Args args)
{
    const std::string& out = args[0];
    const std::string temporary = out + ".building";
    std::remove(temporary.c_str());
    auto built = build(temporary, args.subspan(1));
    if (!built) {
        std::remove(temporary.c_str());
        return teno_db::fail(built.error());
    }
    if (std::rename(temporary.c_str(), out.c_str()) != 0)
        return teno_db::fail(teno_db::Error::io(errno));
    nlohmann::ordered_json json;
    json["made"] = out;
    return dump(json);
}

const Registration registration { { "make-db", "OUT SQL-FILE...", 2, 64, make_db } };

}
}
