// The kept text is made as a temporary, synced, and linked into its name once its record is there:
// a writer killed before the text has its name leaves a record without a text, which only says
// that the document was never touched. One sync of the folder then keeps both names.
#include "tenopenno/kept_text.hpp"

#include "tenopenno/private_folder.hpp"

#include <teno_base/files.hpp>
#include <teno_base/new_file.hpp>
#include <teno_base/xdg.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tenopenno {
namespace {

using teno_base::files::Fd;
using teno_base::files::NewFile;

// The name the temporaries of this program carry (NewFile::in_folder_of).
constexpr std::string_view program = "tenopenno";

std::unexpected<KeepError> failed(int error)
{
    return std::unexpected(KeepError { teno_base::files::os_error(error), error });
}

// "<pid>-XXXXXX" of a temporary ".tenopenno-<pid>-XXXXXX.part": unique while the temporary is.
std::string stem_of(const NewFile& file)
{
    const std::string name = file.path().filename().native();
    const std::size_t start = 1 + program.size() + 1;
    return name.substr(start, name.size() - start - std::string_view(".part").size());
}

// The process that wrote "<pid>-XXXXXX.path" is gone (one we may not signal may still run).
bool writer_gone(const std::filesystem::path& record)
{
    const std::string name = record.filename().native();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end == name.data() || *end != '-' || pid <= 0 || pid == ::getpid())
        return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

Fd open_locked(const std::filesystem::path& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.is_open() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return Fd();
    return fd;
}

bool is_regular(const std::filesystem::path& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "1.4 GB", "640 KB", "12 bytes".
std::string size_text(std::uintmax_t bytes)
{
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = { "KB", "MB", "GB", "TB" };
    double size = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    while (size >= 999.5 && unit + 1 < std::size(units)) {
        size /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, size < 9.95 ? "%.1f %s" : "%.0f %s", size, units[unit]);
    return text;
}

}

std::optional<std::filesystem::path> kept_texts_folder()
{
    const auto state = teno_base::xdg::state_home();
    if (!state)
        return std::nullopt;
    return *state / "tenosuite" / "penno" / "kept";
}

std::expected<KeptText, KeepError> KeptText::keep(const std::filesystem::path& folder,
    const std::filesystem::path& document, std::string_view old_text)
{
    if (auto parent = teno_base::files::make_folders(folder.parent_path()); !parent)
        return std::unexpected(KeepError { folder.parent_path().string() + ": " + parent.error() });
    // Old texts may be private: the folder is the user's alone.
    if (auto made = ensure_private_folder(folder); !made)
        return std::unexpected(KeepError { made.error() });
    auto text = NewFile::in_folder_of(folder / "kept", program, 0600, NewFile::Umask::Ignore);
    if (!text)
        return failed(text.error());
    // The lock is taken before the text has its name, so no one ever sees it unlocked while this
    // program writes; a second descriptor holds it once the text is closed.
    if (::flock(text->fd(), LOCK_EX | LOCK_NB) != 0)
        return failed(errno);
    Fd lock(::fcntl(text->fd(), F_DUPFD_CLOEXEC, 0));
    if (!lock.is_open())
        return failed(errno);
    const std::string stem = stem_of(*text);
    const std::filesystem::path record_path = folder / (stem + ".path");
    const std::filesystem::path text_path = folder / (stem + ".md");
    auto written = text->write(old_text);
    if (written)
        written = text->sync_and_close();
    if (!written)
        return failed(written.error());
    if (::symlink(document.c_str(), record_path.c_str()) != 0)
        return failed(errno);
    if (auto placed = text->put_in_place(text_path, NewFile::Existing::Refuse); !placed) {
        ::unlink(record_path.c_str());
        return failed(placed.error());
    }
    return KeptText(std::move(lock), record_path, text_path, document, true);
}

std::expected<KeptText, KeepError> KeptText::keep_again(const std::filesystem::path& document,
    const std::filesystem::path& text)
{
    Fd lock(::open(text.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock.is_open()) {
        const int error = errno;
        return std::unexpected(KeepError { text.string() + ": " + teno_base::files::os_error(error), error });
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return std::unexpected(KeepError { text.string() + " is in use by another program" });
    std::filesystem::path record = text;
    record.replace_extension(".path");
    if (::symlink(document.c_str(), record.c_str()) != 0) {
        // Left by a program that stopped: it names the same document, so it serves.
        std::error_code unreadable;
        if (errno != EEXIST || std::filesystem::read_symlink(record, unreadable) != document)
            return std::unexpected(KeepError { record.string() + ": " + teno_base::files::os_error(EEXIST), EEXIST });
    }
    teno_base::files::sync_folder_of(record);
    return KeptText(std::move(lock), record, text, document, false);
}

void KeptText::discard()
{
    // The text first: a record left alone by a crash here is taken for a document never touched.
    if (m_ours)
        ::unlink(m_text.c_str());
    ::unlink(m_record.c_str());
    static_cast<void>(m_lock.close());
}

void KeptText::told()
{
    ::unlink(m_record.c_str());
    teno_base::files::sync_folder_of(m_record);
    static_cast<void>(m_lock.close());
}

std::vector<KeptText> take_abandoned_texts(const std::filesystem::path& folder)
{
    teno_base::files::remove_stale_temporaries_in(folder, program);
    std::vector<KeptText> found;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::filesystem::path& record = entry->path();
        if (record.extension() != ".path")
            continue;
        std::filesystem::path text = record;
        text.replace_extension(".md");
        std::error_code not_a_link;
        const std::filesystem::path document = std::filesystem::read_symlink(record, not_a_link);
        if (!not_a_link) {
            // Locked: its writer, or the program that tells it, is still at work.
            Fd lock = open_locked(text);
            if (lock.is_open() && is_regular(text))
                found.push_back(KeptText(std::move(lock), record, text, document, false));
            else if (!std::filesystem::exists(text, not_a_link) && writer_gone(record))
                ::unlink(record.c_str());
            continue;
        }
        // A record of the older form: a file naming the document, locked itself.
        Fd lock = open_locked(record);
        if (!lock.is_open())
            continue;
        auto named = teno_base::files::read_regular(record);
        if (named && is_regular(text))
            found.push_back(KeptText(std::move(lock), record, text, *named, false));
        else if (named)
            ::unlink(record.c_str());
    }
    const auto age = [](const KeptText& kept) {
        struct stat info { };
        ::lstat(kept.text().c_str(), &info);
        return std::pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    std::ranges::stable_sort(found, {}, age);
    return found;
}

KeptTextsUse kept_texts_use(const std::filesystem::path& folder)
{
    KeptTextsUse use;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::filesystem::path& path = entry->path();
        struct stat info { };
        if (path.extension() != ".md" || path.filename().native().starts_with('.') || ::lstat(path.c_str(), &info) != 0
            || !S_ISREG(info.st_mode))
            continue;
        ++use.texts;
        use.bytes += static_cast<std::uintmax_t>(info.st_size);
    }
    return use;
}

std::string kept_texts_note(const std::filesystem::path& folder)
{
    const KeptTextsUse use = kept_texts_use(folder);
    if (use.texts == 0)
        return {};
    return "kept old texts stay in " + folder.string() + " until you remove them (" + std::to_string(use.texts)
        + (use.texts == 1 ? " text, " : " texts, ") + size_text(use.bytes) + ")";
}

}
