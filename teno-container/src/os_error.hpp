// System errors as display texts: "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace teno_container {

std::string os_error_text(int error_number);

}
