// CSV imports (planned from a chosen file, then applied or discarded), the CSV export of a query
// and the plain SQLite copy of an open database.
//
// Nothing is written over a chosen file until the new content is complete: the export and the
// copy are made beside the target and renamed over it, so a failure (a refused statement, a full
// disk) leaves the old file byte for byte as it was and no partial file behind.
#include <fstream>
#include <sys/stat.h>

#include "chosen_file.hpp"
#include "map_access.hpp"
#include "dialog_groups.hpp"
#include "teno_db/csv/csv_export.hpp"
#include "teno_db/csv/csv_import.hpp"
#include "teno_db/files/program.hpp"
#include "teno_db/files/project.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"
#include "teno_base/files.hpp"
#include "tenodorix/command_args.hpp"
#include "tenodorix/ids.hpp"
#include "tenodorix/records.hpp"

namespace tenodorix {

using webhost::DialogRequest;
using webhost::Kind;
using webhost::Reply;

namespace {

const webhost::DialogFilter csv_filter { "Comma separated values", { "csv", "txt" } };

std::string unreadable(const std::filesystem::path& path, std::string_view why)
{
    return teno_base::files::file_failure(path, "could not be read as text", why);
}

// The whole file as UTF-8 text, parsed as CSV. Opened without waiting, so a FIFO never blocks.
std::expected<teno_db::csv::Rows, std::string> read_csv(const std::filesystem::path& path)
{
    auto text = teno_base::files::read_regular_file(path);
    if (!text && text.error().kind == teno_base::files::ReadError::Kind::System)
        return std::unexpected(unreadable(path, teno_base::files::os_error(text.error().number)));
    if (!text)
        return std::unexpected(unreadable(path, "it is not a regular file"));
    if (!teno_base::text::is_utf8(*text))
        return std::unexpected(unreadable(path, "it is not valid UTF-8"));
    return teno_db::csv::parse(std::move(*text));
}

// The chosen CSV file's rows, or null (cancelled) or the failure.
std::expected<std::optional<std::pair<std::filesystem::path, teno_db::csv::Rows>>, std::string> choose_csv(App& app)
{
    // read_csv refuses what is not a regular file itself, without waiting.
    auto chosen = choose(app, { DialogRequest::Kind::Open, { csv_filter }, "" });
    if (!chosen)
        return std::unexpected(chosen.error());
    if (!*chosen)
        return std::nullopt;
    auto rows = read_csv(**chosen);
    if (!rows)
        return std::unexpected(rows.error());
    return std::pair { std::move(**chosen), std::move(*rows) };
}

Planned planned(const teno_db::csv::Plan& plan) { return Planned { plan.sentence, plan.rows, plan.unfilled }; }

// What planning an import makes: the plan shown to the user and the import kept until Apply or Discard.
using Planning = std::expected<std::pair<Planned, PlannedImport>, teno_db::Error>;

// Chooses a CSV file and plans its import into the open file `id` through `plan`; cancelling the
// chooser answers null. The plan is made and kept in the command queue's turn once the file is
// read: an Apply sent before then writes the plan that waited when it was sent, and this one
// waits for the next.
template <class Plan>
Reply plan_from_csv(App& app, const webhost::Turn& turn, const std::string& id, Plan plan)
{
    auto chosen = choose_csv(app);
    if (!chosen)
        return std::unexpected(chosen.error());
    if (!*chosen)
        return nullptr;
    auto& path = (*chosen)->first;
    auto& rows = (*chosen)->second;
    Reply answer = std::unexpected(std::string(webhost::no_answer_text));
    (void)turn.take([&] {
        answer = with_open(app, id, [&](teno_db::Db& db) -> Reply {
            Planning made = plan(db, path, rows);
            if (!made)
                return std::unexpected(made.error().display());
            auto imports = app.maps.imports.lock();
            if (!imports)
                return std::unexpected(refuse());
            (*imports)->insert_or_assign(id, std::move(made->second));
            return nlohmann::ordered_json(made->first);
        });
    });
    return answer;
}

Reply plan_import(App& app, const webhost::Turn& turn, TableArgs& a)
{
    return plan_from_csv(app, turn, a.id,
        [&](teno_db::Db& db, const std::filesystem::path&, teno_db::csv::Rows& rows) -> Planning {
            auto plan = db.plan_import(a.table, rows);
            if (!plan)
                return std::unexpected(plan.error());
            return std::pair { planned(*plan), PlannedImport { a.table, std::move(rows), std::nullopt } };
        });
}

Reply plan_import_new(App& app, const webhost::Turn& turn, IdArgs& a)
{
    return plan_from_csv(app, turn, a.id,
        [](teno_db::Db& db, const std::filesystem::path& path, teno_db::csv::Rows& rows) -> Planning {
            auto table = db.plan_new_table(teno_db::path_text(path.filename().stem()), rows);
            if (!table)
                return std::unexpected(table.error());
            Planned answer = planned(table->plan());
            std::string name = table->name();
            return std::pair { std::move(answer),
                PlannedImport { std::move(name), std::move(rows), std::move(*table) } };
        });
}

Reply apply_import(App& app, IdArgs& a)
{
    // The counts read beside the file stop first: a reader would hold the commit back.
    const ViewReads::Write write(app.view_reads, file_of(app, a.id));
    if (auto pending = app.maps.pending.lock()) {
        const teno_db::edit::Staged* staged = pending->find(a.id);
        if (staged && !staged->empty())
            return std::unexpected(
                std::string("there are changes waiting. Apply or discard them first, and then import."));
    }
    std::optional<PlannedImport> plan;
    {
        auto imports = app.maps.imports.lock();
        if (!imports)
            return std::unexpected(refuse());
        auto taken = (*imports)->extract(a.id);
        if (taken.empty())
            return std::unexpected(std::string("there is no import waiting"));
        plan = std::move(taken.mapped());
    }
    Reply answer = with_open(app, a.id, [&](teno_db::Db& db) -> Reply {
        auto imported =
            plan->new_table ? db.import_csv_new(*plan->new_table, plan->rows) : db.import_csv(plan->table, plan->rows);
        if (!imported)
            return std::unexpected(imported.error().display());
        return std::to_string(*imported) + " row(s) imported into " + plan->table;
    });
    // An import that wrote nothing stays planned, to be applied again without choosing its file
    // again, unless another plan took its place meanwhile.
    if (!answer)
        if (auto imports = app.maps.imports.lock())
            (*imports)->try_emplace(a.id, std::move(*plan));
    return answer;
}

Reply discard_import(App& app, IdArgs& a)
{
    auto imports = app.maps.imports.lock();
    if (!imports)
        return std::unexpected(refuse());
    (*imports)->erase(a.id);
    return nullptr;
}

// The permission bits a new file gets from the process's file-creation mask (read, not set:
// setting it would race with other threads creating files).
mode_t new_file_mode()
{
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

// Export bytes gathered 8 KiB at a time into a file beside the target, put in its place by
// finish(). The file beside is made only once there is something to write, or at finish().
class ReplacingSink final : public teno_db::ByteSink {
public:
    ReplacingSink(std::filesystem::path target, mode_t mode) : m_target(std::move(target)), m_mode(mode) { }

    teno_db::Result<void> write(std::string_view bytes) override
    {
        m_buffer.append(bytes);
        if (m_buffer.size() >= capacity)
            return flush();
        return {};
    }

    teno_db::Result<void> finish()
    {
        if (auto flushed = flush(); !flushed)
            return flushed;
        if (auto committed = m_file->commit(); !committed)
            return failed(committed.error());
        return {};
    }

private:
    static constexpr std::size_t capacity = 8192;

    teno_db::Result<void> flush()
    {
        if (!m_file) {
            auto made = teno_base::files::StagedFile::create(m_target, teno_db::program_name, m_mode);
            if (!made)
                return failed(made.error());
            m_file.emplace(std::move(*made));
        }
        if (auto wrote = m_file->write(m_buffer); !wrote)
            return failed(wrote.error());
        m_buffer.clear();
        return {};
    }

    teno_db::Result<void> failed(const std::string& why) const
    {
        return teno_db::fail(
            teno_db::Error::message(teno_base::files::file_failure(m_target, "could not be written", why)));
    }

    std::filesystem::path m_target;
    mode_t m_mode;
    std::string m_buffer;
    std::optional<teno_base::files::StagedFile> m_file;
};

// Where the export goes: a link is followed, so the file it names is the one replaced.
std::filesystem::path export_target(const std::filesystem::path& chosen)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(chosen, error))
        return chosen;
    std::filesystem::path resolved = std::filesystem::canonical(chosen, error);
    return error ? chosen : resolved;
}

Reply export_csv(App& app, ExportCsvArgs& a)
{
    auto chosen =
        choose_file(app, { DialogRequest::Kind::Save, { { "Comma separated values", { "csv" } } }, a.suggested });
    if (!chosen || !*chosen)
        return cancelled_or_failed(chosen);
    const std::filesystem::path& path = **chosen;
    const std::filesystem::path target = export_target(path);
    struct stat facts { };
    const mode_t mode = ::stat(target.c_str(), &facts) == 0 ? (facts.st_mode & 07777) : new_file_mode();
    return with_open(app, a.id, [&](teno_db::Db& db) -> Reply {
        ReplacingSink sink(target, mode);
        auto exported = db.export_csv(a.sql, sink);
        if (!exported)
            return std::unexpected(exported.error().display());
        if (auto finished = sink.finish(); !finished)
            return std::unexpected(finished.error().display());
        return nlohmann::ordered_json(Exported { teno_db::path_text(path), exported->rows, exported->described_blobs });
    });
}

Reply save_as_sqlite(App& app, SaveAsSqliteArgs& a)
{
    auto chosen = choose_file(app,
        { DialogRequest::Kind::Save, { { "SQLite database", { "sqlite", "db", "gpkg" } } }, a.suggested });
    if (!chosen || !*chosen)
        return cancelled_or_failed(chosen);
    const std::filesystem::path& path = **chosen;
    const bool replacing = something_at(path);
    // The database is looked up before anything is written: a file the user agreed to replace
    // is kept when the id names no open database.
    return with_open(app, a.id, [&](teno_db::Db& db) -> Reply {
        auto saved = teno_db::project::save_as_sqlite(db, path, teno_db::project::Existing::Replace);
        if (!saved)
            return std::unexpected(write_failure(path, replacing, saved.error()));
        return display_name(path);
    });
}

}

void add_import_export_commands(CommandTable& table)
{
    table.add_task_with_turn<TableArgs>("plan_import", plan_import);
    table.add_task_with_turn<IdArgs>("plan_import_new", plan_import_new);
    table.add<IdArgs>("apply_import", Kind::Sync, apply_import);
    table.add<IdArgs>("discard_import", Kind::Sync, discard_import);
    table.add<ExportCsvArgs>("export_csv", Kind::Task, export_csv);
    table.add<SaveAsSqliteArgs>("save_as_sqlite", Kind::Task, save_as_sqlite);
}

}
