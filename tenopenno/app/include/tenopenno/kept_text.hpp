// The old text of a document that must be written in place, kept in the program's own folder until
// the new text is on disk. A write that cannot be undone, or a program killed half-way, then
// leaves the old text where the program finds it again and can tell the user where it is.
//
// A kept text is two files in that folder: "<pid>-XXXXXX.md", the old bytes as they were, and
// "<pid>-XXXXXX.path", the record naming the document. The saving program holds a lock on the
// record while it writes, so another one takes a record only once its writer is gone. The record
// goes once the user has been told; the text stays for the user to use or remove.
#pragma once

#include "teno_base/fd.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

// The state folder's "tenosuite/penno/kept"; nothing when the user has no state folder.
std::optional<std::filesystem::path> kept_texts_folder();

class KeptText {
public:
    // Writes `old_text` and the record naming `document` into `folder` (made, closed to others,
    // when missing), both synced, so the document may be touched once this answers. Failures
    // answer the system's text.
    [[nodiscard]] static std::expected<KeptText, std::string> keep(const std::filesystem::path& folder,
        const std::filesystem::path& document, std::string_view old_text);

    KeptText(KeptText&&) = default;
    KeptText& operator=(KeptText&&) = default;
    KeptText(const KeptText&) = delete;
    KeptText& operator=(const KeptText&) = delete;
    // Neither of the two below was called: the files stay and the lock goes, so the next look
    // at the folder tells them as a save that never finished.
    ~KeptText() = default;

    const std::filesystem::path& text() const { return m_text; }
    // The document holds its new text, synced: the kept text and its record go.
    void discard();
    // The document could not be given its old bytes back and the user is told so now: the record
    // goes, the kept text stays.
    void hand_over();

private:
    KeptText(teno_base::files::Fd lock, std::filesystem::path record, std::filesystem::path text)
        : m_lock(std::move(lock))
        , m_record(std::move(record))
        , m_text(std::move(text))
    {
    }
    teno_base::files::Fd m_lock; // on the record, while this program writes the document
    std::filesystem::path m_record;
    std::filesystem::path m_text;
};

// A save that never finished: the document it was writing and where its old text is.
struct AbandonedText {
    std::filesystem::path document;
    std::filesystem::path text;
};

// The kept texts in `folder` whose writer is gone, each answered once: their records go, their texts
// stay. What a writer left half made (a record without its text, temporaries) is removed.
std::vector<AbandonedText> take_abandoned_texts(const std::filesystem::path& folder);

}
