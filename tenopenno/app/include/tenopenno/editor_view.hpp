// The source pane of Editor mode: draws a TextBuffer with a line-number gutter, soft-wrapped
// rows, the selection, a blinking cursor and an overlay scroll bar, and turns keys, text input,
// presses, drags and the wheel into TextBuffer operations. One view serves every document: each
// call gets the current buffer and the pane rectangle. The application calls invalidate()
// whenever another document is shown or a text is replaced.
//
// What it keeps per line is its number of rows (4 bytes), with the rows before every chunk of
// lines summed, so that a key in a document of a million lines touches the lines it changed
// (TextBuffer::recent_splices) and finds rows by chunk rather than line by line. Where a line
// wraps is worked out again when asked, and kept for a few long lines; textures are kept for the
// lines last drawn only.
//
// Without a font the view still lays out (8 px characters, 18 px rows), which is what the tests
// rely on.
#pragma once

#include "tenopenno/clipboard_copy.hpp"
#include "tenopenno/text_buffer.hpp"
#include "tenopenno/text_texture.hpp"
#include "tenopenno/theme.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tenopenno {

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
    // The columns layout() would wrap every line of the buffer at (it was not laid out at this
    // width, or its edits since are not all kept); nothing when it would wrap only what changed.
    std::optional<int32_t> full_wrap_needed(const TextBuffer& buffer, const SDL_FRect& pane) const;
    // The rows of every line of `lines` at `columns`: the long part of a full wrap, which may run on
    // another thread; empty once `stop` is set.
    static std::vector<int32_t> rows_of_lines(const LineChunks& lines, int32_t columns, const std::atomic<bool>* stop);
    // Takes the rows of every line of `buffer` at `columns` as made by rows_of_lines from its lines
    // as they are now, in place of the full wrap.
    void adopt_rows(const TextBuffer& buffer, int32_t columns, std::vector<int32_t> rows);
    // True when the text changed.
    bool handle_event(const SDL_Event& event, TextBuffer& buffer, const SDL_FRect& pane);
    void render(SDL_Renderer* renderer, TextBuffer& buffer, const SDL_FRect& pane, const Theme& theme);

    float char_width() const;
    float line_height() const;
    int32_t visible_lines(const SDL_FRect& pane) const;
    float gutter_width(const TextBuffer& buffer) const;
    float max_scroll(const SDL_FRect& pane) const;
    int32_t wrap_columns_for(const TextBuffer& buffer, const SDL_FRect& pane) const;

    // The wrap of the buffer last laid out (layout() ran since its last edit).
    int32_t rows_of_line(int32_t line) const;
    int32_t rows_before_line(int32_t line) const;
    int32_t visual_row_of(const TextBuffer& buffer, int32_t line, int32_t column) const;
    // Byte offsets where the line's rows start; the first is 0.
    std::vector<int32_t> row_starts(const TextBuffer& buffer, int32_t line) const;
    TextPos position_at(const TextBuffer& buffer, int32_t row, int32_t chars) const;
    void move_cursor_row(TextBuffer& buffer, bool down, bool extend);
    void scroll_to_cursor(TextBuffer& buffer, const SDL_FRect& pane);
    ScrollThumb scroll_thumb(const TextBuffer& buffer, const SDL_FRect& pane) const;
    // Row textures held: those of the rows last drawn.
    std::size_t rendered_rows() const;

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
    Rgba text_color { 0, 0, 0, 0 };
    bool selecting = false;
    int32_t wrap_columns = 0;
    int32_t total_rows = 0;
    float glyph_width = 0;

private:
    // A line drawn in the last frame: its textures, kept while it shows the same text.
    struct RowTexture {
        int32_t row = 0;
        TexturePtr texture;
        int32_t width = 0;
        int32_t height = 0;
    };
    struct DrawnLine {
        int32_t line = 0;
        std::size_t text_hash = 0;
        std::size_t text_size = 0;
        std::vector<RowTexture> rows;
        TextTexture number; // the gutter's line number
    };
    // The row starts of a line, kept for the lines wrapped lately (a line of megabytes costs
    // milliseconds to wrap); a kept wrap is used while the line holds the same text.
    struct Wrap {
        int32_t line = -1;
        std::size_t text_hash = 0;
        std::size_t text_size = 0;
        int32_t columns = 0;
        std::vector<int32_t> starts;
    };

    bool handle_key(const SDL_KeyboardEvent& key, TextBuffer& buffer, const SDL_FRect& pane);
    // Why the selection was not put on the clipboard, nothing when it was.
    std::optional<std::string> copy_selection(const TextBuffer& buffer) const;
    void press(float x, float y, TextBuffer& buffer, const SDL_FRect& pane);
    void drag_thumb_to(float y, TextBuffer& buffer, const SDL_FRect& pane);
    TextPos position_under(float x, float y, const TextBuffer& buffer, const SDL_FRect& pane) const;
    // The line holding visual row `row` (clamped to the text) and the rows before that line.
    std::pair<int32_t, int32_t> line_at_row(int32_t row) const;
    // The kept or new wrap of a line; valid until the next call.
    const std::vector<int32_t>& wrap_of(const TextBuffer& buffer, int32_t line) const;
    // Byte range [start, end) of row `row` of a line.
    std::pair<int32_t, int32_t> row_range(const TextBuffer& buffer, int32_t line, int32_t row) const;
    // Rows of every line again (a new buffer or width), or of the lines the buffer's splices touched.
    void wrap_all(const TextBuffer& buffer);
    // The buffer's splices since the last layout are all kept.
    bool splices_kept(const TextBuffer& buffer) const;
    bool wrap_spliced(const TextBuffer& buffer);
    void sum_rows_from(std::size_t line);
    void render_line_rows(SDL_Renderer* renderer, std::string_view text, DrawnLine& drawn,
        const std::vector<int32_t>& starts, int32_t from, int32_t to, const Theme& theme);
    void draw_selection(SDL_Renderer* renderer, const TextBuffer& buffer, int32_t line, std::pair<int32_t, int32_t> row,
        float y, float text_left, const Theme& theme);

    std::vector<int32_t> m_line_rows;
    std::vector<int32_t> m_rows_before_chunk;
    const TextBuffer* m_laid_out = nullptr;
    uint64_t m_splices_seen = 0;
    std::vector<DrawnLine> m_drawn;
    mutable std::vector<Wrap> m_wraps; // newest last
};

}
