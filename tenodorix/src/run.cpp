#include "tenodorix/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tenodorix/commands.hpp"
#include "tenodorix/config.hpp"
#include "teno_platform/caption.hpp"
#include "webhost/host.hpp"
#include "webhost/scripted_dialogs.hpp"

namespace tenodorix {

namespace {

// The file choosers: GTK's. Test builds take the answers from the file that
// TENODORIX_DIALOG_ANSWERS names instead, when it is set (see webhost/README.md).
std::shared_ptr<webhost::DialogProvider> make_dialogs()
{
#ifdef TENO_WEBDRIVER
    if (const char* answers = std::getenv(dialog_answers_variable); answers && *answers)
        return std::make_shared<webhost::ScriptedDialogs>(answers);
#endif
    return std::make_shared<webhost::GtkDialogs>();
}

}

int run(int argc, char** argv)
{
    // First, while the process is single-threaded: this may change the environment GTK reads.
    // Nothing below starts a thread before GTK is set up (the pool starts one with the first task).
    teno_platform::prefer_server_side_decorations();
    App app;
    for (int i = 1; i < argc; ++i)
        app.arguments.emplace_back(argv[i]);
    app.executable = find_executable();
#ifdef TENO_WEBDRIVER
    if (const char* target = std::getenv(update_target_variable); target && *target)
        app.executable = std::filesystem::path(target);
#endif
    app.dialogs = make_dialogs();
    bool automation = false;
#ifdef TENO_WEBDRIVER
    // Test builds: WebDriver starts the program with this argument to drive its web view.
    for (const auto& argument : app.arguments)
        automation = automation || argument == "--automation";
#endif
    const CommandTable table = command_table();
    if (!table.added_twice().empty()) {
        std::fprintf(stderr, "error while starting TenoDorix: the command %s is registered twice\n",
            table.added_twice().front().c_str());
        return webhost::startup_failure_status;
    }
    // Declared after app and table: destroying them joins the workers and the command thread
    // before what they use goes.
    webhost::WorkerPool pool;
    webhost::CommandQueue queue(webhost::post_to_main);
    int status = webhost::run([&] { return host_config(automation, app.executable, app.arguments); },
        [&](webhost::Call call) {
            webhost::dispatch(table, call.name, std::move(call.args), app, pool, queue, std::move(call.responder),
                call.window);
        });
    // The window is gone: a read still running (a count that never ends) stops now instead of at
    // the end of its budget, and a dialog still open lets its worker go, so the command thread
    // and the pool can be joined.
    stop_reads(app);
    app.dialogs->close_all();
    return status;
}

}
