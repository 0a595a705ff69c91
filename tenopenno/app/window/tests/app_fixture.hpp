// The application object in this process on SDL's dummy video driver (no display), with the fonts
// staged beside the test program. Events are built here and handed to App::handle_event.
#pragma once

#include "tenopenno/app.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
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

// Numbered lines, cut at `bytes` bytes.
inline std::string lines_of(std::size_t bytes)
{
    std::string text;
    for (int line = 0; text.size() < bytes; ++line)
        text += "line " + std::to_string(1000000 + line) + " of the document\n";
    text.resize(bytes);
    return text;
}

// The text of a tab's first block, as its preview shows it.
inline std::string first_text(const tenopenno::OpenDocument& document)
{
    return document.blocks->empty() || (*document.blocks)[0].runs.empty()
        ? ""
        : std::string((*document.blocks)[0].runs[0].text);
}

// Holds a worker where it calls wait_here() until the test opens it.
class Gate {
public:
    void wait_here()
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_open; });
    }
    // The worker waits here (false when it has not come within 30 s).
    bool entered()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_entered; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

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
        // Large files are read off the frame loop: the tests start once they are in their tabs.
        finish_work();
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

    // Runs the frame loop until the work handed off it (reading, wrapping, printing large
    // documents) is done and swapped in.
    void finish_work()
    {
        if (!app->work_pending())
            return;
        EXPECT_TRUE(run_until([&] { return !app->work_pending(); })) << "the work did not end";
    }
    // From now on the work queue's worker waits at `gate` before each job.
    std::shared_ptr<Gate> hold_work()
    {
        auto gate = std::make_shared<Gate>();
        app->set_work_hold([gate] { gate->wait_here(); });
        return gate;
    }
    // The loop draws a frame when asked, while the work waits.
    void expect_frames_drawn()
    {
        const uint64_t frames = app->frames_drawn();
        app->want_frame();
        app->run_frame();
        EXPECT_EQ(app->frames_drawn(), frames + 1) << "the loop draws while the work waits";
    }
    // Runs the frame loop until `done` holds (work on other threads hands its results to it).
    template <typename Done>
    bool run_until(Done done)
    {
        app->set_idle_wait_ms(20);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < give_up)
            app->run_frame();
        return done();
    }

    teno_testing::TempDir dir;
    std::unique_ptr<tenopenno::App> app;
};

}
