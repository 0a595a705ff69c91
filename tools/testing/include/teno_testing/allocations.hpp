// The largest single allocation made while a probe lives: shows that a text of megabytes was
// never built. Seen through the address sanitizer's allocation hooks, so only in the sanitized
// build; elsewhere `available()` is false and a test skips that part.
#pragma once

#include <cstddef>

namespace teno_testing {

class LargestAllocation {
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    static bool available();
    // In bytes, by any thread since the probe was made.
    std::size_t bytes() const;
};

}
