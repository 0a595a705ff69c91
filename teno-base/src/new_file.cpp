// Every descriptor opened here is close-on-exec, so a program started by the suite never
// inherits a half-written file.
#include "teno_base/new_file.hpp"

#include "teno_base/owned.hpp"
#include "temporary_seam.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace teno_base::files {

namespace {

constexpr std::string_view temporary_suffix = ".part";
// The six characters that make a temporary's name unique.
constexpr std::string_view random_letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_length = 6;
// SQLite's files beside a temporary it wrote into count as the temporary.
constexpr std::array<std::string_view, 3> sqlite_sidecars = { "-journal", "-wal", "-shm" };

// The writer's process id in ".<program>-<pid>-XXXXXX.part", the name in_folder_of gives, or
// nothing for any other name.
std::optional<pid_t> temporary_writer(std::string_view name, std::string_view program)
{
    const std::string_view start = ".";
    if (program.empty() || !name.starts_with(start) || !name.substr(start.size()).starts_with(program))
        return std::nullopt;
    name.remove_prefix(start.size() + program.size());
    if (!name.starts_with('-') || !name.ends_with(temporary_suffix))
        return std::nullopt;
    name.remove_prefix(1);
    name.remove_suffix(temporary_suffix.size());
    // "<pid>-XXXXXX"
    if (name.size() < 2 + random_length || name[name.size() - random_length - 1] != '-'
        || name.substr(name.size() - random_length).find_first_not_of(random_letters) != std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = name.substr(0, name.size() - random_length - 1);
    if (digits.size() > 9 || digits.front() == '0' || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

// SQLite's file beside a temporary: the temporary's name, or nothing.
std::optional<std::string_view> sidecar_of(std::string_view name)
{
    for (const std::string_view sidecar : sqlite_sidecars)
        if (name.ends_with(sidecar))
            return name.substr(0, name.size() - sidecar.size());
    return std::nullopt;
}

// No process of that number runs here; one we may not signal still counts as running.
bool process_gone(pid_t writer)
{
    return writer > 0 && writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH;
}

// `name` in `folder`, opened when it is a regular file with one link that this user owns: never
// through a link, and a FIFO or device is never opened.
Fd open_own_file(int folder, const char* name, struct stat& facts)
{
    struct stat entry { };
    if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode))
        return Fd();
    // Written files are read-write; read-only or write-only ones are opened as they allow.
    for (const int access : { O_RDWR, O_RDONLY, O_WRONLY }) {
        Fd fd(::openat(folder, name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.is_open() && errno == EACCES)
            continue;
        if (!fd.is_open() || ::fstat(fd.get(), &facts) != 0)
            return Fd();
        const bool own = S_ISREG(facts.st_mode) && facts.st_nlink == 1 && facts.st_uid == ::geteuid()
            && facts.st_dev == entry.st_dev && facts.st_ino == entry.st_ino;
        return own ? std::move(fd) : Fd();
    }
    return Fd();
}

// Unlinks `name` if it still names the file `facts` describe: one put there meanwhile stays.
void unlink_if_same(int folder, const char* name, const struct stat& facts)
{
    struct stat now { };
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == facts.st_dev
        && now.st_ino == facts.st_ino)
        ::unlinkat(folder, name, 0);
}

// Removes the temporary `name` if it is certainly a leftover: this user's own single file whose
// writer is gone, its lock free (taken here, so no writer can take the file back meanwhile).
void remove_temporary(int folder, const std::string& name)
{
    struct stat facts { };
    const Fd fd = open_own_file(folder, name.c_str(), facts);
    if (fd.is_open() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
        unlink_if_same(folder, name.c_str(), facts);
}

// Removes SQLite's file `name` beside the temporary `temporary` once that is gone: its writer
// holds no lock on it, so the temporary's lock speaks for it.
void remove_sidecar(int folder, const std::string& name, const std::string& temporary)
{
    struct stat facts { };
    if (::fstatat(folder, temporary.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return;
    const Fd fd = open_own_file(folder, name.c_str(), facts);
    if (fd.is_open())
        unlink_if_same(folder, name.c_str(), facts);
}

std::filesystem::path folder_of(const std::filesystem::path& target)
{
    return target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
}

// "<stem>XXXXXX.part" with six random letters or digits.
std::expected<std::string, int> random_name(const std::string& stem)
{
    unsigned char random[random_length];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return std::unexpected(errno);
    std::string name = stem;
    for (const unsigned char byte : random)
        name += random_letters[byte % random_letters.size()];
    return name + std::string(temporary_suffix);
}

// Whether `path` leads to the open file `fd`.
bool names(const std::filesystem::path& path, int fd)
{
    struct stat named { };
    struct stat held { };
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev
        && named.st_ino == held.st_ino;
}

void tell_named(const std::filesystem::path& path)
{
    if (seam::temporaries().named)
        seam::temporaries().named(path);
}

}

seam::Temporaries& seam::temporaries()
{
    static Temporaries made;
    return made;
}

void remove_stale_temporaries_in(const std::filesystem::path& folder, std::string_view program)
{
    const Owned<DIR, ::closedir> entries(::opendir(folder.c_str()));
    if (!entries)
        return;
    // Every name is taken in this folder, whatever its path comes to name meanwhile.
    const int folder_fd = ::dirfd(entries.get());
    std::vector<std::string> temporaries;
    std::vector<std::pair<std::string, std::string>> sidecars;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name = entry->d_name;
        const auto temporary = sidecar_of(name).value_or(name);
        const auto writer = temporary_writer(temporary, program);
        if (!writer || !process_gone(*writer))
            continue;
        if (temporary.size() == name.size())
            temporaries.emplace_back(name);
        else
            sidecars.emplace_back(name, temporary);
    }
    for (const std::string& name : temporaries)
        remove_temporary(folder_fd, name);
    for (const auto& [name, temporary] : sidecars)
        remove_sidecar(folder_fd, name, temporary);
}

std::expected<NewFile, int> NewFile::in_folder_of(const std::filesystem::path& target, std::string_view program,
    mode_t mode, Umask umask)
{
    const auto folder = folder_of(target);
    remove_stale_temporaries_in(folder, program);
    const std::string stem = (folder / ("." + std::string(program) + "-" + std::to_string(getpid()) + "-")).native();
    // open() applies the umask to `mode`; an exact mode is set once the file is locked.
    const mode_t made_mode = umask == Umask::Apply ? mode : 0600;
    // Held past sync_and_close until the file has its name, and given its exact mode.
    const auto held = [&](NewFile file) -> std::expected<NewFile, int> {
        file.m_lock = Fd(::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0));
        if (!file.m_lock.is_open())
            return std::unexpected(errno);
        if (umask == Umask::Ignore && fchmod(file.fd(), mode & 07777) != 0)
            return std::unexpected(errno);
        return file;
    };
    // A remover in another process namespace cannot see this process and judges the file by its
    // lock alone, so the file is locked before it has a name where the system allows it; the
    // named way answers the real error when neither works.
    if (seam::temporaries().unnamed)
        if (auto file = make_unnamed(folder, stem, made_mode))
            return held(std::move(*file));
    auto file = make_named(stem, made_mode);
    if (!file)
        return file;
    return held(std::move(*file));
}

std::expected<NewFile, int> NewFile::make_unnamed(const std::filesystem::path& folder, const std::string& stem,
    mode_t mode)
{
    Fd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (!fd.is_open())
        return std::unexpected(errno);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return std::unexpected(errno);
    const std::string by_number = "/proc/self/fd/" + std::to_string(fd.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = random_name(stem);
        if (!name)
            return std::unexpected(name.error());
        // Through /proc, as any user may; without /proc, as the system allows.
        if (::linkat(AT_FDCWD, by_number.c_str(), AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW) != 0
            && (errno != ENOENT || ::linkat(fd.get(), "", AT_FDCWD, name->c_str(), AT_EMPTY_PATH) != 0)) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(errno);
        }
        NewFile file(std::move(*name), std::move(fd));
        tell_named(file.path());
        return file;
    }
    return std::unexpected(EEXIST);
}

std::expected<NewFile, int> NewFile::make_named(const std::string& stem, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = random_name(stem);
        if (!name)
            return std::unexpected(name.error());
        auto file = at(std::move(*name), mode);
        if (!file && file.error() == EEXIST)
            continue;
        if (!file)
            return file;
        tell_named(file->path());
        // A remover that took the name for a leftover before it was locked removes it: the file
        // is made again under another name. Once locked and still named, no remover takes it.
        if (::flock(file->fd(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (!names(file->path(), file->fd())) {
            file->m_placed = true; // the name is no longer this file's
            continue;
        }
        return file;
    }
    return std::unexpected(EEXIST);
}

std::expected<NewFile, int> NewFile::unique(std::string pattern, mode_t mode)
{
    // mkostemp makes the file exclusively (never through a link) and private; then it gets `mode`.
    Fd fd(mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.is_open())
        return std::unexpected(errno);
    NewFile file(std::move(pattern), std::move(fd));
    if (mode != 0600 && fchmod(file.fd(), mode & 07777) != 0)
        return std::unexpected(errno);
    return file;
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
    , m_lock(std::move(other.m_lock))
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
        static_cast<void>(m_lock.close());
    }
    sync_folder_of(target);
    return {};
}

}
