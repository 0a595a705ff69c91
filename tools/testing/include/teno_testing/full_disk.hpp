// A small file system that is full, for one test: a tmpfs mounted on a fresh scratch folder and
// filled to its last byte, so every write into it fails with "No space left on device". Mounting
// needs root; elsewhere the test skips. Unmounted when it ends.
#pragma once

#include "teno_testing/temp_dir.hpp"

#include <filesystem>
#include <string>

namespace teno_testing {

class FullDisk {
public:
    // `room`: the bytes of the file system, most of which files made before fill() may take.
    explicit FullDisk(std::size_t room = 256 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when mounted; else why not, for GTEST_SKIP.
    const std::string& unavailable() const { return m_unavailable; }
    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }

    // Takes every byte left, in a file named "filler".
    void fill() const;

private:
    TempDir m_dir;
    bool m_mounted = false;
    std::string m_unavailable;
};

}
