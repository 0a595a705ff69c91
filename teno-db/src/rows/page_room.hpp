// The room of an answer that holds rows: its rows are taken as they are read and handed back with
// their texts cut so that the answer stays within its bytes (largest_rows_answer), the longest
// first. Every text longer than one common length is cut to it, with the mark, where that makes it
// shorter, and that length is the largest that fits. Cut texts keep at least shortest_cut_text
// while rows can be left out instead: a row that does not fit then is not taken, and the answer is
// full. A first row alone may cut its texts shorter.
#pragma once

#include "teno_db/open/error.hpp"
#include "teno_db/rows/value.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace teno_db {

class PageRoom {
public:
    // `room`: the answer's bytes left for its rows, between the brackets of its list of rows;
    // `most_cells`: the most cells its rows may hold together (a first row holds all of its own).
    explicit PageRoom(std::size_t room, std::size_t most_cells = SIZE_MAX) : m_room(room), m_most_cells(most_cells) { }

    // A text of a row left unread: its column, the most bytes of it to keep, and once it is read,
    // the bytes of its JSON string (quotes left out) when it is one.
    struct Start {
        std::size_t column;
        std::size_t most;
        std::size_t json_bytes = 0;
    };
    // How finish() reads the starts of the texts left unread.
    class StartReader {
    public:
        virtual ~StartReader() = default;
        // Told once, before any start is read: the rows, their marks and each row's texts to read.
        [[nodiscard]] virtual Result<void> plan(std::span<const std::vector<Value>> rows,
            std::span<const Value::Cut> marks, std::span<const std::vector<Start>> starts) = 0;
        // Reads the starts of one row's texts, `starts` in column order: into the row's cells, at
        // most `most` bytes of each, ending between characters, whole or marked as cut.
        [[nodiscard]] virtual Result<void> read(std::span<Value> row, std::span<Start> starts,
            const Value::Cut& mark) = 0;
    };

    // Takes the next row. The cells listed in `unread`, in column order, are texts not read yet:
    // each holds an empty text and a mark with its whole size, and finish() has its start read.
    // `mark` names the row in the mark of a text cut here (its bytes unused). False, taking
    // nothing, when the rows taken leave this one no room (or it would pass the most cells); fails
    // when a first row has none even with its texts cut to nothing.
    Result<bool> take(std::vector<Value> row, const std::vector<std::size_t>& unread, Value::Cut mark);
    // Whether a row found no room.
    bool full() const { return m_full; }
    // Hands the rows taken to `visit` in order, every text that needs it cut to the length they
    // share. The starts of a row's unread texts are read by `reader` just before it goes (all of
    // them planned first), each into the room of the one before it in its column, unless `visit`
    // took that.
    Result<void> finish(StartReader& reader, const std::function<void(std::span<Value>)>& visit);

private:
    // A text cell: the bytes of its JSON string as held, quotes left out (of an unread one, its
    // size as it may be read), its mark's bytes, and whether it is cut already.
    struct Text {
        std::size_t row;
        std::size_t column;
        std::size_t size;
        std::size_t mark;
        bool cut;
        bool unread;
        // Whether it is cut shorter where texts are cut to `most`: a whole one only where that
        // makes it shorter, mark and all, so a page's bytes never fall as `most` grows.
        bool shortened(std::size_t most) const { return most < size && (cut || size - most > mark); }
        // Its bytes in the answer then.
        std::size_t bytes(std::size_t most) const
        {
            return (shortened(most) ? most : size) + (cut || shortened(most) ? mark : 0);
        }
    };
    // The answer's bytes for the rows with texts cut to `most`.
    std::size_t bytes(std::size_t most) const;
    // The longest a text may stay, in bytes of its JSON string: SIZE_MAX when all fit whole;
    // none when they do not fit even cut to `shortest`.
    std::optional<std::size_t> longest(std::size_t shortest) const;
    // Cuts every held text longer than `most` (SIZE_MAX: none) to it.
    void cut_to_shared(std::size_t most);
    std::size_t shortest() const;

    std::size_t m_room;
    std::size_t m_most_cells;
    std::size_t m_cells = 0;
    std::vector<std::vector<Value>> m_rows;
    std::vector<Value::Cut> m_marks;
    std::vector<Text> m_texts;
    // The answer's bytes for the rows but their texts' strings and marks.
    std::size_t m_fixed = 0;
    // The rows' bytes with every text cut to shortest_cut_text.
    std::size_t m_at_shortest = 0;
    // Bytes of text held, which bounds what a page of texts read whole holds at a time (an unread
    // text is held only while its row goes).
    std::size_t m_held = 0;
    bool m_full = false;
};

}
