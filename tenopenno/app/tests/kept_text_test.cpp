// What the kept texts' folder says across runs: the text a save was writing, by its length and
// hash, and the files that may be damaged.
#include "tenopenno/kept_text.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tenopenno {
namespace {

std::string bytes_of(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

// A file is found holding a text exactly when it holds its bytes, whatever its length against the
// pieces the file is read in; one byte changed, missing or added is not it.
TEST(KeptTextRecords, AFileHoldsATextOnlyWhenItHoldsItsBytes)
{
    teno_testing::TempDir dir;
    const auto file = dir / "a.md";
    for (const std::size_t size : { std::size_t(0), std::size_t(7), std::size_t(8), std::size_t(1) << 20,
             (std::size_t(1) << 20) + 5, (std::size_t(3) << 20) - 1 }) {
        SCOPED_TRACE(size);
        const std::string text = bytes_of(size);
        const TextSum sum = text_sum(text);
        teno_testing::write_file(file, text);
        EXPECT_TRUE(file_holds(file, sum));
        teno_testing::write_file(file, text + "x");
        EXPECT_FALSE(file_holds(file, sum));
        if (size == 0)
            continue;
        teno_testing::write_file(file, text.substr(0, size - 1));
        EXPECT_FALSE(file_holds(file, sum));
        std::string changed = text;
        changed[size / 2] ^= 1;
        teno_testing::write_file(file, changed);
        EXPECT_FALSE(file_holds(file, sum));
    }
    EXPECT_FALSE(file_holds(dir / "missing.md", text_sum("")));
}

// A record left by a save that stopped says which text it was writing; the damaged files are found
// again as they were recorded, a name with a newline or spaces too, until forgotten.
TEST(KeptTextRecords, RecordsAreReadBackAsWritten)
{
    teno_testing::TempDir dir;
    const auto folder = dir / "kept";
    const TextSum sum = text_sum("# new\n");
    std::filesystem::path text;
    {
        auto kept = KeptText::keep(folder, dir / "a.md", "# old\n", sum);
        ASSERT_TRUE(kept) << kept.error().text;
        text = kept->text();
    }
    auto found = take_abandoned_texts(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].new_text(), sum);

    const DamagedFile damaged { { 2049, 1234567 }, dir / "two words\nand a line.md", text };
    ASSERT_TRUE(remember_damaged(damaged));
    const auto remembered = damaged_files(folder);
    ASSERT_EQ(remembered.size(), 1u);
    EXPECT_EQ(remembered[0].file, damaged.file);
    EXPECT_EQ(remembered[0].document, damaged.document);
    EXPECT_EQ(remembered[0].text, text);

    // Its save ended whole after all: the record and the memory go, the text told of stays.
    found[0].finished();
    EXPECT_TRUE(damaged_files(folder).empty());
    EXPECT_TRUE(take_abandoned_texts(folder).empty());
    EXPECT_TRUE(std::filesystem::exists(text));
}

}
}
