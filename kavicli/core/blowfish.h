#pragma once
// Blowfish block cipher (16 Feistel iterations) and its electronic codebook
// buffer forms.
#include <cstdint>

extern "C" {

typedef struct BLOWFISH_CTX {
  std::uint32_t P[18];
  std::uint32_t S[4][256];
} BLOWFISH_CTX;

void BlowfishInit(BLOWFISH_CTX* ctx, const unsigned char* key, int keyLength);
void BlowfishEncrypt(const BLOWFISH_CTX* ctx, std::uint32_t* left, std::uint32_t* right);
void BlowfishDecrypt(const BLOWFISH_CTX* ctx, std::uint32_t* left, std::uint32_t* right);
void BlowfishEncryptBlock(const BLOWFISH_CTX* ctx, unsigned char* out, int outOffset, const unsigned char* in,
                          int inOffset);
void BlowfishDecryptBlock(const BLOWFISH_CTX* ctx, unsigned char* out, int outOffset, const unsigned char* in,
                          int inOffset);
// The length is taken as a signed 16-bit number; only whole 8-byte blocks
// are processed. Returns the bytes processed.
int BlowfishEncryptBuffer(const BLOWFISH_CTX* ctx, unsigned char* out, const unsigned char* in, int length);
int BlowfishDecryptBuffer(const BLOWFISH_CTX* ctx, unsigned char* out, const unsigned char* in, int length);

}  // extern "C"
