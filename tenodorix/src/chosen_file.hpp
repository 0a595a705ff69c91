// The first steps of every dialog command: show the dialog and wait for its answer (no state map
// is held meanwhile), then make sure what was chosen is no folder, FIFO or device, which could
// not be read or written as a file (and a FIFO would make the reader wait forever).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "teno_db/open/error.hpp"
#include "tenodorix/app.hpp"
#include "webhost/commands.hpp"
#include "webhost/dialogs.hpp"

namespace tenodorix {

// The chosen path, nothing when cancelled, or the failure text; no_dialogs_text without dialogs.
[[nodiscard]] webhost::DialogAnswer choose(App& app, webhost::DialogRequest request);

// The same, refusing a chosen folder, FIFO or device (not_a_plain_file).
[[nodiscard]] webhost::DialogAnswer choose_file(App& app, webhost::DialogRequest request);

// The answer of a dialog command whose dialog gave no path: null when cancelled, else the failure.
[[nodiscard]] inline webhost::Reply cancelled_or_failed(const webhost::DialogAnswer& chosen)
{
    if (!chosen)
        return std::unexpected(chosen.error());
    return nullptr;
}

// Why the path cannot be used as a file: "{name} is a folder, not a file" or "{name} is not a
// regular file" (symbolic links followed); nothing for a regular file or nothing at all.
[[nodiscard]] std::optional<std::string> not_a_plain_file(const std::filesystem::path& path);

// Whether anything is at the path (a dangling link counts).
[[nodiscard]] bool something_at(const std::filesystem::path& path);

// The text of a failed write of a new file at `path`: "{name} could not be replaced: {reason}"
// when a file was there, "{name} could not be written: {reason}" when not; a sentence of the
// layer's own, which names the file already, as it is.
[[nodiscard]] std::string write_failure(const std::filesystem::path& path, bool replacing, const teno_db::Error& error);

// Every write into a chosen path refuses a folder that is not there (none is made):
// "{name} could not be written: No such file or directory"; nothing when it is there.
[[nodiscard]] std::optional<std::string> missing_folder(const std::filesystem::path& path);
}
