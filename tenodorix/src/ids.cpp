/*
 * Makes 32-digit hexadecimal ids from 16 random bytes mixed with the current time, and registers
 * paths in a state map under ids not yet used. fresh_id reads the random bytes, then make_id mixes
 * in the nanoseconds. register_path draws again until the id is free, then stores the path. The
 * locking overload takes the map's lock first; the Guard overload is for callers already holding
 * it.
 */
#include "tenodorix/ids.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "teno_base/files.hpp"

namespace tenodorix {

std::string make_id(const std::array<std::uint8_t, 16>& random, unsigned __int128 nanoseconds)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    for (std::size_t i = 0; i < 16; ++i) {
        // Byte i is XORed with bits 8i to 8i+7 of the time. For example, a random byte 0x00 and a
        // time byte 0x2a give "2a".
        auto byte = static_cast<std::uint8_t>(random[i] ^ static_cast<std::uint8_t>(nanoseconds >> (8 * i)));
        id += digits[byte >> 4];
        id += digits[byte & 0x0f];
    }
    return id;
}

namespace {

// Reads into the rest of the buffer with read_some until it is full or the source gives out.
template <class ReadSome>
void fill(std::array<std::uint8_t, 16>& bytes, std::size_t& filled, ReadSome read_some)
{
    while (filled < bytes.size()) {
        ssize_t got = read_some(bytes.data() + filled, bytes.size() - filled);
        // A short read keeps going from where it stopped, and EINTR retries. A zero result or any
        // other error ends the loop, leaving `filled` at what was read.
        if (got > 0)
            filled += static_cast<std::size_t>(got);
        else if (!(got < 0 && errno == EINTR))
            return;
    }
}

// Fills as much of the buffer as the system gives; the rest keeps its zeros.
void read_random(std::array<std::uint8_t, 16>& bytes)
{
    std::size_t filled = 0;
    fill(bytes, filled, [](std::uint8_t* at, std::size_t size) { return getrandom(at, size, 0); });
    if (filled == bytes.size())
        return;
    // /dev/urandom is read only when getrandom fell short, and it continues at `filled`.
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    fill(bytes, filled, [fd](std::uint8_t* at, std::size_t size) { return read(fd, at, size); });
    close(fd);
}

unsigned __int128 nanoseconds_since_epoch()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock reading before 1970 counts as 0, so the id then rests on the random bytes alone.
    return nanoseconds < 0 ? 0 : static_cast<unsigned __int128>(nanoseconds);
}

}

std::string fresh_id()
{
    std::array<std::uint8_t, 16> random {};
    read_random(random);
    return make_id(random, nanoseconds_since_epoch());
}

std::string register_path(StateMap<std::filesystem::path>::Guard& paths, std::filesystem::path path)
{
    std::string id = fresh_id();
    // A collision draws a new id, so an existing entry is never overwritten.
    while (paths->contains(id))
        id = fresh_id();
    paths->emplace(id, std::move(path));
    return id;
}

std::optional<std::string> register_path(StateMap<std::filesystem::path>& paths, std::filesystem::path path)
{
    auto entries = paths.lock();
    // When the map cannot be locked, no id is made and nothing is stored.
    if (!entries)
        return std::nullopt;
    return register_path(*entries, std::move(path));
}

std::string display_name(const std::filesystem::path& path) { return teno_base::files::file_name_text(path); }

}
