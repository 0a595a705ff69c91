// A progress handler that stops the connection's statements once a deadline has passed. One
// read installs it for its own length and removes it on the way out.
#pragma once

#include "teno_db/error.hpp"
#include "teno_db/read_budget.hpp"

#include <chrono>

struct sqlite3;

namespace teno_db {

class BudgetScope {
public:
    BudgetScope(sqlite3* connection, std::chrono::milliseconds budget);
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
    bool m_ran_out = false;
};

}
