// The terminal layer. Every function works on descriptor 0; failures are
// reported through the silent debug print and answered with -1.
#include "cli/osd.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/interruption.h"
#include "zv/clock.h"
#include "core/logmessage.h"

extern "C" {

struct termios termattr;
struct termios save_termattr;
std::int32_t ttystate = 0;
std::int32_t ttysavefd = -1;

int ZV_Unicode_DBGPrint(const char*, ...) { return 0; }

int ZV_Unicode_StdPrint(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return 0;
  const int length = n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1;
  std::fwrite(text, 1, static_cast<std::size_t>(length), stdout);
  return length;
}

int get_terminfo(void) {
  const int rc = tcgetattr(0, &termattr);
  if (rc < 0) {
    ZV_Unicode_DBGPrint("get_terminfo: return %d for fildes=%d\n", rc, 0);
    return -1;
  }
  save_termattr = termattr;
  return 0;
}

int restore_terminfo(void) { return tcsetattr(0, TCSANOW, &save_termattr) < 0 ? -1 : 0; }

int set_tty_raw(void) {
  const int rc = tcgetattr(0, &termattr);
  if (rc < 0) {
    ZV_Unicode_DBGPrint("tcgetattr() returned %d for fildes=%d\n", rc, 0);
    return -1;
  }
  save_termattr = termattr;
  termattr.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  termattr.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  termattr.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  termattr.c_cflag |= CS8;
  termattr.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  termattr.c_cc[VMIN] = 1;
  termattr.c_cc[VTIME] = 0;
  const int set = tcsetattr(0, TCSANOW, &termattr);
  if (set < 0) {
    ZV_Unicode_DBGPrint("tcsetattr() returned %d for fildes=%d\n", set, 0);
    return -1;
  }
  ttystate = 1;
  ttysavefd = 0;
  return 0;
}

int set_tty_cbreak(void) {
  const int rc = tcgetattr(0, &termattr);
  if (rc < 0) {
    ZV_Unicode_DBGPrint("tcgetattr() returned %d for fildes=%d\n", rc, 0);
    return -1;
  }
  termattr.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  termattr.c_cc[VMIN] = 1;
  termattr.c_cc[VTIME] = 0;
  const int set = tcsetattr(0, TCSANOW, &termattr);
  if (set < 0) {
    ZV_Unicode_DBGPrint("tcsetattr() returned %d for fildes=%d\n", set, 0);
    return -1;
  }
  ttystate = 2;
  ttysavefd = 0;
  return 0;
}

int set_tty_cooked(void) {
  if (ttystate != 1 && ttystate != 2) return 0;
  if (tcsetattr(0, TCSAFLUSH, &save_termattr) < 0) return -1;
  ttystate = 0;
  return 0;
}

int kbhit(void) {
  set_tty_cbreak();
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(0, &ready);
  struct timeval none = {0, 0};
  const int n = select(1, &ready, nullptr, nullptr, &none);
  if (n < 0) {
    // A library inside a management host must not end the process: the
    // callers stop polling on -1.
    TCLILogMessage(2, "select() failed in kbhit()\n");
    return -1;
  }
  return n;
}

int kb_getc(void) {
  unsigned char c = 0;
  return read(0, &c, 1) == 1 ? c : 0;
}

int kb_getc_w(void) {
  unsigned char c = 0;
  for (;;) {
    zv::sleep_ms(20);
    zvcli::honour_interrupt();
    const ssize_t n = read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return 0;
    // A file or pipe at its end never gives another byte.
    if (n == 0 && isatty(0) == 0) return 0;
  }
}

namespace {
// Set while a prompt holds key mode for a whole answer (zvcli::KeyAnswer).
bool g_answer_keys = false;

int read_one_key() {
  unsigned char c = 0;
  ssize_t n;
  do {
    zvcli::await_input();
    n = read(0, &c, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? c : -1;
}
}  // namespace

int getkey(void) {
  // Inside an answer the terminal is already in key mode; switching back and
  // forth (with its flush) between keys would drop what was pasted.
  if (g_answer_keys) return read_one_key();
  struct termios original;
  const int rc = tcgetattr(0, &original);
  if (rc < 0) {
    ZV_Unicode_DBGPrint("get_terminfo: return %d for fildes=%d\n", rc, 0);
    return -1;
  }
  save_termattr = original;
  struct termios keyed = original;
  keyed.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
  keyed.c_cc[VMIN] = 1;
  keyed.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSAFLUSH, &keyed) < 0) {
    std::perror("getkey: can't change original settings");
    return -1;
  }
  const int key = read_one_key();
  if (tcsetattr(0, TCSAFLUSH, &original) < 0) {
    std::perror("getkey: can't reset original settings");
    return -1;
  }
  return key;
}

int OSD_ClearScreen(void) {
  // The sequence itself rather than a program found through PATH.
  static constexpr char kClear[] = "\033[H\033[2J";
  if (std::fwrite(kClear, 1, sizeof kClear - 1, stdout) != sizeof kClear - 1) return -1;
  return std::fflush(stdout) == 0 ? 0 : -1;
}

}  // extern "C"

namespace zvcli {

namespace {
KeySource g_key_source = nullptr;
}

KeySource set_key_source(KeySource source) { return std::exchange(g_key_source, source); }

KeyAnswer::KeyAnswer() {
  if (g_answer_keys || isatty(0) == 0 || tcgetattr(0, &saved_) < 0) return;
  struct termios keyed = saved_;
  keyed.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
  keyed.c_cc[VMIN] = 1;
  keyed.c_cc[VTIME] = 0;
  // The one flush of the answer: what was typed before the prompt is dropped.
  if (tcsetattr(0, TCSAFLUSH, &keyed) < 0) return;
  save_termattr = saved_;
  active_ = true;
  g_answer_keys = true;
}

KeyAnswer::~KeyAnswer() {
  if (!active_) return;
  g_answer_keys = false;
  tcsetattr(0, TCSANOW, &saved_);
}

int next_key() { return g_key_source != nullptr ? g_key_source() : getkey(); }

}  // namespace zvcli
