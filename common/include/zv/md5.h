#pragma once
// The MD5 message digest under names of our own. Libraries call these rather
// than an exported MD5_* so a process that also holds a crypto library (other
// context size, other results) can never bind one library's call to the
// other's routine.
#include <cstdint>

namespace zv {

struct Md5Context {
  std::uint32_t state[4];  // A, B, C, D
  std::uint32_t count[2];  // message bits, low word first
  std::uint8_t buffer[64];
};
static_assert(sizeof(Md5Context) == 88);

void md5_init(Md5Context* ctx);
void md5_update(Md5Context* ctx, const std::uint8_t* input, std::uint32_t length);
// Writes the 16-byte digest, then clears the whole context.
void md5_final(std::uint8_t digest[16], Md5Context* ctx);

}  // namespace zv
