#include "sql/budget_scope.hpp"

#include <sqlite3.h>

#include <utility>

namespace teno_db {

namespace {
// Virtual machine steps between two looks at the clock: a few microseconds of work.
constexpr int steps_between_checks = 4000;
}

std::string over_budget_text(std::chrono::milliseconds budget)
{
    const auto ms = budget.count();
    const std::string length = ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds")
                                              : std::to_string(ms) + " milliseconds";
    return "this read was stopped after " + length
        + ", which is as long as a read may take here; a view or query that never ends does this, so narrow it or "
          "give it a LIMIT";
}

BudgetScope::BudgetScope(sqlite3* connection, std::chrono::milliseconds budget, Flag stop, Flag cancel)
    : m_connection(connection)
    , m_budget(budget)
    , m_deadline(std::chrono::steady_clock::now() + budget)
    , m_stop(std::move(stop))
    , m_cancel(std::move(cancel))
{
    sqlite3_progress_handler(m_connection, steps_between_checks, &BudgetScope::check, this);
}

BudgetScope::~BudgetScope() { sqlite3_progress_handler(m_connection, 0, nullptr, nullptr); }

int BudgetScope::check(void* self)
{
    auto* scope = static_cast<BudgetScope*>(self);
    if ((scope->m_stop && scope->m_stop->load()) || (scope->m_cancel && scope->m_cancel->load()))
        return 1;
    if (std::chrono::steady_clock::now() < scope->m_deadline)
        return 0;
    scope->m_ran_out = true;
    return 1;
}

Error BudgetScope::explain(Error error) const
{
    if (m_ran_out)
        return Error::message(over_budget_text(m_budget));
    return error;
}

}
