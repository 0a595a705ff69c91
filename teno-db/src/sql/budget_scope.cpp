#include "sql/budget_scope.hpp"

#include <sqlite3.h>

#include <utility>

namespace teno_db {

namespace {
// Virtual machine steps between two looks at the clock: a few microseconds of work.
constexpr int steps_between_checks = 4000;
}

std::string over_budget_text(std::chrono::milliseconds budget, BudgetedRead read, std::string_view object)
{
    const auto ms = budget.count();
    const std::string length = ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds")
                                              : std::to_string(ms) + " milliseconds";
    std::string text = "this read was stopped after " + length + ", which is as long as a read may take here; ";
    switch (read) {
    case BudgetedRead::Query:
        return text
            + "a very large table, or a view or query that never ends, does this: narrow a query or give it a LIMIT";
    case BudgetedRead::Count:
        return text + std::string(object) + " is too large to count in that time";
    case BudgetedRead::FirstPage:
        return text + "a very large table, or a view that never ends, does this: query it in the console with a LIMIT";
    case BudgetedRead::Page:
        return text
            + "a very large table, or a view that never ends, does this: show an earlier page, or query it in the "
              "console with a LIMIT";
    case BudgetedRead::SortedPage:
        return text
            + "sorting a very large table by a column without an index takes that long: show it unsorted, or sort it "
              "by an indexed column";
    case BudgetedRead::SortedPastIndex:
        return text
            + "this column's index cannot give its order (it holds another collation, or only some of the rows), and "
              "sorting a very large table without it takes that long: show it unsorted";
    case BudgetedRead::Lookup:
        return text
            + "looking for a value in a very large table by a column without an index takes that long: filter by an "
              "indexed column instead";
    }
    return text;
}

BudgetScope::BudgetScope(sqlite3* connection, std::chrono::milliseconds budget, const ReadBudgets& budgets,
    BudgetedRead read, std::string_view object)
    : m_connection(connection)
    , m_budget(budget)
    , m_read(read)
    , m_object(object)
    , m_deadline(std::chrono::steady_clock::now() + budget)
    , m_stop(budgets.stop)
    , m_cancel(budgets.cancel)
    , m_interrupter(budgets.interrupter)
{
    sqlite3_progress_handler(m_connection, steps_between_checks, &BudgetScope::check, this);
    sqlite3_trace_v2(m_connection, SQLITE_TRACE_STMT, &BudgetScope::started, this);
    if (m_interrupter) {
        std::lock_guard lock(m_interrupter->m_mutex);
        m_outer = std::exchange(m_interrupter->m_running, this);
    }
}

BudgetScope::~BudgetScope()
{
    // First: from here on no other thread reaches the connection.
    if (m_interrupter) {
        std::lock_guard lock(m_interrupter->m_mutex);
        m_interrupter->m_running = m_outer;
    }
    sqlite3_trace_v2(m_connection, 0, nullptr, nullptr);
    sqlite3_progress_handler(m_connection, 0, nullptr, nullptr);
}

bool BudgetScope::over()
{
    if ((m_stop && m_stop->load()) || (m_cancel && m_cancel->load()))
        return true;
    if (std::chrono::steady_clock::now() < m_deadline)
        return false;
    m_ran_out = true;
    return true;
}

int BudgetScope::check(void* self) { return static_cast<BudgetScope*>(self)->over() ? 1 : 0; }

// A statement clears, as it starts, an interrupt sent while none ran, and some do all their work
// in the one step the progress handler never sees (a table's count). One that starts when the
// read should stop is interrupted here, once it has started, so it ends at its first look. The
// Interrupter's lock orders this against an interrupt sent at the same time: either that one
// comes after the start, or its flag is seen here.
int BudgetScope::started(unsigned, void* self, void*, void*)
{
    auto* scope = static_cast<BudgetScope*>(self);
    std::unique_lock<std::mutex> lock;
    if (scope->m_interrupter)
        lock = std::unique_lock(scope->m_interrupter->m_mutex);
    if (scope->over())
        sqlite3_interrupt(scope->m_connection);
    return 0;
}

Error BudgetScope::explain(Error error) const
{
    if (m_ran_out)
        return Error::message(over_budget_text(m_budget, m_read, m_object));
    return error;
}

void Interrupter::interrupt()
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        sqlite3_interrupt(m_running->m_connection);
}

void Interrupter::interrupt_if_late()
{
    std::lock_guard lock(m_mutex);
    if (!m_running || m_running->m_ran_out || std::chrono::steady_clock::now() < m_running->m_deadline)
        return;
    m_running->m_ran_out = true;
    sqlite3_interrupt(m_running->m_connection);
}

std::optional<std::chrono::steady_clock::time_point> Interrupter::deadline() const
{
    std::lock_guard lock(m_mutex);
    if (!m_running || m_running->m_ran_out)
        return std::nullopt;
    return m_running->m_deadline;
}

}
