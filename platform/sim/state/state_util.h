#pragma once
// Small helpers the state units share.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "zvsim/host.h"
#include "zvsim/state.h"

namespace zvsim::detail {

// What this process keeps of the state directory (parses, open files,
// mappings) by path, made on first use under `mutex`. It is given back, each
// entry through `release`, when the library is unloaded or the process ends,
// so an unloaded simulator leaves nothing behind; a user later still
// (another library's exit handler) starts a fresh one.
template <class Value>
class ProcessCache {
 public:
  using Release = void (*)(Value&);
  explicit ProcessCache(Release release = nullptr) : release_(release) {}
  ProcessCache(const ProcessCache&) = delete;
  ProcessCache& operator=(const ProcessCache&) = delete;
  ~ProcessCache() {
    std::lock_guard<std::mutex> hold(mutex);
    if (map_ == nullptr) return;
    if (release_ != nullptr)
      for (auto& entry : *map_) release_(entry.second);
    delete map_;
    map_ = nullptr;
  }

  std::mutex mutex;
  // The map, made when missing; the caller holds `mutex`.
  std::map<std::string, Value>& map() {
    if (map_ == nullptr) map_ = new std::map<std::string, Value>;
    return *map_;
  }
  // The map when made; the caller holds `mutex`.
  std::map<std::string, Value>* made() { return map_; }

 private:
  Release release_;
  std::map<std::string, Value>* map_ = nullptr;
};

// Bytes as the state files keep them: two lower-case hex digits a byte.
inline std::string hex_text(const std::uint8_t* p, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 0x0F];
  }
  return s;
}
// The bytes of such a text; a last odd digit is dropped.
inline std::vector<std::uint8_t> hex_bytes(const std::string& s) {
  std::vector<std::uint8_t> out;
  out.reserve(s.size() / 2);
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
  return buf;
}

// The Fibre Channel port with the given host number; none is a fault of the
// caller's description.
inline const FcPort& port_of(const Host& host, std::uint64_t host_no) {
  const FcPort* port = host.fc_port_by_host_no(host_no);
  if (port == nullptr) throw StateError("no port has the host number " + std::to_string(host_no));
  return *port;
}

// Makes the folder and its parents when missing. Asked on every state
// access: one stat when the folder is there, where building and walking the
// path's parts cost more than many a driver call.
inline void ensure_dir(const std::string& dir) {
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw StateError(dir + ": cannot create: " + ec.message());
}

}  // namespace zvsim::detail
