// Rows and queries: read-rows, count, follow, query, export-csv.
#include "command.hpp"

#include "teno_db/edit/change.hpp"
#include "teno_db/csv/csv_export.hpp"
#include "teno_db/text/numbers.hpp"
#include "teno_db/query/query.hpp"
#include "teno_db/rows/value.hpp"

#include <iostream>

namespace tdb_probe {
namespace {

teno_db::Result<std::int64_t> number(const std::string& text, std::string_view what)
{
    auto n = teno_db::parse_integer(text);
    if (!n)
        return teno_db::fail(teno_db::Error::message(std::string(what) + " must be a whole number, not " + text));
    return *n;
}

// Bytes of a page's JSON kept before they are printed.
constexpr std::size_t printed_piece = 64 * 1024;

// read-rows FILE TABLE [OFFSET [LIMIT [COLUMN [asc|desc]]]]
// The page is printed as it is read, in pieces of one reused buffer: an answer of megabytes held
// whole would cost more in fresh memory than its rows' reading. A read that fails part way prints
// its error after the rows read before it.
teno_db::Result<std::string> read_rows(Args a)
{
    auto offset = number(a.size() > 2 ? a[2] : "0", "OFFSET");
    auto limit = number(a.size() > 3 ? a[3] : "100", "LIMIT");
    if (!offset || !limit)
        return teno_db::fail(offset ? limit.error() : offset.error());
    std::optional<teno_db::Db::Order> order;
    if (a.size() > 4)
        order = teno_db::Db::Order { a[4], a.size() > 5 && a[5] == "desc" };
    auto db = open_for_reading(a[0]);
    if (!db)
        return teno_db::fail(db.error());
    std::string json;
    bool printed = false;
    std::optional<teno_db::PageJson> page;
    auto full = db->visit_rows_ordered(a[1], order, *offset, *limit,
        { [&](const std::vector<teno_db::Column>& columns) { page.emplace(json, columns, 0); },
            [&](std::span<teno_db::Value> row) {
                page->row(row);
                if (json.size() >= printed_piece) {
                    std::cout.write(json.data(), static_cast<std::streamsize>(json.size()));
                    json.clear();
                    printed = true;
                }
            } });
    if (!full) {
        if (printed)
            std::cout << json << '\n';
        return teno_db::fail(full.error());
    }
    page->end(*offset, *full);
    return json;
}

teno_db::Result<std::string> count(Args a)
{
    auto db = open_for_reading(a[0]);
    if (!db)
        return teno_db::fail(db.error());
    auto n = db->count(a[1]);
    if (!n)
        return teno_db::fail(n.error());
    return std::to_string(*n);
}

// The key value as typed: null, a whole number, a real, or text (anything else).
teno_db::edit::Literal literal(const std::string& text)
{
    if (text == "null")
        return teno_db::edit::Literal::null();
    if (auto i = teno_db::parse_integer(text))
        return teno_db::edit::Literal::integer(*i);
    if (auto r = teno_db::parse_real(text))
        return teno_db::edit::Literal::real(*r);
    return teno_db::edit::Literal::text(text);
}

// follow FILE TABLE COLUMN VALUE [LIMIT]
teno_db::Result<std::string> follow(Args a)
{
    auto limit = number(a.size() > 4 ? a[4] : "51", "LIMIT");
    if (!limit)
        return teno_db::fail(limit.error());
    auto db = open_for_reading(a[0]);
    if (!db)
        return teno_db::fail(db.error());
    auto page = db->rows_where(a[1], a[2], literal(a[3]), *limit);
    if (!page)
        return teno_db::fail(page.error());
    return teno_db::to_json(*page);
}

// query FILE SQL [LIMIT]
teno_db::Result<std::string> query(Args a)
{
    auto limit = number(a.size() > 2 ? a[2] : "5000", "LIMIT");
    if (!limit)
        return teno_db::fail(limit.error());
    if (*limit < 0)
        return teno_db::fail(teno_db::Error::message("LIMIT must not be negative"));
    auto db = open_for_reading(a[0]);
    if (!db)
        return teno_db::fail(db.error());
    auto result = db->query(a[1], static_cast<std::uint64_t>(*limit));
    if (!result)
        return teno_db::fail(result.error());
    return teno_db::query::to_json(*result);
}

// export-csv FILE SQL OUT
teno_db::Result<std::string> export_csv(Args a)
{
    auto db = open_for_reading(a[0]);
    if (!db)
        return teno_db::fail(db.error());
    teno_db::FileSink sink(a[2]);
    auto exported = db->export_csv(a[1], sink);
    if (!exported)
        return teno_db::fail(exported.error());
    if (auto finished = sink.finish(); !finished)
        return teno_db::fail(finished.error());
    nlohmann::ordered_json json;
    json["rows"] = exported->rows;
    json["described_blobs"] = exported->described_blobs;
    return dump(json);
}

const Registration registrations[] = {
    Registration { { "read-rows", "FILE TABLE [OFFSET [LIMIT [COLUMN [asc|desc]]]]", 2, 6, read_rows } },
    Registration { { "count", "FILE TABLE", 2, 2, count } },
    Registration { { "follow", "FILE TABLE COLUMN VALUE [LIMIT]", 4, 5, follow } },
    Registration { { "query", "FILE SQL [LIMIT]", 2, 3, query } },
    Registration { { "export-csv", "FILE SQL OUT", 3, 3, export_csv } },
};

}
}
