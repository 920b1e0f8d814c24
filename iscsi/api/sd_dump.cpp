// What a failed firmware leaves behind and the calls around it: the crash
// record of the oldest chip, the mini-dump configuration and the request for
// a mini-dump now, the NVRAM and flash dump, and the flash write test that
// writes every region back as it was read.

#include <cstring>
#include <memory>
#include <new>

#include "ildapi.h"
#include "sddump.h"
#include "sdprops.h"
#include "zv/export.h"
#include "zv/safefile.h"
#include "zvutil.h"

namespace {

constexpr std::uint32_t kCrashRecord = 0x08000000;
constexpr std::uint32_t kCrashRecordSize = 4096;
constexpr std::uint16_t kGetMiniDumpConfig = 3;
constexpr std::uint32_t kSetMiniDumpConfig = 0xc06a7a2b;
constexpr std::uint32_t kFltBytes = 832;
constexpr std::uint32_t kFltEntry = 16;
constexpr std::uint32_t kNvramFlashEnd = 0x7FFFFF;

bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }
bool library(SDMGT_HANDLE device) { return globalDevice[device].isDRVAPIMode != 0; }
ILD_HANDLE ild_handle(SDMGT_HANDLE device) { return static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle); }

// Dump files can hold CHAP secrets: each is a new file of the caller's
// alone, never the file or link that stood at the name (its mode and owner
// would stay).
constexpr mode_t kDumpMode = 0600;

// A path where no dump may go (a link, a FIFO, a device, a folder) is refused
// before the access mutex is taken: opening a FIFO would block while it is
// held.
bool writable_target(const char* path) { return zv::check_write_target(path) == zv::FileStatus::ok; }

SDMGT_STATUS crash_record(SDMGT_HANDLE device, const char* path) {
  const auto dev = static_cast<std::int32_t>(device);
  if (globalDevice[device].hbaModel != isdm::kModel4010) return SDMGT_NO_CRASH_RECORD_AVAILABLE;
  std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[kCrashRecordSize]);
  if (!record) return SDMGT_OUT_OF_MEMORY;
  if (SDGetDataPassthru(device, kCrashRecord, kCrashRecordSize, 0, 0, record.get()) != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDGetCrashRecord: No crash record.\n");
    return SDMGT_NO_CRASH_RECORD_AVAILABLE;
  }
  return zv::write_bytes(path, record.get(), kCrashRecordSize, kDumpMode) == zv::FileStatus::ok
             ? SDMGT_NONE
             : SDMGT_PERSISTENT_STORAGE_ERROR;
}

// The checks the mini-dump configuration calls make before the lock.
SDMGT_STATUS minidump_gate(SDMGT_HANDLE device, const void* record) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  if (record == nullptr) return SDMGT_INVALID_PARAMETER;
  if (globalDevice[device].handle == 0 && !library(device)) return SDMGT_INVALID_HANDLE;
  return SDMGT_NONE;
}

SDMGT_STATUS get_minidump(SDMGT_HANDLE device, ISCSI_MINIDUMP_CONFIG* out) {
  std::memset(out, 0, sizeof *out);
  std::uint32_t request[4] = {};
  SDMGT_STATUS rc;
  if (library(device)) {
    rc = IFILDGetMiniDumpConfig(ild_handle(device), request);
  } else {
    std::uint32_t got = 0;
    rc = OSD_ioctl(device, isdm::kIntGetData, kGetMiniDumpConfig, request, sizeof request, nullptr, 0, &got, 0, 0,
                   isdm::kDirRequest, nullptr);
  }
  out->state = request[0];
  out->capture_mask = request[1];
  return rc;
}

SDMGT_STATUS set_minidump(SDMGT_HANDLE device, const ISCSI_MINIDUMP_CONFIG& in) {
  std::uint32_t request[4] = {in.state, in.capture_mask, 0, 0};
  if (library(device)) return IFILDSetMiniDumpConfig(ild_handle(device), request);
  std::uint32_t got = 0;
  return OSD_ioctl(device, kSetMiniDumpConfig, 0, request, sizeof request, nullptr, 0, &got, 0, 0,
                   isdm::kDirRequest, nullptr);
}

SDMGT_STATUS flash_write_test(SDMGT_HANDLE device, std::int32_t region) {
  const auto dev = static_cast<std::int32_t>(device);
  std::unique_ptr<std::uint8_t[]> table(new (std::nothrow) std::uint8_t[kFltBytes]);
  if (!table) return SDMGT_OUT_OF_MEMORY;
  std::memset(table.get(), 0, kFltBytes);
  std::uint32_t rows = 0;
  SDMGT_STATUS rc = GetGen2FlashLayoutTable(device, kFltBytes, table.get(), &rows, 0);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDTestNVRAMFlashWrite: Get FLT failed with error %u\n", rc);
    return rc;
  }
  const std::uint32_t entries = rows < kFltBytes / kFltEntry ? rows : kFltBytes / kFltEntry;
  // Every chosen region is tried; the first that fails is the result, so a
  // later good one does not hide it.
  SDMGT_STATUS first = SDMGT_NONE;
  auto note = [&](SDMGT_STATUS status) {
    if (first == SDMGT_NONE) first = status;
  };
  std::uint32_t tried = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = table.get() + i * kFltEntry;
    const std::uint32_t code = e[0];
    if (region != 0 && code != (static_cast<std::uint32_t>(region) & 0xFF)) continue;
    std::uint32_t size = 0;
    std::memcpy(&size, e + 4, 4);
    if (size == 0) continue;  // a row of the table no region fills
    ++tried;
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size]);
    if (!data) {
      note(SDMGT_OUT_OF_MEMORY);
      continue;
    }
    if (zvutil_GetFlashRegion(device, code, size, data.get()) != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "SDTestNVRAMFlashWrite: region 0x%x not read\n", code);
      note(SDMGT_FAILED);
      continue;
    }
    note(zvutil_setFlashRegion(device, code, size, data.get()));
  }
  // A region the flash does not hold was not tested: that is no pass.
  if (region != 0 && tried == 0) {
    ISDM_TRACE(dev, 0x50, "SDTestNVRAMFlashWrite: region 0x%x not in the flash layout\n",
               static_cast<unsigned>(region) & 0xFFu);
    return SDMGT_INVALID_PARAMETER;
  }
  return first;
}

// A DevicePath is handed to the OS layer only when it is a plain name.
bool plain_name(const char* name, std::size_t room) {
  const void* end = std::memchr(name, 0, room);
  if (end == nullptr || name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// ---- Core dump ----

constexpr std::uint16_t kCoreDump = 2;
constexpr std::uint32_t kSmallBlock = 0x3FFF;
constexpr std::uint32_t kBlock = 0x4000;
// A block the driver states larger than this is not believed.
constexpr std::uint32_t kBlockMax = 0x100000;
constexpr std::uint32_t kGen2DumpMax = 0xFA00000;
constexpr std::uint32_t kDumpMax = 0x28000;
constexpr std::uint32_t kBlocksMax = 16000;
constexpr std::uint32_t kZeroBlocksMax = 9;
constexpr std::size_t kBlockData = sizeof(ISCSI_CORE_DUMP_BLOCK);

SDMGT_STATUS library_status(SDMGT_STATUS rc) { return rc == isdm::kIldNotSupported ? SDMGT_COMMAND_NOT_SUPPORTED : rc; }

void trace_header(std::int32_t dev, const std::uint8_t* h) {
  for (std::size_t at = 0; at < sizeof(ISCSI_CORE_DUMP_HEADER); at += 32) {
    const std::uint8_t* b = h + at;
    ISDM_TRACE(dev, 0x400,
               "%.5d:  %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x "
               "%.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x \n",
               static_cast<int>(at), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
               b[13], b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23], b[24], b[25], b[26], b[27],
               b[28], b[29], b[30], b[31]);
  }
}

SDMGT_STATUS local_core_dump(SDMGT_HANDLE device, std::uint64_t earliest, const char* path) {
  const auto dev = static_cast<std::int32_t>(device);
  // The dump is written beside its path and takes the path's place only when
  // committed, so a port without a dump leaves a file the caller had as it was.
  zv::SafeWriter file(kDumpMode);
  if (file.open(path) != zv::FileStatus::ok) {
    ISDM_TRACE(dev, 0x50, "LocalGetCoreDump: could not open file %s.\n", path);
    return SDMGT_PERSISTENT_STORAGE_ERROR;
  }
  ISCSI_CORE_DUMP_HEADER header{};
  std::uint32_t stated = 0;
  SDMGT_STATUS rc;
  if (library(device)) {
    rc = library_status(IFILDGetCoreDump(ild_handle(device), &header));
  } else {
    std::uint32_t got = 0;
    rc = isdm::ioctl_stated(device, isdm::kIntGetData, kCoreDump, &header, sizeof header, &header, sizeof header, &got,
                            &stated, isdm::kDirBoth);
  }
  // A library without the entry point says so rather than an unknown failure.
  if (library(device) && rc == SDMGT_COMMAND_NOT_SUPPORTED) return rc;
  if (rc == SDMGT_BUFFER_HEADER_TOO_SMALL) return SDMGT_UNKNOWN;
  if (rc != SDMGT_NONE && rc != SDMGT_BUFFER_TOO_SMALL) {
    ISDM_TRACE(dev, 0x50, "LocalGetCoreDump: ioctl/drvapi non-zero return code with get header.\n");
    return SDMGT_UNKNOWN;
  }
  header.DumpIDString[11] = 0;
  header.Driver[47] = 0;
  trace_header(dev, reinterpret_cast<const std::uint8_t*>(&header));
  std::uint32_t max_bytes = header.TotalImageSize;
  if (!gen2(device)) {
    max_bytes = 0;
    if (std::memcmp(header.ValidCookie, "ZLVR", 4) != 0) {
      ISDM_TRACE(dev, 0x50, "LocalGetCoreDump: No valid core, cookie invalid.\n");
      return SDMGT_NO_VALID_CORE_DUMP;
    }
    if (header.Timestamp < earliest) return SDMGT_CORE_DUMP_OUT_OF_DATE;
  }
  if (max_bytes <= kSmallBlock) max_bytes = gen2(device) ? kGen2DumpMax : kDumpMax;
  const std::uint32_t block_size = stated > kSmallBlock ? stated : kBlock;
  if (block_size > kBlockMax) return SDMGT_UNKNOWN;
  const std::uint32_t max_count = (max_bytes + block_size - 1) / block_size;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[block_size + 20]);
  if (!block) {
    ISDM_TRACE(dev, 0x50, "LocalGetCoreDump: Buffer Creation Error.\n");
    return SDMGT_OUT_OF_MEMORY;
  }
  std::uint8_t* data = block.get() + kBlockData;
  bool seen = false;
  std::uint32_t zero_run = 0, n = 0, pending_zero = 0;
  auto flush_zeros = [&]() -> bool {
    if (pending_zero == 0) return true;
    std::unique_ptr<std::uint8_t[]> zeros(new (std::nothrow) std::uint8_t[block_size]());
    if (!zeros) return false;
    for (; pending_zero > 0; --pending_zero)
      if (!file.write(zeros.get(), block_size)) return false;
    return true;
  };
  for (;;) {
    std::memset(block.get(), 0, block_size + 20);
    ISCSI_CORE_DUMP_BLOCK head{};
    head.DataLen = block_size;
    head.Offset = n * block_size;
    std::memcpy(block.get(), &head, sizeof head);
    if (library(device)) {
      rc = library_status(IFILDGetCoreDump(ild_handle(device), block.get()));
    } else {
      std::uint32_t got = 0;
      rc = OSD_ioctl(device, isdm::kIntGetData, kCoreDump, block.get(), block_size + 20, block.get(), block_size + 20,
                     &got, 0, 0, isdm::kDirBoth, nullptr);
    }
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "LocalGetCoreDump: ioctl failed.\n");
      // A dump cut short is no dump: the name keeps what it had.
      return rc;
    }
    std::memcpy(&head, block.get(), sizeof head);
    bool empty = true;
    for (std::uint32_t i = 0; i < block_size && empty; ++i) empty = data[i] == 0;
    seen = seen || !empty;
    zero_run = empty ? zero_run + 1 : 0;
    if (!seen && zero_run > kZeroBlocksMax) {
      ISDM_TRACE(dev, 0x50, "LocalGetCoreDump - None Valid Mini-Dump/Core-Dump, The Data is all Zeros \n");
      return SDMGT_NO_VALID_CORE_DUMP;
    }
    // Leading zero blocks reach the file with the first block that holds
    // something: a dump of zeros only never touches it.
    bool written = true;
    if (seen) {
      written = flush_zeros() && file.write(data, block_size);
    } else {
      ++pending_zero;
    }
    if (!written) return SDMGT_PERSISTENT_STORAGE_ERROR;
    ++n;
    if (n >= kBlocksMax || n == max_count || head.LastBlockFlag != 0) break;
  }
  if (!seen) return SDMGT_NO_VALID_CORE_DUMP;
  if (file.commit() != zv::FileStatus::ok) return SDMGT_PERSISTENT_STORAGE_ERROR;
  ISDM_TRACE(dev, 0x400, "LocalGetCoreDump: CountRetrieved=0x%x, BytesRetrieved=0x%x \n", n, n * block_size);
  return SDMGT_NONE;
}

bool plain_path(SDMGT_HANDLE device) {
  return plain_name(globalDevice[device].DevicePath, sizeof globalDevice[device].DevicePath);
}

}  // namespace

extern "C" {

ZV_API SDMGT_STATUS LocalGetCoreDump(SDMGT_HANDLE device, std::uint64_t earliest, const char* path) {
  if (path == nullptr || *path == '\0') return SDMGT_INVALID_PARAMETER;
  if (!writable_target(path)) return SDMGT_PERSISTENT_STORAGE_ERROR;
  // The mutex is held for the whole transfer.
  return isdm::api_call("LocalGetCoreDump", device, [&] { return local_core_dump(device, earliest, path); });
}

ZV_API SDMGT_STATUS SDGetCoreDump(SDMGT_HANDLE device, std::uint64_t earliest, const char* path) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (path == nullptr || *path == '\0') return SDMGT_INVALID_PARAMETER;
  if (!writable_target(path)) return SDMGT_PERSISTENT_STORAGE_ERROR;
  SDMGT_HANDLE other = 0;
  std::int32_t found = 0;
  const bool partner = zvutil_GetOtherPortDevice(device, &other, &found) == SDMGT_NONE && found != 0 &&
                       isdm::device_index_ok(other);
  // The name goes into a path of the OS layer: only a plain one is used
  // there. A port without one (or with another) still has the firmware's dump.
  SDMGT_STATUS rc = SDMGT_NO_VALID_CORE_DUMP;
  if (plain_path(device)) {
    rc = OSD_GetMiniDumpNoIoctl(globalDevice[device].DevicePath, path);
    if (rc == SDMGT_NONE) return rc;
  }
  if (rc == SDMGT_NO_VALID_CORE_DUMP && partner && plain_path(other)) {
    rc = OSD_GetMiniDumpNoIoctl(globalDevice[other].DevicePath, path);
    if (rc == SDMGT_NONE) return rc;
  }
  rc = LocalGetCoreDump(device, earliest, path);
  if (rc == SDMGT_NO_VALID_CORE_DUMP && partner) rc = LocalGetCoreDump(other, earliest, path);
  return rc;
}

ZV_API SDMGT_STATUS SDGetCrashRecord(SDMGT_HANDLE device, const char* path) {
  if (path != nullptr && *path != '\0' && !writable_target(path)) return SDMGT_PERSISTENT_STORAGE_ERROR;
  return isdm::api_call("SDGetCrashRecord", device, [&]() -> SDMGT_STATUS {
    if (path == nullptr || *path == '\0') return SDMGT_INVALID_PARAMETER;
    return crash_record(device, path);
  });
}

ZV_API SDMGT_STATUS SDIGetMiniDumpConfig(SDMGT_HANDLE device, ISCSI_MINIDUMP_CONFIG* out) {
  const SDMGT_STATUS gate = minidump_gate(device, out);
  if (gate != SDMGT_NONE) return gate;
  return isdm::api_call("SDIGetMiniDumpConfig", device, [&] { return get_minidump(device, out); });
}

ZV_API SDMGT_STATUS SDISetMiniDumpConfig(SDMGT_HANDLE device, ISCSI_MINIDUMP_CONFIG* in) {
  const SDMGT_STATUS gate = minidump_gate(device, in);
  if (gate != SDMGT_NONE) return gate;
  return isdm::api_call("SDISetMiniDumpConfig", device, [&] { return set_minidump(device, *in); });
}

ZV_API SDMGT_STATUS SDInternalCmdHbaMiniDump(SDMGT_HANDLE device) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  HBAISCSINODE node{};
  const SDMGT_STATUS rc = SDGetHbaDeviceNodePropertyiSCSI(device, &node);
  if (rc != SDMGT_NONE) return rc;
  if (!plain_name(node.DevicePath, sizeof node.DevicePath)) return SDMGT_INVALID_PARAMETER;
  return OSD_CmdMiniDumpNoIoctl(node.DevicePath);
}

ZV_API SDMGT_STATUS SDTestNVRAMFlashWrite(SDMGT_HANDLE device, std::int32_t region) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (region == -1) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDTestNVRAMFlashWrite: region=0xFF not supported YET..\n");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  // Region codes are a byte wide: a wider number names no region, never the
  // one its low byte names.
  if (region < 0 || region > 0xFF) return SDMGT_INVALID_PARAMETER;
  if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  return isdm::api_call("SDTestNVRAMFlashWrite", device, [&] { return flash_write_test(device, region); });
}

ZV_API SDMGT_STATUS SDDumpNVRAMFlash(SDMGT_HANDLE device, const char* path) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  return zvutil_DumpNVRAMFlashDetail(device, path, 0, kNvramFlashEnd);
}

}  // extern "C"
