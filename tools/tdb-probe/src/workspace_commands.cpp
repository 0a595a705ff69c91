// workspace-save FILE SAVED_AT WORKSPACE_JSON, workspace-open FILE, shape FILE: workspace files
// and the shape of a file from its first bytes.
#include "command.hpp"

#include "teno_db/files/workspace.hpp"

namespace tdb_probe {
namespace {

using namespace teno_db::workspace;

// The workspace functions report failures as plain strings, and this wraps each one into a teno_db
// error so that commands can return it.
teno_db::Error as_error(const std::string& text) { return teno_db::Error::message(text); }

teno_db::Result<std::string> workspace_save(Args args)
{
    // WORKSPACE_JSON is parsed before anything is written, so unreadable JSON leaves FILE
    // untouched.
    auto workspace = parse_workspace(args[2]);
    if (!workspace)
        return teno_db::fail(as_error("the workspace argument could not be read: " + workspace.error()));
    // SAVED_AT is passed as text. Saving twice with the same value gives byte-identical files, as
    // the tests check.
    auto saved = save(args[0], *workspace, args[1]);
    if (!saved)
        return teno_db::fail(as_error(saved.error()));
    return dump(nlohmann::ordered_json(*saved));
}

teno_db::Result<std::string> workspace_open(Args args)
{
    auto read = open(args[0]);
    if (!read)
        return teno_db::fail(as_error(read.error()));
    nlohmann::ordered_json json;
    json["workspace"] = read->first;
    // A file that opens but has a problem still answers: problem holds the problem's text, and is
    // null otherwise.
    json["problem"] = read->second ? nlohmann::ordered_json(*read->second) : nlohmann::ordered_json(nullptr);
    return dump(json);
}

// shape never fails. A missing file reports unknown, and the name is dumped as a JSON string,
// quotes included.
teno_db::Result<std::string> file_shape(Args args) { return dump(std::string(shape_name(shape(args[0])))); }

const Registration save_registration { { "workspace-save", "FILE SAVED_AT '{\"databases\":[...],\"queries\":[...]}'", 3,
    3, workspace_save } };
const Registration open_registration { { "workspace-open", "FILE", 1, 1, workspace_open } };
const Registration shape_registration { { "shape", "FILE", 1, 1, file_shape } };

}
}
