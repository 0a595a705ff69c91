#include "webhost/answer_pieces.hpp"

#include "teno_base/text.hpp"

#include <gtest/gtest.h>

using Bounds = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(AnswerPieces, PiecesAreAtMostTheBoundAndNeverCutACharacter)
{
    struct Case {
        std::string text;
        std::size_t most;
        Bounds bounds;
    };
    const std::string euro = "\xE2\x82\xAC";
    const std::string smile = "\xF0\x9F\x98\x80";
    const Case cases[] = {
        { "", 8, {} },
        { "abcdefg", 8, { { 0, 7 } } },
        { "abcdefgh", 8, { { 0, 8 } } },
        { "abcdefghi", 8, { { 0, 8 }, { 8, 9 } } },
        { std::string(7, 'a') + euro, 8, { { 0, 7 }, { 7, 10 } } },
        { std::string(6, 'a') + euro, 8, { { 0, 6 }, { 6, 9 } } },
        { std::string(5, 'a') + euro + "b", 8, { { 0, 8 }, { 8, 9 } } },
        { std::string(5, 'a') + smile + "b", 8, { { 0, 5 }, { 5, 10 } } },
        { smile + smile + smile, 4, { { 0, 4 }, { 4, 8 }, { 8, 12 } } },
        { smile + smile, 5, { { 0, 4 }, { 4, 8 } } },
        // Not UTF-8: cut where the bound falls, still in pieces of the bound.
        { std::string(10, '\x80'), 4, { { 0, 4 }, { 4, 8 }, { 8, 10 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(webhost::piece_bounds(c.text, c.most), c.bounds) << c.text.size() << " bytes, at most " << c.most;

    // Characters of every length at every offset: the pieces join to the text, and each is UTF-8.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += i % 4 == 0 ? std::string("a") : i % 4 == 1 ? std::string("\xC3\xA9") : i % 4 == 2 ? euro : smile;
    for (std::size_t most = 4; most < 40; ++most) {
        std::string joined;
        for (const auto& [begin, end] : webhost::piece_bounds(text, most)) {
            const std::string_view piece = std::string_view(text).substr(begin, end - begin);
            EXPECT_TRUE(!piece.empty() && piece.size() <= most && teno_base::text::is_utf8(piece)) << most;
            joined += piece;
        }
        EXPECT_EQ(joined, text) << most;
    }
}

TEST(AnswerPieces, AnAnswerOverTheBoundIsGivenInPiecesInOrderOnce)
{
    webhost::AnswerPieces pieces(8);
    EXPECT_EQ(pieces.start(R"({"ok":1})"), R"({"ok":1})");
    const std::string answer = R"({"ok":"abcdefghij"})";
    EXPECT_EQ(pieces.start(answer), R"({"pieces":{"id":1,"count":3}})");
    EXPECT_EQ(pieces.start(answer), R"({"pieces":{"id":2,"count":3}})");
    const auto gone = std::unexpected(std::string(webhost::piece_gone_text));

    EXPECT_EQ(pieces.piece(1, 1), gone) << "out of order";
    EXPECT_EQ(pieces.piece(3, 0), gone) << "no such answer";
    std::string joined;
    for (std::uint64_t index = 0; index < 3; ++index) {
        auto piece = pieces.piece(1, index);
        ASSERT_TRUE(piece) << index;
        joined += *piece;
    }
    EXPECT_EQ(joined, answer);
    EXPECT_EQ(pieces.piece(1, 0), gone) << "given whole already";
    EXPECT_EQ(pieces.piece(1, 3), gone);

    EXPECT_TRUE(pieces.piece(2, 0));
    pieces.clear();
    EXPECT_EQ(pieces.piece(2, 1), gone) << "the page went away";
}
