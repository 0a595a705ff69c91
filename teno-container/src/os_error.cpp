/*
 * Formats an errno value as its system message and number.
 */
#include "os_error.hpp"

#include <cstring>

namespace teno_container {

std::string os_error_text(int error_number)
{
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}
