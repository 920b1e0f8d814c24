#pragma once
// The shared device database: one file of the host, mapped shared by every
// process that loads the library, with a table of eight library instances
// and one event queue per instance. The database semaphore guards every
// change. Every byte of the mapping is read and written through the bounded
// helpers below: another process, or whoever wrote the file, may have left
// any value in it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zv/export.h"

// ---- File layout ------------------------------------------------------------

inline constexpr std::uint32_t ZV_SHARED_DB_SIZE = 262144;
inline constexpr std::uint32_t ZV_MAX_LIB_INSTANCES = 8;
inline constexpr std::uint32_t EXT_DEF_MAX_AEN_QUEUE = 1024;  // entries of one queue
inline constexpr std::uint32_t EXT_DEF_MAX_AEN_PER_PORT = 64;  // events of one fetch or drain
inline constexpr std::uint32_t ZV_MAX_FLASH_UPDATE_TOKENS = 32;

// libinst_flags of one instance.
inline constexpr std::uint32_t LIBINST_INSTANCE_EXIST = 0x01;
inline constexpr std::uint32_t LIBINST_POLLING_STARTED = 0x02;
inline constexpr std::uint32_t LIBINST_ASSIGNED = 0x04;
inline constexpr std::uint32_t LIBINST_KEEP_SHARED_DB = 0x08;

#pragma pack(push, 1)
// One event as the driver reports it; code 0 marks a free queue entry.
struct EXT_ASYNC_EVENT {
  std::uint32_t AsyncEventCode;
  union {
    std::uint32_t Reserved[3];
    struct {
      std::uint8_t RSCNInfo[3];  // the affected port address
      std::uint8_t AddrFormat;
      std::uint32_t host_no;  // the port the event belongs to; the library fills it
      std::uint32_t Rsvd_1;
    } RSCN;
  } Payload;
};

struct zvapi_hbaptevq_t {
  EXT_ASYNC_EVENT eventbuf[EXT_DEF_MAX_AEN_QUEUE];
  std::uint16_t q_head;  // where draining starts
  std::uint16_t q_tail;  // the next entry to fill; 1024 means full
  std::uint8_t rsvd[16];
};

struct zvapi_flash_update_token {
  std::int32_t token;
  char serial_num[128];
  std::uint8_t valid_time[8];
  std::uint8_t reserved[116];
};

struct zvapi_shared_t {
  std::uint32_t libinst_flags[ZV_MAX_LIB_INSTANCES];
  zvapi_hbaptevq_t hbaptevq[ZV_MAX_LIB_INSTANCES];
  zvapi_flash_update_token fut[ZV_MAX_FLASH_UPDATE_TOKENS];  // unused: tokens live in files
  std::uint8_t reserved[122688];
};
#pragma pack(pop)

static_assert(sizeof(EXT_ASYNC_EVENT) == 16);
static_assert(offsetof(EXT_ASYNC_EVENT, Payload) == 4);
static_assert(offsetof(EXT_ASYNC_EVENT, Payload.RSCN.AddrFormat) == 7);
static_assert(offsetof(EXT_ASYNC_EVENT, Payload.RSCN.host_no) == 8);
static_assert(sizeof(zvapi_hbaptevq_t) == 16404);
static_assert(offsetof(zvapi_hbaptevq_t, q_head) == 16384);
static_assert(offsetof(zvapi_hbaptevq_t, q_tail) == 16386);
static_assert(sizeof(zvapi_flash_update_token) == 256);
static_assert(offsetof(zvapi_flash_update_token, valid_time) == 132);
static_assert(sizeof(zvapi_shared_t) == ZV_SHARED_DB_SIZE);
static_assert(offsetof(zvapi_shared_t, hbaptevq) == 32);
static_assert(offsetof(zvapi_shared_t, fut) == 131264);
static_assert(offsetof(zvapi_shared_t, reserved) == 139456);

// ---- Process state ------------------------------------------------------------

// The built-in path; it is opened under the system root (zv::sys_path).
extern char zv_db_fname[40];
// The mapping, nullptr while closed.
extern std::uint8_t* api_shared_data;
extern int api_shm_fildes;
// This process's instance once assigned, 0xFF before; kept after a close.
extern std::uint8_t api_library_instance;
// 0 after a load found the database functions unsupported.
extern std::uint8_t api_use_database;

// The semaphore, the file and the mapping are all there.
bool zvfcapi_shdb_setup_done();
#define ZV_SHDB_SETUP_DONE() zvfcapi_shdb_setup_done()

// Opens or creates the file, maps it, assigns this process its instance and
// starts the event thread. 0, or 1 with the database not set up (errno
// tells why; ENOSYS when semaphores are not supported). Stores the
// descriptor into *ret_handle (0 on failure). A process that ends through
// exit with the database still open closes it then, giving its instance
// back.
std::uint32_t zvfcapi_open_database(int* ret_handle);
// Stops the event thread, gives the instance back, unmaps and closes.
// Always 0.
std::uint32_t zvfcapi_close_database(int fildes);

// Compacts or zeroes one instance's queue under the database semaphore.
ZV_API void zvfcapi_remove_aen_holes_from_shared_mem(std::uint8_t libi);
ZV_API void zvfcapi_clear_evqs(std::uint8_t lib_inst);

// ---- The mapping, byte by byte -------------------------------------------------

namespace zv::fcdrv {

// The database image a process works on: the mapping, or any buffer of
// ZV_SHARED_DB_SIZE bytes. The caller holds the database semaphore.
class SharedDb {
 public:
  explicit SharedDb(std::span<std::uint8_t> bytes) : b_(bytes) {}

  std::uint32_t flags(std::uint32_t inst) const;
  void set_flags(std::uint32_t inst, std::uint32_t flags);

  // The first instance not assigned, marked in use with its queue zeroed.
  // When all eight are assigned, the numbers start over at 0: instances 1
  // to 7 lose their assignment and 0 is taken. recycled tells which.
  std::uint8_t assign_instance(bool& recycled);
  // Gives the instance back: not in use, queue zeroed.
  void release_instance(std::uint32_t inst);

  // Appends one event to the queue; a queue that reached its end is
  // compacted, and overwritten from its start when it has no free entry.
  void deliver(std::uint32_t inst, std::span<const std::uint8_t, sizeof(EXT_ASYNC_EVENT)> event);
  // Takes up to max of the events of the port with this host number, in
  // queue order, into out (room for max events), freeing their entries.
  // Returns how many.
  std::uint32_t drain(std::uint32_t inst, std::uint64_t host_no, std::span<std::uint8_t> out, std::uint32_t max);
  // Squeezes out the free entries; a queue without one is left alone.
  void compact(std::uint32_t inst);
  void clear_queue(std::uint32_t inst);

  std::uint16_t head(std::uint32_t inst) const;
  std::uint16_t tail(std::uint32_t inst) const;

 private:
  std::size_t queue_at(std::uint32_t inst) const;
  std::size_t entry_at(std::uint32_t inst, std::uint32_t entry) const;
  std::uint32_t code_of(std::uint32_t inst, std::uint32_t entry) const;
  void set_tail(std::uint32_t inst, std::uint16_t v);
  void set_head(std::uint32_t inst, std::uint16_t v);
  // A queue whose indexes are out of range is zeroed before use; false
  // when the instance number itself is out of range or the image too short.
  bool usable(std::uint32_t inst);
  // Compaction proper; returns the number of used entries, or 1024 when no
  // entry was free.
  std::uint32_t squeeze(std::uint32_t inst);

  std::span<std::uint8_t> b_;
};

}  // namespace zv::fcdrv
