// Reading and writing a document's file. Only regular files are read or written: a FIFO would
// block the one thread, a device could be endless, a directory has no text. A write checks
// every step, so a full disk is reported instead of being taken for a save.
#pragma once

#include "tenopenno/kept_text.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace tenopenno {

// The whole file as bytes, or a message naming the failure.
[[nodiscard]] std::expected<std::string, std::string> read_document_file(const std::string& path);

// Writes `size` bytes at `offset` of a descriptor as pwrite does.
using PositionedWrite = std::function<ssize_t(int fd, const void* data, std::size_t size, off_t offset)>;

// What a save needs besides the text.
struct SaveSetup {
    // Where the old text of a file written in place is kept meanwhile (kept_texts_folder); with
    // none, such a save is refused.
    std::filesystem::path kept_folder;
    // The writes into a file rewritten in place; tests give one that fails part-way.
    PositionedWrite write_at = ::pwrite;
};

// Why a save failed. The file holds its old bytes, unless they could not be put back: then
// `kept_text` names the file that holds them.
struct SaveFailure {
    std::string reason;
    std::filesystem::path kept_text;
    // The record of a copy this save kept and could not put back, handed over: told() once the
    // user has been told (kept_text.hpp).
    std::optional<KeptText> record;
    // The disk or the quota had no room: freeing some lets the save through.
    bool no_room = false;
    // `kept_text` is of an earlier save that could not put the file back; this one left it as it was.
    bool earlier = false;
};

// "Could not write <name> (<reason>); the edits are kept, unsaved", saying also, when the file
// could not be put back (by this save or an earlier one), that it may be damaged and where its old
// text is, and what the user can
// do when there was no room; `kept_note` (kept_texts_note) last, when the failure names a kept text
// or wants room.
std::string save_failure_text(const std::string& name, const SaveFailure& failure, const std::string& kept_note = {});

// Gives the file exactly `bytes`, creating it when missing. A failure leaves the file as it was,
// byte for byte, as far as the system lets it be put back. The file keeps its owner, mode and
// attributes, a link to it stays a link to it, and hard links keep sharing it: a new file, given
// exactly the old one's access rights and attributes, is renamed over it where that keeps all
// this; else the file is rewritten in place, its old text kept in `setup.kept_folder` until the
// new one is on disk; its record says which text is being written. With `old_text`, the record of
// the text a save of this document that could not be put back kept (held by the caller, who
// discards or hands it on), no copy of the file is taken: that text stays its old text, its record
// says which text is being written, and the failure names it.
[[nodiscard]] std::expected<void, SaveFailure> write_document_file(const std::string& path, std::string_view bytes,
    const SaveSetup& setup, KeptText* old_text = nullptr);

// Removes what saves killed half-way left in the folder of `path`: this program's temporaries,
// this user's, whose writer is gone. Nothing else, however much it looks like a temporary.
void remove_save_leftovers(const std::string& path);

}
