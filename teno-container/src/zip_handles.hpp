// Owning handles for libzip objects, and libzip's errors as texts.
#pragma once

#include "teno_base/files.hpp"
#include "teno_base/owned.hpp"

#include <zip.h>

#include <cstring>
#include <string>

namespace teno_container {

using ZipArchive = teno_base::Owned<zip_t, zip_discard>;
using ZipFile = teno_base::Owned<zip_file_t, zip_fclose>;
using ZipSource = teno_base::Owned<zip_source_t, zip_source_free>;

// libzip's text of an error ("Read error: Input/output error"). libzip ends a system error with
// the C library's text in the process locale; that part is given in English like every system
// text in answers.
inline std::string zip_error_text(zip_error_t* error)
{
    std::string text = zip_error_strerror(error);
    if (zip_error_system_type(error) != ZIP_ET_SYS)
        return text;
    const int number = zip_error_code_system(error);
    const std::string localised = std::strerror(number);
    if (text.ends_with(": " + localised))
        text.replace(text.size() - localised.size(), localised.size(), teno_base::files::os_error(number));
    return text;
}

inline std::string zip_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return text;
}

}
