#include "teno_testing/allocations.hpp"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own call (its header is not installed with the compiler here).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_allocation)(const volatile void*, std::size_t),
    void (*on_free)(const volatile void*));
#endif

namespace teno_testing {
namespace {

std::atomic<int> probes { 0 };
std::atomic<std::size_t> largest { 0 };

#if defined(__SANITIZE_ADDRESS__)
void on_allocation(const volatile void*, std::size_t size)
{
    if (probes.load(std::memory_order_relaxed) == 0)
        return;
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) { }
}

void on_free(const volatile void*) { }

// The hooks stay for the process: the sanitizer has no call to take them off.
bool install_hooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_allocation, on_free) != 0;
    return installed;
}
#else
bool install_hooks() { return false; }
#endif

}

LargestAllocation::LargestAllocation()
{
    install_hooks();
    largest = 0;
    ++probes;
}

LargestAllocation::~LargestAllocation() { --probes; }

bool LargestAllocation::available() { return install_hooks(); }

std::size_t LargestAllocation::bytes() const { return largest.load(); }

}
