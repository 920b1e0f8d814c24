#include "zv/secret.h"

#include <cstring>

namespace zv {

void wipe(void* buffer, std::size_t size) {
  if (buffer == nullptr) return;
  // Through a volatile pointer the stores cannot be dropped as dead, even
  // right before a free.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void wipe_text(char* text) {
  if (text != nullptr) wipe(text, std::strlen(text) + 1);
}

void wipe_free(void* block, std::size_t size) {
  wipe(block, size);
  std::free(block);
}

void wipe_free_text(char* text) {
  wipe_text(text);
  std::free(text);
}

void wipe(std::string& text) {
  // The whole capacity: a shorter value may sit over a longer secret's tail.
  wipe(text.data(), text.capacity());
  text.clear();
}

}  // namespace zv
