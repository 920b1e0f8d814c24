/*
 * Opens, reads, controls and lists device nodes in two fixed directories, either on the real host
 * or through a table of functions that stands in for it. Each call checks its directory and name
 * first, then asks backend() for the table and falls back to the system call where a path-based
 * entry is absent. A simulated open hands out a real descriptor number and records it with the
 * backend's handle, so later calls on that number find their way back. Failures on both routes
 * come out as -1 with errno set.
 */
#include "zv/devnode.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "zv/paths.h"

namespace zv {
namespace {

// An entry the backend was built with, or null when it predates that entry.
#define ZV_BACKEND_ENTRY(b, m) \
  ((b) != nullptr && (b)->size >= offsetof(zv_devnode_backend, m) + sizeof((b)->m) ? (b)->m : nullptr)

// Stands in when $ZV_SIM_DEVICES names a library that cannot be used: the
// simulated directories then fail instead of silently reaching the real host.
std::int32_t refuse_open(std::int32_t, const char*, std::int32_t) { return -ELIBACC; }
std::int32_t refuse_list(std::int32_t, void (*)(void*, const char*), void*) { return -ELIBACC; }
std::int32_t refuse_mknod(std::int32_t, const char*, std::uint32_t, std::uint64_t) { return -ELIBACC; }
std::int32_t refuse_access(std::int32_t, const char*, std::int32_t) { return -ELIBACC; }
// The three null entries work on open handles, which never exist here because the open is always
// refused.
const zv_devnode_backend kRefusing = {
    sizeof(zv_devnode_backend), refuse_open, nullptr, nullptr, nullptr, refuse_list, refuse_mknod, refuse_access};

// Null means the real host is used. A library that was named but fails gives kRefusing instead, so
// the two cases stay apart.
const zv_devnode_backend* load_backend() {
  const char* lib = std::getenv("ZV_SIM_DEVICES");
  if (lib == nullptr || *lib == '\0') return nullptr;
  void* handle = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    std::fprintf(stderr, "ZV_SIM_DEVICES: cannot load %s: %s\n", lib, why != nullptr ? why : "unknown error");
    return &kRefusing;
  }
  auto get = reinterpret_cast<zv_devnode_backend_fn>(dlsym(handle, ZV_DEVNODE_BACKEND_SYMBOL));
  const zv_devnode_backend* b = get != nullptr ? get() : nullptr;
  // The size must cover at least its own field, since ZV_BACKEND_ENTRY compares against it before
  // touching any other entry.
  if (b == nullptr || b->size < sizeof(b->size)) {
    std::fprintf(stderr, "ZV_SIM_DEVICES: %s has no usable %s\n", lib, ZV_DEVNODE_BACKEND_SYMBOL);
    return &kRefusing;
  }
  // Stays loaded for the life of the process: its handles may be open anywhere.
  return b;
}

std::atomic<const zv_devnode_backend*> g_set{nullptr};

// A backend put in place by set_devnode_backend wins. Otherwise the environment is consulted once,
// at the first need, and that result is kept for the life of the process.
const zv_devnode_backend* backend() {
  const zv_devnode_backend* b = g_set.load();
  if (b != nullptr) return b;
  static const zv_devnode_backend* const loaded = load_backend();
  return loaded;
}

// A descriptor handed out for a backend handle: a real descriptor of
// /dev/null reserves the number so it never collides with a real one.
struct Simulated {
  const zv_devnode_backend* backend;
  std::int32_t handle;
};

// Guards the table together with the taking and releasing of the numbers in it, so that entry and
// descriptor change as one step.
std::mutex g_fds_mutex;
std::unordered_map<int, Simulated>& fds() {
  static auto* table = new std::unordered_map<int, Simulated>();  // outlives static destructors
  return *table;
}

// Copies the entry out, so the backend is called without the lock and a slow call holds up no
// other descriptor.
bool find_fd(int fd, Simulated* out) {
  std::lock_guard<std::mutex> lock(g_fds_mutex);
  auto it = fds().find(fd);
  if (it == fds().end()) return false;
  *out = it->second;
  return true;
}

// Turns a backend answer into the system-call form.
long answer(std::int32_t r) {
  if (r >= 0) return r;
  // A backend answers with a negated errno: -13 becomes errno 13 and a return of -1. INT32_MIN has
  // no positive counterpart in 32 bits, so negating it would overflow.
  errno = r == INT32_MIN ? EIO : -r;
  return -1;
}

bool valid_dir(DevDir dir) { return dir == DevDir::kVmkDriver || dir == DevDir::kDev; }

// The checked node's path under the system root, or false with errno set.
bool node_path(DevDir dir, const char* name, std::string* path) {
  if (!valid_dir(dir) || name == nullptr || !valid_node_name(name)) {
    errno = EINVAL;
    return false;
  }
  *path = sys_path(std::string(devdir_path(dir)) + name);
  return true;
}

}  // namespace

const char* devdir_path(DevDir dir) {
  return dir == DevDir::kDev ? "/dev/" : "/vmfs/devices/char/vmkdriver/";
}

bool valid_node_name(std::string_view name) {
  // The characters allowed below include the dot, so the two directory names must be refused here;
  // ".." would otherwise lead out of the device directory.
  if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == ':' || c == '-';
  });
}

// Splits a full path into directory and node name: "/dev//x0" collapses to "/dev/x0" and gives
// kDev and "x0". "/dev/a/b" leaves "a/b", which fails the name check because of its slash. The
// outputs are written only on success, and either may be null.
bool split_node_path(std::string_view path, DevDir* dir, std::string* name) {
  // Paths are built with "%s/%s" from a prefix that already ends in a slash,
  // so repeated slashes are part of the normal form.
  std::string collapsed;
  for (char c : path) {
    if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
    collapsed.push_back(c);
  }
  for (DevDir d : {DevDir::kVmkDriver, DevDir::kDev}) {
    std::string_view prefix = devdir_path(d);
    if (collapsed.size() <= prefix.size() || collapsed.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = collapsed.substr(prefix.size());
    if (!valid_node_name(rest)) return false;
    if (dir != nullptr) *dir = d;
    if (name != nullptr) *name = rest;
    return true;
  }
  return false;
}

int dev_open(DevDir dir, const char* name, int flags) {
  std::string path;
  if (!node_path(dir, name, &path)) return -1;
  const zv_devnode_backend* b = backend();
  auto open_fn = ZV_BACKEND_ENTRY(b, open);
  // A link at the node's name makes the open fail instead of being followed. The mode 0600 matters
  // only when flags ask for creation.
  if (open_fn == nullptr) return ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);

  long h = answer(open_fn(static_cast<std::int32_t>(dir), name, flags));
  if (h < 0) return -1;
  // Held from taking the number until it is recorded, so dev_close on another thread cannot come
  // between the two.
  std::lock_guard<std::mutex> lock(g_fds_mutex);
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // The backend's close may change errno; the caller must see why the reservation failed.
    int saved = errno;
    if (auto close_fn = ZV_BACKEND_ENTRY(b, close)) close_fn(static_cast<std::int32_t>(h));
    errno = saved;
    return -1;
  }
  fds()[fd] = Simulated{b, static_cast<std::int32_t>(h)};
  return fd;
}

int dev_open_path(const char* path, int flags) {
  DevDir dir;
  std::string name;
  if (path == nullptr || !split_node_path(path, &dir, &name)) {
    errno = EINVAL;
    return -1;
  }
  return dev_open(dir, name.c_str(), flags);
}

int dev_close(int fd) {
  Simulated s{};
  bool simulated = false;
  {
    // The number is released only after the entry is gone, so a concurrent
    // open that reuses it finds no stale entry.
    std::lock_guard<std::mutex> lock(g_fds_mutex);
    auto it = fds().find(fd);
    if (it != fds().end()) {
      s = it->second;
      simulated = true;
      fds().erase(it);
      ::close(fd);
    }
  }
  if (!simulated) return ::close(fd);
  auto close_fn = ZV_BACKEND_ENTRY(s.backend, close);
  // A backend without a close entry still counts as success, since the number and its record are
  // already gone.
  return close_fn != nullptr ? static_cast<int>(answer(close_fn(s.handle))) : 0;
}

int dev_ioctl(int fd, unsigned long request, void* arg) {
  Simulated s{};
  if (!find_fd(fd, &s)) return ::ioctl(fd, request, arg);
  auto ioctl_fn = ZV_BACKEND_ENTRY(s.backend, ioctl);
  if (ioctl_fn == nullptr) {
    // The same error the kernel gives for a request that a descriptor does not support.
    errno = ENOTTY;
    return -1;
  }
  return static_cast<int>(answer(ioctl_fn(s.handle, request, arg)));
}

ssize_t dev_read(int fd, void* buf, std::size_t len) {
  Simulated s{};
  if (!find_fd(fd, &s)) return ::read(fd, buf, len);
  auto read_fn = ZV_BACKEND_ENTRY(s.backend, read);
  if (read_fn == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // The answer is a signed 32-bit count, so the request is capped to what it can express. A larger
  // buffer simply gets a short read.
  auto n = static_cast<std::uint32_t>(std::min<std::size_t>(len, INT32_MAX));
  return answer(read_fn(s.handle, buf, n));
}

int dev_list(DevDir dir, std::vector<std::string>* names) {
  if (!valid_dir(dir) || names == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::vector<std::string> found;
  auto list_fn = ZV_BACKEND_ENTRY(backend(), list);
  if (list_fn != nullptr) {
    auto add = [](void* ctx, const char* name) {
      if (name != nullptr) static_cast<std::vector<std::string>*>(ctx)->emplace_back(name);
    };
    if (answer(list_fn(static_cast<std::int32_t>(dir), add, &found)) < 0) return -1;
  } else {
    DIR* d = opendir(sys_path(devdir_path(dir)).c_str());
    if (d == nullptr) return -1;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // start at zero.
    errno = 0;
    while (dirent* e = readdir(d)) found.emplace_back(e->d_name);
    int err = errno;
    closedir(d);
    if (err != 0) {
      errno = err;
      return -1;
    }
  }
  // A name that breaks the rule could not be opened through here anyway.
  std::erase_if(found, [](const std::string& n) { return !valid_node_name(n); });
  // unique drops only neighbouring duplicates, so the sort has to come first.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  *names = std::move(found);
  return 0;
}

int dev_mknod(DevDir dir, const char* name, mode_t mode, dev_t dev) {
  std::string path;
  // Run even when a backend will answer and the path goes unused, so bad names fail alike on both
  // routes.
  if (!node_path(dir, name, &path)) return -1;
  if (auto mknod_fn = ZV_BACKEND_ENTRY(backend(), mknod))
    return static_cast<int>(answer(mknod_fn(static_cast<std::int32_t>(dir), name, mode, dev)));
  return ::mknod(path.c_str(), mode, dev);
}

int dev_access(DevDir dir, const char* name, int mode) {
  std::string path;
  if (!node_path(dir, name, &path)) return -1;
  if (auto access_fn = ZV_BACKEND_ENTRY(backend(), access))
    return static_cast<int>(answer(access_fn(static_cast<std::int32_t>(dir), name, mode)));
  struct stat st{};
  // access() would follow a link, so the node itself is looked at first. A link gives ELOOP,
  // matching the refusal in dev_open.
  if (::lstat(path.c_str(), &st) != 0) return -1;
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  return ::access(path.c_str(), mode);
}

ssize_t sysfs_read(const char* cls, const char* name, const char* attr, char* buf, std::size_t size) {
  if (cls == nullptr || name == nullptr || attr == nullptr || buf == nullptr || size == 0 ||
      !valid_node_name(cls) || !valid_node_name(name) || *attr == '\0' || *attr == '/') {
    errno = EINVAL;
    return -1;
  }
  std::string_view rest(attr);
  // Walks the attribute one component at a time, since it may hold slashes. "device/vendor" yields
  // "device" and "vendor" and passes; "a/../b" is refused, while "a..b" is an ordinary name.
  for (std::size_t at = 0; at <= rest.size();) {
    std::size_t end = std::min(rest.find('/', at), rest.size());
    if (rest.substr(at, end - at) == "..") {
      errno = EINVAL;
      return -1;
    }
    at = end + 1;
  }
  std::string path = sys_path(std::string("/sys/class/") + cls + "/" + name + "/" + attr);
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t got = 0;
  // Reads until the end of the file or until one byte is left for the terminator. With size 16 at
  // most 15 bytes arrive, and longer content is cut without an error.
  while (got < size - 1) {
    ssize_t n = ::read(fd, buf + got, size - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  buf[got] = '\0';
  return static_cast<ssize_t>(got);
}

// Returns the previous setting so a caller can restore it; null goes back to the environment's
// choice. Descriptors already open keep the backend recorded with them.
const zv_devnode_backend* set_devnode_backend(const zv_devnode_backend* b) { return g_set.exchange(b); }

}  // namespace zv
