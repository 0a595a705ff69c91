#include "webhost/updater_operations.hpp"

namespace webhost {

using nlohmann::ordered_json;

ordered_json progress_event(const teno_update::Event& event)
{
    switch (event.stage) {
    case teno_update::Stage::Started:
        return { { "event", "Started" },
            { "data",
                { { "contentLength",
                    event.content_length ? ordered_json(*event.content_length) : ordered_json(nullptr) } } } };
    case teno_update::Stage::Progress:
        return { { "event", "Progress" }, { "data", { { "chunkLength", event.chunk_length } } } };
    case teno_update::Stage::Finished:
        break;
    }
    return { { "event", "Finished" } };
}

CommandTable<UpdaterOps> updater_operations()
{
    CommandTable<UpdaterOps> table;
    table.add_plain("updater.check", Kind::Task, [](UpdaterOps& ops) -> Reply {
        auto found = teno_update::check(ops.config);
        if (!found)
            return std::unexpected(found.error());
        std::lock_guard lock(ops.mutex);
        ops.found = *found;
        if (!*found)
            return nullptr;
        const teno_update::Release& release = **found;
        return ordered_json { { "version", release.version }, { "currentVersion", ops.config.current_version },
            { "date", release.date }, { "body", release.notes } };
    });
    table.add_plain("updater.downloadAndInstall", Kind::Task, [](UpdaterOps& ops) -> Reply {
        std::optional<teno_update::Release> release;
        {
            std::lock_guard lock(ops.mutex);
            if (ops.installing)
                return std::unexpected(std::string("the update is already being installed"));
            release = ops.found;
            ops.installing = release.has_value();
        }
        if (!release)
            return std::unexpected(std::string("no update was found to install"));
        auto installed = teno_update::download_and_install(ops.config, *release, [&](const teno_update::Event& event) {
            if (ops.progress)
                ops.progress(progress_event(event));
        });
        std::lock_guard lock(ops.mutex);
        ops.installing = false;
        if (!installed)
            return std::unexpected(installed.error());
        ops.found.reset();
        return nullptr;
    });
    return table;
}

}
