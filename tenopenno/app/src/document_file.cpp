// File access for documents: non-blocking open, a regular-file check, and writes that leave the
// old file whole when they fail.
#include "tenopenno/document_file.hpp"

#include "tenopenno/kept_text.hpp"

#include "teno_base/fd.hpp"
#include "teno_base/files.hpp"
#include "teno_base/memory.hpp"
#include "teno_base/new_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tenopenno {
namespace {

using teno_base::files::Fd;
using teno_base::files::NewFile;

// The name this program's temporaries carry, so that it can tell its own leftovers.
constexpr std::string_view program = "tenopenno";

std::string errno_text() { return teno_base::files::os_error(errno); }

bool no_room(int error) { return error == ENOSPC || error == EDQUOT; }

std::unexpected<SaveFailure> failed(std::string reason, bool room = false)
{
    SaveFailure failure { std::move(reason), {}, {}, room, false };
    return std::unexpected(std::move(failure));
}

std::unexpected<SaveFailure> failed(int error) { return failed(teno_base::files::os_error(error), no_room(error)); }

std::expected<off_t, std::string> regular_size(int fd)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return std::unexpected(errno_text());
    if (!S_ISREG(info.st_mode))
        return std::unexpected(std::string("not a regular file"));
    return info.st_size;
}

// 0, or why not all of `bytes` were written. A write that takes nothing sets no errno: it is
// taken for an I/O error rather than for the reason of an earlier call.
int write_all_at(const PositionedWrite& write_at, int fd, std::string_view bytes, off_t at)
{
    while (!bytes.empty()) {
        const ssize_t n = write_at(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return 0;
}

bool pread_all(int fd, std::string& bytes)
{
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            bytes.resize(got);
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Rewrites the file itself, for a file that cannot be replaced by a new one. Its old text is kept
// first, synced, so that a crash half-way leaves it where the program finds it; a file a failed
// save may have damaged keeps the text kept then instead. Room for a larger content is taken next,
// beyond the old end, so a full disk fails before any old byte changes; a later failure writes the
// old bytes back, and only when that fails too is the kept text handed to the user.
std::expected<void, SaveFailure> write_in_place(const std::string& path, std::string_view bytes, const SaveSetup& setup,
    const KeptText* old_text)
{
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return failed(errno);
    auto size = regular_size(fd.get());
    if (!size)
        return failed(size.error());
    // Megabytes of fresh memory fault a page at a time; huge pages spare most of that.
    std::string old;
    old.reserve(static_cast<std::size_t>(*size));
    if (old.capacity() >= teno_base::memory::huge_pages_from_bytes)
        teno_base::memory::prefer_huge_pages(old.data(), old.capacity());
    old.resize(static_cast<std::size_t>(*size));
    if (!pread_all(fd.get(), old))
        return failed(errno);
    std::optional<KeptText> copy;
    if (!old.empty() && !old_text) {
        if (setup.kept_folder.empty())
            return failed("no folder to keep its old text in while it is rewritten");
        std::error_code no_folder;
        const std::filesystem::path document = std::filesystem::absolute(path, no_folder);
        auto made =
            KeptText::keep(setup.kept_folder, no_folder ? std::filesystem::path(path) : document, old, text_sum(bytes));
        if (!made)
            return failed("its old text could not be kept: " + made.error().text, no_room(made.error().number));
        copy.emplace(std::move(*made));
    }
    const KeptText* kept = old_text ? old_text : copy ? &*copy : nullptr;
    const auto old_size = static_cast<off_t>(old.size());
    const auto new_size = static_cast<off_t>(bytes.size());
    bool head_written = false;
    const auto undo = [&](int error) {
        int back = head_written ? write_all_at(setup.write_at, fd.get(), old, 0) : 0;
        if (back == 0 && ::ftruncate(fd.get(), old_size) != 0)
            back = errno;
        if (back == 0 && ::fsync(fd.get()) != 0)
            back = errno;
        SaveFailure failure { teno_base::files::os_error(error), {}, {}, no_room(error), false };
        if (back == 0 && copy) {
            copy->discard();
        } else if (back != 0 && kept) {
            failure.kept_text = kept->text();
            if (copy) {
                copy->hand_over();
                failure.record = std::move(copy);
            }
        }
        return std::unexpected(std::move(failure));
    };
    if (new_size > old_size) {
        // Some file systems reserve nothing ahead; the appended tail then finds the full disk.
        if (::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, old_size, new_size - old_size) != 0 && errno != EOPNOTSUPP
            && errno != ENOSYS)
            return undo(errno);
        if (const int error = write_all_at(setup.write_at, fd.get(), bytes.substr(old.size()), old_size))
            return undo(error);
    }
    head_written = true;
    if (const int error = write_all_at(setup.write_at, fd.get(), bytes.substr(0, old.size()), 0))
        return undo(error);
    if (new_size < old_size && ::ftruncate(fd.get(), new_size) != 0)
        return undo(errno);
    if (::fsync(fd.get()) != 0)
        return undo(errno);
    if (copy)
        copy->discard();
    if (fd.close() != 0)
        return failed(errno);
    return {};
}

std::optional<std::vector<std::string>> attribute_names(const std::function<ssize_t(char*, std::size_t)>& list)
{
    const ssize_t listed = list(nullptr, 0);
    if (listed < 0)
        return errno == ENOTSUP ? std::optional(std::vector<std::string>()) : std::nullopt;
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t length = list(names.data(), names.size());
    if (length < 0)
        return std::nullopt;
    std::vector<std::string> split;
    for (ssize_t at = 0; at < length;) {
        split.emplace_back(names.data() + at);
        at += static_cast<ssize_t>(split.back().size()) + 1;
    }
    return split;
}

// Gives the new file exactly the old one's extended attributes, its access ACL among them: any it
// took from its folder (a default ACL) goes. False when one cannot be set or removed.
bool copy_attributes(const std::string& from, int to)
{
    const auto old_names =
        attribute_names([&](char* list, std::size_t size) { return ::listxattr(from.c_str(), list, size); });
    const auto new_names = attribute_names([&](char* list, std::size_t size) { return ::flistxattr(to, list, size); });
    if (!old_names || !new_names)
        return false;
    for (const std::string& name : *new_names)
        if (std::ranges::find(*old_names, name) == old_names->end() && ::fremovexattr(to, name.c_str()) != 0
            && errno != ENODATA)
            return false;
    for (const std::string& name : *old_names) {
        const ssize_t size = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

enum class Replaced { Yes, NotPossible };

// A new file beside the old one, given its owner, mode and attributes, synced and renamed over
// it: any failure before the rename leaves the old file as it was. NotPossible when the new file
// cannot be made like the old one, or the disk has no room for a whole second copy.
std::expected<Replaced, SaveFailure> write_beside(const std::string& path, std::string_view bytes,
    const struct stat& old)
{
    auto file = NewFile::in_folder_of(path, program, old.st_mode & 07777, NewFile::Umask::Ignore);
    if (!file)
        return Replaced::NotPossible;
    struct stat made { };
    if (::fstat(file->fd(), &made) != 0)
        return Replaced::NotPossible;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(file->fd(), old.st_uid, old.st_gid) != 0)
        return Replaced::NotPossible;
    // The mode goes last: a changed owner drops the set-id bits, and an access ACL sets the
    // group's.
    if (!copy_attributes(path, file->fd()) || ::fchmod(file->fd(), old.st_mode & 07777) != 0)
        return Replaced::NotPossible;
    auto written = file->write(bytes);
    if (written)
        written = file->sync_and_close();
    if (!written) {
        if (no_room(written.error()))
            return Replaced::NotPossible;
        return failed(written.error());
    }
    // A file mounted over (a bind mount) or on a file system without rename stays in place.
    if (!file->put_in_place(path, NewFile::Existing::Replace))
        return Replaced::NotPossible;
    return Replaced::Yes;
}

}

std::expected<std::string, std::string> read_document_file(const std::string& path)
{
    auto bytes = teno_base::files::read_regular_file(path);
    if (bytes)
        return std::move(*bytes);
    if (bytes.error().kind == teno_base::files::ReadError::Kind::System)
        return std::unexpected(teno_base::files::os_error(bytes.error().number));
    return std::unexpected(std::string("not a regular file"));
}

std::string save_failure_text(const std::string& name, const SaveFailure& failure, const std::string& kept_note)
{
    std::string text = "Could not write " + name + " (" + failure.reason + ")";
    if (!failure.kept_text.empty())
        text += (failure.earlier ? "; an earlier save could not put it back, so it may be damaged"
                                 : " nor put its old text back, so it may be damaged")
            + std::string("; its old text is kept at ") + failure.kept_text.string();
    text += "; the edits are kept, unsaved";
    if (failure.no_room)
        text += ": free some disk space, then save again";
    if ((!failure.kept_text.empty() || failure.no_room) && !kept_note.empty())
        text += "; " + kept_note;
    return text;
}

std::expected<void, SaveFailure> write_document_file(const std::string& path, std::string_view bytes,
    const SaveSetup& setup, KeptText* old_text)
{
    if (old_text)
        old_text->record_new_text(text_sum(bytes));
    std::string target = path;
    struct stat entry { };
    if (::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        // The file the link leads to is written, so the link stays a link to it. A dangling
        // link's target is made through the link.
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real)
            return write_in_place(path, bytes, setup, old_text);
        target = real;
        std::free(real);
    }
    remove_save_leftovers(target);
    struct stat old { };
    if (::stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            return failed(errno);
        auto file = NewFile::in_folder_of(target, program, 0666, NewFile::Umask::Apply);
        if (!file)
            return failed(file.error());
        auto made = file->write(bytes);
        if (made)
            made = file->sync_and_close();
        if (made)
            made = file->put_in_place(target, NewFile::Existing::Replace);
        if (!made)
            return failed(made.error());
        return {};
    }
    // The open in place gives the reason for anything else (a folder, a FIFO).
    if (!S_ISREG(old.st_mode))
        return write_in_place(target, bytes, setup, old_text);
    // A file the user may not write is not replaced either, though its folder would allow it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return failed(errno_text());
    // Hard links share the file only while it keeps its inode.
    if (old.st_nlink > 1)
        return write_in_place(target, bytes, setup, old_text);
    auto replaced = write_beside(target, bytes, old);
    if (!replaced)
        return std::unexpected(std::move(replaced.error()));
    if (*replaced == Replaced::NotPossible)
        return write_in_place(target, bytes, setup, old_text);
    return {};
}

void remove_save_leftovers(const std::string& path)
{
    // A save writes beside the file a link leads to.
    std::error_code error;
    std::filesystem::path file = std::filesystem::canonical(path, error);
    if (error)
        file = path;
    teno_base::files::remove_stale_temporaries_in(file.parent_path().empty() ? "." : file.parent_path(), program);
}

}
