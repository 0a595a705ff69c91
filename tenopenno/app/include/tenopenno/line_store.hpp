// The lines of the editor's text and the break after each, held in chunks of about 64 KB that are
// never changed once made: an edit makes new chunks for the lines it touches and keeps the others.
// A text read from a file is adopted as it is, its chunks slices of the file's own bytes, so a
// document of megabytes is held about once (its bytes, and five bytes a line for where lines start
// and how they end). A snapshot is the list of chunks as they are now: it stays as it was while
// the text is edited, and the text can be joined from it on another thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

// How a line ended in the file; the last line has no break.
enum class LineEnd : uint8_t { None, Lf, CrLf, Cr };

std::string_view break_bytes(LineEnd end);

// Some consecutive lines: their bytes with their breaks, from `begin` to `end` of `bytes`, which
// other chunks may share (the file the text was read from).
struct LineChunk {
    std::shared_ptr<const std::string> bytes;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<uint32_t> starts; // each line's start, from `begin`
    std::vector<LineEnd> ends;

    int32_t line_count() const { return static_cast<int32_t>(starts.size()); }
    std::string_view line(int32_t index) const;
};

using LineChunks = std::vector<std::shared_ptr<const LineChunk>>;

// The lines joined with "\n" (each line's own break left out), with `spare` bytes more reserved.
std::string joined_lines(const LineChunks& chunks, std::size_t spare);

class LineStore {
public:
    LineStore(); // one empty line

    // The lines of `bytes` from `from` on: broken at LF, CR LF and a lone CR; the last line has no
    // break. The bytes are kept as they are.
    void assign(std::string bytes, std::size_t from = 0);
    int32_t size() const { return m_size; }
    std::string_view line(int32_t index) const;
    LineEnd end(int32_t index) const;
    // Replaces `count` lines from `at` with `lines` and their `ends` (one each); the lines replaced
    // and their ends are added to `replaced` and `replaced_ends`.
    void replace(int32_t at, int32_t count, const std::vector<std::string>& lines, const std::vector<LineEnd>& ends,
        std::vector<std::string>* replaced, std::vector<LineEnd>* replaced_ends);
    // The chunks as they are now; they never change.
    const LineChunks& chunks() const { return m_chunks; }

private:
    // The chunk holding line `index` (the last chunk for the line after the last).
    std::size_t chunk_of(int32_t index) const;
    void count_lines_from(std::size_t chunk);

    LineChunks m_chunks;
    std::vector<int32_t> m_lines_before; // per chunk
    int32_t m_size = 0;
    mutable std::size_t m_last_chunk = 0; // the chunk the last look-up found
};

}
