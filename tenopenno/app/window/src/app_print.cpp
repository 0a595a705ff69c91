// Printing: the current document as one HTML page in the print file, opened in the browser,
// whose print dialog the page asks for itself. A large document's page is made and written off the
// frame loop.
#include "tenopenno/app.hpp"

#include "tenopenno/html_export.hpp"
#include "tenopenno/print_file.hpp"
#include "work_off_loop.hpp"

#include <algorithm>

namespace tenopenno {
namespace {

// The print file's place: in the program's own folder, so that relative images are found through
// the document's.
std::expected<std::string, std::string> print_page_path()
{
    char* pref_path = SDL_GetPrefPath(nullptr, "pnote");
    auto path = print_file_path(pref_path);
    SDL_free(pref_path);
    return path;
}

// Writes the page of `blocks` to `page` (on any thread: no SDL call); an error is what the notice
// says.
std::expected<void, std::string> write_page(const std::vector<Block>& blocks, const Theme& theme,
    const std::string& title, const std::string& document_path, const std::string& page)
{
    const std::string html = document_to_html(blocks, theme, title, document_folder_url(document_path));
    if (auto written = write_print_file(page, html); !written)
        return std::unexpected("Print: could not write " + page + " (" + written.error() + ")");
    return {};
}

constexpr std::string_view unreadable_edit = "Print: the edited text is not readable as Markdown";

// What a print made off the frame loop: the blocks of the edited text when it parsed them.
struct PrintedPage {
    std::optional<std::vector<Block>> blocks;
};

}

void App::print_current()
{
    const OpenDocument* document = current_document();
    if (!document)
        return;
    const auto page = print_page_path();
    if (!page) {
        show_notice("Print: no folder for the print file (" + page.error() + ")");
        return;
    }
    if (off_loop(text_bytes(*document)))
        return print_off_loop(*document, *page);
    // The page is of the text as it stands: blocks the worker has not yet made from it are made now.
    if (document->blocks_stale())
        refresh_preview(true);
    if (document->blocks_stale()) {
        show_notice(std::string(unreadable_edit));
        return;
    }
    if (auto written = write_page(*document->blocks, m_viewer->theme, document->title, document->path, *page);
        !written) {
        SDL_Log("Print: failed to open %s for writing", page->c_str());
        show_notice(written.error());
        return;
    }
    open_print_page(*page);
}

// The page is of the text as it stands when asked: an edited text not yet previewed is parsed for
// it, and those blocks become the tab's if its text is still the one printed.
void App::print_off_loop(const OpenDocument& document, const std::string& page)
{
    std::optional<LineChunks> edited;
    if (document.blocks_stale())
        edited = document.text.chunks();
    work_off_loop(
        "Printing " + document.title + "\u2026",
        [blocks = document.blocks, edited = std::move(edited), theme = m_viewer->theme, title = document.title,
            path = document.path, page](const std::atomic<bool>& stop) -> std::expected<PrintedPage, std::string> {
            PrintedPage printed;
            if (edited) {
                std::string text = joined_lines(*edited, MarkdownParser::padding);
                printed.blocks.emplace();
                if (!MarkdownParser {}.parse_in_place(text, &*printed.blocks, &stop))
                    return std::unexpected(std::string(unreadable_edit));
            }
            if (auto written = write_page(printed.blocks ? *printed.blocks : *blocks, theme, title, path, page);
                !written)
                return std::unexpected(written.error());
            return printed;
        },
        [this, page, id = document.id, edit = document.text.edit_count](
            std::expected<PrintedPage, std::string> printed) {
            if (!printed) {
                show_notice(printed.error());
                return;
            }
            open_print_page(page);
            if (!printed->blocks)
                return;
            const auto it = std::ranges::find(m_documents, id, &OpenDocument::id);
            if (it != m_documents.end() && it->blocks_stale() && it->text.edit_count == edit) {
                it->blocks_edit = edit;
                show_preview(*it, std::make_shared<std::vector<Block>>(std::move(*printed->blocks)));
            } else {
                m_work.discard(std::move(*printed->blocks));
            }
        });
}

void App::open_print_page(const std::string& page)
{
    if (!SDL_OpenURL(file_url(page).c_str())) {
        SDL_Log("Print: SDL_OpenURL failed: %s", SDL_GetError());
        show_notice(std::string("Print: the browser could not be opened (") + SDL_GetError() + ")");
    }
}

}
