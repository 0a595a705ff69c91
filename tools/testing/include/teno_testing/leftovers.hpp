// Files that look like a program's leftover temporaries, for the tests of the code that removes
// them: only one of them is certainly the program's own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace teno_testing {

// Lays out in `folder`, beside the file named `target`, files named like the temporaries a killed
// writer leaves (".<program>-<pid>-XXXXXX.part", and older names "<target>.<pid>.XXXXXX.part").
// Only the program's own leftover may go: a regular file with one link, this user's, whose
// writer is gone, with SQLite's journal of it. All others stay: a user's files named like
// temporaries, another program's, a running writer's, one whose lock is held (its writer runs in
// another process namespace, where the number names no process here), a hard-linked file, a
// symbolic link, a folder, a FIFO and, under root, another user's. The lock is held while this
// lives.
class Leftovers {
public:
    Leftovers(const std::filesystem::path& folder, std::string_view program, std::string_view target);
    ~Leftovers();
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;

    // What is not as it should be, a line per file: "removed <name> (a hard-linked file)" or
    // "kept <name> (the program's own leftover)". Empty when only the leftover went.
    std::string wrong() const;

private:
    struct Case {
        std::string name;
        std::string what;
        bool goes;
    };
    std::filesystem::path m_folder;
    std::vector<Case> m_cases;
    int m_lock = -1;
};

}
