// suite-probe: runs one suite-service operation and prints its result.
//
//   suite-probe record APP PATH TITLE      append to the recent-documents store
//   suite-probe read                       the merged recent list, one store line each
//   suite-probe state-root                 the suite's state folder
//   suite-probe settings-path ID           where the settings of application ID live
//   suite-probe settings-get ID KEY        the stored value as JSON (null when absent)
//   suite-probe settings-set ID KEY JSON   store a value (null removes the key)
//   suite-probe open URL                   hand an address to the browser
//   suite-probe about [APP VERSION]        the About facts as JSON
//   suite-probe backend                    the display back end chosen at start-up
//
// Errors go to standard error with exit status 1; a wrong command line exits with 2.
#include "teno_about/about.hpp"
#include "teno_about/framework.hpp"
#include "teno_platform/caption.hpp"
#include "teno_recent/recent.hpp"
#include "teno_signin/settings.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: suite-probe record APP PATH TITLE | read | state-root | settings-path ID\n"
                 "       | settings-get ID KEY | settings-set ID KEY JSON | open URL | about [APP VERSION] | backend\n";
    return 2;
}

int report(const std::expected<void, std::string>& result)
{
    if (result)
        return 0;
    std::cerr << result.error() << '\n';
    return 1;
}

int run(const std::vector<std::string>& args)
{
    if (args.empty())
        return usage();
    const std::string& command = args[0];
    const size_t count = args.size() - 1;
    namespace settings = teno_signin::settings;
    if (command == "record" && count == 3)
        return report(teno_recent::record(args[1], args[2], args[3]));
    if (command == "read" && count == 0) {
        for (const auto& entry : teno_recent::read())
            std::cout << teno_recent::to_line(entry) << '\n';
        return 0;
    }
    if (command == "state-root" && count == 0) {
        const auto root = teno_recent::state_root();
        if (!root)
            return report(std::unexpected(std::string(teno_recent::no_state_directory)));
        std::cout << root->string() << '\n';
        return 0;
    }
    if (command == "settings-path" && count == 1) {
        const auto path = settings::settings_path(args[1]);
        if (!path)
            return report(std::unexpected(path.error()));
        std::cout << path->string() << '\n';
        return 0;
    }
    if (command == "settings-get" && count == 2) {
        std::cout << settings::get(args[1], args[2]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  << '\n';
        return 0;
    }
    if (command == "settings-set" && count == 3) {
        const auto value = nlohmann::json::parse(args[3], nullptr, false);
        if (value.is_discarded())
            return report(std::unexpected("not JSON: " + args[3]));
        return report(settings::set(args[1], args[2], value));
    }
    if (command == "open" && count == 1)
        return report(settings::open_in_browser(args[1]));
    if (command == "about" && (count == 0 || count == 2)) {
        const auto facts =
            teno_about::about(count ? args[1] : "Dorix", count ? args[2] : "0.1.0", teno_about::framework_version);
        const nlohmann::ordered_json json = facts;
        std::cout << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return 0;
    }
    if (command == "backend" && count == 0) {
        teno_platform::prefer_server_side_decorations();
        const char* backend = std::getenv("GDK_BACKEND");
        std::cout << (backend ? "GDK_BACKEND=" + std::string(backend) : std::string("GDK_BACKEND unset")) << '\n';
        return 0;
    }
    return usage();
}

}

int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
