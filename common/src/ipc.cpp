#include "zv/ipc.h"

#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace zv {

key_t ipc_key(key_t base) {
  const char* s = std::getenv("ZV_IPC_KEY_OFFSET");
  if (s == nullptr || *s == '\0') return base;
  long long off = std::strtoll(s, nullptr, 0);
  // Keys are 32-bit; wrap the sum the way the kernel would see it.
  return static_cast<key_t>(static_cast<unsigned int>(base) + static_cast<unsigned int>(off));
}

namespace {

union semun {
  int val;
  semid_ds* buf;
  unsigned short* array;
};

// A live maker sets its set up within microseconds, signals held off: this
// bound is real time, whatever the sleep scale, so a test's scale of 0
// cannot mistake a maker at work for a dead one.
constexpr int kSetupPolls = 50;
constexpr long kSetupPollNs = 2 * 1000 * 1000;

enum class Found { ready, never_set_up, gone };

Found await_setup(int id) {
  for (int i = 0; i < kSetupPolls; ++i) {
    semid_ds ds{};
    semun arg{};
    arg.buf = &ds;
    if (semctl(id, 0, IPC_STAT, arg) != 0) return Found::gone;
    if (ds.sem_otime != 0) return Found::ready;
    // A signal does not cut the pause short: the polls stay as long.
    timespec pause{0, kSetupPollNs};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return Found::never_set_up;
}

// Makes and sets up a new set; -1 with errno EEXIST when another process
// made one first.
int make_set(key_t key, int nsems, int mode, const unsigned short* values) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  int id = semget(key, nsems, mode | IPC_CREAT | IPC_EXCL);
  int err = errno;
  if (id >= 0) {
    // A writable copy: the 32-bit emulator the tests run under refuses to
    // set a set's values from read-only memory.
    std::vector<unsigned short> copy(values, values + nsems);
    semun arg{};
    arg.array = copy.data();
    // Adding and taking back one in a single call changes no value but
    // stamps the operation time that tells everyone else the set is ready.
    sembuf stamp[2] = {{0, 1, 0}, {0, -1, 0}};
    if (semctl(id, 0, SETALL, arg) != 0 || semop(id, stamp, 2) != 0) {
      err = errno;
      semctl(id, 0, IPC_RMID);
      id = -1;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = err;
  return id;
}

}  // namespace

int sem_open_initialised(key_t key, int nsems, int mode, const unsigned short* values) {
  if (nsems <= 0 || values == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // A few rounds: a set removed or made by another process between our
  // look and our create is found in the next.
  for (int round = 0; round < 4; ++round) {
    int id = semget(key, 0, mode);
    if (id >= 0) {
      switch (await_setup(id)) {
        case Found::ready: return id;
        case Found::never_set_up: semctl(id, 0, IPC_RMID); continue;
        case Found::gone: continue;
      }
    }
    if (errno != ENOENT) return -1;
    id = make_set(key, nsems, mode, values);
    if (id >= 0) return id;
    if (errno != EEXIST && errno != EIDRM && errno != EINVAL) return -1;
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace zv
