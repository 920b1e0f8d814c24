// Asynchronous event notification: every process that enables a port's
// events attaches to the port's AEN map (shared memory keyed by its MAC),
// takes a user slot there, and reads the ring of the last 256 events from
// its own read position; whichever process is caught up fetches what the
// driver holds. A poll thread may read periodically and hand the events to
// a callback.
#include "sdaen.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "osd.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zv/ipc.h"
#include "zvutil.h"

namespace {

// First word of a version notice, by which a reader can tell it from a driver event in the same
// record type.
constexpr std::uint32_t kNoticeCode = 0x7001;
// Upper bound on the poll loop. At the shortest interval of 100 ms, with full sleeps, it is
// reached after about 1553 days.
constexpr std::uint32_t kPollPasses = 0x4FFFF000;
// Applied by SDStartAENPoll only; SDEnableAeniSCSI stores the interval it is given.
constexpr std::int32_t kMinPollInterval = 100;
constexpr std::uint32_t kStopStepMs = 300;
constexpr std::int64_t kMinStaleIntervalMs = 1000;
constexpr std::uint32_t kErrorLevel = 0x50;
constexpr std::uint32_t kDebugLevel = 1024;
constexpr std::uint32_t kLibraryLevel = 512;

// Whether this process started a poll thread for the port that nobody has
// joined yet.
std::atomic<bool> g_poll_thread[isdm::kDeviceCount];

// The map's count of events written at this process's last complete read of
// each port.
std::uint32_t g_read_mark[isdm::kDeviceCount];

// When this holds, the exported calls report success without doing anything, so callers need no
// special case for such systems.
bool aens_off() { return g_DisableAENSupport != 0 || g_IsVMwareOS != 0; }

// Reads the device table, so each caller checks the index first.
bool library_mode(SDMGT_HANDLE device, const char* name) {
  if (globalDevice[device].isDRVAPIMode == 0) return false;
  ISDM_TRACE(static_cast<std::int32_t>(device), kLibraryLevel,
             "Debug: %s, Aens not currently supported for open-iscsi driver.\n", name);
  return true;
}

// Null while this process is not attached to the port's map.
SDMGT_AEN_MAP* map_of(SDMGT_HANDLE device) { return static_cast<SDMGT_AEN_MAP*>(globalDevice[device].aenMap); }

// Widened to 64 bits before multiplying, since present-day seconds times 1000 do not fit in 32
// bits. For example, 5 s and 250 ms give 5250.
std::int64_t stamp_ms(const SDMGT_TIMESTAMP& t) {
  return static_cast<std::int64_t>(t.time) * 1000 + t.millitm;
}

// Equal stamps count as after. Against a valid time of 10 s 500 ms, 10 s 500 ms and 11 s 0 ms
// pass, while 10 s 499 ms does not.
bool at_or_after(const SDMGT_TIMESTAMP& t, const SDMGT_TIMESTAMP& valid) {
  return t.time > valid.time || (t.time == valid.time && t.millitm >= valid.millitm);
}

// The event is a plain byte array, so the word is copied out rather than read through a cast
// pointer. fetch_from_driver treats a zero word as an empty record.
std::uint32_t first_word(const std::uint8_t* event) {
  std::uint32_t w = 0;
  std::memcpy(&w, event, sizeof w);
  return w;
}

// The driver's delivery: -1 turns it off, 0 on.
SDMGT_STATUS register_aen(SDMGT_HANDLE device, std::int32_t word) {
  std::uint8_t buffer[16] = {};
  std::memcpy(buffer, &word, sizeof word);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kRegAen, 0, buffer, sizeof buffer, buffer, sizeof buffer, &got, 0, 0,
                   isdm::kDirRequest, nullptr);
}

// Tells the attached users that a process with another map version tried to join, giving that
// process's map and API versions.
SDMGT_AEN_RECORD version_notice() {
  SDMGT_AEN_RECORD r{};
  const std::uint32_t words[3] = {kNoticeCode, isdm::kAenMapVersion, isdm::kApiVersion};
  std::memcpy(r.Event, words, sizeof words);
  r.Arrived = isdm::aen_now();
  return r;
}

SDMGT_STATUS get_locked(SDMGT_HANDLE device, SDMGT_AEN_RECORD* buffer, std::uint32_t capacity, std::uint32_t* count,
                        std::int32_t* more);

// Attaches to the port's map, creating and initialising it if it is the first, then claims a user
// slot and starts reading at the current write position. Events already in the ring are therefore
// not reported to the new user.
SDMGT_STATUS enable_locked(SDMGT_HANDLE device, std::int32_t interval) {
  const auto dev = static_cast<std::int32_t>(device);
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (e.aenMap != nullptr) {
    ISDM_TRACE(dev, kDebugLevel, "Debug: SDEnableAeniSCSI, Aens all ready enabled.\n");
    return SDMGT_AEN_ALL_READY_ENABLED;
  }
  // Both the segment's name and its key come from the MAC. Every process must derive them in the
  // same way, or they would not meet in one map.
  const std::uint8_t* mac = e.mac_addr;
  char name[64];
  std::snprintf(name, sizeof name, "%s%x%x%x%x%x%x", "ZAZIZA_GetAENMapFile", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  void* at = nullptr;
  std::int32_t id = 0, created = 0;
  const key_t key = zv::ipc_key(static_cast<key_t>(isdm::aen_map_key(mac)));
  if (OSD_CreateSharedMemory(&at, name, key, &id, &created) != SDMGT_NONE) {
    ISDM_TRACE(dev, kErrorLevel, "Error: SDEnableAeniSCSI, can not create shared memory.\n");
    return SDMGT_CREATE_SHARED_MEMORY_FAILED;
  }
  auto* map = static_cast<SDMGT_AEN_MAP*>(at);
  SDMGT_STATUS rc = SDMGT_NONE;
  // The creator restarts the driver's delivery, off and then on, before it fills the map. If
  // either step fails the new segment is given up, so no half-made map is kept.
  if (created != 0) {
    rc = register_aen(device, -1);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, kErrorLevel, "Error: SDEnableAeniSCSI, Can not disable Aens, statusRet = %#x\n", rc);
      OSD_FreeSharedMemory(at, id, 1);
      return rc;
    }
    rc = register_aen(device, 0);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, kErrorLevel, "Error: SDEnableAeniSCSI, Can not enable Aens, statusRet = %#x\n", rc);
      OSD_FreeSharedMemory(at, id, 1);
      return rc;
    }
    std::memset(map, 0, sizeof *map);
    std::memcpy(map->Mac, mac, sizeof map->Mac);
    // Must follow the memset: a zeroed UserId would read as slot 0 in use, since -1 is what marks
    // a free slot.
    for (SDMGT_AEN_USER& u : map->Users) u.UserId = -1;
    map->WriteIndex = 0;
    map->UserCount = 0;
    map->Version = isdm::kAenMapVersion;
  } else if (map->Version != isdm::kAenMapVersion) {
    // Copied now because the trace below runs after the detach, when the map can no longer be
    // read.
    const int shared = map->Version;
    // A notice still waiting to be delivered is not overwritten. The count starts at the number of
    // users, and zvutil_GetQueueList lowers it by one for each notice it hands out.
    if (map->NoticeCount == 0) {
      map->NoticeCount = static_cast<std::uint8_t>(map->UserCount & 0xFF);
      map->Notice = version_notice();
      e.aenOutOfSync = 1;
      e.aenNoticeTime.time = 0;
    }
    // Detached either way: this process keeps nothing of a map it cannot use.
    OSD_FreeSharedMemory(at, id, 0);
    ISDM_TRACE(dev, kDebugLevel, "Debug: SDEnableAeniSCSI, Version out of sync, shared version = %d, this version = %dn",
               shared, isdm::kAenMapVersion);
    return SDMGT_INCOMPATIBLE_AEN_VERSION;
  }
  // The entry must hold the map before the clean-up, which finds it through the entry. Cleaning
  // first frees the slots of users that stopped reading, so the search below can reuse them.
  e.aenMap = at;
  e.aenShmId = id;
  zvutil_CleanUpQueue(device, 0);
  std::uint32_t slot = 0;
  while (slot < isdm::kAenUsers && map->Users[slot].UserId != -1) ++slot;
  if (slot == isdm::kAenUsers) {
    ISDM_TRACE(dev, kDebugLevel, "Debug: SDEnableAeniSCSI, max instances exceeded\n");
    return SDMGT_MAX_INSTANCES_EXCEEDED;
  }
  SDMGT_AEN_USER& user = map->Users[slot];
  // A fresh user's id is its slot number, which SDStartAENPoll later uses as an index into Users.
  user.UserId = static_cast<std::int32_t>(slot);
  // A new user has read nothing yet but is not stale: another process's
  // clean-up must not free the slot before its first read.
  user.LastRead = isdm::aen_now();
  user.PollInterval = interval;
  e.localInstanceID = static_cast<std::int32_t>(slot);
  e.aenPollInterval = interval;
  map->UserCount = map->UserCount + 1;
  // Position and mark are taken together, so the first read sees a difference of zero and no false
  // sign of a ring written round.
  e.aenReadIndex = static_cast<std::int32_t>(map->WriteIndex & 0xFF);
  g_read_mark[device] = map->Written;
  // The first user reads once into a buffer that is thrown away, so events the driver held from
  // before are not presented as new. A failure is ignored, because the user is already enabled.
  if (created != 0 || map->UserCount == 1) {
    std::vector<SDMGT_AEN_RECORD> drained(isdm::kAenRingSize);
    std::uint32_t count = 0;
    std::int32_t more = 0;
    (void)get_locked(device, drained.data(), isdm::kAenRingSize, &count, &more);
  }
  OSD_SetupSleep(device);
  return rc;
}

// Gives up this process's slot and detaches from the map. A driver failure is reported at the end
// but does not stop the detach.
SDMGT_STATUS disable_locked(SDMGT_HANDLE device, std::int32_t force) {
  const auto dev = static_cast<std::int32_t>(device);
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  SDMGT_AEN_MAP* map = map_of(device);
  if (map == nullptr) {
    ISDM_TRACE(dev, kDebugLevel, "SDDisableAeniSCSI: AENs not enabled\n");
    return SDMGT_AENS_NOT_ENABLED;
  }
  SDMGT_STATUS rc = SDMGT_NONE;
  // Delivery is shared by all users, so it is turned off only for the last one or when forced. The
  // count must be read before the clean-up below, which lowers it.
  if (force != 0 || map->UserCount == 1) rc = register_aen(device, -1);
  // Needs both the map and localInstanceID from the entry, so it has to run before they are reset.
  zvutil_CleanUpQueue(device, 1);
  OSD_FreeSharedMemory(map, e.aenShmId, force);
  e.aenMap = nullptr;
  e.localInstanceID = -1;
  ISDM_TRACE(dev, kDebugLevel, "Exit: SDDisableAeniSCSI, statusRet = %x\n", rc);
  return rc;
}

// Copies what the driver holds into the ring, or gives the driver's status.
SDMGT_STATUS fetch_from_driver(SDMGT_HANDLE device, SDMGT_AEN_MAP* map) {
  const auto dev = static_cast<std::int32_t>(device);
  std::vector<std::uint8_t> reply(isdm::kAenDriverBuffer, 0);
  std::uint32_t got = 0;
  SDMGT_STATUS rc = OSD_ioctl(device, isdm::kGetAen, 0, reply.data(), isdm::kAenDriverBuffer, reply.data(),
                              isdm::kAenDriverBuffer, &got, 0, 0, isdm::kDirResponse, nullptr);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, kErrorLevel, "Error: SDGetAeniSCSI, driver retrieval failed, statusRet = %#x\n", rc);
    return rc;
  }
  // Whatever length the driver claims, the buffer bounds the records.
  const std::uint32_t records = std::min(got, isdm::kAenDriverBuffer) / 32;
  // Position and total are advanced in locals and stored after the loop. The position wraps within
  // the ring, while the total keeps growing so that readers can tell how much they missed.
  std::uint32_t w = map->WriteIndex & 0xFF;
  std::uint32_t written = map->Written;
  for (std::uint32_t i = 0; i < records; ++i) {
    const std::uint8_t* event = reply.data() + static_cast<std::size_t>(i) * 32;
    // An empty record takes no place in the ring and is not counted.
    if (first_word(event) == 0) continue;
    SDMGT_AEN_RECORD& slot = map->Ring[w];
    std::memcpy(slot.Event, event, sizeof slot.Event);
    // The arrival time is when the event was copied from the driver, and this is what the valid
    // time is compared with.
    slot.Arrived = isdm::aen_now();
    w = (w + 1) & 0xFF;
    ++written;
  }
  map->WriteIndex = w;
  map->Written = written;
  // Raised on each successful fetch, even one without events, so the other users know that someone
  // has fetched since their last read.
  map->Generation = map->Generation + 1;
  return SDMGT_NONE;
}

// Refreshes this user's slot, fetches from the driver if the user is caught up, then copies the
// unread part of the ring. Both out pointers are required, and the buffer is checked later in
// zvutil_GetQueueList.
SDMGT_STATUS get_locked(SDMGT_HANDLE device, SDMGT_AEN_RECORD* buffer, std::uint32_t capacity, std::uint32_t* count,
                        std::int32_t* more) {
  const auto dev = static_cast<std::int32_t>(device);
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (more == nullptr || count == nullptr) {
    ISDM_TRACE(dev, kErrorLevel, "SDGetAeniSCSI: Null parameter\n");
    return SDMGT_INVALID_PARAMETER;
  }
  *more = 0;
  SDMGT_AEN_MAP* map = map_of(device);
  if (map == nullptr || e.localInstanceID == -1) {
    ISDM_TRACE(dev, kDebugLevel, "Debug: SDGetAeniSCSI, Aens not enabled for this instance.\n");
    return SDMGT_AEN_RETRIEVAL_NOT_ENABLED;
  }
  SDMGT_AEN_USER* user = nullptr;
  // Matched by id and not by position, because a slot taken back below may sit at another position
  // than the id says.
  for (SDMGT_AEN_USER& u : map->Users)
    if (user == nullptr && u.UserId == e.localInstanceID) user = &u;
  if (user == nullptr) {
    // Another process's clean-up freed the slot: take a free one back.
    for (SDMGT_AEN_USER& u : map->Users)
      if (user == nullptr && u.UserId == -1) user = &u;
    if (user == nullptr) {
      ISDM_TRACE(dev, kDebugLevel, "Debug: SDGetAeniSCSI, max sdm instances exceeded.\n");
      return SDMGT_MAX_INSTANCES_EXCEEDED;
    }
    user->UserId = e.localInstanceID;
    user->PollInterval = e.aenPollInterval;
    map->UserCount = map->UserCount + 1;
  }
  // Every read renews this stamp, which is what keeps other processes' clean-ups from freeing the
  // slot.
  user->LastRead = isdm::aen_now();
  if (e.aenOutOfSync != 0) {
    if (e.aenNoticeTime.time != 0) {
      *count = 1;
      if (capacity != 0 && buffer != nullptr) buffer[0] = map->Notice;
      e.aenNoticeTime = isdm::aen_now();
      if (map->NoticeCount != 0) map->NoticeCount = static_cast<std::uint8_t>(map->NoticeCount - 1);
    } else {
      *count = 0;
    }
    ISDM_TRACE(dev, kErrorLevel, "Error: SDGetAeniSCSI, Local out of sync, abort retrieval.\n");
    return SDMGT_INCOMPATIBLE_AEN_VERSION;
  }
  // Equal generations mean this user has seen the latest fetch. With users A and B both at 4, A
  // fetches and moves to 5; B, still at 4, only reads the ring; whoever reads next fetches again.
  if (static_cast<std::uint32_t>(e.aenGeneration) == map->Generation) {
    SDMGT_STATUS rc = fetch_from_driver(device, map);
    // Leaves the read position alone, so unread events are still there for the next call.
    if (rc != SDMGT_NONE) return rc;
  }
  // Counted against this user's own last read, whichever user fetched: a
  // ring written round since then holds 256 records it has not read (or
  // lost some), and is handed out whole, oldest first.
  if (map->Written - g_read_mark[device] >= isdm::kAenRingSize) *more = 1;
  // The valid time limits what is copied: older events are passed over, yet the read position
  // still moves beyond them.
  SDMGT_STATUS rc = zvutil_GetQueueList(device, map, static_cast<std::uint32_t>(e.aenReadIndex), buffer, count,
                                        capacity, &e.aenValidTime, *more);
  // Position, generation and mark move only after a complete read. If the buffer was too small, a
  // retry starts at the same place and nothing is skipped.
  if (rc == SDMGT_NONE) {
    e.aenReadIndex = static_cast<std::int32_t>(map->WriteIndex & 0xFF);
    e.aenGeneration = static_cast<std::int32_t>(map->Generation);
    // The next read compares against this. With a mark of 40 and 300 written the difference is
    // 260, at least 256, so the whole ring is handed out.
    g_read_mark[device] = map->Written;
  }
  ISDM_TRACE(dev, kDebugLevel, "Exit: SDGetAeniSCSI, statusRet = %x\n", rc);
  return rc;
}

}  // namespace

namespace isdm {

// The first four bytes, lowest first, plus the last two: 00:0e:1e:01:02:03 gives 0x011E0E00 + 2 +
// 3 = 0x011E0E05. All processes sharing a map must compute the same value.
std::uint32_t aen_map_key(const std::uint8_t mac[6]) {
  const std::uint32_t low = static_cast<std::uint32_t>(mac[0]) | static_cast<std::uint32_t>(mac[1]) << 8 |
                            static_cast<std::uint32_t>(mac[2]) << 16 | static_cast<std::uint32_t>(mac[3]) << 24;
  return low + mac[4] + mac[5];
}

SDMGT_TIMESTAMP aen_now() {
  // One reading of the installed clock: seconds from time() and milliseconds
  // from another clock disagreed just after a second turned, and an event
  // stamped a second early stayed hidden behind the valid time.
  const std::int64_t ms = zv::wall_ms();
  SDMGT_TIMESTAMP t{};
  // For example, 1700000000123 ms becomes 1700000000 s and 123 ms.
  t.time = static_cast<std::int32_t>(ms / 1000);
  t.millitm = static_cast<std::uint16_t>(ms % 1000);
  return t;
}

}  // namespace isdm

// The off switch is tested before the handle, so with events disabled even a bad handle gets
// success.
ZV_API SDMGT_STATUS SDEnableAeniSCSI(SDMGT_HANDLE device, std::int32_t interval) {
  if (aens_off()) return SDMGT_NONE;
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (library_mode(device, "SDEnableAeniSCSI")) return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  return isdm::framed("SDEnableAeniSCSI", device, [&] { return enable_locked(device, interval); });
}

ZV_API SDMGT_STATUS SDDisableAeniSCSI(SDMGT_HANDLE device, std::int32_t force) {
  if (aens_off()) return SDMGT_NONE;
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (library_mode(device, "SDDisableAeniSCSI")) return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  return isdm::framed("SDDisableAeniSCSI", device, [&] { return disable_locked(device, force); });
}

// With events disabled this returns success without touching count or more, so callers should set
// both beforehand, as the poll thread does.
ZV_API SDMGT_STATUS SDGetAeniSCSI(SDMGT_HANDLE device, SDMGT_AEN_RECORD* buffer, std::uint32_t capacity,
                                  std::uint32_t* count, std::int32_t* more) {
  if (aens_off()) return SDMGT_NONE;
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (library_mode(device, "SDGetAeniSCSI")) return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  return isdm::framed("SDGetAeniSCSI", device, [&] { return get_locked(device, buffer, capacity, count, more); });
}

ZV_API SDMGT_STATUS SDSetAENValidTime(SDMGT_HANDLE device, const SDMGT_TIMESTAMP* when) {
  if (aens_off()) return SDMGT_NONE;
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (library_mode(device, "SDSetAENValidTime")) return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  return isdm::framed("SDSetAENValidTime", device, [&] {
    SDMGT_DEVICE_ENTRY& e = globalDevice[device];
    if (e.aenMap == nullptr) {
      ISDM_TRACE(static_cast<std::int32_t>(device), kDebugLevel, "SDSetAENValidTime: AENs not enabled.\n");
      return SDMGT_AEN_RETRIEVAL_NOT_ENABLED;
    }
    // A null time means now, which hides everything that arrived earlier from this process's
    // reads. Other processes keep their own valid time.
    e.aenValidTime = when != nullptr ? *when : isdm::aen_now();
    return SDMGT_NONE;
  });
}

// Copies the ring from start up to the write position, leaving out records older than the valid
// time. With more set, start is ignored and all 256 entries are walked.
ZV_API SDMGT_STATUS zvutil_GetQueueList(SDMGT_HANDLE device, SDMGT_AEN_MAP* map, std::uint32_t start,
                                        SDMGT_AEN_RECORD* buffer, std::uint32_t* count, std::uint32_t capacity,
                                        const SDMGT_TIMESTAMP* valid, std::int32_t more) {
  const auto dev = static_cast<std::int32_t>(device);
  if (map == nullptr || buffer == nullptr || capacity == 0 || count == nullptr || valid == nullptr ||
      !isdm::device_index_ok(device)) {
    ISDM_TRACE(dev, kErrorLevel, "zvutil_GetQueueList: Null parameter\n");
    return SDMGT_INVALID_PARAMETER;
  }
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // Other processes write the map: indexes are kept within the ring.
  const std::uint32_t stop = map->WriteIndex & 0xFF;
  // In a ring that has been written round, the write position is the oldest entry, so the full
  // walk starts there.
  std::uint32_t index = more != 0 ? stop : start & 0xFF;
  *count = 0;
  const SDMGT_TIMESTAMP notice_time = map->Notice.Arrived;
  if (map->NoticeCount != 0 &&
      (e.aenNoticeTime.time != notice_time.time || e.aenNoticeTime.millitm != notice_time.millitm)) {
    // The notice takes the first place, and the ring's events follow it.
    buffer[0] = map->Notice;
    ++*count;
    e.aenNoticeTime = isdm::aen_now();
    map->NoticeCount = static_cast<std::uint8_t>(map->NoticeCount - 1);
    if (*count > capacity) {
      ISDM_TRACE(dev, kErrorLevel, "zvutil_GetQueueList: Buffer too small\n");
      return SDMGT_BUFFER_TOO_SMALL;
    }
  }
  // In a full walk the index equals stop at the very start, which otherwise means nothing to read.
  // The flag lets that first step through and is then cleared, so the second meeting ends the
  // loop.
  bool whole_ring = more != 0;
  while (true) {
    if (index == stop && !whole_ring) return SDMGT_NONE;
    whole_ring = false;
    const SDMGT_AEN_RECORD& r = map->Ring[index];
    const SDMGT_TIMESTAMP arrived = r.Arrived;
    if (at_or_after(arrived, *valid)) {
      // Too small only while a record that did not fit remains.
      if (*count >= capacity) {
        // The records copied so far stay in the buffer and in the count. get_locked does not
        // advance on this status, so the same records come again on a retry.
        ISDM_TRACE(dev, kErrorLevel, "zvutil_GetQueueList: Buffer too small\n");
        return SDMGT_BUFFER_TOO_SMALL;
      }
      buffer[*count] = r;
      ++*count;
    }
    // Wraps from 255 to 0: from 254 with stop at 10 the walk visits 254, 255 and 0 to 9, 12
    // records.
    index = (index + 1) & 0xFF;
  }
}

// Frees the slots of users that stopped reading and, if self is set, this process's own. The
// caller's own slot is never judged by its age.
ZV_API SDMGT_STATUS zvutil_CleanUpQueue(SDMGT_HANDLE device, std::int32_t self) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  SDMGT_AEN_MAP* map = map_of(device);
  if (map == nullptr) return SDMGT_INVALID_PARAMETER;
  const std::int32_t mine = globalDevice[device].localInstanceID;
  const std::int64_t now = stamp_ms(isdm::aen_now());
  std::uint32_t used = 0;
  for (SDMGT_AEN_USER& u : map->Users) {
    const std::int32_t id = u.UserId;
    if (id == -1) continue;
    bool free_it = false;
    if (id == mine) {
      free_it = self != 0;
    } else {
      // A user is stale after missing three of its reads, counting a read
      // at least every second.
      const std::int64_t interval = std::max<std::int64_t>(u.PollInterval, kMinStaleIntervalMs);
      // An interval of 100 ms counts as 1000, so such a user is freed after more than 3000 ms
      // without a read; one of 5000 ms after more than 15000.
      free_it = now - stamp_ms(u.LastRead) > 3 * interval;
    }
    if (free_it) {
      u.UserId = -1;
    } else {
      ++used;
    }
  }
  // Recounted from the slots instead of adjusted, so a count that had drifted is put right here.
  map->UserCount = used;
  ISDM_TRACE(static_cast<std::int32_t>(device), kDebugLevel, "Exit: zvutil_CleanUpQueue: userCount = %d\n",
             static_cast<int>(used));
  return SDMGT_NONE;
}

// Body of the poll thread: sleep, read, then call back when there are events or the port count
// changed. The argument is the device index itself carried in a pointer, not an address.
ZV_API void* zvutil_AenPollFunction(void* arg) {
  const auto device = static_cast<SDMGT_HANDLE>(reinterpret_cast<std::uintptr_t>(arg));
  if (!isdm::device_index_ok(device)) return nullptr;
  const auto dev = static_cast<std::int32_t>(device);
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // These entry fields are also used by SDStartAENPoll and SDStopAENPoll on other threads, hence
  // the atomic access. State 0 means run, 1 asks for a stop, 2 says the loop has ended.
  std::atomic_ref<std::uint8_t> state(e.aenPollState);
  std::atomic_ref<void (*)(void*)> callback(e.aenCallback);
  // The state was set to 0 before the thread started: setting it here
  // could overwrite a stop that came first.
  ISDM_TRACE(dev, kDebugLevel, "zvutil_AenPollFunction, for device=0x%x\n", device);
  std::vector<SDMGT_AEN_RECORD> records(isdm::kAenRingSize);
  std::int32_t remembered = 0;
  bool first = true;
  for (std::uint32_t pass = 0; pass < kPollPasses; ++pass) {
    // Read again on each pass, so a changed interval applies from the next sleep.
    const auto interval = static_cast<std::uint32_t>(e.aenPollInterval);
    // Without its sleep set up the thread would spin: it sleeps plainly.
    if (OSD_SleepWithSignal(device, interval) < 0) OSD_SleepMillis(interval);
    // Tested right after the sleep, since SDStopAENPoll sets the state and then breaks the sleep.
    if (state.load() != 0) break;
    // While the port has no open handle the pass is skipped, but the thread lives on and tries
    // again after the next sleep.
    if (e.handle == -1) continue;
    std::fill(records.begin(), records.end(), SDMGT_AEN_RECORD{});
    std::uint32_t count = 0;
    std::int32_t more = 0;
    SDMGT_STATUS rc = SDGetAeniSCSI(device, records.data(), isdm::kAenRingSize, &count, &more);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, kErrorLevel, "zvutil_AenPollFunction: Count not retrieve AENs, rc = %x\n", rc);
      // A failed read may have left a partial count. Clearing it keeps those records from the
      // callback, while a port change can still be reported in this pass.
      count = 0;
    }
    std::int32_t ports = 0;
    OSD_GetHBACount(device, &ports);
    // The first pass only records the port count, since there is nothing yet to compare it with.
    if (first) {
      remembered = ports;
      first = false;
    }
    // Reverses the casts made when the callback was stored; it must be called through its original
    // type.
    auto cb = reinterpret_cast<SDMGT_AEN_CALLBACK>(reinterpret_cast<void (*)()>(callback.load()));
    if (count > 0) {
      // A stop may have come during the read, and no callback should begin after it has been seen.
      if (state.load() != 0) break;
      if (cb != nullptr) cb(device, records.data(), count, more, ports, 0);
    } else if (ports != remembered && cb != nullptr) {
      // Reports a port change alone, with a count of zero, so callbacks must accept a call without
      // events. When there are events, the new port count travels with them.
      cb(device, records.data(), 0, 0, ports, 0);
    }
    remembered = ports;
  }
  // Ends the wait in SDStopAENPoll, which loops while the state is still 1.
  state.store(2);
  return nullptr;
}

// Enables events if needed, sets the slot's interval and the valid time, and then starts the
// thread. The stored callback also marks polling as active, so a second start is refused until
// SDStopAENPoll clears it.
ZV_API SDMGT_STATUS SDStartAENPoll(SDMGT_HANDLE device, std::int32_t interval, SDMGT_AEN_CALLBACK cb) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter SDStartAENPoll\n");
  if (isdm::device_index_ok(device) && library_mode(device, "SDStartAENPoll"))
    return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  if (aens_off()) {
    ISDM_TRACE(dev, kDebugLevel, "SDStartAENPoll - Exit: Not Starting AENS, AEN Support Disabled\n");
    return SDMGT_NONE;
  }
  // Nothing is started for a handle that names no port: a caller told
  // success would wait for events that never come.
  if (!isdm::device_index_ok(device)) {
    ISDM_TRACE(dev, kErrorLevel, "***SDStartAENPoll - Exit: Invalid Device Value=%d\n", dev);
    return SDMGT_INVALID_HANDLE;
  }
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  std::atomic_ref<void (*)(void*)> callback(e.aenCallback);
  if (callback.load() != nullptr) {
    ISDM_TRACE(dev, kErrorLevel, "SDStartAENPoll: thread all ready active\n");
    return SDMGT_POLL_THREAD_ALREADY_ACTIVE;
  }
  if (cb == nullptr) {
    ISDM_TRACE(dev, kErrorLevel, "SDStartAENPoll: null callback\n");
    return SDMGT_INVALID_PARAMETER;
  }
  // Through void(*)(): the entry keeps a generic function pointer.
  callback.store(reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(cb)));
  // Raises short intervals to the minimum: 20 becomes 100, 500 stays.
  e.aenPollInterval = std::max(interval, kMinPollInterval);
  // Whatever fails from here leaves no callback behind, so a later start can work.
  auto fail = [&](SDMGT_STATUS rc) {
    callback.store(nullptr);
    return rc;
  };
  SDMGT_STATUS rc = SDEnableAeniSCSI(device, e.aenPollInterval);
  // Events already enabled by this process are fine, as polling then uses the existing slot.
  if (rc != SDMGT_NONE && rc != SDMGT_AEN_ALL_READY_ENABLED) {
    ISDM_TRACE(dev, kErrorLevel, "SDStartAENPoll: Enable AENs failed.\n");
    return fail(rc);
  }
  const std::int32_t local = e.localInstanceID;
  // Guards the use of this number as an index into Users below; -1 means that no slot is held.
  if (local < 0 || local >= static_cast<std::int32_t>(isdm::kAenUsers)) {
    ISDM_TRACE(dev, kErrorLevel, "SDStartAENPoll: CANNOT Start-> Invalid localInstanceID = 0x%x, MAX=0x%x\n",
               static_cast<unsigned>(local), isdm::kAenUsers);
    return fail(SDMGT_MAX_INSTANCES_EXCEEDED);
  }
  rc = isdm::framed("SDStartAENPoll", device, [&] {
    SDMGT_AEN_MAP* map = map_of(device);
    if (map == nullptr) return SDMGT_AEN_RETRIEVAL_NOT_ENABLED;
    // Needed when events were already enabled: that path returns before storing the interval, and
    // the clean-up would judge this user by the old one.
    map->Users[local].PollInterval = e.aenPollInterval;
    return SDMGT_NONE;
  });
  if (rc != SDMGT_NONE) return fail(rc);
  // The callback gets only events that arrive from now on.
  rc = SDSetAENValidTime(device, nullptr);
  if (rc != SDMGT_NONE) return fail(rc);
  // An earlier stop leaves 1 or 2 here, which would end the new thread at its first check. It must
  // be reset before the thread starts.
  std::atomic_ref<std::uint8_t>(e.aenPollState).store(0);
  if (OSD_StartThread(zvutil_AenPollFunction, nullptr, device) != SDMGT_NONE) {
    ISDM_TRACE(dev, kErrorLevel, "SDStartAENPoll: Start thread failed.\n");
    return fail(SDMGT_COULD_NOT_CREATE_THREAD);
  }
  // Set only once the thread exists, so SDStopAENPoll never joins a handle that was not started.
  if (SDIsVMwareOS() == 0) g_poll_thread[device].store(true);
  return SDMGT_NONE;
}

// Ends the polling but leaves events enabled; SDDisableAeniSCSI is still needed to give up the
// slot and the map.
ZV_API SDMGT_STATUS SDStopAENPoll(SDMGT_HANDLE device) {
  if (isdm::device_index_ok(device) && library_mode(device, "SDStopAENPoll"))
    return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  if (aens_off()) return SDMGT_NONE;
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  std::atomic_ref<std::uint8_t> state(e.aenPollState);
  // Stored before the sleep is broken, so the woken thread finds the request instead of starting
  // another pass.
  state.store(1);
  OSD_BreakSleep(device);
  // Only a thread this process started and has not joined is waited for.
  if (g_poll_thread[device].exchange(false)) {
    // A thread cannot join itself, so a stop made from within the callback takes the other branch.
    if (pthread_equal(pthread_self(), e.aenThreadHandle) != 0) {
      // Called from the callback: the thread ends after it returns.
      pthread_detach(e.aenThreadHandle);
    } else {
      while (state.load() == 1 && OSD_ThreadStillRunning(e.aenThreadHandle) != 0) OSD_SleepMillis(kStopStepMs);
      // Once this returns the thread has ended, and no further callback can come from it.
      pthread_join(e.aenThreadHandle, nullptr);
    }
  }
  // Cleared last, so SDStartAENPoll keeps refusing a new thread while the old one is being waited
  // for.
  std::atomic_ref<void (*)(void*)>(e.aenCallback).store(nullptr);
  return SDMGT_NONE;
}
