#pragma once
// What the simulated host keeps, told apart cheaply: each file of its state
// directory by name, size, inode and change time. Every write the simulator
// makes replaces or rewrites a file, which changes one of them; comparing two
// signatures says whether a call changed anything the host keeps. The
// simulator's own bookkeeping (call counters, its driver log, locks) changes
// with every request and is left out.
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
        name.ends_with(".slots"))
      continue;
    out[it->path().string()] = {static_cast<std::uintmax_t>(st.st_size), static_cast<std::uintmax_t>(st.st_ino),
                                static_cast<long long>(st.st_mtim.tv_sec),
                                static_cast<long long>(st.st_mtim.tv_nsec)};
  }
  return out;
}

}  // namespace zvtest
