#pragma once
// The MD5 message digest, exported for the switch library's password
// hashing, which calls it by name. The names are also those of the TLS
// layer's crypto library (another context, int results); the main library's
// link order makes these the ones a process finds first.
#include <cstdint>

extern "C" {

struct MD5_CTX {
  std::uint32_t state[4];  // A, B, C, D
  std::uint32_t count[2];  // message bits, low word first
  std::uint8_t buffer[64];
};
static_assert(sizeof(MD5_CTX) == 88);

void MD5_Init(MD5_CTX* ctx);
void MD5_Update(MD5_CTX* ctx, const std::uint8_t* input, std::uint32_t length);
// Writes the 16-byte digest, then clears the whole context.
void MD5_Final(std::uint8_t digest[16], MD5_CTX* ctx);

}  // extern "C"
