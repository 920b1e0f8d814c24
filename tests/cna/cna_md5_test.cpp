// The MD5 routines against RFC 1321's test suite, whole and in pieces, and
// reached by name from a library linked like the switch library while the
// TLS layer's crypto library, with routines of the same names, is loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cna/md5.h"

extern "C" void md5_caller_digest(const char* text, std::uint8_t digest[16], std::uint8_t* context,
                                  std::uint32_t context_size);

namespace {

std::string hex(const std::uint8_t d[16]) {
  std::string out;
  char b[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    out += b;
  }
  return out;
}

struct Vector {
  const char* message;
  const char* digest;
};
const Vector kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

std::string digest_in_pieces(const char* message, std::size_t piece) {
  MD5_CTX ctx;
  MD5_Init(&ctx);
  const std::size_t n = std::strlen(message);
  for (std::size_t at = 0; at < n; at += piece) {
    MD5_Update(&ctx, reinterpret_cast<const std::uint8_t*>(message) + at,
               static_cast<std::uint32_t>(std::min(piece, n - at)));
  }
  MD5_Update(&ctx, nullptr, 0);
  std::uint8_t d[16];
  MD5_Final(d, &ctx);
  const MD5_CTX zero{};
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0) << "the context is cleared";
  return hex(d);
}

TEST(Md5, Rfc1321Suite) {
  for (const Vector& v : kSuite) {
    SCOPED_TRACE(v.message);
    EXPECT_EQ(digest_in_pieces(v.message, 1 << 20), v.digest);
    EXPECT_EQ(digest_in_pieces(v.message, 1), v.digest);
    EXPECT_EQ(digest_in_pieces(v.message, 63), v.digest);
  }
}

// Messages across the padding's edges: 55, 56 and 64 bytes differ in how
// many blocks the padding takes; a million bytes carries the count.
TEST(Md5, LengthsAroundTheBlock) {
  struct Case {
    std::size_t length;
    const char* digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},
      {56, "3b0c8ac703f828b04c6c197006d17218"},
      {64, "014842d480b571495a4a0363793f7367"},
      {1000000, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string m(c.length, 'a');
    EXPECT_EQ(digest_in_pieces(m.c_str(), 1 << 20), c.digest);
    EXPECT_EQ(digest_in_pieces(m.c_str(), 63), c.digest);
  }
}

// The crypto library's context is 92 bytes and keeps its own count past
// byte 88; ours ends at 88. Bytes 88 to 95 left as they were show that the
// caller reached these routines.
TEST(Md5, CallersByNameReachTheseRoutines) {
  std::uint8_t ctx[96];
  std::uint8_t d[16];
  md5_caller_digest("abc", d, ctx, sizeof ctx);
  EXPECT_EQ(hex(d), "900150983cd24fb0d6963f7d28e17f72");
  for (std::size_t i = 0; i < 88; ++i) EXPECT_EQ(ctx[i], 0) << "cleared at " << i;
  for (std::size_t i = 88; i < sizeof ctx; ++i) EXPECT_EQ(ctx[i], 0xAA) << "beyond our context at " << i;
}

}  // namespace
