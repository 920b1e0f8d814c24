// Token files of the flash-update window. They used to sit in a directory
// every user can write, where another user could plant a link or a file of
// their own; now they live in a directory that only root owns and uses, and
// a file is opened without following links and believed only when root owns
// it.
#include "flash/zv_api_flash_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zv/fd.h"
#include "zv/paths.h"

namespace zv::fcdrv {
namespace {

constexpr std::size_t kLineBuffer = 256;
constexpr std::size_t kMaxFileRead = 2 * kLineBuffer;
constexpr char kFilePrefix[] = "/zvfu_";
constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;

using Fd = zv::UniqueFd;

// One line as fgets with a 256-byte buffer takes it: through the line feed,
// or 255 characters.
std::string_view take_line(std::string_view& rest) {
  std::size_t n = rest.find('\n');
  n = n == std::string_view::npos ? rest.size() : n + 1;
  if (n > kLineBuffer - 1) n = kLineBuffer - 1;
  std::string_view line = rest.substr(0, n);
  rest.remove_prefix(n);
  return line;
}

bool has_digit_after_space_and_sign(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  if (*s == '+' || *s == '-') ++s;
  return *s >= '0' && *s <= '9';
}

// The directory, made when missing; false unless it is root's own directory
// of mode 0700 and not a link.
bool token_dir_ready(std::string& mapped) {
  mapped = zv::sys_path(ZV_FUT_DIR);
  // The parents belong to the system; under a test root they may be missing.
  for (std::size_t slash = mapped.find('/', 1); slash != std::string::npos; slash = mapped.find('/', slash + 1))
    ::mkdir(mapped.substr(0, slash).c_str(), 0755);
  if (::mkdir(mapped.c_str(), kDirMode) == 0) {
    // A creation mask must not loosen or tighten what was asked for.
    if (::chmod(mapped.c_str(), kDirMode) != 0) return false;
  } else if (errno != EEXIST) {
    return false;
  }
  struct stat st{};
  if (::lstat(mapped.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == kDirMode;
}

// The mapped path of the file when its directory can be trusted.
std::optional<std::string> trusted_path(const std::string& path) {
  std::string dir;
  if (!token_dir_ready(dir)) return std::nullopt;
  std::string mapped = zv::sys_path(path);
  if (mapped.compare(0, dir.size(), dir) != 0) return std::nullopt;
  return mapped;
}

std::optional<TokenFile> read_token(const std::string& path) {
  std::optional<std::string> mapped = trusted_path(path);
  if (!mapped) return std::nullopt;
  Fd fd(::open(mapped->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0) return std::nullopt;
  char buf[kMaxFileRead];
  std::size_t got = 0;
  while (got < sizeof buf) {
    ssize_t r = ::read(fd.get(), buf + got, sizeof buf - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return parse_token_file(std::string_view(buf, got));
}

}  // namespace

std::string format_token_file(std::uint64_t expiry, std::int32_t token) {
  char text[64];
  std::snprintf(text, sizeof text, "%" PRIu64 "\n%" PRId32 "\n", expiry, token);
  return text;
}

TokenFile parse_token_file(std::string_view content) {
  TokenFile f;
  std::string_view rest = content;
  std::string first(take_line(rest));
  if (has_digit_after_space_and_sign(first.c_str())) f.expiry = std::strtoull(first.c_str(), nullptr, 10);
  std::string second(take_line(rest));
  if (has_digit_after_space_and_sign(second.c_str())) {
    errno = 0;
    long long v = std::strtoll(second.c_str(), nullptr, 10);
    if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) f.token = static_cast<std::int32_t>(v);
  }
  return f;
}

std::string token_file_path(const char* serial, std::size_t serial_field) {
  std::string name;
  for (std::size_t i = 0; serial != nullptr && i < serial_field && serial[i] != '\0'; ++i) {
    const char c = serial[i];
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    if (keep) name.push_back(c);
  }
  if (name.empty()) name = "unknown";
  std::string path = std::string(ZV_FUT_DIR) + kFilePrefix + name;
  if (path.size() > ZV_FUT_PATH_SIZE - 1) path.resize(ZV_FUT_PATH_SIZE - 1);
  return path;
}

std::uint32_t fut_create(const std::string& path, std::int64_t now, std::int32_t pid, std::int32_t& token) {
  std::optional<std::string> mapped = trusted_path(path);
  if (!mapped || now < 0) return 1;
  Fd fd(::open(mapped->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kFileMode));
  if (fd.get() < 0) return 1;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0) return 1;
  const std::string text =
      format_token_file(static_cast<std::uint64_t>(now) + static_cast<std::uint64_t>(ZV_FUT_WINDOW_SECONDS), pid);
  if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 1;
  token = pid;
  return 0;
}

std::uint32_t fut_exist(const std::string& path, std::int64_t now) {
  std::optional<TokenFile> f = read_token(path);
  if (!f || now < 0 || static_cast<std::uint64_t>(now) >= f->expiry) return 1;
  return 0;
}

std::uint32_t fut_unexpired(const std::string& path, std::int64_t now) {
  std::optional<TokenFile> f = read_token(path);
  if (!f || now < 0 || static_cast<std::uint64_t>(now) > f->expiry) return 0;
  return 1;
}

std::uint32_t fut_clear(const std::string& path, std::int32_t token) {
  std::optional<TokenFile> f = read_token(path);
  if (!f) return 0;
  if (!f->token || *f->token != token) return 1;
  std::optional<std::string> mapped = trusted_path(path);
  if (!mapped || ::unlink(mapped->c_str()) != 0) return 1;
  return 0;
}

}  // namespace zv::fcdrv
