#pragma once
// Password texts, their hashes and shared secrets live in buffers that are
// wiped before they are released. The one wipe is the common zv::wipe;
// zsw_swWipe is its name in this library.
#include <cstddef>

#include "zv/secret.h"

inline void zsw_swWipe(void* buffer, std::size_t size) { zv::wipe(buffer, size); }

// A fixed buffer for one secret text, wiped when it goes out of scope.
template <std::size_t N>
using ZswSecret = zv::SecretBuffer<N>;
