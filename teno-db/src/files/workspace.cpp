// Writing and reading workspace files through the document container, and telling a file's
// shape from its first bytes.
#include "teno_db/files/workspace.hpp"

#include "teno_db/files/program.hpp"

#include "teno_container/container.hpp"
#include "teno_base/fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace teno_db::workspace {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
const std::string workspace_entry = "data/workspace.json";

}

std::expected<Saved, std::string> save(const std::string& path, const Workspace& workspace, const std::string& saved_at)
{
    Workspace written { {}, workspace.queries };
    std::uint64_t dropped = 0;
    for (const std::string& database : workspace.databases) {
        if (database.find(replacement_character) != std::string::npos)
            ++dropped;
        else
            written.databases.push_back(database);
    }
    // Query texts come from database cells and may hold bytes that are not UTF-8; they are
    // written with U+FFFD rather than refused.
    std::string text =
        nlohmann::ordered_json(written).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    nlohmann::json manifest = { { "type", "workspace" }, { "application", "TenoDorix" }, { "version", 1 },
        { "saved", saved_at } };
    std::expected<std::string, std::string> target = teno_container::save(path, "application/vnd.tenosuite.dorix",
        manifest, { { workspace_entry, std::move(text) } }, {}, program_name);
    if (!target)
        return std::unexpected(target.error());
    return Saved { std::move(*target), written.databases.size(), dropped };
}

std::expected<std::pair<Workspace, std::optional<std::string>>, std::string> open(const std::string& path)
{
    // Nothing else in the container is looked at, so nothing else is unpacked.
    std::expected<teno_container::Document, std::string> document = teno_container::open(path, { workspace_entry });
    if (!document)
        return std::unexpected(document.error());
    auto entry = document->entries.find(workspace_entry);
    if (entry == document->entries.end())
        return std::pair { Workspace {}, std::optional<std::string>("that file holds no workspace") };
    std::expected<Workspace, std::string> workspace = parse_workspace(entry->second);
    if (!workspace)
        return std::pair { Workspace {},
            std::optional<std::string>("the workspace could not be read: " + workspace.error()) };
    return std::pair { std::move(*workspace), std::optional<std::string>() };
}

FileShape shape(const std::filesystem::path& path)
{
    // Non-blocking, so a FIFO at the path answers at once instead of waiting for a writer.
    const teno_base::files::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.is_open())
        return FileShape::Unknown;
    unsigned char head[16];
    ssize_t got = ::read(fd.get(), head, sizeof head);
    if (got == 16
        && std::string_view(reinterpret_cast<const char*>(head), 16) == std::string_view("SQLite format 3\0", 16))
        return FileShape::Database;
    if (got >= 2 && head[0] == 'P' && head[1] == 'K')
        return FileShape::Workspace;
    return FileShape::Unknown;
}

}
