#include "core/lines.h"

namespace zvcore {

// Both read a character at a time: a zero byte in a line would end a piece
// read as text early and hide where the line ends.

bool read_line(std::FILE* f, char* buf, std::size_t size) {
  if (f == nullptr || buf == nullptr || size == 0) return false;
  std::size_t n = 0;
  int c = std::getc(f);
  if (c == EOF) {
    buf[0] = '\0';
    return false;
  }
  for (; c != EOF; c = std::getc(f)) {
    if (n + 1 < size) buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return true;
}

bool read_whole_line(std::FILE* f, std::string& line) {
  line.clear();
  if (f == nullptr) return false;
  for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

}  // namespace zvcore
