#include "rows/page_room.hpp"

#include "teno_db/text/json_writer.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

namespace teno_db {

namespace {

// A text cell's JSON but its string's contents and its mark.
constexpr std::size_t text_frame = std::string_view(R"({"type":"Text","value":""})").size();

constexpr std::size_t all_whole = std::numeric_limits<std::size_t>::max();

}

Result<bool> PageRoom::take(std::vector<Value> row, const std::vector<std::size_t>& unread, Value::Cut mark)
{
    if (!m_rows.empty() && m_cells + row.size() > m_most_cells) {
        m_full = true;
        return false;
    }
    // The row's brackets, the commas between its cells and the one before it.
    std::size_t fixed = 2 + (row.empty() ? 0 : row.size() - 1) + (m_rows.empty() ? 0 : 1);
    std::size_t held = 0;
    // What naming the row adds to a mark.
    const std::size_t key = json_size(mark) - json_size(Value::Cut {});
    const std::size_t first_text = m_texts.size();
    auto next_unread = unread.begin();
    for (std::size_t column = 0; column < row.size(); ++column) {
        const Value& cell = row[column];
        const auto* text = std::get_if<std::string>(&cell.payload);
        if (!text) {
            fixed += json_size(cell);
            continue;
        }
        fixed += text_frame;
        Text entry { m_rows.size(), column, 0, 0, false, next_unread != unread.end() && *next_unread == column };
        if (entry.unread) {
            ++next_unread;
            // Counted as long as it may come: no longer than any text is sent, and cut when longer.
            entry.size = static_cast<std::size_t>(std::min<std::uint64_t>(cell.cut->bytes, longest_sent_text));
            entry.cut = cell.cut->bytes > longest_sent_text;
            entry.mark = json_size(*cell.cut);
        } else {
            entry.size = json_string_size(*text) - 2;
            entry.cut = cell.cut.has_value();
            entry.mark = cell.cut ? json_size(*cell.cut) : json_size(Value::Cut { text->size() }) + key;
            held += text->size();
        }
        m_texts.push_back(entry);
    }
    // The row's bytes with its texts cut to `most`.
    const auto cut_to = [&](std::size_t most) {
        std::size_t size = fixed;
        for (std::size_t i = first_text; i < m_texts.size(); ++i)
            size += m_texts[i].bytes(most);
        return size;
    };
    if (m_rows.empty() && cut_to(0) > m_room) {
        m_texts.resize(first_text);
        return fail(Error::message("one row here takes more than an answer may hold ("
            + std::to_string(largest_rows_answer / (1024 * 1024)) + " MiB), even with its texts cut to nothing"));
    }
    const std::size_t at_shortest = cut_to(shortest_cut_text);
    if (!m_rows.empty() && m_at_shortest + at_shortest > m_room) {
        m_texts.resize(first_text);
        m_full = true;
        return false;
    }
    m_at_shortest += at_shortest;
    m_cells += row.size();
    m_fixed += fixed;
    m_held += held;
    m_rows.push_back(std::move(row));
    m_marks.push_back(std::move(mark));
    // Texts read whole (a view's, a query's) are cut as they come once they hold well over the
    // room: the length they will share can only fall as rows are added.
    if (m_held > 2 * m_room)
        cut_to_shared(longest(shortest()).value_or(shortest()));
    return true;
}

std::size_t PageRoom::shortest() const { return m_rows.size() > 1 ? shortest_cut_text : 0; }

std::size_t PageRoom::bytes(std::size_t most) const
{
    std::size_t size = m_fixed;
    for (const Text& text : m_texts)
        size += text.bytes(most);
    return size;
}

std::optional<std::size_t> PageRoom::longest(std::size_t shortest) const
{
    std::size_t longest_text = shortest;
    for (const Text& text : m_texts)
        longest_text = std::max(longest_text, text.size);
    if (bytes(longest_text) <= m_room)
        return all_whole;
    if (bytes(shortest) > m_room)
        return std::nullopt;
    // The bytes grow with the length the texts are cut to: the longest that fits lies between.
    std::size_t fits = shortest;
    std::size_t too_long = longest_text;
    while (too_long - fits > 1) {
        const std::size_t middle = fits + (too_long - fits) / 2;
        (bytes(middle) <= m_room ? fits : too_long) = middle;
    }
    return fits;
}

void PageRoom::cut_to_shared(std::size_t most)
{
    if (most == all_whole)
        return;
    for (Text& entry : m_texts) {
        if (entry.unread || !entry.shortened(most))
            continue;
        Value& cell = m_rows[entry.row][entry.column];
        auto& text = std::get<std::string>(cell.payload);
        const std::size_t whole = text.size();
        text.resize(json_string_cut(text, most));
        text.shrink_to_fit();
        m_held -= whole - text.size();
        if (!cell.cut)
            cell.cut = Value::Cut { whole, m_marks[entry.row].rowid_name, m_marks[entry.row].rowid };
        entry.size = json_string_size(text) - 2;
        entry.cut = true;
    }
}

Result<void> PageRoom::finish(StartReader& reader, const std::function<void(std::span<Value>)>& visit)
{
    const std::size_t most = longest(shortest()).value_or(shortest());
    cut_to_shared(most);
    std::vector<std::vector<Start>> unread(m_rows.size());
    for (const Text& entry : m_texts) {
        // Read whole where cutting it would not make it shorter.
        if (entry.unread)
            unread[entry.row].push_back(
                Start { entry.column, std::min(entry.shortened(most) ? most : entry.size, longest_sent_text) });
    }
    if (auto planned = reader.plan(m_rows, m_marks, unread); !planned)
        return fail(planned.error());
    // The room of each column's last start, for the next.
    std::vector<std::string> rooms;
    auto entry = m_texts.begin();
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        std::vector<Value>& row = m_rows[r];
        const auto first = entry;
        for (; entry != m_texts.end() && entry->row == r; ++entry) {
            if (entry->unread && entry->column < rooms.size())
                std::get<std::string>(row[entry->column].payload) = std::move(rooms[entry->column]);
        }
        std::vector<Start>& starts = unread[r];
        if (!starts.empty()) {
            if (auto read = reader.read(row, starts, m_marks[r]); !read)
                return fail(read.error());
        }
        auto start = starts.begin();
        for (auto done = first; done != entry; ++done) {
            if (!done->unread)
                continue;
            Value& cell = row[done->column];
            const std::size_t json_bytes = (start++)->json_bytes;
            auto* text = std::get_if<std::string>(&cell.payload);
            if (!text)
                return fail(Error::message("a text changed while its page was read"));
            // Counted by its bytes as stored; escapes may make its JSON longer: then it is cut to
            // what was counted, its mark and all.
            const std::size_t counted = done->bytes(most);
            const Value::Cut mark =
                cell.cut ? *cell.cut : Value::Cut { text->size(), m_marks[r].rowid_name, m_marks[r].rowid };
            if (json_bytes + (cell.cut ? json_size(mark) : 0) > counted) {
                text->resize(json_string_cut(*text, counted - std::min(counted, json_size(mark))));
                cell.cut = mark;
            }
        }
        visit(row);
        for (auto done = first; done != entry; ++done) {
            if (!done->unread)
                continue;
            if (rooms.size() <= done->column)
                rooms.resize(done->column + 1);
            if (auto* text = std::get_if<std::string>(&row[done->column].payload))
                rooms[done->column] = std::move(*text);
        }
    }
    return {};
}

}
