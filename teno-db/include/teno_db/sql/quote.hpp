// Names written into SQL text.
#pragma once

#include <string>
#include <string_view>

namespace teno_db {

// The name as an SQL identifier: between double quotes, inner double quotes doubled, every other
// byte copied unchanged. Every table and column name the layer puts into SQL goes through this.
std::string quote_ident(std::string_view name);

// The text as an SQL string literal: between single quotes, inner single quotes doubled.
std::string quote_text(std::string_view text);

}
