// Running part of a test as an ordinary user, so permission failures are tested under root too.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace teno_testing {

// The user root drops to: nobody.
inline constexpr unsigned unprivileged_id = 65534;

// Runs `body` in a child process that is not root (as root, the child first drops its groups,
// gid and uid to unprivileged_id) and answers what body answered. Under root, `folder` and
// everything in it is first given to that user, so body reaches the files made for it there and
// the permission bits the test set are the owner's. A child that could not drop or did not end
// normally answers a text saying so, which no body answers.
std::string as_unprivileged_user(const std::filesystem::path& folder, const std::function<std::string()>& body);

}
