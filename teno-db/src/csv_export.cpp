/*
 * Writes a query's result as CSV to a byte sink; FileSink is a sink that replaces a file only once
 * the export completes. Its first write calls start, which creates an empty partial file beside
 * the target. Writes collect in a buffer that is flushed once it holds 8192 bytes or more, and
 * finish flushes, closes and renames the partial file over the target. A FileSink destroyed before
 * finish succeeds closes and deletes its partial file.
 */
#include "teno_db/csv_export.hpp"

#include "teno_db/db.hpp"
#include "teno_db/numbers.hpp"
#include "teno_db/query.hpp"
#include "teno_db/text.hpp"

#include "budget_scope.hpp"
#include "read_only_query.hpp"
#include "stmt.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_db {

namespace {

constexpr std::size_t sink_buffer = 8192;

// A name beside `target` that nothing uses yet, created empty with the usual 0666 less umask.
Result<std::pair<int, std::string>> create_partial(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        std::string name = target.native() + ".part-" + std::to_string(::getpid()) + "-"
            + std::to_string(counter.fetch_add(1) ^ static_cast<unsigned>(tick));
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
        if (fd >= 0)
            return std::pair { fd, std::move(name) };
        if (errno != EEXIST)
            return fail(Error::io(errno));
    }
    return fail(Error::io(EEXIST));
}

}

FileSink::~FileSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_partial.empty())
        ::unlink(m_partial.c_str());
}

Result<void> FileSink::start()
{
    m_target = m_path;
    struct stat facts {};
    // stat follows links, so a link to a regular file passes. canonical then points m_target at
    // the linked file, so the rename replaces that file and leaves the link; if canonical fails,
    // m_target stays m_path.
    bool exists = ::stat(m_path.c_str(), &facts) == 0;
    if (exists) {
        if (S_ISDIR(facts.st_mode))
            return fail(Error::io(EISDIR));
        if (!S_ISREG(facts.st_mode))
            return fail(Error::message(path_text(m_path) + " is not a regular file, so nothing is written to it"));
        std::error_code error;
        if (auto resolved = std::filesystem::canonical(m_path, error); !error)
            m_target = resolved;
    } else if (errno != ENOENT) {
        return fail(Error::io(errno));
    }
    auto partial = create_partial(m_target);
    if (!partial)
        return fail(partial.error());
    m_fd = partial->first;
    m_partial = std::move(partial->second);
    // A replaced file keeps its permission bits.
    if (exists && ::fchmod(m_fd, facts.st_mode & 07777) != 0)
        return fail(Error::io(errno));
    return {};
}

Result<void> FileSink::write(std::string_view bytes)
{
    // Not started means no descriptor and no partial name. A descriptor of -1 with a partial name
    // still set comes from a finish that closed the file but did not rename it, and writing then
    // fails with EBADF.
    if (m_fd < 0 && m_partial.empty()) {
        if (auto started = start(); !started)
            return started;
    }
    if (m_fd < 0)
        return fail(Error::io(EBADF));
    m_buffer.append(bytes);
    if (m_buffer.size() >= sink_buffer)
        return flush();
    return {};
}

Result<void> FileSink::flush()
{
    // ::write may take fewer bytes than asked, so the loop goes on from where it stopped, and an
    // interrupted call is repeated. The buffer is emptied on failure as on success.
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            m_buffer.clear();
            return fail(Error::io(error));
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
    return {};
}

Result<void> FileSink::finish()
{
    if (m_fd < 0 && m_partial.empty()) {
        // Nothing was written: the file still has to exist (an empty export is a header line,
        // so this only happens when the caller writes nothing at all).
        if (auto opened = write({}); !opened)
            return opened;
    }
    if (m_fd < 0)
        return fail(Error::io(EBADF));
    auto flushed = flush();
    // A close error is reported only when the flush succeeded, so the first failure is the one
    // returned.
    if (::close(m_fd) != 0 && flushed)
        flushed = fail(Error::io(errno));
    m_fd = -1;
    if (!flushed)
        return flushed;
    // If the rename fails, m_partial keeps its name and the destructor deletes the partial file;
    // clearing it after success leaves the destructor nothing to delete.
    if (::rename(m_partial.c_str(), m_target.c_str()) != 0)
        return fail(Error::io(errno));
    m_partial.clear();
    return {};
}

Result<ExportCounts> Db::export_csv(std::string_view sql, ByteSink& sink) const
{
    if (auto second = query::second_statement(sql))
        return fail(Error::message("there is more than one statement here; the second begins at character " + std::to_string(*second) + "."));
    query::ReadOnlyRun read_only(m_connection);
    auto stmt = query::prepare_read_only(m_connection, sql, "that statement changes the database, so it does not run here.");
    if (!stmt)
        return fail(stmt.error());
    // Everything that can be refused is refused before the first byte goes to the sink.
    if (auto refused = query::refuse_parameters(*stmt); !refused)
        return fail(refused.error());
    ExportCounts exported;
    const int width = stmt->empty() ? 0 : stmt->column_count();
    std::string line;
    for (int i = 0; i < width; ++i) {
        if (i > 0)
            line += ',';
        line += csv::field(stmt->column_name(i));
    }
    line += '\n';
    if (auto written = sink.write(line); !written)
        return fail(written.error());
    // The budget scope opens after the header is written and covers only the row loop; step errors
    // go through budget.explain.
    BudgetScope budget(m_connection, m_budgets.csv_export);
    for (;;) {
        auto row = stmt->step();
        if (!row)
            return fail(budget.explain(row.error()));
        if (!*row)
            return exported;
        line.clear();
        for (int i = 0; i < width; ++i) {
            if (i > 0)
                line += ',';
            const Value value = Value::from_sql(*stmt, i);
            if (value.kind() == Value::Kind::Blob)
                ++exported.described_blobs;
            line += csv::cell(value);
        }
        line += '\n';
        if (auto written = sink.write(line); !written)
            return fail(written.error());
        // A row is counted only after the sink has taken its line.
        ++exported.rows;
    }
}

}

namespace teno_db::csv {

std::string field(std::string_view text)
{
    // Quotes a field that holds a comma, quote, CR or LF, or starts or ends with a space, and
    // doubles each quote inside: a"b becomes "a""b".
    const bool quote = text.find_first_of(",\"\n\r") != std::string_view::npos
        || (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string cell(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
        return std::to_string(std::get<std::int64_t>(value.payload));
    case Value::Kind::Real: {
        const double x = std::get<double>(value.payload);
        // NaN and infinities become empty cells, the same as NULL.
        if (!std::isfinite(x))
            return {};
        std::string text = format_real(x);
        // Whole values below 1e15 in magnitude get .0 after format_real's text; any other value is
        // left as format_real writes it.
        if (std::trunc(x) == x && std::fabs(x) < 1e15)
            text += ".0";
        return text;
    }
    case Value::Kind::Text:
        return field(std::get<std::string>(value.payload));
    case Value::Kind::Blob:
        // A blob is written as its summary text, not its bytes.
        return field(std::get<Value::Blob>(value.payload).summary);
    }
    return {};
}

}
