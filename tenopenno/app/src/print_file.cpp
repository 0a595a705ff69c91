#include "tenopenno/print_file.hpp"

#include "tenopenno/private_folder.hpp"
#include <teno_base/fd.hpp>
#include <teno_base/files.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tenopenno {
namespace {

std::string errno_text() { return teno_base::files::os_error(errno); }

}

std::expected<std::string, std::string> print_file_path(const char* pref_path)
{
    if (pref_path && pref_path[0] != '\0')
        return std::string(pref_path) + "print.html";
    auto folder = private_runtime_folder();
    if (!folder)
        return folder;
    return *folder + "/pnote-print.html";
}

std::expected<void, std::string> write_print_file(const std::string& path, std::string_view html)
{
    teno_base::files::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return std::unexpected(errno == ELOOP ? std::string("a link is in its place") : errno_text());
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected(errno_text());
    if (!S_ISREG(info.st_mode))
        return std::unexpected(std::string("not a regular file"));
    if (info.st_uid != ::getuid())
        return std::unexpected(std::string("it belongs to another user"));
    if (::fchmod(fd.get(), 0600) != 0 || ::ftruncate(fd.get(), 0) != 0)
        return std::unexpected(errno_text());
    while (!html.empty()) {
        const ssize_t wrote = ::write(fd.get(), html.data(), html.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return std::unexpected(wrote < 0 ? errno_text() : std::string("nothing written"));
        html.remove_prefix(static_cast<std::size_t>(wrote));
    }
    if (fd.close() != 0)
        return std::unexpected(errno_text());
    return {};
}

std::string file_url(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 15];
        }
    }
    return url;
}

std::string document_folder_url(std::string_view document_path)
{
    if (document_path.empty())
        return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(document_path, error);
    if (error)
        return {};
    std::string folder = absolute.parent_path().string();
    if (!folder.ends_with('/'))
        folder += '/';
    return file_url(folder);
}

}
