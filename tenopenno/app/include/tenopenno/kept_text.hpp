// The old text of a document that must be written in place, kept in the program's own folder until
// the new text is on disk. A write that cannot be undone, or a program killed half-way, then
// leaves the old text where the program finds it again and can tell the user where it is.
//
// A kept text is "<pid>-XXXXXX.md" in that folder, the old bytes as they were. Beside it, with the
// same stem:
// - while a save of its document runs or the user has not yet been told of it, a record
//   "<stem>.path": a symbolic link whose target is the document, and "<stem>.new", one whose target
//   is the length and hash of the text being written ("<size>:<hash>"), so that one sync of the
//   folder keeps them with the text's name, and a file found holding that text whole is known to
//   have been saved after all;
// - while the document may be damaged (until a save of it succeeds whole), "<stem>.damaged": the
//   file's device and inode and the document's name, so a later run still knows the file and which
//   text is its old one.
// The program that holds a kept text holds a lock on the text, so another one takes a record only
// once its holder is gone. The record goes once the user has been told; the text is the user's from
// then on: the program never rewrites it and never removes it.
#pragma once

#include "tenopenno/file_identity.hpp"

#include "teno_base/fd.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

// The state folder's "tenosuite/penno/kept"; nothing when the user has no state folder.
std::optional<std::filesystem::path> kept_texts_folder();

// Why a text could not be kept: the system's text, and its error number (0 for none).
struct KeepError {
    std::string text;
    int number = 0;
};

// The length and a hash of a text: enough to tell whether a file holds it whole.
struct TextSum {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;

    friend bool operator==(const TextSum&, const TextSum&) = default;
};
TextSum text_sum(std::string_view text);
// The file at `path` holds exactly the text `sum` was taken of.
bool file_holds(const std::filesystem::path& path, const TextSum& sum);

class KeptText {
public:
    // Writes `old_text` into `folder` (made, closed to others, when missing) with the record naming
    // `document` and, when given, the text about to be written: one sync of the text and one of the
    // folder, so the document may be touched once this answers. Failures answer the system's text.
    [[nodiscard]] static std::expected<KeptText, KeepError> keep(const std::filesystem::path& folder,
        const std::filesystem::path& document, std::string_view old_text, std::optional<TextSum> new_text = {});
    // A record again for `text`, kept by an earlier save of `document` and named to the user since:
    // that text stays the document's old text, and no copy of the file is taken.
    [[nodiscard]] static std::expected<KeptText, KeepError> keep_again(const std::filesystem::path& document,
        const std::filesystem::path& text, std::optional<TextSum> new_text = {});

    KeptText(KeptText&&) = default;
    KeptText& operator=(KeptText&&) = default;
    KeptText(const KeptText&) = delete;
    KeptText& operator=(const KeptText&) = delete;
    // None of the calls below was made: the files stay and the lock goes, so the next look at the
    // folder tells them as a save that never finished.
    ~KeptText() = default;

    const std::filesystem::path& document() const { return m_document; }
    const std::filesystem::path& text() const { return m_text; }
    // The text the save was writing, when the record says (records of older forms do not).
    const std::optional<TextSum>& new_text() const { return m_new_text; }
    // A save of the document is about to write `sum`'s text: the record says so (synced), so that a
    // file found holding it whole after a crash is known to have been saved.
    void record_new_text(const TextSum& sum);
    // The document holds its new text, synced, or its old one again: the record goes, and the
    // text with it when it is a copy no one was ever told of.
    void discard();
    // The document could not be given its old bytes back: the text is the user's from now on. The
    // record stays until told() (a program that stops before that tells it at its next start).
    void hand_over() { m_ours = false; }
    // The user has been told where the text is: the record goes, the text stays.
    void told();
    // The document was found holding the new text whole: the save ended after all, though its
    // program stopped before it could say so. The record goes, and the text with it unless the
    // user was told of it; then the document is no longer remembered as damaged.
    void finished();

private:
    KeptText(teno_base::files::Fd lock, std::filesystem::path record, std::filesystem::path text,
        std::filesystem::path document, bool ours, std::optional<TextSum> new_text = {})
        : m_lock(std::move(lock))
        , m_record(std::move(record))
        , m_text(std::move(text))
        , m_document(std::move(document))
        , m_ours(ours)
        , m_new_text(new_text)
    {
    }
    // Removes "<stem>.new" (first: a record without it only says less) and the record.
    void remove_record() const;
    friend std::vector<KeptText> take_abandoned_texts(const std::filesystem::path& folder);

    teno_base::files::Fd m_lock; // on the text (on the record, for records of an older form)
    std::filesystem::path m_record;
    std::filesystem::path m_text;
    std::filesystem::path m_document;
    bool m_ours = true; // a copy made by this save, named to no one: it may go with the record
    std::optional<TextSum> m_new_text;
};

// The kept texts in `folder` whose holder is gone, oldest first, each locked by the answer so no
// other program tells them too; told() once the user has been told, else the next look finds them
// again. What a writer left half made (a record without its text, temporaries) is removed.
std::vector<KeptText> take_abandoned_texts(const std::filesystem::path& folder);

// A file that may be damaged, remembered across runs until a save of it succeeds whole.
struct DamagedFile {
    FileId file;
    std::filesystem::path document; // the name it was saved by
    std::filesystem::path text;     // its old text, kept then
};
// Writes the record "<stem>.damaged" beside `damaged.text`, synced with its folder.
[[nodiscard]] std::expected<void, KeepError> remember_damaged(const DamagedFile& damaged);
// The file whose old text is `text` was saved whole: its record goes.
void forget_damaged(const std::filesystem::path& text);
// Every file remembered in `folder`, the oldest text first.
std::vector<DamagedFile> damaged_files(const std::filesystem::path& folder);

// How many old texts `folder` holds and their bytes.
struct KeptTextsUse {
    std::size_t texts = 0;
    std::uintmax_t bytes = 0;
};
KeptTextsUse kept_texts_use(const std::filesystem::path& folder);

// "kept old texts stay in <folder> until you remove them (3 texts, 1.4 MB)": where they pile up,
// for every notice that names one. Empty when the folder holds none.
std::string kept_texts_note(const std::filesystem::path& folder);

}
