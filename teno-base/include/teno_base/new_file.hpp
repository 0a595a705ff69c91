// Writing a file durably: the new content goes to a fresh file beside the target, is synced, and
// only then takes the target's name, renamed over the old file or linked where nothing may be
// replaced; the folder is synced last so the new name survives a crash. A reader sees the old file
// or the whole new one, never a part, and a file never put in place is removed again.
// Failures answer the errno value, so each caller words them its own way (os_error gives the text).
#pragma once

#include "teno_base/fd.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace teno_base::files {

// Removes the leftovers of `program`'s writers in `folder`: its temporaries
// ".<program>-<pid>-XXXXXX.part" (NewFile::in_folder_of) and SQLite's "-journal", "-wal" and
// "-shm" beside one, which a writer killed before its file had its name leaves behind. Only what
// is certainly such a leftover goes: a regular file with one link, owned by the user this process
// runs as, whose process is gone and whose lock nobody holds (a writer's file is locked before its
// name can be seen and stays locked until it has the target's name, so a writer in another process
// namespace, where the number names no process here, keeps it). Anything else stays, however much
// it looks like a temporary.
void remove_stale_temporaries_in(const std::filesystem::path& folder, std::string_view program);

class NewFile {
public:
    enum class Existing { Replace, Refuse };
    enum class Umask { Ignore, Apply };

    // A fresh file ".<program>-<pid>-XXXXXX.part" in the folder of `target`: its name fits however
    // long the target's is, is hidden, and is one only `program` makes, so nothing of the user's is
    // ever taken for its leftover. `mode` exactly, or less the umask. Locked before its name can be
    // seen (or made again when a remover took it before it was locked, where the file system
    // cannot make a file without a name), and held locked until it is put in place or dropped.
    // Calls remove_stale_temporaries_in first.
    [[nodiscard]] static std::expected<NewFile, int> in_folder_of(const std::filesystem::path& target,
        std::string_view program, mode_t mode, Umask umask);
    // A fresh file named after `pattern`, whose last six characters are "XXXXXX" (mkstemp), with
    // exactly `mode`. Its leftovers are never removed: for files in a folder of the program's own.
    [[nodiscard]] static std::expected<NewFile, int> unique(std::string pattern, mode_t mode);
    // A fresh file at `path`, created exclusively and never through a link; `mode` before umask.
    [[nodiscard]] static std::expected<NewFile, int> at(std::filesystem::path path, mode_t mode);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    ~NewFile();

    const std::filesystem::path& path() const { return m_path; }
    // The open file, for writers of their own (-1 once synced).
    int fd() const { return m_fd.get(); }
    [[nodiscard]] std::expected<void, int> write(std::string_view bytes);
    // fsync and close: the content is on disk (a delayed write error shows here).
    [[nodiscard]] std::expected<void, int> sync_and_close();
    // Gives the synced file `target`'s name, then syncs the folder. Refuse links, so a target that
    // exists (even one that appeared meanwhile) is never replaced: EEXIST.
    [[nodiscard]] std::expected<void, int> put_in_place(const std::filesystem::path& target, Existing existing);

private:
    // In `folder`, without a name, locked, then linked to "<stem>XXXXXX.part": found locked from
    // the start. Fails where the file system cannot make a file without a name.
    [[nodiscard]] static std::expected<NewFile, int> make_unnamed(const std::filesystem::path& folder,
        const std::string& stem, mode_t mode);
    // At "<stem>XXXXXX.part", then locked: made again under another name when a remover took
    // it away before the lock.
    [[nodiscard]] static std::expected<NewFile, int> make_named(const std::string& stem, mode_t mode);
    NewFile(std::filesystem::path path, Fd fd) : m_path(std::move(path)), m_fd(std::move(fd)) { }
    std::filesystem::path m_path;
    Fd m_fd;
    Fd m_lock; // an in_folder_of file's, held past sync_and_close until it has its name
    bool m_placed = false;
};

}
