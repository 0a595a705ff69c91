#include "tenopenno/close_question.hpp"

#include <gtest/gtest.h>

namespace tenopenno {
namespace {

TEST(CloseQuestionTest, KeysMoveTheFocusAndAnswer)
{
    struct Case {
        std::vector<std::pair<SDL_Keycode, bool>> keys;
        CloseAnswer answer;
    };
    const Case cases[] = {
        { { { SDLK_RETURN, false } }, CloseAnswer::Save },
        { { { SDLK_TAB, false }, { SDLK_RETURN, false } }, CloseAnswer::Discard },
        { { { SDLK_TAB, true }, { SDLK_SPACE, false } }, CloseAnswer::Cancel },
        { { { SDLK_RIGHT, false }, { SDLK_RIGHT, false }, { SDLK_RIGHT, false }, { SDLK_KP_ENTER, false } },
            CloseAnswer::Cancel },
        { { { SDLK_LEFT, false }, { SDLK_RETURN, false } }, CloseAnswer::Save },
        { { { SDLK_D, false } }, CloseAnswer::Discard },
        { { { SDLK_S, false } }, CloseAnswer::Save },
        { { { SDLK_ESCAPE, false } }, CloseAnswer::Cancel },
        { { { SDLK_X, false }, { SDLK_F2, false } }, CloseAnswer::None },
    };
    for (const auto& c : cases) {
        CloseQuestion question;
        CloseAnswer answer = CloseAnswer::None;
        for (const auto& [key, shift] : c.keys)
            answer = question.key(key, shift);
        EXPECT_EQ(answer, c.answer) << c.keys.size() << " keys, first " << c.keys.front().first;
    }
}

TEST(CloseQuestionTest, ButtonsSitInsideTheCentredPanel)
{
    const QuestionLayout layout = lay_out_question(900, 700);
    EXPECT_FLOAT_EQ(layout.panel.x + layout.panel.w / 2, 450);
    CloseQuestion question;
    for (int32_t i = 0; i < 3; ++i) {
        const QuestionBox& button = layout.buttons[static_cast<std::size_t>(i)];
        EXPECT_GE(button.x, layout.panel.x);
        EXPECT_LE(button.x + button.w, layout.panel.x + layout.panel.w);
        EXPECT_EQ(question.click(layout, button.x + 1, button.y + 1), answer_at(i));
    }
    EXPECT_EQ(question.click(layout, layout.panel.x + 1, layout.panel.y + 1), CloseAnswer::None);
    // A window narrower than the panel still holds it.
    EXPECT_GE(lay_out_question(200, 100).panel.x, 0);
}

TEST(CloseQuestionTest, Messages)
{
    EXPECT_EQ(tab_question("a.md"), "Save changes to a.md?");
    EXPECT_EQ(window_question("a.md", 1), "Save changes to a.md before closing?");
    EXPECT_EQ(window_question("a.md", 3), "Save changes to 3 documents before closing?");
}

}
}
