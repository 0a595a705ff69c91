#include "teno_base/xdg.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace teno_base::xdg {

std::optional<std::filesystem::path> absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || *value != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home() { return absolute_env("HOME"); }

namespace {

// `variable` when absolute, else `below_home` under HOME.
std::optional<std::filesystem::path> env_or_home(const char* variable, const char* below_home)
{
    if (auto folder = absolute_env(variable))
        return folder;
    if (auto home_folder = home())
        return *home_folder / below_home;
    return std::nullopt;
}

// The home directory of the account the process runs as, for when HOME is not usable.
std::optional<std::filesystem::path> account_home()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
        || found->pw_dir[0] != '/')
        return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

}

std::optional<std::filesystem::path> state_home() { return env_or_home("XDG_STATE_HOME", ".local/state"); }

std::optional<std::filesystem::path> data_home() { return env_or_home("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> cache_home() { return env_or_home("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> config_home()
{
    if (auto config = env_or_home("XDG_CONFIG_HOME", ".config"))
        return config;
    if (auto account = account_home())
        return *account / ".config";
    return std::nullopt;
}

}
