// The change guard: reads a change against the open database before it is staged and says, in
// sentences for the person at the keyboard, what is risky about it. A Caution lets the change be
// staged; Refused keeps it out. The guard only reads, and a query that fails finds nothing.
#pragma once

#include "teno_db/edit/change.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace teno_db {
class Db;
}

namespace teno_db::guard {

enum class Level : std::uint8_t { Caution = 0, Refused = 1 };

// "Caution" or "Refused".
const char* level_name(Level level);

struct Caution {
    Level level = Level::Caution;
    std::string subject; // the table as the change names it, or "{table}.{column}"
    std::string because;
    bool operator==(const Caution&) const = default;
};

// {"level": "...", "subject": "...", "because": "..."}
void to_json(nlohmann::ordered_json& json, const Caution& caution);

// The findings on one change, in the order the rules produce them.
std::vector<Caution> review(const Db& db, const edit::Change& change);
// The findings on a whole list: refusals first, then warnings, each in order, with a finding equal
// to the one just before it dropped.
std::vector<Caution> review_all(const Db& db, const std::vector<edit::Change>& changes);
bool refused(const std::vector<Caution>& findings);

// Findings of several changes put together as review_all puts them, one change's at a time, so a
// list that only grows costs the new change's findings: refusals first, then cautions, each group
// in the order added, a finding equal to the one before it in its group dropped.
class Merged {
public:
    void add(const std::vector<Caution>& findings);
    std::vector<Caution> list() const;

private:
    std::vector<Caution> m_refused;
    std::vector<Caution> m_cautions;
};

// Lookups; a failing query answers false.
bool is_geometry_column(const Db& db, std::string_view table, std::string_view column);
bool exists(const Db& db, std::string_view name);
bool is_view(const Db& db, std::string_view name);

}
