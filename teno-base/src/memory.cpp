#include "teno_base/memory.hpp"

#include <cstdint>

#include <malloc.h>
#include <sys/mman.h>

namespace teno_base::memory {

void prefer_huge_pages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (begin + bytes) & ~(huge - 1);
    if (data && end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void give_back_freed_memory() { ::malloc_trim(0); }

}
