#pragma once
// Passwords, their hashes and CHAP or RADIUS secrets are wiped before their
// memory is given back, so a freed block, a core file or a later allocation
// never shows one. These are the one way such memory is cleared.
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace zv {

// Overwrites size bytes with zeros in a way the compiler keeps.
void wipe(void* buffer, std::size_t size);

// Wipes a NUL-terminated text up to its terminator (and the terminator).
void wipe_text(char* text);

// Wipes then frees a malloc'd block of the given size; null is allowed.
void wipe_free(void* block, std::size_t size);

// Wipes then frees a malloc'd NUL-terminated text.
void wipe_free_text(char* text);

// Wipes a string's whole capacity, then empties it.
void wipe(std::string& text);

template <typename T>
void wipe(std::vector<T>& data) {
  if (data.capacity() != 0) wipe(data.data(), data.capacity() * sizeof(T));
  data.clear();
}

// A fixed buffer for one secret, wiped when it goes out of scope.
template <std::size_t N>
struct SecretBuffer {
  char text[N] = {};
  SecretBuffer() = default;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { wipe(text, N); }
};

}  // namespace zv
