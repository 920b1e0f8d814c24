// The Blowfish cipher, the hex-buffer encryption with its key setting, and the
// hex-text decoder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/blowfish.h"
#include "core/corecrypt.h"
#include "core/corestring.h"
#include "core/corestruc.h"
#include "core/prefs.h"
#include "tempdir.h"

namespace {

// Takes two digits per byte, so a trailing odd digit is dropped: "0A0" gives the single byte 0x0A.
// std::stoul throws on text that is not hex, which makes a mistyped vector fail its test. It keeps
// the vectors independent of the decoder tested below.
std::vector<unsigned char> hex(const std::string& text) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Each vector is checked both ways. The decryption starts from the block just produced, not from
// the listed cipher text, so it checks that the two directions undo each other.
TEST(BlowfishTest, PublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> key = hex(c.key);
    std::vector<unsigned char> plain = hex(c.plain);
    BLOWFISH_CTX ctx;
    BlowfishInit(&ctx, key.data(), static_cast<int>(key.size()));
    unsigned char out[8];
    BlowfishEncryptBlock(&ctx, out, 0, plain.data(), 0);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), hex(c.cipher)) << c.key;
    unsigned char back[8];
    BlowfishDecryptBlock(&ctx, back, 0, out, 0);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 8), plain) << c.key;
  }
}

// The length is cut to whole blocks: 20 gives 16. It is also taken as a signed sixteen-bit value:
// 0x10000 + 8 leaves 8, and 0x8000 is negative, so nothing is processed. The 40-byte buffers are
// large enough for the last two calls because of this cut.
TEST(BlowfishTest, BuffersProcessWholeBlocksOfASixteenBitLength) {
  const unsigned char key[] = "key";
  BLOWFISH_CTX ctx;
  BlowfishInit(&ctx, key, 3);
  std::vector<unsigned char> in(40, 0x5A);
  std::vector<unsigned char> out(40, 0xEE);
  EXPECT_EQ(BlowfishEncryptBuffer(&ctx, out.data(), in.data(), 20), 16);
  // Bytes 16 to 19 would belong to an incomplete third block and must keep their filler.
  for (int i = 16; i < 20; ++i) EXPECT_EQ(out[i], 0xEE) << i;
  // Block i goes to the same offset, electronic codebook mode.
  EXPECT_EQ(std::memcmp(out.data(), out.data() + 8, 8), 0);
  EXPECT_EQ(BlowfishEncryptBuffer(&ctx, out.data(), in.data(), 0x10000 + 8), 8);
  EXPECT_EQ(BlowfishEncryptBuffer(&ctx, out.data(), in.data(), 0x8000), 0);
  std::vector<unsigned char> back(40, 0);
  EXPECT_EQ(BlowfishDecryptBuffer(&ctx, back.data(), out.data(), 16), 16);
  EXPECT_EQ(std::vector<unsigned char>(back.begin(), back.begin() + 8), std::vector<unsigned char>(8, 0x5A));
}

// Decoding stops at the count or at the first pair that is not hex, so "0AZZ11" yields 0x0A and
// the 11 is not reached. An odd last digit becomes a byte of its own, "ABC" giving AB 0C. A sign
// or a space, which the C number parsers accept, ends the decoding here.
TEST(HexDecodeTest, OneBytePerPairWithinTheGivenCount) {
  struct Case {
    const char* text;
    int count;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"0A0b", 8, {0x0A, 0x0B}},
      {"00FF10", 2, {0x00, 0xFF}},
      {"0AZZ11", 8, {0x0A}},
      {"ABC", 8, {0xAB, 0x0C}},
      {"", 8, {}},
      {"+1", 8, {}},
      {" 1", 8, {}},
  };
  for (const Case& c : cases) {
    unsigned char out[16];
    std::memset(out, 0xEE, sizeof out);
    int n = ConvertEncodedStringToByteArray(out, c.text, c.count);
    ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.text;
    EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.bytes) << c.text;
    // The filler after the last decoded byte shows that no terminator is written; callers have to
    // use the returned length.
    EXPECT_EQ(out[n], 0xEE) << c.text;
  }
  // Three bytes need six digits and a terminator, seven characters in all.
  char text[8];
  const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
  ConvertByteArrayToEncodedString(text, bytes, 3);
  EXPECT_STREQ(text, "00AB7F");
}

// The installation directory is the temporary one, so the key file each test writes there is the
// one the encryption looks up. TearDown resets the process-wide path, which would otherwise name a
// deleted directory.
class HexBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { TCLISetInstallationDir(dir_.path().c_str(), static_cast<int>(dir_.path().size())); }
  void TearDown() override { InitPath(); }
  void write_key(const std::string& text, mode_t mode) {
    zvtest::write_file(key_file(), text);
    // The mode is set after writing, so the umask has no say in it and a file left from an earlier
    // call gets the new mode too.
    chmod(key_file().c_str(), mode);
  }
  std::string key_file() const { return dir_.file(ZV_ENCRYPTION_KEY_FILE); }
  static std::string encrypt(const char* text) {
    char out[256] = {0};
    EXPECT_EQ(CoreEncryptHexBuffer(out, text), 0);
    return out;
  }
  zvtest::TempDir dir_;
};

// Five bytes are padded to one block of 8, giving 16 digits; exactly eight bytes get no extra
// block; nine need two blocks, giving 32 digits.
TEST_F(HexBufferTest, LengthRoundsUpToWholeBlocksAndDecryptsBack) {
  struct Case {
    const char* text;
    std::size_t digits;
  };
  const Case cases[] = {{"abcde", 16}, {"abcdefgh", 16}, {"abcdefghi", 32}};
  for (const Case& c : cases) {
    std::string cipher = encrypt(c.text);
    EXPECT_EQ(cipher.size(), c.digits) << c.text;
    EXPECT_EQ(cipher.find_first_not_of("0123456789ABCDEF"), std::string::npos) << cipher;
    unsigned char plain[64];
    std::memset(plain, 0xEE, sizeof plain);
    ASSERT_EQ(CoreDecryptHexBuffer(plain, cipher.c_str(), static_cast<int>(cipher.size())), 0);
    std::size_t n = c.digits / 2;
    std::string expected(c.text);
    // The padding is zero bytes and comes back with the plain text, so the original length cannot
    // be told from the result.
    expected.resize(n, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), n), expected);
    EXPECT_EQ(plain[n], 0xEE) << "no terminator is added";
  }
  char out[8];
  EXPECT_EQ(CoreEncryptHexBuffer(out, ""), -1);
}

TEST_F(HexBufferTest, DecryptNeverWritesPastItsWholeBlocks) {
  std::string cipher = encrypt("abcdefgh");
  // Twenty digits announce ten bytes: one whole block is written, no more.
  std::string text = cipher + "0102";
  unsigned char plain[32];
  std::memset(plain, 0xEE, sizeof plain);
  ASSERT_EQ(CoreDecryptHexBuffer(plain, text.c_str(), 20), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), 8), "abcdefgh");
  for (int i = 8; i < 32; ++i) EXPECT_EQ(plain[i], 0xEE) << i;
  // One digit does not make a byte, and the call reports -1 instead of success with nothing
  // written.
  EXPECT_EQ(CoreDecryptHexBuffer(plain, "00", 1), -1);
}

// The key is chosen anew on each call: the same text encrypts differently once the file exists and
// as before once it is gone. A file that is present but unusable is an error and does not fall
// back to the built-in key.
TEST_F(HexBufferTest, KeyComesFromARootOnlyKeyFile) {
  std::string with_default = encrypt("secret");
  EXPECT_EQ(g_iEncryptionKeyLength, 7);
  EXPECT_EQ(std::memcmp(g_aEncryptionKey, "\x5d\x3a\x71\xc6\x08\x2e\x9b", 7), 0);

  write_key("00112233445566778899aabbccddeeff\n", 0600);
  std::string with_file = encrypt("secret");
  EXPECT_NE(with_file, with_default);
  EXPECT_EQ(g_iEncryptionKeyLength, 16);
  // Repeats the encryption with the raw cipher: "secret" has six bytes, so two zeros fill the
  // block. The line end in the key file must not count towards the 16 key bytes.
  BLOWFISH_CTX ctx;
  std::vector<unsigned char> key = hex("00112233445566778899aabbccddeeff");
  BlowfishInit(&ctx, key.data(), 16);
  unsigned char block[8] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0};
  unsigned char cipher[8];
  BlowfishEncryptBlock(&ctx, cipher, 0, block, 0);
  char digits[17];
  ConvertByteArrayToEncodedString(digits, cipher, 8);
  EXPECT_EQ(with_file, digits);

  char out[64];
  write_key("00112233\n", 0644);
  EXPECT_EQ(CoreEncryptHexBuffer(out, "secret"), -1) << "readable by others";
  // The mode is put right first, so the owner is the one thing wrong in the next check. The chown
  // calls need the test to run as root.
  write_key("00112233\n", 0600);
  ASSERT_EQ(chown(key_file().c_str(), 1, 1), 0);
  EXPECT_EQ(CoreEncryptHexBuffer(out, "secret"), -1) << "not owned by root";
  ASSERT_EQ(chown(key_file().c_str(), 0, 0), 0);
  write_key("not a key\n", 0600);
  EXPECT_EQ(CoreEncryptHexBuffer(out, "secret"), -1) << "no key in it";
  write_key("", 0600);
  EXPECT_EQ(CoreEncryptHexBuffer(out, "secret"), -1) << "empty";
  unlink(key_file().c_str());
  EXPECT_EQ(encrypt("secret"), with_default);
}

// A count beyond the length returns the whole text. Empty text still yields an allocated string
// that the caller releases with CoreFree, while null yields null.
TEST(RightTrimTest, LastCharacters) {
  struct Case {
    const char* text;
    int count;
    const char* expected;
  };
  const Case cases[] = {{"abcdef", 2, "ef"}, {"abcdef", 10, "abcdef"}, {"abcdef", 0, ""}, {"", 3, ""}};
  for (const Case& c : cases) {
    char* part = RightTrim(c.text, c.count);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, c.expected);
    CoreFree(part);
  }
  EXPECT_EQ(RightTrim(nullptr, 2), nullptr);
}

}  // namespace
