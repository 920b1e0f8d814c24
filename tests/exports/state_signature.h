#pragma once
// What the simulated host keeps, told apart cheaply: each file of its state
// directory by name, size, inode and change time. Every write the simulator
// makes replaces or rewrites a file, which changes one of them; comparing two
// signatures says whether a call changed anything the host keeps. The
// simulator's own bookkeeping (call counters, its driver and request logs,
// locks) changes with every request and is left out, as is the iSCSI
// mailbox (memory type 0x83), through which every firmware command, a read
// too, is sent.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>

namespace zvtest {

using StateSignature = std::map<std::string, std::tuple<std::uintmax_t, std::uintmax_t, long long, long long>>;

inline StateSignature state_signature(const std::string& dir) {
  StateSignature out;
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return out;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string name = it->path().filename().string();
    if (name.rfind("calls.", 0) == 0 || name.rfind("driver.log", 0) == 0 || name.ends_with(".lock") ||
        name.ends_with(".slots") || name.ends_with(".jsonl") || name.ends_with("_83.bin"))
      continue;
    out[it->path().string()] = {static_cast<std::uintmax_t>(st.st_size), static_cast<std::uintmax_t>(st.st_ino),
                                static_cast<long long>(st.st_mtim.tv_sec),
                                static_cast<long long>(st.st_mtim.tv_nsec)};
  }
  return out;
}

// The files whose entry differs between two signatures, for a failure's message.
inline std::string changed_files(const StateSignature& a, const StateSignature& b) {
  std::string out;
  for (const auto& [name, sig] : a) {
    auto it = b.find(name);
    if (it == b.end() || it->second != sig) out += (out.empty() ? "" : ", ") + name;
  }
  for (const auto& [name, sig] : b)
    if (a.find(name) == a.end()) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace zvtest
