#include "tenodorix/run.hpp"

#include <cstdio>

#include "tenodorix/commands.hpp"
#include "tenodorix/config.hpp"
#include "teno_platform/caption.hpp"

namespace tenodorix {

int run(int argc, char** argv)
{
    // First, while the process is single-threaded: this may change the environment GTK reads.
    // Nothing below starts a thread before GTK is set up (the pool starts one with the first task).
    teno_platform::prefer_server_side_decorations();
    App app;
    for (int i = 1; i < argc; ++i)
        app.arguments.emplace_back(argv[i]);
    app.executable = find_executable();
    bool automation = false;
#ifdef TENO_WEBDRIVER
    // Test builds: WebDriver starts the program with this argument to drive its web view.
    for (const auto& argument : app.arguments)
        automation = automation || argument == "--automation";
#endif
    const CommandTable table = command_table();
    if (!table.added_twice().empty()) {
        std::fprintf(stderr, "error while starting TenoDorix: the command %s is registered twice\n", table.added_twice().front().c_str());
        return webhost::startup_failure_status;
    }
    // Declared after app and table: destroying it joins the workers before what they use goes.
    webhost::WorkerPool pool;
    return webhost::run([automation] { return host_config(automation); },
        [&](webhost::Call call) {
            app.window = call.window;
            webhost::dispatch(table, call.name, std::move(call.args), app, pool, std::move(call.responder));
        });
}

}
