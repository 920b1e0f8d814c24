/*
 * Registers one exit handler that removes a fixed list of semaphore sets, in the registering
 * process only.
 */
#include "sysv_sets.h"

#include <unistd.h>

#include <cstdlib>

namespace zvtest {
namespace {

pid_t g_registered_in = 0;

void remove_fc_semaphores() {
  if (getpid() != g_registered_in) return;
  remove_semaphores({0x33D, 0x3D4, 0x333, 0x3DA});
}

}  // namespace

void remove_fc_semaphores_at_exit() {
  // A child of a process that asked inherits its pid here and registers nothing.
  if (g_registered_in != 0) return;
  if (std::atexit(remove_fc_semaphores) == 0) g_registered_in = getpid();
}

}  // namespace zvtest
