// Feeds arbitrary bytes to the CSV reader and every field it gives to the converter, and checks
// that the fields are valid UTF-8 and that rows always hold at least one field.
#include "teno_db/csv/csv_import.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto rows = teno_db::csv::parse(std::string(text));
    if (!rows) {
        if (rows.error().empty())
            std::abort();
        return 0;
    }
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < rows->size(); ++r) {
        if (rows->width(r) == 0)
            std::abort();
        for (std::size_t c = 0; c < rows->width(r); ++c) {
            const std::string_view field = rows->field(r, c);
            bytes += field.size();
            if (teno_base::text::lossy_utf8(field) != field)
                std::abort();
            for (std::string_view type : { "INTEGER", "REAL", "BLOB", "TEXT" })
                (void)teno_db::csv::convert(field, type);
        }
    }
    // Every field byte came from the text, but for U+FFFD (3 bytes) written over one invalid byte.
    if (bytes > 3 * size)
        std::abort();
    return 0;
}
