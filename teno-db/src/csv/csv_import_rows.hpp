// Planning and inserting shared by imports into existing and new tables. They take the header
// names to match, which for a new table are the trimmed names its columns were made from.
#pragma once

#include "teno_db/csv/csv_import.hpp"
#include "teno_db/open/db.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace teno_db::csv {

Result<Plan> plan_with(const Db& db, std::string_view table, const Rows& rows, const std::vector<std::string>& header);

// Inserts every data row; the caller holds the transaction.
Result<std::uint64_t> insert_rows(const Db& db, std::string_view table, const Rows& rows,
    const std::vector<std::string>& header);

// The first data row (its index) whose width differs from the header's, as an error.
Result<void> check_widths(const Rows& rows);

// "the header names {} twice" for the first name whose key was seen before.
template <class Key>
Result<void> check_repeats(const std::vector<std::string>& names, Key key)
{
    std::unordered_set<std::string> seen;
    for (const std::string& name : names)
        if (!seen.insert(key(name)).second)
            return fail(Error::message("the header names " + name + " twice"));
    return {};
}

std::string joined(const std::vector<std::string>& names);

inline std::string no_header_text() { return "that file has no header row, so nothing names the columns"; }

}
