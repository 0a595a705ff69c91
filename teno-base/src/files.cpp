// Every descriptor opened here is close-on-exec, so a program started by the suite never
// inherits a half-written file.
#include "teno_base/files.hpp"

#include "teno_base/text.hpp"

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

std::string file_name_text(const std::filesystem::path& path)
{
    std::filesystem::path last;
    for (const auto& part : path.relative_path()) {
        if (!part.empty() && part != ".")
            last = part;
    }
    if (last.empty() || last == "..")
        return text::lossy_utf8(path.native());
    return text::lossy_utf8(last.native());
}

std::string file_failure(const std::filesystem::path& path, std::string_view what, std::string_view reason)
{
    std::string sentence = file_name_text(path);
    sentence += ' ';
    sentence += what;
    sentence += ": ";
    sentence += reason;
    return sentence;
}

std::string file_failure(const std::filesystem::path& path, std::string_view what, int error)
{
    return file_failure(path, what, os_error(error));
}

std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path)
{
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.is_open())
        return std::unexpected(ReadError { ReadError::Kind::System, errno });
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected(ReadError { ReadError::Kind::System, errno });
    if (S_ISDIR(info.st_mode))
        return std::unexpected(ReadError { ReadError::Kind::Folder });
    if (!S_ISREG(info.st_mode))
        return std::unexpected(ReadError { ReadError::Kind::NotRegular });
    // One byte beyond the size seen, so the read that meets the end needs no larger buffer (growing
    // it copied the whole file and briefly held it twice). A file that grows meanwhile is read on to
    // its end; one that shrinks ends where it ends.
    std::string bytes;
    std::size_t room = static_cast<std::size_t>(info.st_size) + 1;
    std::size_t got = 0;
    int error = 0;
    bool ended = false;
    while (!ended && error == 0) {
        // The bytes are written by read(), so the buffer is not cleared first.
        bytes.resize_and_overwrite(room, [&](char* data, std::size_t size) {
            while (got < size) {
                const ssize_t n = ::read(fd.get(), data + got, size - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    error = errno;
                    break;
                }
                if (n == 0) {
                    ended = true;
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            return got;
        });
        room = got + 65536;
    }
    if (error != 0)
        return std::unexpected(ReadError { ReadError::Kind::System, error });
    return bytes;
}

std::optional<std::string> read_regular(const std::filesystem::path& path)
{
    auto bytes = read_regular_file(path);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::expected<void, std::string> make_folders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected(os_error(error.value()));
    return {};
}

std::expected<StagedFile, std::string> StagedFile::create(const std::filesystem::path& target, std::string_view program,
    mode_t mode)
{
    auto file = NewFile::in_folder_of(target, program, mode, NewFile::Umask::Ignore);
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

std::expected<void, std::string> replace(const std::filesystem::path& target, std::string_view program,
    std::string_view bytes, mode_t mode)
{
    auto staged = StagedFile::create(target, program, mode);
    if (!staged)
        return std::unexpected(staged.error());
    if (auto wrote = staged->write(bytes); !wrote)
        return wrote;
    return staged->commit();
}

}
