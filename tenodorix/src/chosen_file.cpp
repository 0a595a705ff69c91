/*
 * Shows a file dialog and refuses a chosen path that is not a regular file, and builds the failure
 * texts of writes into a chosen path. choose only asks the dialog service. choose_file adds the
 * not_a_plain_file check. something_at, write_failure and missing_folder serve the commands that
 * then write at the accepted path.
 */
#include "chosen_file.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "teno_base/files.hpp"

#include "tenodorix/ids.hpp"

namespace tenodorix {

webhost::DialogAnswer choose(App& app, webhost::DialogRequest request)
{
    // Without a dialog service the command fails at once with no_dialogs_text; it never waits.
    if (!app.dialogs)
        return std::unexpected(std::string(no_dialogs_text));
    return webhost::ask(*app.dialogs, std::move(request));
}

webhost::DialogAnswer choose_file(App& app, webhost::DialogRequest request)
{
    auto chosen = choose(app, std::move(request));
    // A failure or a cancellation (an empty optional) passes through unchanged, so only an actual
    // path is checked.
    if (chosen && *chosen) {
        if (auto refused = not_a_plain_file(**chosen))
            return std::unexpected(*refused);
    }
    return chosen;
}

std::optional<std::string> not_a_plain_file(const std::filesystem::path& path)
{
    struct stat facts { };
    // A path stat cannot read is not refused here, so a new name chosen in a Save dialog passes.
    // stat follows symbolic links, so a link to a regular file passes too.
    if (::stat(path.c_str(), &facts) != 0 || S_ISREG(facts.st_mode))
        return std::nullopt;
    if (S_ISDIR(facts.st_mode))
        return display_name(path) + " is a folder, not a file";
    return display_name(path) + " is not a regular file";
}

}

namespace tenodorix {

bool something_at(const std::filesystem::path& path)
{
    struct stat facts { };
    // lstat does not follow a link, so a dangling link still counts as something there.
    return ::lstat(path.c_str(), &facts) == 0;
}

std::string write_failure(const std::filesystem::path& path, bool replacing, const teno_db::Error& error)
{
    // The layer's own sentences name the file already; a system's or SQLite's text does not.
    if (error.kind() == teno_db::Error::Kind::Message)
        return error.display();
    return teno_base::files::file_failure(path, replacing ? "could not be replaced" : "could not be written",
        error.cause());
}

std::optional<std::string> missing_folder(const std::filesystem::path& path)
{
    // A bare name such as "out.csv" has an empty parent, which stands for the current folder.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    struct stat facts { };
    if (::stat(folder.c_str(), &facts) == 0)
        return std::nullopt;
    // errno is the one left by the failed stat, so the reason is usually "No such file or
    // directory".
    return teno_base::files::file_failure(path, "could not be written", errno);
}

}
