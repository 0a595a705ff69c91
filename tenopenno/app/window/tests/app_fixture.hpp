// The application object in this process on SDL's dummy video driver (no display), with the fonts
// staged beside the test program. Events are built here and handed to App::handle_event.
#pragma once

#include "tenopenno/app.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace app_testing {

inline SDL_Event key(SDL_Keycode code, Uint16 mod = 0)
{
    SDL_Event event {};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = code;
    event.key.mod = mod;
    event.key.down = true;
    return event;
}

inline SDL_Event typed(const char* text)
{
    SDL_Event event {};
    event.type = SDL_EVENT_TEXT_INPUT;
    event.text.text = text;
    return event;
}

inline SDL_Event of_type(Uint32 type)
{
    SDL_Event event {};
    event.type = type;
    return event;
}

class AppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        ASSERT_TRUE(TTF_Init()) << SDL_GetError();
    }
    static void TearDownTestSuite()
    {
        TTF_Quit();
        SDL_Quit();
    }

    // A started application with the given files (paths inside the scratch folder).
    tenopenno::App& start(const std::vector<std::string>& names, tenopenno::ViewMode mode = tenopenno::ViewMode::Viewer)
    {
        std::vector<std::string> paths;
        for (const std::string& name : names)
            paths.push_back(path(name));
        // The instance socket and the recent store go into this test's own folders.
        std::filesystem::create_directories(dir / "run");
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        auto made = tenopenno::App::create(paths, mode);
        if (!made) {
            ADD_FAILURE() << made.error();
            std::abort();
        }
        app = std::move(*made);
        return *app;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, std::string_view bytes) const { teno_testing::write_file(dir / name, bytes); }
    std::string read(const std::string& name) const { return teno_testing::read_file(dir / name); }
    void send(const SDL_Event& event) { app->handle_event(event); }
    // Runs the frame loop until the saves asked for are written: each is written on a thread of its
    // own while the loop draws.
    void finish_saves()
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app->saves_pending() && std::chrono::steady_clock::now() < give_up)
            app->run_frame();
        ASSERT_FALSE(app->saves_pending()) << "the saves did not end";
    }

    teno_testing::TempDir dir;
    std::unique_ptr<tenopenno::App> app;
};

}
