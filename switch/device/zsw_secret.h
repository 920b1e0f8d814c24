#pragma once
// Password texts and their hashes live in buffers that are wiped before
// they are released; zsw_swWipe is the one way they are cleared.
#include <cstddef>

// Overwrites size bytes with zeros in a way the compiler keeps.
void zsw_swWipe(void* buffer, std::size_t size);

// A fixed buffer for one secret text, wiped when it goes out of scope.
template <std::size_t N>
struct ZswSecret {
  char text[N] = {};
  ZswSecret() = default;
  ZswSecret(const ZswSecret&) = delete;
  ZswSecret& operator=(const ZswSecret&) = delete;
  ~ZswSecret() { zsw_swWipe(text, N); }
};
