// The code highlighter: one forward scan per line, the first matching rule making each token
// (comment, string, number, word, operator run, plain run). Every rule consumes at least one
// byte, so a line of n bytes takes O(n) steps and at most three set look-ups per word.
#include "tenopenno/highlight.hpp"

#include <initializer_list>

namespace tenopenno {

namespace {

WordSet words(std::initializer_list<const char*> list)
{
    WordSet set;
    for (const char* word : list)
        set.emplace(word);
    return set;
}

struct Languages {
    LanguageDef plain;
    LanguageDef python;
    LanguageDef c_family;
    LanguageDef javascript;
    LanguageDef rust;
    LanguageDef go;
    LanguageDef shell;
    LanguageDef sql;
    LanguageDef json;

    Languages()
    {
        python.keywords = words({ "def", "class", "if", "elif", "else", "for", "while", "return", "import", "from",
            "as", "with", "try", "except", "finally", "not", "and", "or", "in", "is", "pass", "lambda", "yield",
            "global", "nonlocal", "raise", "break", "continue", "assert", "del", "async", "await" });
        python.builtins = words({ "print", "len", "range", "int", "str", "float", "list", "dict", "set", "tuple",
            "bool", "bytes", "open", "input", "type", "isinstance", "super", "self", "cls", "None", "True", "False",
            "__init__", "__main__", "map", "filter", "zip", "enumerate", "any", "all", "min", "max", "sum", "abs",
            "round", "sorted", "reversed" });
        python.hash_comments = true;
        python.triple_quotes = true;

        c_family.keywords = words({ "alignas", "alignof", "and", "asm", "auto", "break", "case", "catch", "class",
            "const", "constexpr", "const_cast", "continue", "default", "delete", "do", "dynamic_cast", "else", "enum",
            "explicit", "export", "extern", "for", "friend", "goto", "if", "inline", "mutable", "namespace", "new",
            "noexcept", "not", "operator", "or", "private", "protected", "public", "register", "reinterpret_cast",
            "return", "sizeof", "static", "static_cast", "struct", "switch", "template", "this", "thread_local",
            "throw", "try", "typedef", "typeid", "typename", "union", "using", "virtual", "volatile", "while",
            "nullptr", "true", "false", "static_assert" });
        c_family.builtins = words({ "std", "cout", "cin", "cerr", "endl", "printf", "scanf", "malloc", "free", "memcpy",
            "memset", "strlen", "strcpy", "strcmp", "fopen", "fclose", "fprintf", "NULL" });
        c_family.types = words({ "int", "long", "short", "char", "float", "double", "void", "bool", "size_t", "int8_t",
            "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "string", "vector", "map",
            "unordered_map", "unordered_set", "set", "pair", "tuple", "auto" });
        c_family.slash_comments = true;

        javascript.keywords = words({ "var", "let", "const", "function", "return", "if", "else", "for", "while", "do",
            "break", "continue", "switch", "case", "default", "new", "delete", "typeof", "instanceof", "in", "of",
            "class", "extends", "super", "this", "import", "export", "from", "as", "async", "await", "yield", "try",
            "catch", "finally", "throw", "null", "undefined", "true", "false", "void" });
        javascript.builtins = words({ "console", "log", "Math", "Object", "Array", "String", "Number", "Boolean",
            "JSON", "Promise", "Map", "Set", "Symbol", "Date", "RegExp", "Error", "window", "document", "globalThis",
            "require", "module", "process" });
        javascript.slash_comments = true;

        rust.keywords = words({ "as", "break", "const", "continue", "crate", "else", "enum", "extern", "false", "fn",
            "for", "if", "impl", "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref", "return", "self",
            "Self", "static", "struct", "super", "trait", "true", "type", "unsafe", "use", "where", "while", "async",
            "await", "dyn" });
        rust.builtins =
            words({ "println", "print", "vec", "panic", "assert", "assert_eq", "format", "eprintln", "eprint", "Some",
                "None", "Ok", "Err", "Box", "Rc", "Arc", "String", "Vec", "HashMap", "HashSet", "Option", "Result" });
        rust.types = words({ "i8", "i16", "i32", "i64", "i128", "isize", "u8", "u16", "u32", "u64", "u128", "usize",
            "f32", "f64", "bool", "char", "str" });
        rust.slash_comments = true;

        go.keywords = words({ "break", "case", "chan", "const", "continue", "default", "defer", "else", "fallthrough",
            "for", "func", "go", "goto", "if", "import", "interface", "map", "package", "range", "return", "select",
            "struct", "switch", "type", "var", "true", "false", "nil", "iota" });
        go.builtins = words({ "fmt", "Println", "Printf", "Sprintf", "Errorf", "make", "new", "len", "cap", "append",
            "copy", "delete", "panic", "recover", "close" });
        go.types = words({ "int", "int8", "int16", "int32", "int64", "uint", "uint8", "uint16", "uint32", "uint64",
            "uintptr", "float32", "float64", "complex64", "complex128", "string", "bool", "byte", "rune", "error" });
        go.slash_comments = true;

        shell.keywords =
            words({ "if", "then", "elif", "else", "fi", "for", "while", "do", "done", "case", "esac", "in", "function",
                "return", "local", "export", "readonly", "declare", "unset", "break", "continue", "exit", "source" });
        shell.builtins = words({ "echo", "printf", "cd", "ls", "cat", "grep", "sed", "awk", "find", "sort", "uniq",
            "head", "tail", "wc", "cut", "tr", "which", "test", "read" });
        shell.hash_comments = true;

        // Lower case only, and matching is exact: "SELECT" is no keyword.
        sql.keywords = words({ "select", "from", "where", "and", "or", "not", "in", "is", "null", "as", "join", "inner",
            "outer", "left", "right", "full", "on", "group", "by", "order", "having", "limit", "offset", "union", "all",
            "distinct", "insert", "into", "values", "update", "set", "delete", "create", "drop", "alter", "table",
            "index", "view", "primary", "key", "foreign", "references", "unique", "default", "constraint", "case",
            "when", "then", "else", "end", "with", "begin", "commit", "rollback", "transaction" });
        sql.builtins = words({ "count", "sum", "avg", "min", "max", "coalesce", "cast", "substring", "length", "upper",
            "lower", "trim", "now", "current_date", "current_timestamp" });
        sql.types = words({ "int", "integer", "bigint", "smallint", "decimal", "numeric", "real", "double", "precision",
            "float", "char", "varchar", "text", "date", "time", "timestamp", "boolean", "blob" });
        sql.dash_comments = true;

        json.keywords = words({ "true", "false", "null" });
    }
};

const Languages& languages()
{
    static const Languages all;
    return all;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }
bool is_punctuation(char c) { return c >= 0x21 && c <= 0x7E && !is_letter(c) && !is_digit(c); }

class LineScanner {
public:
    LineScanner(std::string_view line, const LanguageDef& lang, const Theme& theme)
        : m_line(line)
        , m_lang(lang)
        , m_theme(theme)
    {
    }

    std::vector<Token> run()
    {
        const std::size_t n = m_line.size();
        std::size_t i = 0;
        while (i < n) {
            const char c = m_line[i];
            if (starts_comment(i)) {
                emit(i, n, ThemeColor::Comment);
                break;
            }
            std::size_t end;
            if (is_quote(c))
                end = emit(i, string_end(i), ThemeColor::String);
            else if (is_digit(c) || (c == '.' && next_is_digit(i)))
                end = emit(i, number_end(i), ThemeColor::Number);
            else if (is_letter(c) || c == '_')
                end = word(i);
            else if (is_punctuation(c))
                end = emit(i, operator_end(i), ThemeColor::Operator);
            else
                end = emit(i, plain_end(i), ThemeColor::CodeText);
            i = end;
        }
        return std::move(m_tokens);
    }

private:
    bool next_is_digit(std::size_t i) const { return i + 1 < m_line.size() && is_digit(m_line[i + 1]); }
    bool pair_at(std::size_t i, char c) const { return m_line[i] == c && i + 1 < m_line.size() && m_line[i + 1] == c; }

    bool starts_comment(std::size_t i) const
    {
        return (m_lang.hash_comments && m_line[i] == '#') || (m_lang.slash_comments && pair_at(i, '/'))
            || (m_lang.dash_comments && pair_at(i, '-'));
    }

    std::size_t string_end(std::size_t i) const
    {
        const char q = m_line[i];
        const std::size_t n = m_line.size();
        if (m_lang.triple_quotes && i + 2 < n && m_line[i + 1] == q && m_line[i + 2] == q) {
            const char triple[3] = { q, q, q };
            std::size_t close = m_line.find(std::string_view(triple, 3), i + 3);
            return close == std::string_view::npos ? n : close + 3;
        }
        std::size_t j = i + 1;
        while (j < n) {
            if (m_line[j] == '\\') {
                j += 2; // the escaped byte is taken unexamined
                continue;
            }
            if (m_line[j] == q)
                return j + 1;
            ++j;
        }
        return n;
    }

    std::size_t number_end(std::size_t i) const
    {
        const std::size_t n = m_line.size();
        std::size_t j = i;
        if (m_line[i] == '0' && i + 1 < n) {
            char p = m_line[i + 1];
            if (p == 'x' || p == 'X' || p == 'b' || p == 'B' || p == 'o' || p == 'O') {
                j = i + 2;
                while (j < n && is_word_char(m_line[j]))
                    ++j;
                return j;
            }
        }
        while (j < n && (is_digit(m_line[j]) || m_line[j] == '.' || m_line[j] == '_'))
            ++j;
        if (j < n && (m_line[j] == 'e' || m_line[j] == 'E')) {
            ++j;
            if (j < n && (m_line[j] == '+' || m_line[j] == '-'))
                ++j;
            while (j < n && is_digit(m_line[j]))
                ++j;
        }
        while (j < n && is_letter(m_line[j]))
            ++j;
        return j;
    }

    std::size_t word(std::size_t i)
    {
        const std::size_t n = m_line.size();
        std::size_t j = i;
        while (j < n && is_word_char(m_line[j]))
            ++j;
        std::string_view w = m_line.substr(i, j - i);
        ThemeColor color = ThemeColor::CodeText;
        if (m_lang.keywords.contains(w))
            color = ThemeColor::Keyword;
        else if (m_lang.types.contains(w))
            color = ThemeColor::Type;
        else if (m_lang.builtins.contains(w))
            color = ThemeColor::Builtin;
        else {
            std::size_t k = j;
            while (k < n && m_line[k] == ' ')
                ++k; // spaces only: a tab ends the look-ahead
            if (k < n && m_line[k] == '(')
                color = ThemeColor::Function;
        }
        return emit(i, j, color);
    }

    std::size_t operator_end(std::size_t i) const
    {
        const std::size_t n = m_line.size();
        std::size_t j = i + 1;
        while (j < n) {
            char c = m_line[j];
            if (is_word_char(c) || is_quote(c) || c == ' ' || c == '\t' || starts_comment(j))
                break;
            ++j;
        }
        return j;
    }

    std::size_t plain_end(std::size_t i) const
    {
        const std::size_t n = m_line.size();
        std::size_t j = i + 1;
        while (j < n && !is_word_char(m_line[j]) && !is_quote(m_line[j]) && !is_punctuation(m_line[j]))
            ++j;
        return j;
    }

    // Adds line[begin, end) in a colour, merged into the last token when that has the same colour.
    std::size_t emit(std::size_t begin, std::size_t end, ThemeColor slot)
    {
        if (end > m_line.size())
            end = m_line.size();
        if (end <= begin)
            return end;
        const Rgba& color = m_theme[slot];
        std::string_view text = m_line.substr(begin, end - begin);
        if (!m_tokens.empty() && m_tokens.back().color == color)
            m_tokens.back().text.append(text);
        else
            m_tokens.push_back(Token { std::string(text), color, slot });
        return end;
    }

    std::string_view m_line;
    const LanguageDef& m_lang;
    const Theme& m_theme;
    std::vector<Token> m_tokens;
};

}

const LanguageDef& find_language(std::string_view name)
{
    const Languages& all = languages();
    if (name.size() > 10)
        return all.plain;
    char buffer[16];
    for (std::size_t k = 0; k < name.size(); ++k) {
        char c = name[k];
        buffer[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view lowered(buffer, name.size());
    struct Entry {
        std::string_view name;
        const LanguageDef* record;
    };
    const Entry table[] = {
        { "py", &all.python },
        { "python", &all.python },
        { "c", &all.c_family },
        { "h", &all.c_family },
        { "cc", &all.c_family },
        { "cpp", &all.c_family },
        { "c++", &all.c_family },
        { "cxx", &all.c_family },
        { "hpp", &all.c_family },
        { "js", &all.javascript },
        { "ts", &all.javascript },
        { "jsx", &all.javascript },
        { "tsx", &all.javascript },
        { "javascript", &all.javascript },
        { "typescript", &all.javascript },
        { "rs", &all.rust },
        { "rust", &all.rust },
        { "go", &all.go },
        { "golang", &all.go },
        { "sh", &all.shell },
        { "bash", &all.shell },
        { "shell", &all.shell },
        { "zsh", &all.shell },
        { "sql", &all.sql },
        { "json", &all.json },
    };
    for (const Entry& entry : table)
        if (entry.name == lowered)
            return *entry.record;
    return all.plain;
}

std::vector<Token> highlight_line(std::string_view line, std::string_view language, const Theme& theme)
{
    if (line.empty())
        return {};
    return LineScanner(line, find_language(language), theme).run();
}

}
