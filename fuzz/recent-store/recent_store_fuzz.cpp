// The input split into the six application logs and the forget log. Reading merges them into one
// entry per path, newest first, each from the log of its own application. Then, when the input
// asks for it, one record into the dorix log: whatever the log held, it then ends with the new
// line (after a compaction too), and no temporary file stays behind.
#include "teno_recent/recent.hpp"
#include "teno_base/rfc3339.hpp"

#include "teno_fuzz/scratch.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Store {
    fs::path folder;
    fs::path document;
};

const Store& store()
{
    static const Store made = [] {
        const fs::path state = teno_fuzz::scratch() / "state";
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        Store s { state / "tenosuite" / "recent", fs::canonical(teno_fuzz::scratch()) / "opened.sqlite" };
        fs::create_directories(s.folder);
        teno_fuzz::write_file(s.document, "x");
        return s;
    }();
    return made;
}

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void check_merged(const std::vector<teno_recent::RecentEntry>& entries)
{
    std::set<std::string> paths;
    std::optional<teno_base::rfc3339::Instant> previous;
    for (const auto& entry : entries) {
        if (!paths.insert(entry.path).second)
            std::abort();
        if (std::ranges::find(teno_recent::app_ids, entry.app) == teno_recent::app_ids.end())
            std::abort();
        const auto time = teno_base::rfc3339::parse(entry.opened);
        if (!time || (previous && *time > *previous))
            std::abort();
        previous = time;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Store& s = store();
    FuzzedDataProvider input(data, size);
    const bool record = input.ConsumeBool();
    for (auto app : teno_recent::app_ids)
        teno_fuzz::write_file(s.folder / (std::string(app) + ".jsonl"), input.ConsumeRandomLengthString(size));
    teno_fuzz::write_file(s.folder / (std::string(teno_recent::forget_id) + ".jsonl"),
        input.ConsumeRemainingBytesAsString());

    check_merged(teno_recent::read());
    if (!record)
        return 0;

    if (!teno_recent::record("dorix", s.document, " title "))
        std::abort();
    const std::string log = read_all(s.folder / "dorix.jsonl");
    if (!log.ends_with('\n'))
        std::abort();
    const std::string_view rest(log.data(), log.size() - 1);
    const auto last = teno_recent::parse_recent_line(rest.substr(rest.rfind('\n') + 1));
    if (!last || last->app != "dorix" || last->path != s.document.string() || last->title != "title")
        std::abort();
    for (const auto& entry : fs::directory_iterator(s.folder))
        if (entry.path().extension() == ".part")
            std::abort();
    check_merged(teno_recent::read());
    return 0;
}
