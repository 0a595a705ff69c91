// Recording into and reading from the store.
//
// Appends and compactions of a log hold an advisory flock on the store folder exclusively, from
// the append to the rename: a line appended between compaction's read and its rename would
// vanish with the old file, and an append that fails cuts the log back to the size it found,
// which is only safe while no other writer can append. Readers take no lock: a rename swaps
// the whole file.
#include "teno_base/fd.hpp"
#include "teno_base/files.hpp"
#include "teno_recent/recent.hpp"
#include "teno_base/text.hpp"
#include "teno_base/xdg.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace teno_recent {

namespace files = teno_base::files;
namespace rfc3339 = teno_base::rfc3339;
namespace text = teno_base::text;
namespace xdg = teno_base::xdg;

namespace {

bool is_app_id(std::string_view app) { return std::ranges::find(app_ids, app) != app_ids.end(); }

std::filesystem::path log_path(const std::filesystem::path& folder, std::string_view id)
{
    return folder / (std::string(id) + ".jsonl");
}

// The file's raw pieces between line feeds; the empty piece after a final line feed is not a line.
std::vector<std::string_view> split_lines(std::string_view content)
{
    std::vector<std::string_view> out;
    while (!content.empty()) {
        const size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end + 1);
    }
    return out;
}

// Holds flock on the store folder for as long as it lives.
class FolderLock {
public:
    FolderLock(const std::filesystem::path& folder, int operation)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (!m_fd.is_open()) {
            m_error = errno;
            return;
        }
        while (flock(m_fd.get(), operation) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                return;
            }
        }
        m_locked = true;
    }
    bool locked() const { return m_locked; }
    int error() const { return m_error; }

private:
    files::Fd m_fd; // closing releases the lock
    int m_error = 0;
    bool m_locked = false;
};

// One write request, so that appends never interleave. A failed or short write (a full disk)
// cuts the log back to the size it had, so the next line does not start inside a torn one.
std::expected<void, std::string> append_line(const std::filesystem::path& log, std::string_view line)
{
    files::Fd fd(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.is_open())
        return std::unexpected(files::os_error(errno));
    struct stat before { };
    if (fstat(fd.get(), &before) != 0)
        return std::unexpected(files::os_error(errno));
    ssize_t wrote;
    do
        wrote = ::write(fd.get(), line.data(), line.size());
    while (wrote < 0 && errno == EINTR);
    int error = wrote < 0 ? errno : 0;
    if (wrote >= 0 && static_cast<size_t>(wrote) != line.size())
        error = ENOSPC;
    if (error != 0) {
        while (ftruncate(fd.get(), before.st_size) != 0 && errno == EINTR) { }
    }
    const bool closed = fd.close() == 0;
    if (error != 0)
        return std::unexpected(files::os_error(error));
    if (!closed)
        return std::unexpected(files::os_error(errno));
    return {};
}

// The newest line of each of the last `kept_after_compaction` paths, oldest first. Lines that are
// not UTF-8 or do not parse are dropped; app and time are not checked here.
std::string compacted(const std::vector<std::string_view>& raw_lines)
{
    std::vector<RecentEntry> kept;
    std::unordered_set<std::string> paths;
    for (auto it = raw_lines.rbegin(); it != raw_lines.rend() && kept.size() < kept_after_compaction; ++it) {
        // A line that is not UTF-8 is dropped, but for a whole line appended after a torn one
        // whose bytes were damaged: it can only stand after the last bad byte.
        auto line = text::utf8_without_torn_characters(*it);
        if (!line)
            line = std::string(text::after_last_invalid_utf8(*it));
        auto entry = parse_recent_line(*line);
        if (!entry || !paths.insert(entry->path).second)
            continue;
        kept.push_back(std::move(*entry));
    }
    std::string out;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        out += to_line(*it) + '\n';
    return out;
}

// Called under the exclusive lock, with the log read back after an append. The temporary carries
// the application's identifier, so each application removes only its own leftovers here.
std::expected<void, std::string> compact(const std::filesystem::path& log, std::string_view app,
    const std::vector<std::string_view>& raw_lines)
{
    struct stat info { };
    const mode_t mode = ::stat(log.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    return files::replace(log, app, compacted(raw_lines), mode);
}

bool names_right_kind(std::string_view app, const std::filesystem::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return false;
    return app == folder_app ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

}

std::optional<std::filesystem::path> state_root()
{
    auto home = xdg::state_home();
    if (!home)
        return std::nullopt;
    return *home / "tenosuite";
}

std::optional<std::filesystem::path> store_folder()
{
    auto root = state_root();
    if (!root)
        return std::nullopt;
    return *root / "recent";
}

std::string canonical_string(const std::filesystem::path& path)
{
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string out = text::lossy_utf8(resolved);
        std::free(resolved);
        return out;
    }
    return text::lossy_utf8(path.native());
}

std::vector<std::string> lines(const std::filesystem::path& path)
{
    const auto content = files::read_regular(path);
    if (!content)
        return {};
    const auto repaired = text::utf8_without_torn_characters(*content);
    if (!repaired)
        return {};
    std::vector<std::string> out;
    for (auto line : split_lines(*repaired))
        out.emplace_back(line);
    return out;
}

std::expected<void, std::string> record(std::string_view app, const std::filesystem::path& path, std::string_view title)
{
    const auto folder = store_folder();
    if (!folder)
        return std::unexpected(std::string(no_state_directory));
    const std::string opened = rfc3339::now_utc();
    if (!is_app_id(app) || !names_right_kind(app, path) || !rfc3339::parse(opened))
        return std::unexpected(std::string(refused_document));
    const RecentEntry entry { std::string(app), canonical_string(path),
        std::string(text::trim_white_space(text::lossy_utf8(title))), opened };

    const auto log = log_path(*folder, app);
    if (auto made = files::make_folders(*folder); !made)
        return made;
    FolderLock lock(*folder, LOCK_EX);
    if (!lock.locked())
        return std::unexpected(files::os_error(lock.error()));
    if (auto appended = append_line(log, to_line(entry) + '\n'); !appended)
        return appended;
    const auto content = files::read_regular(log);
    if (!content)
        return {};
    const auto raw_lines = split_lines(*content);
    if (raw_lines.size() <= compaction_threshold)
        return {};
    return compact(log, app, raw_lines);
}

std::vector<RecentEntry> read()
{
    const auto folder = store_folder();
    if (!folder)
        return {};
    std::unordered_map<std::string, TimedRecent> newest;
    std::uint64_t seq = 0;
    for (auto app : app_ids) {
        for (const auto& line : lines(log_path(*folder, app))) {
            ++seq;
            auto entry = parse_recent_line(line);
            if (!entry || entry->app != app)
                continue;
            const auto time = rfc3339::parse(entry->opened);
            if (!time)
                continue;
            auto found = newest.find(entry->path);
            if (found == newest.end()) {
                std::string key = entry->path;
                newest.emplace(std::move(key), TimedRecent { std::move(*entry), seq, *time });
            } else if (*time >= found->second.time) {
                found->second = TimedRecent { std::move(*entry), seq, *time };
            }
        }
    }
    std::unordered_map<std::string, rfc3339::Instant> forgotten;
    for (const auto& line : lines(log_path(*folder, forget_id))) {
        auto forget = parse_forget_line(line);
        if (!forget)
            continue;
        const auto time = rfc3339::parse(forget->forget);
        if (!time)
            continue;
        auto [it, inserted] = forgotten.emplace(forget->path, *time);
        if (!inserted && *time > it->second)
            it->second = *time;
    }
    std::vector<TimedRecent> survivors;
    for (auto& [path, timed] : newest) {
        const auto forget = forgotten.find(path);
        if (forget != forgotten.end() && forget->second >= timed.time)
            continue;
        survivors.push_back(std::move(timed));
    }
    std::ranges::sort(survivors,
        [](const TimedRecent& a, const TimedRecent& b) { return a.time != b.time ? a.time > b.time : a.seq > b.seq; });
    std::vector<RecentEntry> out;
    out.reserve(survivors.size());
    for (auto& timed : survivors)
        out.push_back(std::move(timed.entry));
    return out;
}

}
