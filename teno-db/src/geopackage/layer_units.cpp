// What a spatial reference system's definition and code tell about it: its unit, read from its
// WKT definition (WKT1 or WKT2), and whether it is Web Mercator.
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

bool is_web_mercator(std::string_view organization, std::optional<std::int64_t> code, std::string_view definition)
{
    struct Known {
        std::string_view organization;
        std::int64_t code;
    };
    static constexpr std::array<Known, 5> known = { { { "EPSG", 3857 }, { "EPSG", 3785 }, { "EPSG", 900913 },
        { "ESRI", 102100 }, { "ESRI", 102113 } } };
    const std::string upper_organization = ascii_upper(organization);
    for (const Known& k : known)
        if (code == k.code && upper_organization == k.organization)
            return true;
    // Names as written in its definitions ("WGS 84 / Pseudo-Mercator", "Popular Visualisation Pseudo
    // Mercator", "Mercator_Auxiliary_Sphere", "WGS_1984_Web_Mercator"), compared as letters only.
    std::string letters;
    for (char c : ascii_upper(definition))
        if (c >= 'A' && c <= 'Z')
            letters.push_back(c);
    for (std::string_view name : { "PSEUDOMERCATOR", "MERCATORAUXILIARYSPHERE", "WEBMERCATOR" })
        if (letters.find(name) != std::string::npos)
            return true;
    return false;
}

}
