// The editor's text model: the Markdown source of one document as lines, with a cursor, a
// selection, the pane's scroll offset, a modified flag, a change counter and undo by recorded
// changes. It knows nothing of fonts, pixels or wrapping: every position is (line, byte column).
// Columns lie on UTF-8 character starts; text is not validated, a stray byte counts as one
// character.
//
// The file's own bytes survive a round trip: each line keeps the break that ended it in the file
// (LF, CR LF or a lone CR, all three breaking lines as Markdown does), a leading byte-order mark
// is kept aside, and file_bytes() gives them back. Only breaks the user makes get the document's
// usual one (that of its first line). The lines are held in a LineStore: the file's bytes as they
// were read, and new chunks for the lines edited.
#pragma once

#include "tenopenno/line_store.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

struct TextPos {
    int32_t line = 0;
    int32_t column = 0;

    friend bool operator==(const TextPos&, const TextPos&) = default;
    friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

inline constexpr TextPos no_text_pos { -1, -1 };

// One recorded change, stored as its inverse: replacing `count` lines from `at` with `lines` (and
// their breaks) undoes it. Only the lines an edit touched are kept, never the whole text.
struct LineChange {
    int32_t at = 0;
    int32_t count = 0;
    std::vector<std::string> lines;
    std::vector<LineEnd> ends;
};

// One undo or redo step: its changes in the order they were made, and the cursor to restore.
struct UndoStep {
    std::vector<LineChange> changes;
    TextPos cursor;
};

// One replacement of lines, for views that keep something per line: the `removed` lines from
// `at` gave way to `inserted` lines.
struct LineSplice {
    int32_t at = 0;
    int32_t removed = 0;
    int32_t inserted = 0;
};

struct TextRange {
    TextPos start;
    TextPos end;
};

// A file's bytes made into lines, the long part of loading a text, which may be done on another
// thread; TextBuffer::set_text takes it.
struct LoadedText {
    LineStore lines;
    bool byte_order_mark = false;

    explicit LoadedText(std::string bytes);
};

class TextBuffer {
public:
    static constexpr std::size_t max_undo_steps = 200;

    LineEnd new_line_end = LineEnd::Lf; // for breaks the user makes
    bool byte_order_mark = false;       // the file began with one; kept on save
    TextPos cursor;
    TextPos anchor;
    float scroll_y = 0.0f;
    bool dirty = false;
    bool loaded = false;
    uint64_t edit_count = 0;
    // Kept across vertical moves: bytes for logical moves, characters for the pane's row moves.
    int32_t preferred_column = -1;
    std::vector<UndoStep> undo_stack;
    std::vector<UndoStep> redo_stack;
    // Where the last typing insert left the cursor; typing there again joins the same undo step.
    TextPos typing_at = no_text_pos;
    // Every replacement of lines counted since the buffer was made, and the newest of them (at most
    // recent_splices_kept; set_text forgets them all): a view that saw `n` of them applies the
    // newest splice_count - n when they are all here, else it starts again from the lines.
    static constexpr std::size_t recent_splices_kept = 64;
    uint64_t splice_count = 0;
    std::vector<LineSplice> recent_splices;

    int32_t line_count() const { return m_lines.size(); }
    // Valid until the next edit.
    std::string_view line(int32_t index) const { return m_lines.line(index); }
    // The break after the line.
    LineEnd line_end(int32_t index) const { return m_lines.end(index); }
    int32_t line_length(int32_t line) const { return static_cast<int32_t>(this->line(line).size()); }
    // The lines as they are now; they stay so while the buffer is edited.
    const LineChunks& chunks() const { return m_lines.chunks(); }

    // The lines joined with "\n", without the byte-order mark: what is parsed and copied. `spare`
    // bytes more are reserved, for a parse that pads the text where it lies.
    std::string text(std::size_t spare = 0) const;
    // The bytes to save: the mark, the lines and each one's own break.
    std::string file_bytes() const;
    bool has_selection() const { return cursor != anchor; }
    void clear_selection() { anchor = cursor; }
    TextRange selection_range() const;
    std::string selected_text() const;
    // The size of selected_text(), without building it.
    std::size_t selected_size() const;
    void select_all();
    void clamp_cursor();
    void delete_selection();
    void set_cursor(int32_t line, int32_t column, bool extend);

    void move_horizontal(bool forward, bool extend);
    void move_vertical(bool down, bool extend);
    void move_word(bool forward, bool extend);
    void move_line_edge(bool to_end, bool extend);
    void move_document_edge(bool to_end, bool extend);
    void move_page(bool down, int32_t count, bool extend);

    void push_undo();
    void insert_text(std::string_view text);
    void insert_tab();
    void insert_newline();
    void delete_forward();
    void delete_backward();
    void undo();
    void redo();
    // The text of a file, its bytes kept as they are.
    void set_text(std::string text) { set_text(LoadedText(std::move(text))); }
    void set_text(LoadedText text);

private:
    int32_t last_line() const { return line_count() - 1; }
    void finish_move(bool extend);
    void go_to_column_on_line(int32_t line);
    void mark_changed();
    void join_with_next(int32_t line);
    // Every edit of the text goes through here, recorded in the newest undo step.
    void replace_lines(int32_t at, int32_t count, std::vector<std::string> new_lines, std::vector<LineEnd> new_ends);
    LineChange apply(LineChange change);
    void restore(std::vector<UndoStep>& from, std::vector<UndoStep>& to);

    LineStore m_lines;
};

// UTF-8 stepping shared with the editor pane.
int32_t next_char_start(std::string_view line, int32_t column);
int32_t previous_char_start(std::string_view line, int32_t column);
// Moves a byte column back to the start of the character holding that byte.
int32_t char_start_at_or_before(std::string_view line, int32_t column);

// The bytes to save of a snapshot of lines: the mark, if any, then each line with its own break.
std::string file_bytes_of(const LineChunks& chunks, bool byte_order_mark);

}
