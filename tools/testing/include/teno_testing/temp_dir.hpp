// A fresh scratch folder for one test, removed with everything in it when the test ends.
// Tests never share a fixed file name, so they can run in parallel.
#pragma once

#include <filesystem>
#include <string>

namespace teno_testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Writes bytes to a file, replacing it. Fails the test on error.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file. Fails the test on error.
std::string read_file(const std::filesystem::path& path);

}
