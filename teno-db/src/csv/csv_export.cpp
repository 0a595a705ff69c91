#include "teno_db/csv/csv_export.hpp"

#include "teno_db/files/program.hpp"
#include "teno_db/open/db.hpp"
#include "teno_db/text/numbers.hpp"
#include "teno_db/query/query.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/new_file.hpp"

#include "sql/budget_scope.hpp"
#include "query/read_only_query.hpp"
#include "sql/stmt.hpp"

#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace teno_db {

namespace {

constexpr std::size_t sink_buffer = 8192;

}

struct FileSink::Partial {
    std::filesystem::path target; // the sink's path with a symbolic link followed
    teno_base::files::NewFile file;
};

FileSink::FileSink(std::filesystem::path path) : m_path(std::move(path)) { }

FileSink::~FileSink() = default;

Result<void> FileSink::start()
{
    std::filesystem::path target = m_path;
    struct stat facts { };
    const bool exists = ::stat(m_path.c_str(), &facts) == 0;
    if (exists) {
        if (S_ISDIR(facts.st_mode))
            return fail(Error::io(EISDIR));
        if (!S_ISREG(facts.st_mode))
            return fail(Error::message(path_text(m_path) + " is not a regular file, so nothing is written to it"));
        std::error_code error;
        if (auto resolved = std::filesystem::canonical(m_path, error); !error)
            target = resolved;
    } else if (errno != ENOENT) {
        return fail(Error::io(errno));
    }
    using teno_base::files::NewFile;
    // A replaced file keeps its permission bits.
    auto file = exists ? NewFile::in_folder_of(target, program_name, facts.st_mode & 07777, NewFile::Umask::Ignore)
                       : NewFile::in_folder_of(target, program_name, 0666, NewFile::Umask::Apply);
    if (!file)
        return fail(Error::io(file.error()));
    m_partial = std::make_unique<Partial>(Partial { std::move(target), std::move(*file) });
    return {};
}

Result<void> FileSink::write(std::string_view bytes)
{
    if (!m_partial) {
        if (auto started = start(); !started)
            return started;
    }
    m_buffer.append(bytes);
    if (m_buffer.size() >= sink_buffer)
        return flush();
    return {};
}

Result<void> FileSink::flush()
{
    auto written = m_partial->file.write(m_buffer);
    m_buffer.clear();
    if (!written)
        return fail(Error::io(written.error()));
    return {};
}

Result<void> FileSink::finish()
{
    if (!m_partial) {
        // Nothing was written: the file still has to exist (an empty export is a header line,
        // so this only happens when the caller writes nothing at all).
        if (auto opened = write({}); !opened)
            return opened;
    }
    if (auto flushed = flush(); !flushed)
        return flushed;
    if (auto synced = m_partial->file.sync_and_close(); !synced)
        return fail(Error::io(synced.error()));
    if (auto placed = m_partial->file.put_in_place(m_partial->target, teno_base::files::NewFile::Existing::Replace);
        !placed)
        return fail(Error::io(placed.error()));
    return {};
}

Result<ExportCounts> Db::export_csv(std::string_view sql, ByteSink& sink) const
{
    if (auto second = query::second_statement(sql))
        return fail(Error::message(
            "there is more than one statement here; the second begins at character " + std::to_string(*second) + "."));
    query::ReadOnlyRun read_only(connection());
    auto stmt =
        query::prepare_read_only(connection(), sql, "that statement changes the database, so it does not run here.");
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
    BudgetScope budget(connection(), m_budgets.csv_export, m_budgets);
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
