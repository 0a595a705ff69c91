// viewer-bench generate BYTES OUT.md: writes a deterministic mixed Markdown document of about BYTES.
// viewer-bench generate-case KIND BYTES OUT.md: a hostile document (word, brackets, opens, entities,
// backticks), one long line of words (line), one paragraph of "*a" repeated, a run of one letter
// for every two bytes (stars), one large code block (code), a table of 5,000 columns (table,
// whatever BYTES), plain paragraphs under headings (prose), lists, tables and code only
// (structured) or paragraphs with inline markup every few words (inline).
// viewer-bench app FILE [idle-editor]: the program's window on FILE (needs a display), see measure_app.
// viewer-bench app-large [FILE]: the window's memory and idle CPU on a large FILE, see measure_large.
// viewer-bench app-work FILE COPY [on-loop]: the longest gap between frames while the window works
// on FILE, see measure_work.
// viewer-bench measure FILE: parses FILE, lays it out and draws the first frame with the software
// renderer (900 x 700), then again after a width change, and prints one line of key=value pairs:
// parse_ms, first_frame_ms (layout + first frame), relayout_ms, pieces, textures, texture_mb,
// peak_rss_mb.
#include "tenopenno/app.hpp"
#include "tenopenno/document_view.hpp"
#include "tenopenno/markdown_parser.hpp"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <string>
#include <vector>

namespace {

double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Words drawn from a Zipf-like distribution over a vocabulary of made-up words, so that a few words
// repeat a lot and many appear rarely, as in real text.
class Words {
public:
    explicit Words(std::mt19937& random) : m_random(random)
    {
        const char* syllables[] = { "ka", "lo", "mi", "ter", "an", "so", "ve", "ri", "dun", "pe", "ul", "os", "ne",
            "ta" };
        for (int i = 0; i < 6000; ++i) {
            std::string word;
            int n = 1 + i % 3 + (i % 7 == 0);
            int k = i;
            for (int s = 0; s < n; ++s) {
                word += syllables[k % 14];
                k = k / 14 + s * 5 + i;
            }
            if (i % 11 == 0)
                word += std::to_string(i % 100);
            m_vocabulary.push_back(word);
            m_weights.push_back(1.0 / double(i + 1));
        }
        m_pick = std::discrete_distribution<int>(m_weights.begin(), m_weights.end());
    }
    const std::string& next() { return m_vocabulary[std::size_t(m_pick(m_random))]; }
    std::string sentence(int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i) {
            if (i)
                out += ' ';
            out += next();
        }
        return out;
    }

private:
    std::mt19937& m_random;
    std::vector<std::string> m_vocabulary;
    std::vector<double> m_weights;
    std::discrete_distribution<int> m_pick;
};

int generate(std::size_t bytes, const char* path)
{
    std::mt19937 random(12345);
    Words words(random);
    std::string doc;
    int section = 0;
    while (doc.size() < bytes) {
        ++section;
        doc += "## " + words.sentence(3) + " " + std::to_string(section) + "\n\n";
        for (int p = 0; p < 3; ++p) {
            doc += words.sentence(20) + " **" + words.sentence(2) + "** and `" + words.next() + "()` with *"
                + words.sentence(3) + "* and a [link](https://example.org/" + words.next() + ") " + words.sentence(25)
                + ".\n\n";
        }
        for (int i = 0; i < 4; ++i)
            doc += std::string(i == 3 ? "  " : "") + "- " + words.sentence(8) + "\n";
        doc += "\n1. " + words.sentence(6) + "\n2. " + words.sentence(6) + "\n\n";
        doc += "> " + words.sentence(18) + "\n\n";
        if (section % 2 == 0) {
            doc += "| name | kind | value |\n|---|:-:|--:|\n";
            for (int r = 0; r < 4; ++r)
                doc +=
                    "| " + words.next() + " | " + words.sentence(2) + " | " + std::to_string(r * 37 + section) + " |\n";
            doc += "\n";
        }
        if (section % 3 == 0) {
            doc += "```python\n";
            for (int l = 0; l < 6; ++l)
                doc += "def " + words.next() + "(x, y):\n    return x + " + std::to_string(l) + "  # " + words.next()
                    + "\n";
            doc += "```\n\n";
        }
        if (section % 5 == 0)
            doc += "<p align=\"center\"><b>" + words.sentence(4) + "</b> <span style=\"color:red\">" + words.next()
                + "</span></p>\n\n---\n\n";
    }
    std::ofstream out(path, std::ios::binary);
    out << doc;
    return out ? 0 : 1;
}

// A word of a paragraph wrapped at 80 columns, as Markdown is usually written; `column` is where
// its line has got to.
void append_wrapped(std::string& doc, std::size_t& column, const std::string& word)
{
    if (column > 0 && column + 1 + word.size() > 80) {
        doc += '\n';
        column = 0;
    } else if (column > 0) {
        doc += ' ';
        ++column;
    }
    doc += word;
    column += word.size();
}

// Hostile documents that once took the layout minutes: one unbroken word, unclosed link openings,
// lone brackets, entities and runs of backticks of changing length, each about `bytes` long.
int generate_case(const std::string& kind, std::size_t bytes, const char* path)
{
    std::string doc;
    doc.reserve(bytes + 64);
    if (kind == "word") {
        doc.assign(bytes, 'w');
    } else if (kind == "line") {
        // One line of prose words without a break: the editor wraps it into thousands of rows.
        for (int k = 0; doc.size() < bytes; ++k)
            doc += "word" + std::to_string(k % 997) + " ";
    } else if (kind == "prose") {
        // Plain paragraphs under headings, wrapped at 80 columns as Markdown is usually written.
        std::mt19937 random(4242);
        Words words(random);
        for (int section = 1; doc.size() < bytes; ++section) {
            doc += "## " + words.sentence(4) + " " + std::to_string(section) + "\n\n";
            for (int p = 0; p < 5; ++p) {
                std::size_t column = 0;
                for (int w = 0; w < 90 + (section * 7 + p * 13) % 60; ++w) {
                    const std::string& word = words.next();
                    append_wrapped(doc, column, word);
                }
                doc += ".\n\n";
            }
        }
    } else if (kind == "structured") {
        // Lists, tables and code only: many short lines and many small blocks.
        std::mt19937 random(777);
        Words words(random);
        for (int section = 1; doc.size() < bytes; ++section) {
            for (int i = 0; i < 6; ++i)
                doc += std::string(i % 3 == 2 ? "  " : "") + "- " + words.sentence(2 + (section + i) % 5) + "\n";
            doc += "\n";
            for (int i = 1; i <= 4; ++i)
                doc += std::to_string(i) + ". " + words.sentence(3 + i) + "\n";
            doc += "\n| name | kind | value |\n|---|:-:|--:|\n";
            for (int r = 0; r < 5; ++r)
                doc +=
                    "| " + words.next() + " | " + words.sentence(2) + " | " + std::to_string(r * 37 + section) + " |\n";
            doc += "\n```c\n";
            for (int l = 0; l < 8; ++l)
                doc +=
                    "int " + words.next() + std::to_string(l) + "(int x) { return x + " + std::to_string(l) + "; }\n";
            doc += "```\n\n";
        }
    } else if (kind == "inline") {
        // Paragraphs with inline markup every few words: emphasis, strong, code and links.
        std::mt19937 random(999);
        Words words(random);
        for (int paragraph = 1; doc.size() < bytes; ++paragraph) {
            std::size_t column = 0;
            for (int w = 0; w < 60 + paragraph % 40; ++w) {
                std::string word = words.next();
                switch (w % 6) {
                case 1:
                    word = "*" + word + "*";
                    break;
                case 3:
                    word = "**" + word + "**";
                    break;
                case 4:
                    word = "`" + word + "()`";
                    break;
                case 5:
                    if (w % 12 == 5)
                        word = "[" + word + "](https://example.org/" + std::to_string(paragraph) + ")";
                    break;
                default:
                    break;
                }
                append_wrapped(doc, column, word);
            }
            doc += ".\n\n";
        }
    } else if (kind == "stars") {
        while (doc.size() < bytes)
            doc += "*a";
    } else if (kind == "code") {
        // One fenced block of C-like code with distinct names, strings and numbers on every line.
        doc = "```cpp\n";
        for (int k = 0; doc.size() < bytes; ++k)
            doc += "static int f" + std::to_string(k) + "(const char* s) { return call(\"v" + std::to_string(k) + "\", "
                + std::to_string(k * 7) + "); } // note " + std::to_string(k) + "\n";
        doc += "```";
    } else if (kind == "table") {
        // A header, its delimiter row and three rows of 5,000 columns.
        for (int row = 0; row < 5; ++row) {
            for (int c = 0; c < 5000; ++c)
                doc += row == 1 ? "|---" : "| c" + std::to_string(c) + " ";
            doc += "|\n";
        }
    } else {
        const std::string unit = kind == "brackets" ? "[a]("
            : kind == "opens"                       ? "["
            : kind == "entities"                    ? "&amp;"
                                                    : "";
        if (unit.empty() && kind != "backticks") {
            std::fprintf(stderr, "viewer-bench: unknown case %s\n", kind.c_str());
            return 2;
        }
        for (int k = 1; doc.size() < bytes; k = k % 40 + 1)
            doc += unit.empty() ? std::string(std::size_t(k), '`') + "a" : unit;
    }
    doc += "\n";
    std::ofstream out(path, std::ios::binary);
    out << doc;
    return out ? 0 : 1;
}

long peak_rss_kb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident memory now (not the peak), in MB.
double rss_mb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

int measure(const char* path)
{
    tenopenno::MarkdownParser parser;
    std::vector<tenopenno::Block> blocks;
    double t0 = now_ms();
    if (!parser.parse_file(path, &blocks)) {
        std::fprintf(stderr, "viewer-bench: could not read %s\n", path);
        return 1;
    }
    const double parse_ms = now_ms() - t0;
    if (!TTF_Init())
        return 1;
    SDL_Surface* surface = SDL_CreateSurface(1400, 700, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer)
        return 1;
    int status = 0;
    {
        tenopenno::DocumentView view;
        const char* base = SDL_GetBasePath();
        if (!view.load_fonts(renderer, std::string(base ? base : "./") + "assets/fonts", 18)) {
            status = 1;
        } else {
            view.set_document(std::move(blocks));
            t0 = now_ms();
            view.render(900, 700);
            SDL_RenderPresent(renderer);
            const double first_ms = now_ms() - t0;
            t0 = now_ms();
            view.render(1300, 700);
            SDL_RenderPresent(renderer);
            const double relayout_ms = now_ms() - t0;
            // Textures held: the layout's (list markers) and those of the frame drawn.
            const tenopenno::TextTextureCache& held = view.texture_cache();
            const tenopenno::TextTextureCache& drawn = view.frame_textures();
            std::printf("parse_ms=%.1f first_frame_ms=%.1f relayout_ms=%.1f pieces=%zu textures=%zu texture_mb=%.1f "
                        "peak_rss_mb=%.1f\n",
                parse_ms, first_ms, relayout_ms, view.pieces.size(), held.texture_count() + drawn.texture_count(),
                double(held.texture_bytes() + drawn.texture_bytes()) / 1048576.0, double(peak_rss_kb()) / 1024.0);
        }
        view.clear_layout();
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
    TTF_Quit();
    return status;
}

// ---- The program itself (the window on the display in DISPLAY) ----

double since_exec_ms()
{
    // Field 22 of /proc/self/stat: when the process started, in clock ticks since boot.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && (fields >> field); ++i) { }
    const double start_ms = std::strtod(field.c_str(), nullptr) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - start_ms;
}

double cpu_ms()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The CPU this thread has used, in milliseconds.
double thread_cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

SDL_Event text_event(const char* text)
{
    SDL_Event event {};
    event.type = SDL_EVENT_TEXT_INPUT;
    event.text.text = text;
    return event;
}

// The program's application object showing `files`, handed to `measure`; 1 when there is no
// display or the window cannot be made. The program picks its renderer as it does for users
// (software where there is no GPU).
template <typename Measure>
int with_app(const std::vector<std::string>& files, Measure measure)
{
    if (!SDL_Init(SDL_INIT_VIDEO) || !TTF_Init()) {
        std::fprintf(stderr, "viewer-bench: no display: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    if (auto made = tenopenno::App::create(files); !made) {
        std::fprintf(stderr, "viewer-bench: %s\n", made.error().c_str());
        status = 1;
    } else {
        measure(**made);
    }
    TTF_Quit();
    SDL_Quit();
    return status;
}

// The CPU the frame loop uses over `ms` with nothing happening, in percent of a core.
double idle_cpu_pct(tenopenno::App& app, double ms)
{
    const double start = cpu_ms();
    const double wall = now_ms();
    while (now_ms() - wall < ms)
        app.run_frame();
    return (cpu_ms() - start) / (now_ms() - wall) * 100.0;
}

// viewer-bench app FILE: starts the program's application object on FILE and prints the time from
// exec to the first drawn frame and to the end of the layout, peak memory at both, the CPU used
// over 5 idle seconds, and in the editor the time from a keystroke (in the middle of the text) to
// its frame, of the preview that follows a pause, of a key typed while the next preview is being
// made, the memory opening the editor added (and the keys and preview after it), and, with
// idle-editor, the CPU over 5 seconds once the caret has stopped blinking.
int measure_app(const char* path, bool idle_editor)
{
    return with_app({ path }, [&](tenopenno::App& app) {
        {
            while (app.frames_drawn() == 0)
                app.run_frame();
            const double first_ms = since_exec_ms();
            const double first_rss = double(peak_rss_kb()) / 1024.0;
            while (app.viewer().layout_pending())
                app.run_frame();
            const double laid_out_ms = since_exec_ms();
            const double laid_out_rss = double(peak_rss_kb()) / 1024.0;
            const double idle_pct = idle_cpu_pct(app, 5000);

            const double viewer_rss = rss_mb();
            app.set_mode(tenopenno::ViewMode::Editor);
            app.run_frame();
            // A key in the middle of the document (of its one line, when it has one).
            {
                tenopenno::TextBuffer& buffer = app.current_document()->text;
                const std::int32_t middle = buffer.line_count() / 2;
                buffer.set_cursor(middle, buffer.line_length(middle) / 2, false);
                app.want_frame();
                app.run_frame();
            }
            const double editor_open_mb = rss_mb() - viewer_rss;
            double worst = 0, total = 0;
            const int keys = 40;
            for (int i = 0; i < keys; ++i) {
                const double t0 = now_ms();
                app.handle_event(text_event("a"));
                app.want_frame();
                app.run_frame();
                const double took = now_ms() - t0;
                total += took;
                worst = std::max(worst, took);
            }
            SDL_Delay(130);
            const double t0 = now_ms();
            app.run_frame(); // the pause is over: the preview's parse starts
            while (app.preview_pending() || app.viewer().layout_pending())
                app.run_frame();
            const double preview_ms = now_ms() - t0;

            // A key typed just as the next pause ends, so while that preview is being made: the
            // time to its frame.
            double preview_key_ms = 0;
            {
                app.handle_event(text_event("a"));
                app.want_frame();
                app.run_frame();
                SDL_Delay(130);
                const double k0 = now_ms();
                app.run_frame(); // the preview starts
                app.handle_event(text_event("a"));
                app.want_frame();
                app.run_frame();
                preview_key_ms = now_ms() - k0;
                while (app.preview_pending() || app.viewer().layout_pending())
                    app.run_frame();
            }
            const double typed_mb = rss_mb() - viewer_rss;

            // The editor left alone: the caret blinks for a while, then the window should sleep.
            double editor_idle_pct = -1;
            if (idle_editor) {
                const double quiet = now_ms();
                while (now_ms() - quiet < 10500)
                    app.run_frame();
                editor_idle_pct = idle_cpu_pct(app, 5000);
            }
            std::printf("renderer=%s first_frame_ms=%.0f first_frame_rss_mb=%.1f laid_out_ms=%.0f peak_rss_mb=%.1f "
                        "idle_cpu_pct=%.2f key_ms=%.1f key_max_ms=%.1f preview_ms=%.1f preview_key_ms=%.1f "
                        "editor_added_mb=%.1f "
                        "typed_added_mb=%.1f editor_idle_cpu_pct=%.2f\n",
                SDL_GetRendererName(app.renderer()), first_ms, first_rss, laid_out_ms, laid_out_rss, idle_pct,
                total / keys, worst, preview_ms, preview_key_ms, editor_open_mb, typed_mb, editor_idle_pct);
        }
    });
}

// viewer-bench app-large [FILE]: the program's window on FILE (none: the empty program) in the
// viewer: the time from exec until it is laid out, peak memory then, resident memory and the CPU
// used over 5 idle seconds once settled, the slowest frame of three jumps of the view, the peak
// once the editor is opened on it, five keys typed at its end (each to its frame: mean and
// slowest), the slowest frame of the loop's own work while their preview is parsed and shown, and
// the peak once it has been.
int measure_large(const char* path)
{
    std::vector<std::string> files;
    if (path)
        files.emplace_back(path);
    return with_app(files, [](tenopenno::App& app) {
        while (app.frames_drawn() == 0)
            app.run_frame();
        while (app.viewer().layout_pending())
            app.run_frame();
        const double laid_out_ms = since_exec_ms();
        const double peak_mb = double(peak_rss_kb()) / 1024.0;
        // A second to settle (the first frames after the layout), then five idle seconds.
        for (const double settle = now_ms(); now_ms() - settle < 1000;)
            app.run_frame();
        const double idle_pct = idle_cpu_pct(app, 5000);
        const double settled_mb = rss_mb();
        // A jump of the view to a third, two thirds and the end (the scroll bar dragged there): the
        // slowest of those frames, which lay the blocks they reach out again.
        double jump_ms = 0;
        for (const float part : { 1.0f / 3, 2.0f / 3, 1.0f }) {
            tenopenno::DocumentView& view = app.viewer();
            view.set_scroll(view.content_height * part);
            const double t0 = now_ms();
            app.want_frame();
            app.run_frame();
            jump_ms = std::max(jump_ms, now_ms() - t0);
        }
        double editor_peak_mb = 0, typed_peak_mb = 0, key_ms = 0, key_max_ms = 0, preview_frame_max_ms = 0;
        if (app.current_document()) {
            app.set_mode(tenopenno::ViewMode::Editor);
            app.want_frame();
            app.run_frame();
            while (app.preview_pending() || app.viewer().layout_pending())
                app.run_frame();
            editor_peak_mb = double(peak_rss_kb()) / 1024.0;
            // Five keys typed at the end, each to its frame; then the pause, and the slowest frame
            // of the loop while the preview parses the whole text again and shows it.
            tenopenno::TextBuffer& buffer = app.current_document()->text;
            const std::int32_t last = buffer.line_count() - 1;
            buffer.set_cursor(last, buffer.line_length(last), false);
            const int keys = 5;
            for (int i = 0; i < keys; ++i) {
                const double t0 = now_ms();
                app.handle_event(text_event("a"));
                app.want_frame();
                app.run_frame();
                const double took = now_ms() - t0;
                key_ms += took / keys;
                key_max_ms = std::max(key_max_ms, took);
            }
            while (app.preview_pending() || app.viewer().layout_pending()) {
                const double t0 = thread_cpu_ms(); // a frame's work, not its wait for the worker
                app.run_frame();
                preview_frame_max_ms = std::max(preview_frame_max_ms, thread_cpu_ms() - t0);
            }
            typed_peak_mb = double(peak_rss_kb()) / 1024.0;
        }
        std::printf("laid_out_ms=%.0f peak_rss_mb=%.1f settled_rss_mb=%.1f idle_cpu_pct=%.2f jump_ms=%.1f "
                    "editor_peak_rss_mb=%.1f typed_peak_rss_mb=%.1f key_end_ms=%.1f key_end_max_ms=%.1f "
                    "preview_frame_max_ms=%.1f\n",
            laid_out_ms, peak_mb, settled_mb, idle_pct, jump_ms, editor_peak_mb, typed_peak_mb, key_ms, key_max_ms,
            preview_frame_max_ms);
    });
}

// ---- Work on a large document: the longest the window goes without a frame ----

SDL_Event key_event(SDL_Keycode code, Uint16 mod = 0)
{
    SDL_Event event {};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = code;
    event.key.mod = mod;
    event.key.down = true;
    return event;
}

// Frames wanted back to back from `act` until `done`: the longest from the act's start or one
// frame's end to the next frame's end, and the whole time until done.
struct Gaps {
    double longest_ms = 0;
    double total_ms = 0;
};

template <typename Act, typename Done>
Gaps frame_gaps(tenopenno::App& app, Act act, Done done)
{
    Gaps gaps;
    const double start = now_ms();
    double last = start;
    act();
    do {
        app.want_frame();
        app.run_frame();
        const double now = now_ms();
        gaps.longest_ms = std::max(gaps.longest_ms, now - last);
        last = now;
    } while (!done() && last - start < 300000);
    gaps.total_ms = last - start;
    return gaps;
}

bool settled(tenopenno::App& app)
{
    return !app.preview_pending() && !app.viewer().layout_pending() && !app.work_pending();
}

// The time from App::create to its first frame, started on `files`.
double start_to_first_frame_ms(const std::vector<std::string>& files)
{
    const double t0 = now_ms();
    auto made = tenopenno::App::create(files);
    if (!made)
        return -1;
    while ((*made)->frames_drawn() == 0)
        (*made)->run_frame();
    return now_ms() - t0;
}

// viewer-bench app-work FILE COPY: the longest gap between two frames (frames wanted one after the
// other) while the program does each piece of work on FILE, against an idle frame in the same run:
// starting on it (from App::create to the first frame, against the empty program), switching it to
// the editor, its reload after an outside change (a heading written before it, in the editor),
// printing it, copying all of it in the viewer (within the clipboard's room), and opening COPY, a
// copy of it, in a second tab (as the open dialog's answer and a second launch do). FILE is put
// back as it was. `on_loop`: all of that work done on the frame loop, as the reference.
int measure_work(const char* path, const char* copy, bool on_loop)
{
    if (!SDL_Init(SDL_INIT_VIDEO) || !TTF_Init()) {
        std::fprintf(stderr, "viewer-bench: no display: %s\n", SDL_GetError());
        return 1;
    }
    std::string original;
    {
        std::ifstream in(path, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The print page and the browser: a folder of the bench's own and an opener that notes the call.
    char folder_template[] = "/tmp/viewer-bench-XXXXXX";
    const std::string folder = mkdtemp(folder_template);
    std::ofstream(folder + "/xdg-open") << "#!/bin/sh\n: > \"$(dirname \"$0\")/opened\"\n";
    std::filesystem::permissions(folder + "/xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", (folder + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    int status = 0;
    const double empty_start_ms = start_to_first_frame_ms({});
    const double start_ms = start_to_first_frame_ms({ path });
    if (auto made = tenopenno::App::create({ path }); !made) {
        std::fprintf(stderr, "viewer-bench: %s\n", made.error().c_str());
        status = 1;
    } else {
        tenopenno::App& app = **made;
        if (on_loop)
            app.set_work_from_bytes(SIZE_MAX);
        int frames = 0;
        frame_gaps(
            app, [] {}, [&] { return settled(app) && app.frames_drawn() > 0; });
        const Gaps idle = frame_gaps(
            app, [] {}, [&] { return ++frames == 30; });
        const Gaps editor = frame_gaps(
            app, [&] { app.handle_event(key_event(SDLK_E, SDL_KMOD_CTRL)); },
            [&] { return app.current_document()->text.loaded && settled(app); });
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "# Reloaded\n\n" << original;
        const Gaps reload = frame_gaps(
            app, [] {},
            [&] {
                const tenopenno::OpenDocument& document = *app.current_document();
                return document.text.loaded && document.text.line(0) == "# Reloaded" && settled(app);
            });
        std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
        // The program's own reload of that is not timed.
        frame_gaps(
            app, [] {}, [&] { return app.current_document()->text.line(0) != "# Reloaded" && settled(app); });
        const std::string opened = folder + "/opened";
        const Gaps print = frame_gaps(
            app, [&] { app.handle_event(key_event(SDLK_P, SDL_KMOD_CTRL)); },
            [&] { return std::filesystem::exists(opened) && settled(app); });
        frame_gaps(
            app, [&] { app.handle_event(key_event(SDLK_E, SDL_KMOD_CTRL | SDL_KMOD_SHIFT)); },
            [&] { return settled(app); });
        SDL_SetClipboardText("");
        const Gaps copied = frame_gaps(
            app,
            [&] {
                app.handle_event(key_event(SDLK_A, SDL_KMOD_CTRL));
                app.handle_event(key_event(SDLK_C, SDL_KMOD_CTRL));
            },
            [&] {
                char* held = SDL_GetClipboardText();
                const bool full = held && held[0] != '\0';
                SDL_free(held);
                return (full || !app.notice().empty()) && settled(app);
            });
        const std::string copy_told = app.notice();
        const Gaps open = frame_gaps(
            app, [&] { app.open_document(copy); },
            [&] { return app.documents().size() == 2 && app.current_index() == 1 && settled(app); });
        std::printf("idle_gap_ms=%.1f start_ms=%.0f empty_start_ms=%.0f editor_gap_ms=%.1f editor_ms=%.0f "
                    "reload_gap_ms=%.1f reload_ms=%.0f print_gap_ms=%.1f print_ms=%.0f copy_gap_ms=%.1f "
                    "copy_ms=%.0f open_gap_ms=%.1f open_ms=%.0f copied=%s\n",
            idle.longest_ms, start_ms, empty_start_ms, editor.longest_ms, editor.total_ms, reload.longest_ms,
            reload.total_ms, print.longest_ms, print.total_ms, copied.longest_ms, copied.total_ms, open.longest_ms,
            open.total_ms, copy_told.empty() ? "yes" : "no");
        made->reset();
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
    std::filesystem::remove_all(folder);
    TTF_Quit();
    SDL_Quit();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "generate")
        return generate(std::size_t(std::strtoull(argv[2], nullptr, 10)), argv[3]);
    if (argc == 5 && std::string(argv[1]) == "generate-case")
        return generate_case(argv[2], std::size_t(std::strtoull(argv[3], nullptr, 10)), argv[4]);
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "app")
        return measure_app(argv[2], argc == 4 && std::string(argv[3]) == "idle-editor");
    if ((argc == 2 || argc == 3) && std::string(argv[1]) == "app-large")
        return measure_large(argc == 3 ? argv[2] : nullptr);
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "app-work")
        return measure_work(argv[2], argv[3], argc == 5 && std::string(argv[4]) == "on-loop");
    if (argc == 3 && std::string(argv[1]) == "measure")
        return measure(argv[2]);
    std::fprintf(stderr,
        "usage: viewer-bench generate BYTES OUT.md | generate-case KIND BYTES OUT.md | measure FILE | "
        "app FILE [idle-editor] | app-large [FILE] | app-work FILE COPY [on-loop]\n");
    return 2;
}
