// The editing flow of the application, on a file named on the command line. CHANGES is a JSON list
// of changes as the page sends them ("-": read from standard input).
//   stage FILE CHANGES   reviews and stages each change in turn as stage_change does (a refused
//                        change ends with the refusal) and answers the sentences, the previews and
//                        the guard's findings on the whole list. The file is only read.
//   apply FILE CHANGES   stages the same way, leaves the copy beside the file, opens it for editing
//                        and applies everything in one transaction: {"statements": n, "rows": m}.
#include "command.hpp"

#include "teno_db/edit/guard.hpp"
#include "teno_db/edit/staged.hpp"

#include <iostream>
#include <iterator>

namespace tdb_probe {
namespace {

using teno_db::Error;
using teno_db::Result;

// Stages the list as the application does, one reviewed change at a time.
Result<teno_db::edit::Staged> staged_from(const teno_db::Db& db, const std::string& argument)
{
    std::string text = argument == "-" ? std::string(std::istreambuf_iterator<char>(std::cin), {}) : argument;
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return teno_db::fail(Error::message("the changes must be a JSON list"));
    teno_db::edit::Staged staged;
    for (const auto& item : json) {
        auto change = teno_db::edit::read_change(item);
        if (!change)
            return teno_db::fail(Error::message(change.error()));
        auto findings = teno_db::guard::review(db, *change);
        if (teno_db::guard::refused(findings)) {
            std::string because;
            for (const auto& f : findings)
                if (f.level == teno_db::guard::Level::Refused)
                    because += (because.empty() ? "" : " ") + f.because;
            return teno_db::fail(Error::message(because));
        }
        staged.push(std::move(*change), std::move(findings));
    }
    return staged;
}

Result<std::string> stage(Args args)
{
    auto db = open_for_reading(args[0]);
    if (!db)
        return teno_db::fail(db.error());
    auto staged = staged_from(*db, args[1]);
    if (!staged)
        return teno_db::fail(staged.error());
    // Every change was pushed with its review, so the list's merged findings are those of review_all.
    auto merged = staged->findings();
    const auto findings = merged ? std::move(*merged) : teno_db::guard::review_all(*db, staged->changes());
    nlohmann::ordered_json json;
    json["count"] = staged->size();
    json["sentences"] = staged->describe();
    json["previews"] = staged->preview();
    json["cautions"] = findings;
    json["refused"] = teno_db::guard::refused(findings);
    return dump(json);
}

Result<std::string> apply(Args args)
{
    teno_db::edit::Staged staged;
    {
        auto browsing = open_for_reading(args[0]);
        if (!browsing)
            return teno_db::fail(browsing.error());
        auto read = staged_from(*browsing, args[1]);
        if (!read)
            return teno_db::fail(read.error());
        staged = std::move(*read);
    }
    if (auto copy = teno_db::edit::copy_beside(args[0]); !copy)
        return teno_db::fail(Error::message("could not copy the file first: " + copy.error().display()));
    auto db = teno_db::Db::open(args[0], teno_db::Access::Edit);
    if (!db)
        return teno_db::fail(db.error());
    auto applied = staged.apply(*db);
    if (!applied)
        return teno_db::fail(applied.error());
    nlohmann::ordered_json json;
    json["statements"] = applied->statements;
    json["rows"] = applied->rows;
    return dump(json);
}

const Registration stage_registration { { "stage", "FILE CHANGES|-", 2, 2, stage } };
const Registration apply_registration { { "apply", "FILE CHANGES|-", 2, 2, apply } };

}
}
