// CSV text of values, and the export of one read-only statement's whole result as CSV.
// Dialect: comma separators, double quotes only where needed, a line feed after every line.
#pragma once

#include "teno_db/open/error.hpp"
#include "teno_db/rows/value.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace teno_db {

// Where exported bytes go. A failure is reported as Error::Io.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual Result<void> write(std::string_view bytes) = 0;
};

// A buffered (8 KiB) file writer that replaces the file only when finished. The bytes go to a
// new file beside the target, made at the first write; finish() syncs it and renames it over the
// target. A replaced file keeps its permission bits; a new one gets 0666 less the umask. An
// export refused or failed on the way (a full disk, a read stopped for taking too long) leaves
// the target as it was, byte for byte, and no partial file: the destructor removes an
// unfinished one. A symbolic link is followed; a target that is not a regular file is refused.
class FileSink final : public ByteSink {
public:
    explicit FileSink(std::filesystem::path path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    Result<void> write(std::string_view bytes) override;
    Result<void> finish();

private:
    Result<void> start();
    Result<void> flush();

    struct Partial; // the file being written, until it takes the target's name

    std::filesystem::path m_path;
    std::unique_ptr<Partial> m_partial;
    std::string m_buffer;
};

struct ExportCounts {
    std::uint64_t rows = 0;            // lines written after the header
    std::uint64_t described_blobs = 0; // blob cells written as their description
};

}

namespace teno_db::csv {

// The text as one field: quoted (inner quotes doubled) when it holds a comma, a quote, a line
// feed or a carriage return, or begins or ends with a space.
std::string field(std::string_view text);

// The value as one field: reals integral and below 1e15 get ".0"; non-finite reals are empty;
// blobs are their description.
std::string cell(const Value& value);

}
