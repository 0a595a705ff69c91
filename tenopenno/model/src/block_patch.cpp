#include "tenopenno/block_patch.hpp"

#include <algorithm>
#include <iterator>

namespace tenopenno {

namespace {

// How far from the last offset (blocks the edit added or removed) the base is searched for a new
// block: typing adds or removes a block or two; a larger paste keeps the blocks after it.
constexpr std::ptrdiff_t offset_reach = 8;

}

BlockPatch::BlockPatch(const std::vector<Block>& base) : m_base(&base) { }

void BlockPatch::add(Block&& block)
{
    const std::vector<Block>& base = *m_base;
    const std::size_t index = m_added++;
    if (m_in_front) {
        if (index < base.size() && block == base[index]) {
            m_front = index + 1;
            return;
        }
        m_in_front = false;
    }
    if (m_in_run) {
        const auto at = static_cast<std::ptrdiff_t>(index) + m_offset;
        if (at >= 0 && static_cast<std::size_t>(at) < base.size() && block == base[static_cast<std::size_t>(at)]) {
            ++m_run_length;
            return;
        }
        keep_run();
    }
    // A new run: the base's block at the last offset or near it, never one before the front, or
    // the first block after the front (whatever came before it was added).
    const auto first = static_cast<std::ptrdiff_t>(m_front);
    const auto last = static_cast<std::ptrdiff_t>(base.size()) - 1;
    const auto here = static_cast<std::ptrdiff_t>(index);
    auto matches = [&](std::ptrdiff_t at) {
        return at >= first && at <= last && block == base[static_cast<std::size_t>(at)];
    };
    std::ptrdiff_t found = -1;
    for (std::ptrdiff_t step = 0; step <= offset_reach && found < 0; ++step) {
        if (matches(here + m_offset + step))
            found = here + m_offset + step;
        else if (step > 0 && matches(here + m_offset - step))
            found = here + m_offset - step;
    }
    if (found < 0 && matches(first))
        found = first;
    if (found < 0) {
        m_middle.push_back(std::move(block));
        return;
    }
    m_in_run = true;
    m_run_start = static_cast<std::size_t>(found);
    m_run_length = 1;
    m_offset = found - here;
}

void BlockPatch::keep_run()
{
    const auto start = m_base->begin() + static_cast<std::ptrdiff_t>(m_run_start);
    m_middle.insert(m_middle.end(), start, start + static_cast<std::ptrdiff_t>(m_run_length));
    m_in_run = false;
}

void BlockPatch::finish()
{
    m_back = m_base->size();
    if (m_in_run && m_run_start + m_run_length == m_base->size())
        m_back = m_run_start;
    else if (m_in_run)
        keep_run();
    m_in_run = false;
    // The front may have taken blocks the new parse ends with: then the back starts there.
    m_back = std::max(m_back, m_front);
}

void BlockPatch::apply(std::vector<Block>& blocks, std::vector<Block>* replaced) &&
{
    const auto first = blocks.begin() + static_cast<std::ptrdiff_t>(m_front);
    const auto last = blocks.begin() + static_cast<std::ptrdiff_t>(m_back);
    replaced->assign(std::make_move_iterator(first), std::make_move_iterator(last));
    const auto count = last - first;
    // A list that grows past its room takes a little more, not twice its size.
    const std::size_t size = blocks.size() - static_cast<std::size_t>(count) + m_middle.size();
    if (size > blocks.capacity()) {
        std::vector<Block> moved;
        moved.reserve(size + size / 64);
        moved.insert(moved.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(first));
        moved.insert(moved.end(), std::make_move_iterator(m_middle.begin()), std::make_move_iterator(m_middle.end()));
        moved.insert(moved.end(), std::make_move_iterator(last), std::make_move_iterator(blocks.end()));
        blocks.swap(moved);
        m_middle.clear();
        return;
    }
    const auto common = std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(m_middle.size()));
    std::move(m_middle.begin(), m_middle.begin() + common, first);
    if (count > common)
        blocks.erase(first + common, last);
    else
        blocks.insert(first + common, std::make_move_iterator(m_middle.begin() + common),
            std::make_move_iterator(m_middle.end()));
    m_middle.clear();
}

}
