// SDL2 events come out with SDL3's types, field names and float coordinates.
#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// The raw SDL2 call, to feed events as SDL2 itself would deliver them.
#undef SDL_PushEvent

namespace {

class Events : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        SDL_Event drain;
        while (SDL_PollEvent(&drain)) { }
    }
    void TearDown() override { SDL_Quit(); }

    void feed(teno_sdl2_Event raw) { ASSERT_EQ(SDL_PushEvent(&raw), 1) << SDL_GetError(); }
    SDL_Event next()
    {
        SDL_Event event;
        std::memset(&event, 0xAB, sizeof event);
        EXPECT_TRUE(SDL_PollEvent(&event));
        return event;
    }
};

TEST_F(Events, PointerEventsCarryFloatCoordinates)
{
    teno_sdl2_Event raw {};
    raw.button = { SDL_MOUSEBUTTONDOWN, 0, 1, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 2, 0, 17, 23 };
    feed(raw);
    raw = {};
    raw.motion.type = SDL_MOUSEMOTION;
    raw.motion.x = 5;
    raw.motion.y = -3;
    feed(raw);
    raw = {};
    raw.wheel.type = SDL_MOUSEWHEEL;
    raw.wheel.y = 1;
    raw.wheel.preciseY = 1.5f;
    feed(raw);

    SDL_Event press = next();
    ASSERT_EQ(press.type, SDL_EVENT_MOUSE_BUTTON_DOWN);
    EXPECT_EQ(press.button.button, SDL_BUTTON_LEFT);
    EXPECT_TRUE(press.button.down);
    EXPECT_EQ(press.button.clicks, 2);
    EXPECT_EQ(press.button.x, 17.0f);
    EXPECT_EQ(press.button.y, 23.0f);

    SDL_Event motion = next();
    ASSERT_EQ(motion.type, SDL_EVENT_MOUSE_MOTION);
    EXPECT_EQ(motion.motion.x, 5.0f);
    EXPECT_EQ(motion.motion.y, -3.0f);

    SDL_Event wheel = next();
    ASSERT_EQ(wheel.type, SDL_EVENT_MOUSE_WHEEL);
    EXPECT_EQ(wheel.wheel.y, 1.5f);
}

TEST_F(Events, KeysAndTextUseSdl3Names)
{
    teno_sdl2_Event raw {};
    raw.key.type = SDL_KEYDOWN;
    raw.key.state = SDL_PRESSED;
    raw.key.repeat = 1;
    raw.key.keysym.sym = SDLK_s;
    raw.key.keysym.mod = KMOD_LCTRL;
    feed(raw);
    EXPECT_TRUE(SDL_StartTextInput(nullptr));
    raw = {};
    raw.text.type = SDL_TEXTINPUT;
    std::strcpy(raw.text.text, "\xC3\xA9t\xC3\xA9");
    feed(raw);

    SDL_Event key = next();
    ASSERT_EQ(key.type, SDL_EVENT_KEY_DOWN);
    EXPECT_EQ(key.key.key, SDLK_S);
    EXPECT_TRUE(key.key.mod & SDL_KMOD_CTRL);
    EXPECT_TRUE(key.key.down);
    EXPECT_TRUE(key.key.repeat);

    SDL_Event text = next();
    ASSERT_EQ(text.type, SDL_EVENT_TEXT_INPUT);
    EXPECT_STREQ(text.text.text, "\xC3\xA9t\xC3\xA9");
}

TEST_F(Events, UserAndQuitEventsRoundTrip)
{
    int payload = 0;
    SDL_Event user {};
    user.type = SDL_EVENT_USER + 3;
    user.user.code = 42;
    user.user.data1 = &payload;
    ASSERT_TRUE(teno_sdl3::PushEvent(&user));
    SDL_Event quit {};
    quit.type = SDL_EVENT_QUIT;
    ASSERT_TRUE(teno_sdl3::PushEvent(&quit));

    SDL_Event got = next();
    ASSERT_EQ(got.type, SDL_EVENT_USER + 3);
    EXPECT_EQ(got.user.code, 42);
    EXPECT_EQ(got.user.data1, &payload);
    EXPECT_EQ(next().type, SDL_EVENT_QUIT);
    SDL_Event none;
    EXPECT_FALSE(SDL_PollEvent(&none));
}

} // namespace
