#pragma once
// The tests' own view of the switch's frames and a raw socket client, kept
// apart from the peer's codec so a fault in either shows.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t be32(const Bytes& b, std::size_t off) {
  return b.size() < off + 4 ? 0
                            : (std::uint32_t{b[off]} << 24) | (std::uint32_t{b[off + 1]} << 16) |
                                  (std::uint32_t{b[off + 2]} << 8) | b[off + 3];
}
inline std::uint16_t be16(const Bytes& b, std::size_t off) {
  return b.size() < off + 2 ? 0 : static_cast<std::uint16_t>((b[off] << 8) | b[off + 1]);
}
inline void put32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
inline std::uint32_t sum(const Bytes& b, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < n; ++i) s += b[i];
  return s;
}

// A request of total size bytes (header, payload, trailer) to FF FF FD.
inline Bytes frame(std::uint16_t command, std::uint32_t seq, const Bytes& payload, std::size_t size = 0) {
  if (size == 0) size = 16 + (payload.size() + 3) / 4 * 4 + 4;
  Bytes f(size, 0);
  f[0] = 0x11;
  f[5] = 0xFF, f[6] = 0xFF, f[7] = 0xFD;
  f[8] = static_cast<std::uint8_t>(command >> 8), f[9] = static_cast<std::uint8_t>(command);
  f[10] = static_cast<std::uint8_t>((size - 16) >> 8), f[11] = static_cast<std::uint8_t>(size - 16);
  put32(f, 12, seq);
  for (std::size_t i = 0; i < payload.size() && 16 + i < size - 4; ++i) f[16 + i] = payload[i];
  put32(f, size - 4, sum(f, size - 4));
  return f;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The 160-byte login: user at 28, secret at 92.
inline Bytes login(std::uint32_t seq, const std::string& user, const std::string& secret) {
  Bytes p(140, 0);
  put32(p, 0, 0x502);
  for (std::size_t i = 0; i < user.size() && i < 64; ++i) p[12 + i] = static_cast<std::uint8_t>(user[i]);
  for (std::size_t i = 0; i < secret.size() && i < 64; ++i) p[76 + i] = static_cast<std::uint8_t>(secret[i]);
  return frame(0x30, seq, p, 160);
}

// Takes one whole frame off the front of a stream; false when incomplete.
inline bool take_frame(Bytes& stream, Bytes& out) {
  if (stream.size() < 16) return false;
  const std::size_t total = 16 + be16(stream, 10);
  if (stream.size() < total) return false;
  out.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(total));
  stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(total));
  return true;
}

inline bool checksum_ok(const Bytes& f) { return f.size() >= 20 && be32(f, f.size() - 4) == sum(f, f.size() - 4); }

inline sockaddr_in endpoint(const std::string& address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  return sa;
}

// A raw TCP or UDP client with bounded waits.
class Client {
 public:
  Client(const std::string& address, std::uint16_t port, bool udp = false) {
    fd_ = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in sa = endpoint(address, port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  bool send(const Bytes& b) { return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size()); }
  // Bytes that arrive within the wait (all of them for a datagram).
  Bytes read_some(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return {};
    Bytes b(65536);
    ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
    if (n <= 0) {
      closed_ = n == 0;
      return {};
    }
    b.resize(static_cast<std::size_t>(n));
    return b;
  }
  // The next frame, or empty when none came whole within the wait.
  Bytes next_frame(int timeout_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    Bytes f;
    while (!take_frame(stream_, f)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0 || closed_) return {};
      Bytes more = read_some(static_cast<int>(left));
      stream_.insert(stream_.end(), more.begin(), more.end());
    }
    return f;
  }
  Bytes& stream() { return stream_; }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  Bytes stream_;
};

}  // namespace wire
