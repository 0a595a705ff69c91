/*
 * Finds the suite's base folders from the environment without creating anything. A variable counts
 * only when it holds an absolute path. The state home falls back to HOME/.local/state; the config
 * home falls back to HOME/.config and then to the passwd entry of the running account.
 */
#include "teno_recent/xdg.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace teno_recent::xdg {

// An unset, empty or relative value, such as "state" or "~/x", is treated as absent.
std::optional<std::filesystem::path> absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || *value != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home() { return absolute_env("HOME"); }

std::optional<std::filesystem::path> state_home()
{
    if (auto state = absolute_env("XDG_STATE_HOME"))
        return state;
    if (auto home_folder = home())
        return *home_folder / ".local/state";
    return std::nullopt;
}

namespace {

// The home directory of the account the process runs as, for when HOME is not usable.
std::optional<std::filesystem::path> account_home()
{
    // sysconf gives -1 when the system sets no bound, and then a 16384-byte buffer is used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // Returns nothing when the lookup fails, when no entry exists (found stays null), or when the
    // entry's home is missing or not absolute.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
        || found->pw_dir[0] != '/')
        return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

}

std::optional<std::filesystem::path> config_home()
{
    if (auto config = absolute_env("XDG_CONFIG_HOME"))
        return config;
    if (auto home_folder = home())
        return *home_folder / ".config";
    if (auto account = account_home())
        return *account / ".config";
    return std::nullopt;
}

}
