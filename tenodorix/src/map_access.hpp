// The steps most commands begin with: copy a registered path out of Paths, or work on an id's
// open database while Open is held, answering the fixed refusal texts when the id is not there
// or the map is unusable. Database errors become their display text.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tenodorix/app.hpp"
#include "webhost/commands.hpp"

namespace tenodorix {

// The path registered under the id; Paths is held only to copy it.
[[nodiscard]] inline std::expected<std::filesystem::path, std::string> registered_path(App& app, const std::string& id)
{
    auto paths = app.maps.paths.lock();
    if (!paths)
        return std::unexpected(refuse());
    const std::filesystem::path* path = paths->find(id);
    if (!path)
        return std::unexpected(refuse());
    return *path;
}

// Runs `use` (Db& to teno_db::Result<T>) on the id's open database with Open held for the call
// alone; the result is answered after Open is released. `unusable` is the text for an unusable
// Open.
template <class Use>
[[nodiscard]] auto with_open_db(App& app, const std::string& id, Use&& use, std::string_view unusable = refusal_text)
    -> std::expected<typename std::invoke_result_t<Use, teno_db::Db&>::value_type, std::string>
{
    auto open = app.maps.open.lock();
    if (!open)
        return std::unexpected(std::string(unusable));
    teno_db::Db* db = open->find(id);
    if (!db)
        return std::unexpected(refuse());
    auto result = std::forward<Use>(use)(*db);
    if (!result)
        return std::unexpected(result.error().display());
    return std::move(*result);
}

// Puts a database's read budgets back as they were when the scope ends, however it ends: a read's
// own stop flag never stays on the database.
class ReadBudgetsScope {
public:
    explicit ReadBudgetsScope(teno_db::Db& db) : m_db(db), m_before(db.read_budgets()) { }
    ~ReadBudgetsScope() { m_db.set_read_budgets(m_before); }
    ReadBudgetsScope(const ReadBudgetsScope&) = delete;
    ReadBudgetsScope& operator=(const ReadBudgetsScope&) = delete;

    const teno_db::ReadBudgets& before() const { return m_before; }

private:
    teno_db::Db& m_db;
    teno_db::ReadBudgets m_before;
};

// Runs `use` (Db& to teno_db::Result<T>) as `read`: with its stop flag and interrupter on `db`
// for the call alone.
template <class Use>
[[nodiscard]] auto read_as(teno_db::Db& db, const ViewReads::Read& read, Use&& use)
{
    const ReadBudgetsScope scope(db);
    teno_db::ReadBudgets budgets = scope.before();
    budgets.cancel = read.flag();
    budgets.interrupter = read.interrupter();
    db.set_read_budgets(budgets);
    return std::forward<Use>(use)(db);
}

// with_open_db for a read the page made for one of its views (`view`, the token it sent; none
// when it sent none): the read stops as soon as the page leaves that view, and one left before
// its turn does not start. Either way it answers left_view_text, which the page drops. Its time
// budget holds also within one step of SQLite's, such as a table's count.
template <class Use>
[[nodiscard]] auto with_view_read(App& app, const std::string& id, const std::optional<std::string>& view, Use&& use)
    -> std::expected<typename std::invoke_result_t<Use, teno_db::Db&>::value_type, std::string>
{
    ViewReads::Read read(app.view_reads, view);
    if (read.stopped())
        return std::unexpected(std::string(left_view_text));
    auto result = with_open_db(app, id, [&](teno_db::Db& db) { return read_as(db, read, std::forward<Use>(use)); });
    if (!result && read.stopped())
        return std::unexpected(std::string(left_view_text));
    return result;
}

// The file the id's open database reads, as reads beside its handle and writes of it name it:
// one file under two names is one. Open is held only to look. None when the id has no open
// database (the command then refuses it on its own).
[[nodiscard]] inline std::optional<teno_db::FileIdentity> file_of(App& app, const std::string& id)
{
    auto open = app.maps.open.lock();
    const teno_db::Db* db = open ? open->find(id) : nullptr;
    if (!db)
        return std::nullopt;
    return db->identity();
}

// Runs `use` (Db& to a Reply) on the id's open database with Open held for the whole call.
template <class Use>
[[nodiscard]] webhost::Reply with_open(App& app, const std::string& id, Use&& use)
{
    auto open = app.maps.open.lock();
    if (!open)
        return std::unexpected(refuse());
    teno_db::Db* db = open->find(id);
    if (!db)
        return std::unexpected(refuse());
    return std::forward<Use>(use)(*db);
}

}
