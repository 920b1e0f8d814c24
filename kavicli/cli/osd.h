#pragma once
// The engine's terminal layer, all on standard input: the saved attributes,
// raw, cbreak and cooked modes, the keystroke readers and the screen clear.
#include <termios.h>

#include <cstdint>

#ifndef ZV_PRINTF
#define ZV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

extern "C" {

// The attributes in use and the ones saved by the last get_terminfo,
// set_tty_raw or getkey.
extern struct termios termattr;
extern struct termios save_termattr;
// 0 cooked, 1 raw, 2 cbreak.
extern std::int32_t ttystate;
// The descriptor whose attributes were changed; -1 until the first change.
extern std::int32_t ttysavefd;

// Save and restore the attributes of standard input; 0, or -1.
int get_terminfo(void);
int restore_terminfo(void);
// Raw saves the attributes first; cbreak does not. Cooked puts the saved ones
// back when in raw or cbreak mode. 0, or -1.
int set_tty_raw(void);
int set_tty_cbreak(void);
int set_tty_cooked(void);
// 1 when a key waits on standard input, 0 when none, -1 when the poll fails
// (callers stop their loop on it).
int kbhit(void);
// One byte without waiting for a line; 0 when none was read.
int kb_getc(void);
// One byte, polled every 20 ms until it comes; 0 after a read error or at
// the end of a non-terminal input.
int kb_getc_w(void);
// One character without echo, line editing or signal keys; -1 when the
// terminal cannot be set up or nothing can be read.
int getkey(void);
// Writes the clear sequence to standard output; 0, or -1 on a write error.
int OSD_ClearScreen(void);
// Formats into a 512-byte buffer (at most 511 characters) and writes the text
// as it is to standard output; returns its length.
int ZV_Unicode_StdPrint(const char* format, ...) ZV_PRINTF(1, 2);
// The terminal layer's failure reports: silent, returns 0.
int ZV_Unicode_DBGPrint(const char* format, ...) ZV_PRINTF(1, 2);

}  // extern "C"

namespace zvcli {

// Where the keystroke prompts read their keys: getkey unless a test puts a
// scripted source in place. Returns the previous one; null puts getkey back.
using KeySource = int (*)(void);
KeySource set_key_source(KeySource source);
int next_key();

// One answer typed key by key (a password, a bit string): while it lives,
// standard input stays without echo, line editing and signal keys, and
// getkey reads keys as they come, so a pasted answer arrives whole. What was
// typed before it starts is dropped, once. Does nothing when standard input
// is no terminal; the attributes are put back when it ends.
class KeyAnswer {
 public:
  KeyAnswer();
  ~KeyAnswer();
  KeyAnswer(const KeyAnswer&) = delete;
  KeyAnswer& operator=(const KeyAnswer&) = delete;

 private:
  struct termios saved_ {};
  bool active_ = false;
};

}  // namespace zvcli
