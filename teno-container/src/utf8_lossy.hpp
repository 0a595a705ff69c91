// Bytes to UTF-8 text, each maximal invalid sequence replaced by one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace teno_container {

std::string utf8_lossy(std::string_view bytes);

}
