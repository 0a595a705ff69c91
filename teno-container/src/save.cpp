// Saving a container: the archive is laid out in memory, written to a temporary file beside the
// target, synced, and renamed over the target, so the target is either the old file or the whole
// new one. A failed save removes its temporary file and leaves the target alone; every failure
// names the target.
#include "teno_container/container.hpp"

#include "archive_bytes.hpp"
#include "teno_base/files.hpp"
#include "teno_base/new_file.hpp"

#include <filesystem>

namespace teno_container {

namespace {

using teno_base::files::file_failure;
using teno_base::files::NewFile;

std::expected<void, std::string> write_beside(const std::string& path, std::string_view program, std::string_view bytes)
{
    // A fresh file under a name only this program makes, never one planted there.
    std::expected<NewFile, int> file = NewFile::in_folder_of(path, program, 0666, NewFile::Umask::Apply);
    if (!file)
        return std::unexpected(file_failure(path, "could not be written", file.error()));
    std::expected<void, int> done = file->write(bytes);
    if (done) {
        // The archive is fully written; only flushing it to disk can fail now.
        if (auto synced = file->sync_and_close(); !synced)
            return std::unexpected(file_failure(path, "could not be written", synced.error()));
        done = file->put_in_place(path, NewFile::Existing::Replace);
    }
    if (!done)
        return std::unexpected(file_failure(path, "could not be written", done.error()));
    return {};
}

}

std::expected<std::string, std::string> save(const std::string& path, const std::string& mimetype,
    const nlohmann::json& manifest, const std::map<std::string, std::string>& entries,
    const std::map<std::string, std::string>& assets, std::string_view program)
{
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            return std::unexpected(file_failure(path, "could not be written", error.value()));
    }
    std::expected<std::string, std::string> bytes = archive_bytes(mimetype, manifest, entries, assets);
    if (!bytes)
        return std::unexpected(bytes.error());
    std::expected<void, std::string> written = write_beside(path, program, *bytes);
    if (!written)
        return std::unexpected(written.error());
    return path;
}

}
