// Every descriptor opened here is close-on-exec, so a program started by the suite never
// inherits a half-written file.
#include "teno_base/new_file.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace teno_base::files {

namespace {

// The process id in "<separator><pid><separator>XXXXXX", the middle of a temporary's name.
std::optional<pid_t> writer_between(std::string_view middle, char separator)
{
    constexpr size_t random_part = 7; // separator and XXXXXX
    if (middle.size() < 2 + random_part || middle.front() != separator
        || middle[middle.size() - random_part] != separator)
        return std::nullopt;
    const std::string_view digits = middle.substr(1, middle.size() - 1 - random_part);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

// The writer's process id in "<name>.<pid>.XXXXXX.part", or nothing for any other name. SQLite's
// files beside a temporary it wrote ("...part-journal", "-wal", "-shm") count as the temporary.
std::optional<pid_t> temporary_writer(std::string_view entry, std::string_view name)
{
    if (!entry.starts_with(name))
        return std::nullopt;
    for (std::string_view sqlite_sidecar : { "-journal", "-wal", "-shm" })
        if (entry.ends_with(sqlite_sidecar)) {
            entry.remove_suffix(sqlite_sidecar.size());
            break;
        }
    constexpr std::string_view suffix = ".part";
    if (!entry.ends_with(suffix))
        return std::nullopt;
    entry.remove_prefix(name.size());
    entry.remove_suffix(suffix.size());
    return writer_between(entry, '.');
}

// The writer's process id in ".<program>-<pid>-XXXXXX.part", or nothing for any other name.
std::optional<pid_t> program_temporary_writer(std::string_view entry, std::string_view program)
{
    constexpr std::string_view suffix = ".part";
    if (entry.size() < 2 || entry.front() != '.' || !entry.substr(1).starts_with(program) || !entry.ends_with(suffix))
        return std::nullopt;
    entry.remove_prefix(1 + program.size());
    entry.remove_suffix(suffix.size());
    return writer_between(entry, '-');
}

// A process that exists, or that we may not signal, may still be writing.
bool writer_gone(pid_t writer) { return writer > 0 && writer != getpid() && ::kill(writer, 0) != 0 && errno == ESRCH; }

std::filesystem::path folder_of(const std::filesystem::path& target)
{
    return target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
}

}

void remove_stale_temporaries(const std::filesystem::path& target)
{
    const std::string name = target.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entry(folder_of(target), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const auto writer = temporary_writer(entry->path().filename().native(), name);
        if (writer && writer_gone(*writer))
            ::unlink(entry->path().c_str());
    }
}

void remove_stale_temporaries_in(const std::filesystem::path& folder, std::string_view program)
{
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const auto writer = program_temporary_writer(entry->path().filename().native(), program);
        if (writer && writer_gone(*writer))
            ::unlink(entry->path().c_str());
    }
}

// mkostemps: "XXXXXX" then `suffix_length` more characters. The file is made exclusively (never
// through a link) and private, then given `mode`.
std::expected<NewFile, int> NewFile::make_unique(std::string pattern, int suffix_length, mode_t mode)
{
    Fd fd(mkostemps(pattern.data(), suffix_length, O_CLOEXEC));
    if (!fd.is_open())
        return std::unexpected(errno);
    NewFile file(std::move(pattern), std::move(fd));
    if (mode != 0600 && fchmod(file.fd(), mode & 07777) != 0)
        return std::unexpected(errno);
    return file;
}

std::expected<NewFile, int> NewFile::beside(const std::filesystem::path& target, mode_t mode)
{
    remove_stale_temporaries(target);
    return make_unique(target.native() + "." + std::to_string(getpid()) + ".XXXXXX.part", 5, mode);
}

std::expected<NewFile, int> NewFile::beside_with_umask(const std::filesystem::path& target, mode_t mode)
{
    remove_stale_temporaries(target);
    return make_random(target.native() + "." + std::to_string(getpid()) + ".", ".part", mode, Umask::Apply);
}

std::expected<NewFile, int> NewFile::in_folder_of(const std::filesystem::path& target, std::string_view program,
    mode_t mode, Umask umask)
{
    const auto folder = folder_of(target);
    remove_stale_temporaries_in(folder, program);
    return make_random((folder / ("." + std::string(program) + "-" + std::to_string(getpid()) + "-")).native(), ".part",
        mode, umask);
}

std::expected<NewFile, int> NewFile::make_random(const std::string& stem, std::string_view suffix, mode_t mode,
    Umask umask)
{
    // mkostemps would make the file 0600; open() applies the umask to `mode` instead.
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return std::unexpected(errno);
        std::string name = stem;
        for (const unsigned char byte : random)
            name += letters[byte % letters.size()];
        auto file = at(name + std::string(suffix), umask == Umask::Apply ? mode : 0600);
        if (file && umask == Umask::Ignore && fchmod(file->fd(), mode & 07777) != 0)
            return std::unexpected(errno);
        if (file || file.error() != EEXIST)
            return file;
    }
    return std::unexpected(EEXIST);
}

std::expected<NewFile, int> NewFile::unique(std::string pattern, mode_t mode)
{
    return make_unique(std::move(pattern), 0, mode);
}

std::expected<NewFile, int> NewFile::at(std::filesystem::path path, mode_t mode)
{
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.is_open())
        return std::unexpected(errno);
    return NewFile(std::move(path), std::move(fd));
}

NewFile::NewFile(NewFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(std::move(other.m_fd))
    , m_placed(std::exchange(other.m_placed, true))
{
}

NewFile::~NewFile()
{
    if (!m_placed)
        ::unlink(m_path.c_str());
}

std::expected<void, int> NewFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(m_fd.get(), bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return std::unexpected(errno);
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return {};
}

std::expected<void, int> NewFile::sync_and_close()
{
    if (::fsync(m_fd.get()) != 0)
        return std::unexpected(errno);
    if (m_fd.close() != 0)
        return std::unexpected(errno);
    return {};
}

std::expected<void, int> NewFile::put_in_place(const std::filesystem::path& target, Existing existing)
{
    if (existing == Existing::Refuse) {
        if (::link(m_path.c_str(), target.c_str()) != 0)
            return std::unexpected(errno);
        // The new name holds the file now; the temporary one goes in the destructor.
    } else {
        if (std::rename(m_path.c_str(), target.c_str()) != 0)
            return std::unexpected(errno);
        m_placed = true;
    }
    sync_folder_of(target);
    return {};
}

}
