#include "teno_db/files/file_text.hpp"

#include "teno_db/text/text.hpp"
#include "teno_base/files.hpp"

#include <cerrno>

namespace teno_db {

std::string not_a_regular_file(const std::filesystem::path& path)
{
    return path_text(path) + " is not a regular file, so it is not read";
}

Result<std::string> read_regular_file(const std::filesystem::path& path)
{
    auto bytes = teno_base::files::read_regular_file(path);
    if (bytes)
        return std::move(*bytes);
    switch (bytes.error().kind) {
    case teno_base::files::ReadError::Kind::System:
        return fail(Error::io(bytes.error().number));
    case teno_base::files::ReadError::Kind::Folder:
        return fail(Error::io(EISDIR));
    case teno_base::files::ReadError::Kind::NotRegular:
        break;
    }
    return fail(Error::message(not_a_regular_file(path)));
}

}
