// Staging changes, applying them all in one transaction, and dropping them; vacuuming the file
// while nothing is staged. The guard reads the open database while Open is held; the staged list
// lives in Pending and survives a close.
#include <string>

#include "command_groups.hpp"
#include "map_access.hpp"
#include "teno_db/edit/guard.hpp"
#include "teno_db/edit/row_key.hpp"
#include "teno_db/edit/vacuum.hpp"
#include "tenodorix/command_args.hpp"
#include "tenodorix/records.hpp"

namespace tenodorix {

using webhost::Kind;
using webhost::Reply;

namespace {

// The refusals' reasons in the guard's order, joined with one space.
std::string refusals(const std::vector<teno_db::guard::Caution>& cautions)
{
    std::string text;
    for (const auto& caution : cautions) {
        if (caution.level != teno_db::guard::Level::Refused)
            continue;
        if (!text.empty())
            text += ' ';
        text += caution.because;
    }
    return text;
}

Reply stage_change(App& app, const StageChangeArgs& a)
{
    std::vector<teno_db::guard::Caution> findings;
    teno_db::edit::Change change;
    {
        auto open = app.maps.open.lock();
        const teno_db::Db* db = open ? open->find(a.id) : nullptr;
        if (!db)
            return std::unexpected(refuse());
        change = teno_db::edit::with_row_key_named(*db, a.change);
        findings = teno_db::guard::review(*db, change);
        if (teno_db::guard::refused(findings))
            return std::unexpected(refusals(findings));
    }
    // The answer is what this call changed: the new change's own texts and findings, the place an
    // earlier edit of its cell left, and the findings the list keeps merged. The list is copied
    // only when its findings are not known (a list that was not made here), to be reviewed whole.
    StagedStep step { 0, change.describe(), change.statement().preview(), {}, false, std::nullopt, findings };
    std::optional<std::vector<teno_db::edit::Change>> unreviewed;
    {
        auto pending = app.maps.pending.lock();
        if (!pending)
            return std::unexpected(refuse());
        teno_db::edit::Staged& list = (**pending)[a.id];
        step.replaced = list.push(std::move(change), std::move(findings));
        step.count = list.size();
        if (auto merged = list.findings())
            step.cautions = std::move(*merged);
        else
            unreviewed = list.changes();
    }
    // The database may have been closed in between; the change stays staged all the same.
    auto open = app.maps.open.lock();
    const teno_db::Db* db = open ? open->find(a.id) : nullptr;
    if (!db)
        return std::unexpected(refuse());
    if (unreviewed)
        step.cautions = teno_db::guard::review_all(*db, *unreviewed);
    step.refused = teno_db::guard::refused(step.cautions);
    open.reset();
    return nlohmann::ordered_json(step);
}

Reply apply_changes(App& app, const IdArgs& a)
{
    // The counts read beside the file stop first: a reader would hold the commit back.
    const ViewReads::Write write(app.view_reads, file_of(app, a.id));
    auto pending = app.maps.pending.lock();
    if (!pending)
        return std::unexpected(refuse());
    const teno_db::edit::Staged* staged = pending->find(a.id);
    if (!staged || staged->empty())
        return std::string("nothing to apply");
    auto open = app.maps.open.lock();
    const teno_db::Db* db = open ? open->find(a.id) : nullptr;
    if (!db)
        return std::unexpected(refuse());
    // All or nothing: on failure the transaction was rolled back and every change stays staged.
    auto applied = staged->apply(*db);
    if (!applied)
        return std::unexpected(applied.error().display());
    (*pending)->erase(a.id);
    return std::to_string(applied->statements) + " statement(s) applied, " + std::to_string(applied->rows)
        + " row(s) changed";
}

// VACUUM on the file opened for writing, never under staged changes: they were reviewed against
// the file as it is and are applied together or not at all.
Reply vacuum(App& app, const IdArgs& a)
{
    // The counts read beside the file stop first: a reader would hold the commit back.
    const ViewReads::Write write(app.view_reads, file_of(app, a.id));
    auto pending = app.maps.pending.lock();
    if (!pending)
        return std::unexpected(refuse());
    if (const teno_db::edit::Staged* staged = pending->find(a.id); staged && !staged->empty())
        return std::unexpected(std::string("there are changes waiting. Apply or discard them first, and then vacuum."));
    auto open = app.maps.open.lock();
    const teno_db::Db* db = open ? open->find(a.id) : nullptr;
    if (!db)
        return std::unexpected(refuse());
    if (auto vacuumed = teno_db::edit::vacuum(*db); !vacuumed)
        return std::unexpected(vacuumed.error().display());
    return nlohmann::ordered_json(nullptr);
}

Reply discard_changes(App& app, const IdArgs& a)
{
    auto pending = app.maps.pending.lock();
    if (!pending)
        return std::unexpected(refuse());
    (*pending)->erase(a.id);
    return nlohmann::ordered_json(Staging {});
}

}

void add_staging_commands(CommandTable& table)
{
    table.add<StageChangeArgs>("stage_change", Kind::Sync, stage_change);
    table.add<IdArgs>("apply_changes", Kind::Sync, apply_changes);
    table.add<IdArgs>("discard_changes", Kind::Sync, discard_changes);
    table.add<IdArgs>("vacuum", Kind::Sync, vacuum);
}

}
