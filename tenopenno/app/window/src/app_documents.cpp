// Documents and tabs: open (one tab a file, whatever name reaches it), switch, close, what a save
// changes in its tab, the editor's copy of the file, the live preview and the reload after a
// change on disk. A file is only ever read through read_document_file (regular files only), and a
// buffer is replaced only by a successful read.
#include "tenopenno/app.hpp"

#include "document_paths.hpp"
#include "tenopenno/document_file.hpp"
#include "tenopenno/kept_text.hpp"
#include "tenopenno/recent_files.hpp"

#include "teno_base/memory.hpp"

#include <cerrno>
#include <filesystem>

namespace tenopenno {
namespace {

constexpr uint64_t preview_pause_ms = 120;
constexpr SDL_Color tab_title_color { 60, 60, 60, 255 };

bool valid_index(const std::vector<OpenDocument>& documents, int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(documents.size());
}

std::string changed_on_disk_notice(const std::string& title)
{
    return title + " changed on disk; your unsaved edits are kept";
}

std::size_t file_hash(std::string_view bytes) { return std::hash<std::string_view> {}(bytes); }

}

void App::open_document(const std::string& path) { open_documents({ path }); }

void App::open_documents(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    const auto batch = std::make_shared<OpenBatch>();
    for (const std::string& path : paths) {
        if (auto opened = try_open_document(path, batch); !opened)
            batch->failures += (batch->failures.empty() ? "" : "; ") + path + ": " + opened.error();
    }
    if (batch->waiting == 0)
        tell_open_failures(*batch);
    tell_abandoned_texts();
}

void App::tell_open_failures(const OpenBatch& batch)
{
    if (!batch.failures.empty())
        show_notice("Could not open " + batch.failures);
}

void App::tell_abandoned_texts()
{
    if (m_save_setup.kept_folder.empty())
        return;
    std::vector<KeptText> found = take_abandoned_texts(m_save_setup.kept_folder);
    if (found.empty())
        return;
    const std::string note = kept_texts_note(m_save_setup.kept_folder);
    for (KeptText& left : found) {
        const std::string document = left.document().string();
        // Killed after its last write, while the text was being synced: the file holds it whole.
        if (left.new_text() && file_holds(document, *left.new_text())) {
            left.finished();
            if (const auto file = file_id(document))
                forget_damaged_file(*file);
            continue;
        }
        // Oldest first: a file stopped in two saves keeps the text of the first.
        if (const auto file = file_id(document))
            remember_damaged_file(*file, document, left.text());
        m_kept_documents[document_key(left.text())] = document;
        const bool shown = try_open_document(left.text().string()).has_value();
        std::string notice = document + " was being saved when the program stopped and may be damaged; its old text is "
            + "kept at " + left.text().string() + (shown ? ", shown in its own tab" : "") + (note.empty() ? "" : "; ")
            + note;
        hold_notice(notice);
        // Its record goes once the notice has been seen.
        m_untold.push_back({ std::move(left), std::move(notice) });
    }
}

bool App::is_kept_text(const std::string& path) const
{
    if (m_save_setup.kept_folder.empty())
        return false;
    return std::filesystem::path(document_key(path)).parent_path() == document_key(m_save_setup.kept_folder);
}

std::string App::kept_document_of(const std::string& path) const
{
    const auto of = m_kept_documents.find(document_key(path));
    return of == m_kept_documents.end() ? std::string() : of->second;
}

void App::set_label(OpenDocument& document)
{
    document.label = document.may_be_damaged ? document.title + ", may be damaged" : document.title;
    document.title_texture = render_text(renderer(), m_ui_font.get(), document.label, tab_title_color);
    document.fitted_room = -1;
    m_frame_wanted = true;
    update_title();
}

void App::mark_damaged(const FileId& file, bool damaged)
{
    for (OpenDocument& document : m_documents) {
        if (document.may_be_damaged != damaged && file_id(document.path) == file) {
            document.may_be_damaged = damaged;
            set_label(document);
        }
    }
}

bool App::show_open_tab(const std::string& path)
{
    for (std::size_t i = 0; i < m_documents.size(); ++i) {
        if (m_documents[i].path == path) {
            switch_to_tab(static_cast<int32_t>(i));
            return true;
        }
    }
    // Another name of a file open already (a hard link, a symbolic link, another spelling) shows
    // its tab: one file is one document.
    const std::optional<FileId> file = file_id(path);
    for (std::size_t i = 0; file && i < m_documents.size(); ++i) {
        if (file_id(m_documents[i].path) == file) {
            switch_to_tab(static_cast<int32_t>(i));
            show_notice(path + " is the file open as " + m_documents[i].title + ", shown in its tab");
            return true;
        }
    }
    return false;
}

std::expected<void, std::string> App::try_open_document(const std::string& path,
    const std::shared_ptr<OpenBatch>& batch)
{
    if (show_open_tab(path))
        return {};
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Files asked for after one still being opened wait their turn, so the tabs keep their order.
    if (m_opening > 0 || (!error && off_loop(size))) {
        open_off_loop(path, batch);
        return {};
    }
    auto parsed = read_document(path, false);
    if (!parsed)
        return std::unexpected(parsed.error());
    add_document(path, std::move(*parsed));
    return {};
}

void App::add_document(const std::string& path, ParsedDocument parsed)
{
    const std::optional<FileId> file = file_id(path);
    OpenDocument document;
    document.id = m_next_document_id++;
    document.path = path;
    document.title = title_from_path(path);
    document.blocks = std::make_shared<std::vector<Block>>(std::move(parsed.blocks));
    document.blocks_file_hash = parsed.hash;
    document.file_bytes = parsed.bytes;
    document.may_be_damaged = file && m_first_kept.contains(*file);
    document.kept_copy = is_kept_text(path);
    if (const std::string of = kept_document_of(path); document.kept_copy && !of.empty())
        document.title = title_from_path(of) + ", old text kept when a save failed";
    set_label(document);
    m_documents.push_back(std::move(document));
    remove_save_leftovers(path);
    // Recording is a side effect: a store that cannot be written never stands in the way.
    static_cast<void>(record_recent_file(path, m_documents.back().title));
    watch_document(static_cast<int32_t>(m_documents.size()) - 1);
    switch_to_tab(static_cast<int32_t>(m_documents.size()) - 1);
}

void App::show_current_document()
{
    m_strip_scroll = StripScroll::FollowCurrent;
    OpenDocument& document = m_documents[static_cast<std::size_t>(m_current)];
    m_viewer->set_document(document.blocks);
    m_viewer->set_scroll(document.saved_scroll);
    m_editor.invalidate();
    if (m_mode == ViewMode::Editor)
        load_editor_buffer(m_current);
    update_title();
}

const TextTexture& App::tab_title(OpenDocument& document, float room, const std::vector<std::string_view>& titles)
{
    if (static_cast<float>(document.title_texture.width) <= room)
        return document.title_texture;
    const std::size_t keep_end = telling_end(document.label, titles);
    if (document.fitted_room != room || document.fitted_end != keep_end) {
        const auto width_of = [&](std::string_view text) {
            int w = 0, h = 0;
            return TTF_GetStringSize(m_ui_font.get(), text.data(), text.size(), &w, &h) ? static_cast<float>(w)
                                                                                        : room + 1;
        };
        document.fitted_title = render_text(renderer(), m_ui_font.get(),
            fit_title(document.label, room, width_of, keep_end), tab_title_color);
        document.fitted_room = room;
        document.fitted_end = keep_end;
    }
    return document.fitted_title;
}

void App::switch_to_tab(int32_t index)
{
    if (!valid_index(m_documents, index))
        return;
    if (OpenDocument* shown = current_document())
        shown->saved_scroll = m_viewer->scroll();
    m_current = index;
    show_current_document();
}

void App::close_tab(int32_t index)
{
    if (!valid_index(m_documents, index))
        return;
    if (index != m_current)
        if (OpenDocument* shown = current_document())
            shown->saved_scroll = m_viewer->scroll();
    unwatch_document(index);
    m_documents.erase(m_documents.begin() + index);
    m_current = current_after_close(m_current, static_cast<int32_t>(m_documents.size()));
    if (m_current < 0) {
        m_viewer->set_document(SharedBlocks());
        m_editor.invalidate();
        SDL_SetWindowTitle(window(), "Penno");
        return;
    }
    show_current_document();
}

void App::save_current() { save_document(m_current); }

void App::save_document(int32_t index, AfterSave after)
{
    if (!valid_index(m_documents, index))
        return;
    OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    if (!document.text.loaded || document.path.empty())
        return;
    if (document.kept_copy)
        return ask_where_to_save(index);
    request_save({ document.id, document.path, false, after });
}

void App::document_saved(int32_t index)
{
    OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    document.disk.reload_deadline = 0;
    // The save may have put a new file at the path: the watch follows it, and the old file's
    // events go to a watch no tab holds.
    if (m_file_watch.is_open())
        rewatch_document(index, SDL_GetTicks());
    m_notices.withdraw(changed_on_disk_notice(document.title), SDL_GetTicks());
    m_frame_wanted = true;
    update_title();
}

void App::save_as(int32_t index, const std::string& path)
{
    OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    if (!document.text.loaded)
        return;
    if (is_kept_text(path)) {
        hold_notice("Could not write " + title_from_path(path)
            + " (the old texts the program keeps are never written over: choose another place)"
            + std::string(document.unsaved_note()));
        return;
    }
    request_save({ document.id, path, true, AfterSave::Stay });
}

void App::document_saved_as(int32_t index, const std::string& path)
{
    OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    unwatch_document(index);
    document.path = path;
    document.title = title_from_path(path);
    document.kept_copy = false;
    document.may_be_damaged = false;
    set_label(document);
    document.disk.reload_deadline = 0;
    static_cast<void>(record_recent_file(path, document.title));
    watch_document(index);
    update_title();
}

void App::load_editor_buffer(int32_t index)
{
    if (!valid_index(m_documents, index))
        return;
    OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    if (document.text.loaded || document.loading)
        return;
    std::error_code error;
    if (const std::uintmax_t size = std::filesystem::file_size(document.path, error); !error && off_loop(size))
        return load_editor_off_loop(index);
    auto bytes = read_document_file(document.path);
    if (!bytes)
        return cannot_edit(document, bytes.error());
    const std::size_t hash = file_hash(*bytes);
    take_editor_text(document, LoadedText(std::move(*bytes)), hash);
}

void App::cannot_edit(OpenDocument& document, const std::string& why)
{
    // Not loaded stays not loaded: the buffer takes no edits and a save cannot overwrite the file
    // with it; the next switch into the editor tries again.
    document.unreadable = "Cannot edit: could not read " + document.path + " (" + why + ")";
    show_notice(document.unreadable);
}

void App::take_editor_text(OpenDocument& document, LoadedText text, std::size_t hash)
{
    document.unreadable.clear();
    // Blocks of other bytes (the file changed since they were made) are stale: the shown tab's are
    // made again.
    const bool as_shown = hash == document.blocks_file_hash;
    document.text.set_text(std::move(text));
    // What the viewer's layout pass freed goes back before the editor's lines and wraps are made.
    teno_base::memory::give_back_freed_memory();
    if (as_shown)
        document.blocks_edit = document.text.edit_count;
    m_frame_wanted = true;
}

void App::refresh_preview(bool immediate)
{
    if (!immediate) {
        m_preview_deadline = SDL_GetTicks() + preview_pause_ms;
        return;
    }
    m_preview_deadline = 0;
    OpenDocument* document = current_document();
    if (!document || !document->text.loaded)
        return;
    std::string text = document->text.text(MarkdownParser::padding);
    std::vector<Block> blocks;
    if (!m_parser.parse_in_place(text, &blocks))
        return;
    document->blocks_edit = document->text.edit_count;
    show_preview(*document, std::make_shared<std::vector<Block>>(std::move(blocks)));
}

bool App::preview_due() const
{
    if (m_preview_deadline != 0 || !valid_index(m_documents, m_current))
        return false;
    const OpenDocument& document = m_documents[static_cast<std::size_t>(m_current)];
    // Asked for already: its parse is out, or failed and waits for the next edit.
    return document.blocks_stale() && m_preview_asked != PreviewKey { document.id, document.text.edit_count };
}

// A long document's parse would hold up the keys typed meanwhile: it goes to the worker. A tab
// left before its preview was asked for is asked for when it is shown again.
void App::maybe_refresh_preview()
{
    if (m_preview_deadline != 0 && SDL_GetTicks() >= m_preview_deadline)
        m_preview_deadline = 0;
    if (!preview_due())
        return;
    const OpenDocument& document = *current_document();
    m_preview_asked = { document.id, document.text.edit_count };
    m_preview.request(document.text.chunks(), m_preview_asked, document.blocks);
}

void App::take_preview()
{
    std::optional<PreviewParser::Result> result = m_preview.take();
    if (!result || !result->patch)
        return;
    // Given to its tab, shown or not; dropped when the tab was typed on or closed since, or when
    // a print made its blocks already. The tab's blocks are the ones the change is of: only a
    // parse made for the buffer's newest edit replaces them.
    for (OpenDocument& document : m_documents) {
        if (document.id == result->key.document && document.blocks_stale()
            && document.text.edit_count == result->key.edit && document.blocks.get() == result->base) {
            document.blocks_edit = result->key.edit;
            apply_preview(document, std::move(*result->patch));
            return;
        }
    }
}

namespace {

// Fewer blocks than this are freed on the frame loop; more go to the worker.
constexpr std::size_t blocks_freed_here = 256;

}

void App::apply_preview(OpenDocument& document, BlockPatch patch)
{
    const bool shown = &m_viewer->blocks() == document.blocks.get();
    const std::size_t front = patch.front();
    std::vector<Block> replaced;
    if (document.blocks.use_count() == (shown ? 2 : 1) && !m_preview.reads(document.blocks.get())) {
        std::move(patch).apply(*document.blocks, &replaced);
        if (shown)
            reshow_blocks(front);
    } else {
        // Someone else still reads the old blocks: the change goes to a copy.
        auto changed = std::make_shared<std::vector<Block>>(*document.blocks);
        std::move(patch).apply(*changed, &replaced);
        show_preview(document, std::move(changed));
    }
    if (replaced.size() >= blocks_freed_here)
        m_preview.discard(std::move(replaced));
}

void App::reshow_blocks(std::size_t changed_from)
{
    const float scroll = m_viewer->scroll();
    const float sideways = m_viewer->scroll_x;
    if (changed_from == all_blocks)
        m_viewer->set_document(current_document()->blocks);
    else
        m_viewer->blocks_changed_from(changed_from);
    m_viewer->set_scroll(scroll);
    m_viewer->scroll_x = sideways;
    m_frame_wanted = true;
}

void App::show_preview(OpenDocument& document, TabBlocks blocks)
{
    document.blocks = std::move(blocks);
    if (&document == current_document())
        reshow_blocks(); // else shown at its own scroll when it becomes current
}

void App::reload_document(int32_t index)
{
    if (!valid_index(m_documents, index))
        return;
    OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    if (document.text.loaded && document.text.dirty) {
        show_notice(changed_on_disk_notice(document.title));
        return;
    }
    if (document.reloading) {
        document.reload_again = true;
        return;
    }
    std::error_code error;
    if (const std::uintmax_t size = std::filesystem::file_size(document.path, error); !error && off_loop(size))
        return reload_off_loop(index);
    auto parsed = read_document(document.path, document.text.loaded);
    if (!parsed)
        return;
    apply_reload(document, std::move(*parsed));
}

void App::apply_reload(OpenDocument& document, ParsedDocument parsed)
{
    document.blocks_file_hash = parsed.hash;
    document.file_bytes = parsed.bytes;
    if (document.text.loaded && parsed.text) {
        document.text.set_text(std::move(*parsed.text));
        document.blocks_edit = document.text.edit_count;
        m_editor.invalidate();
    }
    // A file may be damaged until a save of it succeeds whole: another program's change says nothing
    // of that, so the mark stays as the file's record says.
    const std::optional<FileId> file = file_id(document.path);
    if (const bool damaged = file && m_first_kept.contains(*file); document.may_be_damaged != damaged) {
        document.may_be_damaged = damaged;
        set_label(document);
    }
    TabBlocks old = document.blocks;
    show_preview(document, std::make_shared<std::vector<Block>>(std::move(parsed.blocks)));
    // Freeing the blocks of a large document takes longer than a frame.
    if (off_loop(parsed.bytes))
        m_work.discard(std::move(old));
}

}
