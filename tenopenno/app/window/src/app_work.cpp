// Large documents off the frame loop: opening one, reading it into the editor and wrapping its
// lines, reloading it, each on the work queue while the loop draws; the step that takes the result
// swaps it in unless its tab changed meanwhile, and asks again when it is out of date. What the
// window says of that work meanwhile.
#include "tenopenno/app.hpp"

#include "document_paths.hpp"
#include "work_off_loop.hpp"

#include "teno_base/memory.hpp"

#include <algorithm>

namespace tenopenno {
namespace {

std::size_t file_hash(std::string_view bytes) { return std::hash<std::string_view> {}(bytes); }

// The file's bytes and their hash, as the editor's lines.
struct EditorText {
    LoadedText text;
    std::size_t hash = 0;
};

}

std::expected<ParsedDocument, std::string> read_document(const std::string& path, bool with_text,
    const std::atomic<bool>* stop)
{
    ParsedDocument parsed;
    {
        auto bytes = read_document_file(path);
        if (!bytes)
            return std::unexpected(bytes.error());
        // Room for the parser's padding now, while the bytes are all there is: made during the
        // parse, it would double them beside the blocks.
        bytes->reserve(bytes->size() + MarkdownParser::padding);
        if (!MarkdownParser {}.parse_in_place(*bytes, &parsed.blocks, stop))
            return std::unexpected(std::string("not readable as Markdown"));
        parsed.hash = file_hash(*bytes);
        parsed.bytes = bytes->size();
        if (with_text)
            parsed.text.emplace(std::move(*bytes));
    }
    // The file's bytes and md4c's own memory go back, rather than stay resident beside the editor.
    teno_base::memory::give_back_freed_memory();
    return parsed;
}

uint64_t App::note_work(std::string text)
{
    const uint64_t id = m_next_note++;
    m_work_notes.push_back({ id, std::move(text), SDL_GetTicks() });
    return id;
}

void App::end_work_note(uint64_t id)
{
    std::erase_if(m_work_notes, [&](const WorkNote& note) { return note.id == id; });
    m_frame_wanted = true;
}

void App::update_doing(uint64_t now)
{
    std::string doing = m_saving;
    for (const WorkNote& note : m_work_notes)
        if (doing.empty() && now >= note.started + saving_told_after_ms)
            doing = note.text;
    if (doing != m_doing) {
        m_doing = std::move(doing);
        m_frame_wanted = true;
    }
}

std::size_t App::text_bytes(const OpenDocument& document)
{
    if (!document.text.loaded)
        return document.file_bytes;
    std::size_t bytes = 0;
    for (const auto& chunk : document.text.chunks())
        bytes += chunk->end - chunk->begin;
    return bytes;
}

bool App::editor_waits() const
{
    if (m_mode != ViewMode::Editor || m_current < 0 || m_current >= static_cast<int32_t>(m_documents.size()))
        return false;
    const OpenDocument& document = m_documents[static_cast<std::size_t>(m_current)];
    if (document.loading)
        return true;
    return document.text.loaded && off_loop(text_bytes(document))
        && m_editor.full_wrap_needed(document.text, editor_rect());
}

void App::open_off_loop(const std::string& path, const std::shared_ptr<OpenBatch>& batch)
{
    ++m_opening;
    if (batch)
        ++batch->waiting;
    work_off_loop(
        "Opening " + title_from_path(path) + "\u2026",
        [path](const std::atomic<bool>& stop) { return read_document(path, false, &stop); },
        [this, path, batch](std::expected<ParsedDocument, std::string> parsed) {
            --m_opening;
            // Opened meanwhile, by this name or another: its tab is shown.
            if (parsed && show_open_tab(path))
                m_work.discard(std::move(*parsed));
            else if (parsed)
                add_document(path, std::move(*parsed));
            else if (batch)
                batch->failures += (batch->failures.empty() ? "" : "; ") + path + ": " + parsed.error();
            else
                show_notice("Could not open " + path + ": " + parsed.error());
            if (batch && --batch->waiting == 0)
                tell_open_failures(*batch);
        });
}

void App::load_editor_off_loop(int32_t index)
{
    OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    document.loading = true;
    m_frame_wanted = true;
    work_off_loop(
        "Opening " + document.title + "\u2026",
        [path = document.path](const std::atomic<bool>&) -> std::expected<EditorText, std::string> {
            auto bytes = read_document_file(path);
            if (!bytes)
                return std::unexpected(bytes.error());
            const std::size_t hash = file_hash(*bytes);
            EditorText made { LoadedText(std::move(*bytes)), hash };
            teno_base::memory::give_back_freed_memory();
            return made;
        },
        [this, id = document.id](std::expected<EditorText, std::string> made) {
            const auto it = std::ranges::find(m_documents, id, &OpenDocument::id);
            if (it == m_documents.end()) {
                if (made)
                    m_work.discard(std::move(*made));
                return;
            }
            it->loading = false;
            m_frame_wanted = true;
            if (!made)
                return cannot_edit(*it, made.error());
            take_editor_text(*it, std::move(made->text), made->hash);
        });
}

// A full wrap of a large text is asked for once per text and width; a result that is out of date
// when it comes (the text or the width changed) is dropped, and the next frame asks again.
void App::wrap_editor_off_loop()
{
    if (!editor_waits() || current_document()->loading)
        return;
    const OpenDocument& document = *current_document();
    const WrapKey key { document.id, document.text.splice_count,
        m_editor.full_wrap_needed(document.text, editor_rect()).value_or(0) };
    if (m_wrap_asked == key)
        return;
    m_wrap_asked = key;
    work_off_loop(
        "Laying out " + document.title + "\u2026",
        [lines = document.text.chunks(), columns = key.columns](
            const std::atomic<bool>& stop) -> std::expected<std::vector<int32_t>, std::string> {
            return EditorView::rows_of_lines(lines, columns, &stop);
        },
        [this, key](std::expected<std::vector<int32_t>, std::string> rows) {
            if (m_wrap_asked == key)
                m_wrap_asked.reset();
            m_frame_wanted = true;
            const OpenDocument* shown = m_mode == ViewMode::Editor ? current_document() : nullptr;
            if (!rows || !shown || shown->id != key.document || shown->text.splice_count != key.splices
                || m_editor.full_wrap_needed(shown->text, editor_rect()) != key.columns)
                return;
            m_editor.adopt_rows(shown->text, key.columns, std::move(*rows));
        });
}

// The tab's text is read again (and its editor's, when loaded); the result is dropped when the
// buffer was loaded or edited meanwhile, and then read again unless it holds edits (which are
// kept, and the change told) or is being saved (the save writes what it holds).
void App::reload_off_loop(int32_t index)
{
    OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    document.reloading = true;
    const bool with_text = document.text.loaded;
    work_off_loop(
        "Reloading " + document.title + "\u2026",
        [path = document.path, with_text](
            const std::atomic<bool>& stop) { return read_document(path, with_text, &stop); },
        [this, id = document.id, with_text, edit = document.text.edit_count](
            std::expected<ParsedDocument, std::string> parsed) {
            const auto it = std::ranges::find(m_documents, id, &OpenDocument::id);
            if (it == m_documents.end()) {
                if (parsed)
                    m_work.discard(std::move(*parsed));
                return;
            }
            OpenDocument& document = *it;
            document.reloading = false;
            bool again = std::exchange(document.reload_again, false);
            const bool same = document.text.loaded == with_text && document.text.edit_count == edit;
            if (parsed && same && !save_pending_for(id)) {
                apply_reload(document, std::move(*parsed));
            } else if (parsed) {
                m_work.discard(std::move(*parsed));
                again = again || !save_pending_for(id);
            }
            if (again)
                reload_document(static_cast<int32_t>(it - m_documents.begin()));
        });
}

}
