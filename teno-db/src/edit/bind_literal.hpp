// Binding an edit's literal to a statement parameter, by its kind.
#pragma once

#include "teno_db/edit/change.hpp"

#include "sql/stmt.hpp"

namespace teno_db {

// Picks the bind call by the literal's kind and passes the index through unchanged. The final
// return covers a kind outside the four cases and binds nothing.
inline Result<void> bind_literal(Stmt& stmt, int index, const edit::Literal& value)
{
    switch (value.kind()) {
    case edit::Literal::Kind::Null:
        return stmt.bind_null(index);
    case edit::Literal::Kind::Integer:
        return stmt.bind(index, std::get<std::int64_t>(value.payload));
    case edit::Literal::Kind::Real:
        return stmt.bind(index, std::get<double>(value.payload));
    case edit::Literal::Kind::Text:
        return stmt.bind(index, std::string_view(std::get<std::string>(value.payload)));
    }
    return {};
}

}
