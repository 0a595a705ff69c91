// The Markdown viewer: lays a document (a flat list of Block) out into text pieces, boxes, bars and
// rules, and draws them with SDL3 into the viewer's rectangle, with scrolling and an overlay scroll
// bar. The application owns one DocumentView, hands it the renderer once (load_fonts) and a copy of
// each document (set_document), and calls render every frame with the viewport set to the viewer's
// rectangle. Pointer positions given to the scroll-bar calls are relative to that rectangle.
//
// Coordinates are float pixels; laid-out items are in document coordinates (y from the top of the
// document) and drawn at (x - scroll_x, y - scroll_y): the view scrolls sideways only when a table
// is wider than it. The layout pass only measures text; a piece's texture is rendered when the
// piece is drawn, so a long document costs its measuring, not a texture for every word (code lines
// are also coloured then). Textures are shared by pieces of the same font, style, colour and text
// (see TextTextureCache), and only those of the last frame are kept.
//
// The pass goes over the whole document but keeps only a few numbers per block (where it starts,
// how many pieces and lines come before it). The drawing list (pieces, boxes, bars, rules) holds
// the blocks near the view, its window, up to window_items items and always those in view; moving
// the view lays the blocks it reaches out again from their numbers. A piece is named by its index
// among all pieces of the document (PiecePos), whether the window holds it or not: window_base()
// is the index of pieces[0].
//
// Lifetime: call clear_layout() before the renderer is destroyed (it destroys every texture); the
// view owns its fonts, so it must go before TTF_Quit.
#pragma once

#include "tenopenno/document.hpp"
#include "tenopenno/sdl_handles.hpp"
#include "tenopenno/text_texture_cache.hpp"
#include "tenopenno/theme.hpp"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tenopenno {

// One piece of text on one visual line, rendered in `color` and `style` (TTF_STYLE_UNDERLINE /
// _STRIKETHROUGH bits) when drawn. List markers and the table ellipsis have no text: they carry a
// `texture` borrowed from the view's layout cache instead.
struct TextPiece {
    SDL_Texture* texture = nullptr;
    float x = 0;
    float y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::string text; // empty for list markers, so they are never copied
    TTF_Font* font = nullptr;
    std::int32_t line = 0; // visual line number within the layout pass
    // A code line (no texture): the index of its block, whose language colours it when drawn.
    std::int32_t code_block = -1;
    Rgba color;
    bool joined = false; // continues the previous piece's word (a word broken across lines)
    std::uint8_t style = 0;
};

struct Box {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    Rgba fill;
    Rgba outline;
    bool has_fill = false;
    bool has_outline = false;
};

// Field order as used everywhere: the height comes before the width. Build with designated
// initialisers to keep them apart.
struct Bar {
    float x = 0;
    float y = 0;
    float h = 0;
    float w = 0;
    Rgba color;
};

// A horizontal line, 2 px high from y downwards.
struct Rule {
    float x = 0;
    float y = 0;
    float width = 0;
    Rgba color;
};

// One run prepared for the inline flow. A span without a font is skipped. Its text is a view of
// the run's own text in the view's blocks, which outlive every layout pass.
struct Span {
    std::string_view text;
    TTF_Font* font = nullptr;
    Rgba color;
    bool has_background = false;
    Rgba background;
    bool underline = false;
    bool strike = false;
};

// A position in the laid-out text: a piece index (-1 for none) and a byte offset into its text.
struct PiecePos {
    std::int32_t piece = -1;
    std::size_t offset = 0;
    friend bool operator==(const PiecePos&, const PiecePos&) = default;
};

float spacing_before(BlockKind kind);
float spacing_after(BlockKind kind);

// " " for each run of spaces and tabs, "\n" for each line feed, and words (everything else): views
// into text, one at a time, so a paragraph of megabytes is neither copied word by word nor held
// as a list of its words.
class Tokens {
public:
    explicit Tokens(std::string_view text) : m_text(text) { }
    // The next token; false at the end.
    bool next(std::string_view* token);

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// All of a text's tokens at once.
std::vector<std::string_view> split_tokens(std::string_view text);

class InlineFlow;
struct InlineFlowDeleter {
    void operator()(InlineFlow* flow) const;
};

class DocumentView {
public:
    DocumentView();
    ~DocumentView();
    DocumentView(const DocumentView&) = delete;
    DocumentView& operator=(const DocumentView&) = delete;

    // Opens the nine fonts from fonts_dir at the nominal pixel size; false when the regular font is
    // missing (logged). Other missing fonts fall back to bold or regular.
    bool load_fonts(SDL_Renderer* renderer, const std::string& fonts_dir, float size);
    // Replaces the blocks; resets scrolling, selection and makes the layout stale. The view keeps
    // the shared blocks (null: none) instead of a copy.
    void set_document(SharedBlocks new_blocks);
    void set_document(std::vector<Block> new_blocks);
    // The shared blocks were changed in place from block `first` on (those before it are as they
    // were): the same as set_document with the changed blocks, without comparing them.
    void blocks_changed_from(std::size_t first);
    const std::vector<Block>& blocks() const { return *shared_blocks; }
    // Lays out when needed and draws one frame into a width x height area at the viewport origin.
    void render(int width, int height);

    void scroll_wheel(float wheel_y); // 40 px per wheel unit
    // Sideways, for a table wider than the viewer: positive goes right; clamped by the next render.
    void scroll_sideways(float wheel_x);
    bool scrollbar_press(float x, float y);
    void scrollbar_drag(float y);
    void scrollbar_release();
    void scrollbar_hover(float x, float y); // updates scrollbar_hovered
    float scroll() const { return scroll_y; }
    // True while part of the document is still to be laid out: the next render goes on with it.
    bool layout_pending() const { return layout_open; }
    void set_scroll(float value) { scroll_y = value; } // clamped by the next render
    // Empties the drawing list and the selection, and destroys every texture the view made.
    void clear_layout();

    // Layout (document coordinates). Public for tests and the selection code. layout() finishes the
    // whole document; render() lays out at most layout_budget_ms per frame (0: all at once) and
    // draws what is laid out so far.
    void layout(int width);
    // The document's index of pieces[0]; pieces[i] is the document's piece window_base() + i.
    std::size_t window_base() const;
    // The document's pieces laid out so far.
    std::size_t laid_out_pieces() const;
    void continue_layout(int width, double budget_ms);
    float layout_paragraph(const Block& block, float x, float y, float width);
    TTF_Font* font_for(BlockKind kind, const Run& run) const;
    Rgba block_color(BlockKind kind) const;
    Span make_span(const Run& run, BlockKind kind, Rgba base_color) const;
    float flow_spans(const std::vector<Span>& spans, Align align, float x, float y, float width);
    std::vector<Span> cell_spans(const std::vector<Run>& cell, bool header) const;
    float layout_table(const Block& block, float x, float y, float width);
    float layout_code_block(const Block& block, float x, float y, float width);
    // The widest line and widest word of spans, with the flow's tokens and paddings.
    float measure_spans(const std::vector<Span>& spans, float* max_width, float* min_width);
    // Selection and caret (selection.cpp). Pointer positions are relative to the viewer, as for the
    // scroll bar; a press chooses by its click count: three or more select_line, two select_word,
    // Shift extend_selection, else begin_selection. Only the keyboard moves scroll the view.
    PiecePos begin_selection(float x, float y);
    void extend_selection(float x, float y);
    void select_word(float x, float y);
    void select_line(float x, float y);
    void drag_selection(float x, float y);
    void end_selection_drag();
    void clear_selection();
    void select_all();
    void move_char(bool forward, bool extend);
    void move_word(bool forward, bool extend); // a word is a text piece
    void move_line(bool down, bool extend);
    void move_line_edge(bool end, bool extend);
    void move_document_edge(bool end, bool extend);
    bool has_selection() const;
    // The selected text, plain UTF-8: pieces on one line joined by one space where a gap is
    // between them, lines by a line feed, a word the layout split joined whole. Blocks outside
    // the window are laid out again on the side to be read.
    std::string selected_text();
    // The selection's text read a few blocks at a time, so that a selection of megabytes is copied
    // over several frames; good while layout_generation() stays as it was at begin_copy().
    struct SelectionCopy {
        PiecePos start;
        PiecePos end;
        std::int32_t next = 0; // the piece read next
        std::string text;
        // The text piece read last, for the separator before the next one.
        bool has_previous = false;
        float previous_x = 0;
        float previous_y = 0;
        float previous_w = 0;
        float previous_h = 0;
        std::uint64_t generation = 0;
        bool done = false;
    };
    SelectionCopy begin_copy();
    // Reads on for about `budget_ms` (0: to the end), at least one piece; true once the text is whole.
    bool continue_copy(SelectionCopy& copy, double budget_ms);
    // Counts the changes that may number the document's pieces anew (another document, changed
    // blocks, another width).
    std::uint64_t layout_generation() const { return generation; }
    // At least the size of selected_text(), told from the blocks without laying any out again.
    std::size_t selected_size_at_least();
    // The document's piece `index` (a PiecePos piece): from the window, else laid out on the side;
    // null past the pieces laid out. Valid until the next call for a piece of another block.
    const TextPiece* piece_at(std::int32_t index);
    // The position at a point in document coordinates: the nearest text piece and the character
    // edge nearest to x; (-1, 0) when there is no text.
    PiecePos hit_test(float x, float doc_y);

    // The shared textures of the current layout (list markers) and the measured widths, and the
    // textures of the last frame drawn (counts for benchmarks and tests).
    const TextTextureCache& texture_cache() const { return text_cache; }
    const TextTextureCache& frame_textures() const { return frame_cache; }

    SDL_Renderer* renderer = nullptr;
    FontPtr font_regular;
    FontPtr font_bold;
    FontPtr font_italic;
    FontPtr font_bold_italic;
    FontPtr font_heading1;
    FontPtr font_heading2;
    FontPtr font_heading3;
    FontPtr font_heading4_6;
    FontPtr font_code;
    Theme theme;
    float scroll_y = 0;
    float content_height = 0;
    float scroll_x = 0;
    float content_width = 0;       // a wide table's right edge and margin; 0 when none is wider
    std::int32_t layout_width = 0; // 0: stale
    std::vector<Box> boxes;
    std::vector<Bar> bars;
    std::vector<Rule> rules;
    std::vector<TextPiece> pieces;
    std::int32_t line_counter = 0;
    PiecePos anchor;
    PiecePos caret;
    bool selecting = false;
    float viewport_height = 0;
    float viewport_width = 0;
    bool scrollbar_dragging = false;
    bool scrollbar_hovered = false; // pointer inside the scroll-bar zone
    float scrollbar_grab = 0;
    double layout_budget_ms = 0;
    // The drawing list keeps the blocks near the view up to this many pieces, boxes, bars and rules
    // (about 30 screens of prose), and always the blocks in view.
    std::size_t window_items = 40000;

private:
    friend class InlineFlow; // one flow_spans call (inline_flow.cpp)

    // Where a block's layout began: the document's pieces, boxes, bars and rules before it, its
    // first line number and y, so that the block can be laid out again alone, and a document
    // whose first blocks did not change keeps their layout. A block reaches down to the next
    // block's y. Counts of 32 bits: a mark per block of a document of megabytes adds up.
    struct LayoutMark {
        std::uint32_t pieces = 0;
        std::uint32_t boxes = 0;
        std::uint32_t bars = 0;
        std::uint32_t rules = 0;
        std::int32_t line_counter = 0;
        float y = 0;
        float width = 0; // content_width before the block
    };
    // A drawing list other than the window's: the block the pass lays out away from the window,
    // or one laid out again on the side to be read.
    struct DrawList {
        std::vector<TextPiece> pieces;
        std::vector<Box> boxes;
        std::vector<Bar> bars;
        std::vector<Rule> rules;
        std::vector<Box> front_boxes;
        void clear();
    };
    struct ListSizes {
        std::size_t pieces = 0;
        std::size_t boxes = 0;
        std::size_t bars = 0;
        std::size_t rules = 0;
        std::size_t front_boxes = 0;
    };
    void start_layout(int width);
    // A new document, or the same changed: scrolled to the top, nothing selected, laid out again
    // after the first `kept` blocks.
    void restart_layout(std::size_t kept);
    void reset_layout_progress();
    void resume_layout_at(std::size_t kept);
    float layout_block(const Block& block, float y, float wrap);
    float wrap_width() const;
    void swap_lists(DrawList& other);
    ListSizes list_sizes() const;
    // The pass: a block begins (its mark, and whether the window takes it) and ends.
    void begin_block();
    void end_block();
    // The document's counts before block `index` (its mark), or after the last laid-out block.
    LayoutMark counts_before(std::size_t index) const;
    std::size_t items_between(std::size_t first, std::size_t end) const;
    // The block whose part of the document holds y (block 0 above the first), among those begun.
    std::size_t block_at(float y) const;
    // The block holding the document's piece `index`, among the finished ones.
    std::size_t block_of_piece(std::size_t index) const;
    // Lays finished block `index` out again into the lists in place, as the pass did.
    void relayout_block(std::size_t index);
    // The window holds every finished block between top and bottom (document y), and the block
    // being laid out when it reaches in; else it is laid out again around them.
    void ensure_window(float top, float bottom);
    void rebuild_window(std::size_t first, std::size_t end, bool with_open_block);
    // The window takes no more blocks: table header fills go to the front of `boxes`.
    void stop_following();
    // The block being laid out moves between the window and the spare list.
    void detach_open_block();
    void adopt_open_block();
    // Whether document y from top to bottom meets the view; its height before the first frame.
    bool in_view(float top, float bottom) const;
    float view_height() const;
    class PassAside;

    struct ScrollbarGeometry {
        float overflow = 0;
        float track = 0;
        float thumb = 0;
        float travel = 0;
        float thumb_top = 0;
    };
    ScrollbarGeometry scrollbar_geometry() const;
    float scroll_for_thumb_top(const ScrollbarGeometry& geometry, float thumb_top) const;
    bool in_scrollbar_zone(float x, float y) const;
    void clear_drawing_list();
    bool is_text_piece(std::int32_t index);
    // Width of a piece's first `bytes` bytes; bytes of its text that fit into `pixels`.
    int prefix_width(const TextPiece& piece, std::size_t bytes);
    std::size_t bytes_fitting(const TextPiece& piece, int pixels) const;
    // The nearest text piece after (direction 1) or before (-1) an index, -1 when none.
    std::int32_t next_text_piece(std::int32_t index, int direction);
    std::int32_t first_text_piece();
    std::int32_t last_text_piece();
    // The first (end false) or last text piece of the visual line of text piece `index`. Text
    // pieces come in the order of their lines, so a line's pieces lie together.
    std::int32_t line_edge_piece(std::int32_t index, bool end);
    PiecePos step_char(const PiecePos& pos, bool forward);
    void ensure_caret();
    std::int32_t caret_line();
    float caret_x();
    void place_caret(const PiecePos& target, bool extend);
    void scroll_caret_into_view();
    bool collapse_selection(bool forward, bool extend);
    void draw_selection();
    void draw_scrollbar();
    void draw_sideways_bar();
    int default_line_height() const;
    // A rendered text from the shared cache; nullptr when it cannot be rendered.
    const CachedText* rendered(TTF_Font* font, int style, Rgba color, std::string_view text);
    int measured_width(TTF_Font* font, std::string_view text);
    int token_width(TTF_Font* font, std::string_view text);
    void append_marker(const Block& block, float text_x, float y);
    // A run's own colours over the span's base colour: inline code, an explicit colour, a link or
    // image, and the highlight background of marked text.
    void apply_run_colors(Span* span, const Run& run) const;

    void draw_code_line(const TextPiece& piece, float left, float top);
    void draw_text_piece(const TextPiece& piece, float left, float top);
    // The index range of pieces that may show between two document y values.
    std::pair<std::size_t, std::size_t> pieces_between(float top, float bottom) const;

    SharedBlocks shared_blocks; // never null
    std::uint64_t generation = 0;
    TextTextureCache text_cache;
    TextTextureCache frame_cache; // text pieces and code tokens of the frames drawn, kept for one frame
    // During a layout pass, table header fills wait here and go to the front of `boxes` once the
    // window takes no more blocks: one move of the list instead of one per header row.
    bool deferring_front_boxes = false;
    std::vector<Box> front_boxes;
    // Progress of the layout pass: blocks before next_block are laid out, each with its mark (the
    // block being laid out has one too); `counted` holds the document's counts after them.
    std::vector<LayoutMark> block_marks;
    LayoutMark counted;
    std::size_t next_block = 0;
    float layout_y = 0;
    bool layout_open = false; // a pass is under way
    bool full_pass = false;   // the pass began from the first block (it may drop unused textures)
    // The window: finished blocks [window_first, window_end) are in the drawing list, and after
    // them the block being laid out when open_in_window (from open_start on).
    std::size_t window_first = 0;
    std::size_t window_end = 0;
    bool window_follows = false; // the blocks the pass finishes next join the window
    bool open_in_window = false;
    ListSizes open_start;
    DrawList spare; // the block being laid out when the window does not take it
    DrawList side;  // a block laid out again to be read (piece_at)
    std::size_t side_block = SIZE_MAX;
    // A code block of many lines is laid out over several slices: where its next line starts, the
    // lines done and its box's index in `boxes` (grown as lines come).
    struct CodeProgress {
        bool open = false;
        std::size_t offset = 0;
        std::size_t lines = 0;
        std::size_t box = 0;
    };
    CodeProgress code_progress;
    // A paragraph of many lines is laid out over several slices too: its spans, the span and token
    // where it goes on, and the flow holding the line being filled (set while open).
    // The span of the run being laid out is made when the flow reaches it: a paragraph of many
    // tiny runs holds one span at a time, not one per run.
    struct ParagraphProgress {
        Span span;
        std::size_t run = 0;
        Rgba color;
        Tokens tokens { std::string_view() };
        std::unique_ptr<InlineFlow, InlineFlowDeleter> flow;
    };
    ParagraphProgress paragraph_progress;
    // A block laid out over slices is under way: the next slice goes on inside it.
    bool block_open() const { return code_progress.open || paragraph_progress.flow != nullptr; }
    // The pass has begun a block it has not finished.
    bool pass_block_open() const { return block_marks.size() > next_block; }
    bool has_deadline = false; // the slice in progress ends at layout_deadline
    std::chrono::steady_clock::time_point layout_deadline;
};

} // namespace tenopenno
