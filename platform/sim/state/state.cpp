#include "zvsim/state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "zv/bytes.h"
#include "zv/fd.h"
#include "zv/paths.h"
#include "state_util.h"
#include "zvsim/composer.h"

namespace zvsim {
namespace {

using detail::hex;

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw StateError(path + ": " + what + ": " + std::strerror(errno));
}

using Fd = zv::UniqueFd;

void write_all(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t at, const std::string& path) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) fail("cannot write", path);
    p += w;
    n -= static_cast<std::size_t>(w);
    at += static_cast<std::uint64_t>(w);
  }
}

void read_all(int fd, std::uint8_t* p, std::size_t n, std::uint64_t at, const std::string& path) {
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail("cannot read", path);
    if (r == 0) {
      errno = EIO;
      fail("shorter than its adapter's flash", path);
    }
    p += r;
    n -= static_cast<std::size_t>(r);
    at += static_cast<std::uint64_t>(r);
  }
}

std::string flash_dir() {
  std::string dir = state_dir() + "/flash";
  detail::ensure_dir(dir);
  return dir;
}

std::string lock_path(const Adapter& a) { return flash_dir() + "/" + a.serial + ".lock"; }

// The described layout table: an 8-byte header (version 1, the entries'
// length, a checksum that makes the 16-bit words sum to 0) and 16 bytes per
// region (code with the attributes in byte 2, size, start, last byte).
void put_layout_table(const FlashLayout& l, std::vector<std::uint8_t>& image) {
  std::vector<std::uint8_t> t(8 + 16 * l.regions.size(), 0);
  zv::write_le<std::uint16_t>(t, 0, 1);
  zv::write_le(t, 2, static_cast<std::uint16_t>(16 * l.regions.size()));
  for (std::size_t i = 0; i < l.regions.size(); ++i) {
    const FlashLayoutRegion& r = l.regions[i];
    const std::size_t at = 8 + 16 * i;
    zv::write_le(t, at, static_cast<std::uint32_t>(r.code) | static_cast<std::uint32_t>(r.attributes) << 16);
    zv::write_le(t, at + 4, r.size);
    zv::write_le(t, at + 8, r.start);
    zv::write_le(t, at + 12, r.start + r.size - 1);
  }
  std::uint16_t sum = 0;
  for (std::size_t off = 0; off < t.size(); off += 2) {
    std::uint16_t w = 0;
    zv::read_u16_le(t, off, w);
    sum = static_cast<std::uint16_t>(sum + w);
  }
  zv::write_le(t, 4, static_cast<std::uint16_t>(0u - sum));
  // The description was checked to keep the table inside the flash.
  std::copy(t.begin(), t.end(), image.begin() + static_cast<std::ptrdiff_t>(l.at));
}

// Makes the image from the description when there is none yet; the caller
// holds the adapter's lock.
void create_image(const Adapter& a, const std::string& path) {
  if (::access(path.c_str(), F_OK) == 0) return;
  // The composer runs here, once per state directory and adapter.
  std::vector<std::uint8_t> image =
      a.profile ? compose_flash(a) : std::vector<std::uint8_t>(static_cast<std::size_t>(a.flash_size), 0xFF);
  if (!a.flash_image.empty()) {
    Fd in(::open(a.flash_image.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) fail("cannot open the flash image", a.flash_image);
    struct stat st{};
    if (::fstat(in.get(), &st) != 0) fail("cannot read", a.flash_image);
    std::uint64_t n = static_cast<std::uint64_t>(st.st_size);
    if (n > a.flash_size) {
      errno = EFBIG;
      fail("larger than the adapter's flash", a.flash_image);
    }
    read_all(in.get(), image.data(), static_cast<std::size_t>(n), 0, a.flash_image);
  }
  if (a.flash_layout) put_layout_table(*a.flash_layout, image);
  replace_file(path, image);
}


// The adapter's image as this process keeps it open: made when missing,
// opened once, and opened again only when the file on disk is another one
// (a test emptied the state directory, say). Every read and write takes the
// adapter's lock for its own span; the file never changes its size.
struct OpenImage {
  int lock = -1;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  std::uint64_t size = 0;
};

void close_image(OpenImage& im) {
  if (im.fd >= 0) ::close(im.fd);
  if (im.lock >= 0) ::close(im.lock);
  im = OpenImage{};
}

detail::ProcessCache<OpenImage> g_images(close_image);

// The caller holds g_images.mutex.
OpenImage& image_of(const Adapter& a) {
  const std::string path = flash_path(a);
  OpenImage& im = g_images.map()[path];
  struct stat st{};
  if (im.fd >= 0 && ::stat(path.c_str(), &st) == 0 && st.st_dev == im.dev && st.st_ino == im.ino) return im;
  close_image(im);
  {
    FileLock lock(lock_path(a), true);
    create_image(a, path);
  }
  im.lock = ::open(lock_path(a).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (im.lock < 0) fail("cannot open the lock file", lock_path(a));
  im.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (im.fd < 0 || ::fstat(im.fd, &st) != 0) {
    const int saved = errno;
    close_image(im);
    errno = saved;
    fail("cannot open", path);
  }
  im.dev = st.st_dev;
  im.ino = st.st_ino;
  im.size = static_cast<std::uint64_t>(st.st_size);
  return im;
}

// The adapter's lock over one access of its image.
class Locked {
 public:
  Locked(const OpenImage& im, bool exclusive, const std::string& path) : fd_(im.lock) {
    int rc;
    do {
      rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) fail("cannot lock", path);
  }
  ~Locked() { ::flock(fd_, LOCK_UN); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  int fd_;
};

void check_range(const Adapter& a, const OpenImage& im, std::uint64_t offset, std::uint64_t length) {
  if (offset > im.size || length > im.size - offset)
    throw StateError("flash of " + a.serial + ": " + hex(length) + " bytes at " + hex(offset) +
                     " are beyond its " + hex(im.size) + " bytes");
}

}  // namespace

std::string state_dir() {
  std::string dir = zv::sim_state_dir();
  detail::ensure_dir(dir);
  return dir;
}

FileLock::FileLock(const std::string& path, bool exclusive) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) fail("cannot open the lock file", path);
  int rc;
  do {
    rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int saved = errno;
    ::close(fd_);
    errno = saved;
    fail("cannot lock", path);
  }
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  // Unlock before the close: a child forked while the lock was held shares
  // the open description, and a close alone keeps the lock until the child
  // closes it too, while the child may be waiting on this process.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

void replace_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  // A temporary name of this call's own: processes and threads that replace
  // the same file at once must not rename each other's half-written copy away.
  static std::atomic<unsigned> serial{0};
  std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
  {
    Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (out.get() < 0) fail("cannot create", tmp);
    write_all(out.get(), bytes.data(), bytes.size(), 0, tmp);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) fail("cannot replace", path);
}

std::string flash_path(const Adapter& a) { return flash_dir() + "/" + a.serial + ".bin"; }

std::uint64_t flash_size(const Adapter& a) {
  std::lock_guard<std::mutex> g(g_images.mutex);
  return image_of(a).size;
}

std::vector<std::uint8_t> read_flash(const Adapter& a, std::uint64_t offset, std::uint64_t length) {
  std::lock_guard<std::mutex> g(g_images.mutex);
  const OpenImage& im = image_of(a);
  check_range(a, im, offset, length);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  Locked lock(im, false, flash_path(a));
  read_all(im.fd, out.data(), out.size(), offset, flash_path(a));
  return out;
}

void write_flash(const Adapter& a, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::lock_guard<std::mutex> g(g_images.mutex);
  const OpenImage& im = image_of(a);
  check_range(a, im, offset, bytes.size());
  Locked lock(im, true, flash_path(a));
  write_all(im.fd, bytes.data(), bytes.size(), offset, flash_path(a));
}

std::vector<std::uint8_t> flash_image(const Adapter& a) {
  std::lock_guard<std::mutex> g(g_images.mutex);
  const OpenImage& im = image_of(a);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(im.size));
  Locked lock(im, false, flash_path(a));
  read_all(im.fd, out.data(), out.size(), 0, flash_path(a));
  return out;
}

}  // namespace zvsim
