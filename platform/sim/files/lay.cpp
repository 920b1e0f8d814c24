// Lays the host's files under the system root. Each path is walked one
// folder at a time from the root without following a link, so a link placed
// in the tree (by a test or by the system under test) cannot carry a write
// outside it; each file is replaced whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "zv/fd.h"
#include "zv/paths.h"
#include "zvsim/host.h"
#include "zvsim/state.h"

namespace zvsim {
namespace {

using Fd = zv::UniqueFd;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw StateError(path + ": " + what + ": " + std::strerror(errno));
}

std::vector<std::string> parts_of(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The folder holding path's last part, opened from the root without
// following links; made when create is set. -1 when it is missing and
// create is not set.
int open_folder(int root, const std::string& root_path, const std::vector<std::string>& parts, bool create) {
  int cur = ::dup(root);
  if (cur < 0) fail(root_path, "cannot open the system root");
  std::string walked = root_path;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Fd here(cur);
    walked += "/" + parts[i];
    if (create && ::mkdirat(here.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
      fail(walked, "cannot make the folder");
    cur = ::openat(here.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (cur < 0) {
      if (!create && errno == ENOENT) return -1;
      fail(walked, "cannot open the folder (a link is not followed)");
    }
  }
  return cur;
}

void write_under(int root, const std::string& root_path, const HostFile& f) {
  const std::vector<std::string> parts = parts_of(f.path);
  Fd dir(open_folder(root, root_path, parts, true));
  const std::string& name = parts.back();
  static std::atomic<unsigned> serial{0};
  const std::string tmp = "." + name + ".zvsim." + std::to_string(::getpid()) + "." + std::to_string(serial++);
  const std::string shown = root_path + f.path;
  {
    Fd out(::openat(dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) fail(shown, "cannot create");
    std::size_t done = 0;
    while (done < f.bytes.size()) {
      ssize_t w = ::write(out.get(), f.bytes.data() + done, f.bytes.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ::unlinkat(dir.get(), tmp.c_str(), 0);
        fail(shown, "cannot write");
      }
      done += static_cast<std::size_t>(w);
    }
    // The mode as described, whatever the process's umask.
    if (::fchmod(out.get(), static_cast<mode_t>(f.mode)) != 0) {
      ::unlinkat(dir.get(), tmp.c_str(), 0);
      fail(shown, "cannot set the mode");
    }
  }
  // The rename replaces a link at the name rather than writing through it.
  if (::renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) != 0) {
    int saved = errno;
    ::unlinkat(dir.get(), tmp.c_str(), 0);
    errno = saved;
    fail(shown, "cannot replace");
  }
}

// The folder for temporary files every host has, open to all with its
// sticky bit; one that stands there already (or a link) is left as it is.
void make_temporary_folder(int root, const std::string& root_path) {
  if (::mkdirat(root, "tmp", 0700) != 0) {
    if (errno == EEXIST) return;
    fail(root_path + "/tmp", "cannot make the folder");
  }
  Fd tmp(::openat(root, "tmp", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (tmp.get() < 0 || ::fchmod(tmp.get(), 01777) != 0) fail(root_path + "/tmp", "cannot set the mode");
}

void remove_under(int root, const std::string& root_path, const std::string& path) {
  const std::vector<std::string> parts = parts_of(path);
  int fd = open_folder(root, root_path, parts, false);
  if (fd < 0) return;
  Fd dir(fd);
  if (::unlinkat(dir.get(), parts.back().c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR)
    fail(root_path + path, "cannot remove");
}

// What the files are, for telling whether they were laid already.
std::string files_key(const std::string& root, const std::vector<HostFile>& files) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    const std::uint8_t end = 0xff;  // keeps "ab"+"c" apart from "a"+"bc"
    h = (h ^ end) * 0x100000001b3ull;
  };
  mix(root.data(), root.size());
  for (const HostFile& f : files) {
    mix(f.path.data(), f.path.size());
    mix(&f.mode, sizeof f.mode);
    mix(f.bytes.data(), f.bytes.size());
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace

void lay_host_files(const Host& h) {
  const std::string root = zv::sysroot();
  if (root.empty()) {
    // Laying them would write the real host's files.
    static std::atomic<bool> told{false};
    if (!h.files.empty() && !told.exchange(true))
      std::fprintf(stderr, "zvsim: %s: the host's files are not laid: ZV_SYSROOT is not set\n", h.origin.c_str());
    return;
  }
  const std::string dir = state_dir();
  const std::string record = dir + "/host_files";
  FileLock lock(dir + "/host_files.lock", true);

  // The record: the key of what was laid, then one laid path a line.
  const std::string key = files_key(root, h.files);
  std::vector<std::string> laid_before;
  {
    std::ifstream in(record);
    std::string line;
    if (std::getline(in, line) && line == "key " + key) return;
    while (std::getline(in, line))
      if (!line.empty()) laid_before.push_back(line);
  }

  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) throw StateError(root + ": cannot make the system root: " + ec.message());
  Fd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.get() < 0) fail(root, "cannot open the system root");

  make_temporary_folder(root_fd.get(), root);

  std::set<std::string> now;
  for (const HostFile& f : h.files) now.insert(f.path);
  // A description that no longer names a file takes it away; the record
  // only holds paths that passed the reader's checks.
  for (const std::string& p : laid_before)
    if (now.count(p) == 0 && refuse_host_path(p).empty()) remove_under(root_fd.get(), root, p);
  for (const HostFile& f : h.files) write_under(root_fd.get(), root, f);

  std::string text = "key " + key + "\n";
  for (const HostFile& f : h.files) text += f.path + "\n";
  replace_file(record, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zvsim
