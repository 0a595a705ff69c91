// The source pane of Editor mode: draws a TextBuffer with a line-number gutter, soft-wrapped
// rows, the selection, a blinking cursor and an overlay scroll bar, and turns keys, text input,
// presses, drags and the wheel into TextBuffer operations. One view serves every document: each
// call gets the current buffer and the pane rectangle. Wrap points and row textures are cached
// per line and kept in step through TextBuffer::edit_count; the application calls invalidate()
// whenever another document is shown or a text is replaced.
//
// Without a font the view still lays out (8 px characters, 18 px rows), which is what the tests
// rely on.
#pragma once

#include "tenopenno/clipboard_copy.hpp"
#include "tenopenno/text_buffer.hpp"
#include "tenopenno/text_texture.hpp"
#include "tenopenno/theme.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

// The wrap of one buffer line. It holds no copy of the line (a line may be megabytes): its size and
// hash tell whether the buffer's line is still the one wrapped.
struct LineLayout {
    std::size_t text_hash = 0;
    int32_t text_size = 0;
    std::vector<int32_t> row_starts;
    // Textures of the rows last drawn only: a line of a megabyte has thousands of rows, a screen
    // shows a few.
    struct RowTexture {
        int32_t row = 0;
        TexturePtr texture;
        int32_t width = 0;
        int32_t height = 0;
    };
    std::vector<RowTexture> rendered_rows;
    TextTexture number_label; // the gutter's line number, drawn when the line is first shown
    bool valid = false;

    void clear();
};

// Where the scroll-bar thumb sits for a pane, in window pixels.
struct ScrollThumb {
    float top = 0;
    float length = 0;
    float free = 0; // track length the thumb can travel
};

class EditorView {
public:
    EditorView() = default;
    ~EditorView();
    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    bool open_font(SDL_Renderer* renderer, const std::string& fonts_dir, float size);
    void invalidate();
    void layout(const TextBuffer& buffer, const SDL_FRect& pane);
    // True when the text changed.
    bool handle_event(const SDL_Event& event, TextBuffer& buffer, const SDL_FRect& pane);
    void render(SDL_Renderer* renderer, TextBuffer& buffer, const SDL_FRect& pane, const Theme& theme);

    float char_width() const;
    float line_height() const;
    int32_t visible_lines(const SDL_FRect& pane) const;
    float gutter_width(const TextBuffer& buffer) const;
    float max_scroll(const SDL_FRect& pane) const;
    int32_t wrap_columns_for(const TextBuffer& buffer, const SDL_FRect& pane) const;

    int32_t rows_of_line(int32_t line) const;
    int32_t rows_before_line(int32_t line) const;
    int32_t visual_row_of(int32_t line, int32_t column) const;
    TextPos position_at(const TextBuffer& buffer, int32_t row, int32_t chars) const;
    void move_cursor_row(TextBuffer& buffer, bool down, bool extend);
    void scroll_to_cursor(TextBuffer& buffer, const SDL_FRect& pane);
    ScrollThumb scroll_thumb(const TextBuffer& buffer, const SDL_FRect& pane) const;

    // The caret blinks from the last input on and then stays shown, as desktop toolkits do, so an
    // untouched window draws no frames. Times are SDL ticks.
    void restart_blink(uint64_t now) { blink_start = now; }
    // Half-periods since the blink began, the same from its end on.
    uint64_t blink_phase(uint64_t now) const;
    // On in even half-periods, and for good once the blink is over.
    bool caret_shown(uint64_t now) const;
    // When the caret next changes; 0 once it has stopped blinking.
    uint64_t next_blink_change(uint64_t now) const;

    FontPtr font;
    uint64_t blink_start = 0;
    uint64_t blink_for_ms = 10000;
    // Why the last copy, cut or paste did nothing, for the window to tell; the window empties it.
    std::string clipboard_failure;
    // Asked with the selection's size before a copy or cut builds its text; tests give their own.
    ClipboardCheck clipboard_check = clipboard_takes;
    bool scrollbar_dragging = false;
    bool scrollbar_hover = false;
    float scrollbar_grab = 0;
    std::vector<LineLayout> line_layouts;
    Rgba text_color { 0, 0, 0, 0 };
    bool selecting = false;
    uint64_t layout_edit_count = 0;
    int32_t wrap_columns = 0;
    int32_t total_rows = 0;
    float glyph_width = 0;

private:
    bool handle_key(const SDL_KeyboardEvent& key, TextBuffer& buffer, const SDL_FRect& pane);
    // Why the selection was not put on the clipboard, nothing when it was.
    std::optional<std::string> copy_selection(const TextBuffer& buffer) const;
    void press(float x, float y, TextBuffer& buffer, const SDL_FRect& pane);
    void drag_thumb_to(float y, TextBuffer& buffer, const SDL_FRect& pane);
    TextPos position_under(float x, float y, const TextBuffer& buffer, const SDL_FRect& pane) const;
    // Byte range [start, end) of row `row` of cached line `line`.
    std::pair<int32_t, int32_t> row_range(int32_t line, int32_t row) const;
    void render_line_rows(SDL_Renderer* renderer, std::string_view text, int32_t line, int32_t from, int32_t to,
        const Theme& theme);
    void draw_selection(SDL_Renderer* renderer, const TextBuffer& buffer, int32_t line, int32_t row, float y,
        float text_left, const Theme& theme);
};

}
