// Hints about fresh memory to the system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace teno_base::memory {

// Asks for huge pages (2 MiB) under the whole huge pages inside [data, data + bytes): writing
// tens of megabytes of fresh memory otherwise takes a page fault every 4 KiB, which can cost as
// much as producing what is written. Call it before the memory is first written. Only a hint:
// where the system offers no huge pages, or the range holds none, nothing changes.
void prefer_huge_pages(const void* data, std::size_t bytes);

// Hands the memory freed inside the C library's heaps back to the system. After a large piece of
// work (a document read and parsed) what it freed otherwise stays resident, in holes the next
// work may not fit, and adds to that work's peak. Takes milliseconds for a heap of a hundred
// megabytes, and holds the heaps' locks meanwhile.
void give_back_freed_memory();

// Below this a buffer holds at most one whole huge page: not worth the hint.
inline constexpr std::size_t huge_pages_from_bytes = std::size_t(4) << 20;

// `list.reserve(count)`, with huge pages asked for before anything is moved over when the new
// room is megabytes.
template <class T>
void reserve_with_huge_pages(std::vector<T>& list, std::size_t count)
{
    if (count <= list.capacity())
        return;
    if (count * sizeof(T) < huge_pages_from_bytes) {
        list.reserve(count);
        return;
    }
    std::vector<T> grown;
    grown.reserve(count);
    prefer_huge_pages(grown.data(), grown.capacity() * sizeof(T));
    std::move(list.begin(), list.end(), std::back_inserter(grown));
    list = std::move(grown);
}

}
