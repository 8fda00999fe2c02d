// Known answers for SHA-256 (FIPS 180-4) and HMAC-SHA-256 (RFC 4231), and the
// comparison and random source the signatures rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lan_protocol/crypto.h"

namespace lan_protocol {
namespace {

std::string repeat(char byte, std::size_t n) { return std::string(n, byte); }

struct HmacCase {
  const char* description;
  std::string key;
  std::string data;
  const char* hex;  // the RFC's HMAC-SHA-256, possibly truncated
};

TEST(HmacSha256, MatchesRfc4231) {
  std::string key4;
  for (char c = 0x01; c <= 0x19; ++c) key4.push_back(c);
  const HmacCase cases[] = {
      {"1: short key", repeat('\x0b', 20), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2: key shorter than the output", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3: combined key and data", repeat('\xaa', 20), repeat('\xdd', 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4: combined key and data", key4, repeat('\xcd', 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"5: truncated to 128 bits", repeat('\x0c', 20), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {"6: key larger than the block", repeat('\xaa', 131), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7: key and data larger than the block", repeat('\xaa', 131),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    std::string expected = c.hex;
    EXPECT_EQ(hex_lower(hmac_sha256(c.key, c.data)).substr(0, expected.size()), expected) << c.description;
  }
}

// Each thread keeps a keyed context; switching keys (an empty one too) and
// running on many threads at once must not mix them up. The empty-key and
// last values come from Python's hmac.
TEST(HmacSha256, KeepsKeysApartAcrossCallsAndThreads) {
  const struct {
    std::string key, data, hex;
  } cases[] = {
      {repeat('\x0b', 20), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
      {"Jefe", "Hi There", "6bfb115ca30df3be0dfdffe79a51cbee88186db55acc287af148d7ff6220f92e"},
  };
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 400; ++i) {
        const auto& c = cases[static_cast<std::size_t>(i + t) % 4];
        if (hex_lower(hmac_sha256(c.key, c.data)) != c.hex) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Sha256, MatchesKnownDigests) {
  const struct {
    std::string data;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string("\0", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex_lower(sha256(c.data)), c.hex) << c.data;
}

TEST(HexLower, WritesTwoLowercaseDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x09, 0x0a, 0x7f, 0x80, 0xab, 0xff};
  EXPECT_EQ(hex_lower(bytes, sizeof bytes), "00090a7f80abff");
  EXPECT_EQ(hex_lower(bytes, 0), "");
}

TEST(ConstantTimeEqual, ComparesWholeTexts) {
  const struct {
    const char* description;
    std::string a, b;
    bool equal;
  } cases[] = {
      {"equal", "abcdef", "abcdef", true},
      {"both empty", "", "", true},
      {"first byte differs", "xbcdef", "abcdef", false},
      {"last byte differs", "abcdex", "abcdef", false},
      {"prefix", "abc", "abcdef", false},
      {"longer", "abcdefg", "abcdef", false},
      {"empty against text", "", "a", false},
      {"letter case", "ABCDEF", "abcdef", false},
      {"embedded NUL", std::string("a\0b", 3), std::string("a\0c", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(constant_time_equal(c.a, c.b), c.equal) << c.description;
    EXPECT_EQ(constant_time_equal(c.b, c.a), c.equal) << c.description << " (swapped)";
  }
}

TEST(RandomHex, GivesFreshLowercaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string nonce = random_hex(16);
    ASSERT_EQ(nonce.size(), 32u);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(random_hex(0), "");
}

}  // namespace
}  // namespace lan_protocol
