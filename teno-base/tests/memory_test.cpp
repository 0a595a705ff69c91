#include "teno_base/memory.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;

// The ranges of this process's mappings that carry the huge-page advice ("hg" in VmFlags).
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> advised_ranges()
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> found;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::pair<std::uintptr_t, std::uintptr_t> range;
    while (std::getline(smaps, line)) {
        if (line.starts_with("VmFlags:")) {
            if ((" " + line + " ").find(" hg ") != std::string::npos)
                found.push_back(range);
        } else if (const auto dash = line.find('-'); dash != std::string::npos && line.find(':') > line.find(' ')) {
            range = { std::stoull(line.substr(0, dash), nullptr, 16),
                std::stoull(line.substr(dash + 1, line.find(' ') - dash - 1), nullptr, 16) };
        }
    }
    return found;
}

// A range that does not start on a huge page: only the whole huge pages inside it are advised,
// and a range too short to hold one is left alone.
TEST(Memory, HugePagesAreAskedForTheWholeOnesInside)
{
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this system has no huge pages";
    const std::size_t length = 5 * huge;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto base = (reinterpret_cast<std::uintptr_t>(mapped) + huge - 1) & ~(huge - 1);
    // From 4 KiB past a huge page's start to 4 KiB into the third one after it: two whole ones.
    teno_base::memory::prefer_huge_pages(reinterpret_cast<const void*>(base + 4096), 3 * huge);
    // Less than one whole huge page.
    teno_base::memory::prefer_huge_pages(reinterpret_cast<const void*>(base + 3 * huge + 4096), huge);
    teno_base::memory::prefer_huge_pages(nullptr, 4 * huge);

    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> inside;
    for (const auto& range : advised_ranges())
        if (range.first < reinterpret_cast<std::uintptr_t>(mapped) + length
            && range.second > reinterpret_cast<std::uintptr_t>(mapped))
            inside.push_back(range);
    ::munmap(mapped, length);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].first, base + huge);
    EXPECT_EQ(inside[0].second, base + 3 * huge);
}

}
