// The kept text's files are made as temporaries and linked into their names, the record first:
// a writer killed before the text has its name leaves a record without a text, which only says that
// the document was never touched.
#include "tenopenno/kept_text.hpp"

#include "tenopenno/private_folder.hpp"

#include <teno_base/files.hpp>
#include <teno_base/new_file.hpp>
#include <teno_base/xdg.hpp>

#include <algorithm>
#include <cerrno>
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

std::string os_text(int error) { return teno_base::files::os_error(error); }

std::expected<void, int> write_and_sync(NewFile& file, std::string_view bytes)
{
    auto written = file.write(bytes);
    if (written)
        written = file.sync_and_close();
    return written;
}

// "<pid>-XXXXXX" of a temporary ".tenopenno-<pid>-XXXXXX.part": unique while the temporary is.
std::string stem_of(const NewFile& file)
{
    const std::string name = file.path().filename().native();
    const std::size_t start = 1 + program.size() + 1;
    return name.substr(start, name.size() - start - std::string_view(".part").size());
}

}

std::optional<std::filesystem::path> kept_texts_folder()
{
    const auto state = teno_base::xdg::state_home();
    if (!state)
        return std::nullopt;
    return *state / "tenosuite" / "penno" / "kept";
}

std::expected<KeptText, std::string> KeptText::keep(const std::filesystem::path& folder,
    const std::filesystem::path& document, std::string_view old_text)
{
    if (auto parent = teno_base::files::make_folders(folder.parent_path()); !parent)
        return std::unexpected(folder.parent_path().string() + ": " + parent.error());
    // Old texts may be private: the folder is the user's alone.
    if (auto made = ensure_private_folder(folder); !made)
        return std::unexpected(made.error());
    const std::filesystem::path any_name = folder / "kept";
    auto record = NewFile::in_folder_of(any_name, program, 0600, NewFile::Umask::Ignore);
    if (!record)
        return std::unexpected(os_text(record.error()));
    // The lock is taken before the record has its name, so no one ever sees it unlocked while
    // this program writes; a second descriptor holds it once the record is closed.
    if (::flock(record->fd(), LOCK_EX | LOCK_NB) != 0)
        return std::unexpected(os_text(errno));
    Fd lock(::fcntl(record->fd(), F_DUPFD_CLOEXEC, 0));
    if (!lock.is_open())
        return std::unexpected(os_text(errno));
    const std::string stem = stem_of(*record);
    const std::filesystem::path record_path = folder / (stem + ".path");
    const std::filesystem::path text_path = folder / (stem + ".md");
    if (auto written = write_and_sync(*record, document.native()); !written)
        return std::unexpected(os_text(written.error()));
    if (auto placed = record->put_in_place(record_path, NewFile::Existing::Refuse); !placed)
        return std::unexpected(os_text(placed.error()));
    auto text = NewFile::in_folder_of(any_name, program, 0600, NewFile::Umask::Ignore);
    std::expected<void, int> kept;
    if (!text)
        kept = std::unexpected(text.error());
    if (kept)
        kept = write_and_sync(*text, old_text);
    if (kept)
        kept = text->put_in_place(text_path, NewFile::Existing::Refuse);
    if (!kept) {
        ::unlink(record_path.c_str());
        return std::unexpected(os_text(kept.error()));
    }
    return KeptText(std::move(lock), record_path, text_path);
}

void KeptText::discard()
{
    // The text first: a record left alone by a crash here is taken for a document never touched.
    ::unlink(m_text.c_str());
    ::unlink(m_record.c_str());
    teno_base::files::sync_folder_of(m_record);
    static_cast<void>(m_lock.close());
}

void KeptText::hand_over()
{
    ::unlink(m_record.c_str());
    teno_base::files::sync_folder_of(m_record);
    static_cast<void>(m_lock.close());
}

std::vector<AbandonedText> take_abandoned_texts(const std::filesystem::path& folder)
{
    teno_base::files::remove_stale_temporaries_in(folder, program);
    std::vector<AbandonedText> found;
    bool removed = false;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::filesystem::path& record = entry->path();
        if (record.extension() != ".path")
            continue;
        const Fd fd(::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Locked: its writer is still at work.
        if (!fd.is_open() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        auto document = teno_base::files::read_regular(record);
        if (!document)
            continue;
        std::filesystem::path text = record;
        text.replace_extension(".md");
        struct stat info { };
        if (::lstat(text.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            found.push_back({ std::move(*document), std::move(text) });
        ::unlink(record.c_str());
        removed = true;
    }
    if (removed)
        teno_base::files::sync_folder_of(folder / "kept");
    std::ranges::sort(found, {}, &AbandonedText::text);
    return found;
}

}
