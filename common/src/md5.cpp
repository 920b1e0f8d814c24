// MD5 as its reference describes it: 64-byte blocks, four rounds of sixteen
// steps, the bit count appended little-endian.
#include "zv/md5.h"

#include <cstring>

namespace zv {
namespace {

// One additive constant per step, indexed by the same step number as kShift, so the order of both
// tables is part of the result.
constexpr std::uint32_t kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Each round cycles through four rotation amounts. All lie between 4 and 23, inside the range rotl
// needs.
constexpr std::uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31: with n = 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
std::uint32_t rotl(std::uint32_t x, std::uint32_t n) { return (x << n) | (x >> (32 - n)); }

// Folds one 64-byte block into state. Blocks must arrive in message order, since each starts from
// the state the previous one left.
void transform(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Words are built byte by byte, lowest first, so the result depends on neither host byte order
    // nor alignment of block.
    m[i] = static_cast<std::uint32_t>(block[i * 4]) | (static_cast<std::uint32_t>(block[i * 4 + 1]) << 8) |
           (static_cast<std::uint32_t>(block[i * 4 + 2]) << 16) | (static_cast<std::uint32_t>(block[i * 4 + 3]) << 24);
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (std::uint32_t i = 0; i < 64; ++i) {
    std::uint32_t f, g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round visits all sixteen words in its own order: here steps 16, 17 and 18 read words
      // 1, 6 and 11.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const std::uint32_t next = b + rotl(a + f + kK[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the old state, not stored over it; this chains the blocks.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void md5_init(Md5Context* ctx) {
  ctx->count[0] = ctx->count[1] = 0;
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
}

// Tops up a partly filled buffer, hashes whole blocks straight from input and keeps the rest. With
// 10 bytes buffered and 200 given, 54 complete the buffer, two blocks are hashed directly and 18
// bytes wait.
void md5_update(Md5Context* ctx, const std::uint8_t* input, std::uint32_t length) {
  if (length == 0) return;
  std::uint32_t index = (ctx->count[0] >> 3) & 0x3F;
  const std::uint32_t bits_low = length << 3;
  ctx->count[0] += bits_low;
  // A sum below its addend means the low word wrapped, so the carry goes to the high word. The
  // next line adds the three bits that length << 3 pushed out.
  if (ctx->count[0] < bits_low) ++ctx->count[1];
  ctx->count[1] += length >> 29;
  const std::uint32_t part = 64 - index;
  std::uint32_t i = 0;
  if (length >= part) {
    std::memcpy(ctx->buffer + index, input, part);
    transform(ctx->state, ctx->buffer);
    for (i = part; i + 63 < length; i += 64) transform(ctx->state, input + i);
    index = 0;
  }
  std::memcpy(ctx->buffer + index, input + i, length - i);
}

// Leaves the context zeroed, so it needs md5_init before another message.
void md5_final(std::uint8_t digest[16], Md5Context* ctx) {
  std::uint8_t bits[8];
  for (int i = 0; i < 4; ++i) {
    // The bit count is saved first because the padding updates below also advance count.
    bits[i] = static_cast<std::uint8_t>(ctx->count[0] >> (8 * i));
    bits[i + 4] = static_cast<std::uint8_t>(ctx->count[1] >> (8 * i));
  }
  static const std::uint8_t kPadding[64] = {0x80};
  const std::uint32_t index = (ctx->count[0] >> 3) & 0x3F;
  // Padding stops at byte 56 of a block, leaving 8 for the count. Index 3 pads 53; index 60 pads
  // 60, running into a second block.
  const std::uint32_t pad = index < 56 ? 56 - index : 120 - index;
  md5_update(ctx, kPadding, pad);
  md5_update(ctx, bits, 8);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) digest[i * 4 + k] = static_cast<std::uint8_t>(ctx->state[i] >> (8 * k));
  }
  // Nothing of the message stays behind in the caller's memory.
  volatile std::uint8_t* p = reinterpret_cast<volatile std::uint8_t*>(ctx);
  for (std::size_t i = 0; i < sizeof *ctx; ++i) p[i] = 0;
}

}  // namespace zv
