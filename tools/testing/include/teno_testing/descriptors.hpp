// Descriptors a careless parent would hand down: open, without close-on-exec; and how many this
// process holds on a file.
#pragma once

#include <filesystem>
#include <vector>

namespace teno_testing {

// While it lives, descriptors 3 to 9 are open without close-on-exec: free ones on /dev/null,
// ones already open lose close-on-exec. Everything is put back when it goes.
class HeldDescriptors {
public:
    HeldDescriptors();
    ~HeldDescriptors();
    HeldDescriptors(const HeldDescriptors&) = delete;
    HeldDescriptors& operator=(const HeldDescriptors&) = delete;

private:
    std::vector<int> m_opened;
    std::vector<int> m_inheritable;
};

// How many descriptors this process holds open on the file `path` names now.
int descriptors_on(const std::filesystem::path& path);

}
