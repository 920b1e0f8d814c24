// Opening and closing the shared device database file.
#include "events/zv_api_db.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "zv/paths.h"
#include "load/zv_api.h"
#include "debug/zv_dbg.h"
#include "events/zv_event.h"
#include "util/zv_util.h"

char zv_db_fname[40] = "/run/zvnative_shared.dat";
std::uint8_t* api_shared_data = nullptr;
int api_shm_fildes = -1;
std::uint8_t api_library_instance = 0xFF;
std::uint8_t api_use_database = 1;

namespace {

using zv::fcdrv::trace;
using zv::fcdrv::SharedDb;

constexpr mode_t kDbMode = 0644;

// A failure: its text, then errno in decimal.
void trace_errno(const char* func, const char* text) {
  int saved = errno;
  trace(ZV_DEBUG_LEVEL_3, func, text, static_cast<std::uint64_t>(saved), ZV_DEC_NUM);
  errno = saved;
}

bool db_path(char* buf, std::size_t size) { return zv::sys_path(zv_db_fname, buf, size) != nullptr; }

// The process whose open took the instance it holds. A child forked from it
// shares the mapping and the number but never took the instance.
pid_t g_opened_by = 0;

// A process that ends normally with the database open gives its instance
// back: otherwise it stays taken, and once all eight are, the next open
// takes instance 0 from whoever still uses it. One that dies keeps it until
// that recycling.
void close_at_exit() {
  if (g_opened_by != getpid() || !ZV_SHDB_SETUP_DONE()) return;
  zvfcapi_close_database(api_shm_fildes);
}

void close_when_exiting() {
  // Once per process, as with the event thread's stop (which, registered
  // after this, runs before it).
  static pid_t registered_in = 0;
  if (registered_in != getpid() && std::atexit(close_at_exit) == 0) registered_in = getpid();
  g_opened_by = getpid();
}

SharedDb mapped_db() { return SharedDb(std::span<std::uint8_t>(api_shared_data, ZV_SHARED_DB_SIZE)); }

void close_keeping_errno(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
}

// The whole of n bytes at offset at, or false with errno set (EIO when the
// file ended first).
bool transfer_all(int fd, std::uint8_t* p, std::size_t n, off_t at, bool write) {
  while (n > 0) {
    ssize_t done = write ? ::pwrite(fd, p, n, at) : ::pread(fd, p, n, at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = EIO;
      return false;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
    at += done;
  }
  return true;
}

// A new file: 262144 zero bytes on disk, or no file at all.
bool fill_new_file(int fd, const char* path) {
  const char* func = "zvfcapi_open_database";
  auto* zeros = static_cast<std::uint8_t*>(std::calloc(ZV_SHARED_DB_SIZE, 1));
  if (zeros == nullptr) {
    trace_errno(func, ": malloc tmp mem failed=");
    close_keeping_errno(fd);
    ::unlink(path);
    return false;
  }
  bool ok = transfer_all(fd, zeros, ZV_SHARED_DB_SIZE, 0, true);
  std::free(zeros);
  if (!ok) {
    trace_errno(func, ": Unable to write completely to shared data file. errno=");
  } else if (::fsync(fd) != 0) {
    trace_errno(func, ": fsync failed. errno=");
    ok = false;
  }
  if (!ok) {
    close_keeping_errno(fd);
    int saved = errno;
    if (::unlink(path) != 0) trace_errno(func, ": Unable to remove shared data file. errno=");
    errno = saved;
  }
  return ok;
}

// An older, shorter file: rewritten as a full one that starts with its
// content.
bool upgrade_file(int fd, std::size_t old_size) {
  const char* func = "zvfcapi_open_database";
  auto* old = static_cast<std::uint8_t*>(std::malloc(old_size == 0 ? 1 : old_size));
  if (old == nullptr) {
    trace_errno(func, ": malloc failed=");
    return false;
  }
  bool ok = transfer_all(fd, old, old_size, 0, false);
  if (!ok) trace_errno(func, ": Unable to read shared data file. errno=");
  std::uint8_t* image = nullptr;
  if (ok) {
    image = static_cast<std::uint8_t*>(std::calloc(ZV_SHARED_DB_SIZE, 1));
    if (image == nullptr) {
      trace_errno(func, ": Unable to alloc new shared data buf. errno=");
      ok = false;
    } else {
      std::memcpy(image, old, old_size);
    }
  }
  std::free(old);
  if (ok && ::lseek(fd, 0, SEEK_SET) != 0) {
    trace_errno(func, ": Unable to seek to beginning of shared data file. errno=");
    ok = false;
  }
  if (ok && !transfer_all(fd, image, ZV_SHARED_DB_SIZE, 0, true)) {
    trace_errno(func, ": Unable to upgrade shared data file. errno=");
    ok = false;
  }
  std::free(image);
  if (ok && ::fsync(fd) != 0) {
    trace_errno(func, ": fsync failed for existing file. errno=");
    ok = false;
  }
  if (ok) trace(ZV_DEBUG_LEVEL_2, func, ": done upgrading shared data file.");
  return ok;
}

// The file every process of the host shares: only a regular file that root
// owns and nobody else may write is trusted with it.
bool safe_to_use(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens, creates or upgrades the file; the descriptor, or -1 with the
// reason traced. The caller holds the database semaphore.
int open_file(const char* path) {
  const char* func = "zvfcapi_open_database";
  bool created = false;
  // Never through a link someone planted at the path.
  int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kDbMode);
    if (fd < 0) {
      trace_errno(func, ": Unable to create shared data file. errno=");
      return -1;
    }
    if (!fill_new_file(fd, path)) return -1;
    created = true;
  } else if (fd < 0) {
    trace_errno(func, ": Unable to open shared data file. errno=");
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    trace_errno(func, ": Unable to stat shared data file. errno=");
    close_keeping_errno(fd);
    return -1;
  }
  if (!safe_to_use(st)) {
    errno = EPERM;
    trace_errno(func, ": shared data file is not a root-owned regular file closed to others. errno=");
    close_keeping_errno(fd);
    return -1;
  }
  if (!created && static_cast<std::uint64_t>(st.st_size) < ZV_SHARED_DB_SIZE &&
      !upgrade_file(fd, static_cast<std::size_t>(st.st_size))) {
    close_keeping_errno(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool zvfcapi_shdb_setup_done() { return api_dbupdate_sem_id != -1 && api_shm_fildes >= 0 && api_shared_data != nullptr; }

std::uint32_t zvfcapi_open_database(int* ret_handle) {
  const char* func = "zvfcapi_open_database";
  trace(ZV_DEBUG_LEVEL_2, func, ": entered.");
  if (ret_handle != nullptr) *ret_handle = 0;
  if (ZV_SHDB_SETUP_DONE()) {
    if (ret_handle != nullptr) *ret_handle = api_shm_fildes;
    zvfcapi_clear_ev_terminate();
    trace(ZV_DEBUG_LEVEL_2, func, ": already opened. zvfcapi_ev_terminate FALSE.");
    return 0;
  }

  api_dbupdate_sem_id = zvfcapi_sem_get(db_semkey);
  if (api_dbupdate_sem_id == -1) {
    trace_errno(func,
                ": WARNING - semget function not supported.\n  Each adapter instance should be opened at most one "
                "time. errno=");
    return 1;
  }
  trace(ZV_DEBUG_LEVEL_2, func, ": got api_dbupdate_sem_id=", static_cast<std::uint64_t>(api_dbupdate_sem_id),
        ZV_DEC_NUM);
  if (APIDB_LOCK() != 0) return 1;

  char path[PATH_MAX];
  int fd = -1;
  if (!db_path(path, sizeof path)) {
    errno = ENAMETOOLONG;
    trace_errno(func, ": Unable to open shared data file. errno=");
  } else {
    fd = open_file(path);
  }
  if (fd < 0) {
    int saved = errno;
    APIDB_UNLOCK();
    errno = saved;
    return 1;
  }
  void* map = ::mmap(nullptr, ZV_SHARED_DB_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    trace_errno(func, ": mmap on existing zvsdm_native.dat failed=");
    close_keeping_errno(fd);
    int saved = errno;
    APIDB_UNLOCK();
    errno = saved;
    return 1;
  }
  api_shared_data = static_cast<std::uint8_t*>(map);

  SharedDb db = mapped_db();
  trace(ZV_DEBUG_LEVEL_2, func, ": before accessing shared db.");
  if (zv_debug & ZV_DEBUG_LEVEL_2) {
    for (std::uint32_t i = 0; i < ZV_MAX_LIB_INSTANCES; ++i) {
      zvfcapi_dbg_print(func, ": libi ", i, ZV_DEC_NUM, ZV_NNL);
      zvfcapi_dbg_print(nullptr, " libinst_flags=", db.flags(i), ZV_HEX_NUM, ZV_NL);
    }
  }
  bool recycled = false;
  api_library_instance = db.assign_instance(recycled);
  if (recycled) trace(ZV_DEBUG_LEVEL_2, func, ": INFO - Assigning lib instance number to 0.");
  trace(ZV_DEBUG_LEVEL_3, func, ": assigned api_lib_instance=", api_library_instance, ZV_DEC_NUM);
  ::msync(api_shared_data, ZV_SHARED_DB_SIZE, MS_SYNC);
  APIDB_UNLOCK();
  close_when_exiting();

  zvfcapi_clear_ev_terminate();
  if (ret_handle != nullptr) *ret_handle = fd;
  api_shm_fildes = fd;
  trace(ZV_DEBUG_LEVEL_2, func, ": api_shm_fildes=", static_cast<std::uint64_t>(fd), ZV_DEC_NUM);
  if (zv_debug & ZV_DEBUG_LEVEL_2) {
    zvfcapi_dbg_print(func, ": inst=", api_library_instance, ZV_DEC_NUM, ZV_NNL);
    zvfcapi_dbg_print(nullptr, ", starting event polling thread.", 0, 0, ZV_NL);
  }
  if (zvfcapi_start_event_thread() != 0) {
    if (zv_debug & ZV_DEBUG_LEVEL_3) {
      zvfcapi_dbg_print(func, ": inst=", api_library_instance, ZV_DEC_NUM, ZV_NNL);
      zvfcapi_dbg_print(nullptr, ", start_event_thread failed.", 0, 0, ZV_NL);
    }
    zvfcapi_close_database(fd);
    if (ret_handle != nullptr) *ret_handle = 0;
    return 1;
  }
  trace(ZV_DEBUG_LEVEL_2, func, ": exiting. inst=", api_library_instance, ZV_DEC_NUM);
  return 0;
}

std::uint32_t zvfcapi_close_database(int fildes) {
  (void)fildes;  // the process has one database descriptor
  const char* func = "zvfcapi_close_database";
  zvfcapi_stop_event_thread();

  bool remove_file = true;
  if (api_dbupdate_sem_id != -1 && api_library_instance < ZV_MAX_LIB_INSTANCES) {
    remove_file = false;
    // A reopen that failed after the semaphore left no mapping to clean.
    if (api_shared_data != nullptr) {
      trace(ZV_DEBUG_LEVEL_2, func, ", going to clean up shared mem.");
      if (APIDB_LOCK() == 0) {
        ::msync(api_shared_data, ZV_SHARED_DB_SIZE, MS_SYNC);
        trace(ZV_DEBUG_LEVEL_3, func, ", this is not last instance. load_inst=", 0, ZV_DEC_NUM);
        trace(ZV_DEBUG_LEVEL_2, func, ", going to free up api instance.");
        mapped_db().release_instance(api_library_instance);
        trace(ZV_DEBUG_LEVEL_2, func, ": delete_sem=", 0, ZV_DEC_NUM);
        APIDB_UNLOCK();
        trace(ZV_DEBUG_LEVEL_2, func, ": keeping semaphore.");
      }
    }
  }
  if (api_shm_fildes >= 0) {
    trace(ZV_DEBUG_LEVEL_3, func, ": close db file.");
    if (api_shared_data != nullptr) ::munmap(api_shared_data, ZV_SHARED_DB_SIZE);
    ::close(api_shm_fildes);
    api_shm_fildes = -1;
    api_shared_data = nullptr;
  }
  if (api_library_instance < ZV_MAX_LIB_INSTANCES && remove_file) {
    trace(ZV_DEBUG_LEVEL_2, func, ": deleting shared db file.");
    char path[PATH_MAX];
    if (!db_path(path, sizeof path) || ::unlink(path) != 0)
      trace_errno(func, ": Unable to remove shared data file. errno=");
  } else {
    trace(ZV_DEBUG_LEVEL_2, func, ": keeping shared db file.");
  }
  return 0;
}

void zvfcapi_remove_aen_holes_from_shared_mem(std::uint8_t libi) {
  if (!ZV_SHDB_SETUP_DONE() || APIDB_LOCK() != 0) return;
  mapped_db().compact(libi);
  APIDB_UNLOCK();
}

void zvfcapi_clear_evqs(std::uint8_t lib_inst) {
  if (!ZV_SHDB_SETUP_DONE() || APIDB_LOCK() != 0) return;
  mapped_db().clear_queue(lib_inst);
  APIDB_UNLOCK();
}
