// The updater operations the page may ask for when the program configured an updater:
//   updater.check              -> null, or {version, currentVersion, date, body}; remembers it
//   updater.downloadAndInstall -> null once the remembered release is verified and installed;
//                                 progress goes to the page as "updater-progress" events:
//                                 {event: "Started", data: {contentLength}}, {event: "Progress",
//                                 data: {chunkLength}}, {event: "Finished"}
// Both run on a worker. The page cannot name what is installed: only what check found.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "teno_update/updater.hpp"
#include "webhost/commands.hpp"

namespace webhost {

struct UpdaterOps {
    teno_update::Config config;
    // Sends one progress event to the page; called on the worker.
    std::function<void(const nlohmann::ordered_json&)> progress;

    std::mutex mutex;
    std::optional<teno_update::Release> found;
    bool installing = false;
};

[[nodiscard]] CommandTable<UpdaterOps> updater_operations();

// The progress event for the page.
[[nodiscard]] nlohmann::ordered_json progress_event(const teno_update::Event& event);

}
