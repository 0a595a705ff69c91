#include "tenopenno/line_store.hpp"

#include <algorithm>

namespace tenopenno {

namespace {

// A chunk is made of about this many bytes, and one that grows past twice as many is cut again: a
// key copies the one chunk it changes.
constexpr std::size_t chunk_bytes = 64 * 1024;

// One line to be put into a chunk: its text and its break.
struct LinePiece {
    std::string_view text;
    LineEnd end = LineEnd::None;
};

// The next line of `bytes` from `start`: where its break begins, and which break it is.
std::size_t line_break(std::string_view bytes, std::size_t start, LineEnd* end)
{
    const std::size_t at = bytes.find_first_of("\r\n", start);
    if (at == std::string_view::npos) {
        *end = LineEnd::None;
        return bytes.size();
    }
    if (bytes[at] == '\n')
        *end = LineEnd::Lf;
    else if (at + 1 < bytes.size() && bytes[at + 1] == '\n')
        *end = LineEnd::CrLf;
    else
        *end = LineEnd::Cr;
    return at;
}

// New chunks holding `pieces`, each with bytes of its own. One that would hold up to twice
// chunk_bytes stays whole, so that a chunk a key made just over the size is not cut at every key.
void make_chunks(const std::vector<LinePiece>& pieces, LineChunks* out)
{
    std::size_t total = 0;
    for (const LinePiece& piece : pieces)
        total += piece.text.size() + break_bytes(piece.end).size();
    const std::size_t target = total > 2 * chunk_bytes ? total / (total / chunk_bytes) : total;
    std::size_t first = 0;
    while (first < pieces.size()) {
        std::size_t last = first;
        std::size_t size = 0;
        do {
            size += pieces[last].text.size() + break_bytes(pieces[last].end).size();
            ++last;
        } while (last < pieces.size() && size < target);
        auto bytes = std::make_shared<std::string>();
        bytes->reserve(size);
        auto chunk = std::make_shared<LineChunk>();
        chunk->starts.reserve(last - first);
        chunk->ends.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            chunk->starts.push_back(static_cast<uint32_t>(bytes->size()));
            chunk->ends.push_back(pieces[i].end);
            bytes->append(pieces[i].text);
            bytes->append(break_bytes(pieces[i].end));
        }
        chunk->end = bytes->size();
        chunk->bytes = std::move(bytes);
        out->push_back(std::move(chunk));
        first = last;
    }
}

}

std::string_view break_bytes(LineEnd end)
{
    switch (end) {
    case LineEnd::Lf:
        return "\n";
    case LineEnd::CrLf:
        return "\r\n";
    case LineEnd::Cr:
        return "\r";
    case LineEnd::None:
        break;
    }
    return {};
}

std::string_view LineChunk::line(int32_t index) const
{
    const auto i = static_cast<std::size_t>(index);
    const std::size_t start = begin + starts[i];
    const std::size_t stop = (i + 1 < starts.size() ? begin + starts[i + 1] : end) - break_bytes(ends[i]).size();
    return std::string_view(*bytes).substr(start, stop - start);
}

std::string joined_lines(const LineChunks& chunks, std::size_t spare)
{
    std::size_t size = spare;
    for (const auto& chunk : chunks)
        size += chunk->end - chunk->begin;
    std::string text;
    text.reserve(size);
    bool first = true;
    for (const auto& chunk : chunks) {
        for (int32_t i = 0; i < chunk->line_count(); ++i) {
            if (!first)
                text += '\n';
            first = false;
            text += chunk->line(i);
        }
    }
    return text;
}

LineStore::LineStore() { assign(std::string()); }

void LineStore::assign(std::string bytes, std::size_t from)
{
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    const std::string_view all(*shared);
    m_chunks.clear();
    // Slices of the text of about chunk_bytes each, cut between lines.
    std::shared_ptr<LineChunk> chunk;
    std::size_t start = std::min(from, all.size());
    for (;;) {
        if (!chunk) {
            chunk = std::make_shared<LineChunk>();
            chunk->bytes = shared;
            chunk->begin = start;
        }
        LineEnd end = LineEnd::None;
        const std::size_t stop = line_break(all, start, &end);
        chunk->starts.push_back(static_cast<uint32_t>(start - chunk->begin));
        chunk->ends.push_back(end);
        start = stop + break_bytes(end).size();
        const bool done = end == LineEnd::None;
        if (done || start - chunk->begin >= chunk_bytes) {
            chunk->end = start;
            chunk->starts.shrink_to_fit();
            chunk->ends.shrink_to_fit();
            m_chunks.push_back(std::move(chunk));
        }
        if (done)
            break;
    }
    count_lines_from(0);
}

void LineStore::count_lines_from(std::size_t chunk)
{
    m_lines_before.resize(m_chunks.size());
    chunk = std::min(chunk, m_chunks.size());
    int32_t lines = chunk == 0 ? 0 : m_lines_before[chunk - 1] + m_chunks[chunk - 1]->line_count();
    for (std::size_t i = chunk; i < m_chunks.size(); ++i) {
        m_lines_before[i] = lines;
        lines += m_chunks[i]->line_count();
    }
    m_size = lines;
    m_last_chunk = 0;
}

std::size_t LineStore::chunk_of(int32_t index) const
{
    if (m_chunks.empty())
        return 0;
    const auto holds = [&](std::size_t chunk) {
        return m_lines_before[chunk] <= index && index < m_lines_before[chunk] + m_chunks[chunk]->line_count();
    };
    if (m_last_chunk < m_chunks.size() && holds(m_last_chunk))
        return m_last_chunk;
    if (m_last_chunk + 1 < m_chunks.size() && holds(m_last_chunk + 1))
        return ++m_last_chunk;
    const auto after = std::upper_bound(m_lines_before.begin(), m_lines_before.end(), index);
    m_last_chunk = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - m_lines_before.begin() - 1, 0));
    return m_last_chunk;
}

std::string_view LineStore::line(int32_t index) const
{
    const std::size_t chunk = chunk_of(index);
    return m_chunks[chunk]->line(index - m_lines_before[chunk]);
}

LineEnd LineStore::end(int32_t index) const
{
    const std::size_t chunk = chunk_of(index);
    return m_chunks[chunk]->ends[static_cast<std::size_t>(index - m_lines_before[chunk])];
}

void LineStore::replace(int32_t at, int32_t count, const std::vector<std::string>& lines,
    const std::vector<LineEnd>& ends, std::vector<std::string>* replaced, std::vector<LineEnd>* replaced_ends)
{
    for (int32_t i = at; i < at + count; ++i) {
        replaced->emplace_back(line(i));
        replaced_ends->push_back(end(i));
    }
    // The chunks holding the lines replaced (or the place of an insertion) are made again, with the
    // lines they keep around the new ones.
    const std::size_t first = chunk_of(at);
    const std::size_t last = count > 0 ? chunk_of(at + count - 1) : first;
    std::vector<LinePiece> pieces;
    if (!m_chunks.empty()) {
        for (int32_t i = m_lines_before[first]; i < at; ++i)
            pieces.push_back({ line(i), end(i) });
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        pieces.push_back({ lines[i], ends[i] });
    if (!m_chunks.empty()) {
        const int32_t stop = m_lines_before[last] + m_chunks[last]->line_count();
        for (int32_t i = at + count; i < stop; ++i)
            pieces.push_back({ line(i), end(i) });
    }
    LineChunks made;
    make_chunks(pieces, &made);
    const auto from = m_chunks.begin() + static_cast<std::ptrdiff_t>(first);
    const auto to = m_chunks.empty() ? from : m_chunks.begin() + static_cast<std::ptrdiff_t>(last) + 1;
    const auto kept = m_chunks.erase(from, to);
    m_chunks.insert(kept, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    count_lines_from(first);
}

}
