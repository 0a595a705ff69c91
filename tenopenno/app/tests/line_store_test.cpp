// The lines held in chunks: line by line, byte for byte and across chunk edges the store reads as a
// plain list of lines, and a snapshot stays the text it was.
#include "tenopenno/line_store.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tenopenno {
namespace {

struct PlainLines {
    std::vector<std::string> lines;
    std::vector<LineEnd> ends;

    std::string bytes() const
    {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out += lines[i];
            out += break_bytes(ends[i]);
        }
        return out;
    }
};

std::string bytes_of(const LineChunks& chunks)
{
    std::string out;
    for (const auto& chunk : chunks)
        out.append(*chunk->bytes, chunk->begin, chunk->end - chunk->begin);
    return out;
}

void expect_same(const LineStore& store, const PlainLines& plain, int step)
{
    ASSERT_EQ(store.size(), static_cast<int32_t>(plain.lines.size())) << "step " << step;
    for (int32_t i = 0; i < store.size(); i += 1 + i % 29) {
        ASSERT_EQ(store.line(i), plain.lines[static_cast<std::size_t>(i)]) << "step " << step << " line " << i;
        ASSERT_EQ(store.end(i), plain.ends[static_cast<std::size_t>(i)]) << "step " << step << " line " << i;
    }
    if (step % 5 == 0) {
        ASSERT_EQ(bytes_of(store.chunks()), plain.bytes()) << "step " << step;
    }
}

TEST(LineStoreTest, ReadsAsItsLinesAcrossChunksThroughEdits)
{
    // About 600 KB: nine or ten chunks, with every kind of break, long lines and a byte-order mark
    // left out by `from`.
    std::mt19937 random(11);
    std::string file = "\xEF\xBB\xBF";
    PlainLines plain;
    for (int i = 0; i < 8000; ++i) {
        // Never empty: a lone CR before an empty line would read as one CR LF.
        std::string line(static_cast<std::size_t>(1 + random() % (i % 3000 == 0 ? 90000 : 80)), 'a' + i % 26);
        const LineEnd end = i == 7999 ? LineEnd::None : static_cast<LineEnd>(1 + random() % 3);
        file += line + std::string(break_bytes(end));
        plain.lines.push_back(std::move(line));
        plain.ends.push_back(end);
    }
    LineStore store;
    store.assign(file, 3);
    ASSERT_GT(store.chunks().size(), 5u);
    expect_same(store, plain, -1);

    for (int step = 0; step < 100; ++step) {
        const auto size = static_cast<int32_t>(plain.lines.size());
        const auto at = static_cast<int32_t>(random() % static_cast<unsigned>(size));
        const int32_t count = std::min(size - at, static_cast<int32_t>(random() % (step % 10 == 0 ? 3000 : 3)) + 1);
        std::vector<std::string> lines(1 + random() % (step % 13 == 0 ? 4000 : 2));
        std::vector<LineEnd> ends;
        for (auto& line : lines) {
            line = std::string(random() % 60, 'A' + step % 26);
            ends.push_back(static_cast<LineEnd>(1 + random() % 3));
        }
        // The last line keeps its place as the one without a break.
        if (at + count == size)
            ends.back() = LineEnd::None;
        const bool snapshot = step % 10 == 0;
        const LineChunks before = snapshot ? store.chunks() : LineChunks();
        const std::string before_bytes = snapshot ? plain.bytes() : std::string();
        std::vector<std::string> replaced;
        std::vector<LineEnd> replaced_ends;
        store.replace(at, count, lines, ends, &replaced, &replaced_ends);
        ASSERT_EQ(replaced, std::vector<std::string>(plain.lines.begin() + at, plain.lines.begin() + at + count));
        ASSERT_EQ(replaced_ends, std::vector<LineEnd>(plain.ends.begin() + at, plain.ends.begin() + at + count));
        plain.lines.erase(plain.lines.begin() + at, plain.lines.begin() + at + count);
        plain.lines.insert(plain.lines.begin() + at, lines.begin(), lines.end());
        plain.ends.erase(plain.ends.begin() + at, plain.ends.begin() + at + count);
        plain.ends.insert(plain.ends.begin() + at, ends.begin(), ends.end());
        expect_same(store, plain, step);
        ASSERT_EQ(bytes_of(before), before_bytes) << "a snapshot changed with the store, step " << step;
    }
    // Chunks stay about their size: edits neither leave a chunk per line nor one of everything.
    EXPECT_LT(store.chunks().size(), plain.bytes().size() / 1000);
    EXPECT_GT(store.chunks().size(), plain.bytes().size() / (512 * 1024));
}

TEST(LineStoreTest, JoinsItsLinesWithLineFeeds)
{
    LineStore store;
    EXPECT_EQ(store.size(), 1);
    EXPECT_EQ(joined_lines(store.chunks(), 0), "");
    store.assign("a\r\nb\rc\n\nd", 0);
    EXPECT_EQ(joined_lines(store.chunks(), 0), "a\nb\nc\n\nd");
    store.assign("x\n", 0);
    EXPECT_EQ(store.size(), 2);
    EXPECT_EQ(joined_lines(store.chunks(), 0), "x\n");
}

}
}
