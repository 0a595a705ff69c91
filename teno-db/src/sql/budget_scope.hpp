// A progress handler that stops the connection's statements once a deadline has passed, or once
// `stop` or `cancel` is set. One read installs it for its own length and removes it on the way out.
#pragma once

#include "teno_db/open/error.hpp"
#include "teno_db/sql/read_budget.hpp"

#include <atomic>
#include <chrono>
#include <memory>

struct sqlite3;

namespace teno_db {

class BudgetScope {
public:
    using Flag = std::shared_ptr<const std::atomic<bool>>;
    BudgetScope(sqlite3* connection, std::chrono::milliseconds budget, Flag stop, Flag cancel);
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

    bool ran_out() const { return m_ran_out; }
    // The budget's own text when it ran out (SQLite only says "interrupted"); else `error`.
    Error explain(Error error) const;

private:
    static int check(void* self);

    sqlite3* m_connection;
    std::chrono::milliseconds m_budget;
    std::chrono::steady_clock::time_point m_deadline;
    Flag m_stop;
    Flag m_cancel;
    bool m_ran_out = false;
};

}
