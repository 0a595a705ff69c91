// SDL3's open- and save-file dialogs over zenity, for SDL2 builds (SDL2 has no dialog). zenity is started
// with an argument list, never through a shell, so file names and filter texts cannot change
// what runs. The answer comes on a worker thread, as SDL3 allows. A dialog runs in a session of
// its own, so that ending it at quit ends whatever it started too.
#define TENO_SDL_LAYER_IMPL
#include <SDL3/SDL.h>

#include "file_dialog.hpp"
#include "teno_base/fd.hpp"
#include "teno_base/files.hpp"
#include "teno_base/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace teno_sdl3 {
namespace {

// How long a dialog asked to end at quit has before it is killed.
constexpr auto end_grace = std::chrono::milliseconds(250);
// How long quit waits for a killed dialog's thread to count itself out.
constexpr auto kill_grace = std::chrono::seconds(2);

// The dialogs on screen: their programs (each the leader of its process group, until reaped),
// and the threads that still have to call back.
struct OpenDialogs {
    std::mutex mutex;
    std::condition_variable done;
    std::set<pid_t> programs;
    int waiting_threads = 0;
    bool closing = false; // no dialog starts while the open ones are being ended
};

// Never destroyed: a dialog's thread that outlives the wait at quit still counts itself out when
// its program ends at last, after the program's own exit has begun.
OpenDialogs& open_dialogs()
{
    static OpenDialogs* const dialogs = new OpenDialogs;
    return *dialogs;
}

struct DialogRequest {
    SDL_DialogFileCallback callback;
    void* userdata;
    std::vector<std::string> args;
};

// "md;markdown;txt" -> "Markdown files | *.md *.markdown *.txt"; "*" stays "*".
std::string zenity_filter(const SDL_DialogFileFilter& filter)
{
    std::string out = filter.name ? filter.name : "";
    out += " |";
    std::string pattern = filter.pattern ? filter.pattern : "*";
    size_t start = 0;
    while (start <= pattern.size()) {
        size_t end = pattern.find(';', start);
        if (end == std::string::npos)
            end = pattern.size();
        std::string ext = pattern.substr(start, end - start);
        if (!ext.empty())
            out += ext == "*" ? " *" : " *." + ext;
        start = end + 1;
    }
    return out;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Waits for a started program to end, and reaps it once it is out of the list of dialogs: until
// then its number (and its group's) cannot name another process. Its exit status, or -1 when it
// ended by a signal or cannot be waited for.
int reap(pid_t program, OpenDialogs& dialogs)
{
    siginfo_t info {};
    while (waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) { }
    {
        std::lock_guard lock(dialogs.mutex);
        dialogs.programs.erase(program);
    }
    const int status = teno_base::process::wait_for(program);
    return status < 0 || status >= 128 ? -1 : status;
}

// Sends `signal` to the group of every dialog still running.
void signal_dialogs(const OpenDialogs& dialogs, int signal)
{
    for (const pid_t program : dialogs.programs)
        killpg(program, signal);
}

// Runs the program, collects its standard output; returns its exit status, or -1 with SDL's error
// set when it could not run or ended by a signal.
int run_capture(const std::vector<std::string>& args, std::string* output)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        SetError("a pipe could not be opened: %s", teno_base::files::os_error(errno).c_str());
        return -1;
    }
    teno_base::files::Fd read_end(fds[0]);
    teno_base::files::Fd write_end(fds[1]);
    using teno_base::process::Stream;
    OpenDialogs& dialogs = open_dialogs();
    std::unique_lock lock(dialogs.mutex);
    if (dialogs.closing) {
        SetError("the program is ending");
        return -1;
    }
    const auto started = teno_base::process::start(args,
        { .out = Stream::from(write_end.get()), .session = teno_base::process::Session::New });
    write_end = teno_base::files::Fd(); // the child holds its own copy: the pipe ends when the child does
    if (!started && started.error() == teno_base::files::os_error(ENOENT)) {
        SetError("%s was not found on the PATH", args[0].c_str());
        return -1;
    }
    if (!started) {
        SetError("%s could not be started: %s", args[0].c_str(), started.error().c_str());
        return -1;
    }
    dialogs.programs.insert(*started);
    lock.unlock();
    char buffer[4096];
    ssize_t got;
    while ((got = read(read_end.get(), buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            output->append(buffer, size_t(got));
    }
    read_end = teno_base::files::Fd();
    const int status = reap(*started, dialogs);
    if (status < 0)
        SetError("%s ended abnormally", args[0].c_str());
    return status;
}

// Counts the dialog thread out once it has called back.
struct ThreadDone {
    ~ThreadDone()
    {
        OpenDialogs& dialogs = open_dialogs();
        std::lock_guard lock(dialogs.mutex);
        --dialogs.waiting_threads;
        dialogs.done.notify_all();
    }
};

int run_dialog(void* data)
{
    const ThreadDone counted_out;
    std::unique_ptr<DialogRequest> owned(static_cast<DialogRequest*>(data));
    DialogRequest& request = *owned;
    std::string output;
    int status = run_capture(request.args, &output);
    if (status == 0) {
        std::vector<std::string> paths = split_lines(output);
        std::vector<const char*> list;
        for (const std::string& path : paths)
            list.push_back(path.c_str());
        list.push_back(nullptr);
        request.callback(request.userdata, list.data(), -1);
    } else if (status == 1) {
        const char* empty[] = { nullptr };
        request.callback(request.userdata, empty, -1); // cancelled
    } else {
        if (status > 1)
            SetError("%s failed (exit status %d)", request.args[0].c_str(), status);
        request.callback(request.userdata, nullptr, -1);
    }
    return 0;
}

// zenity's file selection with `kind`'s own arguments after the common ones.
void show_file_dialog(std::vector<std::string> kind, SDL_DialogFileCallback callback, void* userdata,
    const SDL_DialogFileFilter* filters, int nfilters, const char* default_location, bool allow_many)
{
    if (!callback)
        return;
    DialogRequest request { callback, userdata, { "zenity", "--file-selection" } };
    request.args.insert(request.args.end(), kind.begin(), kind.end());
    if (allow_many) {
        request.args.push_back("--multiple");
        request.args.push_back("--separator=\n");
    }
    if (default_location && *default_location)
        request.args.push_back(std::string("--filename=") + default_location);
    for (int i = 0; filters && i < nfilters; ++i)
        request.args.push_back("--file-filter=" + zenity_filter(filters[i]));
    // An SDL thread, not std::thread: SDL2 frees its per-thread error text only for its own threads.
    auto owned = std::make_unique<DialogRequest>(std::move(request));
    OpenDialogs& dialogs = open_dialogs();
    {
        std::lock_guard lock(dialogs.mutex);
        ++dialogs.waiting_threads;
    }
    SDL_Thread* thread = ::SDL_CreateThread(run_dialog, "file dialog", owned.get());
    if (!thread) {
        {
            std::lock_guard lock(dialogs.mutex);
            --dialogs.waiting_threads;
        }
        callback(userdata, nullptr, -1);
        return;
    }
    owned.release();
    ::SDL_DetachThread(thread);
}

} // namespace

void ShowOpenFileDialog(SDL_DialogFileCallback callback, void* userdata, SDL_Window* /*window*/,
    const SDL_DialogFileFilter* filters, int nfilters, const char* default_location, bool allow_many)
{
    show_file_dialog({ "--title=Open" }, callback, userdata, filters, nfilters, default_location, allow_many);
}

void ShowSaveFileDialog(SDL_DialogFileCallback callback, void* userdata, SDL_Window* /*window*/,
    const SDL_DialogFileFilter* filters, int nfilters, const char* default_location)
{
    show_file_dialog({ "--save", "--confirm-overwrite", "--title=Save As" }, callback, userdata, filters, nfilters,
        default_location, false);
}

void close_file_dialogs()
{
    OpenDialogs& dialogs = open_dialogs();
    std::unique_lock lock(dialogs.mutex);
    dialogs.closing = true;
    // Asked to end, then killed: a dialog ended either way answers as failed.
    const auto all_done = [&] { return dialogs.waiting_threads == 0; };
    signal_dialogs(dialogs, SIGTERM);
    if (!dialogs.done.wait_for(lock, end_grace, all_done)) {
        signal_dialogs(dialogs, SIGKILL);
        // Only a program the system cannot end (stuck in the kernel) keeps its thread past this.
        dialogs.done.wait_for(lock, kill_grace, all_done);
    }
    dialogs.closing = false;
}

} // namespace teno_sdl3
