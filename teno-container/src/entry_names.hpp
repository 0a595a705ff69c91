// What an entry's name says about it: its extension, its MIME type, whether it is read as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teno_container {

// The lower-cased (ASCII only) part of the file name after its last full stop; none for a name
// without a full stop or whose only full stop comes first (".profile").
std::optional<std::string> lower_extension(std::string_view name);

// Text entries are read as UTF-8 text; every other file entry becomes a data-URL asset.
bool is_text_entry(std::string_view name);

}
