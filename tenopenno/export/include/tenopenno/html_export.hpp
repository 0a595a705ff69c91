// A document as one standalone HTML page for printing: inline style rules from the theme, a
// script that opens the print dialog once loaded, and the blocks. Loads nothing from outside but
// the document's own image sources.
#pragma once

#include "tenopenno/document.hpp"
#include "tenopenno/theme.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

// image_base, when not empty, is the URL of the document's folder, ending in "/": relative image
// sources are written under it, so the page finds the images wherever the page itself lies.
std::string document_to_html(const std::vector<Block>& blocks, const Theme& theme, std::string_view title,
    std::string_view image_base = {});
// The inline HTML of one run list: each run with its own style wrappers, the runs of one link in one <a>.
std::string runs_to_html(const std::vector<Run>& runs);
// & < > " ' as entities; every other byte unchanged.
std::string html_escape(std::string_view text);
// "#rrggbb" in lower-case hexadecimal.
std::string css_color(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Whether a link target may stay a live link in the page: relative targets and the schemes http,
// https, mailto and file. Anything else (javascript:, data:, ...) is written as plain text.
bool exportable_link(std::string_view href);

}
