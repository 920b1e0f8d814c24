// Port statistics of every chip class: the firmware's block fetched with Get
// Data, the statistics mailbox or the low-level library, and its counters
// handed over with their bytes reversed, at each counter's own width.
#include "sdstats.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "osd.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Tag on the trace lines of the SDGetStatistics functions. The mailbox helper at the end of the
// file writes under kUtilUnit instead, so it calls SDfprintf directly and not through STATS_TRACE.
constexpr const char* kUnit = "sdmgetiscsi";
constexpr const char* kUtilUnit = "zvutil";
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint8_t kStatsCommand = 0x1e;
constexpr std::uint32_t kBlock4010 = 288;
// Bytes taken from the 4022 statistics reply. It sizes the callers' stack blocks, the span in
// put_sum and the copy in zvutil_GetStatisticsPassthru, so all of them change together.
constexpr std::uint32_t kBlock4022 = 936;
constexpr std::uint32_t kBlockOther = 1048;
constexpr std::uint32_t kResponse = 4096;
constexpr std::uint32_t kCleared = 1048;
constexpr std::uint32_t kCounters4032 = 82;
// Bytes the four counter runs of stats_8242 cover: 82*8 + 4*4 + 2*8 + 88*4 = 1040.
constexpr std::uint32_t kRecord8242 = 1040;
// 68 counters of 8 bytes take the first 544 bytes of the 936-byte block.
constexpr std::uint32_t kExtCounters = 68;
constexpr SDMGT_STATUS kLibraryWithoutStats = isdm::kIldNotSupported;

// A macro and not a function, so that __LINE__ gives the line of the trace call itself.
#define STATS_TRACE(dev, level, ...) SDfprintf(static_cast<std::int32_t>(dev), kUnit, __LINE__, (level), __VA_ARGS__)

// The counter at block offset `at`, width bytes, stored most significant
// byte first at record offset `to`.
void put_reversed(void* record, std::size_t to, const std::uint8_t* block, std::size_t at, std::size_t width) {
  // With width 4, block bytes 78 56 34 12 become 12 34 56 78 in the record. The width has to be
  // the counter's real one: reversing two 4-byte counters as a single 8-byte one would also swap
  // their places.
  auto* out = static_cast<std::uint8_t*>(record) + to;
  for (std::size_t i = 0; i < width; ++i) out[i] = block[at + width - 1 - i];
}

// A sum of 64-bit block counters, stored like one of them.
void put_sum(void* record, std::size_t to, const std::uint8_t* block, std::initializer_list<std::size_t> from) {
  // Block counters can't be added byte by byte, so each is first decoded to a host integer. The
  // total wraps modulo 2^64.
  std::uint64_t sum = 0;
  for (std::size_t at : from) {
    std::uint64_t v = 0;
    // The span is given the 4022 length whatever the caller passes, so this helper is only for
    // blocks of at least 936 bytes.
    zv::read_u64_le(std::span<const std::uint8_t>(block, kBlock4022), at, v);
    sum += v;
  }
  auto* out = static_cast<std::uint8_t*>(record) + to;
  // The shift runs from 56 down to 0, which puts the top byte first: a sum of 0x0102 is stored as
  // six zero bytes, then 01 02. The result matches put_reversed on any host byte order.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(sum >> (8 * (7 - i)));
}

// The general record's counters from a 4022 block: record offset, block
// offset (the combined ones follow in fill_4022).
struct Slot {
  // Both are byte offsets, not counter indexes. The highest block offset in the table, 0x218, ends
  // at 0x220, inside the 936-byte block.
  std::uint16_t record, block;
};
// The two columns drift apart because the block splits some counters more finely than the record
// does. Record offsets without a row here, such as 0x068, are not written by the table loop.
constexpr Slot k4022Slots[] = {
    {0x000, 0x000}, {0x008, 0x008}, {0x010, 0x078}, {0x018, 0x080}, {0x020, 0x0c8}, {0x028, 0x0d0},
    {0x030, 0x0f8}, {0x038, 0x100}, {0x040, 0x108}, {0x048, 0x110}, {0x050, 0x118}, {0x058, 0x120},
    {0x060, 0x128}, {0x070, 0x138}, {0x080, 0x158}, {0x088, 0x160}, {0x090, 0x168}, {0x098, 0x170},
    {0x0c8, 0x1d0}, {0x0d0, 0x1d8}, {0x0d8, 0x1e0}, {0x0e0, 0x1e8}, {0x0e8, 0x1f0}, {0x0f0, 0x1f8},
    {0x0f8, 0x200}, {0x100, 0x208}, {0x108, 0x210}, {0x110, 0x218},
};

// Offsets are the same on both sides, so one index serves record and block. The bound is
// inclusive: the counter at iSCSISeqErrorCount is copied too, and the bytes after it, like the
// reserved slot, keep what the caller had there.
void fill_4010(STATISTICSISCSI* stats, const std::uint8_t* block) {
  // The record has the block's layout up to its reserved tail; slot 0x068 is
  // not a counter.
  for (std::size_t at = 0; at <= offsetof(STATISTICSISCSI, iSCSISeqErrorCount); at += 8)
    if (at != offsetof(STATISTICSISCSI, Reserved0)) put_reversed(stats, at, block, at, 8);
}

// Single counters go through the slot table and combined ones through put_sum. Both store the most
// significant byte first, so a reader of the record need not know which kind a field is.
void fill_4022(STATISTICSISCSI* stats, const std::uint8_t* block) {
  for (const Slot& s : k4022Slots) put_reversed(stats, s.record, block, s.block, 8);
  // The general record's coarser counters are the sums of the finer ones.
  put_sum(stats, offsetof(STATISTICSISCSI, IPReassemblyErrorCount), block, {0x150, 0x148, 0x140});
  // The braces hold block offsets, not values: this field is the counter at 0x178 plus the one at
  // 0x180.
  put_sum(stats, offsetof(STATISTICSISCSI, TCPTimerExpiredCount), block, {0x178, 0x180});
  put_sum(stats, offsetof(STATISTICSISCSI, TCPRxACKCount), block, {0x188, 0x190});
  put_sum(stats, offsetof(STATISTICSISCSI, TCPTxACKCount), block, {0x198, 0x1a0});
  put_sum(stats, offsetof(STATISTICSISCSI, TCPRxErrorSegmentCount), block, {0x1b0, 0x1a8});
  put_sum(stats, offsetof(STATISTICSISCSI, TCPWindowProbeUpdateCount), block, {0x1c0, 0x1b8});
}

// Chooses between the low-level library and the driver ioctl. It indexes globalDevice unchecked,
// so the handle must have passed device_index_ok first.
bool library(SDMGT_HANDLE device) { return globalDevice[device].isDRVAPIMode != 0; }
ILD_HANDLE ild_handle(SDMGT_HANDLE device) { return static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle); }

// Takes the access mutex and writes the entry line; a failed lock writes nothing.
SDMGT_STATUS enter(const char* name, SDMGT_HANDLE device) {
  // The index is tested before the lock, so a bad handle returns without touching the mutex. Only
  // SDMGT_NONE means the mutex is held; the caller must then finish through leave, and after any
  // other code it must not.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) != SDMGT_NONE) return SDMGT_CANNOT_RESERVE_MUTEX;
  STATS_TRACE(device, 4, "Enter: %s\n", name);
  return SDMGT_NONE;
}

// Passes the status through so that a return can release the mutex in the same statement. It must
// run exactly once per successful enter, and traces come before it so they are written under the
// lock.
SDMGT_STATUS leave(SDMGT_STATUS rc) {
  UnlockiSDMAccessMutex(g_AccessMutexHandle);
  return rc;
}

// Runs with the mutex held and releases it on each return path. The record is written only after
// the fetch has succeeded, so a failed call leaves the caller's data as it was.
SDMGT_STATUS general(SDMGT_HANDLE device, STATISTICSISCSI* stats) {
  if (stats == nullptr) {
    STATS_TRACE(device, 0x200, "SDGetStatisticsiSCSI: Null parameter\n");
    return leave(SDMGT_INVALID_PARAMETER);
  }
  const std::int32_t model = globalDevice[device].hbaModel;
  SDMGT_STATUS result = SDMGT_NONE;
  if (model == isdm::kModel4010) {
    std::uint8_t block[kBlock4010] = {};
    SDMGT_STATUS rc;
    if (library(device)) {
      rc = IFILDGetStatistics(ild_handle(device), block);
      // The code is the same one the general failure path would return; the separate branch only
      // gives it its own message and trace level.
      if (rc == kLibraryWithoutStats) {
        STATS_TRACE(device, 0x200,
                    "Debug: SDGetStatisticsiSCSI,  not currently supported for open-iscsi driver or this OS.\n");
        return leave(rc);
      }
    } else {
      std::uint32_t got = 0;
      // Get Data with sub-code 2 answers with the 288-byte 4010 block; the 4032 and 8242 records
      // use sub-code 14.
      rc = OSD_ioctl(device, isdm::kGetData, 2, nullptr, 0, block, sizeof block, &got, 0, 0, isdm::kDirResponse,
                     nullptr);
    }
    if (rc != SDMGT_NONE) {
      STATS_TRACE(device, 0x50, "SDGetStatisticsiSCSI: ioctl failed, rc = %#x\n", rc);
      return leave(rc);
    }
    fill_4010(stats, block);
  } else if (model == isdm::kModel4022) {
    std::uint8_t block[kBlock4022] = {};
    // No library branch is needed here, since the helper picks library or mailbox itself. For a
    // 4022 it copies exactly kBlock4022 bytes, the size of this block.
    SDMGT_STATUS rc = zvutil_GetStatisticsPassthru(device, 0, block);
    if (rc != SDMGT_NONE) {
      STATS_TRACE(device, 0x50, "SDGetStatisticsiSCSI: GetStats passthru failed, rc = %#x\n", rc);
      return leave(rc);
    }
    fill_4022(stats, block);
  } else {
    STATS_TRACE(device, 0x200, "SDGetStatisticsiSCSI: Model not support, model = %#x\n",
                static_cast<unsigned>(model));
    // Unlike the fetch errors, this case doesn't return at once but falls through to the exit
    // trace, which then shows the unsupported code.
    result = SDMGT_COMMAND_NOT_SUPPORTED;
  }
  STATS_TRACE(device, 0x400, "Exit: SDGetStatisticsiSCSI, rc = %#x\n", result);
  return leave(result);
}

SDMGT_STATUS extended(SDMGT_HANDLE device, STATISTICSISCSIEXT* stats) {
  if (stats == nullptr) {
    STATS_TRACE(device, 0x200, "SDGetStatisticsiSCSIExtend: Null parameter\n");
    return leave(SDMGT_INVALID_PARAMETER);
  }
  const std::int32_t model = globalDevice[device].hbaModel;
  if (model != isdm::kModel4022) {
    STATS_TRACE(device, 0x200, "SDGetStatisticsiSCSIExtend: Model not support, model = %#x\n",
                static_cast<unsigned>(model));
    return leave(SDMGT_COMMAND_NOT_SUPPORTED);
  }
  std::uint8_t block[kBlock4022] = {};
  SDMGT_STATUS rc;
  // The library is called directly here, so that its not-supported answer can be told from other
  // failures and traced separately.
  if (library(device)) {
    rc = IFILDGetStatistics(ild_handle(device), block);
    if (rc == kLibraryWithoutStats) {
      STATS_TRACE(device, 0x200,
                  "Debug: SDGetStatisticsiSCSIExtend,  not currently supported for open-iscsi driver or this OS.\n");
      return leave(rc);
    }
  } else {
    rc = zvutil_GetStatisticsPassthru(device, 0, block);
  }
  if (rc != SDMGT_NONE) {
    STATS_TRACE(device, 0x200, "SDGetStatisticsiSCSIExtend: stats passthru failed, rc = %#x\n", rc);
    return leave(rc);
  }
  // Counter k sits at byte 8*k on both sides; the last, k = 67, takes bytes 536 to 543.
  for (std::size_t k = 0; k < kExtCounters; ++k) put_reversed(stats, 8 * k, block, 8 * k, 8);
  STATS_TRACE(device, 0x400, "Exit SDGetStatisticsiSCSIExtend, rc = %#x\n", 0);
  return leave(SDMGT_NONE);
}

// The 4096-byte answer of Get Data sub-code 14, or the library's block.
SDMGT_STATUS fetch_block(SDMGT_HANDLE device, std::uint8_t* response) {
  if (library(device)) return IFILDGetStatistics(ild_handle(device), response);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kGetData, 14, nullptr, 0, response, kResponse, &got, 0, 0, isdm::kDirResponse,
                   nullptr);
}

SDMGT_STATUS stats_4032(SDMGT_HANDLE device, STATISTICSISCSI4032* stats) {
  if (stats == nullptr) {
    STATS_TRACE(device, 0x200, "SDGetStatisticsiSCSI4032: Null parameter\n");
    return leave(SDMGT_INVALID_PARAMETER);
  }
  const std::int32_t model = globalDevice[device].hbaModel;
  if (model != isdm::kModel4032) {
    STATS_TRACE(device, 0x200, "SDGetStatisticsiSCSI4032: Model not support, model = %#x\n",
                static_cast<unsigned>(model));
    return leave(SDMGT_COMMAND_NOT_SUPPORTED);
  }
  // The buffer is on the heap, and the allocation may throw; the exported wrapper catches that and
  // still releases the mutex.
  std::vector<std::uint8_t> response(kResponse, 0);
  SDMGT_STATUS rc = fetch_block(device, response.data());
  // The code has this special meaning only when it came from the library. The same value from the
  // ioctl is traced as an ordinary failure below.
  if (library(device) && rc == kLibraryWithoutStats) {
    STATS_TRACE(device, 0x200,
                "Debug: SDGetStatisticsiSCSI4032,  not currently supported for open-iscsi driver or this OS.\n");
    return leave(rc);
  }
  if (rc != SDMGT_NONE) {
    STATS_TRACE(device, 0x50, "SDGetStatisticsiSCSI4032: ioctl failed, rc = %#x\n", rc);
    return leave(rc);
  }
  // Reads 82 * 8 = 656 bytes, the same length as the first run of counters in stats_8242.
  for (std::size_t k = 0; k < kCounters4032; ++k) put_reversed(stats, 8 * k, response.data(), 8 * k, 8);
  STATS_TRACE(device, 0x400, "Exit: SDGetStatisticsiSCSI4032, rc = %#x\n", 0);
  return leave(SDMGT_NONE);
}

SDMGT_STATUS stats_8242(SDMGT_HANDLE device, STATISTICSISCSI8242* stats) {
  if (stats == nullptr) {
    STATS_TRACE(device, 0x200, "SDGetStatisticsiSCSI8242: Null parameter\n");
    return leave(SDMGT_INVALID_PARAMETER);
  }
  const std::int32_t model = globalDevice[device].hbaModel;
  // Accepts a family of chips through the helper, where the other records compare with a single
  // model.
  if (zvutil_IsiSCSIGen2ChipSupported(model) == 0) {
    STATS_TRACE(device, 0x200, "SDGetStatisticsiSCSI8242: Model not support, model = %#x\n",
                static_cast<unsigned>(model));
    return leave(SDMGT_COMMAND_NOT_SUPPORTED);
  }
  std::vector<std::uint8_t> response(kResponse, 0);
  SDMGT_STATUS rc = fetch_block(device, response.data());
  if (rc != SDMGT_NONE) {
    STATS_TRACE(device, 0x50, "SDGetStatisticsiSCSI8242: ioctl failed, rc = %#x\n", rc);
    return leave(rc);
  }
  const std::uint8_t* b = response.data();
  // One running offset serves both record and block. The runs start at 0, 656, 672 and 688 and end
  // at 1040, so a changed count or width moves every counter after it.
  std::size_t at = 0;
  // The counters run without gaps: 82 of 64 bits, 4 of 32, 2 of 64, 88 of 32.
  for (auto [count, width] : {std::pair<std::size_t, std::size_t>{82, 8}, {4, 4}, {2, 8}, {88, 4}}) {
    for (std::size_t k = 0; k < count; ++k, at += width) put_reversed(stats, at, b, at, width);
  }
  STATS_TRACE(device, 0x400, "Exit SDGetStatisticsiSCSI8242, rc = %#x\n", 0);
  return leave(SDMGT_NONE);
}

}  // namespace

// Keeps the 8242 counters, 1040 bytes, inside the 4096-byte response. kRecord8242 is not computed
// from the loop's runs, so a change there has to be repeated in the constant.
static_assert(kCleared <= kResponse && kRecord8242 <= kCleared);

// enter stays outside the try block: when it fails the mutex is not held and must not be released.
// Once it succeeds, the catch turns an exception into SDMGT_UNKNOWN, so neither the exception nor
// a held lock gets past the call.
ZV_API SDMGT_STATUS SDGetStatisticsiSCSI(SDMGT_HANDLE device, STATISTICSISCSI* stats) {
  SDMGT_STATUS rc = enter("SDGetStatisticsiSCSI", device);
  if (rc != SDMGT_NONE) return rc;
  try {
    return general(device, stats);
  } catch (...) {
    return leave(SDMGT_UNKNOWN);
  }
}

ZV_API SDMGT_STATUS SDGetStatisticsiSCSIExtend(SDMGT_HANDLE device, STATISTICSISCSIEXT* stats) {
  SDMGT_STATUS rc = enter("SDGetStatisticsiSCSIExtend", device);
  if (rc != SDMGT_NONE) return rc;
  try {
    return extended(device, stats);
  } catch (...) {
    return leave(SDMGT_UNKNOWN);
  }
}

ZV_API SDMGT_STATUS SDGetStatisticsiSCSI4032(SDMGT_HANDLE device, STATISTICSISCSI4032* stats) {
  SDMGT_STATUS rc = enter("SDGetStatisticsiSCSI4032", device);
  if (rc != SDMGT_NONE) return rc;
  try {
    return stats_4032(device, stats);
  } catch (...) {
    return leave(SDMGT_UNKNOWN);
  }
}

ZV_API SDMGT_STATUS SDGetStatisticsiSCSI8242(SDMGT_HANDLE device, STATISTICSISCSI8242* stats) {
  SDMGT_STATUS rc = enter("SDGetStatisticsiSCSI8242", device);
  if (rc != SDMGT_NONE) return rc;
  try {
    return stats_8242(device, stats);
  } catch (...) {
    return leave(SDMGT_UNKNOWN);
  }
}

// Takes no mutex itself; general and extended call it with the lock already held. The block must
// have room for 936 bytes on a 4022 and 1048 on any other model, because the full length is
// copied.
ZV_API SDMGT_STATUS zvutil_GetStatisticsPassthru(SDMGT_HANDLE device, std::uint32_t parameter, void* block) {
  if (!isdm::device_index_ok(device) || block == nullptr) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  SDfprintf(dev, kUtilUnit, __LINE__, 0x400, "Enter: zvutil_GetStatisticsPassthru\n");
  const std::uint32_t length = globalDevice[device].hbaModel == isdm::kModel4022 ? kBlock4022 : kBlockOther;
  SDMGT_STATUS status = SDMGT_NONE;
  if (library(device)) {
    auto* work = static_cast<std::uint8_t*>(izvutil_ZMalloc(length));
    if (work == nullptr) return SDMGT_OUT_OF_MEMORY;
    status = IFILDGetStatistics(ild_handle(device), work);
    std::memcpy(block, work, length);
    izvutil_PtrFree(reinterpret_cast<void**>(&work));
  } else {
    auto* command = static_cast<std::uint8_t*>(izvutil_ZMalloc(64));
    if (command == nullptr) return SDMGT_OUT_OF_MEMORY;
    command[0] = kStatsCommand;
    // The parameter fills bytes 4 to 7 in host byte order; the callers in this file pass 0.
    std::memcpy(command + 4, &parameter, sizeof parameter);
    command[8] = 1;
    // The exchange has two steps on the same mailbox address: this call sends the 64-byte command,
    // and the SDGetDataPassthru below fetches the reply. They can't be swapped.
    SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, 64, 0, 0, command);
    // Freed before the status is looked at, so the failure path below has nothing to clean up.
    izvutil_PtrFree(reinterpret_cast<void**>(&command));
    // A command the driver refused leaves the mailbox with the previous
    // command's reply: reading it would give those bytes as counters.
    if (rc != SDMGT_NONE) {
      SDfprintf(dev, kUtilUnit, __LINE__, 0x50, "zvutil_GetStatisticsPassthru: set passthru failed, rc = %x\n", rc);
      std::fflush(stdout);
      return rc;
    }
    // The reply starts with 64 bytes of mailbox registers and the counters follow, so a 4022 needs
    // 936 + 64 = 1000 bytes.
    auto* work = static_cast<std::uint8_t*>(izvutil_ZMalloc(length + 64));
    if (work == nullptr) return SDMGT_OUT_OF_MEMORY;
    rc = SDGetDataPassthru(device, kMailbox, length + 64, 0, 0, work);
    SDMGT_STATUS failure = SDMGT_NONE;
    // The transfer can succeed while the firmware reports that the command failed. The registers
    // are examined only after a good transfer, since otherwise the buffer holds no reply to judge.
    if (rc == SDMGT_NONE) {
      MBOXREGSISCSI regs{};
      std::memcpy(&regs, work, sizeof regs);
      failure = zvutil_checkPassthruStatus(&regs);
    }
    if (rc != SDMGT_NONE || failure != SDMGT_NONE) {
      SDfprintf(dev, kUtilUnit, __LINE__, 0x50, "zvutil_GetStatisticsPassthru: get passthru failed, rc = %x\n", rc);
      izvutil_PtrFree(reinterpret_cast<void**>(&work));
      // A failed transfer and a bad mailbox status both end as SDMGT_UNKNOWN, whereas a refused
      // send above returns the driver's own code.
      return SDMGT_UNKNOWN;
    }
    // Skips the registers, so the caller's block starts at the first counter, as it does on the
    // library route.
    std::memcpy(block, work + 64, length);
    izvutil_PtrFree(reinterpret_cast<void**>(&work));
  }
  SDfprintf(dev, kUtilUnit, __LINE__, 0x400, "Exit: zvutil_GetStatisticsPassthru: ret = %x\n", status);
  return status;
}
