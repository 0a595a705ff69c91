// For tests of the temporaries NewFile::in_folder_of makes: the way they are made, and a call the
// moment a temporary's name can first be seen in its folder. Nothing else sets it.
#pragma once

#include <filesystem>
#include <functional>

namespace teno_base::files::seam {

struct Temporaries {
    // false: made under their name at once, as where the file system cannot make a file unnamed.
    bool unnamed = true;
    std::function<void(const std::filesystem::path&)> named;
};

Temporaries& temporaries();

}
