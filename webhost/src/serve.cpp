#include "webhost/serve.hpp"

#include <array>
#include <utility>

namespace webhost {

std::string_view content_type_for(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types { {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" },
        { ".mjs", "text/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".json", "application/json" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".ico", "image/x-icon" },
        { ".woff2", "font/woff2" },
        { ".woff", "font/woff" },
        { ".ttf", "font/ttf" },
        { ".txt", "text/plain; charset=utf-8" },
    } };
    for (const auto& [extension, type] : types) {
        if (path.size() > extension.size() && path.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

namespace {

bool is_clean(std::string_view path)
{
    if (!path.starts_with('/'))
        return false;
    std::string_view rest = path.substr(1);
    while (true) {
        auto slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest = rest.substr(slash + 1);
    }
}

Served not_found(std::string_view csp)
{
    static constexpr std::string_view text = "not found\n";
    Served served;
    served.status = 404;
    served.content_type = "text/plain; charset=utf-8";
    served.csp = std::string(csp);
    served.body.reset(g_bytes_new_static(text.data(), text.size()));
    return served;
}

}

Served serve(const Assets& assets, std::string_view path, std::string_view csp)
{
    if (path.empty() || path == "/")
        path = "/index.html";
    if (!assets.bundle || !is_clean(path))
        return not_found(csp);
    std::string resource = assets.prefix + std::string(path);
    teno_glib::BytesPtr bytes(
        g_resource_lookup_data(assets.bundle, resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!bytes)
        return not_found(csp);
    Served served;
    served.content_type = std::string(content_type_for(path));
    served.csp = std::string(csp);
    served.body = std::move(bytes);
    return served;
}

}
