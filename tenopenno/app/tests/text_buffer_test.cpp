#include "tenopenno/text_buffer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace tenopenno {
namespace {

TextBuffer buffer_with(std::string_view text, TextPos cursor = { 0, 0 })
{
    TextBuffer buffer;
    buffer.set_text(std::string(text));
    buffer.set_cursor(cursor.line, cursor.column, false);
    return buffer;
}

std::vector<std::string> lines_of(const TextBuffer& buffer)
{
    std::vector<std::string> lines;
    for (int32_t line = 0; line < buffer.line_count(); ++line)
        lines.emplace_back(buffer.line(line));
    return lines;
}

void type(TextBuffer& buffer, std::string_view keys)
{
    for (char key : keys)
        buffer.insert_text(std::string(1, key));
}

TEST(TextBufferTest, SetTextSplitsLinesAtEveryKindOfBreak)
{
    struct Case {
        std::string_view input;
        std::vector<std::string> lines;
        std::string_view text;
    };
    const Case cases[] = {
        { "", { "" }, "" },
        { "a\r\nb\n", { "a", "b", "" }, "a\nb\n" },
        { "x\ry", { "x", "y" }, "x\ny" },
        { "\xEF\xBB\xBF# T\r\n", { "# T", "" }, "# T\n" },
        { "one\r\ntwo", { "one", "two" }, "one\ntwo" },
    };
    for (const auto& c : cases) {
        TextBuffer buffer;
        buffer.insert_text("junk");
        buffer.set_text(std::string(c.input));
        EXPECT_EQ(lines_of(buffer), c.lines) << c.input;
        EXPECT_EQ(buffer.text(), c.text) << c.input;
        EXPECT_TRUE(buffer.loaded);
        EXPECT_FALSE(buffer.dirty);
        EXPECT_TRUE(buffer.undo_stack.empty());
    }
}

// Saving writes back every byte the user did not edit: each line keeps its own break (LF, CR LF or
// a lone CR), the byte-order mark stays, and only breaks the user makes take the first line's kind.
TEST(TextBufferTest, FileBytesKeepWhatWasNotEdited)
{
    struct Case {
        std::string_view file;
        void (*edit)(TextBuffer&);
        std::string_view saved;
    };
    const Case cases[] = {
        { "one\r\ntwo\nthree\r\nfour\rfive\n", [](TextBuffer& b) { b.set_cursor(1, 3, false), b.insert_text("!"); },
            "one\r\ntwo!\nthree\r\nfour\rfive\n" },
        { "one\r\ntwo\nthree\r\nfour\rfive\n", [](TextBuffer& b) { b.set_cursor(3, 4, false), b.insert_newline(); },
            "one\r\ntwo\nthree\r\nfour\r\n\rfive\n" },
        { "a\rb\r", [](TextBuffer& b) { b.set_cursor(0, 1, false), b.insert_text("x\ny"); }, "ax\ry\rb\r" },
        { "a\r\nb\nc", [](TextBuffer& b) { b.set_cursor(1, 0, false), b.delete_backward(); }, "ab\nc" },
        { "a\r\nb\nc", [](TextBuffer& b) { b.set_cursor(0, 1, false), b.delete_forward(); }, "ab\nc" },
        { "a\nb\rc\r\nd",
            [](TextBuffer& b) {
                b.set_cursor(0, 1, false), b.set_cursor(2, 1, true), b.push_undo(), b.delete_selection();
            },
            "a\r\nd" },
        { "\xEF\xBB\xBF# T\n", [](TextBuffer& b) { b.set_cursor(0, 3, false), b.insert_text("!"); },
            "\xEF\xBB\xBF# T!\n" },
        { "no break", [](TextBuffer& b) { b.set_cursor(0, 2, false), b.insert_newline(); }, "no\n break" },
        { "x\ry\r\n", [](TextBuffer& b) { b.select_all(), b.insert_text("a\r\nb"); }, "a\rb" },
    };
    for (const auto& c : cases) {
        TextBuffer buffer;
        buffer.set_text(std::string(c.file));
        EXPECT_EQ(buffer.file_bytes(), c.file) << "unchanged: " << c.file;
        c.edit(buffer);
        EXPECT_EQ(buffer.file_bytes(), c.saved) << c.file;
        while (!buffer.undo_stack.empty())
            buffer.undo();
        EXPECT_EQ(buffer.file_bytes(), c.file) << "undone: " << c.file;
    }
}

// A text of several chunks keeps its bytes through edits inside a chunk, across the edge of two
// and at the very end: every line and break not edited stays as read, and undoing all gives the
// file back byte for byte.
TEST(TextBufferTest, FileBytesKeepWhatWasNotEditedAcrossChunks)
{
    std::string file = "\xEF\xBB\xBF";
    const char* breaks[] = { "\r\n", "\n", "\r" };
    for (int line = 0; line < 30000; ++line)
        file += "line " + std::to_string(line) + breaks[line % 3];
    file += "last";
    TextBuffer buffer;
    buffer.set_text(file);
    ASSERT_GT(buffer.chunks().size(), 2u);
    const int32_t edge = buffer.chunks()[0]->line_count(); // the first line of the second chunk
    std::string saved = file;
    auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = saved.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        saved.replace(at, from.size(), to);
    };
    // A new line in the middle of a chunk takes the first line's break.
    buffer.set_cursor(20000, 2, false);
    buffer.insert_newline();
    replace(std::string("\nline 20000") + breaks[20000 % 3], std::string("\nli\r\nne 20000") + breaks[20000 % 3]);
    // Joined with the line before it, across the chunks' edge: that line's break goes.
    const std::string before_edge = "line " + std::to_string(edge - 1) + breaks[(edge - 1) % 3];
    buffer.set_cursor(edge, 0, false);
    buffer.delete_backward();
    replace(before_edge, "line " + std::to_string(edge - 1));
    // Typed at the very end, where no break follows.
    buffer.move_document_edge(true, false);
    buffer.insert_text("!");
    saved += "!";
    // Compared whole, not printed: the texts are 300 KB.
    EXPECT_TRUE(buffer.file_bytes() == saved);
    while (!buffer.undo_stack.empty())
        buffer.undo();
    EXPECT_TRUE(buffer.file_bytes() == file);
}

TEST(TextBufferTest, NewBreaksFollowTheFirstLineBreak)
{
    const std::pair<std::string_view, LineEnd> cases[] = {
        { "a\r\nb\n", LineEnd::CrLf },
        { "a\nb\r\n", LineEnd::Lf },
        { "\n", LineEnd::Lf },
        { "no break\r", LineEnd::Cr },
        { "no break", LineEnd::Lf },
        { "", LineEnd::Lf },
    };
    for (const auto& [file, end] : cases)
        EXPECT_EQ(buffer_with(file).new_line_end, end) << file;
}

// Undo keeps the lines an edit touched, not copies of the whole text.
TEST(TextBufferTest, UndoRecordsOnlyTheTouchedLines)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "line of some text\n";
    auto buffer = buffer_with(big, { 100, 4 });
    for (int i = 0; i < 60; ++i)
        buffer.insert_newline();
    type(buffer, "abc");
    std::size_t kept = 0;
    for (const UndoStep& step : buffer.undo_stack)
        for (const LineChange& change : step.changes)
            for (const std::string& line : change.lines)
                kept += line.size();
    EXPECT_LT(kept, 100u * 60);
    for (int i = 0; i < 61; ++i)
        buffer.undo();
    EXPECT_EQ(buffer.text(), big);
    EXPECT_EQ(buffer.cursor, (TextPos { 100, 4 }));
}

TEST(TextBufferTest, TypingRunsShareOneUndoStep)
{
    auto buffer = buffer_with("");
    type(buffer, "abc");
    buffer.undo();
    EXPECT_EQ(buffer.text(), "");

    buffer = buffer_with("----");
    type(buffer, "xy");
    buffer.set_cursor(0, 5, false);
    type(buffer, "z");
    buffer.undo();
    EXPECT_EQ(buffer.text(), "xy----");

    // Moving away and back to where typing stopped continues the run.
    buffer = buffer_with("");
    type(buffer, "abc");
    buffer.move_horizontal(false, false);
    buffer.move_horizontal(true, false);
    type(buffer, "d");
    EXPECT_EQ(buffer.undo_stack.size(), 1u);
    buffer.undo();
    EXPECT_EQ(buffer.text(), "");
}

TEST(TextBufferTest, LongInsertsLineBreaksAndSelectionsStartNewSteps)
{
    auto buffer = buffer_with("");
    type(buffer, "ab");
    buffer.insert_text("\xF0\x9F\x98\x80"); // four bytes continue the run
    EXPECT_EQ(buffer.undo_stack.size(), 1u);
    buffer.insert_text("hello");
    EXPECT_EQ(buffer.undo_stack.size(), 2u);
    buffer.insert_text("\n");
    EXPECT_EQ(buffer.undo_stack.size(), 3u);
    type(buffer, "q");
    buffer.set_cursor(1, 0, true);
    buffer.insert_text("r"); // replaces the selection at typing_at
    EXPECT_EQ(buffer.undo_stack.size(), 5u);
    EXPECT_EQ(buffer.text(), "ab\xF0\x9F\x98\x80hello\nr");
}

TEST(TextBufferTest, NewlineCopiesIndentBeforeTheCursor)
{
    auto buffer = buffer_with("    foo", { 0, 6 });
    buffer.insert_newline();
    EXPECT_EQ(lines_of(buffer), (std::vector<std::string> { "    fo", "    o" }));
    EXPECT_EQ(buffer.cursor, (TextPos { 1, 4 }));

    buffer = buffer_with("    foo", { 0, 2 });
    buffer.insert_newline();
    EXPECT_EQ(lines_of(buffer), (std::vector<std::string> { "  ", "    foo" }));
    EXPECT_EQ(buffer.cursor, (TextPos { 1, 2 }));

    buffer = buffer_with("\t x", { 0, 3 });
    buffer.insert_newline();
    EXPECT_EQ(lines_of(buffer), (std::vector<std::string> { "\t x", "\t " }));
}

TEST(TextBufferTest, PasteSplitsLinesWithoutIndent)
{
    auto buffer = buffer_with("  xyz", { 0, 4 });
    buffer.insert_text("a\r\nb\nc");
    EXPECT_EQ(lines_of(buffer), (std::vector<std::string> { "  xya", "b", "cz" }));
    EXPECT_EQ(buffer.cursor, (TextPos { 2, 1 }));
    EXPECT_EQ(buffer.typing_at, no_text_pos);

    buffer.insert_text("tail\n");
    EXPECT_EQ(lines_of(buffer), (std::vector<std::string> { "  xya", "b", "ctail", "z" }));
    EXPECT_EQ(buffer.cursor, (TextPos { 3, 0 }));
}

TEST(TextBufferTest, BackspaceAndDeleteStepOverCharactersAndJoinLines)
{
    auto buffer = buffer_with("one\ntwo\nthree", { 2, 0 });
    buffer.delete_backward();
    EXPECT_EQ(lines_of(buffer), (std::vector<std::string> { "one", "twothree" }));
    EXPECT_EQ(buffer.cursor, (TextPos { 1, 3 }));

    buffer = buffer_with("a\xC3\xA9", { 0, 3 });
    buffer.delete_backward();
    EXPECT_EQ(buffer.text(), "a");

    buffer = buffer_with("\xC3\xA9z\nb", { 0, 0 });
    buffer.delete_forward();
    EXPECT_EQ(buffer.text(), "z\nb");
    buffer.set_cursor(0, 1, false);
    buffer.delete_forward();
    EXPECT_EQ(buffer.text(), "zb");

    // Nothing to delete: no step, no change.
    buffer = buffer_with("end", { 0, 3 });
    buffer.delete_forward();
    buffer.set_cursor(0, 0, false);
    buffer.delete_backward();
    EXPECT_TRUE(buffer.undo_stack.empty());
    EXPECT_FALSE(buffer.dirty);
}

TEST(TextBufferTest, UndoKeepsAtMostTwoHundredSteps)
{
    auto buffer = buffer_with("");
    for (int i = 0; i < 201; ++i)
        buffer.insert_text("\n");
    EXPECT_EQ(buffer.undo_stack.size(), TextBuffer::max_undo_steps);
    for (int i = 0; i < 250; ++i)
        buffer.undo();
    EXPECT_EQ(buffer.text(), "\n"); // the first change can no longer be undone
}

TEST(TextBufferTest, UndoRedoRestoreTextAndCursorAndNewEditClearsRedo)
{
    auto buffer = buffer_with("abc", { 0, 3 });
    buffer.insert_text("!!!!!");
    buffer.set_cursor(0, 0, false);
    buffer.set_cursor(0, 2, true);
    buffer.undo();
    EXPECT_EQ(buffer.text(), "abc");
    EXPECT_EQ(buffer.cursor, (TextPos { 0, 3 }));
    EXPECT_FALSE(buffer.has_selection());
    buffer.redo();
    EXPECT_EQ(buffer.text(), "abc!!!!!");
    EXPECT_EQ(buffer.cursor, (TextPos { 0, 2 })); // where the cursor was when undone
    EXPECT_TRUE(buffer.dirty);
    buffer.undo();
    buffer.insert_text("x");
    EXPECT_TRUE(buffer.redo_stack.empty());
}

TEST(TextBufferTest, CursorMoves)
{
    auto buffer = buffer_with("");
    buffer.select_all();
    EXPECT_FALSE(buffer.has_selection());

    buffer = buffer_with("abc\n\xC3\xA9\xC3\xA9", { 0, 1 });
    buffer.move_page(true, 5, false);
    EXPECT_EQ(buffer.cursor, (TextPos { 1, 0 }));

    buffer = buffer_with("abcd", { 0, 1 });
    buffer.set_cursor(0, 3, true);
    buffer.move_horizontal(true, false);
    EXPECT_EQ(buffer.cursor, (TextPos { 0, 3 }));
    EXPECT_FALSE(buffer.has_selection());

    buffer = buffer_with("  foo_bar, baz");
    buffer.move_word(true, false);
    EXPECT_EQ(buffer.cursor.column, 9);
    buffer.move_line_edge(true, false);
    buffer.move_word(false, false);
    EXPECT_EQ(buffer.cursor.column, 11);

    // Vertical runs come back to their column on longer lines.
    buffer = buffer_with("abcdef\nx\nabcdef", { 0, 4 });
    buffer.move_vertical(true, false);
    EXPECT_EQ(buffer.cursor, (TextPos { 1, 1 }));
    buffer.move_vertical(true, true);
    EXPECT_EQ(buffer.cursor, (TextPos { 2, 4 }));
    EXPECT_EQ(buffer.selected_text(), "\nabcd");
    buffer.move_vertical(true, false);
    EXPECT_EQ(buffer.cursor, (TextPos { 2, 6 }));
    buffer.move_document_edge(false, false);
    buffer.move_vertical(false, false);
    EXPECT_EQ(buffer.cursor, (TextPos { 0, 0 }));

    // A lead byte without its continuation counts as one character; stray continuation
    // bytes are stepped over.
    buffer = buffer_with("\xC3z\x80\x80");
    buffer.move_horizontal(true, false);
    EXPECT_EQ(buffer.cursor.column, 1);
    buffer.move_horizontal(true, false);
    EXPECT_EQ(buffer.cursor.column, 4);
    buffer.move_horizontal(false, false);
    EXPECT_EQ(buffer.cursor.column, 1);
}

// Runs the same random edits on the buffer and on a plain string with the same rules, and
// compares text and cursor after every step.
class ReferenceText {
public:
    std::string text;
    std::size_t cursor = 0;
    std::size_t anchor = 0;

    void type(const std::string& piece)
    {
        const bool typing = piece.size() <= 4 && piece.find('\n') == std::string::npos;
        if (!typing || anchor != cursor || !typing_at || *typing_at != cursor)
            push();
        erase_selection();
        std::string clean;
        for (char c : piece)
            if (c != '\r')
                clean += c;
        text.insert(cursor, clean);
        cursor += clean.size();
        anchor = cursor;
        typing_at.reset();
        if (typing)
            typing_at = cursor;
    }
    void newline()
    {
        push();
        typing_at.reset();
        erase_selection();
        const std::size_t line_start = cursor == 0 ? 0 : text.rfind('\n', cursor - 1) + 1;
        std::size_t indent_end = line_start;
        while (indent_end < cursor && (text[indent_end] == ' ' || text[indent_end] == '\t'))
            ++indent_end;
        const std::string inserted = "\n" + text.substr(line_start, indent_end - line_start);
        text.insert(cursor, inserted);
        cursor = anchor = cursor + inserted.size();
    }
    void backspace()
    {
        typing_at.reset();
        if (anchor != cursor)
            return push(), erase_selection();
        if (cursor == 0)
            return;
        push();
        std::size_t start = cursor - 1;
        if (text[start] != '\n')
            while (start > 0 && text[start - 1] != '\n' && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
                --start;
        text.erase(start, cursor - start);
        cursor = anchor = start;
    }
    void del()
    {
        typing_at.reset();
        if (anchor != cursor)
            return push(), erase_selection();
        if (cursor == text.size())
            return;
        push();
        std::size_t end = cursor + 1;
        if (text[cursor] != '\n')
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                ++end;
        text.erase(cursor, end - cursor);
        anchor = cursor;
    }
    void undo() { restore(undo_stack, redo_stack); }
    void redo() { restore(redo_stack, undo_stack); }

private:
    struct Step {
        std::string text;
        std::size_t cursor;
    };
    std::vector<Step> undo_stack, redo_stack;
    std::optional<std::size_t> typing_at;

    void push()
    {
        undo_stack.push_back({ text, cursor });
        if (undo_stack.size() > 200)
            undo_stack.erase(undo_stack.begin());
        redo_stack.clear();
    }
    void erase_selection()
    {
        const auto [from, to] = std::minmax(anchor, cursor);
        text.erase(from, to - from);
        cursor = anchor = from;
    }
    void restore(std::vector<Step>& from, std::vector<Step>& to)
    {
        typing_at.reset();
        if (from.empty())
            return;
        to.push_back({ text, cursor });
        text = from.back().text;
        cursor = anchor = from.back().cursor;
        from.pop_back();
    }
};

std::size_t offset_of(const TextBuffer& buffer, TextPos pos)
{
    std::size_t offset = 0;
    for (int32_t line = 0; line < pos.line; ++line)
        offset += buffer.line(line).size() + 1;
    return offset + static_cast<std::size_t>(pos.column);
}

TEST(TextBufferTest, RandomEditsMatchAPlainString)
{
    const std::string pieces[] = { "a", "b", " ", "\t", "\xC3\xA9", "xy", "hello", "\n", "p\r\nq", "  ",
        "\xF0\x9F\x98\x80" };
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        TextBuffer buffer;
        buffer.set_text("");
        ReferenceText reference;
        for (int step = 0; step < 400; ++step) {
            switch (random() % 9) {
            case 0:
            case 1: {
                const auto& piece = pieces[random() % std::size(pieces)];
                buffer.insert_text(piece);
                reference.type(piece);
                break;
            }
            case 2:
                buffer.insert_newline();
                reference.newline();
                break;
            case 3:
                buffer.delete_backward();
                reference.backspace();
                break;
            case 4:
                buffer.delete_forward();
                reference.del();
                break;
            case 5:
                buffer.undo();
                reference.undo();
                break;
            case 6:
                buffer.redo();
                reference.redo();
                break;
            default: {
                // Place the cursor (and maybe the anchor) on random character starts.
                const bool extend = random() % 2;
                const auto line = static_cast<int32_t>(random() % static_cast<unsigned>(buffer.line_count()));
                const auto column = char_start_at_or_before(buffer.line(line), static_cast<int32_t>(random() % 8));
                buffer.set_cursor(line, column, extend);
                reference.cursor = offset_of(buffer, buffer.cursor);
                if (!extend)
                    reference.anchor = reference.cursor;
                break;
            }
            }
            ASSERT_EQ(buffer.text(), reference.text) << "seed " << seed << " step " << step;
            ASSERT_EQ(offset_of(buffer, buffer.cursor), reference.cursor) << "seed " << seed << " step " << step;
            ASSERT_EQ(offset_of(buffer, buffer.anchor), reference.anchor) << "seed " << seed << " step " << step;
        }
    }
}

}
}
