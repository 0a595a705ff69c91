// The staged list of one open database, applied all together in one transaction, and the copy
// left beside a file before it is first opened for writing.
#pragma once

#include "teno_db/edit/change.hpp"
#include "teno_db/open/error.hpp"
#include "teno_db/edit/guard.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace teno_db {
class Db;
}

namespace teno_db::edit {

struct Applied {
    std::uint64_t statements = 0;
    // Rows inserted, updated or deleted; schema changes count none.
    std::uint64_t rows = 0;
    bool operator==(const Applied&) const = default;
};

// The list changes only through push and clear, so what it keeps beside the list (the staged
// cells and rows, the guard's findings) always describes it.
class Staged {
public:
    Staged() = default;
    // A list made elsewhere: its findings are unknown until it is reviewed whole.
    explicit Staged(std::vector<Change> list);

    const std::vector<Change>& changes() const { return m_changes; }
    std::size_t size() const { return m_changes.size(); }
    bool empty() const { return m_changes.empty(); }

    // Appends a change. An Update of a cell already staged (same table, key column, key value and
    // column, compared exactly) replaces the earlier one, and so does a Delete of a row already
    // staged for deletion: the earlier one leaves its place, and the answer is that place. Costs a
    // look-up in the staged cells and rows, and a pass over the list only when one was staged before.
    std::optional<std::size_t> push(Change change);
    // The same, with the guard's review of the change, which findings() then merges in.
    std::optional<std::size_t> push(Change change, std::vector<guard::Caution> findings);
    // Empties the list (after an apply, or to discard everything).
    void clear();

    // The guard's findings on the whole list as guard::review_all gives them, put together from
    // those pushed with the changes; none when a change came without them or the list was made
    // elsewhere (then review the list whole).
    std::optional<std::vector<guard::Caution>> findings() const;

    std::vector<std::string> describe() const;
    std::vector<std::string> preview() const;

    // Runs every change in one transaction: all of them, or none when any fails (the error names
    // the change that failed, by its sentence, beside the reason). The list is left as it is.
    Result<Applied> apply(const Db& db) const;

private:
    std::vector<Change> m_changes;
    // The cells the list holds an Update for and the rows it deletes, as slot_key texts.
    std::unordered_set<std::string> m_slots;
    // Each change's findings, beside the list, and all of them merged; while m_findings_known.
    std::vector<std::vector<guard::Caution>> m_findings;
    guard::Merged m_merged;
    bool m_findings_known = true;

    std::optional<std::size_t> add(Change change, std::optional<std::vector<guard::Caution>> findings);
};

// Leaves a copy of the file at "{path}.before-edit", once: when anything is already there it is
// kept and nothing is written. The copy appears under that name only when complete (written to a
// temporary name, synced, then linked into place) and keeps the file's permission bits. Committed
// changes still in a "-wal" beside the file are part of the copy.
Result<std::filesystem::path> copy_beside(const std::filesystem::path& path);

}
