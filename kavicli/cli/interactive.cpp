// The keyboard prompts. Each call works in its own bounded buffers; nothing
// survives a call.
#include "cli/interactive.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cli/interruption.h"
#include "cli/osd.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "menus/buildmenu.h"
#include "zv/secret.h"

namespace {

constexpr int kLine = 512;

int read_char() {
  zvcli::await_input();
  const int c = std::getc(stdin);
  if (c != EOF) TCLILogMessage(100, "Got character %c\n", c);
  return c;
}

// A line of at most size stored characters (the newline included); a longer
// one restarts at the start of the buffer and is marked overlong. n excludes
// the newline. eof: input ended before anything was read.
struct Line {
  int n = 0;
  bool overlong = false;
  bool eof = false;
};

Line read_line(char* buffer, int size) {
  Line line;
  int pos = 0;
  bool any = false;
  for (;;) {
    const int c = read_char();
    if (c == EOF) {
      line.eof = !any;
      break;
    }
    any = true;
    if (pos == size) {
      std::memset(buffer, 0, static_cast<std::size_t>(size));
      pos = 0;
      line.overlong = true;
    }
    buffer[pos++] = static_cast<char>(c);
    if (c == '\n') {
      --pos;
      break;
    }
  }
  line.n = pos;
  return line;
}

bool is_control(char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; }

// Double quotes out (when asked), then the text ends at its first control
// character.
void clean_up(const char* in, int n, char* out, bool drop_quotes) {
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (drop_quotes && in[i] == '"') continue;
    if (is_control(in[i]) || in[i] == '\0') break;
    out[k++] = in[i];
  }
  out[k] = '\0';
}

void flush_input() {
  if (isatty(0) != 0) tcflush(0, TCIFLUSH);
}

int built_in_enter_keystroke() {
  int c;
  do {
    zvcli::await_input();
    c = std::getc(stdin);
  } while (c != EOF && c != '\n');
  flush_input();
  return 0;
}

zvcli::EnterKeystroke g_enter_keystroke = nullptr;

}  // namespace

extern "C" {

int TCFX_GetLimitedMenuUserInput(std::int32_t* number, int limit) {
  char line[kLine];
  int pos = 0;
  bool refused = false;
  bool any = false;
  for (;;) {
    const int c = read_char();
    if (c == EOF) break;
    any = true;
    if (c == '\n') break;
    if (std::isdigit(c) == 0) {
      TCLILogMessage(100, "Character %c not a digit!", c);
      refused = true;
    }
    // A line longer than the buffer is bad input: its tail is no answer.
    if (pos == kLine - 1) {
      refused = true;
      continue;
    }
    line[pos++] = static_cast<char>(c);
  }
  if (!any) {
    // End of input answers as "0", the menus' way back.
    *number = 0;
    return 0;
  }
  if (refused || pos >= limit) {
    *number = -1;
    TCLILogMessage(100, "Return InputValue=%d", -1);
    return -1;
  }
  if (pos == 0) {
    *number = -1;
    return 0;
  }
  char* copy = static_cast<char*>(CoreZMalloc(pos + 1));
  if (copy == nullptr) return -17;
  std::memcpy(copy, line, static_cast<std::size_t>(pos));
  long long value = 0;
  for (int i = 0; i < pos; ++i)
    if (value <= 0x7FFFFFFF) value = value * 10 + (copy[i] - '0');
  CoreFree(copy);
  // More digits than 32 bits hold is bad input, not a wrapped number.
  *number = value > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(value);
  TCLILogMessage(100, "Return InputValue=%d", *number);
  return value > 0x7FFFFFFF ? -1 : 0;
}

int TCFX_GetMenuUserInput(std::int32_t* choice) { return TCFX_GetLimitedMenuUserInput(choice, 4); }

int TCFX_GetMultipleMenuUserInput(std::int32_t* values, int max, std::int32_t* count) {
  char line[kLine + 1] = {};
  const Line read = read_line(line, kLine);
  if (read.eof) {
    // End of input answers as "0".
    if (max < 1) return -1;
    values[0] = 0;
    *count = 1;
    return 1;
  }
  // A full line at the end of input is as long as one with a newline after it.
  if (read.overlong || read.n >= kLine) {
    tcfxPrint("Too many arguments for the number of devices in this system!\n");
    *count = 0;
    return -1;
  }
  // The newline belongs to the last token.
  const int end = read.n + (read.n < kLine && line[read.n] == '\n' ? 1 : 0);
  int stored = 0;
  for (int i = 0; i < end;) {
    while (i < end && (line[i] == ' ' || line[i] == ',')) ++i;
    if (i >= end) break;
    const int start = i;
    while (i < end && line[i] != ' ' && line[i] != ',') ++i;
    const int length = i - start;
    if (length > 3) return -1;
    char token[4] = {};
    std::memcpy(token, line + start, static_cast<std::size_t>(length));
    const long value = std::strtol(token, nullptr, 10);
    if (value < 0) return -1;
    // Refused before a value would go past the caller's array.
    if (stored >= max) {
      tcfxPrint("Too many arguments for the number of devices in this system!\n");
      *count = 0;
      return -1;
    }
    values[stored++] = static_cast<std::int32_t>(value);
  }
  if (read.n == 0) {
    *count = 0;
    return -1;
  }
  *count = stored;
  return stored;
}

int TCFX_GetEnterKeystroke(void) {
  return (g_enter_keystroke != nullptr ? g_enter_keystroke : built_in_enter_keystroke)();
}

int TCFX_GetStandardUserInput(char* buffer, int size) {
  if (buffer == nullptr || size < 1 || size > kLine) return -1;
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  char line[kLine + 1] = {};
  const Line read = read_line(line, kLine);
  if (read.overlong || read.n >= size) return -1;
  if (read.n == 0) {
    TCLILogMessage(100, "TCFX_GetStandardUserInput:  Nothing entered!");
    return -2;
  }
  clean_up(line, read.n, buffer, false);
  return 0;
}

int TCFX_GetDefaultString(char* buffer, int size, const char* prompt) {
  if (buffer == nullptr || size < 1 || size > kLine) return -1;
  if (prompt != nullptr) std::fputs(prompt, stdout);
  std::fflush(stdout);
  char line[kLine + 1] = {};
  const Line read = read_line(line, kLine);
  if (read.overlong || read.n >= size) return -1;
  if (read.n == 0) return -2;
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  clean_up(line, read.n, buffer, true);
  return 0;
}

int TCFX_GetPasswordString(char* buffer, int size, const char* prompt) {
  if (buffer == nullptr || size < 1 || size > kLine) return -1;
  // Key mode before the prompt shows: a paste that follows it is kept whole.
  const zvcli::KeyAnswer answer;
  if (prompt != nullptr) std::fputs(prompt, stdout);
  std::fflush(stdout);
  // The keys are never logged: this is where switch passwords are typed.
  // Both working buffers are wiped on every way out.
  zv::SecretBuffer<kLine + 1> typed;
  zv::SecretBuffer<kLine + 1> cleaned;
  char* const keys = typed.text;
  int pos = 0;
  int strokes = 0;
  bool ended = false;
  for (;;) {
    int key = zvcli::next_key();
    if (key < 0) break;
    if (key == '\n') {
      ended = true;
      break;
    }
    if (key == '\r' || key == 0x08) {
      // The key after it takes the place of the one before; never before the
      // start.
      if (pos > 0) --pos;
      key = zvcli::next_key();
      if (key < 0) break;
    }
    if (pos >= kLine) pos = 0;
    keys[pos++] = static_cast<char>(key);
    ++strokes;
  }
  if (!ended || strokes == 0) {
    // End of input takes nothing, as Enter alone does.
    TCLILogMessage(100, "Nothing entered - use default.\n");
    return -2;
  }
  if (strokes >= kLine || strokes >= size) return -1;
  char* const text = cleaned.text;
  clean_up(keys, pos, text, true);
  std::memcpy(buffer, text, std::strlen(text) + 1);
  TCLILogMessage(100, "TCFX_GetPasswordString: entry taken");
  return 0;
}

int TCFX_GetFilename(char* buffer, int size) {
  if (buffer == nullptr || size < 1 || size > kLine) return -1;
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  char* line = static_cast<char*>(CoreZMalloc(size + 1));
  char* name = static_cast<char*>(CoreZMalloc(size + 1));
  if (line == nullptr || name == nullptr) {
    TCLILogMessage(100, "TCFX_GetFilename: Unable to allocate memory!");
    CoreFree(line);
    CoreFree(name);
    return -1;
  }
  std::fputs("Enter a file name or Hit <Enter> to abort: ", stdout);
  std::fflush(stdout);
  const Line read = read_line(line, size);
  int rc = 0;
  // A line of size characters fills the buffer without restarting it when
  // input ends right after it; with its terminating zero it would not fit.
  if (read.overlong || read.n >= size) {
    rc = -1;
  } else if (read.n == 0) {
    TCLILogMessage(100, "TCFX_GetFilename: no input.\n\n");
    rc = -2;
  } else {
    clean_up(line, read.n, name, true);
    std::memcpy(buffer, name, std::strlen(name) + 1);
  }
  CoreFree(line);
  CoreFree(name);
  return rc;
}

int TCFX_GetBinaryString(char* buffer, int size) {
  if (buffer == nullptr || size < 1 || size > kLine) return -1;
  const zvcli::KeyAnswer answer;
  char bits[16] = {};
  int entered = 0;
  int counted = 0;
  bool ended = false;
  for (;;) {
    const int key = zvcli::next_key();
    if (key < 0) break;
    if (entered == 8 || key == '\n') {
      ended = true;
      break;
    }
    ++counted;
    if (key == '0' || key == '1') {
      std::printf(key == '0' ? "%d[ ] " : "%d[x] ", entered);
      std::fflush(stdout);
      bits[entered++] = static_cast<char>(key);
    } else {
      flush_input();
    }
  }
  // tcfxPrint ends the line itself.
  tcfxPrint("");
  if (!ended || counted == 0) {
    TCLILogMessage(100, "Nothing entered - use default.\n");
    return -2;
  }
  if (counted >= kLine || counted >= size) return -1;
  if (entered == 8) {
    // The first bit entered is bit 0: last in the text.
    for (int i = 0; i < 8; ++i) buffer[i] = bits[7 - i];
    buffer[8] = '\0';
  } else {
    buffer[0] = '\0';
  }
  return 0;
}

int TCFX_GetDefaultMenuUserInput(std::int32_t* number, std::int32_t fallback, int limit) {
  char digits[kLine];
  int stored = 0;
  int typed = 0;
  bool refused = false;
  bool only_zeros = true;
  int zeros = 0;
  for (;;) {
    const int c = read_char();
    if (c == EOF || c == '\n') break;
    ++typed;
    if (std::isdigit(c) == 0) {
      TCLILogMessage(100, "Character %c not a digit.\n", c);
      refused = true;
      continue;
    }
    if (c == '0' && only_zeros) {
      if (zeros >= 2) continue;
      ++zeros;
    } else if (c != '0') {
      only_zeros = false;
    }
    // More digits than the buffer holds are bad input, never their tail.
    if (stored == kLine - 1) {
      refused = true;
      continue;
    }
    digits[stored++] = static_cast<char>(c);
  }
  if (typed == 0) {
    *number = fallback;
    return 0;
  }
  if (refused || stored >= limit) {
    *number = -1;
    return -1;
  }
  char* copy = static_cast<char*>(CoreZMalloc(stored + 1));
  if (copy == nullptr) return -17;
  long long value = 0;
  std::memcpy(copy, digits, static_cast<std::size_t>(stored));
  for (int i = 0; i < stored; ++i)
    if (value <= 0x7FFFFFFF) value = value * 10 + (copy[i] - '0');
  CoreFree(copy);
  if (value > 0x7FFFFFFF) {
    *number = -1;
    return -1;
  }
  *number = static_cast<std::int32_t>(value);
  TCLILogMessage(100, "Return InputValue=%d", *number);
  return 0;
}

int TCFX_GetDefaultMenuUserInputFloat(float* number, float fallback, int limit) {
  char text[kLine];
  int stored = 0;
  int typed = 0;
  bool refused = false;
  bool point = false;
  bool digit = false;
  bool only_zeros = true;
  int zeros = 0;
  for (;;) {
    const int c = read_char();
    if (c == EOF || c == '\n') break;
    ++typed;
    if (c == '.') {
      if (point) {
        TCLILogMessage(100, "Found more than 1 character '%c'.\n", c);
        refused = true;
        continue;
      }
      point = true;
    } else if (std::isdigit(c) != 0) {
      digit = true;
      if (!point && only_zeros && c == '0') {
        if (zeros >= 2) continue;
        ++zeros;
      } else if (c != '0') {
        only_zeros = false;
      }
    } else {
      TCLILogMessage(100, "Character %c not a digit.\n", c);
      refused = true;
      continue;
    }
    if (stored == kLine - 1) {
      refused = true;
      continue;
    }
    text[stored++] = static_cast<char>(c);
  }
  if (typed == 0) {
    *number = fallback;
    return -3;
  }
  if (refused || stored >= limit) {
    *number = -1.0F;
    return -1;
  }
  if (!digit) {
    *number = fallback;
    return 0;
  }
  char* copy = static_cast<char*>(CoreZMalloc(stored + 1));
  if (copy == nullptr) return -17;
  std::memcpy(copy, text, static_cast<std::size_t>(stored));
  *number = std::strtof(copy, nullptr);
  CoreFree(copy);
  return 0;
}

int TCFX_GetDefaultMenuUserHexInput(std::uint32_t* number, std::uint32_t fallback, int limit) {
  char digits[kLine];
  // The digits are kept in this buffer: a larger limit must not let a long
  // line be read past it.
  if (limit > kLine) limit = kLine;
  int typed = 0;
  bool refused = false;
  for (;;) {
    const int c = read_char();
    if (c == EOF || c == '\n') break;
    if (std::isxdigit(c) == 0) {
      TCLILogMessage(100, "Character %c not a digit.\n", c);
      refused = true;
    }
    if (typed < kLine - 1) digits[typed] = static_cast<char>(c);
    ++typed;
  }
  if (refused || typed >= limit) {
    *number = 0xFFFFFFFFU;
    return -1;
  }
  if (typed == 0) {
    *number = fallback;
    return 0;
  }
  char* copy = static_cast<char*>(CoreZMalloc(typed + 1));
  if (copy == nullptr) return -17;
  std::memcpy(copy, digits, static_cast<std::size_t>(typed));
  unsigned long long value = 0;
  for (int i = 0; i < typed && value <= 0xFFFFFFFFULL; ++i) {
    const int c = std::tolower(static_cast<unsigned char>(copy[i]));
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  CoreFree(copy);
  // Zero, or more than 32 bits, is refused.
  if (value == 0 || value > 0xFFFFFFFFULL) {
    *number = 0xFFFFFFFFU;
    return -1;
  }
  *number = static_cast<std::uint32_t>(value);
  return 0;
}

int GetConfirmation(const char* question) {
  static const char* const kLabels[] = {"", "Yes", "No"};
  for (;;) {
    zvmenus::show_standard(question, kLabels, 3);
    std::int32_t choice = -1;
    if (TCFX_GetMenuUserInput(&choice) == -1) continue;
    if (choice == 0 || choice == 1 || choice == 2) return choice;
  }
}

int PromptXMLFormatType(const char* title) {
  static const char* const kLabels[] = {"", "Save As XML Format 1 (Legacy)", "Save As XML Format 2",
                                        "Return to Previous Menu"};
  for (;;) {
    zvmenus::show_standard(title, kLabels, 4);
    std::int32_t choice = -1;
    if (TCFX_GetMenuUserInput(&choice) == -1) continue;
    switch (choice) {
      case 1:
      case 2: return choice;
      case 3: return -5;
      case 0: return -3;
      default: break;
    }
  }
}

}  // extern "C"

namespace zvcli {

EnterKeystroke set_enter_keystroke(EnterKeystroke call) { return std::exchange(g_enter_keystroke, call); }

}  // namespace zvcli
