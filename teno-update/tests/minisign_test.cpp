/*
 * Tests the minisign reader and verifier with keys and signatures made by TestKey. Reading the key
 * must accept the bare key line and the whole key file in base64, and refuse malformed text.
 * Verification must accept both signature forms and return the trusted comment. Every kind of
 * tampering must be refused with a message that names the reason, so the cause of each refusal is
 * checked as well as the outcome.
 */
#include "teno_update/minisign.hpp"

#include <gtest/gtest.h>

#include "test_signing.hpp"

namespace teno_update {
namespace {

using testing::TestKey;

// The length is given explicitly because the literal holds a zero byte, and without it the string
// would stop there. The string is 32 bytes in all.
const std::string release_file = std::string("\x7f"
                                             "ELF the new program\0with a zero",
    32);

TEST(Minisign, ReadsTheKeyLineAndTheWholeKeyFile)
{
    TestKey key;
    // Three accepted forms: the bare key line, the whole key file in base64, and that same form
    // wrapped in spaces and a newline.
    for (const std::string& text : { key.key_line(), key.setting(), "  " + key.setting() + "\n" }) {
        auto read = read_public_key(text);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->key, key.public_key);
    }
    // Refused: empty text, a three-character fragment, a key line missing its first four
    // characters, and text that is not base64.
    for (std::string bad :
        { std::string(), std::string("RWQ"), key.key_line().substr(4), std::string("not base64 !!") })
        EXPECT_FALSE(read_public_key(bad)) << bad;
}

TEST(Minisign, AcceptsTheKeysSignatureBothWays)
{
    TestKey key;
    auto public_key = *read_public_key(key.setting());
    // Both prehashed ("ED") and legacy ("Ed") signatures must verify, and the trusted comment must
    // come back unchanged.
    for (bool prehashed : { true, false }) {
        auto verified =
            verify(public_key, key.sign(release_file, "timestamp:5 file:tenodorix", prehashed), release_file);
        ASSERT_TRUE(verified) << verified.error();
        EXPECT_EQ(verified->trusted_comment, "timestamp:5 file:tenodorix");
    }
}

TEST(Minisign, RefusesEveryTampering)
{
    TestKey key;
    TestKey other;
    auto public_key = *read_public_key(key.setting());
    const std::string good = key.sign(release_file);

    std::string flipped_file = release_file;
    // Flips the lowest bit of one byte of the file.
    flipped_file[5] ^= 1;
    std::string new_comment = good;
    // Edits only the trusted comment, so the global signature that covers it no longer matches.
    new_comment.replace(new_comment.find("tenodorix 0.4.5"), 15, "tenodorix 0.4.6");
    // Another key that claims this key's id.
    TestKey impostor;
    // With the same id the key lookup passes. The refusal must then come from the signature
    // itself, which is why this case expects the mismatch message rather than "another key".
    impostor.id = key.id;

    struct Case {
        const char* what;
        std::string signature;
        std::string data;
        const char* refusal;
    };
    const Case cases[] = {
        { "file changed", good, flipped_file, "does not match the downloaded file" },
        { "file cut short", good, release_file.substr(0, 31), "does not match the downloaded file" },
        { "another key", other.sign(release_file), release_file, "another key" },
        { "another key with this id", impostor.sign(release_file), release_file, "does not match the downloaded file" },
        { "trusted comment changed", new_comment, release_file, "trusted comment" },
        { "no signature", "", release_file, "cannot be read" },
        { "not a signature", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n", release_file, "cannot be read" },
    };
    // Each case must fail, and its error must contain the expected wording.
    for (const Case& c : cases) {
        auto verified = verify(public_key, c.signature, c.data);
        ASSERT_FALSE(verified) << c.what;
        EXPECT_NE(verified.error().find(c.refusal), std::string::npos) << c.what << ": " << verified.error();
    }
}

}
}
