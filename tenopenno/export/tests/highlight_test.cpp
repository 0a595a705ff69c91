/*
 * Tests the line highlighter in three ways: a table of single lines with the class each piece must
 * get, the mapping of language names and aliases onto shared language tables with the sizes of
 * their word sets, and a random check that tokens rebuild the line. Tokens carry colours rather
 * than slots, so classes() recovers each slot by comparing a token's colour with the same light
 * theme the highlighter was given. Every check calls highlight_line or find_language directly,
 * with no state shared between tests beyond that theme.
 */
#include "tenopenno/highlight.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tenopenno {
namespace {

// Built once and passed to every highlight_line call, so colour comparisons in classes() match
// what the highlighter produced.
const Theme theme = Theme::light();

// "text[Class]" pieces, the class named by its theme slot, for compact expectations.
std::string classes(std::string_view line, std::string_view language)
{
    // When two slots share a colour the later entry wins, since the loop below keeps overwriting
    // name on each match.
    const std::pair<ThemeColor, const char*> names[] = {
        { ThemeColor::Comment, "Comment" },
        { ThemeColor::String, "String" },
        { ThemeColor::Number, "Number" },
        { ThemeColor::Keyword, "Keyword" },
        { ThemeColor::Type, "Type" },
        { ThemeColor::Builtin, "Builtin" },
        { ThemeColor::Function, "Function" },
        { ThemeColor::CodeText, "Text" },
        { ThemeColor::Operator, "Operator" },
    };
    std::string out;
    for (const Token& token : highlight_line(line, language, theme)) {
        // A colour matching none of the listed slots shows up as "?", which makes the expected
        // string fail visibly.
        const char* name = "?";
        for (auto [slot, slot_name] : names)
            if (theme[slot] == token.color)
                name = slot_name;
        // Operator and Heading5 share a colour; Operator is what the highlighter means.
        if (token.color == theme[ThemeColor::Operator])
            name = "Operator";
        out += token.text + "[" + name + "]";
    }
    return out;
}

// The language is passed exactly as written, so case and stray spaces in the name are part of what
// a case tests.
struct Case {
    const char* language;
    const char* line;
    const char* expected;
};

TEST(Highlighter, Lines)
{
    // The comment marker depends on the language ("//" is an operator in python, a comment in js;
    // "--" likewise in c and sql), an unclosed string runs to the end of the line, and a number is
    // taken whole even when malformed, as "0b102" or "1..2". A name is a function only before "(",
    // with a space allowed between but not a tab, and "python " with its trailing space gets no
    // keywords.
    const Case cases[] = {
        { "python", "def f(x):", "def[Keyword] [Text]f[Function]([Operator]x[Text]):[Operator]" },
        { "c", "x + y", "x [Text]+[Operator] y[Text]" },
        { "python", "", "" },
        { "python", "   ", "   [Text]" },
        { "sql", "SELECT COUNT(x)", "SELECT [Text]COUNT[Function]([Operator]x[Text])[Operator]" },
        { "sql", "select count", "select[Keyword] [Text]count[Builtin]" },
        { "python", "x // y", "x [Text]//[Operator] y[Text]" },
        { "js", "x // y", "x [Text]// y[Comment]" },
        { "c", "i--", "i[Text]--[Operator]" },
        { "sql", "x--y", "x[Text]--y[Comment]" },
        { "sh", "echo $#", "echo[Builtin] [Text]$[Operator]#[Comment]" },
        { "c", "#include <stdio.h>", "#[Operator]include [Text]<[Operator]stdio[Text].[Operator]h[Text]>[Operator]" },
        { "sh", "$HOME", "$[Operator]HOME[Text]" },
        { "sh", "${x}", "${[Operator]x[Text]}[Operator]" },
        { "json", "{\"a\": true, \"b\": null}",
            "{[Operator]\"a\"[String]:[Operator] [Text]true[Keyword],[Operator] [Text]\"b\"[String]:[Operator] "
            "[Text]null[Keyword]}[Operator]" },
        { "python", "s = '''abc", "s [Text]=[Operator] [Text]'''abc[String]" },
        { "python", "def'''", "def[Keyword]'''[String]" },
        { "python", "'''a''' b", "'''a'''[String] b[Text]" },
        { "rust", "&'a str", "&[Operator]'a str[String]" },
        { "c", "\"a\\\"b\" c", "\"a\\\"b\"[String] c[Text]" },
        { "c", "\"ends with \\", "\"ends with \\[String]" },
        { "go", "f (x)", "f[Function] [Text]([Operator]x[Text])[Operator]" },
        { "go", "f\t(x)", "f\t[Text]([Operator]x[Text])[Operator]" },
        { "plain", "caf\xC3\xA9", "caf\xC3\xA9[Text]" },
        { "c", "0x", "0x[Number]" },
        { "c", "0 007 0xFFu 0b102 1.5e-3f 1_000 1..2 1e 3.to .5",
            "0[Number] [Text]007[Number] [Text]0xFFu[Number] [Text]0b102[Number] [Text]1.5e-3f[Number] "
            "[Text]1_000[Number] "
            "[Text]1..2[Number] [Text]1e[Number] [Text]3.to[Number] [Text].5[Number]" },
        { "c", "x=.5", "x[Text]=.[Operator]5[Number]" },
        { "Python", "print(None)", "print[Builtin]([Operator]None[Builtin])[Operator]" },
        { "JSON", "false", "false[Keyword]" },
        { "python ", "def", "def[Text]" },
        { "cpp", "auto x", "auto[Keyword] x[Text]" },
        { "cpp", "std::vector<int> v; // c",
            "std[Builtin]::[Operator]vector[Type]<[Operator]int[Type]>[Operator] v[Text];[Operator] [Text]// "
            "c[Comment]" },
        { "rust", "fn main() {", "fn[Keyword] [Text]main[Function]()[Operator] [Text]{[Operator]" },
        { "ts", "if (a) `t`", "if[Keyword] [Text]([Operator]a[Text])[Operator] [Text]`t`[String]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(classes(c.line, c.language), c.expected) << c.language << ": " << c.line;
}

TEST(Highlighter, LanguageNames)
{
    // find_language returns a reference into shared tables, so aliases are proved equal by
    // comparing addresses.
    EXPECT_EQ(&find_language("PY"), &find_language("python"));
    EXPECT_EQ(&find_language("c++"), &find_language("hpp"));
    EXPECT_EQ(&find_language("TypeScript"), &find_language("js"));
    EXPECT_EQ(&find_language("golang"), &find_language("go"));
    EXPECT_EQ(&find_language("zsh"), &find_language("bash"));
    // An empty name, a name with a leading space and an unknown name all land on one fallback
    // table, which has no keywords.
    EXPECT_EQ(&find_language(""), &find_language("nosuch"));
    EXPECT_EQ(&find_language(" py"), &find_language("nosuch"));
    EXPECT_TRUE(find_language("x").keywords.empty());
    // Word-set sizes as the tables list them.
    EXPECT_EQ(find_language("py").keywords.size(), 32u);
    EXPECT_EQ(find_language("py").builtins.size(), 37u);
    EXPECT_EQ(find_language("c").keywords.size(), 62u);
    EXPECT_EQ(find_language("c").builtins.size(), 18u);
    EXPECT_EQ(find_language("c").types.size(), 26u);
    EXPECT_EQ(find_language("js").keywords.size(), 41u);
    EXPECT_EQ(find_language("js").builtins.size(), 22u);
    EXPECT_EQ(find_language("rs").keywords.size(), 38u);
    EXPECT_EQ(find_language("rs").builtins.size(), 22u);
    EXPECT_EQ(find_language("rs").types.size(), 17u);
    EXPECT_EQ(find_language("go").keywords.size(), 29u);
    EXPECT_EQ(find_language("go").builtins.size(), 15u);
    EXPECT_EQ(find_language("go").types.size(), 20u);
    EXPECT_EQ(find_language("sh").keywords.size(), 23u);
    EXPECT_EQ(find_language("sh").builtins.size(), 19u);
    EXPECT_EQ(find_language("sql").keywords.size(), 55u);
    EXPECT_EQ(find_language("sql").builtins.size(), 15u);
    EXPECT_EQ(find_language("sql").types.size(), 18u);
    EXPECT_EQ(find_language("json").keywords.size(), 3u);
}

TEST(Highlighter, TokensGiveTheLineBackAndNeverRepeatAColour)
{
    // A fixed seed makes the 3000 random lines the same on every run.
    std::mt19937 random(7);
    const char* languages[] = { "py", "c", "js", "rs", "go", "sh", "sql", "json", "x" };
    // Quotes, comment marks, digits, backslash and tab start or break tokens; high bytes and a
    // carriage return test bytes outside plain ASCII, and one character in eight is a fully random
    // byte.
    const std::string alphabet = "ab_9.0x#/-'\"`\\ \t(){}e+\x80\xC3\xA9\r";
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        int length = static_cast<int>(random() % 40);
        for (int k = 0; k < length; ++k)
            line += (random() % 8 == 0) ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        // round % 9 cycles through all nine names, the last of them unknown.
        auto tokens = highlight_line(line, languages[round % 9], theme);
        std::string joined;
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            // Tokens must be non-empty, and neighbours must differ in colour, so adjacent pieces
            // of one colour have to come back merged.
            EXPECT_FALSE(tokens[k].text.empty());
            if (k > 0) {
                EXPECT_FALSE(tokens[k].color == tokens[k - 1].color);
            }
            joined += tokens[k].text;
        }
        // ASSERT stops at the first line not rebuilt byte for byte, since the tokens must cover
        // the whole line in order.
        ASSERT_EQ(joined, line);
    }
}

}
}
