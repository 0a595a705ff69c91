// Work on an id's open database with Open held for the whole of it: the refusal text when Open is
// unusable or holds nothing under the id.
#pragma once

#include <string>
#include <utility>

#include "tenodorix/app.hpp"
#include "webhost/commands.hpp"

namespace tenodorix {

template <class Use>
[[nodiscard]] webhost::Reply with_open(App& app, const std::string& id, Use&& use)
{
    auto open = app.maps.open.lock();
    if (!open)
        return std::unexpected(refuse());
    teno_db::Db* db = open->find(id);
    if (!db)
        return std::unexpected(refuse());
    return std::forward<Use>(use)(*db);
}

}
