// A minisign key pair made for one test, and signatures made with it (libsodium).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <sodium.h>

namespace teno_update::testing {

// sodium_base64_ENCODED_LEN counts a terminating zero byte, which sodium_bin2base64 writes. The
// resize drops it, so the string holds only the encoded text.
inline std::string base64(const unsigned char* bytes, std::size_t size)
{
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// Each instance has a fresh key pair and a random eight-byte key id, so two instances are distinct
// keys unless a test copies the id.
struct TestKey {
    std::array<unsigned char, 8> id {};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key {};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key {};

    TestKey()
    {
        // sodium_init must succeed before the random and signing calls. It returns 1 when
        // libsodium is already initialised, and that passes this check.
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium");
        randombytes_buf(id.data(), id.size());
        crypto_sign_keypair(public_key.data(), secret_key.data());
    }

    // The key line of the ".pub" file.
    [[nodiscard]] std::string key_line() const
    {
        // Layout: two algorithm bytes, then the eight-byte id, then the public key, all
        // base64-encoded as one line.
        std::string bytes = "Ed";
        bytes.append(reinterpret_cast<const char*>(id.data()), id.size());
        bytes.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
        return base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    // The whole ".pub" file in base64, as the release key setting holds it.
    [[nodiscard]] std::string setting() const
    {
        // The key file is encoded a second time as a whole, giving the single-line form the
        // setting holds.
        std::string file = "untrusted comment: minisign public key\n" + key_line() + "\n";
        return base64(reinterpret_cast<const unsigned char*>(file.data()), file.size());
    }

    // The ".sig" text for data, signed as release 0.4.5 unless told otherwise; prehashed ("ED")
    // unless legacy ("Ed").
    [[nodiscard]] std::string sign(std::string_view data, std::string_view trusted_comment = "tenodorix 0.4.5",
        bool prehashed = true) const
    {
        std::array<unsigned char, crypto_sign_BYTES> signature {};
        // Prehashed signing signs a 64-byte BLAKE2b digest of the data (crypto_generichash at its
        // maximum length). Legacy signing signs the data itself.
        if (prehashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> digest {};
            crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                data.size(), nullptr, 0);
            crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key.data());
        } else {
            crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                data.size(), secret_key.data());
        }
        // The two algorithm bytes come first, followed by the same id as the key, so a verifier
        // can match the signature to its key.
        std::string line = prehashed ? "ED" : "Ed";
        line.append(reinterpret_cast<const char*>(id.data()), id.size());
        line.append(reinterpret_cast<const char*>(signature.data()), signature.size());
        // The global signature covers the file signature followed by the trusted comment. Changing
        // either one breaks it.
        std::string global_message(reinterpret_cast<const char*>(signature.data()), signature.size());
        global_message += trusted_comment;
        std::array<unsigned char, crypto_sign_BYTES> global {};
        crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
            global_message.size(), secret_key.data());
        // Produces four lines: the untrusted comment, the encoded signature line, the trusted
        // comment, and the encoded global signature.
        return "untrusted comment: signature from a test key\n"
            + base64(reinterpret_cast<const unsigned char*>(line.data()), line.size())
            + "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(global.data(), global.size()) + "\n";
    }
};

}
