/*
 * Builds a container archive entirely in memory and returns its bytes. archive_bytes opens a
 * libzip archive over an empty growable buffer source, feeds every entry through ArchiveWriter,
 * closes the archive so that libzip compresses and writes everything, then reads the buffer back
 * with read_all. Bytes produced here rather than borrowed from the caller, namely the manifest
 * text and the decoded assets, are held by ArchiveWriter until that close.
 */
#include "archive_bytes.hpp"

#include "base64.hpp"
#include "teno_container/json_text.hpp"
#include "zip_handles.hpp"

#include <deque>
#include <string_view>

namespace teno_container {

namespace {

// The earliest moment a ZIP entry can carry: DOS date 1980-01-01, time 00:00:00.
constexpr zip_uint16_t fixed_dos_date = 0x0021;
constexpr zip_uint16_t fixed_dos_time = 0;

// Adds entries to one open archive, giving each the same compression choice and the same fixed DOS
// time, and owns the buffers libzip will read only when the archive is closed.
class ArchiveWriter {
public:
    explicit ArchiveWriter(zip_t* archive) : m_archive(archive) { }

    // libzip reads `bytes` only when the archive is closed: they must live until then, either
    // the caller's or made here and held by keep().
    std::expected<void, std::string> add(const std::string& name, std::string_view bytes, zip_int32_t method)
    {
        // The final 0 tells libzip not to free the buffer itself, since the memory belongs either
        // to the caller or to m_kept.
        zip_source_t* source = zip_source_buffer(m_archive, bytes.data(), bytes.size(), 0);
        if (!source)
            return std::unexpected(zip_error_text(zip_get_error(m_archive)));
        zip_int64_t index = zip_file_add(m_archive, name.c_str(), source, 0);
        // On failure the archive has not taken the source, so it is freed here; after success the
        // archive owns it.
        if (index < 0) {
            zip_source_free(source);
            return std::unexpected(zip_error_text(zip_get_error(m_archive)));
        }
        auto at = static_cast<zip_uint64_t>(index);
        // Compression and time are set after adding, by the index that zip_file_add returned.
        if (zip_set_file_compression(m_archive, at, method, 0) != 0
            || zip_file_set_dostime(m_archive, at, fixed_dos_time, fixed_dos_date, 0) != 0)
            return std::unexpected(zip_error_text(zip_get_error(m_archive)));
        return {};
    }

    // Returns a view of the deque element just added; later additions never move it.
    std::string_view keep(std::string bytes) { return m_kept.emplace_back(std::move(bytes)); }

private:
    zip_t* m_archive;
    // A deque rather than a vector, so that growing it never relocates a kept string and the views
    // already handed to libzip stay valid.
    std::deque<std::string> m_kept;
};

// Takes everything after the first ";base64," as the payload and ignores what comes before it, so
// the MIME type written in the URL plays no part in saving.
std::expected<std::string, std::string> asset_bytes(const std::string& name, const std::string& data_url)
{
    constexpr std::string_view marker = ";base64,";
    std::size_t at = data_url.find(marker);
    if (at == std::string::npos)
        return std::unexpected(name + " is not a base64 data URL");
    std::expected<std::string, std::string> bytes =
        base64_decode(std::string_view(data_url).substr(at + marker.size()));
    if (!bytes)
        return std::unexpected(name + " does not decode: " + bytes.error());
    return bytes;
}

// dump throws on strings that are not valid UTF-8; that exception is turned into a display text
// rather than escaping.
std::expected<std::string, std::string> pretty_manifest(const nlohmann::json& manifest)
{
    try {
        // json keeps object keys in a sorted map, so this is sorted at every level.
        return manifest.dump(2);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(json_reader_text(error));
    }
}

// Reads a source from start to end in 64 KiB chunks. A read error replaces the bytes gathered so
// far with the error text, and the source is closed in either case.
std::expected<std::string, std::string> read_all(zip_source_t* source)
{
    if (zip_source_open(source) != 0)
        return std::unexpected(zip_error_text(zip_source_error(source)));
    std::string bytes;
    char chunk[65536];
    zip_int64_t got;
    while ((got = zip_source_read(source, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(got));
    std::expected<std::string, std::string> result = bytes;
    if (got < 0)
        result = std::unexpected(zip_error_text(zip_source_error(source)));
    zip_source_close(source);
    return result;
}

}

std::expected<std::string, std::string> archive_bytes(const std::string& mimetype, const nlohmann::json& manifest,
    const std::map<std::string, std::string>& entries, const std::map<std::string, std::string>& assets)
{
    zip_error_t error;
    zip_error_init(&error);
    // Starts with no data; libzip grows this buffer as the archive is written into it.
    ZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        std::string text = zip_error_text(&error);
        zip_error_fini(&error);
        return std::unexpected(text);
    }
    // ZIP_TRUNCATE starts a new, empty archive instead of trying to read one out of the empty
    // buffer.
    zip_t* raw = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!raw) {
        std::string text = zip_error_text(&error);
        zip_error_fini(&error);
        return std::unexpected(text);
    }
    zip_error_fini(&error);
    // The archive now holds the buffer; keep a reference of our own to read it after closing.
    zip_source_keep(buffer.get());
    ZipArchive archive(raw);

    ArchiveWriter writer(raw);
    // The caller's mimetype string lives past the close, so it is passed directly without keep().
    std::expected<void, std::string> added = writer.add("mimetype", mimetype, ZIP_CM_STORE);
    if (!added)
        return std::unexpected(added.error());
    std::expected<std::string, std::string> manifest_text = pretty_manifest(manifest);
    if (!manifest_text)
        return std::unexpected(manifest_text.error());
    // The manifest text exists only inside this function, so keep() holds it until zip_close reads
    // it.
    if (added = writer.add("manifest.json", writer.keep(std::move(*manifest_text)), ZIP_CM_DEFLATE); !added)
        return std::unexpected(added.error());
    // Text entries are borrowed from the caller's map, which outlives this call. They are added in
    // map order, so the order follows the names.
    for (const auto& [name, text] : entries) {
        if (added = writer.add(name, text, ZIP_CM_DEFLATE); !added)
            return std::unexpected(added.error());
    }
    for (const auto& [name, data_url] : assets) {
        std::expected<std::string, std::string> bytes = asset_bytes(name, data_url);
        if (!bytes)
            return std::unexpected(bytes.error());
        // The decoded asset bytes are held by keep(), because libzip reads them only at close.
        if (added = writer.add(name, writer.keep(std::move(*bytes)), ZIP_CM_DEFLATE); !added)
            return std::unexpected(added.error());
    }
    // libzip reads every source and compresses it here, so trouble with any entry's data can
    // surface at this point rather than in add().
    if (zip_close(raw) != 0)
        return std::unexpected(zip_error_text(zip_get_error(raw)));
    // A successful zip_close has already freed the archive handle, so ZipArchive must not free it
    // a second time.
    archive.release();
    // The buffer now holds the finished archive.
    return read_all(buffer.get());
}

}
