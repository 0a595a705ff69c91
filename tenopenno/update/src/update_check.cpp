/*
 * Checks for and installs new releases by running curl or wget, splitting their printed output
 * into HTTP header blocks and a body, and judging the final status and size. fetch_latest_version
 * passes the release endpoint through download and reads the version from the JSON answer;
 * check_for_update and run_self_update compare that version with the running one, and
 * run_self_update then downloads the installer, which must be proven whole, into a private
 * temporary file and runs it with bash. The background check shares two files in the cache folder:
 * "last-check", whose modification time tells whether a day has passed, and "update-available",
 * which holds the newer version for pending_update to read.
 */
#include "tenopenno/update_check.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "run_program.hpp"
#include "teno_base/fd.hpp"
#include "teno_base/files.hpp"

#ifndef TENO_SUITE_ORIGIN
#define TENO_SUITE_ORIGIN "https://tenosuite.invalid"
#endif

namespace tenopenno {

namespace {

using namespace std::chrono_literals;
using detail::find_on_path;
using detail::run_capture;

// Caps on the body of the release answer and of the installer.
constexpr std::size_t max_answer_bytes = 64 * 1024;
constexpr std::size_t max_installer_bytes = 4 * 1024 * 1024;
// Added to the body cap when capturing, because curl and wget print the header blocks into the
// same output.
constexpr std::size_t max_header_bytes = 64 * 1024;
constexpr std::size_t max_version_length = 32;
// Seconds in a day, compared with the age of last-check's modification time.
constexpr std::time_t one_day = 86400;

// An absolute directory from the environment, or "".
std::string absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    // Relative values count as unset, so the caller falls back to the next choice.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// Outside test builds this always gives nothing, so the environment cannot change the origin or
// the certificate authority; an empty value also counts as unset.
std::optional<std::string> test_env([[maybe_unused]] const char* name)
{
#ifdef TENO_TEST_BUILD
    if (const char* value = std::getenv(name); value && *value)
        return std::string(value);
#endif
    return std::nullopt;
}

std::string self_exe_path()
{
    char buffer[4096];
    // readlink does not add a terminating NUL, so the length it returns frames the string; on
    // failure the path is "" and no background check is started.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// The argument list that prints the answer at url, its header blocks first (each ending in an
// empty line), or nothing without curl and wget. https only, with time-outs; curl follows
// redirects to https only, wget follows none. An error answer prints its headers too, so its
// status can be told.
std::optional<std::vector<std::string>> fetch_command(const UpdateSettings& settings, const std::string& url,
    std::size_t max_bytes)
{
    // curl is preferred when both exist. --include prints the header blocks ahead of the body,
    // --suppress-connect-headers keeps a proxy's CONNECT answer out of them, and --max-filesize
    // uses the body cap.
    if (auto curl = find_on_path("curl")) {
        std::vector<std::string> argv { *curl, "--proto", "=https", "--proto-redir", "=https", "-fsSL",
            "--connect-timeout", "15", "--max-time", "300", "--max-filesize", std::to_string(max_bytes), "--include",
            "--suppress-connect-headers" };
        if (!settings.ca_file.empty())
            argv.insert(argv.end(), { "--cacert", settings.ca_file });
        argv.push_back(url);
        return argv;
    }
    if (auto wget = find_on_path("wget")) {
        // -O- writes to standard output, --save-headers puts the headers in front of the body, and
        // --content-on-error keeps the body of an error answer.
        std::vector<std::string> argv { *wget, "-q", "-O-", "--https-only", "--max-redirect=0", "--timeout=15",
            "--tries=1", "--save-headers", "--content-on-error" };
        if (!settings.ca_file.empty())
            argv.push_back("--ca-certificate=" + settings.ca_file);
        argv.push_back(url);
        return argv;
    }
    return std::nullopt;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    // Compares letter by letter regardless of case; the cast to unsigned char keeps tolower
    // defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// One header block: the status line's version and code, and the two headers that frame the body.
struct AnswerHead {
    std::string_view version; // "HTTP/1.1", "HTTP/2", ...
    int status = 0;
    std::optional<std::string> content_length;
    bool chunked = false;
};

// Reads the header block at the start of `rest` and steps past it; nothing when it is no block.
std::optional<AnswerHead> read_head(std::string_view& rest)
{
    // A block may end in an empty CRLF line or a bare LF one, and whichever comes first is taken:
    // "HTTP/1.1 200 OK\r\n\r\n" ends at offset 15 with the CRLF form.
    const auto end = rest.find("\r\n\r\n");
    const auto lf_end = rest.find("\n\n");
    const bool crlf = end != std::string_view::npos && (lf_end == std::string_view::npos || end < lf_end);
    if (!crlf && lf_end == std::string_view::npos)
        return std::nullopt;
    std::string_view block = rest.substr(0, crlf ? end : lf_end);
    // Steps past the block and its 4- or 2-byte separator, leaving rest at whatever follows.
    rest.remove_prefix(block.size() + (crlf ? 4 : 2));
    AnswerHead head;
    bool first = true;
    while (!block.empty()) {
        const auto line_end = block.find('\n');
        std::string_view line = block.substr(0, line_end);
        block.remove_prefix(line_end == std::string_view::npos ? block.size() : line_end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (first) {
            first = false;
            const auto space = line.find(' ');
            // The status line must start with "HTTP/" and hold at least three characters after its
            // first space: "HTTP/2 200" gives the version "HTTP/2" and the code "200".
            if (!line.starts_with("HTTP/") || space == std::string_view::npos || line.size() < space + 4)
                return std::nullopt;
            head.version = line.substr(0, space);
            const std::string_view code = line.substr(space + 1, 3);
            if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            // "404" gives 4 × 100 + 0 × 10 + 4 = 404.
            head.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, colon);
        const std::string value = trim_space(line.substr(colon + 1));
        // The value is kept as text and parsed by the callers; when the header repeats, the last
        // one wins.
        if (equal_ignoring_case(name, "content-length"))
            head.content_length = value;
        else if (equal_ignoring_case(name, "transfer-encoding") && equal_ignoring_case(value, "chunked"))
            head.chunked = true;
    }
    return head;
}

// The last header block, with `rest` stepped past it: informational answers and the redirects
// followed come before the answer itself.
std::optional<AnswerHead> final_head(std::string_view& rest)
{
    std::optional<AnswerHead> head = read_head(rest);
    // 1xx and 3xx blocks are skipped only when another block follows, so a redirect that was not
    // followed stays the final head and is reported as its status: "HTTP/1.1 301" then "HTTP/2
    // 200" gives the 200 block with rest at the body.
    while (head && ((head->status >= 100 && head->status < 200) || (head->status >= 300 && head->status < 400))
        && rest.starts_with("HTTP/"))
        head = read_head(rest);
    return head;
}

constexpr std::string_view unreachable_text =
    "could not reach the release server (need curl or wget and a network connection)";

enum class Proof { None, Whole };

// curl's exit code for an answer over --max-filesize.
constexpr int curl_file_too_large = 63;

// The body of the server's successful answer at url, or what became of the request: no answer
// (no curl or wget, no connection), an HTTP error status, an answer over max_body bytes, or with
// Proof::Whole one not proven whole (see whole_answer_body).
std::expected<std::string, FetchFailure> download(const UpdateSettings& settings, const std::string& url,
    std::size_t max_body, std::chrono::seconds deadline, Proof proof)
{
    using Kind = FetchFailure::Kind;
    const auto command = fetch_command(settings, url, max_body);
    if (!command)
        return std::unexpected(FetchFailure { Kind::Unreachable, std::string(unreachable_text) });
    // The byte cap leaves room for the headers on top of the body.
    const auto captured = run_capture(*command, max_body + max_header_bytes, deadline);
    std::string_view rest = captured.out;
    const std::optional<AnswerHead> head = final_head(rest);
    // A final status outside 200 to 299 is reported before any size or exit check, so an error
    // answer counts as an HTTP status whatever became of the run.
    if (head && (head->status < 200 || head->status >= 300))
        return std::unexpected(
            FetchFailure { Kind::HttpStatus, "the release server answered HTTP " + std::to_string(head->status) });
    // A length that does not parse leaves announced at 0; one above the cap fails below, before
    // the body has come.
    std::uint64_t announced = 0;
    if (head && head->content_length)
        std::from_chars(head->content_length->data(), head->content_length->data() + head->content_length->size(),
            announced);
    // curl refuses an answer that says it is longer than --max-filesize before printing anything.
    const bool refused_by_curl = captured.status == curl_file_too_large && command->front().ends_with("/curl");
    // Size is judged before the run's success, because a run stopped at the cap also has ok false:
    // a cap of 65536 and an announced 70000 give "larger than 64 KiB".
    if (captured.too_large || refused_by_curl || rest.size() > max_body || announced > max_body)
        return std::unexpected(FetchFailure { Kind::TooLarge,
            "the release server's answer is larger than " + std::to_string(max_body / 1024) + " KiB" });
    // With headers read, the run ended too soon; with none there was no answer at all.
    if (!captured.ok)
        return std::unexpected(FetchFailure { Kind::Unreachable,
            head ? "the release server's answer broke off (" + captured.failure + ")"
                 : std::string(unreachable_text) });
    if (proof == Proof::Whole) {
        // The whole captured output is read again, headers included, so that the proof uses the
        // final head's own length.
        const auto whole = whole_answer_body(captured.out);
        if (!whole)
            return std::unexpected(FetchFailure { Kind::Unusable, whole.error() });
        return std::string(*whole);
    }
    // Without a readable head the body's start cannot be found.
    if (!head)
        return std::unexpected(FetchFailure { Kind::Unusable, "the answer has no readable headers" });
    return std::string(rest);
}

std::string release_endpoint(const UpdateSettings& settings)
{
    // The running version is part of the path.
    return settings.origin + "/updates/penno/linux/x86_64/" + settings.current_version;
}

// Writes text to a file in the cache, replacing it; failures are ignored.
void write_cache_file(const std::string& path, const std::string& text)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, O_TRUNC replaces earlier
    // contents and a new file is made 0600; a short write is not noticed.
    const teno_base::files::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.is_open())
        return;
    [[maybe_unused]] ssize_t written = ::write(fd.get(), text.data(), text.size());
}

// Seconds since the epoch as decimal text; update_check_due reads the file's modification time,
// not this text.
std::string now_text() { return std::to_string(static_cast<long long>(std::time(nullptr))); }

}

UpdateSettings update_settings(std::string current_version)
{
    UpdateSettings settings;
    settings.current_version = std::move(current_version);
    settings.origin = test_env("TENOPENNO_UPDATE_ORIGIN").value_or(TENO_SUITE_ORIGIN);
    settings.ca_file = test_env("TENOPENNO_UPDATE_CA").value_or("");
    settings.cache_dir = update_cache_dir();
    settings.self_path = self_exe_path();
    return settings;
}

std::string trim_space(std::string_view text)
{
    // Only these four ASCII spaces are trimmed.
    constexpr std::string_view space = " \t\n\r";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    // "  1.2 \n" gives "1.2".
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

std::optional<std::string> release_version(std::string_view text)
{
    // The limit is applied before the "v" is removed, so "v" plus 31 characters is still allowed.
    if (text.size() > max_version_length)
        return std::nullopt;
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V'))
        text.remove_prefix(1);
    // Each dot must follow a digit and the text must end in one: "1.2" passes, "1..2", ".1", "1."
    // and an empty text or a bare "v" do not.
    bool digit_before = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digit_before = true;
        else if (c == '.' && digit_before)
            digit_before = false;
        else
            return std::nullopt;
    }
    if (!digit_before)
        return std::nullopt;
    return std::string(text);
}

int compare_versions(std::string_view a, std::string_view b)
{
    // Reads the digits at the front of a part and drops everything up to and including the next
    // dot; growth stops once the value is large, so a long run of digits cannot overflow.
    auto next_part = [](std::string_view& text) -> std::int64_t {
        std::int64_t value = 0;
        std::size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (value < (INT64_MAX - 9) / 10)
                value = value * 10 + (text[i] - '0');
        }
        const auto dot = text.find('.', i);
        text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
        return value;
    };
    // A part missing on one side counts as 0, so "1.2" equals "1.2.0", and "1.10" beats "1.9"
    // because 10 > 9; parts after the sixth are not compared.
    for (int part = 0; part < 6; ++part) {
        if (a.empty() && b.empty())
            return 0;
        const std::int64_t x = next_part(a);
        const std::int64_t y = next_part(b);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

std::expected<std::string, std::string> version_in_answer(std::string_view body)
{
    const std::string not_json = "it is not a JSON object";
    // A nesting limit keeps a hostile answer from using up the stack.
    std::size_t depth = 0;
    // Every opening bracket counts, closed ones and those inside strings included, so a body
    // holding more than 16 in all is refused before parsing.
    for (const char c : body) {
        if ((c == '[' || c == '{') && ++depth > 16)
            return std::unexpected(not_json);
    }
    // With exceptions turned off a parse error yields a discarded value, which is no object and so
    // gives the not_json answer.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object())
        return std::unexpected(not_json);
    // "version" is tried first; a missing, empty or non-string value moves on to "tag_name", but a
    // non-empty one that is no version ends the search with an error.
    for (const char* key : { "version", "tag_name" }) {
        auto found = answer.find(key);
        if (found == answer.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
            continue;
        // The text itself is not repeated: it may hold anything, terminal controls included.
        if (auto version = release_version(found->get_ref<const std::string&>()))
            return *version;
        return std::unexpected(std::string("its version is not digits and dots"));
    }
    return std::unexpected(std::string("it names no version"));
}

std::string update_cache_dir()
{
    std::string root = absolute_env("XDG_CACHE_HOME");
    if (root.empty()) {
        const std::string home = absolute_env("HOME");
        if (home.empty())
            return {};
        root = home + "/.cache";
    }
    // Errors from mkdir are not checked: folders that exist already are fine, and the path is
    // returned even when creating it failed.
    const std::string dir = root + "/tenopenno";
    ::mkdir(root.c_str(), 0700);
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

std::expected<std::string, FetchFailure> fetch_latest_version(const UpdateSettings& settings)
{
    const auto answer = download(settings, release_endpoint(settings), max_answer_bytes, 120s, Proof::None);
    if (!answer)
        return std::unexpected(answer.error());
    // A blank answer stands for the running version, so the checks report nothing newer.
    if (trim_space(*answer).empty())
        return settings.current_version;
    auto version = version_in_answer(*answer);
    if (!version)
        return std::unexpected(FetchFailure { FetchFailure::Kind::Unusable,
            "the release server's answer cannot be used: " + version.error() });
    return *version;
}

std::expected<std::string_view, std::string> whole_answer_body(std::string_view output)
{
    std::string_view rest = output;
    const std::optional<AnswerHead> head = final_head(rest);
    if (!head)
        return std::unexpected(std::string("the answer has no readable headers"));
    // With a length, the bytes after the final head must be all digits in the header and equal to
    // it exactly: a length of 100 with 80 bytes gives "80 of 100 bytes arrived".
    if (head->content_length) {
        std::uint64_t length = 0;
        const std::string& digits = *head->content_length;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
        if (error != std::errc() || end != digits.data() + digits.size())
            return std::unexpected(std::string("the answer's length is not a number"));
        if (length != rest.size())
            return std::unexpected(
                "it is cut off (" + std::to_string(rest.size()) + " of " + std::to_string(length) + " bytes arrived)");
        return rest;
    }
    // Chunked answers and HTTP/2 and later mark their end themselves, and curl and wget fail on
    // one that stops short. An HTTP/1 answer without a length simply ends when the connection
    // does, and a cut one looks whole.
    if (head->chunked || !head->version.starts_with("HTTP/1"))
        return rest;
    return std::unexpected(
        std::string("the server did not say how long it is, so a cut-off download cannot be told from a whole one"));
}

int check_for_update(const UpdateSettings& settings, std::ostream& out, std::ostream& err)
{
    const auto latest = fetch_latest_version(settings);
    if (!latest) {
        err << "tenopenno: could not check for updates: " << latest.error().text << "\n";
        return 1;
    }
    // Exit codes: 1 when the check failed, 10 when a newer release exists, 0 otherwise, also when
    // the server's version is older.
    if (compare_versions(*latest, settings.current_version) == 1) {
        out << "An update is available: " << settings.current_version << " -> " << *latest << "\n"
            << "Run:  tenopenno --update\n";
        return 10;
    }
    out << "tenopenno " << settings.current_version << " is up to date.\n";
    return 0;
}

int run_self_update(const UpdateSettings& settings, std::ostream& out, std::ostream& err)
{
    // std::endl flushes, so the line is shown before the wait on the network.
    out << "tenopenno " << settings.current_version << ": checking for updates..." << std::endl;
    const auto latest = fetch_latest_version(settings);
    if (!latest) {
        err << "tenopenno: " << latest.error().text
            << (latest.error().kind == FetchFailure::Kind::Unreachable ? "" : "; nothing was installed") << "\n";
        return 1;
    }
    // Nothing is downloaded unless the server's version is strictly newer.
    if (compare_versions(*latest, settings.current_version) != 1) {
        out << "Already up to date (latest release is " << *latest << ").\n";
        return 0;
    }
    out << "Updating " << settings.current_version << " -> " << *latest << " ..." << std::endl;
    // Only an installer known to have arrived whole is run: a cut one could stop anywhere, even
    // in the middle of a path it removes.
    auto installer = download(settings, settings.origin + "/install.sh", max_installer_bytes, 300s, Proof::Whole);
    // A proven but empty installer is refused as unusable.
    if (installer && installer->empty())
        installer = std::unexpected(FetchFailure { FetchFailure::Kind::Unusable, "it is empty" });
    if (!installer) {
        err << "tenopenno: could not download the installer: " << installer.error().text << "; nothing was installed\n";
        return 1;
    }
    // A private file: mkstemp makes it 0600 and refuses to reuse a name.
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is absolute; mkostemp fills in the six X in place in path.
    std::string path = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/tenopenno-install-XXXXXX";
    teno_base::files::Fd fd(::mkostemp(path.data(), O_CLOEXEC));
    if (!fd.is_open()) {
        err << "tenopenno: cannot write the installer: " << teno_base::files::os_error(errno) << "\n";
        return 1;
    }
    // One write, and anything short of the full size counts as a failure.
    const bool written =
        ::write(fd.get(), installer->data(), installer->size()) == static_cast<ssize_t>(installer->size());
    // A failing close also counts, and the partial file is removed before reporting.
    if (fd.close() != 0 || !written) {
        ::unlink(path.c_str());
        err << "tenopenno: cannot write the installer\n";
        return 1;
    }
    // The file is removed after the run whatever its status; "penno" is passed to the installer as
    // its first argument.
    const int status = detail::run_and_wait({ "bash", path, "penno" }, false);
    ::unlink(path.c_str());
    if (status != 0) {
        // -1, a program that could not start, is shown and returned as 127.
        const int shown = status < 0 ? 127 : status;
        err << "tenopenno: update failed (exit " << shown << ")\n";
        return shown;
    }
    out << "Updated to " << *latest << ". Restart Penno to use the new version.\n";
    return 0;
}

// last-check is stamped before the network is touched, so a check that fails still counts as done
// for a day; on failure update-available is left as it was.
int background_update_check(const UpdateSettings& settings)
{
    const std::string& dir = settings.cache_dir;
    if (!dir.empty())
        write_cache_file(dir + "/last-check", now_text());
    const auto latest = fetch_latest_version(settings);
    if (latest && !dir.empty()) {
        if (compare_versions(*latest, settings.current_version) == 1)
            write_cache_file(dir + "/update-available", *latest);
        else
            ::unlink((dir + "/update-available").c_str());
    }
    return 0;
}

// A last-check that cannot be read means due; a stamp made 86399 seconds before now is not due,
// one made 86400 seconds before is.
bool update_check_due(const std::string& cache_dir, std::time_t now)
{
    struct stat info { };
    if (::stat((cache_dir + "/last-check").c_str(), &info) != 0)
        return true;
    return now - info.st_mtime >= one_day;
}

void maybe_start_update_check(const UpdateSettings& settings)
{
    // Without a cache folder no background check is ever started.
    if (settings.cache_dir.empty() || !update_check_due(settings.cache_dir, std::time(nullptr)))
        return;
    // Stamped before the check is started, so another window opened within the day finds it fresh
    // and starts none; with no self path the stamp is still written.
    write_cache_file(settings.cache_dir + "/last-check", now_text());
    if (settings.self_path.empty())
        return;
    // setsid --fork ends at once, leaving the check in a session of its own that nobody waits for.
    detail::run_and_wait({ "setsid", "--fork", settings.self_path, "--bg-update-check" }, true);
}

std::string pending_update(const UpdateSettings& settings)
{
    if (settings.cache_dir.empty())
        return {};
    std::ifstream file(settings.cache_dir + "/update-available", std::ios::binary);
    if (!file)
        return {};
    // Reads at most 34 bytes, room for a version at the 32-character limit and two trailing
    // spaces; a longer text stays too long after trimming and is refused.
    std::string text(max_version_length + 2, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    const auto version = release_version(trim_space(text));
    // A notice is dropped once the running version has reached it, so a stale file shows nothing.
    if (!version || compare_versions(*version, settings.current_version) != 1)
        return {};
    return *version;
}

}
