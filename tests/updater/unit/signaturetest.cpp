// The updater's Ed25519 check against published test vectors: RFC 8032's own
// and Project Wycheproof's edge cases (malleable, non-canonical and
// small-order signatures and keys).

#include "tools/fwpack/fwkeys.h"
#include "updater/signature.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The bytes come back unchanged. A file that cannot be opened gives an empty string, which the
// callers catch: no RFC vectors are counted, and the JSON parse is discarded.
std::string readText(const std::string& name) {
    std::ifstream in(std::string(UPDATER_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> hexBytes(const std::string& hex) {
    // Two digits make one byte, so "0aff" gives 2 bytes. The division rounds down: "abc" would
    // give 1 byte, which is why the odd length is checked on its own.
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    EXPECT_EQ(hex.size() % 2, 0u) << hex;
    EXPECT_TRUE(fwpack::fromHex(hex, bytes.data(), bytes.size())) << hex;
    return bytes;
}

bool check(const std::vector<std::uint8_t>& signature, const std::vector<std::uint8_t>& message,
           const std::vector<std::uint8_t>& key) {
    updater::PublicKey publicKey{};
    EXPECT_EQ(key.size(), publicKey.size());
    std::copy(key.begin(), key.end(), publicKey.begin());
    // The signature keeps its own length on the way in, so a vector with a truncated or overlong
    // signature is judged by signatureValid and not cut to fit here.
    return updater::signatureValid(signature.data(), signature.size(), message.data(),
                                   message.size(), publicKey);
}

struct RfcVector {
    std::string name;
    std::vector<std::uint8_t> publicKey;
    std::vector<std::uint8_t> message;
    std::vector<std::uint8_t> signature;
};

// Each line holds fields split at colons. Field 0 is the name, 2 the public key, 3 the message
// length in decimal, 4 the message and 5 the signature; field 1 is not used.
std::vector<RfcVector> rfcVectors() {
    std::vector<RfcVector> vectors;
    std::istringstream lines(readText("rfc8032.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ':')) {
            fields.push_back(field);
        }
        if (fields.size() == 5) {
            // The insertion moves the signature from index 4 to 5, where the code below reads it.
            fields.insert(fields.begin() + 4, "");  // an empty message ends in "::"
        }
        EXPECT_EQ(fields.size(), 6u) << line;
        // EXPECT_EQ records the failure but does not return, so this keeps fields[5] from being
        // read out of range.
        if (fields.size() != 6) {
            continue;
        }
        RfcVector vector{fields[0], hexBytes(fields[2]), hexBytes(fields[4]), hexBytes(fields[5])};
        EXPECT_EQ(vector.message.size(), std::stoul(fields[3])) << fields[0];
        vectors.push_back(vector);
    }
    return vectors;
}

TEST(SignatureCheck, AcceptsEveryRfc8032Vector) {
    ASSERT_TRUE(updater::initSignatureCheck());
    const std::vector<RfcVector> vectors = rfcVectors();
    // Without the count, an empty or missing file would pass, since the loop would have nothing to
    // check.
    ASSERT_EQ(vectors.size(), 4u);
    for (const RfcVector& vector : vectors) {
        EXPECT_TRUE(check(vector.signature, vector.message, vector.publicKey))
            << "TEST " << vector.name;
    }
}

TEST(SignatureCheck, RefusesEveryOneBitChangeOfAnRfc8032Signature) {
    ASSERT_TRUE(updater::initSignatureCheck());
    const RfcVector vector = rfcVectors().at(2);
    for (std::size_t bit = 0; bit < vector.signature.size() * 8; ++bit) {
        std::vector<std::uint8_t> changed = vector.signature;
        // Bits are counted from the lowest of byte 0: bit 10 flips mask 0x04 in byte 1. A fresh
        // copy each round keeps exactly one bit changed.
        changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(check(changed, vector.message, vector.publicKey)) << "bit " << bit;
    }
}

TEST(SignatureCheck, FollowsEveryWycheproofVerdict) {
    ASSERT_TRUE(updater::initSignatureCheck());
    // With exceptions off, malformed text yields a discarded value, which the assertion turns into
    // an ordinary test failure.
    const nlohmann::json root =
        nlohmann::json::parse(readText("ed25519_test.json"), nullptr, /*allow_exceptions=*/false);
    ASSERT_FALSE(root.is_discarded());
    int valid = 0;
    int invalid = 0;
    for (const nlohmann::json& group : root.at("testGroups")) {
        const std::vector<std::uint8_t> key =
            hexBytes(group.at("publicKey").at("pk").get<std::string>());
        for (const nlohmann::json& test : group.at("tests")) {
            const std::string result = test.at("result").get<std::string>();
            // Any other verdict ends the test here; otherwise it would be counted as invalid.
            ASSERT_TRUE(result == "valid" || result == "invalid") << "tcId " << test.at("tcId");
            const bool expected = result == "valid";
            EXPECT_EQ(check(hexBytes(test.at("sig").get<std::string>()),
                            hexBytes(test.at("msg").get<std::string>()), key),
                      expected)
                << "tcId " << test.at("tcId") << ": " << test.at("comment").get<std::string>();
            (expected ? valid : invalid) += 1;
        }
    }
    // Every vector of the file was read: none was skipped by a parse slip.
    EXPECT_EQ(valid + invalid, root.at("numberOfTests").get<int>());
    // Fixed totals, 151 together, also notice a data file that was swapped or shortened
    // consistently with its own numberOfTests.
    EXPECT_EQ(valid, 88);
    EXPECT_EQ(invalid, 63);
}

}  // namespace
