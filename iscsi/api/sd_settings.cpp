// Adapter-wide settings outside the initiator block: the boot targets and
// the boot code's DHCP options, the adapter alias, TCP window and
// configuration words and the per-port link word. They live in the 2048-byte
// parameters area (the Gen2 flash region, or the port's NVRAM), changed
// whole with its checksum, or one field at a time through the firmware's
// NVRAM write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "fwblocks.h"
#include "ildapi.h"
#include "sdadapter.h"
#include "sdsettings.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zv/fd.h"
#include "zv/paths.h"
#include "zv/safefile.h"
#include "zvutil.h"

namespace {

constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kInitBlockFlash = 0x04000000;
constexpr std::uint32_t kBootImage = 0x0D000000;
constexpr std::uint32_t kNvramWrite = 0x79;
constexpr std::uint32_t kAreaSize = 2048;
constexpr std::uint32_t kSumAt = 2046;
constexpr std::uint32_t kBootBlockAt[2] = {944, 1968};
constexpr std::uint32_t kBootBlockNvramSmall = 0x80;
constexpr std::uint32_t kBootBlockNvram = 0x81B0;
constexpr std::uint32_t kLinkWordAt[2] = {48, 80};
constexpr std::uint32_t kWindowAtSmall = 104;
constexpr std::uint32_t kWindowAt = 150;
constexpr std::uint32_t kFragTimeoutAt = 148;
constexpr std::uint32_t kTcpConfigAt = 154;
constexpr std::uint32_t kAliasAtGen2 = 159;
constexpr std::uint32_t kAliasAt = 160;
constexpr std::uint32_t kAliasSize = 65;
constexpr std::uint32_t kFirstMacAt = 1006;
constexpr std::uint32_t kInitBlockSize = 768;
constexpr std::uint32_t kBootPiece = 0x4000;
constexpr std::uint32_t kBootPieces = 8;
constexpr const char* kDumpDir = "/tmp/zvdump";

bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }
bool library(SDMGT_HANDLE device) { return globalDevice[device].isDRVAPIMode != 0; }
bool small_model(SDMGT_HANDLE device) {
  const std::int32_t m = globalDevice[device].hbaModel;
  return m == 0x4000 || m == isdm::kModel4010;
}
ILD_HANDLE ild_handle(SDMGT_HANDLE device) { return static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle); }

// ---- The parameters area ----

// Reads the area, lets `change` edit it, recomputes the checksum and
// writes it back; nothing is written from a buffer that was not read.
template <typename Change>
SDMGT_STATUS update_area(SDMGT_HANDLE device, const char* sum_text, Change&& change) {
  const auto dev = static_cast<std::int32_t>(device);
  std::unique_ptr<std::uint8_t[]> area(new (std::nothrow) std::uint8_t[kAreaSize]);
  if (!area) return SDMGT_OUT_OF_MEMORY;
  std::memset(area.get(), 0, kAreaSize);
  const bool region = gen2(device);
  FlashLayoutTableEntry e{};
  SDMGT_STATUS rc;
  if (region) {
    rc = GetGen2FlashLayoutEntryByIndex(device, ISCSI_PARAMETERS, &e, 0);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "Exit: SDSetBootcodeInfo Error Getting FLT info 0x%x (%s) \n", rc,
                 SDGetErrorStringiSCSI(rc));
      return rc;
    }
    rc = SDGetDataPassthru(device, isdm::kRawFlash, kAreaSize, 0, e.begin_address, area.get());
  } else {
    std::uint32_t returned = 0;
    rc = IFILDGet4xxxNVRamData(ild_handle(device), 0, 0, kAreaSize, &returned, area.get());
    // A short image would be written back with zeros for what never came.
    if (rc == SDMGT_NONE && returned < kAreaSize) rc = SDMGT_DATA_UNDERRUN;
  }
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error Reading iSCSI Parameters config in Flash, status=0x%x\n", rc);
    return rc;
  }
  rc = change(area.get());
  if (rc != SDMGT_NONE) return rc;
  const std::uint16_t prior = static_cast<std::uint16_t>(area[kSumAt] | area[kSumAt + 1] << 8);
  std::uint16_t sum = 0;
  rc = zvutil_bufferCheckSum(area.get(), kSumAt, &sum);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error Calculating CheckSum for iSCSI Parameters Flash Region, status=0x%x\n", rc);
    return rc;
  }
  zv::write_le<std::uint16_t>(std::span<std::uint8_t>(area.get(), kAreaSize), kSumAt, sum);
  ISDM_TRACE(dev, 0x400, sum_text, prior, sum);
  rc = region ? SDSetDataPassthru(device, isdm::kRawFlash, kAreaSize, 3, e.begin_address, area.get())
              : IFILDSet4xxxNVRamData(ild_handle(device), 0, 0, kAreaSize, area.get());
  if (rc != SDMGT_NONE)
    ISDM_TRACE(dev, 0x50, "Error Writing iSCSI Params/Bootcode config in Flash or NVRAM, status=0x%x\n", rc);
  return rc;
}

constexpr const char* kParamsSum = "iSCSI Params, Prior Cksum=0x%x, New Cksum=0x%x\n";
constexpr const char* kNvramSum = "iSCSI NVRAM, Prior Cksum=0x%x, New Cksum=0x%x\n";

// One field through the firmware's NVRAM write: the command, then its
// status. A refused status is the firmware's failure, not a success.
// `unread_is_refused`: a status that cannot be read counts as refused.
SDMGT_STATUS nvram_write(SDMGT_HANDLE device, const char* caller, std::uint32_t offset, const void* data,
                         std::uint32_t length, bool unread_is_refused = false) {
  const auto dev = static_cast<std::int32_t>(device);
  std::uint8_t block[64 + 128] = {};
  std::span<std::uint8_t> b(block);
  b[0] = kNvramWrite;
  b[4] = 1;
  zv::write_le<std::uint32_t>(b, 12, offset);
  zv::write_le<std::uint32_t>(b, 16, length);
  std::memcpy(block + 64, data, length);
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, 64 + length, 0, 0, block);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "%s: Set passthru failed, ret = %x.\n", caller, rc);
    return rc;
  }
  MBOXREGSISCSI regs{};
  rc = SDGetDataPassthru(device, kMailbox, sizeof regs, 0, 0, &regs);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "%s: get passthru failed, ret = %x.\n", caller, rc);
    return unread_is_refused ? SDMGT_FW_MAILBOX : rc;
  }
  if (regs.mbSts[0] != 0x4000 && regs.mbSts[0] != 0x1000) {
    ISDM_TRACE(dev, 0x50, "%s mbx failed! statusRet: %x mbx: %x\n", caller, rc, regs.mbSts[0]);
    return SDMGT_FW_MAILBOX;
  }
  return SDMGT_NONE;
}

// One NVRAM field written, the value read first put back when the write
// fails: a write whose status could not be read may have been taken, and a
// failed call leaves the adapter as it found it.
SDMGT_STATUS nvram_write_whole(SDMGT_HANDLE device, const char* caller, std::uint32_t offset, const void* data,
                               std::uint32_t length) {
  std::uint8_t held[128] = {};
  if (length > sizeof held) return SDMGT_INVALID_PARAMETER;
  SDMGT_STATUS rc = zvutil_GetHBA_NVRAM(device, held, length, offset);
  if (rc != SDMGT_NONE) return rc;
  rc = nvram_write(device, caller, offset, data, length);
  if (rc != SDMGT_NONE && nvram_write(device, caller, offset, held, length) != SDMGT_NONE)
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "%s: the field at %u could not be put back\n", caller, offset);
  return rc;
}

SDMGT_STATUS port_index(SDMGT_HANDLE device, std::uint32_t* index) {
  if (library(device) && !gen2(device) && !small_model(device)) isdm::learn_port_number(device);
  const std::int32_t p = globalDevice[device].physicalPortNum;
  const auto dev = static_cast<std::int32_t>(device);
  if (p == -1) {
    ISDM_TRACE(dev, 0x50,
               "Error globalDevice[Device].physicalPortNum not Initialized with zvutil_GetK7Params1() data\n");
    return SDMGT_INVALID_PARAMETER;
  }
  if (p != 0 && p != 1) {
    ISDM_TRACE(dev, 0x50, "Error globalDevice[Device].physicalPortNum value is not valid=%d\n", p);
    return SDMGT_INVALID_PARAMETER;
  }
  *index = static_cast<std::uint32_t>(p);
  return SDMGT_NONE;
}

// ---- Boot targets ----

void boot_block(const BOOTCODEINFOISCSI& info, std::uint8_t* out) {
  BOOTTARGETBLOCKISCSI b{};
  b.Flags = info.Flags;
  b.PriID = info.PriID;
  std::memcpy(b.PriLUN, info.PriLUN, sizeof b.PriLUN);
  b.SecID = info.SecID;
  std::memcpy(b.SecLUN, info.SecLUN, sizeof b.SecLUN);
  std::memcpy(out, &b, sizeof b);
}

SDMGT_STATUS set_bootcode(SDMGT_HANDLE device, const BOOTCODEINFOISCSI& info) {
  const auto dev = static_cast<std::int32_t>(device);
  BOOTCODEINFOISCSI now{};
  if (SDGetBootcodeInfo(device, &now) == SDMGT_NONE && std::memcmp(&now, &info, sizeof now) == 0) return SDMGT_NONE;
  std::uint8_t block[sizeof(BOOTTARGETBLOCKISCSI)];
  boot_block(info, block);
  if (gen2(device) || library(device)) {
    std::uint32_t port = 0;
    const SDMGT_STATUS rc = port_index(device, &port);
    if (rc != SDMGT_NONE) return rc;
    return update_area(device, kParamsSum, [&](std::uint8_t* area) {
      std::memcpy(area + kBootBlockAt[port], block, sizeof block);
      return SDMGT_NONE;
    });
  }
  const std::uint32_t at = small_model(device) ? kBootBlockNvramSmall : kBootBlockNvram;
  const SDMGT_STATUS rc = nvram_write(device, "SDSetBootcodeInfo", at, block, sizeof block, true);
  if (rc != SDMGT_NONE) ISDM_TRACE(dev, 0x50, "Exit: SDSetBootcodeInfo: ret = %x\n", rc);
  return rc;
}

// ---- The boot code's DHCP options ----

SDMGT_STATUS get_dhcp(SDMGT_HANDLE device, BOOTCODEDHCPISCSI* dhcp) {
  const auto dev = static_cast<std::int32_t>(device);
  std::uint8_t block[kInitBlockSize] = {};
  SDMGT_STATUS rc;
  if (library(device)) {
    rc = gen2(device) ? zvutil_GetInitFWFlashForDRVAPI(device, block) : SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  } else {
    rc = SDGetDataPassthru(device, kInitBlockFlash, sizeof block, 0, 0, block);
  }
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDGetBootcodeDhcp: get passthru failed.\n");
    return rc;
  }
  std::memset(dhcp, 0, sizeof *dhcp);
  translatePassthruBootcodeDHCP(1, dhcp, block);
  return SDMGT_NONE;
}

SDMGT_STATUS set_dhcp(SDMGT_HANDLE device, BOOTCODEDHCPISCSI* dhcp) {
  const auto dev = static_cast<std::int32_t>(device);
  if (globalDevice[device].hbaModel <= 0x4021) {
    ISDM_TRACE(dev, 0x50, "SDSetBootcodeDhcp: 4010 model not allowed.\n");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  std::uint8_t block[kInitBlockSize] = {};
  const SDMGT_STATUS rc = SDGetDataPassthru(device, kInitBlockFlash, sizeof block, 0, 0, block);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDSetBootcodeDhcp: get passthru failed, ret = %x.\n", rc);
    return 1;
  }
  translatePassthruBootcodeDHCP(0, dhcp, block);
  return SDSetDataPassthru(device, kInitBlockFlash, sizeof block, 2, 0, block);
}

// ---- The boot-code image dump ----

// The private directory dump files go to: made if missing, used only when it
// is a directory of our own (not a link) that no one else can enter.
bool private_dump_dir(std::string* dir) {
  *dir = zv::sys_path(kDumpDir);
  if (mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  if (lstat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  return (st.st_mode & 077) == 0 || chmod(dir->c_str(), 0700) == 0;
}

SDMGT_STATUS dump_bootcode(SDMGT_HANDLE device) {
  const auto dev = static_cast<std::int32_t>(device);
  char name[64];
  std::snprintf(name, sizeof name, "%s%d.dl", "bootcode.dl", 0);
  std::string dir;
  const bool private_dir = private_dump_dir(&dir);
  const std::string path = dir + "/" + name;
  // The image may hold secrets: the file is the caller's alone, a link
  // planted at its name is not followed, and it replaces the old dump only
  // once every piece is written.
  zv::SafeWriter out(0600);
  if (!private_dir || out.open(path.c_str()) != zv::FileStatus::ok) {
    ISDM_TRACE(dev, 0x50, "SDdumpBootcode: could not open file %s.\n", path.c_str());
    return 1;
  }
  std::unique_ptr<std::uint8_t[]> piece(new (std::nothrow) std::uint8_t[kBootPiece]);
  if (!piece) return SDMGT_OUT_OF_MEMORY;
  for (std::uint32_t i = 0; i < kBootPieces; ++i) {
    const SDMGT_STATUS rc = SDGetDataPassthru(device, kBootImage, kBootPiece, 0, i * kBootPiece, piece.get());
    if (rc != SDMGT_NONE) return rc;
    ISDM_TRACE(dev, 0x400, "writing fileName: %s - %d\n", path.c_str(), static_cast<int>(i));
    if (!out.write(piece.get(), kBootPiece)) return SDMGT_PERSISTENT_STORAGE_ERROR;
  }
  if (out.commit() != zv::FileStatus::ok) return SDMGT_PERSISTENT_STORAGE_ERROR;
  return SDMGT_NONE;
}

// ---- Adapter-level parameters ----

SDMGT_STATUS set_alias(SDMGT_HANDLE device, const char* alias) {
  // Copied as a text of at most the field's 65 bytes; a full field has no terminator.
  char field[kAliasSize] = {};
  std::memcpy(field, alias, strnlen(alias, sizeof field));
  if (gen2(device) || library(device)) {
    const std::uint32_t at = gen2(device) ? kAliasAtGen2 : kAliasAt;
    return update_area(device, kParamsSum, [&](std::uint8_t* area) {
      std::memcpy(area + at, field, sizeof field);
      return SDMGT_NONE;
    });
  }
  return nvram_write_whole(device, "SDSetHBAAlias", kAliasAt, field, sizeof field);
}

// The configuration word is kept with its 16-bit halves exchanged.
void tcp_config_bytes(std::uint32_t word, std::uint8_t out[4]) {
  const std::uint16_t high = static_cast<std::uint16_t>(word >> 16), low = static_cast<std::uint16_t>(word);
  out[0] = static_cast<std::uint8_t>(high), out[1] = static_cast<std::uint8_t>(high >> 8);
  out[2] = static_cast<std::uint8_t>(low), out[3] = static_cast<std::uint8_t>(low >> 8);
}

// Whether the NVRAM's configuration word holds anything, or cannot be read:
// a word the caller cleared must then be written as 0, not left standing.
bool tcp_config_held(SDMGT_HANDLE device) {
  std::uint8_t held[4] = {};
  if (zvutil_GetHBA_NVRAM(device, held, sizeof held, kTcpConfigAt) != SDMGT_NONE) return true;
  return (held[0] | held[1] | held[2] | held[3]) != 0;
}

SDMGT_STATUS set_level_params(SDMGT_HANDLE device, const HBALEVELPARAMSISCSI& params) {
  const auto dev = static_cast<std::int32_t>(device);
  const bool model4032 = globalDevice[device].hbaModel == isdm::kModel4032;
  const std::uint32_t window_at = small_model(device) ? kWindowAtSmall : kWindowAt;
  char alias[kAliasSize] = {};
  std::memcpy(alias, params.Alias, sizeof alias);
  std::uint8_t config[4];
  tcp_config_bytes(params.ReservedTCPConfig, config);
  if (library(device)) {
    return update_area(device, kParamsSum, [&](std::uint8_t* area) {
      std::span<std::uint8_t> a(area, kAreaSize);
      zv::write_le<std::uint16_t>(a, window_at, params.TCPMaxWindowSize);
      if (model4032) {
        zv::write_le<std::uint16_t>(a, kFragTimeoutAt, params.FragReassTimeout);
        // A word of 0 is written too: the area keeps 0 only where it held it.
        std::memcpy(area + kTcpConfigAt, config, sizeof config);
      }
      std::memcpy(area + kAliasAt, alias, sizeof alias);
      return SDMGT_NONE;
    });
  }
  // One write per field: the first that fails is the result, and the fields
  // after it are left as they were rather than reported with it. The fields
  // written before it, and the one that failed (whose status may be all
  // that failed), are put back as they were read first, so a call that
  // fails leaves the adapter as it found it.
  struct Field {
    std::uint32_t at;
    const void* value;
    std::uint32_t size;
    std::uint8_t held[kAliasSize];
  };
  const std::uint32_t window = params.TCPMaxWindowSize;
  const std::uint32_t frag = params.FragReassTimeout;
  Field fields[4] = {};
  int count = 0;
  fields[count++] = {window_at, &window, 2, {}};
  if (model4032) {
    fields[count++] = {kFragTimeoutAt, &frag, 2, {}};
    if (params.ReservedTCPConfig != 0 || tcp_config_held(device))
      fields[count++] = {kTcpConfigAt, config, sizeof config, {}};
  }
  fields[count++] = {kAliasAt, alias, sizeof alias, {}};
  SDMGT_STATUS rc = SDMGT_NONE;
  for (int i = 0; i < count && rc == SDMGT_NONE; ++i)
    rc = zvutil_GetHBA_NVRAM(device, fields[i].held, fields[i].size, fields[i].at);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDSetHBALevelParams: the fields could not be read first, ret = %x\n", rc);
    return rc;
  }
  for (int i = 0; i < count; ++i) {
    rc = nvram_write(device, "SDGetHBALevelParams", fields[i].at, fields[i].value, fields[i].size);
    if (rc == SDMGT_NONE) continue;
    for (int k = i; k >= 0; --k)
      if (nvram_write(device, "SDGetHBALevelParams", fields[k].at, fields[k].held, fields[k].size) != SDMGT_NONE)
        ISDM_TRACE(dev, 0x50, "SDSetHBALevelParams: the field at %u could not be put back\n", fields[k].at);
    break;
  }
  ISDM_TRACE(dev, 0x400, "Exit: SDGetHBALevelParams: ret = %x\n", rc);
  return rc;
}

SDMGT_STATUS set_window(SDMGT_HANDLE device, std::uint16_t size) {
  const std::uint32_t at = small_model(device) ? kWindowAtSmall : kWindowAt;
  if (library(device))
    return update_area(device, kParamsSum, [&](std::uint8_t* area) {
      zv::write_le<std::uint16_t>(std::span<std::uint8_t>(area, kAreaSize), at, size);
      return SDMGT_NONE;
    });
  const std::uint32_t word = size;
  return nvram_write_whole(device, "SDSetTCPMaxWindowSize", at, &word, 2);
}

// The link word of the adapter's first port sits at 48, the second's at 80;
// the first port is the one whose MAC the NVRAM keeps at 1006.
SDMGT_STATUS link_word_at(SDMGT_HANDLE device, bool by_port_number, std::uint32_t* at) {
  const std::int32_t p = globalDevice[device].physicalPortNum;
  if (by_port_number && p >= 0) {
    *at = kLinkWordAt[p == 0 ? 0 : 1];
    return SDMGT_NONE;
  }
  std::unique_ptr<std::uint8_t[]> mac(new (std::nothrow) std::uint8_t[6]);
  if (!mac) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDGetAutoNegFlowCntlLinkSpd: %s\n",
               SDGetErrorStringiSCSI(SDMGT_OUT_OF_MEMORY));
    return SDMGT_OUT_OF_MEMORY;
  }
  const SDMGT_STATUS rc = zvutil_GetHBA_NVRAM(device, mac.get(), 6, kFirstMacAt);
  if (rc != SDMGT_NONE) return rc;
  *at = kLinkWordAt[std::memcmp(mac.get(), globalDevice[device].mac_addr, 6) == 0 ? 0 : 1];
  return SDMGT_NONE;
}

SDMGT_STATUS get_link_word(SDMGT_HANDLE device, std::uint16_t* word) {
  if (globalDevice[device].hbaModel == isdm::kModel4010) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  std::uint32_t at = 0;
  SDMGT_STATUS rc = link_word_at(device, false, &at);
  if (rc != SDMGT_NONE) return rc;
  std::uint16_t w = 0;
  rc = zvutil_GetHBA_NVRAM(device, &w, 2, at);
  if (rc == SDMGT_NONE) *word = w;
  ISDM_TRACE(static_cast<std::int32_t>(device), 0x100, "Exit: SDGetAutoNegFlowCntlLinkSpd, statusRet = %#x\n", rc);
  return rc;
}

SDMGT_STATUS set_link_word(SDMGT_HANDLE device, std::uint16_t word) {
  if (globalDevice[device].hbaModel == isdm::kModel4010 || gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  std::uint32_t at = 0;
  const SDMGT_STATUS rc = link_word_at(device, true, &at);
  if (rc != SDMGT_NONE) return rc;
  if (library(device))
    return update_area(device, kNvramSum, [&](std::uint8_t* area) {
      zv::write_le<std::uint16_t>(std::span<std::uint8_t>(area, kAreaSize), at, word);
      return SDMGT_NONE;
    });
  const std::uint32_t value = word;
  return nvram_write_whole(device, "SDSetAutoNegFlowCntlLinkSpd", at, &value, 2);
}

template <typename Work>
SDMGT_STATUS traced(const char* name, SDMGT_HANDLE device, Work&& work) {
  return isdm::api_call(name, device, [&]() -> SDMGT_STATUS {
    const SDMGT_STATUS rc = work();
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x400, "Exit: %s: ret = %x\n", name, rc);
    return rc;
  });
}

}  // namespace

extern "C" {

ZV_API SDMGT_STATUS SDSetBootcodeInfo(SDMGT_HANDLE device, BOOTCODEINFOISCSI* info) {
  return traced("SDSetBootcodeInfo", device, [&]() -> SDMGT_STATUS {
    if (info == nullptr) return SDMGT_INVALID_PARAMETER;
    return set_bootcode(device, *info);
  });
}

ZV_API SDMGT_STATUS SDSetBIOSInfo(SDMGT_HANDLE device, BOOTCODEINFOISCSI* info) {
  if (info == nullptr) return SDMGT_INVALID_PARAMETER;
  BOOTCODEINFOISCSI local;
  std::memcpy(&local, info, sizeof local);
  const SDMGT_STATUS rc = SDSetBootcodeInfo(device, &local);
  std::memcpy(info, &local, sizeof local);
  return rc;
}

ZV_API SDMGT_STATUS SDGetBootcodeDhcp(SDMGT_HANDLE device, BOOTCODEDHCPISCSI* dhcp) {
  return traced("SDGetBootcodeDhcp", device, [&]() -> SDMGT_STATUS {
    if (dhcp == nullptr) return SDMGT_INVALID_PARAMETER;
    return get_dhcp(device, dhcp);
  });
}

ZV_API SDMGT_STATUS SDSetBootcodeDhcp(SDMGT_HANDLE device, BOOTCODEDHCPISCSI* dhcp) {
  return traced("SDSetBootcodeDhcp", device, [&]() -> SDMGT_STATUS {
    if (dhcp == nullptr) return SDMGT_INVALID_PARAMETER;
    return set_dhcp(device, dhcp);
  });
}

ZV_API SDMGT_STATUS SDdumpBootcode(SDMGT_HANDLE device) {
  return traced("SDdumpBootcode", device, [&] { return dump_bootcode(device); });
}

ZV_API SDMGT_STATUS SDSetHBAAlias(SDMGT_HANDLE device, const char* alias) {
  return traced("SDSetHBAAlias", device, [&]() -> SDMGT_STATUS {
    if (alias == nullptr) return SDMGT_INVALID_PARAMETER;
    return set_alias(device, alias);
  });
}

ZV_API SDMGT_STATUS SDSetHBALevelParams(SDMGT_HANDLE device, HBALEVELPARAMSISCSI* params) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  return isdm::api_call("SDSetHBALevelParams", device, [&]() -> SDMGT_STATUS {
    if (params == nullptr) return SDMGT_INVALID_PARAMETER;
    // The caller's record is read, never rewritten.
    const HBALEVELPARAMSISCSI copy = *params;
    return set_level_params(device, copy);
  });
}

ZV_API SDMGT_STATUS SDSetTCPMaxWindowSize(SDMGT_HANDLE device, std::uint16_t size) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  return traced("SDSetTCPMaxWindowSize", device, [&] { return set_window(device, size); });
}

ZV_API SDMGT_STATUS SDGetAutoNegFlowCntlLinkSpd(SDMGT_HANDLE device, std::uint16_t* word) {
  return isdm::api_call("SDGetAutoNegFlowCntlLinkSpd", device, [&]() -> SDMGT_STATUS {
    if (word == nullptr) return SDMGT_INVALID_PARAMETER;
    return get_link_word(device, word);
  });
}

ZV_API SDMGT_STATUS SDSetAutoNegFlowCntlLinkSpd(SDMGT_HANDLE device, std::uint16_t word) {
  return traced("SDSetAutoNegFlowCntlLinkSpd", device, [&] { return set_link_word(device, word); });
}

}  // extern "C"
