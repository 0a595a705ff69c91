/*
 * Reads minisign public keys and checks minisign signatures with libsodium's base64 and Ed25519.
 * read_public_key first takes the text as a key line and, failing that, decodes it as a whole
 * base64 ".pub" file and takes its second line. verify splits the signature text into lines,
 * decodes the signature line and the global signature, matches the key id, verifies the file
 * signature over the data or over its BLAKE2b-512 digest, and then the global signature over the
 * file signature followed by the trusted comment.
 */
#include "teno_update/minisign.hpp"

#include <optional>
#include <vector>

#include <sodium.h>

namespace teno_update {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::string_view unreadable_signature = "the release's signature cannot be read";

std::optional<std::vector<unsigned char>> from_base64(std::string_view text)
{
    // Every 4 base64 characters give at most 3 bytes, and 3 more cover a trailing partial group:
    // 56 characters reserve 45 bytes.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    // With no characters to ignore and no end pointer, any character outside the alphabet makes
    // the decode fail.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
            sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    // Trimmed to what was actually decoded, so callers can check exact sizes.
    bytes.resize(length);
    return bytes;
}

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // Only spaces, tabs, carriage returns and line feeds are trimmed, at both ends; text made only
    // of these becomes empty.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The lines of a text, each without its "\r\n" or "\n".
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    // A final "\n" adds no empty last line: "a\r\nb\n" gives "a" and "b", and empty text gives no
    // lines.
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<PublicKey> key_from_line(std::string_view line)
{
    auto bytes = from_base64(trim(line));
    // 42 bytes: the two algorithm bytes "Ed", the 8-byte key id and the 32-byte key.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::nullopt;
    PublicKey key;
    std::copy(bytes->begin() + 2, bytes->begin() + 10, key.key_id.begin());
    std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
    return key;
}

}

std::expected<PublicKey, std::string> read_public_key(std::string_view text)
{
    // sodium_init may be called again and again; only a negative answer is a failure.
    if (sodium_init() < 0)
        return std::unexpected(std::string("the signature library cannot start"));
    text = trim(text);
    if (auto key = key_from_line(text))
        return *key;
    // The whole ".pub" file in base64: its second line is the key line.
    if (auto file = from_base64(text)) {
        std::string_view content(reinterpret_cast<const char*>(file->data()), file->size());
        auto lines = lines_of(content);
        // Only the first line's prefix is checked before the second is read as the key line.
        if (lines.size() >= 2 && lines[0].starts_with(untrusted_prefix))
            if (auto key = key_from_line(lines[1]))
                return *key;
    }
    return std::unexpected(std::string("the release key setting is not a minisign public key"));
}

std::expected<Verified, std::string> verify(const PublicKey& key, std::string_view signature, std::string_view data)
{
    if (sodium_init() < 0)
        return std::unexpected(std::string("the signature library cannot start"));
    auto lines = lines_of(signature);
    // Lines after the fourth are ignored.
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return std::unexpected(std::string(unreadable_signature));
    auto signed_bytes = from_base64(trim(lines[1]));
    auto global = from_base64(trim(lines[3]));
    // 74 bytes: 2 algorithm bytes, the 8-byte key id and the 64-byte signature; the global
    // signature must be exactly crypto_sign_BYTES (64).
    if (!signed_bytes || signed_bytes->size() != 74 || !global || global->size() != crypto_sign_BYTES)
        return std::unexpected(std::string(unreadable_signature));
    // 'd' means the data itself was signed, 'D' that its BLAKE2b-512 digest was.
    const unsigned char algorithm = (*signed_bytes)[1];
    if ((*signed_bytes)[0] != 'E' || (algorithm != 'd' && algorithm != 'D'))
        return std::unexpected(std::string(unreadable_signature));
    // The key id is compared before any signature check, so a release signed with another key gets
    // its own message.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), signed_bytes->begin() + 2))
        return std::unexpected(std::string("the release is signed with another key than the release key"));
    const unsigned char* file_signature = signed_bytes->data() + 10;

    int file_ok = -1;
    if (algorithm == 'D') {
        // crypto_generichash_BYTES_MAX is 64, so the unkeyed hash is BLAKE2b-512.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest {};
        crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), nullptr, 0);
        file_ok = crypto_sign_verify_detached(file_signature, digest.data(), digest.size(), key.key.data());
    } else {
        file_ok = crypto_sign_verify_detached(file_signature, reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), key.key.data());
    }
    if (file_ok != 0)
        return std::unexpected(std::string("the release's signature does not match the downloaded file"));

    // The comment is taken exactly as it stands after the prefix, untrimmed, since those bytes are
    // what the global signature covers.
    const std::string_view comment = lines[2].substr(trusted_prefix.size());
    // The global message is the 64-byte file signature followed by the trusted comment's bytes.
    std::vector<unsigned char> global_message(file_signature, file_signature + crypto_sign_BYTES);
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), global_message.data(), global_message.size(), key.key.data()) != 0)
        return std::unexpected(std::string("the release's trusted comment does not match its signature"));
    return Verified { std::string(comment) };
}

}
