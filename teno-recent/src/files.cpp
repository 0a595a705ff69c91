// Every descriptor opened here is close-on-exec, so a program started by the suite never
// inherits a half-written file or a lock.
#include "teno_recent/files.hpp"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace teno_recent::files {

// Returns the English description of an errno value, or "Unknown error N" when the table has no
// text for that number.
std::string os_error(int error)
{
    // strerror() would translate; glibc's own table is the English text.
    const char* description = strerrordesc_np(error);
    return description ? description : "Unknown error " + std::to_string(error);
}

// Appends the number to the text, so error 2 gives "<description> (os error 2)".
std::string os_error_with_number(int error) { return os_error(error) + " (os error " + std::to_string(error) + ")"; }

// Returns the whole content of a regular file. Returns nothing when the file cannot be opened, is
// not a regular file (a FIFO, folder or device) or fails during a read. An empty regular file
// gives an empty string, not nothing.
std::optional<std::string> read_regular(const std::filesystem::path& path)
{
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> content;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string bytes;
        // st_size only sets the starting capacity. The loop reads until end of file, so a file
        // that changes size meanwhile yields whatever was actually read.
        bytes.reserve(static_cast<size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                // Partial bytes are dropped and content stays empty, so a caller never receives
                // half a file.
                bytes.clear();
                break;
            }
            if (got == 0) {
                content = std::move(bytes);
                break;
            }
            bytes.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return content;
}

// Creates the folder and any missing parents. A folder that already exists is not an error.
std::expected<void, std::string> make_folders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected(os_error(error.value()));
    return {};
}

namespace {

// Loops because write may store fewer bytes than asked. Each partial write advances the view and
// EINTR retries. Any other error stops with its text and leaves the bytes already written in
// place.
std::expected<void, std::string> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return std::unexpected(os_error(errno));
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return {};
}

}

StagedFile::StagedFile(std::filesystem::path target, std::filesystem::path temporary, int fd)
    : m_target(std::move(target))
    , m_temporary(std::move(temporary))
    , m_fd(fd)
{
}

// The moved-from object gets fd -1 and committed true, so its destructor neither closes the
// descriptor nor unlinks the temporary, which the new object now owns.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_temporary(std::move(other.m_temporary))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_committed(std::exchange(other.m_committed, true))
{
}

// An uncommitted file is abandoned: the destructor removes its temporary, so a failed write or an
// early return leaves no .part file from this process.
StagedFile::~StagedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(m_temporary.c_str());
}

std::expected<StagedFile, std::string> StagedFile::create(const std::filesystem::path& target, mode_t mode)
{
    // Builds "<target>.<pid>.XXXXXX.part". mkostemps fills in the six X's and keeps the
    // 5-character ".part" suffix. The pid lets remove_stale_temporaries tell whether the writer
    // still lives.
    std::string pattern = target.native() + "." + std::to_string(getpid()) + ".XXXXXX.part";
    const int fd = mkostemps(pattern.data(), 5, O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    // mkstemp creates the file private (0600); the caller decides what the final file allows.
    if (mode != 0600)
        fchmod(fd, mode & 07777);
    return StagedFile(target, pattern, fd);
}

std::expected<void, std::string> StagedFile::write(std::string_view bytes) { return write_all(m_fd, bytes); }

// The data is synced before the rename, so the target never names content that a crash could lose.
// The folder is synced afterwards so the rename itself persists. Failures there are ignored,
// because the replacement has already happened.
std::expected<void, std::string> StagedFile::commit()
{
    if (fsync(m_fd) != 0)
        return std::unexpected(os_error(errno));
    // m_fd is set to -1 before the result is checked, so the destructor never closes it twice. The
    // temporary is still unlinked on failure, because m_committed is false.
    const int closed = ::close(std::exchange(m_fd, -1));
    if (closed != 0)
        return std::unexpected(os_error(errno));
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return std::unexpected(os_error(errno));
    // After the rename the temporary name no longer exists, so the destructor must not unlink it.
    m_committed = true;
    const auto folder = m_target.parent_path().empty() ? std::filesystem::path(".") : m_target.parent_path();
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        fsync(folder_fd);
        ::close(folder_fd);
    }
    return {};
}

namespace {

// The writer's process id in "<name>.<pid>.XXXXXX.part", or nothing for any other name.
std::optional<pid_t> temporary_writer(std::string_view entry, std::string_view name)
{
    constexpr std::string_view suffix = ".part";
    constexpr size_t random_part = 7; // ".XXXXXX"
    if (!entry.starts_with(name) || !entry.ends_with(suffix))
        return std::nullopt;
    entry.remove_prefix(name.size());
    entry.remove_suffix(suffix.size());
    // After stripping, a valid rest looks like ".42.abcdef": a leading dot, at least one digit,
    // then a dot and six characters.
    if (entry.size() < 2 + random_part || entry.front() != '.' || entry[entry.size() - random_part] != '.')
        return std::nullopt;
    const std::string_view digits = entry.substr(1, entry.size() - 1 - random_part);
    // The limit of nine digits keeps stol within pid_t.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

}

// Deletes leftovers whose writer process is gone: kill(pid, 0) failing with ESRCH means there is
// no such process. This process's own pid is skipped. A directory iteration error simply ends the
// sweep.
void remove_stale_temporaries(const std::filesystem::path& target)
{
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const std::string name = target.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const auto writer = temporary_writer(entry->path().filename().native(), name);
        // A process that exists, or that we may not signal, may still be writing.
        if (writer && *writer > 0 && *writer != getpid() && ::kill(*writer, 0) != 0 && errno == ESRCH)
            ::unlink(entry->path().c_str());
    }
}

// If anything fails before commit, the staged file's destructor removes the temporary and the
// target stays untouched.
std::expected<void, std::string> replace(const std::filesystem::path& target, std::string_view bytes, mode_t mode)
{
    remove_stale_temporaries(target);
    auto staged = StagedFile::create(target, mode);
    if (!staged)
        return std::unexpected(staged.error());
    if (auto wrote = staged->write(bytes); !wrote)
        return wrote;
    return staged->commit();
}

}
