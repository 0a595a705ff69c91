/*
 * Writes a new version of a file beside it and swaps it in by renaming. beside stats the target,
 * requires a regular file and creates a uniquely named hidden temporary in the same folder with
 * the target's mode, so the final rename stays within one filesystem. append writes and counts
 * bytes, check maps exactly the counted bytes read-only for a verdict, and put_in_place syncs,
 * closes and renames over the target. replace_file runs beside, append and put_in_place in that
 * order for bytes already in memory.
 */
#include "teno_update/install.hpp"

#include "teno_base/files.hpp"

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>

namespace teno_update {

namespace {

using teno_base::files::NewFile;

// Produces "cannot write in /some/folder: <system text>" from a verb, a path and an errno value.
std::string system_error(std::string_view what, const std::filesystem::path& path, int error)
{
    return std::string(what) + " " + path.string() + ": " + teno_base::files::os_error(error);
}

// A read-only view of a file's first bytes, unmapped when it goes.
class Mapping {
public:
    // A size of 0 skips mmap, which refuses a zero length; bytes() then answers an empty view.
    Mapping(int fd, std::size_t size)
        : m_size(size)
        , m_data(size ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : nullptr)
    {
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping()
    {
        if (m_data && m_data != MAP_FAILED)
            ::munmap(m_data, m_size);
    }
    bool failed() const { return m_data == MAP_FAILED; }
    std::string_view bytes() const
    {
        return m_data ? std::string_view(static_cast<const char*>(m_data), m_size) : std::string_view();
    }

private:
    std::size_t m_size;
    void* m_data;
};
}

std::expected<Replacement, std::string> Replacement::beside(const std::filesystem::path& target)
{
    struct stat info { };
    if (::stat(target.c_str(), &info) != 0)
        return std::unexpected(system_error("cannot read", target, errno));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(target.string() + " is not a regular file");
    // A bare file name has an empty parent, so the current folder is used.
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    auto file = NewFile::unique((folder / ("." + target.filename().string() + ".update-XXXXXX")).string(),
        info.st_mode & 07777);
    if (!file)
        return std::unexpected(system_error("cannot write in", folder, file.error()));
    return Replacement(target, std::move(*file));
}

std::expected<void, std::string> Replacement::append(std::string_view bytes)
{
    if (auto wrote = m_file.write(bytes); !wrote)
        return std::unexpected(system_error("cannot write", m_file.path(), wrote.error()));
    m_size += bytes.size();
    return {};
}

std::expected<void, std::string> Replacement::check(
    const std::function<std::expected<void, std::string>(std::string_view)>& check) const
{
    // The mapping spans m_size, the bytes appended so far, and is unmapped when check returns, so
    // the view must not be kept by `check`.
    Mapping mapping(m_file.fd(), m_size);
    // errno still holds what mmap set.
    if (mapping.failed())
        return std::unexpected(system_error("cannot read back", m_file.path(), errno));
    return check(mapping.bytes());
}

std::expected<void, std::string> Replacement::put_in_place()
{
    // The data reaches the disk before the rename, so the new name never points at a file whose
    // bytes are still only in memory.
    if (auto synced = m_file.sync_and_close(); !synced)
        return std::unexpected(system_error("cannot sync", m_file.path(), synced.error()));
    if (auto placed = m_file.put_in_place(m_target, NewFile::Existing::Replace); !placed)
        return std::unexpected(system_error("cannot replace", m_target, placed.error()));
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes)
{
    // On each early return the Replacement is dropped, and with it its temporary.
    auto replacement = Replacement::beside(target);
    if (!replacement)
        return std::unexpected(std::move(replacement.error()));
    if (auto wrote = replacement->append(bytes); !wrote)
        return wrote;
    return replacement->put_in_place();
}
}
