// minisign signatures (Ed25519) checked with libsodium.
//
// A public key is the key line of a minisign ".pub" file (base64 of "Ed", the 8-byte key id and
// the 32-byte key), or the whole ".pub" file in base64 as the release setting holds it.
// A signature is the text of a ".sig" file: an untrusted comment line, the signature line
// (base64 of "Ed" or "ED", the key id and 64 bytes; "ED" signs the BLAKE2b-512 of the file),
// the trusted comment line and the global signature over the signature and the trusted comment.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace teno_update {

struct PublicKey {
    std::array<unsigned char, 8> key_id {};
    std::array<unsigned char, 32> key {};
};

[[nodiscard]] std::expected<PublicKey, std::string> read_public_key(std::string_view text);

// What was signed besides the file: the text after "trusted comment: ".
struct Verified {
    std::string trusted_comment;
};

// Checks that `signature` is `key`'s signature of `data` and that its trusted comment is the one
// signed. Any mismatch is the refusal text.
[[nodiscard]] std::expected<Verified, std::string> verify(const PublicKey& key, std::string_view signature,
    std::string_view data);

}
