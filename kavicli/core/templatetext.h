#pragma once
// The shape every template dialect gives a character field: its size follows
// the field's type mark, its value stands between the third and the fourth
// quote of the line (the type's own two come first).
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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

// Whether the line's value can fill a character field of count bytes: no
// text after '=' but blanks, or an empty quoted text (both the field's
// zeros, as the writers put a field of zeros), or a quoted text of count
// bytes that char_field_value takes (the line's third quote opens it). Any
// other text would leave zeros where the file named a value.
inline bool char_field_fits(const char* line, char quote, int count) {
  if (line == nullptr || count < 0) return false;
  const char* eq = std::strchr(line, '=');
  if (eq == nullptr) return false;
  const char* open = std::strchr(eq + 1, quote);
  const char* close = open != nullptr ? std::strchr(open + 1, quote) : nullptr;
  if (open == nullptr) {
    for (const char* p = eq + 1; *p != '\0'; ++p)
      if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    return true;
  }
  if (close == nullptr) return false;
  if (close == open + 1) return true;
  if (close - open - 1 != count) return false;
  const char* third = line;
  for (int i = 0; i < 3 && third != nullptr; ++i) {
    third = std::strchr(third, quote);
    if (third != nullptr) ++third;
  }
  return third == open + 1;
}

// The line of a template or data file that a walk refused, and why: the
// walk's caller adds it to the message that reports the walk's result, so
// the user learns which line to mend. One per thread, cleared as a walk
// starts.
struct Refusal {
  int line = 0;
  char reason[128] = "";
};
inline thread_local Refusal g_refusal;

inline void forget_refusal() { g_refusal = Refusal{}; }

__attribute__((format(printf, 2, 3))) inline void refuse_line(int line, const char* format, ...) {
  g_refusal.line = line;
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_refusal.reason, sizeof g_refusal.reason, format, args);
  va_end(args);
}

// " Line N: reason." after a refusal, else nothing.
inline std::string refusal_note() {
  if (g_refusal.line <= 0) return "";
  char note[sizeof g_refusal.reason + 32];
  std::snprintf(note, sizeof note, " Line %d: %s.", g_refusal.line, g_refusal.reason);
  return note;
}

// Counts the lines of a file read in pieces of a bounded buffer: a piece
// starts a line only after a piece that ended one.
class LineCounter {
 public:
  // Called with each piece before it is parsed (parsing may move it).
  int next(const char* piece) {
    if (at_start_) ++line_;
    at_start_ = piece != nullptr && std::strchr(piece, '\n') != nullptr;
    return line_;
  }
  int line() const { return line_; }

 private:
  int line_ = 0;
  bool at_start_ = true;
};

// A character field's value checked against its count, the refusal noted
// at `line`: true when the walk may lay the field out.
inline bool char_field_taken(const char* line, char quote, int count, int line_no) {
  if (char_field_fits(line, quote, count)) return true;
  const char* eq = line != nullptr ? std::strchr(line, '=') : nullptr;
  const char* open = eq != nullptr ? std::strchr(eq + 1, quote) : nullptr;
  const char* close = open != nullptr ? std::strchr(open + 1, quote) : nullptr;
  if (close == nullptr)
    refuse_line(line_no, "a text field of %d characters without its text between quotes", count);
  else
    refuse_line(line_no, "a text of %d characters for a field of %d", static_cast<int>(close - open - 1), count);
  return false;
}

}  // namespace zvtemplate
