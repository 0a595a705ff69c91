// A small tmpfs of a test's own, which it can fill to the last byte or make read-only, to see
// what a real full or read-only disk does to a write. Mounting needs root (as tests run in the
// container); without it `unavailable()` says why and the test skips.
#pragma once

#include "teno_testing/temp_dir.hpp"

#include <filesystem>
#include <set>
#include <string>
#include <sys/types.h>

namespace teno_testing {

class SmallTmpfs {
public:
    // `size` as mount takes it ("256k").
    explicit SmallTmpfs(const std::string& size);
    // Unmounted, so the scratch folder under it can go.
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    const std::string& unavailable() const { return m_unavailable; }
    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }
    // Fills the disk with a file named "filler", then frees `left` bytes of it (a multiple of the
    // page size). Fails the test when the disk did not fill.
    void fill_leaving(off_t left) const;
    // Remounts it read-only. Fails the test on error.
    void make_read_only() const;
    // The names in its top folder.
    std::set<std::string> names() const;

private:
    TempDir m_dir;
    std::string m_unavailable;
};

}
