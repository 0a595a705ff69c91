// CSV imports: plan-import, import, plan-new-table, import-new. CSV is the path of a file.
#include "command.hpp"

#include "teno_db/csv/csv_import.hpp"

namespace tdb_probe {
namespace {

// Reads the whole file, then parses it; a CSV parse error is a plain string, wrapped into an Error
// message.
teno_db::Result<teno_db::csv::Rows> read_csv(const std::string& path)
{
    auto text = teno_db::read_regular_file(path);
    if (!text)
        return teno_db::fail(text.error());
    auto rows = teno_db::csv::parse(std::move(*text));
    if (!rows)
        return teno_db::fail(teno_db::Error::message(rows.error()));
    return std::move(*rows);
}

// ordered_json keeps the keys in insertion order, so the answer's fields always print as table,
// columns, unfilled, sentence, rows.
nlohmann::ordered_json plan_json(const teno_db::csv::Plan& plan)
{
    nlohmann::ordered_json json;
    json["table"] = plan.table;
    json["columns"] = plan.columns;
    json["unfilled"] = plan.unfilled;
    json["sentence"] = plan.sentence;
    json["rows"] = plan.rows;
    return json;
}

nlohmann::ordered_json new_table_json(const teno_db::csv::NewTable& table)
{
    nlohmann::ordered_json json;
    json["name"] = table.name();
    json["statement"] = table.statement();
    json["plan"] = plan_json(table.plan());
    return json;
}

// Opens FILE with ACCESS (edit when not given) and hands the handle and the parsed CSV to `run`.
template <class Run>
teno_db::Result<std::string> with_csv(const std::string& file, const std::string& csv_path, std::string_view access,
    Run run)
{
    // Access is parsed first and the CSV read second, so a bad ACCESS word or an unreadable CSV
    // fails before the database is opened.
    auto mode = parse_access(access);
    if (!mode)
        return teno_db::fail(mode.error());
    auto rows = read_csv(csv_path);
    if (!rows)
        return teno_db::fail(rows.error());
    auto db = teno_db::Db::open(file, *mode);
    if (!db)
        return teno_db::fail(db.error());
    return run(*db, *rows);
}

// plan-import FILE TABLE CSV
teno_db::Result<std::string> plan_import(Args a)
{
    // Planning only reads the database, so it opens for browsing. The lambda captures `a` by
    // reference, which holds because `with_csv` calls it before returning.
    return with_csv(a[0], a[2], "browse", [&](const teno_db::Db& db, const teno_db::csv::Rows& rows) {
        auto plan = db.plan_import(a[1], rows);
        return plan ? teno_db::Result<std::string>(dump(plan_json(*plan))) : teno_db::fail(plan.error());
    });
}

// import FILE TABLE CSV [ACCESS]
teno_db::Result<std::string> import(Args a)
{
    // ACCESS is the optional fourth argument and defaults to edit.
    return with_csv(a[0], a[2], a.size() > 3 ? a[3] : "edit",
        [&](const teno_db::Db& db, const teno_db::csv::Rows& rows) {
            auto done = db.import_csv(a[1], rows);
            // The answer is the number that import_csv returns, printed as bare text rather than a
            // JSON object.
            return done ? teno_db::Result<std::string>(std::to_string(*done)) : teno_db::fail(done.error());
        });
}

// plan-new-table FILE PROPOSED-NAME CSV
teno_db::Result<std::string> plan_new_table(Args a)
{
    return with_csv(a[0], a[2], "browse", [&](const teno_db::Db& db, const teno_db::csv::Rows& rows) {
        auto table = db.plan_new_table(a[1], rows);
        return table ? teno_db::Result<std::string>(dump(new_table_json(*table))) : teno_db::fail(table.error());
    });
}

// import-new FILE PROPOSED-NAME CSV [ACCESS]: plans, then imports into the planned table.
teno_db::Result<std::string> import_new(Args a)
{
    // Planning and importing use the same open handle, so the table that is created is the one
    // that was planned.
    return with_csv(a[0], a[2], a.size() > 3 ? a[3] : "edit",
        [&](const teno_db::Db& db, const teno_db::csv::Rows& rows) {
            auto table = db.plan_new_table(a[1], rows);
            if (!table)
                return teno_db::Result<std::string>(teno_db::fail(table.error()));
            auto done = db.import_csv_new(*table, rows);
            if (!done)
                return teno_db::Result<std::string>(teno_db::fail(done.error()));
            // The answer reports the table's name as planned, together with the number that
            // import_csv_new returned.
            nlohmann::ordered_json json;
            json["table"] = table->name();
            json["rows"] = *done;
            return teno_db::Result<std::string>(dump(json));
        });
}

// These register at static initialisation; import and import-new take 3 or 4 arguments, the fourth
// being the access mode.
const Registration registrations[] = {
    Registration { { "plan-import", "FILE TABLE CSV", 3, 3, plan_import } },
    Registration { { "import", "FILE TABLE CSV [browse|edit|force]", 3, 4, import } },
    Registration { { "plan-new-table", "FILE PROPOSED-NAME CSV", 3, 3, plan_new_table } },
    Registration { { "import-new", "FILE PROPOSED-NAME CSV [browse|edit|force]", 3, 4, import_new } },
};

}
}
