// The program's one window with its web view, and the start-up around it.
//
// run() builds the program's configuration on a thread of its own with an 8 MiB stack, starts
// GTK, creates the window and its web view, serves the page from the compiled-in files through
// the program's own URI scheme, injects the page-side bridge (js/bridge.js, see README.md) and
// runs the GTK main loop. Calls from the page reach the CallHandler on the main thread; the
// window operations the page may ask for are answered here. Nothing else is navigated to,
// opened in a new window or downloaded.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "teno_update/updater.hpp"
#include "webhost/responder.hpp"
#include "webhost/serve.hpp"

namespace webhost {

struct WindowConfig {
    std::string label = "main";
    std::string page = "index.html";
    std::string title;
    int width = 800;
    int height = 600;
    // The smallest the window may be made; 0: no limit.
    int min_width = 0;
    int min_height = 0;
};

struct HostConfig {
    std::string product; // names the program in start-up failures
    std::string version;
    std::string identifier; // reverse-domain name; names the web view's data folders
    WindowConfig window;
    std::string scheme;      // the page's URI scheme, for example "dorix"
    std::string origin_host; // the page is at {scheme}://{origin_host}/{page}
    std::string csp;         // sent with every response of the scheme
    Assets assets;
    // Test builds only (TENO_WEBDRIVER): let WebDriver drive the web view. Ignored otherwise.
    bool automation = false;
    // What process.relaunch starts: the program's file with the arguments it was started with.
    std::filesystem::path program;
    std::vector<std::string> arguments;
    // The updater; without it the page is offered none (the build cannot update itself).
    std::optional<teno_update::Config> updater;
    // Test builds only: the page's first update check comes this many milliseconds after start
    // instead of its own delay. 0: the page's own.
    int update_first_check_ms = 0;
};

// One call of a program command, delivered on the main thread.
struct Call {
    std::string name;
    nlohmann::json args;
    Responder responder;
    GtkWindow* window = nullptr; // the window whose page made the call
};
using CallHandler = std::function<void(Call)>;

// Exit status of the start-up failures.
inline constexpr int startup_failure_status = 101;

// Runs the program and returns its exit status: 0 when the main loop ends, the code the page
// gave to process.exit, or 101 after a start-up failure, which is reported on stderr. Must be
// called on the main thread, with no other thread running.
[[nodiscard]] int run(const std::function<HostConfig()>& build_config, CallHandler handler);

// Runs work on a new thread with an 8 MiB stack and waits for it. On failure returns the
// one-line message to print: the thread could not be made, or work ended by an exception.
[[nodiscard]] std::string run_on_large_stack(const std::function<void()>& work);

// This layer's own name and version ("webhost 0.1.0"), which the About facts report as the
// framework the application runs on.
[[nodiscard]] std::string framework_version();

// Runs fn on the main thread's loop: at once when called there, else queued. Safe from any thread.
void post_to_main(std::function<void()> fn);

}
