// Printing: the current document as one HTML page in the print file, opened in the browser,
// whose print dialog the page asks for itself.
#include "tenopenno/app.hpp"

#include "tenopenno/html_export.hpp"
#include "tenopenno/print_file.hpp"

namespace tenopenno {

void App::print_current()
{
    const OpenDocument* document = current_document();
    if (!document)
        return;
    // The page is of the text as it stands: blocks the worker has not yet made from it are made now.
    if (document->blocks_stale())
        refresh_preview(true);
    if (document->blocks_stale()) {
        show_notice("Print: the edited text is not readable as Markdown");
        return;
    }
    // The page lives in the program's own folder: relative images are found through the document's.
    const std::string html =
        document_to_html(*document->blocks, m_viewer->theme, document->title, document_folder_url(document->path));
    char* pref_path = SDL_GetPrefPath(nullptr, "pnote");
    const auto path = print_file_path(pref_path);
    SDL_free(pref_path);
    if (!path) {
        show_notice("Print: no folder for the print file (" + path.error() + ")");
        return;
    }
    if (auto written = write_print_file(*path, html); !written) {
        SDL_Log("Print: failed to open %s for writing", path->c_str());
        show_notice("Print: could not write " + *path + " (" + written.error() + ")");
        return;
    }
    if (!SDL_OpenURL(file_url(*path).c_str())) {
        SDL_Log("Print: SDL_OpenURL failed: %s", SDL_GetError());
        show_notice(std::string("Print: the browser could not be opened (") + SDL_GetError() + ")");
    }
}

}
