// Held calls. The held process and the test meet at two FIFOs of the state
// directory: the held one opens the first to say it has arrived (the open
// waits for the test to listen), then waits on the second until the test
// opens and closes it. Nothing is timed.
#include "zvsim/holds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "faults_internal.h"
#include "json_state.h"
#include "zvsim/state.h"

namespace zvsim {
namespace {

using json = nlohmann::json;

// The FIFO of a request's hold: its key with every character but letters
// and digits made '_'.
std::string fifo_path(const Request& r, const char* end) {
  std::string name = r.key();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return state_dir() + "/hold-" + name + end;
}

int open_waiting(const std::string& path, int flags) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

void make_fifo(const std::string& path) {
  ::unlink(path.c_str());
  if (::mkfifo(path.c_str(), 0600) != 0) throw StateError(path + ": cannot make the FIFO: " + std::strerror(errno));
}

}  // namespace

namespace detail {

void wait_if_held(const Request& r, const json& hold, std::uint64_t n) {
  auto at = hold.find("at");
  if (at == hold.end() || !at->is_number_unsigned() || at->get<std::uint64_t>() != n) return;
  // Arrived: the open returns once the test listens.
  if (const int fd = open_waiting(fifo_path(r, ".reached"), O_WRONLY); fd >= 0) {
    const char arrived = 'h';
    while (::write(fd, &arrived, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
  }
  // Held until the test opens and closes its end.
  if (const int fd = open_waiting(fifo_path(r, ".release"), O_RDONLY); fd >= 0) {
    char c;
    while (::read(fd, &c, 1) > 0 || errno == EINTR) {
    }
    ::close(fd);
  }
}

}  // namespace detail

Hold::Hold(const Request& r, std::uint32_t after)
    : request_(r), reached_path_(fifo_path(r, ".reached")), release_path_(fifo_path(r, ".release")) {
  make_fifo(reached_path_);
  make_fifo(release_path_);
  detail::JsonState state("faults");
  state.data()["holds"][r.key()] = json{{"at", Faults::calls(r) + after + 1}};
  state.save();
}

Hold::~Hold() {
  try {
    detail::JsonState state("faults");
    if (state.view().contains("holds")) {
      state.data()["holds"].erase(request_.key());
      state.save();
    }
  } catch (...) {
  }
  if (reached_ && !released_) release();
  ::unlink(reached_path_.c_str());
  ::unlink(release_path_.c_str());
}

void Hold::reached() {
  if (reached_) return;
  const int fd = open_waiting(reached_path_, O_RDONLY);
  if (fd < 0) throw StateError(reached_path_ + ": cannot open: " + std::strerror(errno));
  char c;
  while (::read(fd, &c, 1) < 0 && errno == EINTR) {
  }
  ::close(fd);
  reached_ = true;
}

void Hold::release() {
  if (released_) return;
  // The open returns once the held process waits on its end; the close
  // lets it go.
  const int fd = open_waiting(release_path_, O_WRONLY);
  if (fd >= 0) ::close(fd);
  released_ = true;
}

}  // namespace zvsim
