// The application object: one window, its renderer, the viewer, the Markdown parser, the editor
// pane and the open documents (one per tab). main() makes it with create() and calls run(). Everything runs on the main
// thread; the only outside threads are the file dialog's, whose answer is queued and picked up by the frame loop, the
// waker's, which only wakes the loop when the instance socket or inotify has something to read, the preview
// parser's, which parses the edited text once typing pauses and hands its blocks back to the loop, a save's,
// which gathers one tab's text and writes it while the loop draws, the keys meant for that tab held until it is done,
// and the work queue's, which reads, parses and wraps large documents (to open, reload, edit or print them) and
// hands the result back to the loop, which swaps it in unless the tab changed meanwhile.
#pragma once

#include "tenopenno/close_question.hpp"
#include "tenopenno/document.hpp"
#include "tenopenno/document_file.hpp"
#include "tenopenno/document_view.hpp"
#include "tenopenno/editor_view.hpp"
#include "tenopenno/fd_waker.hpp"
#include "tenopenno/file_identity.hpp"
#include "tenopenno/file_watch.hpp"
#include "tenopenno/instance_socket.hpp"
#include "tenopenno/kept_text.hpp"
#include "tenopenno/markdown_parser.hpp"
#include "tenopenno/notice_line.hpp"
#include "tenopenno/preview_parser.hpp"
#include "tenopenno/save_worker.hpp"
#include "tenopenno/tab_strip.hpp"
#include "tenopenno/text_buffer.hpp"
#include "tenopenno/text_texture.hpp"
#include "tenopenno/view_mode.hpp"
#include "tenopenno/window_layout.hpp"
#include "tenopenno/work_queue.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

// A tab's blocks: shared with the viewer while the tab is shown, and changed in place by a preview
// when nothing else reads them.
using TabBlocks = std::shared_ptr<std::vector<Block>>;

// One open file, one tab.
struct OpenDocument {
    uint64_t id = 0;   // names the tab to a preview parse, which may end after the tab closed
    std::string path;  // as given to open_document, never normalised
    std::string title; // the part after the last separator; for a kept old text, whose it is
    std::string label; // what its tab shows: the title, and that the file may be damaged
    TabBlocks blocks;
    // What the blocks were made from: the buffer at this edit, once the buffer is loaded; before,
    // the file's bytes with this hash (the buffer read later may hold newer bytes).
    uint64_t blocks_edit = 0;
    std::size_t blocks_file_hash = 0;
    float saved_scroll = 0; // the viewer's scroll while another tab is shown
    TextTexture title_texture;
    // The title cut to fit a narrowed tab, and the room and end kept it was cut for.
    TextTexture fitted_title;
    float fitted_room = -1;
    std::size_t fitted_end = 0;
    TextBuffer text;
    // Why the file could not be read into the editor; the buffer then stays unloaded and takes no
    // edits, so nothing typed can pass for the file's text.
    std::string unreadable;
    WatchedFile disk; // the file's watch and pending reload
    // A save of the file could not be put back, or never finished: its tab says so until it is
    // saved or reloaded.
    bool may_be_damaged = false;
    // An old text the program kept for a save that failed: never written, saving it asks where.
    bool kept_copy = false;
    // The size of the file when it was last read, to tell whether its next read or print takes long.
    std::size_t file_bytes = 0;
    // Off the frame loop: the file is being read into the editor's buffer; it is being reloaded,
    // and a change seen meanwhile reloads it again once that is done.
    bool loading = false;
    bool reloading = false;
    bool reload_again = false;

    // The buffer was edited since the blocks were made: they are not what it holds.
    bool blocks_stale() const { return text.loaded && blocks_edit != text.edit_count; }
    // Said after a notice that its text was not written, when there are edits to keep.
    std::string_view unsaved_note() const { return text.dirty ? "; the edits are kept, unsaved" : ""; }
};

// A file read and parsed (off the frame loop or on it).
struct ParsedDocument {
    std::vector<Block> blocks;
    std::size_t hash = 0;  // of the bytes the blocks were made from
    std::size_t bytes = 0; // their size
    // Those bytes as the editor's lines, when they were asked for.
    std::optional<LoadedText> text;
};

// Reads the file at `path` and parses it; `with_text` keeps its bytes as the editor's lines too. An
// error says why it could not be read or parsed; a parse stopped by `stop` is one.
[[nodiscard]] std::expected<ParsedDocument, std::string> read_document(const std::string& path, bool with_text,
    const std::atomic<bool>* stop = nullptr);

// A place chosen in the save dialog for a tab's text.
struct SaveAsAnswer {
    uint64_t document = 0; // the tab's id
    std::string path;
};

// A dialog that could not be shown: why, and whose text it was to save (none: the open dialog).
struct DialogFailure {
    std::optional<uint64_t> document;
    std::string reason;
};

// Paths chosen in the open and save dialogs, handed from the dialog's thread to the frame loop.
// Shared, so that a dialog answering after the window is gone writes into a live object.
struct DialogInbox {
    std::mutex mutex;
    std::vector<std::string> paths;
    std::vector<SaveAsAnswer> save_as;
    std::vector<DialogFailure> failures;
    bool showing = false; // one dialog at a time: Ctrl+O while one is up starts no other
};

class App {
    // First of the members, so that they go last: the renderer after every texture it made, then
    // its window.
    WindowPtr m_window;
    RendererPtr m_renderer;

public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The window with its renderer and fonts, showing `files` in `mode` (those that cannot be
    // opened are told in the window); an error says what could not be set up. SDL and SDL_ttf
    // must be initialised first and outlive the application.
    [[nodiscard]] static std::expected<std::unique_ptr<App>, std::string> create(const std::vector<std::string>& files,
        ViewMode mode = ViewMode::Viewer, std::string update_version = {});
    void run();
    // One pass of the frame loop: waits for an event or the next timer, handles what came and
    // draws a frame only when something changed. False once the loop is to end.
    bool run_frame();
    // How long the loop may sleep: until the caret blinks, the preview is due or the notice goes;
    // 0 while something is still being drawn, at most the idle wait.
    int32_t wait_timeout() const;
    void render();

    void handle_event(const SDL_Event& event);
    void set_mode(ViewMode new_mode);

    // Opens files in tabs (or shows the tab that holds one already, reached by any of its names);
    // the ones that cannot be opened are told, with the reason, in one notice.
    void open_document(const std::string& path);
    void open_documents(const std::vector<std::string>& paths);
    void close_tab(int32_t index);
    // Immediate: parses the current buffer and shows it now; else the preview follows once typing
    // has paused, parsed off the frame loop.
    void refresh_preview(bool immediate);
    // A preview is due after the pause or for a tab shown with stale blocks, or its parse (or its
    // result) is still out.
    bool preview_pending() const { return m_preview_deadline != 0 || m_preview.pending() || preview_due(); }
    // The preview's parse has been handed to its worker and not yet taken back.
    bool preview_parsing() const { return m_preview.pending(); }

    // Auto-reload. `now` is SDL's ticks; tests pass their own.
    void poll_file_watch(uint64_t now);
    void process_reload_deadlines(uint64_t now);

    // What the window shows, for the program, tests and benchmarks.
    SDL_Window* window() const { return m_window.get(); }
    SDL_Renderer* renderer() const { return m_renderer.get(); }
    bool running() const { return m_running; }
    ViewMode mode() const { return m_mode; }
    const std::vector<OpenDocument>& documents() const { return m_documents; }
    // The tabs as last drawn; empty while the tab bar is hidden.
    const std::vector<TabRect>& tabs() const { return m_tabs; }
    int32_t current_index() const { return m_current; }
    OpenDocument* current_document();
    DocumentView& viewer() { return *m_viewer; }
    EditorView& editor() { return m_editor; }
    // The line at the bottom of the window, empty when none.
    const std::string& notice() const { return m_notices.text(); }
    // The notice as drawn in a window `width` wide: one line, or more when it would not fit.
    std::vector<std::string> notice_lines(int32_t width) const;
    // The unsaved-edits question on screen; null when none.
    const CloseQuestion* close_question() const { return m_pending_close ? &m_pending_close->question : nullptr; }
    const InstanceServer& instance_server() const { return m_instance_server; }
    // "Saving a.md…", on screen while a long save runs; empty otherwise.
    const std::string& saving() const { return m_saving; }
    // What the window says it is doing: a long save, else work off the frame loop that has taken a
    // moment ("Opening a.md…", "Reloading a.md…"); empty when nothing.
    const std::string& doing() const { return m_doing; }
    // Work handed to the work queue is not yet done and swapped in, or the shown tab's editor waits
    // for it.
    bool work_pending() const { return m_work.pending() || editor_waits(); }
    // Tests: the work queue's worker calls `hold` before each job; work on texts of `bytes` and
    // more goes to it (1 MB, about a frame's work, unless told).
    void set_work_hold(std::function<void()> hold) { m_work.set_hold(std::move(hold)); }
    void set_work_from_bytes(std::size_t bytes) { m_work_from_bytes = bytes; }
    // A save is being written or waits its turn.
    bool saves_pending() const { return m_save || !m_save_queue.empty(); }
    // The writes of saves that rewrite a file in place; tests give one that fails part-way.
    void set_save_writes(PositionedWrite write_at) { m_save_setup.write_at = std::move(write_at); }
    // Frame pacing: a frame is drawn only when wanted; counted for tests and benchmarks.
    uint64_t frames_drawn() const { return m_frames_drawn; }
    void want_frame() { m_frame_wanted = true; }
    void set_idle_wait_ms(int32_t wait) { m_idle_wait_ms = wait; }

private:
    App();
    [[nodiscard]] std::expected<void, std::string> start(const std::vector<std::string>& files);

    // What becomes of a tab once its save is written.
    enum class AfterSave {
        Stay,
        CloseIfSaved, // the close question was answered Save
        AskToClose,   // the tab was closed while it was being saved: closed, or asked about if that failed
    };
    // A tab's text to be written to `path`: its own file, or for Save As the one chosen.
    struct SaveRequest {
        uint64_t document = 0;
        std::string path;
        bool save_as = false;
        AfterSave after = AfterSave::Stay;
    };
    // Kept texts whose record stays until their notice has been seen.
    struct UntoldText {
        KeptText record;
        std::string notice;
        uint64_t on_screen_since = 0; // the tick of the first frame of the notice's current showing
    };
    // The save being written on its worker, and what it holds meanwhile.
    struct RunningSave {
        SaveRequest request;
        std::string name;           // the file's name, for the notices
        uint64_t started = 0;       // SDL ticks
        std::optional<FileId> file; // the file written, as it was before the write
        uint64_t edit = 0;          // the buffer's edit whose text is written
        // The record of the old text a failed save of the file kept: made for this save, or taken
        // from the kept texts whose notice is not yet seen (and given back with the new notice).
        std::optional<KeptText> old_text;
        std::optional<std::string> untold_notice;
        std::vector<uint64_t> other_tabs;   // tabs showing the file a Save As writes, closed after it
        std::unique_ptr<SaveWorker> worker; // last: gone (joined) before the record it writes with
    };
    // What the user typed for a tab being saved, in order, handled once it is written.
    struct HeldInput {
        SDL_Event event;
        std::string text; // a text input's, which SDL frees
    };
    enum class QuitAfterSaves { No, IfAllSaved, Ask };
    // What the window says of work off the frame loop, once it has run a moment.
    struct WorkNote {
        uint64_t id = 0;
        std::string text;
        uint64_t started = 0;
    };
    // The files asked for in one go, some opened off the frame loop: the failures told together once
    // all are done.
    struct OpenBatch {
        std::string failures;
        int32_t waiting = 0;
    };
    // A copy of the viewer's selection under way, a slice a frame.
    struct ViewerCopy {
        DocumentView::SelectionCopy copy;
        uint64_t note = 0;
        bool sliced = false;
    };
    // A full wrap of the shown tab's text asked of the work queue.
    struct WrapKey {
        uint64_t document = 0;
        uint64_t splices = 0;
        int32_t columns = 0;

        friend bool operator==(const WrapKey&, const WrapKey&) = default;
    };

    void switch_to_tab(int32_t index);
    void save_current();
    // Saves one document's buffer to its file (off the frame loop; a failure is told in the notice
    // line). A kept old text is not written: the user is asked where its text goes.
    void save_document(int32_t index, AfterSave after = AfterSave::Stay);
    // Queues a save and starts it when no other runs; one asked for again while it waits or runs
    // is that one.
    void request_save(SaveRequest request);
    // Starts the queued saves in turn until one runs; then, with none left, what waited for them.
    void start_next_save();
    // Starts writing a tab's buffer to the request's path, holding the first kept text of a file a
    // failed save may have damaged as its old text; false (told) when the save cannot start.
    bool begin_save(const SaveRequest& request);
    // The running save's result taken back on the frame loop, once its worker is done.
    void take_finished_save();
    // Tells a save's result and keeps what it kept; true when the text was written whole.
    bool conclude_save(RunningSave& save, std::expected<void, SaveFailure>& written);
    // A save of this tab is running or waits.
    bool save_pending_for(uint64_t document) const;
    // A tab closed while it is being saved: closed once written, or asked about if that failed.
    void close_once_saved(uint64_t document);
    // A save's worker is still reading the tab's buffer: meanwhile no tab opens or closes (the
    // buffer stays where it is) and nothing changes its text.
    bool gathering_text() const { return m_save && !m_save->worker->has_bytes(); }
    // Whether `event` must wait: keys, text and clicks while a save gathers its text, and keys and
    // text for the editor of a tab being saved.
    bool must_hold(const SDL_Event& event) const;
    // Holds `event` when it must wait, or when input waits before it (so that it is handled in the
    // order given): true when held.
    bool hold_while_saving(const SDL_Event& event);
    // Handles the input held, in order, up to the first that must still wait.
    void replay_held_input();
    // A tab's text written to its file: no reload pending, the watch on the file now at the path.
    void document_saved(int32_t index);
    void ask_where_to_save(int32_t index);
    // The tab's text to be written where the user chose; once it is, the tab shows that file
    // (document_saved_as), and the tabs that showed it close.
    void save_as(int32_t index, const std::string& path);
    void document_saved_as(int32_t index, const std::string& path);
    // Marks the tabs of `file` as maybe damaged, or as whole again.
    void mark_damaged(const FileId& file, bool damaged);
    void set_label(OpenDocument& document);
    // The files earlier runs left maybe damaged, with their old texts.
    void load_damaged_files();
    // Remembers, here and across runs, that `file` (saved as `document`) may be damaged and that
    // `text` is its old text; the first text kept stays.
    void remember_damaged_file(const FileId& file, const std::string& document, const std::filesystem::path& text);
    // The file was saved whole: forgotten as damaged.
    void forget_damaged_file(const FileId& file);
    // The records of kept texts whose notice the user has read (on screen a few seconds) or acted
    // on (`acted`: a key or a click while it shows) go: the user has been told.
    void tell_untold(uint64_t now, bool acted);
    // Notes which untold notices the frame just drawn shows.
    void note_untold_on_screen(bool notice_drawn, uint64_t now);
    bool is_kept_text(const std::string& path) const;
    // The document a kept text at `path` was kept for; empty when not known.
    std::string kept_document_of(const std::string& path) const;
    // Closing a tab or the window asks first when edits would be lost.
    void request_close_tab(int32_t index);
    void request_quit();
    void answer_close(CloseAnswer answer);
    // A line at the bottom of the window for a few seconds (also logged).
    void show_notice(std::string text);
    // A line at the bottom of the window until the user acts; logged, as `log` when given.
    void hold_notice(std::string text, const std::string& log = {});
    // Reads a tab's file into its editor buffer: off the frame loop when it is large.
    void load_editor_buffer(int32_t index);
    void load_editor_off_loop(int32_t index);
    // The file could not be read into the editor: the tab says why.
    void cannot_edit(OpenDocument& document, const std::string& why);
    // The file's bytes, with this hash, as the tab's editor buffer.
    void take_editor_text(OpenDocument& document, LoadedText text, std::size_t hash);
    // The shown tab's blocks are stale and no parse of its text is out, nor a pause under way.
    bool preview_due() const;
    void maybe_refresh_preview();
    // Gives the worker's change of the blocks to the tab it was asked for, unless its buffer
    // changed since.
    void take_preview();
    // The change made to a tab's blocks: in place when nothing else reads them (the viewer is told
    // from which block on they changed), else to a copy.
    void apply_preview(OpenDocument& document, BlockPatch patch);
    // A tab's new blocks; the shown tab's go to the viewer without moving it.
    void show_preview(OpenDocument& document, TabBlocks blocks);
    // The shown tab's blocks go to the viewer again, which stays where it was: all of them, or,
    // when they were changed in place, those from block `changed_from` on.
    static constexpr std::size_t all_blocks = SIZE_MAX;
    void reshow_blocks(std::size_t changed_from = all_blocks);
    void reload_document(int32_t index);
    // Saves that never finished, their program stopped half-way: each is told, its kept old text
    // shown in a tab.
    void tell_abandoned_texts();
    // Ctrl+P: the current document as an HTML page in the browser; a large one's page is made off
    // the frame loop.
    void print_current();
    void print_off_loop(const OpenDocument& document, const std::string& page);
    // Opens the page written to `page` in the browser.
    void open_print_page(const std::string& page);

    // The single-instance socket: files handed over by a later launch.
    void start_instance_server();
    void poll_instance_server(uint64_t now);
    void stop_instance_server();

    void watch_document(int32_t index);
    void unwatch_document(int32_t index);

    int32_t tab_bar_height() const;
    SDL_FRect editor_rect() const;
    SDL_FRect viewer_rect() const;
    void draw_tab_bar(int32_t width);
    // The title drawn in a tab with `room` pixels for it: whole, or cut around an ellipsis with
    // the end that tells it apart from the other tabs' `titles`.
    const TextTexture& tab_title(OpenDocument& document, float room, const std::vector<std::string_view>& titles);
    int32_t tab_at(float x, float y) const;
    bool tab_close_hit(int32_t index, float x, float y) const;
    void draw_splitter(const SDL_FRect& rect);
    void draw_edit_button(const SDL_FRect& rect);
    void update_title();
    void show_open_dialog();
    void take_dialog_answers();
    bool has_unsaved_edits() const;

    PaneLayout panes() const;
    // Opens a file in a tab, off the frame loop when it is large or other opens are out (their
    // failures then go to `batch`, or a notice of their own); an error says why it could not.
    [[nodiscard]] std::expected<void, std::string> try_open_document(const std::string& path,
        const std::shared_ptr<OpenBatch>& batch = {});
    // Shows the tab that holds `path` already, by that name or another: true when there is one.
    bool show_open_tab(const std::string& path);
    // A new tab for the file at `path` read as `parsed`.
    void add_document(const std::string& path, ParsedDocument parsed);
    void open_off_loop(const std::string& path, const std::shared_ptr<OpenBatch>& batch);
    void tell_open_failures(const OpenBatch& batch);
    // Runs `make` on the work queue and hands what it made, or why it could not, to `use` on the
    // frame loop; the window says `doing` meanwhile once it has taken a moment
    // (work_off_loop.hpp).
    template <typename Make, typename Use>
    void work_off_loop(std::string doing, Make make, Use use);
    uint64_t note_work(std::string text);
    void end_work_note(uint64_t id);
    // What the window says it does, now.
    void update_doing(uint64_t now);
    // A text of `bytes` takes longer than a frame to read, parse or wrap.
    bool off_loop(std::size_t bytes) const { return bytes >= m_work_from_bytes; }
    // The size of a tab's text: its buffer's, else its file's when last read.
    static std::size_t text_bytes(const OpenDocument& document);
    // The shown tab's editor cannot take input yet: its text is being read, or a large one wrapped.
    bool editor_waits() const;
    // Asks the work queue to wrap the shown tab's large text at the editor's width when it needs it.
    void wrap_editor_off_loop();
    void reload_off_loop(int32_t index);
    // Applies a reload's result to its tab.
    void apply_reload(OpenDocument& document, ParsedDocument parsed);
    void draw_pane_text(const std::string& text, const SDL_FRect& pane);
    // Ctrl+C in the viewer: the selection's text on the clipboard. A large selection is read a
    // slice a frame (its blocks laid out again to be read), so the window answers meanwhile; the
    // copy is dropped, and told, when the document or its layout changes before it is done.
    void copy_viewer_selection();
    void go_on_copying();
    // Shows the current document at its own scroll (steps shared by switching and closing).
    void show_current_document();
    // Puts the watch back on a document's path (a new file may be there); true when watched.
    bool rewatch_document(int32_t index, uint64_t now);
    // The earliest reload or re-watch that is due, 0 when none.
    uint64_t next_watch_deadline() const;
    void handle_key(const SDL_KeyboardEvent& key);
    void handle_viewer_key(const SDL_KeyboardEvent& key);
    void handle_press(const SDL_MouseButtonEvent& button);
    void handle_release(const SDL_Event& event);
    void handle_motion(const SDL_Event& event);
    void handle_wheel(const SDL_Event& event);
    void send_to_editor(const SDL_Event& event);
    void quit_unless_unsaved();
    void handle_question_event(const SDL_Event& event);
    void draw_question(int32_t width, int32_t height);
    // Draws the notice (or that a save is under way); true when the notice line's text was drawn.
    bool draw_notice(int32_t width, int32_t height);
    // How high the notice's bar is in a window `width` wide; 0 when none is shown.
    float notice_bar_height(int32_t width) const;

    static constexpr double layout_budget_ms = 10;
    // How long a notice must be on screen to count as read.
    static constexpr uint64_t notice_read_ms = 3000;
    // A save that takes longer than this says so on screen.
    static constexpr uint64_t saving_told_after_ms = 150;

    bool m_running = false;
    std::string m_fonts_dir;
    std::unique_ptr<DocumentView> m_viewer;
    MarkdownParser m_parser;
    EditorView m_editor;
    ViewMode m_mode = ViewMode::Viewer;
    float m_split_ratio = 0.5f;
    bool m_splitter_dragging = false;
    bool m_edit_button_hover = false;
    uint64_t m_preview_deadline = 0;
    PreviewParser m_preview;
    WorkQueue m_work;
    std::size_t m_work_from_bytes = std::size_t { 1 } << 20;
    std::vector<WorkNote> m_work_notes;
    uint64_t m_next_note = 1;
    std::string m_doing;
    int32_t m_opening = 0; // opens out on the work queue
    std::optional<WrapKey> m_wrap_asked;
    std::optional<ViewerCopy> m_copy;
    PreviewKey m_preview_asked; // the newest request handed to the worker
    uint64_t m_next_document_id = 1;
    std::vector<OpenDocument> m_documents;
    int32_t m_current = -1;
    FontPtr m_ui_font;
    std::vector<TabRect> m_tabs;
    // The strip follows the current tab until the wheel moves it; then it stays where the wheel
    // left it until another tab is shown.
    StripScroll m_strip_scroll = StripScroll::FollowCurrent;
    float m_wheel_shift = 0;
    std::string m_update_version;
    InstanceServer m_instance_server;
    Inotify m_file_watch;
    FdWaker m_waker;
    std::shared_ptr<DialogInbox> m_dialog_inbox = std::make_shared<DialogInbox>();
    // The unsaved-edits question on screen and what answering it closes: a tab, or the window.
    struct PendingClose {
        CloseQuestion question;
        int32_t tab = -1; // -1: the window
    };
    std::optional<PendingClose> m_pending_close;
    // A key pressed while the question showed was its answer: the text input that follows its key
    // press goes nowhere, so no editor gets the letter.
    bool m_drop_text_of_answer = false;
    NoticeLine m_notices;
    std::string m_saving;
    SaveSetup m_save_setup;
    std::unique_ptr<RunningSave> m_save;
    std::deque<SaveRequest> m_save_queue;
    std::deque<HeldInput> m_held_input;
    bool m_replaying = false;
    QuitAfterSaves m_quit_after_saves = QuitAfterSaves::No;
    bool m_quit_after_input = false; // a quit waits for the input held for work off the frame loop
    std::vector<UntoldText> m_untold;
    // The files a failed save may have damaged and the old text first kept for each: until a save
    // of the file succeeds whole, through any of its names, that text stays its old text. Also
    // recorded in the kept texts' folder for later runs.
    std::map<FileId, std::filesystem::path> m_first_kept;
    // The documents of the kept texts known (by document_key of the text), to name their tabs.
    std::map<std::string, std::string> m_kept_documents;
    bool m_frame_wanted = true;
    uint64_t m_caret_phase = 0; // the caret's blink half-period last drawn
    uint64_t m_frames_drawn = 0;
    int32_t m_idle_wait_ms = 1000;
};

}
