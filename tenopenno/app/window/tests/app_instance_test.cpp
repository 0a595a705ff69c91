#include "app_fixture.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace app_testing {
namespace {

using tenopenno::ViewMode;

// A later launch's files open as tabs of the running window, in its mode; the hand-off wakes the
// idle loop by itself (without the wake the frame would sleep out the whole idle wait).
TEST_F(AppTest, ALaterLaunchHandsItsFilesOver)
{
    write("a.md", "# A\n");
    write("b.md", "# B\n");
    auto& app = start({ "a.md" });
    ASSERT_TRUE(app.instance_server().listening());
    app.set_idle_wait_ms(600000);
    app.run_frame();
    ASSERT_TRUE(tenopenno::forward_to_running_instance({ path("b.md"), path("missing.md") }, ViewMode::Editor));
    for (int i = 0; i < 20 && app.documents().size() < 2; ++i)
        app.run_frame();
    ASSERT_EQ(app.documents().size(), 2u);
    EXPECT_EQ(app.documents()[1].path, path("b.md"));
    EXPECT_EQ(app.current_index(), 1);
    EXPECT_EQ(app.mode(), ViewMode::Editor);
    EXPECT_EQ(app.notice(), "Could not open " + path("missing.md") + ": No such file or directory");
}

// A client that connects and says nothing does not hold the window up.
TEST_F(AppTest, ASilentClientDoesNotStallTheFrames)
{
    write("a.md", "# A\n");
    auto& app = start({ "a.md" });
    const auto socket_path = tenopenno::instance_socket_path();
    ASSERT_TRUE(socket_path);
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path->data(), socket_path->size());
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    app.run_frame();
    EXPECT_TRUE(app.instance_server().reading());
    EXPECT_LE(app.wait_timeout(), 10) << "it is read again soon, not waited for";
    SDL_Event input = of_type(SDL_EVENT_USER);
    ASSERT_TRUE(SDL_PushEvent(&input)) << SDL_GetError();
    const uint64_t drawn = app.frames_drawn();
    app.run_frame();
    EXPECT_GT(app.frames_drawn(), drawn);
    send(key(SDLK_E, SDL_KMOD_CTRL));
    app.run_frame();
    EXPECT_EQ(app.mode(), ViewMode::Editor);
    ::close(silent);
}

}
}
