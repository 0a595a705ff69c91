#include "tenopenno/command_line.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tenopenno {
namespace {

TEST(CommandLineTest, OptionsAndFiles)
{
    struct Case {
        std::vector<std::string> arguments;
        StartAction action;
        std::vector<std::string> files;
        ViewMode mode;
    };
    const Case cases[] = {
        { {}, StartAction::OpenWindow, {}, ViewMode::Viewer },
        { { "-e", "-v", "a.txt" }, StartAction::OpenWindow, { "a.txt" }, ViewMode::Viewer },
        { { "-v", "--edit", "a.txt" }, StartAction::OpenWindow, { "a.txt" }, ViewMode::Editor },
        { { "--editor", "b.md", "--viewer" }, StartAction::OpenWindow, { "b.md" }, ViewMode::Viewer },
        { { "a.txt", "-h", "b.txt" }, StartAction::PrintHelp, {}, ViewMode::Viewer },
        { { "notes.txt", "--version" }, StartAction::PrintVersion, {}, ViewMode::Viewer },
        { { "--help" }, StartAction::PrintHelp, {}, ViewMode::Viewer },
        { { "-V" }, StartAction::PrintVersion, {}, ViewMode::Viewer },
        { { "a.md", "--check-update", "-V" }, StartAction::CheckUpdate, {}, ViewMode::Viewer },
        { { "--update" }, StartAction::Update, {}, ViewMode::Viewer },
        { { "-e", "--bg-update-check" }, StartAction::BackgroundUpdateCheck, {}, ViewMode::Editor },
        { { "--check-updates", "--updates" }, StartAction::OpenWindow, { "--check-updates", "--updates" },
            ViewMode::Viewer },
        { { "-x", "--", "-", "-Vx", "-ev", "--verbose" }, StartAction::OpenWindow,
            { "-x", "--", "-", "-Vx", "-ev", "--verbose" }, ViewMode::Viewer },
    };
    for (const auto& c : cases) {
        const auto parsed = parse_command_line(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.files, c.files) << testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.mode, c.mode) << testing::PrintToString(c.arguments);
    }
}

TEST(CommandLineTest, HelpHasTwelveLinesWithTheVersion)
{
    const std::string help = help_text();
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 12);
    EXPECT_TRUE(help.starts_with("tenopenno 0.4.4 - lightweight markdown viewer and editor\n\n"));
    EXPECT_EQ(version_text(), "tenopenno 0.4.4\n");
}

TEST(CommandLineTest, ADisplayOrAnExplicitVideoDriverIsNeeded)
{
    struct Case {
        std::map<std::string, std::string> env;
        bool available;
    };
    const Case cases[] = {
        { {}, false },
        { { { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } }, false },
        { { { "HOME", "/root" } }, false },
        { { { "DISPLAY", ":0" } }, true },
        { { { "WAYLAND_DISPLAY", "wayland-0" } }, true },
        { { { "SDL_VIDEODRIVER", "dummy" } }, true },
        { { { "SDL_VIDEO_DRIVER", "offscreen" } }, true },
    };
    for (const auto& c : cases) {
        const auto env = [&](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(display_available(env), c.available) << testing::PrintToString(c.env);
    }
}

}
}
