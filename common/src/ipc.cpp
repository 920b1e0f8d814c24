#include "zv/ipc.h"

#include <cstdlib>

namespace zv {

key_t ipc_key(key_t base) {
  const char* s = std::getenv("ZV_IPC_KEY_OFFSET");
  if (s == nullptr || *s == '\0') return base;
  long long off = std::strtoll(s, nullptr, 0);
  // Keys are 32-bit; wrap the sum the way the kernel would see it.
  return static_cast<key_t>(static_cast<unsigned int>(base) + static_cast<unsigned int>(off));
}

}  // namespace zv
