#pragma once
// The shape every template dialect gives a character field: its size follows
// the field's type mark, its value stands between the third and the fourth
// quote of the line (the type's own two come first).
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zvtemplate {

// The decimal size after line[position] (blanks skipped), at most cap; 0
// when position lies outside the line.
inline int char_field_size(const char* line, int position, int cap = 1 << 20) {
  if (line == nullptr || position < 0 || static_cast<std::size_t>(position) >= std::strlen(line)) return 0;
  const char* p = line + position + 1;
  while (*p == ' ' || *p == '\t') ++p;
  std::int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = std::min<std::int64_t>(n * 10 + (*p - '0'), cap);
  return static_cast<int>(n);
}

// Copies the value into out when it is exactly count bytes long; out is left
// alone otherwise.
inline void char_field_value(const char* line, char quote, int count, std::uint8_t* out) {
  if (line == nullptr || out == nullptr || count <= 0) return;
  const char* open = line;
  for (int i = 0; i < 3 && open != nullptr; ++i) {
    open = std::strchr(open, quote);
    if (open != nullptr) ++open;
  }
  if (open == nullptr) return;
  const char* close = std::strchr(open, quote);
  if (close == nullptr || close - open != count) return;
  std::memcpy(out, open, static_cast<std::size_t>(count));
}

}  // namespace zvtemplate
