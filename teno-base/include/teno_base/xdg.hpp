// The user's base folders. A variable that is unset, empty or not an absolute path counts as
// unset, so nothing is ever written relative to the working directory.
#pragma once

#include <filesystem>
#include <optional>

namespace teno_base::xdg {

// The value of an environment variable when it is set to an absolute path.
std::optional<std::filesystem::path> absolute_env(const char* name);

// HOME when it is an absolute path.
std::optional<std::filesystem::path> home();

// XDG_STATE_HOME, else HOME/.local/state; nothing when neither gives a folder.
std::optional<std::filesystem::path> state_home();

// XDG_DATA_HOME, else HOME/.local/share; nothing when neither gives a folder.
std::optional<std::filesystem::path> data_home();

// XDG_CACHE_HOME, else HOME/.cache; nothing when neither gives a folder.
std::optional<std::filesystem::path> cache_home();

// XDG_CONFIG_HOME, else HOME/.config, else the .config folder of the account's home directory.
std::optional<std::filesystem::path> config_home();

}
