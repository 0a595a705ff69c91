#include "teno_db/sql/quote.hpp"

namespace teno_db {

namespace {

std::string quote_with(std::string_view text, char quote)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    for (char c : text) {
        if (c == quote)
            out += quote;
        out += c;
    }
    out += quote;
    return out;
}

}

std::string quote_ident(std::string_view name) { return quote_with(name, '"'); }

std::string quote_text(std::string_view text) { return quote_with(text, '\''); }

}
