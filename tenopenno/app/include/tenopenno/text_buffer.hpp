// The editor's text model: the Markdown source of one document as lines, with a cursor, a
// selection, the pane's scroll offset, a modified flag, a change counter and snapshot undo.
// It knows nothing of fonts, pixels or wrapping: every position is (line, byte column).
// Columns lie on UTF-8 character starts; text is not validated, a stray byte counts as one
// character.
#pragma once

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

inline constexpr TextPos no_text_pos{-1, -1};

struct UndoSnapshot {
    std::vector<std::string> lines;
    TextPos cursor;
};

struct TextRange {
    TextPos start;
    TextPos end;
};

class TextBuffer {
public:
    static constexpr std::size_t max_undo_steps = 200;

    std::vector<std::string> lines{std::string{}};
    TextPos cursor;
    TextPos anchor;
    float scroll_y = 0.0f;
    bool dirty = false;
    bool loaded = false;
    uint64_t edit_count = 0;
    // Kept across vertical moves: bytes for logical moves, characters for the pane's row moves.
    int32_t preferred_column = -1;
    std::vector<UndoSnapshot> undo_stack;
    std::vector<UndoSnapshot> redo_stack;
    // Where the last typing insert left the cursor; typing there again joins the same undo step.
    TextPos typing_at = no_text_pos;

    std::string text() const;
    bool has_selection() const { return cursor != anchor; }
    void clear_selection() { anchor = cursor; }
    TextRange selection_range() const;
    std::string selected_text() const;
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
    void set_text(std::string_view text);

    int32_t line_length(int32_t line) const { return static_cast<int32_t>(lines[static_cast<std::size_t>(line)].size()); }

private:
    std::string& line_at(int32_t line) { return lines[static_cast<std::size_t>(line)]; }
    const std::string& line_at(int32_t line) const { return lines[static_cast<std::size_t>(line)]; }
    int32_t last_line() const { return static_cast<int32_t>(lines.size()) - 1; }
    void finish_move(bool extend);
    void go_to_column_on_line(int32_t line);
    void mark_changed();
    void restore(std::vector<UndoSnapshot>& from, std::vector<UndoSnapshot>& to);
};

// UTF-8 stepping shared with the editor pane.
bool is_continuation_byte(unsigned char byte);
int32_t next_char_start(std::string_view line, int32_t column);
int32_t previous_char_start(std::string_view line, int32_t column);
// Moves a byte column back to the start of the character holding that byte.
int32_t char_start_at_or_before(std::string_view line, int32_t column);

}
