// Hand-made ZIP archives for tests that need what no honest writer produces: sizes that lie,
// names with "..", entries that declare huge sizes without holding them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace teno_container_test {

// Each field goes unchanged into both the local and the central header. data.size() is written as
// the compressed size and declared_size as the uncompressed one, and making them differ is how
// tests build lying entries. crc is always taken over the plain bytes.
struct RawEntry {
    std::string name;
    std::string data;                // the bytes as stored (already deflated when method is 8)
    std::uint16_t method = 0;        // 0 stored, 8 deflated
    std::uint64_t declared_size = 0; // uncompressed size written in both headers
    std::uint32_t crc = 0;
};

inline void put16(std::string& out, std::uint32_t value)
{
    // Little-endian, as ZIP requires: 0x1234 writes 0x34, then 0x12.
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8 & 0xff);
}

inline void put32(std::string& out, std::uint32_t value)
{
    // The low half goes first, which keeps all four bytes in little-endian order.
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// A stored entry holding `data` honestly.
inline RawEntry stored(std::string name, std::string data)
{
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    RawEntry entry { std::move(name), std::move(data), 0, 0, crc };
    // The declared size equals the held bytes, so a stored entry is honest unless a test
    // overwrites declared_size afterwards.
    entry.declared_size = entry.data.size();
    return entry;
}

// A raw-deflated entry of `plain`, declaring `declared` as its size.
inline RawEntry deflated(std::string name, const std::string& plain, std::uint64_t declared)
{
    z_stream stream {};
    // Window bits of -15 give raw deflate with no zlib header or trailer, the form that method 8
    // entries hold.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that the single Z_FINISH call below can write everything,
    // and total_out trims it afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size())));
    return RawEntry { std::move(name), out, 8, declared, crc };
}

inline std::string raw_zip(const std::vector<RawEntry>& entries)
{
    std::string out;
    std::string central;
    for (const RawEntry& entry : entries) {
        // The offset of this local header is taken before writing it, so the central record can
        // point back to it.
        auto offset = static_cast<std::uint32_t>(out.size());
        // The fields shared by both headers are written by the same code, so any lie a test sets
        // up appears in both.
        auto header = [&](std::string& to) {
            put16(to, 20);
            put16(to, 0);
            put16(to, entry.method);
            put16(to, 0);
            put16(to, 0x0021);
            put32(to, entry.crc);
            put32(to, static_cast<std::uint32_t>(entry.data.size()));
            put32(to, static_cast<std::uint32_t>(entry.declared_size));
            put16(to, static_cast<std::uint32_t>(entry.name.size()));
            put16(to, 0);
        };
        put32(out, 0x04034b50);
        header(out);
        out += entry.name;
        out += entry.data;
        put32(central, 0x02014b50);
        // A central record has one more version field before the shared ones. After them come zero
        // comment length, disk number and attributes, then the local header's offset.
        put16(central, 20);
        header(central);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += entry.name;
    }
    auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    // The end record holds the entry count twice, the central directory's size and offset, and an
    // empty comment. Every value is cut to its field's width.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

}
