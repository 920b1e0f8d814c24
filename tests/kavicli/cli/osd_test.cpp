// The terminal layer: key reads under a pseudo-terminal, the modes, the key
// polling without a terminal and the screen clear.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/osd.h"
#include "scripted_console.h"
#include "tempdir.h"

namespace {

// Compares the four flag words and the control characters, which is where raw and cbreak modes
// differ from cooked. Line speeds are left out.
bool same_modes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The lambda runs on the pseudo-terminal and reports through its return value, with a different
// number for each failure, so rc tells which step went wrong.
TEST(TerminalKeys, GetkeyTakesOneKeyWithoutEnterAndPutsTheTerminalBack) {
  std::string shown;
  const int rc = zvtest::run_in_pty(
      [] {
        termios before{};
        termios after{};
        tcgetattr(0, &before);
        // The input is a "q" with no newline. If line mode were left on, this read would wait for
        // an Enter that never comes.
        const int key = getkey();
        tcgetattr(0, &after);
        if (key != 'q') return 2;
        return same_modes(before, after) ? 0 : 3;
      },
      "q", &shown);
  EXPECT_EQ(rc, 0);
  // Typed without echo.
  EXPECT_EQ(shown.find('q'), std::string::npos) << shown;
}

TEST(TerminalKeys, RawAndCbreakModesAndBackToCooked) {
  const int rc = zvtest::run_in_pty(
      [] {
        termios before{};
        tcgetattr(0, &before);
        // Cooked in state 0 changes nothing.
        if (ttystate != 0 || set_tty_cooked() != 0) return 2;
        // ttystate is 0 for cooked, 1 for raw and 2 for cbreak, and ttysavefd holds the descriptor
        // whose modes were changed, here standard input.
        if (set_tty_raw() != 0 || ttystate != 1 || ttysavefd != 0) return 3;
        termios raw{};
        tcgetattr(0, &raw);
        if ((raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) != 0 || (raw.c_oflag & OPOST) != 0) return 4;
        if (set_tty_cooked() != 0 || ttystate != 0) return 5;
        termios back{};
        tcgetattr(0, &back);
        if (!same_modes(before, back)) return 6;
        if (set_tty_cbreak() != 0 || ttystate != 2) return 7;
        termios cbreak{};
        tcgetattr(0, &cbreak);
        // Cbreak drops echo and line mode as raw does but keeps ISIG, so the interrupt key still
        // raises its signal.
        if ((cbreak.c_lflag & (ECHO | ICANON)) != 0 || (cbreak.c_lflag & ISIG) == 0) return 8;
        if (set_tty_cooked() != 0) return 9;
        // Saved and restored as a pair.
        if (get_terminfo() != 0 || restore_terminfo() != 0) return 10;
        tcgetattr(0, &back);
        return same_modes(before, back) ? 0 : 11;
      },
      "", nullptr);
  EXPECT_EQ(rc, 0);
}

TEST(TerminalKeys, WithoutATerminalTheCallsFailAndReturn) {
  zvtest::ScriptedConsole console("ab");
  // The call has to fail before it reads anything: kb_getc below still expects the 'a'.
  EXPECT_EQ(getkey(), -1);
  EXPECT_EQ(get_terminfo(), -1);
  EXPECT_EQ(set_tty_raw(), -1);
  EXPECT_EQ(set_tty_cbreak(), -1);
  // A file always has its byte ready; then the end gives nothing.
  EXPECT_EQ(kbhit(), 1);
  EXPECT_EQ(kb_getc(), 'a');
  EXPECT_EQ(kb_getc_w(), 'b');
  // At the end of the input even the waiting read returns 0, so a caller fed from a file does not
  // hang.
  EXPECT_EQ(kb_getc_w(), 0);
  EXPECT_EQ(kb_getc(), 0);
}

TEST(TerminalKeys, KbhitWithStandardInputClosedAnswersMinusOne) {
  const int saved = dup(0);
  close(0);
  const int rc = kbhit();
  // Standard input is put back before the result is checked, since a file opened while descriptor
  // 0 is free would be given that number.
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(rc, -1);
}

TEST(Screen, ClearWritesTheSequenceAndRunsNothing) {
  zvtest::TempDir dir("clear");
  const std::string mark = dir.file("ran");
  // A decoy "clear" goes first in PATH and leaves a mark file when it runs. If the screen were
  // cleared by starting that program, the mark would exist at the end.
  zvtest::write_file(dir.file("clear"), "#!/bin/sh\ntouch " + mark + "\n");
  chmod(dir.file("clear").c_str(), 0755);
  const char* old_path = std::getenv("PATH");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old_path != nullptr ? old_path : "";
  setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
  std::string shown;
  {
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(OSD_ClearScreen(), 0);
    shown = console.output();
  }
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(shown, "\033[H\033[2J");
  EXPECT_NE(access(mark.c_str(), F_OK), 0);
}

TEST(Screen, StdPrintIsBoundedAndNotFormattedTwice) {
  zvtest::ScriptedConsole console("");
  // The text is 10 characters long, counting its own "%s". A second round of formatting would take
  // that "%s" as a conversion with no argument behind it.
  EXPECT_EQ(ZV_Unicode_StdPrint("%s", "100%s done"), 10);
  // 700 characters are cut to 511, and the result is the count after the cut.
  EXPECT_EQ(ZV_Unicode_StdPrint("%s", std::string(700, 'w').c_str()), 511);
  // The debug print writes nothing here: the output checked below holds just the two texts before
  // it.
  EXPECT_EQ(ZV_Unicode_DBGPrint("%d", 1), 0);
  EXPECT_EQ(console.output(), "100%s done" + std::string(511, 'w'));
}

}  // namespace
