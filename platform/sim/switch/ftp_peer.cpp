/*
 * Serves FTP on port 21 of a free loopback address from one background thread, with knobs that
 * bend its replies and data connections. Clients are served one at a time: run accepts, session
 * splits the input into lines, and command answers each and connects out to the address the client
 * gave with PORT. Knobs, files and log are shared with the owner's calls under one mutex, while
 * the connection fields belong to the thread. The constructor starts the thread last, and the
 * destructor wakes and joins it before closing the descriptors.
 */
#include "zvsim/ftp_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zvsim {
namespace {

constexpr std::uint16_t kFtpPort = 21;

// Address and port are in host order. Returns a bound socket that neither listens nor is
// connected, or -1; port 0 lets the system choose, as the data connections do.
int ftp_bind(std::uint32_t addr, std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Bounds each blocking call to 5 seconds, so a client that stalls cannot hold the thread, and with
// it the destructor's join, forever.
void ftp_timeouts(int fd) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE.
bool ftp_send_all(int fd, const void* data, std::size_t len) {
  const auto* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

struct FtpPeer::State {
  FtpKnobs knobs;
  // Guards knobs, log and files. The address, listener and wake pipe need no lock because they are
  // set before the thread starts.
  mutable std::mutex mutex;
  mutable std::condition_variable logged;
  std::vector<std::string> log;
  std::map<std::string, std::vector<std::uint8_t>> files;
  int index = 0;
  std::uint32_t addr = 0;
  int listener = -1;
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};
  std::thread thread;

  // Per control connection.
  int control = -1;
  // Meaningful only while have_port is true.
  sockaddr_in data_to{};
  bool have_port = false;
  bool logged_in = false;
  std::string user;

  void note(std::string e) {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(std::move(e));
    logged.notify_all();
  }
  // Returns a copy so that the lock is not held during network calls, which may block for seconds.
  FtpKnobs current() const {
    std::lock_guard<std::mutex> lock(mutex);
    return knobs;
  }
  bool say(const std::string& line) {
    const std::string text = line + "\r\n";
    if (!current().byte_per_write) return ftp_send_all(control, text.data(), text.size());
    for (char ch : text) {
      if (!ftp_send_all(control, &ch, 1)) return false;
    }
    return true;
  }
  int open_data();
  int open_data_from(std::uint32_t from);
  // Sends no line end and ignores byte_per_write.
  bool say_partial(const std::string& text) { return ftp_send_all(control, text.data(), text.size()); }
  void command(const std::string& line, bool& quit);
  void session();
  void run();
};

int FtpPeer::State::open_data() {
  std::uint32_t from = addr;
  if (current().data_from_other_address) from = (127u << 24) | static_cast<std::uint32_t>(index == 254 ? 253 : index + 1);
  return open_data_from(from);
}

// The timeouts are set before connect so that they bound it too. The caller owns the returned
// descriptor.
int FtpPeer::State::open_data_from(std::uint32_t from) {
  int fd = ftp_bind(from, 0);
  if (fd < 0) return -1;
  ftp_timeouts(fd);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&data_to), sizeof data_to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void FtpPeer::State::command(const std::string& line, bool& quit) {
  const std::size_t sp = line.find(' ');
  // Without a space, sp is npos and the whole line becomes the verb, with an empty argument.
  std::string verb = line.substr(0, sp);
  const std::string arg = sp == std::string::npos ? "" : line.substr(sp + 1);
  for (char& ch : verb) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  // The password is kept out of the log, which the owner can read.
  note(verb == "PASS" ? "PASS ****" : line);
  // One snapshot serves the whole command, so a knob changed during a transfer does not alter its
  // course, except for byte_per_write, which say reads afresh.
  const FtpKnobs k = current();
  if (verb == "USER") {
    user = arg;
    if (k.user_logs_in && arg == k.user) {
      logged_in = true;
      say("230 User logged in");
    } else {
      // A wrong user name gets the same answer as a right one; it is refused only at PASS.
      say("331 Password required for " + arg);
    }
  } else if (verb == "PASS") {
    // The order matters: pass_again answers before anything is checked, and need_account applies
    // only after a correct password, leaving the session logged out until ACCT.
    if (k.pass_again) {
      say("331 Password required for " + user);
    } else if (k.refuse_pass || user != k.user || arg != k.password) {
      say("530 Login incorrect");
    } else if (k.need_account) {
      say("332 Account required");
    } else {
      logged_in = true;
      say("230-Welcome to the simulated switch");
      say("230 User logged in");
    }
  } else if (verb == "ACCT") {
    logged_in = true;
    say("230 User logged in");
  } else if (verb == "QUIT") {
    say("221 Goodbye");
    quit = true;
  } else if (!logged_in) {
    // The branches above work without a login; those below need one.
    say("530 Please login with USER and PASS");
  } else if (verb == "TYPE") {
    say(arg == "I" ? "200 Type set to I" : "504 Only binary type");
  } else if (verb == "PORT") {
    unsigned h[4], p[2];
    // Catches text after the sixth number: sscanf then returns 7 instead of 6 and the command is
    // refused.
    char tail = 0;
    // Data connections go to loopback addresses only.
    if (std::sscanf(arg.c_str(), "%u,%u,%u,%u,%u,%u%c", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1], &tail) != 6 ||
        h[0] != 127 || h[1] > 255 || h[2] > 255 || h[3] > 255 || p[0] > 255 || p[1] > 255) {
      // A refused PORT also cancels an earlier accepted one.
      have_port = false;
      say("501 PORT refused");
      return;
    }
    data_to = sockaddr_in{};
    data_to.sin_family = AF_INET;
    // High byte first: 127,0,0,1,4,1 means port 4 * 256 + 1 = 1025.
    data_to.sin_port = htons(static_cast<std::uint16_t>(p[0] * 256 + p[1]));
    data_to.sin_addr.s_addr = htonl((h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3]);
    have_port = true;
    say("200 PORT command successful");
  } else if (verb == "SIZE") {
    std::string answer = "550 No such file";
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = files.find(arg);
      if (it != files.end()) answer = "213 " + std::to_string(it->second.size());
    }
    // Overrides the real size, and answers even for a file that does not exist.
    if (!k.size_text.empty()) answer = "213 " + k.size_text;
    say(answer);
  } else if (verb == "STOR" || verb == "RETR") {
    std::vector<std::uint8_t> bytes;
    if (verb == "RETR") {
      bool found = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = files.find(arg);
        if (it != files.end()) {
          // Copied under the lock so that the transfer runs without it and put_file may replace
          // the file meanwhile.
          bytes = it->second;
          found = true;
        }
      }
      if (!found) {
        say("550 No such file");
        return;
      }
    }
    if (!have_port) {
      say("425 Use PORT first");
      return;
    }
    if (k.close_mid_reply) {
      // The client gets the start of a reply without its line end, and then the control connection
      // closes.
      say_partial("150 Opening BIN");
      quit = true;
      return;
    }
    if (k.stray_data_first) {
      // An extra connection from a neighbouring address reaches the client's port first and is
      // closed at once without data. If it cannot be opened, the transfer goes on regardless.
      int stray = open_data_from((127u << 24) | static_cast<std::uint32_t>(index == 254 ? 253 : index + 1));
      if (stray >= 0) ::close(stray);
    }
    if (verb == "RETR" && k.start_and_end_together) {
      const int early = open_data();
      const bool sent = early >= 0 && ftp_send_all(early, bytes.data(), bytes.size());
      if (early >= 0) ::close(early);
      have_port = false;
      note(verb + " " + arg + " " + std::to_string(bytes.size()) + " bytes, replies in one segment");
      // Both replies go out in one send after the data is finished, so the client can find the
      // completion already behind the opening reply.
      const std::string both = std::string("150 Opening BINARY mode data connection\r\n") +
                               (sent ? "226 Transfer complete\r\n" : "426 Transfer aborted\r\n");
      ftp_send_all(control, both.data(), both.size());
      return;
    }
    // Depending on the knob, the client sees the data connection before or after the opening
    // reply; exactly one of the two open_data calls runs.
    int data = k.data_before_reply ? open_data() : -1;
    say(k.reply_125 ? "125 Data connection already open" : "150 Opening BINARY mode data connection");
    if (!k.data_before_reply) data = open_data();
    if (data < 0) {
      note("data connection failed");
      say("425 Cannot open data connection");
      return;
    }
    bool ok = true;
    if (verb == "STOR") {
      char buf[8192];
      for (;;) {
        ssize_t n = ::recv(data, buf, sizeof buf, 0);
        // The sender marks the end of the file by closing the data connection. An error, including
        // the 5-second timeout, counts as a failed transfer.
        if (n == 0) break;
        if (n < 0) {
          ok = false;
          break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
      }
      // A failed upload is not stored, so a file already held under that name keeps its content.
      if (ok) {
        std::lock_guard<std::mutex> lock(mutex);
        files[arg] = bytes;
      }
    } else if (k.close_mid_transfer) {
      // Sends the first half, 500 of 1001 bytes, then drops both connections without a completion
      // reply.
      ftp_send_all(data, bytes.data(), bytes.size() / 2);
      ::close(data);
      note(verb + " " + arg + " cut short");
      quit = true;
      return;
    } else {
      ok = ftp_send_all(data, bytes.data(), bytes.size());
    }
    ::close(data);
    // Each finished transfer uses up its PORT. The data connection is closed before the completion
    // reply because, for RETR, that close is the client's end of file.
    have_port = false;
    note(verb + " " + arg + " " + std::to_string(bytes.size()) + " bytes" + (ok ? "" : " failed"));
    // A failure takes precedence over completion_250.
    if (!k.no_completion) say(!ok ? "426 Transfer aborted" : k.completion_250 ? "250 File action done" : "226 Transfer complete");
  } else {
    say("502 Command not implemented");
  }
}

void FtpPeer::State::session() {
  // The fields outlive a connection, so a new client would otherwise inherit the previous login
  // and data address.
  have_port = false;
  logged_in = false;
  user.clear();
  say("220-Simulated switch FTP service");
  say("220 Ready");
  if (current().close_after_greeting) {
    note("closed after greeting");
    return;
  }
  std::string pending;
  bool quit = false;
  while (!quit && !stop.load()) {
    pollfd p[2] = {{control, POLLIN, 0}, {wake[0], POLLIN, 0}};
    // A timeout or a wake-up alone leads back to the loop condition, which checks stop. A hang-up
    // also sets revents and is then seen by recv.
    if (::poll(p, 2, 200) <= 0 || p[0].revents == 0) continue;
    char buf[1024];
    ssize_t n = ::recv(control, buf, sizeof buf, 0);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t eol;
    // One read may hold several commands or part of one: "USER a\r\nPA" runs the first and keeps
    // "PA" for the next read.
    while (!quit && (eol = pending.find("\r\n")) != std::string::npos) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 2);
      command(line, quit);
    }
    // Complete lines are already removed, so this limits a single unfinished line.
    if (pending.size() > 4096) break;  // not an FTP client
  }
}

void FtpPeer::State::run() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // Affects this thread only.
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stop.load()) {
    pollfd p[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
    // The 200 ms limit lets the loop notice stop even without the wake byte.
    if (::poll(p, 2, 200) <= 0 || p[0].revents == 0) continue;
    control = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (control < 0) continue;
    ftp_timeouts(control);
    note("connect");
    session();
    ::close(control);
    control = -1;
    note("disconnect");
  }
}

FtpPeer::FtpPeer(FtpKnobs knobs) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.knobs = std::move(knobs);
  for (int n = 2; n <= 254 && s.index == 0; ++n) {
    const std::uint32_t addr = (127u << 24) | static_cast<std::uint32_t>(n);
    int fd = ftp_bind(addr, kFtpPort);
    if (fd < 0) {
      // Lack of privilege would fail on every address alike, so there is no point in trying the
      // rest.
      if (errno == EACCES) throw std::runtime_error("FTP peer: port 21 needs privilege (run in a network namespace)");
      continue;
    }
    if (::listen(fd, 4) != 0) {
      ::close(fd);
      continue;
    }
    s.index = n;
    s.addr = addr;
    s.listener = fd;
  }
  if (s.index == 0) throw std::runtime_error("FTP peer: no free loopback address for port 21");
  // Non-blocking, so the destructor's write cannot hang.
  if (::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("FTP peer: pipe failed");
  // Started last, since the thread reads the listener and the wake pipe without a lock.
  s.thread = std::thread([&s] { s.run(); });
}

FtpPeer::~FtpPeer() {
  State& s = *state_;
  // Set before the wake byte is written, so the woken thread finds it. A transfer in progress does
  // not watch the pipe, so the join may wait for it to finish or time out.
  s.stop.store(true);
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(s.wake[1], &c, 1);
  if (s.thread.joinable()) s.thread.join();
  // Closed only after the join, when the thread can no longer be polling these descriptors.
  for (int fd : {s.listener, s.wake[0], s.wake[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string FtpPeer::address() const { return "127.0.0." + std::to_string(state_->index); }

// change runs with the mutex held, so it must not call other methods of this peer that lock it;
// that would deadlock.
void FtpPeer::update_knobs(const std::function<void(FtpKnobs&)>& change) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  change(state_->knobs);
}

void FtpPeer::put_file(const std::string& name, std::vector<std::uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->files[name] = std::move(bytes);
}

// Returns a copy, which later uploads do not change.
std::map<std::string, std::vector<std::uint8_t>> FtpPeer::files() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->files;
}

std::vector<std::string> FtpPeer::log() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->log;
}

// Looks through the whole log for an exact match, so an entry written before the call succeeds at
// once. Returns false when the time runs out.
bool FtpPeer::wait_for(const std::string& entry, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->logged.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (const std::string& e : state_->log) {
      if (e == entry) return true;
    }
    return false;
  });
}

}  // namespace zvsim
