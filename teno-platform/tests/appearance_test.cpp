// The caption appearance without GTK: desktop, radius, style and KWin's button order, read from
// the real environment with a temporary home and config folder.
#include "teno_platform/caption.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "teno_testing/temp_dir.hpp"

namespace {

using teno_platform::caption::appearance;
using teno_platform::caption::corner_radius;
using teno_platform::caption::corner_radius_for;
using teno_platform::caption::kwin_layout;

// The layout used when nothing overrides it. The part before the colon is the left side, empty
// here, and the part after it is the right side, with the buttons in order.
constexpr const char* default_layout = ":minimize,maximize,close";

// A null value removes the variable rather than setting it empty, so each case runs with exactly
// the environment it lists and nothing left over from the case before.
void set_or_unset(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Set points XDG_CONFIG_HOME at the temporary config folder, Empty sets it to the empty string,
// and Unset removes it. In the last two cases kwinrc is written under home/.config instead.
enum class ConfigHome { Set, Empty, Unset };

struct Case {
    const char* desktop;    // nullptr: unset
    const char* kwinrc;     // nullptr: no file
    ConfigHome config_home; // where kwinrc is written: $XDG_CONFIG_HOME, or ~/.config otherwise
    // When this is false HOME is removed, but kwinrc is still written, so the case shows that the
    // file is ignored rather than absent.
    bool home_set;
    const char* style;
    const char* layout;
    // Expected from both the record's corner_radius and corner_radius().
    int radius;
};

TEST(CaptionAppearance, DesktopStyleRadiusAndKWinOrder)
{
    // M, S and H are dropped, while I, A and X become minimize, maximize and close. The result is
    // an empty left side and ":minimize,maximize,close".
    const char* kde_buttons = "[org.kde.kdecoration2]\nButtonsOnLeft=MS\nButtonsOnRight=HIAX\n";
    // Only the left side is given, so the right side keeps the default:
    // "close,minimize,maximize:minimize,maximize,close".
    const char* left_only = "[org.kde.kdecoration2]\nButtonsOnLeft=XIA\n";
    // The style is breeze when any colon-separated entry is kde in any letter case, and kwinrc is
    // consulted only then. The radius follows its own rule, so "Pantheon:kde" gets breeze and 12.
    // A desktop text holding a byte that is not valid UTF-8 falls back to adwaita and 8 even
    // though KDE follows the colon.
    for (const Case& c :
        std::initializer_list<Case> {
            { "ubuntu:GNOME", nullptr, ConfigHome::Set, true, "adwaita", default_layout, 12 },
            { "KDE", nullptr, ConfigHome::Set, true, "breeze", default_layout, 8 },
            { "kde", kde_buttons, ConfigHome::Set, true, "breeze", ":minimize,maximize,close", 8 },
            { "KDE", left_only, ConfigHome::Set, true, "breeze", "close,minimize,maximize:minimize,maximize,close", 8 },
            { "X-Cinnamon", left_only, ConfigHome::Set, true, "adwaita", default_layout, 8 },
            { nullptr, left_only, ConfigHome::Set, true, "adwaita", default_layout, 8 },
            { "\xFF:KDE", left_only, ConfigHome::Set, true, "adwaita", default_layout, 8 },
            { "Pantheon:kde", left_only, ConfigHome::Set, true, "breeze",
                "close,minimize,maximize:minimize,maximize,close", 12 },
            // An empty XDG_CONFIG_HOME is unset: ~/.config is read.
            { "KDE", left_only, ConfigHome::Empty, true, "breeze", "close,minimize,maximize:minimize,maximize,close",
                8 },
            { "KDE", left_only, ConfigHome::Unset, true, "breeze", "close,minimize,maximize:minimize,maximize,close",
                8 },
            // Without HOME kwinrc is not read at all.
            { "KDE", left_only, ConfigHome::Set, false, "breeze", default_layout, 8 },
            // A damaged kwinrc keeps the layout: not UTF-8, or a section that never matches.
            { "KDE", "[org.kde.kdecoration2]\nButtonsOnLeft=X\xC3\n", ConfigHome::Set, true, "breeze", default_layout,
                8 },
            { "KDE", "[org.kde.kdecoration2\nButtonsOnLeft=X\n", ConfigHome::Set, true, "breeze", default_layout, 8 },
            { "KDE", "[org.kde.kdecoration2]\nButtonsOnLe", ConfigHome::Set, true, "breeze", default_layout, 8 },
        }) {
        // A fresh folder per case keeps one case's kwinrc from being read in the next.
        teno_testing::TempDir temp;
        const auto home = temp / "home";
        const auto config = temp / "config";
        // Set puts the file in the config folder; Empty and Unset put it in home/.config, the
        // place expected to be read when XDG_CONFIG_HOME gives nothing.
        const auto kwinrc_folder = c.config_home == ConfigHome::Set ? config : home / ".config";
        // The folder exists even without a kwinrc, so the cases differ only in whether the file is
        // there.
        std::filesystem::create_directories(kwinrc_folder);
        if (c.kwinrc)
            teno_testing::write_file(kwinrc_folder / "kwinrc", c.kwinrc);
        set_or_unset("XDG_CURRENT_DESKTOP", c.desktop);
        // setenv copies the text, so the path object going away at the end of the iteration leaves
        // HOME intact.
        set_or_unset("HOME", c.home_set ? home.c_str() : nullptr);
        set_or_unset("XDG_CONFIG_HOME",
            c.config_home == ConfigHome::Set         ? config.c_str()
                : c.config_home == ConfigHome::Empty ? ""
                                                     : nullptr);

        // Called only after all three variables are in place, because the result depends on the
        // environment at the moment of the call.
        const auto found = appearance();
        // Names the desktop and kwinrc text so a failure shows which case it came from.
        const std::string label =
            std::string(c.desktop ? c.desktop : "(unset)") + " / " + (c.kwinrc ? c.kwinrc : "(no kwinrc)");
        EXPECT_EQ(found.platform, "linux") << label;
        EXPECT_EQ(found.style, c.style) << label;
        EXPECT_EQ(found.layout, c.layout) << label;
        EXPECT_EQ(found.corner_radius, c.radius) << label;
        EXPECT_EQ(corner_radius(), c.radius) << label;
        // No GTK is set up in this program, so the icon map must stay empty.
        EXPECT_TRUE(found.icons.empty()) << "GTK is not running here: " << label;
    }
}

// A kwinrc path that exists but is a folder cannot be read as a file, and the default layout must
// survive it.
TEST(CaptionAppearance, KWinrcThatIsAFolderKeepsTheLayout)
{
    teno_testing::TempDir temp;
    std::filesystem::create_directories(temp / "kwinrc");
    // With both variables pointing at temp, the kwinrc looked for is temp/kwinrc, the folder made
    // above.
    setenv("HOME", temp.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", temp.path().c_str(), 1);
    // KDE is needed for kwinrc to be consulted at all.
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    EXPECT_EQ(appearance().layout, default_layout);
}

TEST(CaptionAppearance, RadiusForDesktopText)
{
    // Entries between colons are compared whole and without case: GNOME, Unity and pantheon give
    // 12, anything else 8. So "GNOME-Flashback" gives 8, while in "GNOME:" the empty trailing
    // entry does not hide GNOME.
    for (const auto& [desktop, radius] : std::initializer_list<std::pair<const char*, int>> { { "ubuntu:GNOME", 12 },
             { "GNOME", 12 }, { "gnome", 12 }, { "Unity", 12 }, { "x:pantheon", 12 }, { "KDE", 8 }, { "X-Cinnamon", 8 },
             { "", 8 }, { "GNOME-Flashback", 8 }, { "GNOME:", 12 } })
        EXPECT_EQ(corner_radius_for(desktop), radius) << desktop;
}

TEST(CaptionAppearance, KWinButtonOrder)
{
    struct Text {
        const char* kwinrc;
        std::optional<std::string> layout;
    };
    // nullopt means no usable button key was found in an org.kde.kdecoration2 section. CRLF line
    // ends and blanks around lines are accepted, a space before = is not, and empty values give
    // ":" rather than nullopt. A side left unset keeps the default's side.
    for (const Text& t : std::initializer_list<Text> {
             { "[org.kde.kdecoration2]\nButtonsOnLeft=MS\nButtonsOnRight=HIAX\n", ":minimize,maximize,close" },
             { "[org.kde.kdecoration2]\r\nButtonsOnRight=XAI\r\n", ":close,maximize,minimize" },
             { "  [org.kde.kdecoration2]  \n\tButtonsOnLeft=IX  \n", "minimize,close:minimize,maximize,close" },
             // A later line wins, also from a second section of the same name.
             { "[org.kde.kdecoration2]\nButtonsOnLeft=X\n[Other]\nButtonsOnLeft=A\n[org.kde.kdecoration2]"
               "\nButtonsOnLeft=I\n",
                 "minimize:minimize,maximize,close" },
             { "[Windows]\nButtonsOnLeft=X\n", std::nullopt },
             { "ButtonsOnLeft=X\n", std::nullopt },
             { "[org.kde.kdecoration2]\nButtonsOnLeft =X\n", std::nullopt },
             { "[org.kde.kdecoration2]\nButtonsOnLeft=\nButtonsOnRight=\n", ":" },
             { "", std::nullopt },
         })
        EXPECT_EQ(kwin_layout(t.kwinrc), t.layout) << t.kwinrc;
}

TEST(CaptionAppearance, RecordForThePage)
{
    teno_platform::caption::Appearance record {
        .style = "breeze",
        .layout = "close:",
        .icons = { { "close", "data:image/png;base64,AA==" }, { "restore", "data:image/png;base64,AQ==" } },
        .corner_radius = 12,
    };
    // Keys come out as platform, style, layout, icons, cornerRadius. platform is "linux" although
    // the record never sets it.
    EXPECT_EQ(teno_platform::caption::to_json(record).dump(),
        R"({"platform":"linux","style":"breeze","layout":"close:","icons":{"close":"data:image/png;base64,AA==",)"
        R"("restore":"data:image/png;base64,AQ=="},"cornerRadius":12})");
    record.icons.clear();
    // An empty icon map is still written, as an empty object.
    EXPECT_EQ(teno_platform::caption::to_json(record)["icons"].dump(), "{}");
    // The given bytes are base64-encoded behind the PNG data-URL prefix.
    EXPECT_EQ(teno_platform::caption::png_data_url(std::string("\x89PNG", 4)), "data:image/png;base64,iVBORw==");
}

}
