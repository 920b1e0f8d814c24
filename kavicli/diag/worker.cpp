#include "diag/worker.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "diag/diagstate.h"
#include "zv/interrupt.h"
#include "zv/runner.h"

namespace zvdiag {
namespace {

int create_thread(pthread_t* thread, void* (*body)(void*), void* argument) {
  return pthread_create(thread, nullptr, body, argument);
}

ThreadCreate g_create = create_thread;

// A failed poll (standard input closed) is no key, as is end of input: a
// script's input that ran out must not turn every wait into a spin. Both
// are told apart from a key not yet typed, for the loops only a key ends.
int command_line_hit() {
  const int n = kbhit();
  return n < 0 ? -1 : n > 0 ? 1 : 0;
}
int command_line_get() {
  unsigned char c = 0;
  ssize_t n;
  do {
    n = read(STDIN_FILENO, &c, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? c : -1;
}
void command_line_discard() { tcflush(STDIN_FILENO, TCIFLUSH); }

constexpr KeySource kCommandLine = {command_line_hit, command_line_get, command_line_discard};
KeySource g_keys = kCommandLine;

int standard_input_terminal() { return isatty(STDIN_FILENO) == 1 ? 1 : 0; }
TerminalCheck g_terminal = standard_input_terminal;

// The hand-over between the starter and its worker. The starter waits for
// done under the mutex, so a loop that ends before the starter begins to
// wait is not missed, and joins the worker before the mutex and condition
// are destroyed.
struct Handover {
  Loop loop;
  SDMDevice* device;
  bool done;
  int result;
};

void* worker_body(void* argument) {
  auto* h = static_cast<Handover*>(argument);
  h->result = h->loop(h->device);
  pthread_mutex_lock(&g_mainWaitConditionMutex);
  h->done = true;
  pthread_cond_broadcast(&g_mainWaitCondition);
  pthread_mutex_unlock(&g_mainWaitConditionMutex);
  return nullptr;
}

}  // namespace

int run_on_worker(const char* starter, Loop loop, SDMDevice* device, bool diagnostics, int* loop_result) {
  const int saved = get_terminfo();
  TCLILogMessage(100, "%s: get_terminfo() returns %d", starter, saved);
  if (saved != 0) TCLILogMessage(2, "%s: Unable to get terminal attribute!", starter);
  pthread_mutex_init(&g_mainWaitConditionMutex, nullptr);
  pthread_cond_init(&g_mainWaitCondition, nullptr);
  if (diagnostics) g_DiagState = kDiagStarting;

  Handover h{loop, device, false, 115};
  const int rc = g_create(&g_coreLoopThreadHandle, worker_body, &h);
  if (rc == 0)
    TCLILogMessage(100, "%s: pthread_create OK.", starter);
  else if (rc == 11)
    TCLILogMessage(100, "%s: pthread_create failed (%d) (insufficient resources)", starter, rc);
  else if (rc == 22)
    TCLILogMessage(100, "%s: pthread_create failed (%d) (invalid arguments)", starter, rc);
  else
    TCLILogMessage(100, "%s: pthread_create failed (%d) (unknown error)", starter, rc);

  // Without a thread nothing would ever wake the starter.
  if (rc == 0) {
    pthread_mutex_lock(&g_mainWaitConditionMutex);
    while (!h.done) pthread_cond_wait(&g_mainWaitCondition, &g_mainWaitConditionMutex);
    pthread_mutex_unlock(&g_mainWaitConditionMutex);
    TCLILogMessage(100, "%s: mutex_unlock!", starter);
    pthread_join(g_coreLoopThreadHandle, nullptr);
    // Joined: nobody may join it again.
    g_coreLoopThreadHandle = pthread_t{};
  }
  pthread_cond_destroy(&g_mainWaitCondition);
  TCLILogMessage(100, "%s: cond_destroy!", starter);
  pthread_mutex_destroy(&g_mainWaitConditionMutex);
  TCLILogMessage(100, "%s: mutex destroyed!", starter);
  if (restore_terminfo() != 0) {
    TCLILogMessage(2, "%s: Unable to restore terminal attribute!", starter);
    restore_line_mode();
  }
  if (loop_result != nullptr) *loop_result = h.result;
  return rc == 0 ? 0 : 115;
}

ThreadCreate set_thread_create(ThreadCreate create) {
  return std::exchange(g_create, create != nullptr ? create : create_thread);
}

const KeySource& key_source() { return g_keys; }

KeySource set_key_source(const KeySource* source) {
  const KeySource previous = g_keys;
  g_keys = source != nullptr ? *source : kCommandLine;
  return previous;
}

int next_key() {
  const int waiting = g_keys.hit();
  if (waiting < 0) return kInputEnded;
  if (waiting == 0) return -1;
  const int key = g_keys.get();
  if (key < 0) return kInputEnded;
  g_keys.discard();
  return key;
}

void pause_between_passes(int seconds) {
  // A second at a time: the signal may have reached another thread, so this
  // one's sleep is not cut short by it.
  for (int s = 0; s < seconds && zv::interrupt_pending() == 0; ++s) OSSSleep(1);
}

void restore_line_mode() {
  // Only a terminal has a line mode; on a pipe the program would only write
  // its complaint beside the command's own output.
  if (g_terminal() == 0) return;
  // An absolute path and no shell: the caller's PATH picks no other program.
  zv::run_command({"/bin/stty", "icanon", "echo"});
}

TerminalCheck set_terminal_check(TerminalCheck check) {
  return std::exchange(g_terminal, check != nullptr ? check : standard_input_terminal);
}

}  // namespace zvdiag
