// Every descriptor opened here is close-on-exec, so a program started by the suite never
// inherits a half-written file.
#include "teno_base/files.hpp"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace teno_base::files {

std::string os_error(int error)
{
    // strerror() would translate; glibc's own table is the English text.
    const char* description = strerrordesc_np(error);
    return description ? description : "Unknown error " + std::to_string(error);
}

std::string os_error_with_number(int error) { return os_error(error) + " (os error " + std::to_string(error) + ")"; }

std::optional<std::string> read_regular(const std::filesystem::path& path)
{
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.is_open())
        return std::nullopt;
    struct stat info { };
    std::optional<std::string> content;
    if (fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        std::string bytes;
        bytes.reserve(static_cast<size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                bytes.clear();
                break;
            }
            if (got == 0) {
                content = std::move(bytes);
                break;
            }
            bytes.append(buffer, static_cast<size_t>(got));
        }
    }
    return content;
}

std::expected<void, std::string> make_folders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected(os_error(error.value()));
    return {};
}

std::expected<StagedFile, std::string> StagedFile::create(const std::filesystem::path& target, mode_t mode)
{
    auto file = NewFile::beside(target, mode);
    if (!file)
        return std::unexpected(os_error(file.error()));
    return StagedFile(target, std::move(*file));
}

std::expected<void, std::string> StagedFile::write(std::string_view bytes)
{
    if (auto wrote = m_file.write(bytes); !wrote)
        return std::unexpected(os_error(wrote.error()));
    return {};
}

std::expected<void, std::string> StagedFile::commit()
{
    auto done = m_file.sync_and_close();
    if (done)
        done = m_file.put_in_place(m_target, NewFile::Existing::Replace);
    if (!done)
        return std::unexpected(os_error(done.error()));
    return {};
}

std::expected<void, std::string> replace(const std::filesystem::path& target, std::string_view bytes, mode_t mode)
{
    auto staged = StagedFile::create(target, mode);
    if (!staged)
        return std::unexpected(staged.error());
    if (auto wrote = staged->write(bytes); !wrote)
        return wrote;
    return staged->commit();
}

}
