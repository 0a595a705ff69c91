// A new parse of an edited text as a change of the document it replaces, so that the unchanged
// blocks are never held twice: the parse hands its blocks to a BlockPatch one at a time, which
// drops every block equal to the old document's block in its place (the blocks before the edit,
// and those after it, found again within a few blocks of where the edit put them) and keeps only
// the ones in between. Applied to the old document it gives exactly the new parse.
#pragma once

#include "tenopenno/document.hpp"

#include <cstddef>
#include <vector>

namespace tenopenno {

class BlockPatch {
public:
    // `base`, the document the patch is of, is only read, and must outlive the patch's making.
    explicit BlockPatch(const std::vector<Block>& base);

    // The next block of the new parse.
    void add(Block&& block);
    // Once the parse has handed on its last block.
    void finish();

    // The new document is base[0, front) + middle + base[back, end).
    std::size_t front() const { return m_front; }
    std::size_t back() const { return m_back; }
    const std::vector<Block>& middle() const { return m_middle; }

    // Makes `blocks` (a copy of the base) the new document in place; the blocks it replaced go to
    // `replaced`.
    void apply(std::vector<Block>& blocks, std::vector<Block>* replaced) &&;

private:
    // The blocks of the run that matched the base since `m_run_start` join the middle as copies:
    // the run did not reach the base's end.
    void keep_run();

    const std::vector<Block>* m_base;
    std::size_t m_added = 0; // blocks of the new parse so far
    bool m_in_front = true;
    std::size_t m_front = 0;
    std::size_t m_back = 0;
    std::vector<Block> m_middle;
    // A run of new blocks equal to base[m_run_start, m_run_start + m_run_length), each `offset`
    // blocks later in the base than in the new parse.
    bool m_in_run = false;
    std::size_t m_run_start = 0;
    std::size_t m_run_length = 0;
    std::ptrdiff_t m_offset = 0;
};

}
