#pragma once
// A request held on its way: the process that makes the chosen call stops
// there, before the driver answers it, until the test lets it go. A test
// puts another process's work between two steps of the first one this way,
// without timing. The hold is kept with the faults in the state directory,
// so it catches the call whichever process of the host makes it.
#include <cstdint>
#include <string>

#include "zvsim/faults.h"

namespace zvsim {

class Hold {
 public:
  // Holds the call of r that comes after `after` further calls, which are
  // answered as usual.
  explicit Hold(const Request& r, std::uint32_t after = 0);
  // Forgets the hold, and lets a process go that reached it.
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  // Waits until a process has made the call and stopped at it.
  void reached();
  // Lets that process go on: its call is then answered as usual.
  void release();

 private:
  Request request_;
  std::string reached_path_;
  std::string release_path_;
  bool reached_ = false;
  bool released_ = false;
};

}  // namespace zvsim
