// Reading and writing a document's file. Only regular files are read or written: a FIFO would
// block the one thread, a device could be endless, a directory has no text. A write checks
// every step, so a full disk is reported instead of being taken for a save.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tenopenno {

// The whole file as bytes, or a message naming the failure.
[[nodiscard]] std::expected<std::string, std::string> read_document_file(const std::string& path);

// Replaces the file's bytes in place (same inode, permissions and links), creating it when
// missing.
[[nodiscard]] std::expected<void, std::string> write_document_file(const std::string& path, std::string_view bytes);

}
