#include "teno_db/query/query.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/text/json_writer.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

#include "sql/budget_scope.hpp"
#include "query/read_only_query.hpp"
#include "rows/page_room.hpp"
#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <limits>

namespace teno_db::query {

std::optional<std::size_t> second_statement(std::string_view sql)
{
    // Decode once so that positions and look-ahead are in scalar values.
    std::vector<char32_t> text;
    text.reserve(sql.size());
    for (std::size_t pos = 0; pos < sql.size();)
        text.push_back(teno_base::text::next_scalar(sql, pos));
    const std::size_t n = text.size();
    bool after_semicolon = false;
    std::size_t i = 0;
    while (i < n) {
        const char32_t c = text[i];
        if (c == U'\'' || c == U'"' || c == U'`') {
            std::size_t j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == U'-' && i + 1 < n && text[i + 1] == U'-') {
            std::size_t j = i + 2;
            while (j < n && text[j] != U'\n')
                ++j;
            i = j + 1;
        } else if (c == U'/' && i + 1 < n && text[i + 1] == U'*') {
            std::size_t j = i + 2;
            while (j + 1 < n && !(text[j] == U'*' && text[j + 1] == U'/'))
                ++j;
            i = j + 2;
        } else if (c == U'[') {
            std::size_t j = i + 1;
            while (j < n && text[j] != U']')
                ++j;
            i = j + 1;
        } else if (c == U';') {
            after_semicolon = true;
            ++i;
        } else {
            if (after_semicolon && !teno_base::text::is_white_space(c))
                return i;
            ++i;
        }
    }
    return std::nullopt;
}

namespace {

// Pragmas that only report, which may take an argument (a table or index name).
constexpr std::array reporting_pragmas = { "table_info", "table_xinfo", "index_list", "index_info", "index_xinfo",
    "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check", "database_list", "collation_list",
    "function_list", "module_list", "pragma_list", "compile_options", "table_list" };
// Pragmas that act even without an argument.
constexpr std::array acting_pragmas = { "optimize", "wal_checkpoint", "incremental_vacuum", "shrink_memory" };
// Pragmas that only report when given no argument, though SQLite counts the statement as one
// that writes (sqlite3_stmt_readonly): the others without an argument already pass as reads.
constexpr std::array bare_reporting_pragmas = { "journal_mode" };

template <std::size_t N>
bool listed(const std::array<const char*, N>& names, const char* name)
{
    for (const char* candidate : names)
        if (ascii_iequal(candidate, name))
            return true;
    return false;
}

// sqlite3_stmt_readonly() passes statements that change the connection rather than the file
// (BEGIN would leave it inside a transaction; PRAGMA foreign_keys=OFF would weaken every later
// change), so those are refused here, at prepare time.
struct Authorized {
    // The statement is a pragma of bare_reporting_pragmas with no argument.
    bool bare_report = false;
};

int authorize(void* state, int action, const char* first, const char* second, const char*, const char*)
{
    switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_REINDEX:
        return SQLITE_DENY;
    case SQLITE_READ:
        // The table-valued form of an acting pragma runs it too: SELECT * FROM pragma_optimize.
        if (first && std::string_view(first).size() > 7 && ascii_iequal(std::string_view(first).substr(0, 7), "pragma_")
            && listed(acting_pragmas, first + 7))
            return SQLITE_DENY;
        return SQLITE_OK;
    case SQLITE_PRAGMA:
        if (!first)
            return SQLITE_DENY;
        if (listed(acting_pragmas, first))
            return SQLITE_DENY;
        if (second && !listed(reporting_pragmas, first))
            return SQLITE_DENY;
        static_cast<Authorized*>(state)->bare_report = !second && listed(bare_reporting_pragmas, first);
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

struct AuthorizerScope {
    sqlite3* connection;
    Authorized authorized;
    explicit AuthorizerScope(sqlite3* c) : connection(c) { sqlite3_set_authorizer(connection, authorize, &authorized); }
    ~AuthorizerScope() { sqlite3_set_authorizer(connection, nullptr, nullptr); }
    AuthorizerScope(const AuthorizerScope&) = delete;
    AuthorizerScope& operator=(const AuthorizerScope&) = delete;
};

}

ReadOnlyRun::ReadOnlyRun(sqlite3* connection) : m_connection(connection)
{
    // Whatever the authorizer and sqlite3_stmt_readonly miss, a write fails while this is on.
    if (sqlite3_db_readonly(m_connection, "main") == 0
        && query_int64(m_connection, "PRAGMA query_only").value_or(1) == 0)
        m_switched = exec(m_connection, "PRAGMA query_only = 1").has_value();
}

ReadOnlyRun::~ReadOnlyRun()
{
    if (m_switched)
        (void)exec(m_connection, "PRAGMA query_only = 0");
}

namespace {

// The first word of the SQL, past white space and comments.
std::string_view first_word(std::string_view sql)
{
    std::size_t i = 0;
    for (;;) {
        while (i < sql.size() && (sql[i] == ' ' || (sql[i] >= '\t' && sql[i] <= '\r')))
            ++i;
        if (sql.substr(i, 2) == "--") {
            i = sql.find('\n', i);
            if (i == std::string_view::npos)
                return {};
        } else if (sql.substr(i, 2) == "/*") {
            i = sql.find("*/", i + 2);
            if (i == std::string_view::npos)
                return {};
            i += 2;
        } else {
            break;
        }
    }
    std::size_t end = i;
    while (end < sql.size() && ((sql[end] | 0x20) >= 'a' && (sql[end] | 0x20) <= 'z'))
        ++end;
    return sql.substr(i, end - i);
}

}

std::optional<Stmt> prepare_with_limit(sqlite3* connection, const Stmt& stmt, std::string_view sql, std::uint64_t limit)
{
    const std::string_view word = first_word(sql);
    if (!ascii_iequal(word, "select") && !ascii_iequal(word, "with") && !ascii_iequal(word, "values"))
        return std::nullopt;
    std::string_view text = sql.substr(0, sql.size() - stmt.tail().size());
    while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r')))
        text.remove_suffix(1);
    if (!text.empty() && text.back() == ';')
        text.remove_suffix(1);
    const std::uint64_t rows = std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max() - 1) + 1;
    // The line feed ends a trailing line comment before the bracket.
    auto limited = prepare_read_only(connection,
        "SELECT * FROM (" + std::string(text) + "\n) LIMIT " + std::to_string(rows), changes_the_database);
    if (!limited || limited->empty() || limited->column_count() != stmt.column_count()
        || limited->parameter_count() != 0)
        return std::nullopt;
    return std::move(*limited);
}

Result<Stmt> prepare_read_only(sqlite3* connection, std::string_view sql, std::string_view refusal)
{
    bool bare_report = false;
    Result<Stmt> stmt = [&] {
        AuthorizerScope scope(connection);
        auto prepared = Stmt::prepare(connection, sql);
        bare_report = scope.authorized.bare_report;
        return prepared;
    }();
    if (!stmt) {
        if (stmt.error().sqlite_code() && (*stmt.error().sqlite_code() & 0xFF) == SQLITE_AUTH)
            return fail(Error::message(std::string(refusal)));
        return stmt;
    }
    if (!stmt->empty() && !sqlite3_stmt_readonly(stmt->get()) && !bare_report)
        return fail(Error::message(std::string(refusal)));
    return stmt;
}

Result<void> refuse_parameters(const Stmt& stmt)
{
    if (stmt.empty() || stmt.parameter_count() == 0)
        return {};
    return fail(Error::sqlite(SQLITE_RANGE,
        "Wrong number of parameters passed to query. Got 0, needed " + std::to_string(stmt.parameter_count())));
}

void write_json(JsonWriter& json, const QueryResult& result)
{
    json.begin_object().key("columns").begin_array();
    for (const auto& name : result.columns)
        json.string(name);
    json.end_array().key("rows").begin_array();
    for (const auto& row : result.rows) {
        json.begin_array();
        for (const Value& value : row)
            teno_db::write_json(json, value);
        json.end_array();
    }
    json.end_array()
        .key("truncated")
        .boolean(result.truncated)
        .key("elapsed_ms")
        .unsigned_integer(result.elapsed_ms)
        .end_object();
}

std::string to_json(const QueryResult& result)
{
    std::string out;
    out.reserve(256 + result.rows.size() * result.columns.size() * 32);
    JsonWriter json(out);
    write_json(json, result);
    return out;
}

}

namespace teno_db {

Result<query::QueryResult> Db::query(std::string_view sql, std::uint64_t limit) const
{
    if (auto second = query::second_statement(sql))
        return fail(Error::message("there is more than one statement here; the second begins at character "
            + std::to_string(*second) + ". Run them one at a time, so that what you see is what ran."));
    const auto started = std::chrono::steady_clock::now();
    query::ReadOnlyRun read_only(connection());
    auto stmt = query::prepare_read_only(connection(), sql, query::changes_the_database);
    if (!stmt)
        return fail(stmt.error());
    query::QueryResult result;
    if (stmt->empty())
        return result;
    const int width = stmt->column_count();
    for (int i = 0; i < width; ++i)
        result.columns.emplace_back(stmt->column_name(i));
    if (auto refused = query::refuse_parameters(*stmt); !refused)
        return fail(refused.error());

    // With the limit in the SQL, a sort keeps only the rows it will answer instead of all of them.
    if (auto limited = query::prepare_with_limit(connection(), *stmt, sql, limit))
        *stmt = std::move(*limited);

    // The result's answer stays within largest_rows_answer as a page's does: past its room the
    // rows left are told as more than the limit.
    query::QueryResult around { result.columns, {}, false, std::numeric_limits<std::uint64_t>::max() };
    const std::size_t around_size = query::to_json(around).size();
    if (around_size >= largest_rows_answer)
        return fail(Error::message("the names of this result's columns alone take more than an answer may hold ("
            + std::to_string(largest_rows_answer / (1024 * 1024)) + " MiB)"));
    PageRoom room(largest_rows_answer - around_size);
    std::uint64_t taken = 0;

    const bool was_autocommit = sqlite3_get_autocommit(connection()) != 0;
    {
        BudgetScope budget(connection(), m_budgets.page, m_budgets);
        for (;;) {
            auto row = stmt->step();
            if (!row)
                return fail(budget.explain(row.error()));
            if (!*row)
                break;
            if (taken >= limit) {
                result.truncated = true;
                break;
            }
            std::vector<Value> values;
            values.reserve(static_cast<std::size_t>(width));
            for (int i = 0; i < width; ++i)
                values.push_back(Value::from_sql_bounded(*stmt, i));
            auto took = room.take(std::move(values), {}, {});
            if (!took)
                return fail(took.error());
            if (!*took) {
                result.truncated = true;
                break;
            }
            ++taken;
        }
    }
    // Outside the budget's scope, which would stop the rollback of a read stopped just now.
    stmt->reset();
    // Every text is held, so nothing is left to read.
    struct NothingUnread : PageRoom::StartReader {
        Result<void> plan(std::span<const std::vector<Value>>, std::span<const Value::Cut>,
            std::span<const std::vector<PageRoom::Start>>) override
        {
            return {};
        }
        Result<void> read(std::span<Value>, std::span<PageRoom::Start>, const Value::Cut&) override { return {}; }
    } nothing_unread;
    auto finished = room.finish(nothing_unread, [&](std::span<Value> row) {
        result.rows.emplace_back(std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
    });
    if (!finished)
        return fail(finished.error());
    // Should anything have opened a transaction after all, it must not outlive the query.
    if (was_autocommit && sqlite3_get_autocommit(connection()) == 0)
        sqlite3_exec(connection(), "ROLLBACK", nullptr, nullptr, nullptr);
    result.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    return result;
}

}
