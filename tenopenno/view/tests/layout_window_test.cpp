// A document much larger than the screen: the view keeps the drawing list of the blocks near what
// it shows, lays the others out again when the view or a selection reaches them, and must draw,
// select and copy as if it held the whole.
#include "viewer_fixture.hpp"

#include "tenopenno/markdown_parser.hpp"

#include <algorithm>
#include <cstdio>

namespace {

using namespace tenopenno;
using viewer_testing::block;
using viewer_testing::ViewerTest;

using LayoutWindow = ViewerTest;

const TextPiece* find_piece(const DocumentView& view, const std::string& text)
{
    for (const TextPiece& piece : view.pieces)
        if (piece.text == text)
            return &piece;
    return nullptr;
}

// Prose of many paragraphs, every one the same shape: it takes the same height wherever it stands.
TEST_F(LayoutWindow, ALargeDocumentHoldsOnlyThePiecesNearTheView)
{
    constexpr int paragraphs = 3000;
    const char* words[] = { "the", "layout", "keeps", "what", "is", "shown", "and", "counts", "the", "rest", "so",
        "that", "a", "large", "document", "takes", "little", "room", "to", "show" };
    std::vector<Block> blocks;
    std::string expected;
    for (int i = 0; i < paragraphs; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "p%04d", i);
        std::string text = number;
        for (const char* word : words)
            text += std::string(" ") + word;
        if (i == paragraphs - 1)
            text += " omega";
        expected += (i > 0 ? " " : "") + text;
        blocks.push_back(block(BlockKind::Paragraph, text));
    }
    lay_out(blocks);
    view->render(900, 700);
    // About 40 pieces a paragraph, 120,000 in all: the view holds those near the top only.
    EXPECT_LT(view->pieces.size(), std::size_t(paragraphs) * 20);
    const TextPiece* first = find_piece(*view, "p0000");
    const TextPiece* second = find_piece(*view, "p0001");
    ASSERT_TRUE(first && second);
    const float first_y = first->y;
    const float stride = second->y - first->y;
    const std::int32_t lines = second->line - first->line;

    // At the end, the last paragraph stands where a layout of the whole puts it, and is drawn.
    view->set_scroll(view->content_height);
    view->render(900, 700);
    const TextPiece* last = find_piece(*view, "p2999");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->y, first_y + float(paragraphs - 1) * stride);
    EXPECT_EQ(last->line, (paragraphs - 1) * lines);
    ASSERT_FALSE(view->pieces.empty());
    const TextPiece& omega = view->pieces.back();
    EXPECT_EQ(omega.text, "omega");
    EXPECT_GE(omega.y, view->scroll_y);
    EXPECT_LE(omega.y + float(omega.h), view->scroll_y + 700);
    EXPECT_NE(view->frame_textures().texture_count(), 0u);

    // The mouse selects there; the whole document is selected and copied, a line feed between lines.
    view->select_word(last->x + 2, last->y + float(last->h) / 2 - view->scroll_y);
    EXPECT_EQ(view->selected_text(), "p2999");
    view->select_all();
    std::string copied = view->selected_text();
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), omega.line);
    std::replace(copied.begin(), copied.end(), '\n', ' ');
    EXPECT_EQ(copied, expected);

    // The keyboard goes from one end to the other, and the view follows the caret.
    view->move_document_edge(false, false);
    view->move_word(true, true);
    EXPECT_EQ(view->selected_text(), "p0000");
    view->render(900, 700);
    EXPECT_NE(find_piece(*view, "p0000"), nullptr);
    view->move_document_edge(true, false);
    view->move_word(false, true);
    EXPECT_EQ(view->selected_text(), "omega");
    view->move_line(false, false);
    view->move_line(false, true);
    view->render(900, 700);
    EXPECT_NE(find_piece(*view, "omega"), nullptr);
}

// Sections of every kind of block, the third with a paragraph and a code block long enough to be
// laid out over several slices.
std::string mixed_document(const std::string& last)
{
    std::string doc;
    for (int i = 0; i < 30; ++i) {
        if (i == 3) {
            for (int w = 0; w < 400; ++w)
                doc += "long" + std::to_string(w) + " ";
            doc += "\n\n```\n";
            for (int l = 0; l < 1200; ++l)
                doc += "x = " + std::to_string(l) + ";\n";
            doc += "```\n\n";
        }
        doc += "## Part " + std::to_string(i) + "\n\nSome *words* with `code`, a [link](https://example.org) and "
            + "**bold** text that wraps over a line or two in the viewer " + std::to_string(i) + ".\n\n";
        doc += "- one\n- two\n  1. three\n\n> a quote " + std::to_string(i) + "\n\n";
        doc += "| h" + std::to_string(i) + " | k |\n|---|---|\n| a | b |\n\n```c\nint x = " + std::to_string(i)
            + ";\n```\n\n---\n\n";
    }
    return doc + last + "\n";
}

std::vector<Block> parsed(const std::string& markdown)
{
    std::vector<Block> blocks;
    MarkdownParser {}.parse(markdown, &blocks);
    return blocks;
}

// The same document in a view that holds all of it, on a surface of its own.
class WholeView {
public:
    explicit WholeView(const std::vector<Block>& blocks)
    {
        surface = SDL_CreateSurface(900, 700, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        view.load_fonts(renderer, std::string(SDL_GetBasePath()) + "assets/fonts", 18);
        view.window_items = SIZE_MAX;
        view.set_document(blocks);
        view.layout(900);
    }
    ~WholeView()
    {
        view.clear_layout();
        SDL_DestroyRenderer(renderer);
        SDL_DestroySurface(surface);
    }
    std::vector<Uint32> frame(float scroll)
    {
        view.set_scroll(scroll);
        view.render(900, 700);
        return pixels(surface);
    }
    static std::vector<Uint32> pixels(const SDL_Surface* shown)
    {
        const auto* data = static_cast<const Uint32*>(shown->pixels);
        return std::vector<Uint32>(data, data + shown->h * shown->pitch / 4);
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    DocumentView view;
};

void expect_same_piece(const TextPiece& got, const TextPiece& want, std::size_t index)
{
    EXPECT_EQ(got.text, want.text) << index;
    EXPECT_EQ(got.x, want.x) << index;
    EXPECT_EQ(got.y, want.y) << index;
    EXPECT_EQ(got.line, want.line) << index;
    EXPECT_EQ(got.joined, want.joined) << index;
}

// A window of a few blocks, laid out a slice at a time while the view jumps about: every frame
// draws what a view holding the whole document draws, and every piece reads the same.
TEST_F(LayoutWindow, AWindowOfAFewBlocksDrawsAndReadsAsTheWhole)
{
    const std::vector<Block> blocks = parsed(mixed_document("The end."));
    WholeView whole(blocks);
    ASSERT_GT(whole.view.pieces.size(), 1000u);

    const TextPiece* long_paragraph = find_piece(whole.view, "long0");
    const TextPiece* code_line = find_piece(whole.view, "x = 300;");
    ASSERT_TRUE(long_paragraph && code_line);
    const float into_paragraph = long_paragraph->y + 100;
    const float into_code = code_line->y;

    view->window_items = 120;
    view->layout_budget_ms = 1e-6; // a block, or a slice of a long one, a frame
    view->set_document(blocks);
    view->set_scroll(into_paragraph); // below what the first frames lay out
    // Where the view goes as the frames come: away from the block being laid out and back.
    const std::pair<int, float> moves[] = { { 30, 0 }, { 35, into_paragraph }, { 41, into_code }, { 42, 0 },
        { 43, into_code }, { 56, 3000 }, { 70, 1e9f } };
    for (int frame = 0; frame < 10000 && (frame == 0 || view->layout_pending()); ++frame) {
        for (const auto& [when, scroll] : moves)
            if (frame == when)
                view->set_scroll(scroll);
        view->render(900, 700);
        // Whatever is laid out so far reads as the whole document's pieces.
        for (std::size_t i = 0; i < view->pieces.size(); ++i)
            expect_same_piece(view->pieces[i], whole.view.pieces[view->window_base() + i], view->window_base() + i);
    }
    ASSERT_FALSE(view->layout_pending());
    EXPECT_EQ(view->content_height, whole.view.content_height);
    EXPECT_LT(view->pieces.size(), whole.view.pieces.size() / 4);
    view->layout_budget_ms = 0;
    for (const float scroll : { 0.0f, 1234.0f, 5000.0f, 1e9f, 600.0f }) {
        const std::vector<Uint32> want = whole.frame(scroll);
        view->set_scroll(scroll);
        view->render(900, 700);
        EXPECT_EQ(WholeView::pixels(surface), want) << "scrolled to " << scroll;
        EXPECT_EQ(view->scroll_y, whole.view.scroll_y);
        for (std::size_t i = 0; i < view->pieces.size(); ++i)
            expect_same_piece(view->pieces[i], whole.view.pieces[view->window_base() + i], view->window_base() + i);
    }
    ASSERT_EQ(view->laid_out_pieces(), whole.view.pieces.size());
    for (std::size_t i = 0; i < whole.view.pieces.size(); ++i) {
        const TextPiece* piece = view->piece_at(std::int32_t(i));
        ASSERT_NE(piece, nullptr) << i;
        expect_same_piece(*piece, whole.view.pieces[i], i);
    }
    EXPECT_EQ(view->piece_at(std::int32_t(whole.view.pieces.size())), nullptr);
    view->select_all();
    whole.view.select_all();
    EXPECT_EQ(view->selected_text(), whole.view.selected_text());

    // An edit at the end keeps the numbers of the blocks before it; the view in the middle is laid
    // out again from them, as a fresh layout of the edited document would be.
    const std::vector<Block> edited = parsed(mixed_document("The edited end, a little longer."));
    WholeView fresh(edited);
    view->set_document(edited);
    view->set_scroll(3000);
    view->render(900, 700);
    EXPECT_EQ(WholeView::pixels(surface), fresh.frame(3000));
    view->layout(900);
    view->set_scroll(1e9f);
    view->render(900, 700);
    EXPECT_EQ(WholeView::pixels(surface), fresh.frame(1e9f));
}

} // namespace
