// The JSON library's error texts for display, without its internal prefix ("[json.exception.parse_error.101] ").
// Shared with the readers of the documents a container holds.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace teno_container {

inline std::string json_reader_text(const nlohmann::json::exception& error)
{
    std::string text = error.what();
    if (text.starts_with("[json.exception.")) {
        std::size_t end = text.find("] ");
        if (end != std::string::npos)
            text.erase(0, end + 2);
    }
    return text;
}

}
