// The steps most commands begin with: copy a registered path out of Paths, or work on an id's
// open database while Open is held, answering the fixed refusal texts when the id is not there
// or the map is unusable. Database errors become their display text.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tenodorix/app.hpp"
#include "webhost/commands.hpp"

namespace tenodorix {

// The path registered under the id; Paths is held only to copy it.
[[nodiscard]] inline std::expected<std::filesystem::path, std::string> registered_path(App& app, const std::string& id)
{
    auto paths = app.maps.paths.lock();
    if (!paths)
        return std::unexpected(refuse());
    const std::filesystem::path* path = paths->find(id);
    if (!path)
        return std::unexpected(refuse());
    return *path;
}

// Runs `use` (Db& to teno_db::Result<T>) on the id's open database with Open held for the call
// alone; the result is answered after Open is released. `unusable` is the text for an unusable
// Open.
template <class Use>
[[nodiscard]] auto with_open_db(App& app, const std::string& id, Use&& use, std::string_view unusable = refusal_text)
    -> std::expected<typename std::invoke_result_t<Use, teno_db::Db&>::value_type, std::string>
{
    auto open = app.maps.open.lock();
    if (!open)
        return std::unexpected(std::string(unusable));
    teno_db::Db* db = open->find(id);
    if (!db)
        return std::unexpected(refuse());
    auto result = std::forward<Use>(use)(*db);
    if (!result)
        return std::unexpected(result.error().display());
    return std::move(*result);
}

// Runs `use` (Db& to a Reply) on the id's open database with Open held for the whole call.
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
