/*
 * Reads and replaces whole files so that a reader of the path sees either the old content or the
 * new. New content goes to a temporary file in the target's directory, is synced, and is then
 * renamed over the target. A backup copy is made the same way before the target changes, and
 * restoring is a rename back.
 */
#include "fcmodel/stores/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "cli/interruption.h"
#include "zv/fd.h"
#include "zv/safefile.h"

namespace zvfcmodel::stores {

namespace {

bool write_all(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    // A write may take only part of the data, so the loop goes on from done. A result of 0 counts
    // as failure, or the loop might never end.
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "conf" gives "." and "/conf" gives "/", so the temporary file shares the target's directory,
  // as rename can't cross file systems.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkstemp opens with O_EXCL, so a link already at the chosen name fails the
// creation instead of being followed.
bool write_temporary(const std::string& target, const std::string& content, std::string& temp) {
  std::string pattern = directory_of(target) + "/." + base_of(target) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int raw = ::mkostemp(name.data(), O_CLOEXEC);
  if (raw < 0) return false;
  zv::UniqueFd fd(raw);
  temp.assign(name.data());
  // mkostemp creates the file with mode 0600, hence the fchmod. Syncing before the rename keeps a
  // crash from leaving the new name on unwritten data.
  if (::fchmod(fd.get(), 0644) != 0 || !write_all(fd.get(), content) || ::fsync(fd.get()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool put_in_place(const std::string& target, const std::string& content) {
  std::string temp;
  if (!write_temporary(target, content, temp)) return false;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path, std::size_t limit) {
  // A FIFO or device at the path is refused without waiting on it; a read
  // that fails part-way is no file, never a short one.
  std::string content;
  if (zv::read_file(path.c_str(), limit, content) != zv::FileStatus::ok) return std::nullopt;
  return content;
}

bool replace_file(const std::string& path, const std::string& content, const char* backup_suffix) {
  zvcli::begin_change();
  if (backup_suffix != nullptr) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      // The extra 65536 bytes allow for growth after stat; a file that grew further fails the
      // read, and the target stays unchanged.
      const std::optional<std::string> old = read_whole_file(path, static_cast<std::size_t>(st.st_size) + 65536);
      if (!old || !put_in_place(path + backup_suffix, *old)) return false;
    }
  }
  return put_in_place(path, content);
}

bool restore_backup(const std::string& path, const char* suffix) {
  const std::string backup = path + suffix;
  struct stat st {};
  if (::lstat(backup.c_str(), &st) == 0) return ::rename(backup.c_str(), path.c_str()) == 0;
  // A path that is already gone is the wanted result, so ENOENT counts as success.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace zvfcmodel::stores
