// What a failed firmware leaves behind and the calls around it: the crash
// record of the oldest chip, the mini-dump configuration and the request for
// a mini-dump now, the NVRAM and flash dump, and the flash write test that
// writes every region back as it was read.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "ildapi.h"
#include "sddump.h"
#include "sdprops.h"
#include "zv/export.h"
#include "zv/fd.h"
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

// Dump files can hold CHAP secrets: the caller's alone, and a link planted at
// the name is not followed.
SDMGT_STATUS write_file(const char* path, const std::uint8_t* data, std::size_t n) {
  zv::UniqueFd fd(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return SDMGT_PERSISTENT_STORAGE_ERROR;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = write(fd.get(), data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return SDMGT_PERSISTENT_STORAGE_ERROR;
    done += static_cast<std::size_t>(w);
  }
  return SDMGT_NONE;
}

SDMGT_STATUS crash_record(SDMGT_HANDLE device, const char* path) {
  const auto dev = static_cast<std::int32_t>(device);
  if (globalDevice[device].hbaModel != isdm::kModel4010) return SDMGT_NO_CRASH_RECORD_AVAILABLE;
  std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[kCrashRecordSize]);
  if (!record) return SDMGT_OUT_OF_MEMORY;
  if (SDGetDataPassthru(device, kCrashRecord, kCrashRecordSize, 0, 0, record.get()) != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDGetCrashRecord: No crash record.\n");
    return SDMGT_NO_CRASH_RECORD_AVAILABLE;
  }
  return write_file(path, record.get(), kCrashRecordSize);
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
  rc = SDMGT_NONE;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = table.get() + i * kFltEntry;
    const std::uint32_t code = e[0];
    if (region != 0 && code != (static_cast<std::uint32_t>(region) & 0xFF)) continue;
    std::uint32_t size = 0;
    std::memcpy(&size, e + 4, 4);
    if (size == 0) continue;  // a row of the table no region fills
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size]);
    if (!data) {
      rc = SDMGT_OUT_OF_MEMORY;
      continue;
    }
    if (zvutil_GetFlashRegion(device, code, size, data.get()) != SDMGT_NONE) {
      rc = SDMGT_FAILED;
      continue;
    }
    rc = zvutil_setFlashRegion(device, code, size, data.get());
  }
  return rc;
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

}  // namespace

extern "C" {

ZV_API SDMGT_STATUS SDGetCrashRecord(SDMGT_HANDLE device, const char* path) {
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
  OSD_CmdMiniDumpNoIoctl(node.DevicePath);
  return rc;
}

ZV_API SDMGT_STATUS SDTestNVRAMFlashWrite(SDMGT_HANDLE device, std::int32_t region) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (region == -1) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDTestNVRAMFlashWrite: region=0xFF not supported YET..\n");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  return isdm::api_call("SDTestNVRAMFlashWrite", device, [&] { return flash_write_test(device, region); });
}

ZV_API SDMGT_STATUS SDDumpNVRAMFlash(SDMGT_HANDLE device, const char* path) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  return zvutil_DumpNVRAMFlashDetail(device, path, 0, kNvramFlashEnd);
}

}  // extern "C"
