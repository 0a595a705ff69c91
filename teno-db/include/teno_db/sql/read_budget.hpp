// Time limits on the reads made for the page. A view or query that never ends would otherwise
// hold its database (and every command waiting for it) forever, and an export of one would fill
// the disk. A read that runs out stops with Error::Message (over_budget_text).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace teno_db {

struct ReadBudgets {
    // Counting, pages of a table, following a key and the console query.
    std::chrono::milliseconds page { 15000 };
    // A CSV export streams the whole result, so it may take longer.
    std::chrono::milliseconds csv_export { 120000 };
    // Once this is set, every read stops at its next look at the clock, whatever is left of its
    // budget (the program is closing and waits for the read to end). It then fails as SQLite's
    // "interrupted".
    std::shared_ptr<const std::atomic<bool>> stop;
    // The same for the reads made while it is given: the caller sets it for one read and stops
    // that read alone (the page left what it was for), whatever the handle's next read is.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

// "this read was stopped after 15 seconds; ..." for the budget that ran out.
std::string over_budget_text(std::chrono::milliseconds budget);

}
