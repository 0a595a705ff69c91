// The unit of a spatial reference system, read from its WKT definition (WKT1 or WKT2).
#include "teno_db/geopackage/layer.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

#include <array>

namespace teno_db::geopackage {

using teno_base::text::trim_white_space;

namespace {

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes)
{
    for (auto prefix : prefixes)
        if (text.starts_with(prefix))
            return true;
    return false;
}

}

std::optional<std::string> units_of(std::string_view definition)
{
    const std::string_view text = trim_white_space(definition);
    // Only ASCII letters change, so positions in the copy are positions in the text.
    const std::string upper = ascii_upper(text);
    if (starts_with_any(upper, { "GEOGCS", "GEOGCRS", "GEODCRS", "GEOGRAPHICCRS" }))
        return "degree";
    if (!starts_with_any(upper, { "PROJCS", "PROJCRS", "PROJECTEDCRS" }))
        return std::nullopt;

    // UNIT and LENGTHUNIT entries both end in UNIT["; the last one found names the projected
    // unit, since a WKT1 definition nests the geographic system's angle unit before it.
    static constexpr std::string_view marker = "UNIT[\"";
    std::optional<std::string_view> name;
    for (std::size_t p = upper.find(marker); p != std::string::npos; p = upper.find(marker, p + marker.size())) {
        if (p >= 5 && std::string_view(upper).substr(p - 5, 5) == "ANGLE")
            continue;
        const std::size_t start = p + marker.size();
        const std::size_t end = text.find('"', start);
        if (end == std::string_view::npos)
            continue;
        name = text.substr(start, end - start);
    }
    if (!name)
        return std::nullopt;
    static constexpr std::array<std::string_view, 5> metres = { "m", "metre", "meter", "metres", "meters" };
    const std::string lower = ascii_lower(*name);
    for (auto spelling : metres)
        if (lower == spelling)
            return "metre";
    return std::string(*name);
}

}
