// A progress handler that stops the connection's statements once a deadline has passed, or once
// `stop` or `cancel` is set, and interrupts a statement that starts after that. One read installs
// it for its own length and removes it on the way out; the read's Interrupter reaches it while
// it is installed.
#pragma once

#include "teno_db/open/error.hpp"
#include "teno_db/sql/read_budget.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace teno_db {

class BudgetScope {
public:
    // `read` and `object` choose the text it fails with (over_budget_text).
    BudgetScope(sqlite3* connection, std::chrono::milliseconds budget, const ReadBudgets& budgets,
        BudgetedRead read = BudgetedRead::Query, std::string_view object = {});
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

    bool ran_out() const { return m_ran_out; }
    // The budget's own text when it ran out (SQLite only says "interrupted"); else `error`.
    Error explain(Error error) const;

private:
    friend class Interrupter;
    // Whether the read should stop now; notes a deadline that passed.
    bool over();
    static int check(void* self);
    static int started(unsigned event, void* self, void* statement, void* sql);

    sqlite3* m_connection;
    std::chrono::milliseconds m_budget;
    BudgetedRead m_read;
    std::string m_object;
    std::chrono::steady_clock::time_point m_deadline;
    std::shared_ptr<const std::atomic<bool>> m_stop;
    std::shared_ptr<const std::atomic<bool>> m_cancel;
    std::shared_ptr<Interrupter> m_interrupter;
    BudgetScope* m_outer = nullptr;
    // Set by the read's own thread, or by another through the Interrupter.
    std::atomic<bool> m_ran_out = false;
};

}
