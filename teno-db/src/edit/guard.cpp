// The guard's rules, in the order they run. They protect SQLite's own tables, a GeoPackage's format
// tables and geometry columns, and the shape of new columns and tables. The sentences are the ones
// the page shows, so they live here in one place.
#include "teno_db/edit/guard.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

#include "sql/stmt.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace teno_db::guard {

using teno_base::text::trim_white_space;

using edit::Change;

const char* level_name(Level level) { return level == Level::Refused ? "Refused" : "Caution"; }

void to_json(nlohmann::ordered_json& json, const Caution& caution)
{
    json = nlohmann::ordered_json::object();
    json["level"] = level_name(caution.level);
    json["subject"] = caution.subject;
    json["because"] = caution.because;
}

namespace {

// A counting query with text parameters; a failure counts as zero.
bool counts_any(const Db& db, std::string_view sql, std::initializer_list<std::string_view> params)
{
    auto stmt = Stmt::prepare(db.connection(), sql);
    if (!stmt)
        return false;
    int index = 1;
    for (std::string_view p : params)
        if (!stmt->bind(index++, p))
            return false;
    auto row = stmt->step();
    return row && *row && stmt->column_int64(0) > 0;
}

struct FormatTable {
    const char* name;
    const char* because;
};

constexpr FormatTable format_tables[] = {
    { "gpkg_contents",
        "gpkg_contents is the list of what this file holds. QGIS and everything else read it to find the layers; a row "
        "removed here hides a table that is still there, and a row edited wrongly points them at something that is "
        "not." },
    { "gpkg_spatial_ref_sys",
        "gpkg_spatial_ref_sys holds the coordinate systems every layer refers to by number. Removing one a layer uses "
        "leaves that layer with no coordinate system, which does not show up until something tries to reproject it." },
    { "gpkg_extensions",
        "gpkg_extensions records the parts of this file that need a reader to understand something extra. Editing it "
        "does not change what the file contains, only what other programs are told to expect." },
    { "gpkg_geometry_columns",
        "gpkg_geometry_columns says which column of which table holds geometry. Changed wrongly, a layer opens and "
        "draws nothing, and no error says why." },
};

std::string cell(std::string_view table, std::string_view column)
{
    return std::string(table) + "." + std::string(column);
}

void refuse(std::vector<Caution>& out, std::string subject, std::string because)
{
    out.push_back({ Level::Refused, std::move(subject), std::move(because) });
}

void review_add_column(const Db& db, const edit::AddColumn& a, std::vector<Caution>& out)
{
    const std::string& t = a.table;
    if (trim_white_space(a.column).empty())
        refuse(out, t, "A column needs a name.");
    if (a.not_null && (!a.default_value || a.default_value->kind() == edit::Literal::Kind::Null))
        refuse(out, cell(t, a.column),
            "A column that cannot be empty needs a default, because every row already in this table would have "
            "nothing in it. Give a default, or let the column be empty.");
    if (auto columns = db.columns(t)) {
        if (std::any_of(columns->begin(), columns->end(),
                [&](const Column& c) { return ascii_iequal(c.name, a.column); }))
            refuse(out, cell(t, a.column), t + " already has a column called " + a.column + ".");
    }
    if (is_view(db, t))
        refuse(out, t,
            t
                + " is a view, which holds no columns of its own: it shows the columns of whatever it selects. Add the "
                  "column to the table underneath it.");
}

void review_create_table(const Db& db, const edit::CreateTable& c, std::vector<Caution>& out)
{
    const std::string& t = c.table;
    std::string name(trim_white_space(t));
    if (name.empty())
        refuse(out, t, "A table needs a name.");
    if (c.columns.empty())
        refuse(out, t, "A table needs at least one column.");
    if (std::any_of(c.columns.begin(), c.columns.end(),
            [](const edit::NewColumn& n) { return trim_white_space(n.name).empty(); }))
        refuse(out, t, "Every column needs a name.");
    std::set<std::string> seen;
    for (const edit::NewColumn& column : c.columns) {
        std::string trimmed(trim_white_space(column.name));
        if (trimmed.empty())
            continue;
        if (!seen.insert(ascii_lower(trimmed)).second)
            refuse(out, t, "Two columns are called " + trimmed + ".");
    }
    if (exists(db, name))
        refuse(out, t, "This file already has a table or view called " + name + ".");
}

// The columns a row change sets to Null.
std::vector<std::string_view> nulled_columns(const Change& change)
{
    std::vector<std::string_view> out;
    const auto is_null = [](const edit::Literal& v) { return v.kind() == edit::Literal::Kind::Null; };
    if (const auto* u = std::get_if<edit::Update>(&change.edit)) {
        if (is_null(u->value))
            out.push_back(u->column);
    } else if (const auto* i = std::get_if<edit::Insert>(&change.edit)) {
        for (std::size_t k = 0; k < i->columns.size() && k < i->values.size(); ++k)
            if (is_null(i->values[k]))
                out.push_back(i->columns[k]);
    }
    return out;
}

// The columns an Insert leaves empty or out that SQLite cannot fill: NOT NULL, and given NULL or
// left out without a default. An INTEGER PRIMARY KEY is the rowid, which fills itself either way.
std::vector<std::string> insert_required(const Db& db, const edit::Insert& insert)
{
    std::vector<std::string> out;
    auto stmt = Stmt::prepare(db.connection(),
        "SELECT name, \"notnull\", dflt_value IS NOT NULL, pk = 1 AND upper(type) = 'INTEGER'"
        " AND (SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0) = 1 FROM pragma_table_info(?1)");
    if (!stmt || !stmt->bind(1, std::string_view(insert.table)))
        return out;
    while (true) {
        auto row = stmt->step();
        if (!row || !*row)
            break;
        if (stmt->column_int64(1) == 0 || stmt->column_int64(3) != 0)
            continue;
        std::string name(stmt->column_text(0));
        auto named = std::find_if(insert.columns.begin(), insert.columns.end(),
            [&](const std::string& c) { return ascii_iequal(c, name); });
        const auto k = static_cast<std::size_t>(named - insert.columns.begin());
        const bool empty = named == insert.columns.end()
            ? stmt->column_int64(2) == 0
            : k < insert.values.size() && insert.values[k].kind() == edit::Literal::Kind::Null;
        if (empty)
            out.push_back(std::move(name));
    }
    return out;
}

Caution required_caution(std::string_view table, const std::string& column)
{
    return { Level::Caution, cell(table, column),
        column + " in " + std::string(table)
            + " cannot be empty, so applying this change would fail. Give it a value." };
}

// Cells left empty, or left out of a new row, in columns that must not be empty: SQLite would
// refuse them only at apply.
void caution_required(const Db& db, const Change& change, std::vector<Caution>& out)
{
    if (const auto* insert = std::get_if<edit::Insert>(&change.edit)) {
        for (const std::string& column : insert_required(db, *insert))
            out.push_back(required_caution(change.table(), column));
        return;
    }
    const auto nulled = nulled_columns(change);
    if (nulled.empty())
        return;
    auto columns = db.columns(change.table());
    if (!columns)
        return;
    for (std::string_view name : nulled) {
        auto column =
            std::find_if(columns->begin(), columns->end(), [&](const Column& c) { return ascii_iequal(c.name, name); });
        if (column != columns->end() && column->not_null)
            out.push_back(required_caution(change.table(), column->name));
    }
}

std::vector<Caution> review_rules(const Db& db, const Change& change)
{
    std::vector<Caution> out;
    const std::string& t = change.table();
    if (t.size() >= 7 && ascii_iequal(std::string_view(t).substr(0, 7), "sqlite_")) {
        refuse(out, t,
            t
                + " belongs to SQLite itself, not to this file's contents. Changing it by hand corrupts the database "
                  "rather than editing it.");
        return out;
    }
    if (db.geopackage()) {
        for (const FormatTable& f : format_tables)
            if (ascii_iequal(t, f.name))
                out.push_back({ Level::Caution, t, f.because });
        if (change.kind() == Change::Kind::Delete) {
            if (ascii_iequal(t, "gpkg_contents"))
                out.push_back({ Level::Caution, t,
                    "Removing a row here unregisters a layer. The table and its data stay, and every program that "
                    "reads this file stops knowing the layer exists." });
            return out;
        }
        if (const auto* u = std::get_if<edit::Update>(&change.edit)) {
            if (is_geometry_column(db, t, u->column))
                refuse(out, cell(t, u->column),
                    "That column holds geometry, which is binary and is not something a cell editor can produce. "
                    "Editing it as text would replace a shape with the words describing it.");
            return out;
        }
    }
    if (const auto* a = std::get_if<edit::AddColumn>(&change.edit))
        review_add_column(db, *a, out);
    else if (const auto* c = std::get_if<edit::CreateTable>(&change.edit))
        review_create_table(db, *c, out);
    return out;
}

}

std::vector<Caution> review(const Db& db, const Change& change)
{
    std::vector<Caution> out = review_rules(db, change);
    if (!refused(out))
        caution_required(db, change, out);
    return out;
}

std::vector<Caution> review_all(const Db& db, const std::vector<Change>& changes)
{
    // Row changes are judged by their kind, table and columns alone, so a long list of edits to
    // the same few columns asks the database once per column rather than once per edit.
    std::map<std::tuple<Change::Kind, std::string_view, std::string>, std::vector<Caution>> judged;
    Merged all;
    for (const Change& change : changes) {
        // Findings that depend on the values are not shared.
        if (!change.changes_rows() || !nulled_columns(change).empty()) {
            all.add(review(db, change));
            continue;
        }
        std::string columns;
        if (const auto* u = std::get_if<edit::Update>(&change.edit))
            columns = u->column;
        else if (const auto* i = std::get_if<edit::Insert>(&change.edit))
            for (const std::string& c : i->columns)
                columns += ascii_lower(c) + '\0';
        const std::tuple key { change.kind(), std::string_view(change.table()), std::move(columns) };
        auto at = judged.find(key);
        if (at == judged.end())
            at = judged.emplace(key, review(db, change)).first;
        all.add(at->second);
    }
    return all.list();
}

void Merged::add(const std::vector<Caution>& findings)
{
    for (const Caution& finding : findings) {
        auto& group = finding.level == Level::Refused ? m_refused : m_cautions;
        if (group.empty() || !(group.back() == finding))
            group.push_back(finding);
    }
}

std::vector<Caution> Merged::list() const
{
    std::vector<Caution> all;
    all.reserve(m_refused.size() + m_cautions.size());
    all.insert(all.end(), m_refused.begin(), m_refused.end());
    all.insert(all.end(), m_cautions.begin(), m_cautions.end());
    return all;
}

bool refused(const std::vector<Caution>& findings)
{
    return std::any_of(findings.begin(), findings.end(), [](const Caution& c) { return c.level == Level::Refused; });
}

bool is_geometry_column(const Db& db, std::string_view table, std::string_view column)
{
    return counts_any(db,
        "SELECT count(*) FROM gpkg_geometry_columns\n"
        "              WHERE lower(table_name) = lower(?1) AND lower(column_name) = lower(?2)",
        { table, column });
}

bool exists(const Db& db, std::string_view name)
{
    return counts_any(db,
        "SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND lower(name) = lower(?1)", { name });
}

bool is_view(const Db& db, std::string_view name)
{
    return counts_any(db, "SELECT count(*) FROM sqlite_master WHERE type = 'view' AND lower(name) = lower(?1)",
        { name });
}

}
