// A signal that ends a command line of the engine is a request: the step
// under way (a driver request, a file being written) runs to its end, and the
// engine honours the request at its next step, removing what the command
// made but did not finish, and ends by the signal.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "osd.h"
#include "port_ops.h"
#include "zv/interrupt.h"

namespace {

// A prompt waiting on the console ends as at the end of its input, so the
// engine reaches its next step instead of waiting for an answer no one is
// going to give. Only calls safe in a signal handler.
void end_console_input(int) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  dup2(fd, STDIN_FILENO);
  close(fd);
}

// Whether the command has changed an adapter.
std::atomic<bool> g_changed{false};

}  // namespace

namespace tcix {

void interrupts_install() {
  zv::interrupt_install({SIGINT, SIGTERM, SIGHUP}, end_console_input);
  // A wait for the device library's lock, which another process may hold
  // for long (a firmware update), ends at a request as every other step
  // before the command's first change does.
  SetiSDMLockWaitCheck([] {
    if (!g_changed.load()) honour_interrupt();
  });
}

bool interrupted() { return zv::interrupt_pending() != 0; }

void honour_interrupt() {
  const int signal = zv::interrupt_pending();
  if (signal == 0) return;
  // What the command printed so far is not lost with the process.
  std::fflush(nullptr);
  zv::end_by_signal(signal);
}

void begin_change() {
  if (!g_changed.load()) honour_interrupt();
  g_changed = true;
}

void finish_command(bool interactive) {
  if (interactive || !g_changed.load()) honour_interrupt();
}

}  // namespace tcix
