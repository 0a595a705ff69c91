#include "tenopenno/recent_files.hpp"

#include <teno_recent/recent.hpp>

namespace tenopenno {

std::expected<void, std::string> record_recent_file(const std::string& path, const std::string& title)
{
    return teno_recent::record(recent_app_id, path, title);
}

}
