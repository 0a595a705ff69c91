// What the program's URI scheme answers for a path: the page's files, compiled into the program
// as a GResource bundle, each with its Content-Type and the page's content-security policy.
// A pure function over the bundle, so it is tested without a display.
#pragma once

#include <string>
#include <string_view>

#include <gio/gio.h>

#include "teno_glib/owned.hpp"

namespace webhost {

// The compiled-in files: a bundle and the resource folder that stands for the scheme's "/".
struct Assets {
    GResource* bundle = nullptr;
    std::string prefix; // for example "/org/tenosuite/dorix/app"
};

struct Served {
    int status = 200;
    std::string content_type;
    std::string csp;
    teno_glib::BytesPtr body; // never null
};

// Content-Type by file extension; unknown extensions are served as bytes.
[[nodiscard]] std::string_view content_type_for(std::string_view path);

// "/" is "/index.html". A path with an empty, "." or ".." segment, or one naming no file of the
// bundle, answers 404.
[[nodiscard]] Served serve(const Assets& assets, std::string_view path, std::string_view csp);

}
