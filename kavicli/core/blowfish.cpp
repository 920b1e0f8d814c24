/*
 * Implements Blowfish on blocks of two 32-bit halves, plus a codebook form over byte buffers.
 * BlowfishInit must fill a context first; the other calls only read it. The byte-level calls load
 * the halves big-endian, run the chosen cipher and store the result, and both directions share one
 * round function.
 */
#include "core/blowfish.h"

#include <cstring>

namespace {

#include "core/blowfish_tables.inc"

// Each byte of x, highest first, picks a word from its own S-box; the sums wrap modulo 2^32.
std::uint32_t feistel(const BLOWFISH_CTX* ctx, std::uint32_t x) {
  std::uint32_t h = ctx->S[0][x >> 24] + ctx->S[1][(x >> 16) & 0xFF];
  return (h ^ ctx->S[2][(x >> 8) & 0xFF]) + ctx->S[3][x & 0xFF];
}

// The 16 iterations and the output whitening, walking the P-array from
// "first" in steps of "step": forward to encrypt, backward to decrypt.
void rounds(const BLOWFISH_CTX* ctx, std::uint32_t* left, std::uint32_t* right, int first, int step) {
  std::uint32_t l = *left;
  std::uint32_t r = *right;
  // Each pass ends with a swap, so the output lines undo the last one by taking left from r.
  // Decryption starts at P[17], reaches P[2] here and whitens with P[0] and P[1].
  for (int i = 0; i < 16; ++i) {
    l ^= ctx->P[first + step * i];
    r ^= feistel(ctx, l);
    std::uint32_t t = l;
    l = r;
    r = t;
  }
  *left = r ^ ctx->P[first + step * 17];
  *right = l ^ ctx->P[first + step * 16];
}

std::uint32_t load_be(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void store_be(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

template <void (*Cipher)(const BLOWFISH_CTX*, std::uint32_t*, std::uint32_t*)>
void block(const BLOWFISH_CTX* ctx, unsigned char* out, const unsigned char* in) {
  // Both halves are read before anything is written, so out may equal in.
  std::uint32_t l = load_be(in);
  std::uint32_t r = load_be(in + 4);
  Cipher(ctx, &l, &r);
  store_be(out, l);
  store_be(out + 4, r);
}

template <void (*Cipher)(const BLOWFISH_CTX*, std::uint32_t*, std::uint32_t*)>
int buffer(const BLOWFISH_CTX* ctx, unsigned char* out, const unsigned char* in, int length) {
  // The cut to 16 bits comes first: 20 gives two blocks and returns 16, 65552 counts as 16, and
  // 32768 turns negative and returns 0.
  int n = static_cast<std::int16_t>(length);
  if (n < 0) return 0;
  int blocks = n / 8;
  for (int i = 0; i < blocks; ++i) block<Cipher>(ctx, out + 8 * i, in + 8 * i);
  return blocks * 8;
}

}  // namespace

extern "C" {

void BlowfishEncrypt(const BLOWFISH_CTX* ctx, std::uint32_t* left, std::uint32_t* right) {
  rounds(ctx, left, right, 0, 1);
}

void BlowfishDecrypt(const BLOWFISH_CTX* ctx, std::uint32_t* left, std::uint32_t* right) {
  rounds(ctx, left, right, 17, -1);
}

void BlowfishInit(BLOWFISH_CTX* ctx, const unsigned char* key, int keyLength) {
  std::memcpy(ctx->S, kInitS, sizeof kInitS);
  // The key repeats over the 72 bytes of the P-array: a 3-byte key gives bytes 0, 1, 2, 0 and then
  // 1, 2, 0, 1.
  int j = 0;
  for (int i = 0; i < 18; ++i) {
    std::uint32_t data = 0;
    for (int k = 0; k < 4; ++k) {
      // An empty key leaves the P-array as published rather than dividing by zero.
      std::uint8_t b = keyLength > 0 && key != nullptr ? key[j] : 0;
      data = (data << 8) | b;
      if (keyLength > 0 && ++j >= keyLength) j = 0;
    }
    ctx->P[i] = kInitP[i] ^ data;
  }
  std::uint32_t l = 0;
  std::uint32_t r = 0;
  // Each encryption uses the entries replaced before it, and l and r carry on into the S-boxes, so
  // the order of these loops must not change.
  for (int i = 0; i < 18; i += 2) {
    BlowfishEncrypt(ctx, &l, &r);
    ctx->P[i] = l;
    ctx->P[i + 1] = r;
  }
  for (auto& box : ctx->S) {
    for (int k = 0; k < 256; k += 2) {
      BlowfishEncrypt(ctx, &l, &r);
      box[k] = l;
      box[k + 1] = r;
    }
  }
}

void BlowfishEncryptBlock(const BLOWFISH_CTX* ctx, unsigned char* out, int outOffset, const unsigned char* in,
                          int inOffset) {
  block<BlowfishEncrypt>(ctx, out + outOffset, in + inOffset);
}

void BlowfishDecryptBlock(const BLOWFISH_CTX* ctx, unsigned char* out, int outOffset, const unsigned char* in,
                          int inOffset) {
  block<BlowfishDecrypt>(ctx, out + outOffset, in + inOffset);
}

int BlowfishEncryptBuffer(const BLOWFISH_CTX* ctx, unsigned char* out, const unsigned char* in, int length) {
  return buffer<BlowfishEncrypt>(ctx, out, in, length);
}

int BlowfishDecryptBuffer(const BLOWFISH_CTX* ctx, unsigned char* out, const unsigned char* in, int length) {
  return buffer<BlowfishDecrypt>(ctx, out, in, length);
}

}  // extern "C"
