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

// Removes the temporaries of `target` ("<target name>.<pid>.XXXXXX.part", and SQLite's
// "-journal", "-wal" and "-shm" beside one) whose writer is gone: a writer killed between
// creating its temporary and putting it in place leaves them behind.
void remove_stale_temporaries(const std::filesystem::path& target);

// Removes the temporaries ".<program>-<pid>-XXXXXX.part" in `folder` (NewFile::in_folder_of) whose
// writer is gone, whatever file they were for.
void remove_stale_temporaries_in(const std::filesystem::path& folder, std::string_view program);

class NewFile {
public:
    enum class Existing { Replace, Refuse };
    enum class Umask { Ignore, Apply };

    // A fresh file "<target>.<pid>.XXXXXX.part" beside `target`, with exactly `mode` (no umask:
    // callers pass 0600 or the mode of the file being replaced). The pid lets
    // remove_stale_temporaries tell a dead writer's file; both of these call it first.
    [[nodiscard]] static std::expected<NewFile, int> beside(const std::filesystem::path& target, mode_t mode);
    // The same beside `target`, but made as a new file is: `mode` less the umask (0666 gives what
    // any program would make).
    [[nodiscard]] static std::expected<NewFile, int> beside_with_umask(const std::filesystem::path& target,
        mode_t mode);
    // A fresh file ".<program>-<pid>-XXXXXX.part" in the folder of `target`: its name fits however
    // long the target's is, and is hidden. `mode` exactly, or less the umask. Calls
    // remove_stale_temporaries_in first.
    [[nodiscard]] static std::expected<NewFile, int> in_folder_of(const std::filesystem::path& target,
        std::string_view program, mode_t mode, Umask umask);
    // A fresh file named after `pattern`, whose last six characters are "XXXXXX" (mkstemp), with
    // exactly `mode`.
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
    [[nodiscard]] static std::expected<NewFile, int> make_unique(std::string pattern, int suffix_length, mode_t mode);
    // "<stem>XXXXXX<suffix>" with six random letters or digits.
    [[nodiscard]] static std::expected<NewFile, int> make_random(const std::string& stem, std::string_view suffix,
        mode_t mode, Umask umask);
    NewFile(std::filesystem::path path, Fd fd) : m_path(std::move(path)), m_fd(std::move(fd)) { }
    std::filesystem::path m_path;
    Fd m_fd;
    bool m_placed = false;
};

}
