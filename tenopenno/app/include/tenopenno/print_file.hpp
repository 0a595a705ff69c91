// Printing goes through the browser: the document becomes one HTML page, written to a fixed
// print file and opened as a file:// URL. The file is the user's alone: it is written without
// following a link planted at its name, and only readable by its owner.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tenopenno {

// "print.html" in the preference folder (`pref_path`, ending with a separator, may be null or
// empty), else "pnote-print.html" in the private folder.
[[nodiscard]] std::expected<std::string, std::string> print_file_path(const char* pref_path);

// Replaces the print file's content; an error when it cannot be written whole, or when its name
// is a link or anything but a regular file of this user.
[[nodiscard]] std::expected<void, std::string> write_print_file(const std::string& path, std::string_view html);

// "file://" and the path with every byte percent-encoded but letters, digits, "-._~" and "/".
std::string file_url(std::string_view path);

// The file:// URL of the folder holding a document, ending in "/" (a relative path counts from the
// working folder); "" when there is no path, or no working folder to count from.
std::string document_folder_url(std::string_view document_path);

}
