/*
 * Builds the whole command table. The suite and update groups are defined here; the others come
 * from their own sources through the group headers. Each entry names a command, its webhost::Kind
 * (Sync for every command defined here) and a handler. A handler returns a Reply: a JSON value,
 * null for plain success, or an error text.
 */
#include "tenodorix/commands.hpp"

#include <cstdlib>
#include <unistd.h>

#include "dialog_groups.hpp"
#include "teno_about/about.hpp"
#include "command_groups.hpp"
#include "teno_signin/settings.hpp"
#include "tenodorix/command_args.hpp"
#include "tenodorix/config.hpp"
#include "webhost/host.hpp"

namespace tenodorix {

using webhost::Kind;
using webhost::Reply;

namespace {

// nlohmann's plain json sorts its keys; the answer keeps that order.
nlohmann::ordered_json ordered(const nlohmann::json& value) { return nlohmann::ordered_json(value); }

void add_suite_commands(CommandTable& table)
{
    table.add<KeyArgs>("get_setting", Kind::Sync,
        [](App&, KeyArgs& a) -> Reply { return ordered(teno_signin::settings::get(application_identifier, a.key)); });
    table.add<SetSettingArgs>("set_setting", Kind::Sync, [](App&, SetSettingArgs& a) -> Reply {
        // A failure text from the settings layer goes to the page unchanged; success answers null.
        auto stored = teno_signin::settings::set(application_identifier, a.key, a.value);
        if (!stored)
            return std::unexpected(stored.error());
        return nullptr;
    });
    table.add<UrlArgs>("open_in_browser", Kind::Sync, [](App&, UrlArgs& a) -> Reply {
        // Opening a URL goes through the settings layer; its error text is passed on as the
        // command's failure.
        auto opened = teno_signin::settings::open_in_browser(a.url);
        if (!opened)
            return std::unexpected(opened.error());
        return nullptr;
    });
    table.add_plain("about_info", Kind::Sync, [](App&) -> Reply {
        // The facts are built from the window title, the product version and the web host's
        // framework version.
        teno_about::About facts = teno_about::about(window_title, product_version, webhost::framework_version());
        return nlohmann::ordered_json(facts);
    });
}

void add_update_commands(CommandTable& table)
{
    // Any APPIMAGE value, even an empty one, counts as set here, because only getenv's null result
    // is tested.
    table.add_plain("can_update_in_place", Kind::Sync,
        [](App& app) -> Reply { return can_update_in_place(std::getenv("APPIMAGE") != nullptr, app.executable); });
}

}

CommandTable command_table()
{
    // Each group adds its own commands to this one table, which is returned by value.
    CommandTable table;
    add_caption_commands(table);
    add_update_commands(table);
    add_suite_commands(table);
    add_dialog_commands(table);
    add_project_commands(table);
    add_import_export_commands(table);
    add_open_commands(table);
    add_browse_commands(table);
    add_staging_commands(table);
    return table;
}

}
