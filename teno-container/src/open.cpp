// Reading a container: the size guard first, then every entry into memory, each capped at the
// size the archive declared for it, so an archive that lies about its sizes cannot unpack past
// the guard.
#include "teno_container/container.hpp"

#include "base64.hpp"
#include "teno_container/json_text.hpp"
#include "entry_names.hpp"
#include "zip_handles.hpp"
#include "teno_base/fd.hpp"
#include "teno_base/files.hpp"
#include "teno_base/json_depth.hpp"
#include "teno_base/text.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_container {

namespace {

using teno_base::files::file_failure;

std::expected<ZipArchive, std::string> open_archive(const std::string& path)
{
    // O_NONBLOCK so that a FIFO at the path cannot hang the open; only regular files go on.
    teno_base::files::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.is_open())
        return std::unexpected(file_failure(path, "could not be opened", errno));
    struct stat facts;
    if (::fstat(fd.get(), &facts) != 0)
        return std::unexpected(file_failure(path, "could not be opened", errno));
    if (S_ISDIR(facts.st_mode))
        return std::unexpected(file_failure(path, "could not be opened", EISDIR));
    if (!S_ISREG(facts.st_mode))
        return std::unexpected(file_failure(path, "could not be opened", "it is not a regular file"));
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    int code = 0;
    // Without ZIP_CHECKCONS, which would refuse an archive naming an entry twice (the later one
    // wins here). Sizes are not trusted anyway: every read is capped at what was declared.
    zip_t* archive = zip_fdopen(fd.get(), ZIP_RDONLY, &code);
    if (!archive)
        return std::unexpected("not a document: " + zip_error_text(code));
    fd.release(); // libzip closes it with the archive
    return ZipArchive(archive);
}

std::uint64_t declared_total(zip_t* archive, zip_int64_t count)
{
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t facts;
        zip_stat_init(&facts);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &facts) != 0 || !(facts.valid & ZIP_STAT_SIZE))
            continue;
        // Saturate: declared sizes are outside input and may be anything up to 2^64 - 1.
        if (facts.size > std::numeric_limits<std::uint64_t>::max() - total)
            return std::numeric_limits<std::uint64_t>::max();
        total += facts.size;
    }
    return total;
}

// Refuses texts nested past the suite's limit before building anything: the manifest is written
// back recursively when the document is saved.
std::expected<nlohmann::json, std::string> parse_json(const std::string& text)
{
    if (auto deep = teno_base::json_depth::too_deep(text))
        return std::unexpected(*deep);
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(json_reader_text(error));
    }
}

// Hands an entry's bytes to `take` in chunks, refusing more (or fewer) bytes than it declared.
template <class Take>
std::expected<void, std::string> read_entry(zip_file_t* file, const std::string& name, std::uint64_t declared,
    Take take)
{
    // A multiple of 3, so that Base64 of each chunk but the last needs no padding.
    char chunk[3 * 21845];
    std::uint64_t total = 0;
    for (;;) {
        std::size_t filled = 0;
        while (filled < sizeof chunk) {
            zip_int64_t got = zip_fread(file, chunk + filled, sizeof chunk - filled);
            if (got < 0)
                return std::unexpected(zip_error_text(zip_file_get_error(file)));
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled > declared - total)
            return std::unexpected(name + " unpacks to more than the archive says it holds");
        total += filled;
        if (filled > 0)
            take(std::string_view(chunk, filled));
        if (filled < sizeof chunk)
            break;
    }
    if (total != declared)
        return std::unexpected(name + " unpacks to less than the archive says it holds");
    return {};
}

// The whole entry as one string, sized once: the guard has already bounded `declared`.
std::expected<std::string, std::string> read_text(zip_file_t* file, const std::string& name, std::uint64_t declared)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(declared));
    auto read = read_entry(file, name, declared, [&](std::string_view chunk) { bytes.append(chunk); });
    if (!read)
        return std::unexpected(read.error());
    return bytes;
}

// The entry as a data URL, encoded as it is read: the raw bytes are never held whole.
std::expected<std::string, std::string> read_data_url(zip_file_t* file, const std::string& name, std::uint64_t declared)
{
    std::string url = "data:" + mime_for(name) + ";base64,";
    url.reserve(url.size() + static_cast<std::size_t>((declared + 2) / 3 * 4));
    auto read = read_entry(file, name, declared, [&](std::string_view chunk) { url += base64_encode(chunk); });
    if (!read)
        return std::unexpected(read.error());
    return url;
}

}

std::expected<Document, std::string> open(const std::string& path) { return open(path, {}); }

std::expected<Document, std::string> open(const std::string& path, const std::set<std::string>& only)
{
    std::expected<ZipArchive, std::string> archive = open_archive(path);
    if (!archive)
        return std::unexpected(archive.error());
    zip_t* zip = archive->get();
    zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0)
        return std::unexpected("not a document: " + zip_error_text(zip_get_error(zip)));

    std::uint64_t total = declared_total(zip, count);
    if (total > max_unpacked_bytes)
        return std::unexpected(
            "this file unpacks to " + std::to_string(total / 1048576) + " MB, which is too large to be a document");

    Document document;
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        ZipFile file(zip_fopen_index(zip, index, 0));
        if (!file)
            return std::unexpected(zip_error_text(zip_get_error(zip)));
        const char* raw_name = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
        if (!raw_name)
            return std::unexpected(zip_error_text(zip_get_error(zip)));
        std::string name = raw_name;
        if (name.ends_with('/') || name == "mimetype" || (!only.empty() && !only.contains(name)))
            continue;
        zip_stat_t facts;
        zip_stat_init(&facts);
        std::uint64_t declared = 0;
        if (zip_stat_index(zip, index, 0, &facts) == 0 && (facts.valid & ZIP_STAT_SIZE))
            declared = facts.size;

        if (is_text_entry(name)) {
            std::expected<std::string, std::string> bytes = read_text(file.get(), name, declared);
            if (!bytes)
                return std::unexpected(name + " could not be read: " + bytes.error());
            std::string text = teno_base::text::lossy_utf8(*bytes);
            if (name == "manifest.json") {
                std::expected<nlohmann::json, std::string> manifest = parse_json(text);
                if (manifest)
                    document.manifest = std::move(*manifest);
                else
                    document.problem = "manifest.json is damaged: " + manifest.error();
            } else {
                document.entries.insert_or_assign(std::move(name), std::move(text));
            }
        } else {
            std::expected<std::string, std::string> url = read_data_url(file.get(), name, declared);
            if (!url)
                return std::unexpected(url.error());
            document.assets.insert_or_assign(name, std::move(*url));
        }
    }
    document.path = path;
    return document;
}

}
