// The kept text is made as a temporary, synced, and linked into its name once its record is there:
// a writer killed before the text has its name leaves a record without a text, which only says
// that the document was never touched. One sync of the folder then keeps both names.
#include "tenopenno/kept_text.hpp"

#include "tenopenno/private_folder.hpp"

#include <teno_base/files.hpp>
#include <teno_base/new_file.hpp>
#include <teno_base/xdg.hpp>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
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

// Eight bytes at a time, murmur's mixing: a 50 MB text in a few tens of milliseconds. The tail
// and the length go in last.
class Hasher {
public:
    explicit Hasher(std::uint64_t size) : m_hash(0x9e3779b97f4a7c15ULL ^ size) { }
    // `bytes` a multiple of eight long.
    void words(const char* bytes, std::size_t size)
    {
        for (std::size_t at = 0; at < size; at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + at, 8);
            m_hash ^= word * 0x87c37b91114253d5ULL;
            m_hash = std::rotl(m_hash, 31) * 0x4cf5ad432745937fULL;
        }
    }
    std::uint64_t finish(const char* tail, std::size_t size)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, tail, size);
        m_hash ^= word * 0x87c37b91114253d5ULL;
        m_hash ^= m_hash >> 33;
        m_hash *= 0xff51afd7ed558ccdULL;
        m_hash ^= m_hash >> 33;
        return m_hash;
    }

private:
    std::uint64_t m_hash;
};

// "<size>:<hash>", the target of "<stem>.new".
std::string sum_text(const TextSum& sum)
{
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%016llx", static_cast<unsigned long long>(sum.size),
        static_cast<unsigned long long>(sum.hash));
    return text;
}

std::optional<TextSum> read_sum(const std::filesystem::path& record)
{
    std::error_code missing;
    const std::string text = std::filesystem::read_symlink(record, missing).native();
    TextSum sum;
    const char* end = text.data() + text.size();
    const auto size = std::from_chars(text.data(), end, sum.size);
    if (missing || size.ec != std::errc() || size.ptr == end || *size.ptr != ':')
        return std::nullopt;
    const auto hash = std::from_chars(size.ptr + 1, end, sum.hash, 16);
    if (hash.ec != std::errc() || hash.ptr != end)
        return std::nullopt;
    return sum;
}

// The file beside a kept text with its stem and `extension`.
std::filesystem::path beside(const std::filesystem::path& text, const char* extension)
{
    std::filesystem::path path = text;
    path.replace_extension(extension);
    return path;
}

// Names "<stem>.new" after `sum`, replacing one a stopped program left.
bool name_new_text(const std::filesystem::path& text, const std::optional<TextSum>& sum)
{
    const std::filesystem::path record = beside(text, ".new");
    ::unlink(record.c_str());
    return !sum || ::symlink(sum_text(*sum).c_str(), record.c_str()) == 0;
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

TextSum text_sum(std::string_view text)
{
    Hasher hasher(text.size());
    const std::size_t whole = text.size() & ~std::size_t(7);
    hasher.words(text.data(), whole);
    return { text.size(), hasher.finish(text.data() + whole, text.size() - whole) };
}

bool file_holds(const std::filesystem::path& path, const TextSum& sum)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info { };
    if (!fd.is_open() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<std::uint64_t>(info.st_size) != sum.size)
        return false;
    Hasher hasher(sum.size);
    std::string chunk(std::size_t(1) << 20, '\0');
    std::uint64_t total = 0;
    for (;;) {
        std::size_t got = 0;
        while (got < chunk.size()) {
            const ssize_t n = ::read(fd.get(), chunk.data() + got, chunk.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        total += got;
        if (got < chunk.size() || total > sum.size) {
            const std::size_t whole = got & ~std::size_t(7);
            hasher.words(chunk.data(), whole);
            return total == sum.size && hasher.finish(chunk.data() + whole, got - whole) == sum.hash;
        }
        hasher.words(chunk.data(), got);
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
    const std::filesystem::path& document, std::string_view old_text, std::optional<TextSum> new_text)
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
    if (!name_new_text(text_path, new_text))
        return failed(errno);
    if (::symlink(document.c_str(), record_path.c_str()) != 0) {
        const int error = errno;
        ::unlink(beside(text_path, ".new").c_str());
        return failed(error);
    }
    if (auto placed = text->put_in_place(text_path, NewFile::Existing::Refuse); !placed) {
        ::unlink(beside(text_path, ".new").c_str());
        ::unlink(record_path.c_str());
        return failed(placed.error());
    }
    return KeptText(std::move(lock), record_path, text_path, document, true, new_text);
}

std::expected<KeptText, KeepError> KeptText::keep_again(const std::filesystem::path& document,
    const std::filesystem::path& text, std::optional<TextSum> new_text)
{
    Fd lock(::open(text.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock.is_open()) {
        const int error = errno;
        return std::unexpected(KeepError { text.string() + ": " + teno_base::files::os_error(error), error });
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return std::unexpected(KeepError { text.string() + " is in use by another program" });
    const std::filesystem::path record = beside(text, ".path");
    if (!name_new_text(text, new_text)) {
        const int error = errno;
        return std::unexpected(KeepError { text.string() + ": " + teno_base::files::os_error(error), error });
    }
    if (::symlink(document.c_str(), record.c_str()) != 0) {
        // Left by a program that stopped: it names the same document, so it serves.
        std::error_code unreadable;
        if (errno != EEXIST || std::filesystem::read_symlink(record, unreadable) != document)
            return std::unexpected(KeepError { record.string() + ": " + teno_base::files::os_error(EEXIST), EEXIST });
    }
    teno_base::files::sync_folder_of(record);
    return KeptText(std::move(lock), record, text, document, false, new_text);
}

void KeptText::record_new_text(const TextSum& sum)
{
    m_new_text = name_new_text(m_text, sum) ? std::optional(sum) : std::nullopt;
    teno_base::files::sync_folder_of(m_record);
}

void KeptText::remove_record() const
{
    ::unlink(beside(m_record, ".new").c_str());
    ::unlink(m_record.c_str());
}

void KeptText::discard()
{
    // The text first: a record left alone by a crash here is taken for a document never touched.
    if (m_ours)
        ::unlink(m_text.c_str());
    remove_record();
    static_cast<void>(m_lock.close());
}

void KeptText::told()
{
    remove_record();
    teno_base::files::sync_folder_of(m_record);
    static_cast<void>(m_lock.close());
}

void KeptText::finished()
{
    // A text no record names as a damaged file's old text was never told: it is the stopped
    // save's own copy. It goes, or that record, before this one: a crash in between leaves this
    // record to be found and finished again.
    std::error_code unknown;
    if (m_ours || !std::filesystem::exists(beside(m_text, ".damaged"), unknown))
        ::unlink(m_text.c_str());
    else
        forget_damaged(m_text);
    remove_record();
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
        std::error_code unknown;
        if (record.extension() == ".new" && !std::filesystem::is_symlink(beside(record, ".path"), unknown)
            && writer_gone(record)
            && (open_locked(beside(record, ".md")).is_open() || !is_regular(beside(record, ".md"))))
            ::unlink(record.c_str()); // of a save stopped before its record was made, or after it went
        if (record.extension() != ".path")
            continue;
        std::filesystem::path text = record;
        text.replace_extension(".md");
        std::error_code not_a_link;
        const std::filesystem::path document = std::filesystem::read_symlink(record, not_a_link);
        if (!not_a_link) {
            // Locked: its writer, or the program that tells it, is still at work.
            Fd lock = open_locked(text);
            if (lock.is_open() && is_regular(text)) {
                found.push_back(
                    KeptText(std::move(lock), record, text, document, false, read_sum(beside(text, ".new"))));
            } else if (!std::filesystem::exists(text, not_a_link) && writer_gone(record)) {
                ::unlink(beside(text, ".new").c_str());
                ::unlink(record.c_str());
            }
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

std::expected<void, KeepError> remember_damaged(const DamagedFile& damaged)
{
    auto written = teno_base::files::replace(beside(damaged.text, ".damaged"), program,
        std::to_string(damaged.file.device) + " " + std::to_string(damaged.file.inode) + "\n"
            + damaged.document.native(),
        0600);
    if (!written)
        return std::unexpected(KeepError { written.error() });
    return {};
}

void forget_damaged(const std::filesystem::path& text)
{
    const std::filesystem::path record = beside(text, ".damaged");
    if (::unlink(record.c_str()) == 0)
        teno_base::files::sync_folder_of(record);
}

std::vector<DamagedFile> damaged_files(const std::filesystem::path& folder)
{
    std::vector<DamagedFile> found;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::filesystem::path& record = entry->path();
        if (record.extension() != ".damaged" || record.filename().native().starts_with('.'))
            continue;
        const auto bytes = teno_base::files::read_regular(record);
        if (!bytes)
            continue;
        // "<device> <inode>\n<document>"
        DamagedFile damaged;
        const char* end = bytes->data() + bytes->size();
        const auto device = std::from_chars(bytes->data(), end, damaged.file.device);
        if (device.ec != std::errc() || device.ptr == end || *device.ptr != ' ')
            continue;
        const auto inode = std::from_chars(device.ptr + 1, end, damaged.file.inode);
        if (inode.ec != std::errc() || inode.ptr == end || *inode.ptr != '\n' || inode.ptr + 1 == end)
            continue;
        damaged.document = std::string(inode.ptr + 1, end);
        damaged.text = beside(record, ".md");
        found.push_back(std::move(damaged));
    }
    const auto age = [](const DamagedFile& damaged) {
        struct stat info { };
        ::lstat(damaged.text.c_str(), &info);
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
