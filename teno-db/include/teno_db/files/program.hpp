// The program teno_db writes files for. Every temporary it writes beside a user's file carries
// this name (".tenodorix-<pid>-XXXXXX.part"), and only files of that form are ever removed as
// its leftovers, so nothing of the user's is taken for one.
#pragma once

#include <string_view>

namespace teno_db {

inline constexpr std::string_view program_name = "tenodorix";

}
