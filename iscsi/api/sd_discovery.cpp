// Target discovery of a port: the iSNS settings read from and written to
// the firmware's iSNS record, the targets an iSNS server reported (the
// driver's list form, or the server's own answers), and SendTargets
// discovery of one portal through a temporary session.
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "ddb.h"
#include "ildapi.h"
#include "sddiscovery.h"
#include "targets.h"
#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Each exported call runs its helper inside isdm::api_call, and the helper reaches the port
// through an IFILD library function or through ioctls and pass-throughs, as globalDevice says.
// iSNS targets are gathered answer by answer until an empty one arrives. SendTargets without the
// library goes in a fixed order: find a free slot, fill it from the default entry, wait for the
// login, collect text rounds, parse them together, log out. The code writes one piece of shared
// state, iSNS_V2_Supported; once cleared, it sends later calls to the list form.
constexpr std::uint16_t kGetIsns = 7;
constexpr std::uint16_t kSetIsns = 5;
constexpr std::uint32_t kSetData = 0xc06a7a04;
constexpr std::uint16_t kDefaultIsnsPort = 3205;
constexpr std::uint16_t kUnsetPort = 0xCCCC;
constexpr std::uint8_t kRequestAlways = 0x04;
constexpr std::uint8_t kNoWaitAfterSet = 0x04;
constexpr std::uint32_t kSetWaitMs = 10500;
// The same number is the index of "Valid Address" in state_text, so the two must change together.
constexpr std::uint8_t kValidAddress = 5;
// This bit of FeatureMask2 skips check_interface as a whole, whereas the next one merely changes
// an argument of its IPv4 address test.
constexpr std::uint32_t kSkipInterfaceCheck = 0x200;
constexpr std::uint32_t kSkipSubnetCheck = 0x100;
constexpr SDMGT_STATUS kIpv4NotActive = 0x20000031;
constexpr SDMGT_STATUS kIpv6NotActive = 0x20000032;
constexpr SDMGT_STATUS kIpv4AddressInvalid = 0x20000033;
constexpr std::uint16_t kIsnsList = 8;
constexpr std::uint32_t kListTargets = 32;

bool library(SDMGT_HANDLE device) { return globalDevice[device].isDRVAPIMode != 0; }
ILD_HANDLE ild_handle(SDMGT_HANDLE device) { return static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle); }

// Writes a trace and nothing more; the callers still return the library's status.
void trace_missing_entry(SDMGT_HANDLE device, const char* name) {
  ISDM_TRACE(static_cast<std::int32_t>(device), 0x200,
             "Debug: %s,  not currently supported for open-iscsi driver or this OS.\n", name);
}

const char* state_text(std::uint8_t state) {
  static const char* const kStates[] = {"Unconfigured Address", "Invalid Address",    "Acquiring Address",
                                        "Tentative Address",    "Deprecated Address", "Valid Address",
                                        "Disabling Address"};
  // A state of 7 or more lies past the table and gets the fallback text instead of an out-of-range
  // read.
  return state < sizeof kStates / sizeof kStates[0] ? kStates[state] : "Unknown Address State";
}

SDMGT_STATUS get_config(SDMGT_HANDLE device, SDM_ISNS_CONFIG* cfg) {
  const auto dev = static_cast<std::int32_t>(device);
  if (cfg == nullptr) {
    ISDM_TRACE(dev, 0x200, "SDGet_iSNSDiscoveryConfig: Null Parameter");
    return SDMGT_INVALID_PARAMETER;
  }
  DRVR_ISNS_SERVER_ISCSI record{};
  // The configuration is input as well as output: its request flags go to the driver, and the
  // other fields are written after the read has succeeded.
  record.RequestFlags = cfg->RequestFlags;
  SDMGT_STATUS rc;
  if (library(device)) {
    rc = IFILDGetISNSServer(ild_handle(device), &record);
    if (rc == isdm::kIldNotSupported) trace_missing_entry(device, "SDGet_iSNSDiscoveryConfig");
  } else {
    std::uint32_t got = 0;
    rc = OSD_ioctl(device, isdm::kGetData, kGetIsns, &record, sizeof record, &record, sizeof record, &got, 0, 0,
                   isdm::kDirBoth, nullptr);
  }
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDGet_iSNSDiscoveryConfig: ioctl failed, ret = %x\n", rc);
    return rc;
  }
  cfg->performiSNSDiscovery = record.performiSNSDiscovery;
  cfg->AutomaticiSNSDiscovery = record.AutomaticiSNSDiscovery;
  cfg->Flags2 = record.Flags2;
  cfg->Flags3 = record.Flags3;
  std::memcpy(cfg->initiatorName, record.InitiatorName, sizeof record.InitiatorName);
  // The caller's name field must be at least one byte longer than the record's, because this
  // terminator goes right behind a name that fills the record's field.
  cfg->initiatorName[sizeof record.InitiatorName] = 0;
  // The type decides how much of the address is copied. With type 0 the first 4 bytes change and
  // the rest keep what the caller's structure held; with an unknown type none change, a trace is
  // written and the call still succeeds.
  cfg->ipAddr.Type = record.AddressType;
  if (record.AddressType == 0) {
    std::memcpy(cfg->ipAddr.IPAddress, record.Address, 4);
  } else if (record.AddressType == 1) {
    std::memcpy(cfg->ipAddr.IPAddress, record.Address, 16);
  } else {
    ISDM_TRACE(dev, 0x200, "Invalid IP Type! => %d\n", record.AddressType);
  }
  cfg->PortNumber = record.PortNumber;
  cfg->ResponseFlags = record.ResponseFlags;
  return SDMGT_NONE;
}

// The port must have a working interface of the server's family, and an
// IPv4 server must be an address the port can reach.
SDMGT_STATUS check_interface(SDMGT_HANDLE device, const SDM_ISNS_CONFIG& cfg) {
  const auto dev = static_cast<std::int32_t>(device);
  INITFWISCSI fw{};
  const SDMGT_STATUS rc = SDGetInitFW(device, &fw);
  if (rc != SDMGT_NONE) return rc;
  if (cfg.ipAddr.Type == 1) {
    const std::uint8_t states[] = {fw.IPv6LinkLocalAddrState, fw.IPv6Address0State, fw.IPv6Address1State};
    bool active = false;
    // The loop has no early exit, so that the three states are all traced. One valid address among
    // them is enough.
    for (std::uint8_t s : states) {
      ISDM_TRACE(dev, 0x400, "SDSet_iSNSDiscoveryConfig: IPv6 address state %s\n", state_text(s));
      active = active || s == kValidAddress;
    }
    if (!active) {
      ISDM_TRACE(dev, 0x200,
                 "Enter: SDSet_iSNSDiscoveryConfig, cannot be completed without active IPv6 Network Interface\n");
      return kIpv6NotActive;
    }
    // For IPv6 the server's own address is not compared with the port's; that test exists for IPv4
    // alone.
    return SDMGT_NONE;
  }
  ISDM_TRACE(dev, 0x400, "SDSet_iSNSDiscoveryConfig: IPv4 address state %s\n", state_text(fw.IPv4AddrState));
  if (fw.IPv4AddrState != kValidAddress) return kIpv4NotActive;
  const std::int32_t subnet = (g_ISDApiFeatures.FeatureMask2 & kSkipSubnetCheck) != 0 ? 0 : 1;
  if (zvutil_IsIPv4AddressValid(fw.IPAddr, fw.SubnetMask, cfg.ipAddr, subnet) != SDMGT_NONE)
    return kIpv4AddressInvalid;
  return SDMGT_NONE;
}

SDMGT_STATUS send_set(SDMGT_HANDLE device, DRVR_ISNS_SERVER_ISCSI* record) {
  std::uint32_t got = 0;
  return OSD_ioctl(device, kSetData, kSetIsns, record, sizeof *record, nullptr, 0, &got, 0, 0, isdm::kDirRequest,
                   nullptr);
}

SDMGT_STATUS set_config(SDMGT_HANDLE device, const SDM_ISNS_CONFIG& cfg) {
  const auto dev = static_cast<std::int32_t>(device);
  // Runs before the record is built, so a port without a usable interface is refused with nothing
  // sent to it.
  if ((g_ISDApiFeatures.FeatureMask2 & kSkipInterfaceCheck) == 0) {
    const SDMGT_STATUS rc = check_interface(device, cfg);
    if (rc != SDMGT_NONE) return rc;
  }
  DRVR_ISNS_SERVER_ISCSI record{};
  record.performiSNSDiscovery = cfg.performiSNSDiscovery;
  record.AutomaticiSNSDiscovery = cfg.AutomaticiSNSDiscovery;
  std::memcpy(record.InitiatorName, cfg.initiatorName, sizeof record.InitiatorName);
  record.Reserved[0] = 0;  // the name's terminator when it fills its field
  record.AddressType = cfg.ipAddr.Type;
  std::memcpy(record.Address, cfg.ipAddr.IPAddress, sizeof record.Address);
  // Both 0 and 0xCCCC count as no port given and become 3205, while a port such as 4000 is passed
  // on as it is.
  record.PortNumber = cfg.PortNumber == 0 || cfg.PortNumber == kUnsetPort ? kDefaultIsnsPort : cfg.PortNumber;
  // The bit is added to the caller's flags: 0x01 goes out as 0x05.
  record.RequestFlags = static_cast<std::uint8_t>(cfg.RequestFlags | kRequestAlways);
  // Keeps the record as first built, since the second send below must start from these bytes and
  // not from the record as it stands after the first.
  const DRVR_ISNS_SERVER_ISCSI copy = record;
  SDMGT_STATUS rc;
  if (library(device)) {
    rc = IFILDSetISNSServer(ild_handle(device), &record);
    if (rc == isdm::kIldNotSupported) trace_missing_entry(device, "SDSet_iSNSDiscoveryConfig");
  } else {
    rc = send_set(device, &record);
    // The flag is looked at before the status, so without it the wait happens even after a failed
    // set, and that failure is returned without a second try. With the flag set there is no wait,
    // and a failure is sent once more.
    if ((record.ResponseFlags & kNoWaitAfterSet) == 0) {
      // The firmware restarts its iSNS client; give it time before the next call.
      zv::sleep_ms(kSetWaitMs);
    } else if (rc != SDMGT_NONE) {
      record = copy;
      rc = send_set(device, &record);
    }
  }
  ISDM_TRACE(dev, 0x400, "Exit: SDSet_iSNSDiscoveryConfig: ret = %x\n", rc);
  return rc;
}

// One list answer: the start index the caller sets, the number of
// targets returned, then the targets.
struct IsnsListAnswer {
  std::uint32_t StartIndex;
  std::uint32_t Count;
  DRVR_ISNS_TARGET_ISCSI Target[kListTargets];
};
// Two 4-byte numbers and 32 targets of 392 bytes make 8 + 12544 = 12552. The driver and the
// library are given this size, so a change of layout must not pass unnoticed.
static_assert(sizeof(IsnsListAnswer) == 12552);

// The structure carries the start index in and the targets out, so the callers clear it and set
// StartIndex again before each call. The byte count that comes back is dropped; the callers go by
// Count.
SDMGT_STATUS read_list(SDMGT_HANDLE device, IsnsListAnswer* answer) {
  if (library(device)) {
    std::uint32_t got = 0;
    const SDMGT_STATUS rc = IFILDGetISNSDiscoveredTargetsV1(ild_handle(device), sizeof *answer, &got, answer);
    if (rc == isdm::kIldNotSupported) trace_missing_entry(device, "SDGetAlliSNSDiscoveredTargets");
    return rc;
  }
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kGetData, kIsnsList, answer, sizeof *answer, answer, sizeof *answer, &got, 0, 0,
                   isdm::kDirBoth, nullptr);
}

SDMGT_STATUS all_targets(SDMGT_HANDLE device, std::uint32_t* count, ISNSTARGETISCSI* buffer, std::uint32_t bytes) {
  const auto dev = static_cast<std::int32_t>(device);
  if (count == nullptr || buffer == nullptr) {
    ISDM_TRACE(dev, 0x200, "SDGetAlliSNSDiscoveredTargets: Null parameters");
    return SDMGT_INVALID_PARAMETER;
  }
  *count = 0;
  // Rounds down, so a partial entry at the end of the caller's buffer is not used.
  const std::uint32_t capacity = bytes / sizeof(ISNSTARGETISCSI);
  std::uint32_t start = 0;
  auto answer = std::make_unique<IsnsListAnswer>();
  for (;;) {
    // The driver answers in the request's own memory. Without the clearing, the count and targets
    // of the last answer would go out again and could be taken for new ones.
    std::memset(answer.get(), 0, sizeof *answer);
    answer->StartIndex = start;
    const SDMGT_STATUS rc = read_list(device, answer.get());
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "SDGetAlliSNSDiscoveredTargets: ioctl failed, ret = %x\n", rc);
      *count = 0;
      return rc;
    }
    // The answer holds 32 targets whatever its count says.
    const std::uint32_t n = answer->Count < kListTargets ? answer->Count : kListTargets;
    // An empty answer ends the list, so even a list of exactly 32 targets takes a second request.
    if (n == 0) return SDMGT_NONE;
    start += n;
    // An answer that does not fit is not copied in part. With room for 40 and 45 targets reported,
    // the first 32 are copied, the second answer raises start to 45, and the call returns with
    // *count at 32. The test also bounds the loop, since start grows with each turn.
    if (start > capacity) return SDMGT_BUFFER_TOO_SMALL;
    for (std::uint32_t i = 0; i < n; ++i) zvutil_copyiSNSTarget(&buffer[*count + i], &answer->Target[i]);
    *count += n;
  }
}

// ---- iSNS targets, second form ----

constexpr std::uint16_t kIsnsText = 15;
constexpr SDMGT_STATUS kIsnsNotEnabled = 0x20000105;
constexpr std::uint32_t kListWaitMs = 10;
// Bounds the start index in list_pairs and the number of answers in text_targets. The smaller
// limit below applies as long as no target has been counted.
constexpr std::uint32_t kRunawayStart = 512;
constexpr std::uint32_t kEmptyStart = 10;

SDMGT_STATUS read_text(SDMGT_HANDLE device, std::uint8_t* text, std::uint32_t* usable) {
  // The zeros matter to text_empty: an answer that brings nothing then reads as the end of the
  // list and not as the previous answer again.
  std::memset(text, 0, isdm::kIsnsBufferSize);
  *usable = 0;
  if (library(device)) {
    const SDMGT_STATUS rc = IFILDGetISNSTargetBuffer(ild_handle(device), isdm::kIsnsBufferSize, usable, text);
    if (rc == isdm::kIldNotSupported) trace_missing_entry(device, "SDGetAlliSNSDiscoveredTargets_V2");
    return rc;
  }
  return OSD_ioctl(device, isdm::kGetData, kIsnsText, text, isdm::kIsnsBufferSize, text, isdm::kIsnsBufferSize, usable,
                   0, 0, isdm::kDirBoth, nullptr);
}

// An answer with no PDU header at its place is the end of the server's list.
bool text_empty(const std::uint8_t* text) {
  // Twelve bytes is the length of an iSNSP header. One nonzero byte among them is enough for the
  // answer to be parsed.
  for (std::size_t i = 0; i < 12; ++i)
    if (text[isdm::kIsnsPduAt + i] != 0) return false;
  return true;
}

// Expects the first answer already in text. Each turn parses what is there and reads the next
// answer into the same buffer, until one comes back empty.
SDMGT_STATUS text_targets(SDMGT_HANDLE device, std::uint8_t* text, std::uint32_t usable, std::uint32_t* count,
                          ISNSTARGETISCSI* buffer, std::uint32_t capacity) {
  const auto dev = static_cast<std::int32_t>(device);
  bool too_small = false;
  ISNSTARGETISCSI* cursor = buffer;
  std::uint32_t answers = 0;
  while (!text_empty(text)) {
    // The cursor and the count go in by address and are carried from answer to answer, so targets
    // of later answers follow those of earlier ones in the caller's buffer.
    const std::int32_t parsed = zvutil_parseiSNSBuffer(device, &cursor, text, count, capacity, usable);
    if (parsed == static_cast<std::int32_t>(SDMGT_BUFFER_TOO_SMALL)) {
      // A full buffer does not end the loop. The remaining answers are still read and parsed, and
      // the status is given at the end.
      too_small = true;
    } else if (parsed != 0) {
      ISDM_TRACE(dev, 0x50, "SDGetAlliSNSDiscoveredTargets_V2: bad buffer returned, ret = %x\n", parsed);
      *count = 0;
      return static_cast<SDMGT_STATUS>(parsed);
    }
    // One answer a target: a server that keeps answering is not followed for
    // ever, as in the list form.
    ++answers;
    // The 513th answer ends the call, or already the 11th while no target has been counted. The
    // test comes after the parsing, so the answer just parsed is included in both numbers.
    if (answers > kRunawayStart || (answers > kEmptyStart && *count == 0)) {
      ISDM_TRACE(dev, 0x50, "SDGetAlliSNSDiscoveredTargets_V2: answers past %u targets, left.\n", answers - 1);
      return SDMGT_UNKNOWN;
    }
    const SDMGT_STATUS rc = read_text(device, text, &usable);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "SDGetAlliSNSDiscoveredTargets_V2: ioctl failed, ret = %x\n", rc);
      *count = 0;
      return rc;
    }
  }
  return too_small ? SDMGT_BUFFER_TOO_SMALL : SDMGT_NONE;
}

// The list form, one entry per (target, portal) pair; every pair counts.
SDMGT_STATUS list_pairs(SDMGT_HANDLE device, IsnsListAnswer* answer, std::uint32_t* count, ISNSTARGETISCSI* buffer,
                        std::uint32_t capacity) {
  const auto dev = static_cast<std::int32_t>(device);
  bool too_small = false;
  std::uint32_t start = 0;
  for (;;) {
    std::memset(answer, 0, sizeof *answer);
    answer->StartIndex = start;
    const SDMGT_STATUS rc = read_list(device, answer);
    // The pause follows each request, before its status is looked at, so failed requests wait too.
    zv::sleep_ms(kListWaitMs);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "SDGetAlliSNSDiscoveredTargets_V2: ioctl failed, ret = %x\n", rc);
      *count = 0;
      return rc;
    }
    const std::uint32_t n = answer->Count < kListTargets ? answer->Count : kListTargets;
    if (n == 0) break;
    for (std::uint32_t t = 0; t < n; ++t) {
      const DRVR_ISNS_TARGET_ISCSI& rec = answer->Target[t];
      // The portal count comes from the driver and is cut to 4 before it is used as an index: a
      // count of 6 is read as 4.
      const std::uint32_t portals = rec.PortalCount < 4 ? rec.PortalCount : 4;
      for (std::uint32_t p = 0; p < portals; ++p) {
        if (*count < capacity)
          zvutil_iSNSTargetOnePortal(&buffer[*count], &rec, p);
        else
          too_small = true;
        // Counts pairs that found no room too, so that the caller learns the size needed. With
        // room for 3 and 5 pairs reported, 3 are written, *count becomes 5 and the status is
        // SDMGT_BUFFER_TOO_SMALL. all_targets, by contrast, stops at the first answer that does
        // not fit.
        ++*count;
      }
    }
    // Sixteen full answers bring start to 512, which still passes; a seventeenth brings 544 and
    // ends the call. A first answer of 32 targets without portals ends it at once, as 32 is past
    // 10 with nothing counted.
    start += n;
    // A driver that keeps answering is not followed for ever.
    if (start > kRunawayStart || (start > kEmptyStart && *count == 0)) return SDMGT_UNKNOWN;
  }
  return too_small ? SDMGT_BUFFER_TOO_SMALL : SDMGT_NONE;
}

SDMGT_STATUS all_targets_v2(SDMGT_HANDLE device, std::uint32_t* count, ISNSTARGETISCSI* buffer, std::uint32_t bytes) {
  const auto dev = static_cast<std::int32_t>(device);
  if (count == nullptr || buffer == nullptr) {
    ISDM_TRACE(dev, 0x200, "SDGetAlliSNSDiscoveredTargets_V2: Null parameters");
    return SDMGT_INVALID_PARAMETER;
  }
  *count = 0;
  // Both buffers are taken before the form is chosen, because a failed text read falls back to the
  // list within the same call. Neither is initialised here: list_pairs and read_text clear them
  // before use.
  std::unique_ptr<IsnsListAnswer> list(new (std::nothrow) IsnsListAnswer);
  std::unique_ptr<std::uint8_t[]> text(new (std::nothrow) std::uint8_t[isdm::kIsnsBufferSize]);
  if (!list || !text) return SDMGT_OUT_OF_MEMORY;
  const std::uint32_t capacity = bytes / sizeof(ISNSTARGETISCSI);
  // A reference and not a copy, so that clearing the flag below lasts beyond this call.
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  std::uint32_t usable = 0;
  if (e.iSNS_V2_Supported != 0) {
    const SDMGT_STATUS rc = read_text(device, text.get(), &usable);
    if (rc == kIsnsNotEnabled) {
      // The cleared buffer makes text_targets see an empty list at once, so this case ends as
      // success with a count of zero, and the device keeps the text form.
      std::memset(text.get(), 0, isdm::kIsnsBufferSize);
    } else if (rc != SDMGT_NONE) {
      // Other failures are not returned. They mark the device as lacking the text form, which
      // sends this call and later ones to list_pairs.
      e.iSNS_V2_Supported = 0;
    }
  }
  // The flag is read again here because the first read above may have cleared it.
  const SDMGT_STATUS rc = e.iSNS_V2_Supported != 0 ? text_targets(device, text.get(), usable, count, buffer, capacity)
                                                    : list_pairs(device, list.get(), count, buffer, capacity);
  ISDM_TRACE(dev, 0x400, "Exit: SDGetAlliSNSDiscoveredTargets, ret = %x\n", rc);
  return rc;
}

// ---- SendTargets ----

constexpr std::uint32_t kTextPassthru = 0x8D000000;
constexpr std::uint32_t kMailboxStatus = 0x83000000;
constexpr std::uint32_t kProbeCookie = 0xABCDDCBA;
constexpr std::uint32_t kAnswerEntry = 304;
constexpr std::uint32_t kDefaultAnswerEntries = 50;
// The most of the library's answer taken whole: far past any portal's targets.
constexpr std::uint32_t kAnswerBytesMax = 4096 * kAnswerEntry;
constexpr std::uint32_t kGen2FirstSlot = 511;
constexpr std::uint32_t kFirstSlot = 255;
constexpr std::uint32_t kSlotsTried = 5;
constexpr std::uint16_t kSendTargetsEntry = 0x0040;
constexpr std::uint16_t kChapOn = 0x0080;
constexpr std::uint16_t kChapBidirectional = 0x0010;
// With the wait below, the login gets about 20 seconds: 100 polls of 200 ms each.
constexpr std::uint32_t kLoginPolls = 100;
constexpr std::uint32_t kLoginWaitMs = 200;
constexpr std::uint32_t kStatusPolls = 100;
constexpr std::uint32_t kStatusWaitMs = 100;
constexpr std::uint32_t kLoggedIn = 2;
constexpr std::uint32_t kBusy = 0x1000;
constexpr std::uint32_t kComplete = 0x4000;
// The pass-through block has its own header fields at the front, the IOCB at 64 and the iSCSI PDU
// at 128. The request sizes follow from this: 128 + 48 bytes of PDU header + 16 of text + 4 = 196
// for the first, and 128 + 48 + 4 = 180 for later ones.
constexpr std::size_t kIocbAt = 64;
constexpr std::size_t kPduAt = 128;
// The first request carries "SendTargets=All"; both end on four spare bytes.
constexpr std::uint32_t kFirstRequest = 196;
constexpr std::uint32_t kLaterRequest = 180;
constexpr std::uint16_t kFirstControl = 0x1200;
constexpr std::uint16_t kLaterControl = 0x1208;
constexpr std::uint16_t kTimeout = 10;

bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }

// Finds out whether SendTargets is supported without naming a portal or taking a slot. The library
// is asked with a null request and no buffer; otherwise a block with just a cookie at offset 20 is
// sent.
SDMGT_STATUS probe(SDMGT_HANDLE device) {
  const auto dev = static_cast<std::int32_t>(device);
  if (library(device)) {
    std::uint32_t returned = 0, status = 255;
    return IFILDSetInteractiveSendTarget(ild_handle(device), nullptr, 0, &returned, &status, nullptr);
  }
  std::uint8_t block[64] = {};
  zv::write_le<std::uint32_t>(std::span<std::uint8_t>(block), 20, kProbeCookie);
  SDMGT_STATUS rc = SDSetDataPassthru(device, kTextPassthru, sizeof block, 0, 0, block);
  // A failure here is reported as the command being unsupported, whatever the pass-through
  // returned. The library route keeps its own status.
  if (rc != SDMGT_NONE) rc = SDMGT_COMMAND_NOT_SUPPORTED;
  ISDM_TRACE(dev, 0x400, "SDSetSendTarget: Version check resulted in return: %d.\n", static_cast<int>(rc));
  return rc;
}

// The first of the five temporary slots no session holds.
SDMGT_STATUS temporary_slot(SDMGT_HANDLE device, std::uint32_t* tid) {
  const auto dev = static_cast<std::int32_t>(device);
  const std::uint32_t first = gen2(device) ? kGen2FirstSlot : kFirstSlot;
  // Goes downwards over five slots: 511 to 507 on newer chips, 255 to 251 on the others.
  for (std::uint32_t t = first; t > first - kSlotsTried; --t) {
    DEVICEENTRYISCSI e{};
    // A slot that cannot be read ends the search; the next one is not tried.
    if (SDGetDDBEntry(device, &e, t) != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "SDSetSendTarget: Get Default DDBEntry failed.\n");
      return SDMGT_DEVICE_NOT_READY;
    }
    if (e.DeviceState == 0) {
      *tid = t;
      return SDMGT_NONE;
    }
  }
  // The slots below these may hold a caller's live session: never borrowed.
  ISDM_TRACE(dev, 0x50, "SDSetSendTarget: Temporary DDB slot is already taken.\n");
  return SDMGT_DEVICE_NOT_READY;
}

bool chap_given(SDMGT_HANDLE device, std::uint16_t chap_index) {
  // Index 0 means no CHAP. With a table of 64 entries, 1 to 63 count as given.
  return chap_index != 0 && static_cast<std::int32_t>(chap_index) < globalDevice[device].maxCHAPEntries;
}

SDMGT_STATUS temporary_entry(SDMGT_HANDLE device, const ISCSIIPADDR& portal, std::uint16_t chap_index,
                             std::uint32_t bidirectional, DEVICEENTRYISCSI* entry, std::uint16_t* port) {
  // The default entry of the portal's own family is the base, and the changes below are laid over
  // it. The port number handed back comes from it as well, since the caller supplies an address
  // without a port.
  if (SDGetDefaultDDBEntry(device, entry, portal.Type == 1 ? 1 : 0) != SDMGT_NONE) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDSetSendTarget: Get Default DDBEntry failed.\n");
    return SDMGT_DEVICE_NOT_READY;
  }
  entry->Options = static_cast<std::uint16_t>(entry->Options | kSendTargetsEntry);
  entry->SetDDBRAMOnlyFlag = 1;
  entry->DeviceState = 1;
  entry->EntryInfo.IPAddr = portal;
  if (chap_given(device, chap_index)) {
    entry->CHAPTableIndex = chap_index;
    // The bits are added to the defaults: 0x0080 for one-way CHAP, 0x0090 together for both
    // directions. A bidirectional request without a CHAP index has no effect.
    std::uint16_t options = static_cast<std::uint16_t>(entry->DeviceInfo.iSCSIOptions | kChapOn);
    if (bidirectional != 0) options = static_cast<std::uint16_t>(options | kChapBidirectional);
    entry->DeviceInfo.iSCSIOptions = options;
  }
  *port = portal.Type == 1 ? entry->DeviceInfo.IPv6PortNumber : entry->DeviceInfo.portNumber;
  return SDMGT_NONE;
}

void log_out(SDMGT_HANDLE device, std::uint32_t tid) {
  ISCSI_LOGOUT_REQUEST out{};
  out.targetId = static_cast<std::uint16_t>(tid);
  // The status is dropped on purpose, so that the caller gets the result of the discovery and not
  // that of the cleanup.
  SDSendiSCSILogout(device, &out);
}

DISCTARGETISCSI found_target(const SENDTARGETENTRYISCSI& s) {
  DISCTARGETISCSI d{};
  std::memcpy(d.iSCSIName, s.iscsiname, sizeof d.iSCSIName);
  // Cuts a name that fills the field by one byte, so that the caller's string is terminated.
  d.iSCSIName[sizeof d.iSCSIName - 1] = 0;
  d.TargetPortalGroupID = s.TPGID;
  d.IPAddr = s.IPAddr;
  d.portNumber = s.PortNumber;
  return d;
}

// The gathered answer data into the caller's targets; *numTargets becomes
// the number found.
SDMGT_STATUS parse_answer(SDMGT_HANDLE device, const std::uint8_t* data, std::uint32_t length,
                          const ISCSIIPADDR& portal, std::uint16_t port, std::uint16_t chap_index,
                          std::uint32_t bidirectional, DISCTARGETISCSI* targets, std::uint32_t capacity,
                          std::uint32_t* numTargets) {
  std::vector<SENDTARGETENTRYISCSI> parsed(capacity);
  // On the way in, stored is the room in the vector; afterwards it is the number of entries
  // written there, while found is the total in the answer.
  std::uint32_t stored = capacity, found = 0;
  const SDMGT_STATUS rc =
      zvutil_ParseTextCommandPDU(device, parsed.data(), data, length, &stored, port, portal, &found);
  // A list too long for the caller still delivers the entries that fit. Other failures return here
  // and leave the caller's count as it was.
  if (rc != SDMGT_NONE && rc != SDMGT_BUFFER_TOO_SMALL) return rc;
  *numTargets = found;
  // The CHAP fields are filled when the whole list fitted. After SDMGT_BUFFER_TOO_SMALL they stay
  // zero, as found_target left them.
  const bool chap = rc == SDMGT_NONE && chap_given(device, chap_index);
  for (std::uint32_t i = 0; i < stored; ++i) {
    targets[i] = found_target(parsed[i]);
    if (chap) {
      targets[i].CHAPTableIndex = chap_index;
      targets[i].bidiChap = static_cast<std::int32_t>(bidirectional);
    }
  }
  return rc;
}

bool good_entry(const DISCTARGETISCSI& t) {
  if (t.IPAddr.Type != 0 && t.IPAddr.Type != 1) return false;
  for (std::uint8_t b : t.IPAddr.IPAddress)
    if (b != 0) return true;
  return false;
}

// The arguments of one SDSetSendTarget call, shared by both routes. The capacity is the caller's
// count on entry, while numTargets points to the same variable for the result. The pointers are
// borrowed from the caller for the length of the call.
struct SendTargetsCall {
  SDMGT_HANDLE device;
  ISCSIIPADDR portal;
  std::uint16_t chap_index;
  std::uint32_t bidirectional;
  DISCTARGETISCSI* targets;
  std::uint32_t capacity;
  std::uint32_t* numTargets;
};

SDMGT_STATUS library_send_targets(const SendTargetsCall& c, std::uint32_t tid, const DEVICEENTRYISCSI& entry,
                                  std::uint16_t port) {
  const auto dev = static_cast<std::int32_t>(c.device);
  DDBREQUESTISCSI req{};
  req.TargetID = tid;
  req.DeviceState = 3;
  req.IPv6 = c.portal.Type == 1 ? 1 : 0;
  // The translation takes a pointer to a modifiable entry, and this function received a constant
  // one, so it works on a copy.
  DEVICEENTRYISCSI work = entry;
  translatePassthruDDB(c.device, 0, &work, req.Slot.Entry, 0);
  req.Slot.Cookie = isdm::kDdbCookie;
  req.Slot.Length = static_cast<std::uint16_t>(isdm::kDdbEntrySize);
  // A capacity of 0 still asks for 50 entries, 50 * 304 = 15200 bytes, so that the targets can be
  // counted for a caller who brought no room.
  std::uint32_t size = (c.capacity != 0 ? c.capacity : kDefaultAnswerEntries) * kAnswerEntry;
  std::unique_ptr<std::uint8_t[]> answer;
  std::uint32_t returned = 0, status = 0;
  SDMGT_STATUS rc = SDMGT_NONE;
  // Entries without an address take room in the library's answer but are
  // no targets: when the answer did not fit, it is asked for once more with
  // room for all of it, so that the targets are counted and kept whole.
  for (int asked = 0; asked < 2; ++asked) {
    answer.reset(new (std::nothrow) std::uint8_t[size]);
    if (!answer) return SDMGT_OUT_OF_MEMORY;
    std::memset(answer.get(), 0, size);
    returned = 0, status = 0;
    rc = IFILDSetInteractiveSendTarget(ild_handle(c.device), &req, size, &returned, &status, answer.get());
    if (rc == isdm::kIldNotSupported) trace_missing_entry(c.device, "SDSetSendTarget");
    if (status != 1 || returned <= size || returned > kAnswerBytesMax) break;
    size = returned - returned % kAnswerEntry;
  }
  if (status == 1) {
    // Status 1 marks an answer made of entries. SDMGT_BUFFER_TOO_SMALL is let through, because the
    // entries that did arrive are still of use to the caller.
    if (rc != SDMGT_NONE && rc != SDMGT_BUFFER_TOO_SMALL) return rc;
    const std::uint32_t held = (returned < size ? returned : size) / kAnswerEntry;
    // Entries past what the answer held, when it was too long to ask for
    // whole, are counted as targets: the caller learns more came.
    std::uint32_t found = returned / kAnswerEntry - held;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < held; ++i) {
      DISCTARGETISCSI t;
      // Entries lie 304 bytes apart, and the front of each is read as a target, so DISCTARGETISCSI
      // must not grow beyond that size.
      std::memcpy(&t, answer.get() + i * kAnswerEntry, sizeof t);
      if (!good_entry(t)) {
        ISDM_TRACE(dev, 0x200, "SDSetInteractiveSendTarget:  Bad Target Entry Skipped\n");
        continue;
      }
      // Good entries are counted even when there is no room for them. With a capacity of 2 and 5
      // good entries, 2 are kept, *numTargets becomes 5 and the status is SDMGT_BUFFER_TOO_SMALL.
      ++found;
      if (kept < c.capacity) c.targets[kept++] = t;
    }
    *c.numTargets = found;
    const bool cut = returned / kAnswerEntry > held;
    return cut || found > c.capacity ? SDMGT_BUFFER_TOO_SMALL : SDMGT_NONE;
  }
  if (rc != SDMGT_NONE) return rc;
  // The library handed the target's own answer text.
  const std::uint32_t length = returned < size ? returned : size;
  return parse_answer(c.device, answer.get(), length, c.portal, port, c.chap_index, c.bidirectional, c.targets,
                      c.capacity, c.numTargets);
}

// Waits for the firmware to log the temporary entry in.
SDMGT_STATUS await_login(SDMGT_HANDLE device, std::uint32_t tid) {
  const auto dev = static_cast<std::int32_t>(device);
  for (std::uint32_t i = 0; i < kLoginPolls; ++i) {
    DEVICEENTRYISCSI e{};
    // A failed read ends the wait at once. A state other than 2 is polled again, starting from the
    // 1 that temporary_entry wrote.
    if (SDGetDDBEntry(device, &e, tid) != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "SDSetSendTarget: Get DDBEntry failed.\n");
      return SDMGT_DEVICE_NOT_READY;
    }
    if (e.DeviceState == kLoggedIn) return SDMGT_NONE;
    zv::sleep_ms(kLoginWaitMs);
  }
  ISDM_TRACE(dev, 0x50, "SDSetSendTarget: Login DDBEntry for temporary DDB failed.\n");
  return SDMGT_DEVICE_NOT_READY;
}

// One Text Request and its answer, added to the rounds.
SDMGT_STATUS text_round(SDMGT_HANDLE device, std::uint32_t tid, isdm::TextRounds& rounds,
                        std::vector<std::uint8_t>& answer) {
  const auto dev = static_cast<std::int32_t>(device);
  // A target that never stops continuing is not followed past the bound.
  if (rounds.rounds >= isdm::kTextRoundsMax) {
    ISDM_TRACE(dev, 0x50, "SDSetSendTarget: answer continued past %u rounds.\n", isdm::kTextRoundsMax);
    return SDMGT_UNKNOWN;
  }
  const bool first = rounds.rounds == 0;
  // Sized for the longer first request. The zeros also supply the spare bytes at the end of both
  // forms.
  std::uint8_t block[kFirstRequest] = {};
  std::span<std::uint8_t> b(block);
  // All ones is the reserved iSCSI tag that opens a new exchange. Later rounds must send back the
  // tag of the last answer, or the target could not tell which answer to continue.
  const std::uint32_t transfer_tag = first ? 0xFFFFFFFF : rounds.transfer_tag;
  std::int32_t pdu_length = zvutil_BuildTextCmdPdu(block + kPduAt, rounds.initiator_tag, transfer_tag);
  if (!first) {
    // A continued answer is asked for without data, whatever the tag.
    block[kPduAt + 5] = block[kPduAt + 6] = block[kPduAt + 7] = 0;
    std::memset(block + kPduAt + 48, 0, 16);
    // The bare iSCSI header is 48 bytes. The length must be lowered along with the cleared text,
    // since it goes into both the block and the IOCB below.
    pdu_length = 48;
  }
  zv::write_le<std::uint32_t>(b, 0, kTextPassthru);
  zv::write_le<std::uint32_t>(b, 8, 1);
  zv::write_le<std::uint32_t>(b, 16, static_cast<std::uint32_t>(pdu_length));
  zvutil_buildPTIOCB(block + kIocbAt, static_cast<std::uint16_t>(tid), first ? kFirstControl : kLaterControl,
                     static_cast<std::uint32_t>(pdu_length), kTimeout);
  SDMGT_STATUS rc = SDSetDataPassthru(device, kTextPassthru, first ? kFirstRequest : kLaterRequest, 0, 0, block);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDSetSendTarget: Set DDBEntry for temporary DDB failed.\n");
    return rc;
  }
  zv::sleep_ms(kStatusWaitMs);
  MBOXREGSISCSI regs{};
  for (std::uint32_t i = 0; i < kStatusPolls; ++i) {
    // Cleared before each poll, so that a status left over from the previous one cannot be taken
    // for the new answer.
    std::memset(&regs, 0, sizeof regs);
    rc = SDGetDataPassthru(device, kMailboxStatus, sizeof regs, 0, 0, &regs);
    if (rc != SDMGT_NONE || regs.mbSts[0] != kBusy) break;
    zv::sleep_ms(kStatusWaitMs);
  }
  // This also catches the case where the polls ran out, since the status is then still 0x1000.
  // Besides the completion code, the second status register must be 1.
  if (rc != SDMGT_NONE || regs.mbSts[0] != kComplete || regs.mbSts[1] != 1) {
    ISDM_TRACE(dev, 0x50, "SDSetSendTarget: Completion status never received.\n");
    return SDMGT_UNKNOWN;
  }
  // The stated length is read only as far as one pass-through carries.
  const std::uint32_t length = regs.mbSts[4];
  // The lower bound guarantees a full response header for add_text_round. The upper one matters
  // because the answer vector was made kPassthruMax bytes long, and the read below fills it up to
  // the stated length.
  if (length < isdm::kTextResponseHead || length > isdm::kPassthruMax) {
    ISDM_TRACE(dev, 0x50, "SDSetSendTarget get passthru failed! statusRet: %x \n", SDMGT_UNKNOWN);
    return SDMGT_UNKNOWN;
  }
  rc = SDGetDataPassthru(device, kTextPassthru, length, 0, 0, answer.data());
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDSetSendTarget get passthru failed! statusRet: %x \n", rc);
    return SDMGT_UNKNOWN;
  }
  rc = isdm::add_text_round(rounds, answer.data(), length);
  if (rc != SDMGT_NONE) ISDM_TRACE(dev, 0x50, "SDSetSendTarget: answer not kept, ret = %x\n", rc);
  return rc;
}

SDMGT_STATUS passthru_send_targets(const SendTargetsCall& c, std::uint32_t tid, DEVICEENTRYISCSI& entry,
                                   std::uint16_t port) {
  const auto dev = static_cast<std::int32_t>(c.device);
  // Writing the entry to the slot is what starts the login. When that fails there is no session,
  // so this return needs no logout.
  if (SDSetDDBEntry(c.device, &entry, tid) != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDSetSendTarget: Set DDBEntry failed.\n");
    return SDMGT_DEVICE_NOT_READY;
  }
  // From here the slot may hold a session: it is logged out on every path.
  SDMGT_STATUS rc = await_login(c.device, tid);
  if (rc == SDMGT_NONE) {
    isdm::TextRounds rounds;
    // One buffer serves all the rounds, and add_text_round copies the data out before the next
    // read overwrites it.
    std::vector<std::uint8_t> answer(isdm::kPassthruMax);
    do {
      // The loop runs at least once and goes on while the last answer announced more. Parsing
      // waits until it is over, because a target's name or address may be split between two
      // answers.
      rc = text_round(c.device, tid, rounds, answer);
    } while (rc == SDMGT_NONE && rounds.more);
    // An exchange that brought no text is a success with no targets: the status stays SDMGT_NONE
    // and the count stays 0.
    if (rc == SDMGT_NONE && !rounds.data.empty())
      rc = parse_answer(c.device, rounds.data.data(), static_cast<std::uint32_t>(rounds.data.size()), c.portal, port,
                        c.chap_index, c.bidirectional, c.targets, c.capacity, c.numTargets);
  }
  log_out(c.device, tid);
  return rc;
}

SDMGT_STATUS send_targets(const SendTargetsCall& c) {
  // A null target array turns the call into a support query. It must be answered before a slot is
  // looked for, so that the query works even when the temporary slots are taken.
  if (c.targets == nullptr) return probe(c.device);
  std::uint32_t tid = 0;
  SDMGT_STATUS rc = temporary_slot(c.device, &tid);
  if (rc != SDMGT_NONE) return rc;
  DEVICEENTRYISCSI entry{};
  std::uint16_t port = 0;
  rc = temporary_entry(c.device, c.portal, c.chap_index, c.bidirectional, &entry, &port);
  if (rc != SDMGT_NONE) return rc;
  // The library gets the slot number and the entry within its request, while the other route
  // writes the entry to the slot itself and logs it out again.
  rc = library(c.device) ? library_send_targets(c, tid, entry, port) : passthru_send_targets(c, tid, entry, port);
  ISDM_TRACE(static_cast<std::int32_t>(c.device), 0x400, "Exit: SDSetSendTarget: ret = %x\n", rc);
  return rc;
}

}  // namespace

namespace isdm {

SDMGT_STATUS add_text_round(TextRounds& r, const std::uint8_t* answer, std::uint32_t length) {
  // The length must be checked before the subtraction below, which is unsigned and would wrap to a
  // huge size for a short answer.
  if (answer == nullptr || length < kTextResponseHead) return SDMGT_UNKNOWN;
  const std::size_t n = length - kTextResponseHead;
  if (r.rounds >= kTextRoundsMax || r.data.size() + n > kTextDataMax) return SDMGT_UNKNOWN;
  try {
    // The data is appended before the other fields change, so a failed allocation leaves the
    // gathered rounds as they were. An answer of exactly the header length appends nothing but
    // still counts as a round.
    r.data.insert(r.data.end(), answer + kTextResponseHead, answer + length);
  } catch (const std::bad_alloc&) {
    return SDMGT_OUT_OF_MEMORY;
  }
  ++r.rounds;
  // Bit 0x40 of the second byte is the Continue bit of an iSCSI Text Response; it is what keeps
  // the loop in passthru_send_targets going.
  r.more = (answer[1] & 0x40) != 0;
  // Both tags are copied in the byte order they arrived in and handed to the next request in the
  // same way, so a conversion on one side alone would break the exchange.
  std::memcpy(&r.initiator_tag, answer + 16, 4);
  std::memcpy(&r.transfer_tag, answer + 20, 4);
  return SDMGT_NONE;
}

}  // namespace isdm

extern "C" {

ZV_API SDMGT_STATUS SDGet_iSNSDiscoveryConfig(SDMGT_HANDLE device, SDM_ISNS_CONFIG* cfg) {
  return isdm::api_call("SDGet_iSNSDiscoveryConfig", device, [&] { return get_config(device, cfg); });
}

ZV_API SDMGT_STATUS SDSet_iSNSDiscoveryConfig(SDMGT_HANDLE device, SDM_ISNS_CONFIG cfg) {
  return isdm::api_call("SDSet_iSNSDiscoveryConfig", device, [&] { return set_config(device, cfg); });
}

// The last argument is the size of the buffer in bytes, not in targets.
ZV_API SDMGT_STATUS SDGetAlliSNSDiscoveredTargets(SDMGT_HANDLE device, std::uint32_t* count, ISNSTARGETISCSI* buffer,
                                                  std::uint32_t bytes) {
  return isdm::api_call("SDGetAlliSNSDiscoveredTargets", device, [&] { return all_targets(device, count, buffer, bytes); });
}

ZV_API SDMGT_STATUS SDGetAlliSNSDiscoveredTargets_V2(SDMGT_HANDLE device, std::uint32_t* count,
                                                     ISNSTARGETISCSI* buffer, std::uint32_t bytes) {
  return isdm::api_call("SDGetAlliSNSDiscoveredTargets_V2", device,
                        [&] { return all_targets_v2(device, count, buffer, bytes); });
}

// The count works both ways: on entry it holds the number of targets the array has room for, on
// return the number found, which can be larger than that room.
ZV_API SDMGT_STATUS SDSetSendTarget(SDMGT_HANDLE device, ISCSIIPADDR portal, std::uint16_t chap_index,
                                    std::uint32_t bidirectional, DISCTARGETISCSI* targets,
                                    std::uint32_t* numTargets) {
  if (numTargets == nullptr) {
    // This test comes before api_call is reached, so the index must be checked here before the
    // trace reads globalDevice with it.
    if (isdm::device_index_ok(device))
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50,
                 "SDSetSendTarget: Invalid Null parameter for NumTargets, isDRVAPI mode=%d.\n",
                 static_cast<int>(globalDevice[device].isDRVAPIMode));
    return SDMGT_INVALID_PARAMETER;
  }
  return isdm::api_call("SDSetSendTarget", device, [&]() -> SDMGT_STATUS {
    // A CHAP entry the port's table lacks is refused: the session would
    // otherwise run without the CHAP the caller asked for.
    const std::int32_t entries = globalDevice[device].maxCHAPEntries;
    // With a table of 64 entries, index 64 is refused and 63 accepted. Index 0 passes, as it asks
    // for no CHAP.
    if (chap_index != 0 && entries > 0 && chap_index >= entries) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDSetSendTarget: CHAP index %u past the table's %d entries\n",
                 static_cast<unsigned>(chap_index), static_cast<int>(entries));
      return SDMGT_INVALID_PARAMETER;
    }
    // The count is read here as the capacity and set to zero on the next line. In the opposite
    // order the capacity would be 0 and no target would be stored.
    const SendTargetsCall c{device, portal, chap_index, bidirectional, targets, *numTargets, numTargets};
    *numTargets = 0;
    return send_targets(c);
  });
}

}  // extern "C"
