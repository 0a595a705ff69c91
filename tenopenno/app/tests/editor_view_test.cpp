// The editor pane without a font: 8 px characters and 18 px rows make every position exact.
// Keys that touch the clipboard need SDL's video subsystem (dummy driver).
#include "tenopenno/editor_view.hpp"

#include <teno_testing/allocations.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

namespace tenopenno {
namespace {

// Gutter 36 px (two digits); text starts at x 46; 8 wrap columns need w >= 46 + 14 + 64 = 124.
constexpr SDL_FRect narrow_pane { 0, 0, 124, 200 };

TextBuffer buffer_with(std::string_view text)
{
    TextBuffer buffer;
    buffer.set_text(std::string(text));
    return buffer;
}

SDL_Event key(SDL_Keycode code, Uint16 mod = 0)
{
    SDL_Event event {};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = code;
    event.key.mod = mod;
    return event;
}

SDL_Event button(Uint32 type, float x, float y)
{
    SDL_Event event {};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

TEST(EditorViewTest, GeometryWithoutAFont)
{
    EditorView view;
    auto buffer = buffer_with("");
    EXPECT_EQ(view.char_width(), 8);
    EXPECT_EQ(view.line_height(), 18);
    EXPECT_EQ(view.gutter_width(buffer), 36);
    buffer.set_text(std::string(99, '\n'));
    EXPECT_EQ(view.gutter_width(buffer), 44); // 100 lines need three digits
    EXPECT_EQ(view.wrap_columns_for(buffer, { 0, 0, 10, 100 }), 8);
    EXPECT_EQ(view.visible_lines({ 0, 0, 100, 10 }), 1);
}

// The wrap cache keeps no copy of a line: a line edited to other text of the same length is still
// wrapped again.
TEST(EditorViewTest, AnEditOfTheSameLengthIsWrappedAgain)
{
    EditorView view;
    auto buffer = buffer_with("aaaa bbbb\nxy");
    view.layout(buffer, narrow_pane);
    EXPECT_EQ(view.row_starts(buffer, 0), (std::vector<int32_t> { 0, 5 }));
    buffer.set_cursor(0, 4, false);
    buffer.delete_forward();
    buffer.set_cursor(0, 8, false);
    buffer.insert_text(" "); // "aaaabbbb ": nine bytes as before
    view.layout(buffer, narrow_pane);
    EXPECT_EQ(view.row_starts(buffer, 0), (std::vector<int32_t> { 0, 8 }));
    EXPECT_EQ(view.position_at(buffer, 1, 5), (TextPos { 0, 9 }));
}

TEST(EditorViewTest, WrapPointsAndRowMoves)
{
    EditorView view;
    auto buffer = buffer_with("aaaa bbbb\nxy");
    view.layout(buffer, narrow_pane);
    ASSERT_EQ(view.wrap_columns, 8);
    EXPECT_EQ(view.total_rows, 3);
    // A cursor at the wrap point belongs to the lower row; Up goes to the start of the upper one.
    EXPECT_EQ(view.visual_row_of(buffer, 0, 5), 1);
    buffer.set_cursor(0, 5, false);
    view.move_cursor_row(buffer, false, false);
    EXPECT_EQ(buffer.cursor, (TextPos { 0, 0 }));
    // Right of a row's text is the row's end.
    EXPECT_EQ(view.position_at(buffer, 0, 20), (TextPos { 0, 5 }));
    EXPECT_EQ(view.position_at(buffer, 9, 0), (TextPos { 1, 2 }));

    buffer.set_cursor(1, 1, false);
    view.move_cursor_row(buffer, true, false);
    EXPECT_EQ(buffer.cursor, (TextPos { 1, 2 }));
    view.move_cursor_row(buffer, false, false);
    view.move_cursor_row(buffer, false, false);
    view.move_cursor_row(buffer, false, false);
    EXPECT_EQ(buffer.cursor, (TextPos { 0, 0 }));
}

// The view follows a key by rewrapping only the lines it changed: after any run of edits (across
// chunks of lines, and more than the buffer keeps between two layouts) every line's rows, the rows
// before it and the row positions are those of a view laying the text out afresh.
TEST(EditorViewTest, TheWrapFollowsEditsAsAFreshLayoutWould)
{
    std::string text;
    for (int line = 0; line < 2600; ++line)
        text += std::string(static_cast<std::size_t>(line * 7 % 23), 'w') + (line % 5 ? " ab\n" : "\r\n");
    const std::string pieces[] = { "a", " ", "hello world ", "\n", "p\nqqqqqqqqqqqqq rrrrrrrrrr\nr", "\xC3\xA9" };
    std::mt19937 random(7);
    auto buffer = buffer_with(text);
    EditorView view;
    view.layout(buffer, narrow_pane);
    for (int step = 0; step < 300; ++step) {
        const int edits = step % 25 == 0 ? 70 : 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < edits; ++i) {
            switch (random() % 6) {
            case 0:
                buffer.insert_text(pieces[random() % std::size(pieces)]);
                break;
            case 1:
                buffer.insert_newline();
                break;
            case 2:
                buffer.delete_backward();
                break;
            case 3:
                buffer.undo();
                break;
            default: {
                const auto line = static_cast<int32_t>(random() % static_cast<unsigned>(buffer.line_count()));
                buffer.set_cursor(line, static_cast<int32_t>(random() % 4), random() % 3 == 0);
                break;
            }
            }
        }
        view.layout(buffer, narrow_pane);
        EditorView fresh;
        fresh.layout(buffer, narrow_pane);
        ASSERT_EQ(view.total_rows, fresh.total_rows) << "step " << step;
        for (int32_t line = 0; line < buffer.line_count(); line += 1 + line % 3) {
            ASSERT_EQ(view.rows_of_line(line), fresh.rows_of_line(line)) << "step " << step << " line " << line;
            ASSERT_EQ(view.rows_before_line(line), fresh.rows_before_line(line)) << "step " << step << " line " << line;
        }
        const auto row = static_cast<int32_t>(random() % static_cast<unsigned>(fresh.total_rows));
        ASSERT_EQ(view.position_at(buffer, row, 3), fresh.position_at(buffer, row, 3)) << "step " << step;
    }
}

TEST(EditorViewTest, PressesPlaceTheCursor)
{
    EditorView view;
    auto buffer = buffer_with("aaaa bbbb\nxy");
    // A press in the gutter is column 0 of the row under it.
    view.handle_event(button(SDL_EVENT_MOUSE_BUTTON_DOWN, 5, 8 + 18 + 2), buffer, narrow_pane);
    EXPECT_EQ(buffer.cursor, (TextPos { 0, 5 }));
    EXPECT_TRUE(view.selecting);
    view.handle_event(button(SDL_EVENT_MOUSE_BUTTON_UP, 5, 30), buffer, narrow_pane);
    EXPECT_FALSE(view.selecting);
    // Below the last row is the last row; half a character rounds to the nearer boundary.
    view.handle_event(button(SDL_EVENT_MOUSE_BUTTON_DOWN, 46 + 8 + 5, 190), buffer, narrow_pane);
    EXPECT_EQ(buffer.cursor, (TextPos { 1, 2 }));
}

TEST(EditorViewTest, ScrollBarAndWheel)
{
    EditorView view;
    auto buffer = buffer_with(std::string(99, '\n'));
    const SDL_FRect pane { 0, 0, 300, 196 }; // viewport 180 px = 10 rows, 100 rows in all
    view.layout(buffer, pane);
    const float max = view.max_scroll(pane);
    EXPECT_EQ(max, 1800 - 180);

    auto thumb = view.scroll_thumb(buffer, pane);
    view.handle_event(button(SDL_EVENT_MOUSE_BUTTON_DOWN, 295, thumb.top + 1), buffer, pane);
    EXPECT_TRUE(view.scrollbar_dragging);
    SDL_Event motion {};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.x = 295;
    motion.motion.y = 5000;
    view.handle_event(motion, buffer, pane);
    EXPECT_EQ(buffer.scroll_y, max);
    view.handle_event(button(SDL_EVENT_MOUSE_BUTTON_UP, 295, 5000), buffer, pane);
    EXPECT_FALSE(view.scrollbar_dragging);

    // A track press centres the thumb under the pointer.
    buffer.scroll_y = 0;
    thumb = view.scroll_thumb(buffer, pane);
    const float y = pane.y + 3 + thumb.length / 2 + thumb.free / 2;
    view.handle_event(button(SDL_EVENT_MOUSE_BUTTON_DOWN, 295, y), buffer, pane);
    EXPECT_NEAR(buffer.scroll_y, max / 2, 0.01);

    // Nothing to scroll: the zone is text.
    auto short_buffer = buffer_with("a");
    EditorView other;
    other.handle_event(button(SDL_EVENT_MOUSE_BUTTON_DOWN, 295, 10), short_buffer, pane);
    EXPECT_FALSE(other.scrollbar_dragging);
    EXPECT_TRUE(other.selecting);
}

TEST(EditorViewTest, KeysReportTextChanges)
{
    EditorView view;
    auto buffer = buffer_with("abc");
    struct Case {
        SDL_Keycode code;
        Uint16 mod;
        bool changed;
    };
    const Case cases[] = {
        { SDLK_END, 0, false },
        { SDLK_BACKSPACE, 0, true },
        { SDLK_RETURN, 0, true },
        { SDLK_KP_ENTER, 0, true },
        { SDLK_TAB, SDL_KMOD_SHIFT, true },
        { SDLK_TAB, SDL_KMOD_CTRL, false },
        { SDLK_Z, SDL_KMOD_CTRL, true },
        { SDLK_Y, SDL_KMOD_CTRL, true },
        { SDLK_Z, 0, false },
        { SDLK_PAGEUP, 0, false },
        { SDLK_DELETE, 0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(view.handle_event(key(c.code, c.mod), buffer, narrow_pane), c.changed) << c.code;
    EXPECT_EQ(buffer.text(), "ab\n  "); // Page Up went to the first line, Delete joined the next
}

class EditorClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(EditorClipboardTest, CutUndoAndPasteRuns)
{
    EditorView view;
    auto buffer = buffer_with("hello world");
    buffer.set_cursor(0, 5, false);
    buffer.set_cursor(0, 11, true);
    EXPECT_TRUE(view.handle_event(key(SDLK_X, SDL_KMOD_CTRL), buffer, narrow_pane));
    EXPECT_EQ(buffer.text(), "hello");
    EXPECT_TRUE(view.handle_event(key(SDLK_Z, SDL_KMOD_CTRL), buffer, narrow_pane));
    EXPECT_EQ(buffer.text(), "hello world");

    // A 3-byte paste right after typing joins its step; a 10-byte paste is its own.
    buffer.set_text("");
    SDL_Event text {};
    text.type = SDL_EVENT_TEXT_INPUT;
    text.text.text = "a";
    EXPECT_TRUE(view.handle_event(text, buffer, narrow_pane));
    ASSERT_TRUE(SDL_SetClipboardText("xyz"));
    EXPECT_TRUE(view.handle_event(key(SDLK_V, SDL_KMOD_CTRL), buffer, narrow_pane));
    EXPECT_EQ(buffer.undo_stack.size(), 1u);
    ASSERT_TRUE(SDL_SetClipboardText("0123456789"));
    view.handle_event(key(SDLK_V, SDL_KMOD_CTRL), buffer, narrow_pane);
    EXPECT_EQ(buffer.undo_stack.size(), 2u);
    view.handle_event(key(SDLK_Z, SDL_KMOD_CTRL), buffer, narrow_pane);
    EXPECT_EQ(buffer.text(), "axyz");
}

// A selection larger than the clipboard takes is refused from its size, before its text is built:
// nothing near its size is allocated, the clipboard keeps what it held and a cut leaves the text.
// One within the limit is copied whole.
TEST_F(EditorClipboardTest, ASelectionTheClipboardRefusesIsNeverBuilt)
{
    EditorView view;
    view.clipboard_check = [](std::size_t bytes) {
        return bytes <= 1000000 || SDL_SetError("%zu bytes, where it takes at most 1000000", bytes);
    };
    std::string text;
    for (int line = 0; line < 30000; ++line)
        text += std::string(99, 'a' + line % 26) + (line % 3 == 0 ? "\r\n" : "\n");
    auto buffer = buffer_with(text);
    ASSERT_TRUE(SDL_SetClipboardText("kept"));
    // From the second byte of the first line to the end of the one before last.
    buffer.set_cursor(0, 1, false);
    buffer.set_cursor(29998, 99, true);
    const std::size_t selected = 29999 * 99 - 1 + 29998;
    view.layout(buffer, narrow_pane);
    {
        teno_testing::LargestAllocation probe;
        EXPECT_FALSE(view.handle_event(key(SDLK_C, SDL_KMOD_CTRL), buffer, narrow_pane));
        EXPECT_EQ(view.clipboard_failure,
            "Nothing was copied: " + std::to_string(selected) + " bytes, where it takes at most 1000000");
        EXPECT_FALSE(view.handle_event(key(SDLK_X, SDL_KMOD_CTRL), buffer, narrow_pane));
        EXPECT_EQ(view.clipboard_failure,
            "Nothing was cut: " + std::to_string(selected) + " bytes, where it takes at most 1000000");
        if (teno_testing::LargestAllocation::available()) {
            EXPECT_LT(probe.bytes(), std::size_t(100000)) << "the refused text was built";
        }
    }
    char* held = SDL_GetClipboardText();
    EXPECT_STREQ(held, "kept");
    SDL_free(held);
    EXPECT_EQ(buffer.file_bytes(), text);

    buffer.set_cursor(5000, 3, true);
    ASSERT_EQ(buffer.selected_size(), buffer.selected_text().size());
    view.clipboard_failure.clear();
    EXPECT_FALSE(view.handle_event(key(SDLK_C, SDL_KMOD_CTRL), buffer, narrow_pane));
    EXPECT_EQ(view.clipboard_failure, "");
    held = SDL_GetClipboardText();
    EXPECT_EQ(held, buffer.selected_text());
    SDL_free(held);
}

// The caret blinks in half-seconds from the last input and stays shown after ten seconds.
TEST(EditorViewBlink, BlinksForAWhileThenStaysShown)
{
    EditorView view;
    view.restart_blink(1000);
    struct Case {
        uint64_t now;
        bool shown;
        uint64_t next_change;
    };
    const Case cases[] = {
        { 900, true, 1500 }, // a clock before the start counts as the start
        { 1000, true, 1500 },
        { 1499, true, 1500 },
        { 1500, false, 2000 },
        { 10999, false, 11000 },
        { 11000, true, 0 },
        { 500000, true, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.caret_shown(c.now), c.shown) << c.now;
        EXPECT_EQ(view.next_blink_change(c.now), c.next_change) << c.now;
    }
    EXPECT_EQ(view.blink_phase(11000), view.blink_phase(900000)); // no more changes to draw
}
}
}
