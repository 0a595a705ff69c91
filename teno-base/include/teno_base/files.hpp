// File helpers shared by the suite libraries: system error texts, reading a small file without
// ever blocking on a FIFO or device, and replacing a file so that a reader sees the old or the new
// content, never a part of it (see new_file.hpp).
#pragma once

#include "teno_base/new_file.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace teno_base::files {

// The system's description of an errno value, in English whatever the locale ("No such file or
// directory"): GTK sets the process locale, and these texts are part of answers and logs.
std::string os_error(int error);
// The same with the number: "No such file or directory (os error 2)".
std::string os_error_with_number(int error);

// A file's name as a sentence gives it: the path's last component as UTF-8 (invalid bytes as
// U+FFFD), trailing slashes and "." parts not counting; a path without one ("/", "..") whole.
std::string file_name_text(const std::filesystem::path& path);

// The one form of every failure on a file: its name, what could not be done and why, in words
// and without the error's number: "w.tdrx could not be written: No space left on device".
std::string file_failure(const std::filesystem::path& path, std::string_view what, std::string_view reason);
// The same with the system's reason for `error` (os_error).
std::string file_failure(const std::filesystem::path& path, std::string_view what, int error);

// Why read_regular_file read nothing: a system call failed (errno in `number`), or the path names
// a folder or another file that is not a regular one (a FIFO, a device), which is never read.
struct ReadError {
    enum class Kind { System, Folder, NotRegular };
    Kind kind;
    int number = 0;
};

// The whole content of a regular file. The open never waits and nothing else is read: a FIFO, a
// device such as /dev/zero or a folder is refused at once instead of hanging or reading forever.
[[nodiscard]] std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path);

// The same; nothing when the file is missing, unreadable or not a regular file.
std::optional<std::string> read_regular(const std::filesystem::path& path);

// Creates a folder and its missing ancestors (mode 0777 before umask).
[[nodiscard]] std::expected<void, std::string> make_folders(const std::filesystem::path& folder);

// A replacement for `target` being written: a NewFile in its folder named after `program`
// (NewFile::in_folder_of). `commit` syncs it to disk and renames it over the target; a file that
// is never committed is removed again. `mode` is the exact permission of the new file (no umask is
// applied: callers pass 0600 or the mode of the file being replaced). Failures answer os_error's
// text.
class StagedFile {
public:
    [[nodiscard]] static std::expected<StagedFile, std::string> create(const std::filesystem::path& target,
        std::string_view program, mode_t mode);

    const std::filesystem::path& temporary_path() const { return m_file.path(); }
    [[nodiscard]] std::expected<void, std::string> write(std::string_view bytes);
    // fsync, close, rename over the target, then sync the folder so the rename itself is durable.
    [[nodiscard]] std::expected<void, std::string> commit();

private:
    StagedFile(std::filesystem::path target, NewFile file) : m_target(std::move(target)), m_file(std::move(file)) { }
    std::filesystem::path m_target;
    NewFile m_file;
};

// Writes `bytes` to `target` through a StagedFile of `program`'s (which removes its leftovers in
// that folder first).
[[nodiscard]] std::expected<void, std::string> replace(const std::filesystem::path& target, std::string_view program,
    std::string_view bytes, mode_t mode);

}
