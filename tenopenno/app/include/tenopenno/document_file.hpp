// Reading and writing a document's file. Only regular files are read or written: a FIFO would
// block the one thread, a device could be endless, a directory has no text. A write checks
// every step, so a full disk is reported instead of being taken for a save.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tenopenno {

// The whole file as bytes, or a message naming the failure.
[[nodiscard]] std::expected<std::string, std::string> read_document_file(const std::string& path);

// Gives the file exactly `bytes`, creating it when missing. A failure leaves the file as it was,
// byte for byte. The file keeps its owner, mode and attributes, a link to it stays a link to it,
// and hard links keep sharing it: a new file is renamed over the old one where that keeps all
// this, else the file is rewritten in place after room for the new size is taken.
[[nodiscard]] std::expected<void, std::string> write_document_file(const std::string& path, std::string_view bytes);

// Removes what saves killed half-way left in the folder of `path`: temporaries whose program is
// gone.
void remove_save_leftovers(const std::string& path);

}
