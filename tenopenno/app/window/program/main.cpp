// tenopenno: the Markdown viewer and editor. Reads the arguments, prints --version and --help
// without touching SDL, hands its files to a running window when there is one, otherwise starts
// SDL and SDL_ttf, runs the window and shuts down in order. The only place that decides the exit
// status.
#include "tenopenno/app.hpp"
#include "tenopenno/command_line.hpp"
#include "tenopenno/instance_socket.hpp"
#include "tenopenno/update_check.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

int run_window(const tenopenno::CommandLine& command_line)
{
    using namespace tenopenno;
    SDL_SetAppMetadata("Penno", app_version(), "tenopenno");
    SDL_SetHint("SDL_APP_ID", "tenopenno");
    if (!display_available([](const char* name) { return std::getenv(name); })) {
        SDL_Log("Failed to initialize SDL: %s", "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return 1;
    }
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        SDL_Log("Failed to initialize SDL: %s", SDL_GetError());
        return 1;
    }
    if (!TTF_Init()) {
        SDL_Log("Failed to initialize SDL_ttf: %s", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    int status = 0;
    {
        // The application goes before the libraries: its fonts, renderer and window belong to them.
        const UpdateSettings updates = update_settings(app_version());
        if (auto app = App::create(command_line.files, command_line.mode, pending_update(updates))) {
            maybe_start_update_check(updates);
            (*app)->run();
        } else {
            SDL_Log("Failed to initialize application: %s", app.error().c_str());
            status = 1;
        }
    }
    TTF_Quit();
    SDL_Quit();
    return status;
}

}

int main(int argc, char** argv)
{
    using namespace tenopenno;
    const CommandLine command_line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (command_line.action) {
    case StartAction::PrintVersion:
        std::fputs(version_text().c_str(), stdout);
        return 0;
    case StartAction::PrintHelp:
        std::fputs(help_text().c_str(), stdout);
        return 0;
    case StartAction::CheckUpdate:
        return check_for_update(update_settings(app_version()), std::cout, std::cerr);
    case StartAction::Update:
        return run_self_update(update_settings(app_version()), std::cout, std::cerr);
    case StartAction::BackgroundUpdateCheck:
        return background_update_check(update_settings(app_version()));
    case StartAction::OpenWindow:
        break;
    }
    // A running window takes the files; this launch then ends without starting SDL.
    if (forward_to_running_instance(command_line.files, command_line.mode))
        return 0;
    return run_window(command_line);
}
