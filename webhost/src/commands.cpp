#include "webhost/commands.hpp"

namespace webhost {

std::string internal_error_text(std::string_view what) { return "internal error: " + std::string(what); }

}
