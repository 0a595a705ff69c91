#include "teno_db/csv_export.hpp"

#include "teno_db/db.hpp"
#include "teno_db/numbers.hpp"
#include "teno_db/query.hpp"
#include "teno_db/stmt.hpp"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace teno_db {

namespace {
constexpr std::size_t sink_buffer = 8192;
}

FileSink::~FileSink()
{
    if (m_fd >= 0) {
        (void)flush();
        ::close(m_fd);
    }
}

Result<void> FileSink::write(std::string_view bytes)
{
    if (m_fd < 0) {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        if (m_fd < 0)
            return fail(Error::io(errno));
    }
    m_buffer.append(bytes);
    if (m_buffer.size() >= sink_buffer)
        return flush();
    return {};
}

Result<void> FileSink::flush()
{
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
    if (m_fd < 0) {
        // Nothing was written: the file still has to exist (an empty export is a header line,
        // so this only happens when the caller writes nothing at all).
        if (auto opened = write({}); !opened)
            return opened;
    }
    auto flushed = flush();
    if (::close(m_fd) != 0 && flushed)
        flushed = fail(Error::io(errno));
    m_fd = -1;
    return flushed;
}

Result<ExportCounts> Db::export_csv(std::string_view sql, ByteSink& sink) const
{
    if (auto second = query::second_statement(sql))
        return fail(Error::message("there is more than one statement here; the second begins at character " + std::to_string(*second) + "."));
    auto stmt = query::prepare_read_only(m_connection, sql, "that statement changes the database, so it does not run here.");
    if (!stmt)
        return fail(stmt.error());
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
    if (auto refused = query::refuse_parameters(*stmt); !refused)
        return fail(refused.error());
    for (;;) {
        auto row = stmt->step();
        if (!row)
            return fail(row.error());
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
        ++exported.rows;
    }
}

}

namespace teno_db::csv {

std::string field(std::string_view text)
{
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
        if (!std::isfinite(x))
            return {};
        std::string text = format_real(x);
        if (std::trunc(x) == x && std::fabs(x) < 1e15)
            text += ".0";
        return text;
    }
    case Value::Kind::Text:
        return field(std::get<std::string>(value.payload));
    case Value::Kind::Blob:
        return field(std::get<Value::Blob>(value.payload).summary);
    }
    return {};
}

}
