// Which LUNs a target answers for and what they are: its LUN report, the
// readiness of each LUN, inquiry data, capacity, world-wide name and the
// target's serial number.
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "fcmodel/discovery.h"
#include "fcmodel/scsi.h"
#include "zv/bytes.h"

namespace {

using namespace zvfcmodel::scsi;

constexpr int kInfo = 1;
constexpr int kError = 3;
constexpr int kDebug = 100;

// CheckLunReady sends at most this many TEST UNIT READY commands for one LUN. CheckTargetReady
// keeps its own limit of ten as literals, so the two limits change separately.
constexpr int kReadyAttempts = 10;
constexpr int kReportAttempts = 3;
constexpr int kCapacityAttempts = 3;
// With this default the REPORT LUNS buffer takes 4095 * 8 + 8 = 32768 bytes.
constexpr std::uint32_t kDefaultLunCapacity = 4095;
// Clears bit 14 of the first two bytes of a report entry, which marks flat space addressing:
// 0x4123 becomes LUN 0x0123.
constexpr std::uint32_t kLunNumberMask = 0xBFFF;
// Bit of TargetAbilityFlags that lets RetrieveWWULunNumberForLun ask for page 0x83. The same
// function clears it once the target rejects the page.
constexpr std::uint32_t kAbilityWwuln = 0x40000000;
// Marks a numeric LUN field as having no value, so that a real 0 stays distinguishable.
constexpr std::uint32_t kNoValue = 0xFEFEFEFE;
// Allocation length of the vital product data inquiries as well as the buffer size. It is sent in
// a single CDB byte, so it cannot grow past 255 as it stands.
constexpr std::uint32_t kPageAnswer = 64;
constexpr std::size_t kWwulnMax = 32;
// The 64-byte answer less its 4-byte page header.
constexpr std::size_t kSerialCopied = 60;

// The initialisers are positional, so their order must follow the members of DiscoveryCalls. READ
// CAPACITY(16) has no entry of its own: it is built as a CDB and goes through the pass-through
// call.
const zvfcmodel::DiscoveryCalls kLibraryCalls{SDSendScsiPassThruFC,        SDSendScsiInquiryCmdFC,
                                              SDSendScsiReadCapacityCmdFC, SDSendScsiReportLunsCmdFC,
                                              zva_get_os_device_name_by_handle, SDGetDiscTargetProperty,
                                              SDGetPortDatabase};
// The commands in this code go out through this pointer, which lets set_discovery_calls swap the
// transport. It is never null, so callers use it without a check.
const zvfcmodel::DiscoveryCalls* g_calls = &kLibraryCalls;

std::int32_t handle_of(const SDMDevice* d) { return static_cast<std::int32_t>(d->DeviceHandle); }

// Six zero bytes are the complete TEST UNIT READY command, and no data moves in either direction.
// The sense buffer is cleared first because callers reuse one across attempts and would otherwise
// decode the sense of an earlier command.
SDMGT_STATUS test_unit_ready(SDMDevice* d, SDMTarget* t, std::uint16_t lun, Sense& sense) {
  DESTINATIONADDRESS a = address_of(*t, lun);
  std::uint8_t cdb[6] = {};
  sense = Sense{};
  return g_calls->pass_thru(handle_of(d), &a, cdb, sizeof cdb, nullptr, 0, nullptr, 0, sense.bytes, sizeof sense.bytes);
}

// Sends INQUIRY with the EVPD bit set, so the target returns the requested vital product data page
// instead of standard inquiry data. The answer is zeroed first, so bytes the target does not send
// read as 0. Callers compare answer[1] with the page they asked for before they use the rest.
SDMGT_STATUS page_inquiry(SDMDevice* d, SDMTarget* t, std::uint16_t lun, std::uint8_t page,
                          std::uint8_t (&answer)[kPageAnswer], Sense& sense) {
  DESTINATIONADDRESS a = address_of(*t, lun);
  std::uint8_t cdb[6] = {0x12, 0x01, page, 0x00, kPageAnswer, 0x00};
  sense = Sense{};
  std::memset(answer, 0, sizeof answer);
  return g_calls->pass_thru(handle_of(d), &a, cdb, sizeof cdb, nullptr, 0, answer, sizeof answer, sense.bytes,
                            sizeof sense.bytes);
}

const char* error_text(SDMGT_STATUS status) { return SDGetErrorString(status); }

// The result sizes the report buffer and also bounds the walk over its entries, so both must use
// the same value. A driver that reports zero gets the default instead of a buffer with room for no
// LUN.
std::uint32_t lun_capacity(SDMDevice* d) {
  const std::uint32_t capacity = d->DeviceDriverProperty.LunsPerTarget;
  if (capacity != 0) return capacity;
  CoreLogMessage(kDebug, "Unimplemented IOCTL - LunsPerTarget is zero, setting to %u", kDefaultLunCapacity);
  return kDefaultLunCapacity;
}

// REPORT LUNS to LUN 0, retried while the target is busy or reports a unit
// attention.
SDMGT_STATUS report_luns(SDMDevice* d, SDMTarget* t, std::span<std::uint8_t> report) {
  SDMGT_STATUS status = SDMGT_NONE;
  for (int attempt = 0; attempt < kReportAttempts; ++attempt) {
    DESTINATIONADDRESS a = address_of(*t, 0);
    Sense sense;
    // Cleared for each attempt, so a retry cannot leave entries from an earlier, partial answer
    // behind the new ones.
    std::memset(report.data(), 0, report.size());
    status = g_calls->report_luns(handle_of(d), &a, report.data(), static_cast<std::uint32_t>(report.size()),
                                  sense.bytes, sizeof sense.bytes);
    if (status == SDMGT_DEVICE_BUSY) {
      CoreLogMessage(kDebug, "Target returns SCSI status [Device Busy]: Retrying RLC (Zzz)...");
      OSSSleep(1);
      continue;
    }
    if (status == SDMGT_SCSISTAT_CHECK_CONDITION) {
      CoreLogMessage(kDebug, "Target returns SCSI check [Attention]:SenseData[2]=0x%x", sense.bytes[2]);
      // Sense keys other than unit attention are not retried. The check condition goes back to the
      // caller, which then gives up the discovery of this target.
      if (sense.key() != kUnitAttention) break;
      CoreLogMessage(kDebug, "Target returns SCSI check [Attention]: Retrying RLC (Zzz)...");
      OSSSleep(1);
      continue;
    }
    if (status != SDMGT_NONE && status != SDMGT_API_BUILT_DATA)
      CoreLogMessage(kDebug, "Target returns [Attention] 0x%x...(%s)", status, error_text(status));
    break;
  }
  return status;
}

// What the caller does with a disk LUN: kRead adds it with its size, kNone adds it without one,
// kSkip leaves it out.
enum class Capacity { kRead, kNone, kSkip };

struct CapacityAnswer {
  Capacity outcome = Capacity::kSkip;
  // Set with kNone when another initiator's reservation blocked the command. It only selects the
  // log line that leaves out the size.
  bool conflict = false;
  // Address of the last block, not the number of blocks; the caller adds one.
  std::uint64_t lastBlock = 0;
  std::uint32_t blockLength = 0;
};

// READ CAPACITY of a disk LUN; a last block address of 0xFFFFFFFF from the
// 10-byte form moves the target to the 16-byte form for the rest of the call.
CapacityAnswer read_capacity(SDMDevice* d, SDMTarget* t, std::uint16_t lun, bool& large) {
  CapacityAnswer out;
  SDMGT_STATUS status = SDMGT_NONE;
  std::uint8_t answer[32];
  int attempt = 0;
  // Only a unit attention uses up an attempt. The move to the 16-byte form repeats the command
  // without counting, and it can happen just once because large stays true afterwards.
  while (attempt < kCapacityAttempts) {
    DESTINATIONADDRESS a = address_of(*t, lun);
    Sense sense;
    std::memset(answer, 0, sizeof answer);
    // Remembers which form this pass sent, since large may change below. Without it the 0xFFFFFFFF
    // test could not tell a 10-byte answer from the upper half of a 16-byte one.
    const bool sixteen = large;
    status = sixteen ? SDSendScsiReadCapacityLargeCmdFC(handle_of(d), &a, answer, 32, sense.bytes, sizeof sense.bytes)
                     : g_calls->read_capacity(handle_of(d), &a, answer, 16, sense.bytes, sizeof sense.bytes);
    if (status == SDMGT_SCSISTAT_CHECK_CONDITION) {
      if (sense.key() == kUnitAttention) {
        CoreLogMessage(kDebug, "Target/Lun returns SCSI check [Attention]: Retrying RC (Zzz)...");
        OSSSleep(1);
        ++attempt;
        continue;
      }
      CoreLogMessage(kDebug, "Target/Lun returns SCSI check - sense key:  0x%x, asc:  0x%x, ascq:  0x%x", sense.key(),
                     sense.asc(), sense.ascq());
      // Leaves the loop with the check condition still in status, so the switch below turns it
      // into kNone. Three unit attentions in a row end the same way, and the LUN is then added
      // without a size.
      break;
    }
    std::uint32_t last10 = 0;
    zv::read_be(std::span<const std::uint8_t>(answer, 4), 0, last10);
    // 0xFFFFFFFF is how the 10-byte form says that the last address does not fit in 32 bits. The
    // zeroed buffer keeps a command that returned no data from matching here.
    if (!sixteen && last10 == 0xFFFFFFFF) {
      CoreLogMessage(kDebug, "Need to issue the Read Capacity(16) command >= 2TB...\n");
      large = true;
      continue;
    }
    break;
  }
  const std::span<const std::uint8_t> a(answer, sizeof answer);
  switch (status) {
    case SDMGT_NONE:
    // A transfer length that differs from the one requested still counts as an answer, so overrun
    // and underrun are decoded like success.
    case SDMGT_DATA_OVERRUN:
    case SDMGT_DATA_UNDERRUN:
      out.outcome = Capacity::kRead;
      // The two forms differ in layout: the 16-byte form has an 8-byte last address and the block
      // length at offset 8, the 10-byte form a 4-byte address and the block length at offset 4.
      if (large) {
        zv::read_be(a, 0, out.lastBlock);
        zv::read_be(a, 8, out.blockLength);
      } else {
        std::uint32_t last = 0;
        zv::read_be(a, 0, last);
        out.lastBlock = last;
        zv::read_be(a, 4, out.blockLength);
      }
      break;
    case SDMGT_SCSISTAT_RESERVATION_CONFLICT:
      CoreLogMessage(kDebug, "SCSI RESERVATION with Lun (%d)", lun);
      out.outcome = Capacity::kNone;
      out.conflict = true;
      break;
    case SDMGT_SCSISTAT_CHECK_CONDITION:
      CoreLogMessage(kDebug, "SCSI RC Check Condition with LUN (%d) allowing LUN to be created.", lun);
      out.outcome = Capacity::kNone;
      break;
    default:
      CoreLogMessage(kDebug, "Skipping Lun (%d) - RC failed (0x%x) (%s)", lun, status, error_text(status));
      out.outcome = Capacity::kSkip;
      break;
  }
  return out;
}

// Splits standard inquiry data at its fixed offsets and needs at least 36 bytes of it. The text
// fields are copied at full width with no terminator added, so readers must go by the field size.
void take_inquiry(SDMLun& l, const std::uint8_t (&inq)[kInquirySize]) {
  std::memcpy(l.LunInquiryHeader, inq, 8);
  std::memcpy(l.LunVendorID, inq + 8, 8);
  std::memcpy(l.LunProductID, inq + 16, 16);
  std::memcpy(l.LunRevision, inq + 32, 4);
}

}  // namespace

namespace zvfcmodel {

// Installs another call table, or the library's own when given null, and returns the previous one
// so that the caller can restore it. Only the pointer is kept, so the table must outlive its use.
const DiscoveryCalls* set_discovery_calls(const DiscoveryCalls* calls) {
  const DiscoveryCalls* previous = g_calls;
  g_calls = calls != nullptr ? calls : &kLibraryCalls;
  return previous;
}

const DiscoveryCalls& discovery_calls() { return *g_calls; }

namespace scsi {

// Targets are addressed by port world-wide name, not by target ID. The value initialisation leaves
// the fields not set here at zero.
DESTINATIONADDRESS address_of(const SDMTarget& t, std::uint16_t lun) {
  DESTINATIONADDRESS a{};
  a.AddressType = SDMGT_ADDRESSTYPE_PORT;
  std::memcpy(a.AddressUsing.PortWWN, t.DiscTargetProperty.PortWWN, 8);
  a.LunNumber = lun;
  return a;
}

// Clears answer and sense before sending, because RetrieveLunsForTarget passes the same two
// buffers for LUN after LUN and must not see the data of the previous one.
SDMGT_STATUS standard_inquiry(std::int32_t handle, const SDMTarget& t, std::uint16_t lun,
                              std::uint8_t (&answer)[kInquirySize], Sense& sense) {
  DESTINATIONADDRESS a = address_of(t, lun);
  sense = Sense{};
  std::memset(answer, 0, sizeof answer);
  return g_calls->inquiry(handle, &a, answer, sizeof answer, sense.bytes, sizeof sense.bytes);
}

}  // namespace scsi
}  // namespace zvfcmodel

extern "C" {

// Returns string literals, which the caller must not free. Codes 10, 11, 16 and those above 17
// give the unknown text. Only the low byte counts, so callers strip the qualifier bits of the
// inquiry byte themselves.
const char* GetSCSIPeripheralType(std::uint32_t type) {
  switch (type & 0xFF) {
    case 0: return "Direct Access";
    case 1: return "Sequential Access";
    case 2: return "Printer";
    case 3: return "Processor";
    case 4: return "Write-Once";
    case 5: return "CDROM";
    case 6: return "Scanner";
    case 7: return "Optical Memory";
    case 8: return "Medium Changer";
    case 9: return "Communications";
    case 12: return "Array Controller";
    case 13: return "Enclosure";
    case 14: return "S. Direct Access";
    case 15: return "Optical Card";
    case 17: return "Object Based";
    default: return "**Unknown**";
  }
}

SDMGT_STATUS SDSendScsiReadCapacityLargeCmdFC(std::int32_t handle, DESTINATIONADDRESS* address, void* answer,
                                              std::uint32_t answerSize, void* sense, std::uint32_t senseSize) {
  CoreLogMessage(kDebug, "SDSendScsiReadCapacityLargeCmdFC: Enter...");
  // READ CAPACITY(16) is service action 0x10 of opcode 0x9E. Its allocation length is big-endian
  // in bytes 10 to 13, so an answer size of 32 is sent as 00 00 00 20.
  std::uint8_t cdb[16] = {0x9E, 0x10};
  zv::write_be(std::span<std::uint8_t>(cdb), 10, answerSize);
  const SDMGT_STATUS status =
      g_calls->pass_thru(handle, address, cdb, sizeof cdb, nullptr, 0, answer, answerSize, sense, senseSize);
  CoreLogMessage(kDebug, "SDSendScsiReadCapacityLargeCmdFC: return %d", static_cast<int>(status));
  return status;
}

// Returns 0 when the LUN should be listed and -1 when it should not. A LUN can be listed without
// being usable now: ready covers senses that prove it is there, such as a missing medium or a
// passive path. The optional passive flag is set only together with a 0 result.
int CheckLunReady(SDMDevice* device, SDMTarget* target, std::uint16_t lunNumber, int* passive) {
  int ignored = 0;
  if (passive == nullptr) passive = &ignored;
  *passive = 0;
  if (device == nullptr || target == nullptr) return -1;
  const unsigned lun = lunNumber;
  SDMGT_STATUS status = SDMGT_NONE;
  Sense sense;
  bool ready = false;
  for (int attempt = 0; attempt < kReadyAttempts && !ready; ++attempt) {
    status = test_unit_ready(device, target, lunNumber, sense);
    if (status == SDMGT_DEVICE_BUSY) {
      CoreLogMessage(kDebug, "CheckLunReady: Driver status [Device Busy]: Retrying TUR (Zzz)...");
      OSSSleep(1);
      continue;
    }
    if (status == SDMGT_SCSISTAT_CHECK_CONDITION) {
      const unsigned key = sense.key();
      const unsigned asc = sense.asc();
      if (key == kUnitAttention) {
        CoreLogMessage(kDebug, "CheckLunReady: SCSI check [Attention]: Retrying TUR (Zzz)...");
        // A unit attention is cleared by being reported, so the next command goes out without the
        // pause used for a busy target. If the tenth attempt still reports one, ready is false and
        // the LUN is refused.
        continue;
      }
      // ASC 0x04 means the logical unit exists but is not ready. It is accepted as a LUN seen
      // through a passive path, with sense key not ready here and illegal request in the next
      // branch.
      if (key == kNotReady && asc == 0x04) {
        CoreLogMessage(kDebug, "CheckLunReady: SCSI check [LUN not ready, cause not reportable]");
        *passive = 1;
        ready = true;
      } else if (key == kIllegalRequest && asc == 0x04) {
        CoreLogMessage(kDebug, "CheckLunReady: SCSI check [LUN not ready, cause not reportable]: Ok?");
        *passive = 1;
        ready = true;
      } else if (key == kIllegalRequest && asc == 0x25 && sense.ascq() == 0) {
        // Unlike in CheckTargetReady, neither this sense nor the all-zero one below sets ready.
        // The target has answered, but the LUN itself is not confirmed, so the function returns
        // -1.
        CoreLogMessage(kDebug, "CheckLunReady: SCSI check [LUN not supported]: Existence...Ok.");
      } else if (key == 0 && asc == 0 && sense.ascq() == 0) {
        CoreLogMessage(kInfo, "CheckLunReady: SCSI check with invalid sense data (0x00): Ignoring...");
      } else if (asc == 0x3A) {
        CoreLogMessage(kInfo, "CheckLunReady: SCSI check Media Not Present: Ignoring...");
        ready = true;
      }
      break;
    }
    if (status == SDMGT_SCSISTAT_RESERVATION_CONFLICT) {
      CoreLogMessage(kInfo, "CheckLunReady: SCSI Reservation: Existence...Ok.");
      // A reservation held by another initiator shows that the LUN exists, so it is listed.
      ready = true;
    }
    break;
  }
  if (ready || status == SDMGT_NONE) {
    CoreLogMessage(kInfo, "CheckLunReady: LUN %u passed CheckLunReady test...", lun);
    return 0;
  }
  if (status == SDMGT_SCSISTAT_CHECK_CONDITION) {
    CoreLogMessage(kInfo, "CheckLunReady: SCSI check (retries exhausted) - Sense key:  0x%x, asc:  0x%x, ascq:  0x%x",
                   sense.key(), sense.asc(), sense.ascq());
    CoreLogMessage(kInfo, "CheckLunReady: will NOT add LUN %u to target (CheckLunReady failed, SCSI check-condition)...",
                   lun);
  } else {
    CoreLogMessage(kInfo, "CheckLunReady: Lun %u failed Test Unit Ready (0x%x) (%s)", lun, status, error_text(status));
    CoreLogMessage(kInfo,
                   "CheckLunReady: will NOT add LUN %u to target (CheckLunReady failed, non-SCSI check-condition)...",
                   lun);
  }
  return -1;
}

// Returns 0 once the target gives an answer that shows it is present, even one that rejects the
// LUN or the command. It starts at LUN 0 and moves to other LUNs only when access is denied or the
// LUN is not configured.
int CheckTargetReady(SDMDevice* device, SDMTarget* target) {
  if (device == nullptr || target == nullptr) return -1;
  std::uint16_t lun = 0;
  // Shared by all kinds of retry, and set back to 0 only when the LUN changes. After nine denied
  // attempts on LUN 0, one busy answer brings it to 10 and ends the loop there, without a move to
  // LUN 1.
  int counter = 0;
  SDMGT_STATUS status = SDMGT_NONE;
  Sense sense;
  bool ready = false;
  // A LUN that denies access, or is not configured, is tried ten times before
  // the walk moves to the next LUN number.
  auto next_lun = [&](const char* retry, const char* move) {
    CoreLogMessage(kDebug, "%s", retry);
    ++counter;
    // At LUN 4095 the counter is no longer reset, so it reaches 10 and the loop ends. The worst
    // case is 4096 LUNs * 10 attempts = 40960 commands, sent without a pause between them.
    if (counter > 9 && lun < 4095) {
      CoreLogMessage(kDebug, "%s", move);
      ++lun;
      counter = 0;
    }
  };
  while (counter <= 9) {
    status = test_unit_ready(device, target, lun, sense);
    if (status == SDMGT_DEVICE_BUSY) {
      CoreLogMessage(kDebug, "CheckTargetReady: Driver status [Device Busy]: Retrying TUR (Zzz)...");
      ++counter;
      OSSSleep(1);
      continue;
    }
    if (status == SDMGT_SCSISTAT_CHECK_CONDITION) {
      const unsigned key = sense.key();
      const unsigned asc = sense.asc();
      const unsigned ascq = sense.ascq();
      if (key == kUnitAttention) {
        CoreLogMessage(kDebug, "CheckTargetReady: SCSI check [Attention]: Retrying TUR (Zzz)...");
        ++counter;
        OSSSleep(1);
        continue;
      }
      if (key == kNotReady && asc == 0x04) {
        CoreLogMessage(kDebug, "CheckTargetReady: SCSI check [LUN not ready, cause not reportable]: Ok");
        ready = true;
      } else if (key == kNotReady && asc == 0x20) {
        next_lun("CheckTargetReady: SCSI check [Access Denied]: Retrying TUR",
                 "CheckTargetReady: SCSI check [Access Denied]: Retrying TUR on different LUN");
        continue;
      } else if (key == kNotReady && asc == 0x68) {
        next_lun("CheckTargetReady: SCSI check [LUN Not Configured]: Retrying TUR",
                 "CheckTargetReady: SCSI check [LUN Not Configured]: Retrying TUR on different LUN");
        continue;
      } else if (key == kIllegalRequest && asc == 0x04) {
        CoreLogMessage(kDebug, "CheckTargetReady: SCSI check [LUN not ready, cause not reportable]: Ok?");
        ready = true;
      } else if (key == kIllegalRequest && asc == 0x25 && ascq == 0) {
        CoreLogMessage(kDebug, "CheckTargetReady: SCSI check [LUN not supported]: Existence...Ok.");
        // An unsupported LUN is enough here, because only a working target can reject it. The
        // rejected opcode in the next branch counts for the same reason.
        ready = true;
      } else if (key == kIllegalRequest && asc == 0x20 && ascq == 0) {
        CoreLogMessage(kDebug, "CheckTargetReady: SCSI check [LUN Illegal Request]: Existence...Ok.");
        ready = true;
      } else if (key == 0 && asc == 0 && ascq == 0) {
        CoreLogMessage(kInfo, "CheckTargetReady: SCSI check with invalid sense data (0x00): Ignoring...");
        ready = true;
      } else if (asc == 0x3A) {
        CoreLogMessage(kInfo, "CheckTargetReady: SCSI check Media Not Present: Ignoring...");
        ready = true;
      }
      // Senses matched by none of the branches are not retried: ready is still false, and the
      // function logs the sense and returns -1.
      break;
    }
    if (status == SDMGT_SCSISTAT_RESERVATION_CONFLICT) {
      CoreLogMessage(kInfo, "CheckTargetReady: SCSI Reservation: Existence...Ok.");
      ready = true;
    }
    break;
  }
  if (ready || status == SDMGT_NONE) return 0;
  if (status == SDMGT_SCSISTAT_CHECK_CONDITION)
    CoreLogMessage(kInfo, "CheckTargetReady: SCSI check (retries exhausted) - Sense key:  0x%x, asc:  0x%x, ascq:  0x%x",
                   sense.key(), sense.asc(), sense.ascq());
  else
    CoreLogMessage(kInfo, "CheckTargetReady: Target failed Test Unit Ready (0x%x) (%s)", status, error_text(status));
  return -1;
}

// Returns 0 whatever happens, since a LUN without a name is still listed. Success shows only in
// WWULN and LunWWULNSize. The position of the name comes from TargetWWULNOffset, which must be set
// beforehand; an offset of 0 or beyond the answer leaves the LUN unchanged.
int RetrieveWWULunNumberForLun(SDMDevice* device, SDMTarget* target, SDMLun* lun) {
  if (device == nullptr || target == nullptr || lun == nullptr) return 0;
  if (!(target->TargetAbilityFlags & kAbilityWwuln)) return 0;
  std::uint8_t answer[kPageAnswer];
  Sense sense;
  const SDMGT_STATUS status = page_inquiry(device, target, lun->LunID, 0x83, answer, sense);
  const std::uint32_t offset = target->TargetWWULNOffset;
  if (status == SDMGT_NONE && answer[1] == 0x83) {
    // The length byte sits just before the name; both inside the answer.
    if (offset == 0 || offset >= kPageAnswer) return 0;
    // With an offset of 8, answer[7] holds the length and the name starts at answer[8].
    std::size_t length = answer[offset - 1];
    if (length > kWwulnMax) {
      CoreLogMessage(kDebug, "Lun (%d) WWULN may not be complete, Buffer too small need %d", lun->LunID,
                     static_cast<int>(length));
      length = kWwulnMax;
    }
    // The limit of 32 alone would not keep the copy inside the answer: at offset 40 only 64 - 40 =
    // 24 bytes are left, so a length of 32 is cut to 24.
    if (length > kPageAnswer - offset) length = kPageAnswer - offset;
    std::memcpy(lun->WWULN, answer + offset, length);
    lun->LunWWULNSize = static_cast<std::uint8_t>(length);
  } else if (status == SDMGT_SCSISTAT_CHECK_CONDITION && sense.key() == kIllegalRequest && sense.asc() == 0x24 &&
             sense.ascq() == 0) {
    CoreLogMessage(kDebug, "Lun (%d) does not support WWULN via inquiry", lun->LunID);
    // Sense 0x24/0x00, an invalid field in the CDB, means the page is not supported. Clearing the
    // bit spares the remaining LUNs of the target the same inquiry; other failures keep it set, so
    // the next LUN is asked again.
    target->TargetAbilityFlags &= ~kAbilityWwuln;
  } else {
    CoreLogMessage(kDebug, "Unable to issue WWULN inquiry command (0x%x) (%s)", status, error_text(status));
    if (status == SDMGT_SCSISTAT_CHECK_CONDITION)
      CoreLogMessage(kDebug, "    Device id page sense key:  0x%x, asc:  0x%x, ascq:  0x%x", sense.key(), sense.asc(),
                     sense.ascq());
  }
  return 0;
}

// Reads page 0x80 through one LUN and stores the result on the target. It returns 0 in all cases,
// and TargetSerialOffset is set even when the inquiry fails, so only SerialSize tells how much of
// the serial number counts.
int RetrieveSerialNumberForTarget(SDMDevice* device, SDMTarget* target, SDMLun* lun) {
  if (device == nullptr || target == nullptr || lun == nullptr) return 0;
  target->TargetSerialOffset = 4;
  std::uint8_t answer[kPageAnswer];
  Sense sense;
  const SDMGT_STATUS status = page_inquiry(device, target, lun->LunID, 0x80, answer, sense);
  if (status == SDMGT_NONE && answer[1] == 0x80) {
    std::uint32_t size = answer[3];
    // Copies all 60 bytes whatever the reported length, so SerialNumber must have room for them.
    // No terminator is added; for a reported length of 80, SerialSize becomes 60.
    std::memcpy(target->SerialNumber, answer + 4, kSerialCopied);
    // Only 60 bytes fit the answer: a longer serial is cut there.
    if (size > kSerialCopied) {
      CoreLogMessage(kDebug, "Target SerialNumber may not be complete, Buffer too small need %d",
                     static_cast<int>(size));
      size = kSerialCopied;
    }
    target->SerialSize = size;
  } else if (status == SDMGT_SCSISTAT_CHECK_CONDITION && sense.key() == kIllegalRequest && sense.asc() == 0x24 &&
             sense.ascq() == 0) {
    CoreLogMessage(kDebug, "Lun (%d) does not support Serial Number via inquiry", lun->LunID);
  } else {
    CoreLogMessage(kDebug, "Unable to issue Serial Number inquiry command (0x%x) (%s)", status, error_text(status));
    if (status == SDMGT_SCSISTAT_CHECK_CONDITION)
      CoreLogMessage(kDebug, "    Sense key:  0x%x, asc:  0x%x, ascq:  0x%x", sense.key(), sense.asc(), sense.ascq());
  }
  return 0;
}

// The name buffer must hold 256 bytes, as byte 255 is overwritten with a terminator. A name
// shorter than 8 characters counts as no mapping and gives -1; otherwise the status of the call is
// returned, so the caller must treat any nonzero result as failure.
int GetSingleTargetsOSMapping(SDMDevice* device, SDMTarget* target, std::uint16_t lunNumber, char* name) {
  if (device == nullptr || target == nullptr || name == nullptr) return -1;
  const SDMGT_STATUS status =
      g_calls->os_device_name(handle_of(device), target->DiscTargetProperty.TargetID, lunNumber, name);
  name[255] = '\0';
  const std::size_t length = strnlen(name, 256);
  CoreLogMessage(kDebug, "GetSingleTargetsOSMapping: status (0x%x) (%s), length (%d), name (%s)", status,
                 error_text(status), static_cast<int>(length), name);
  return length > 7 ? static_cast<int>(status) : -1;
}

// Rebuilds the LUN list of a target: it reads the LUN report, then checks, queries and adds each
// entry in turn. The old list is dropped first, so a failure leaves the target without its former
// LUNs. One bad LUN is skipped and does not stop the walk.
int RetrieveLunsForTarget(SDMDevice* device, SDMTarget* target) {
  if (device == nullptr || target == nullptr) return -1;
  RemoveAllLunsFromLunList(target);
  InitLunList(target);
  target->lunNumberForInquiry = 0;
  const std::uint32_t capacity = lun_capacity(device);
  std::vector<std::uint8_t> report;
  // The buffer holds an 8-byte header and 8 bytes per LUN. The exception is caught here so that it
  // does not leave a function with C linkage.
  try {
    report.resize(std::size_t{capacity} * 8 + 8);
  } catch (...) {
    CoreLogMessage(kError, "Unable to allocate memory for Lun list");
    return -1;
  }
  const SDMGT_STATUS rl = report_luns(device, target, report);
  if (rl != SDMGT_NONE && rl != SDMGT_API_BUILT_DATA) {
    CoreLogMessage(kInfo, "Unable to send SCSI Report Luns Command (0x%x) (%s)", rl, error_text(rl));
    return -1;
  }
  std::uint8_t inq[kInquirySize];
  Sense sense;
  // Gives the target a type even if no LUN passes the checks below; each LUN that does pass
  // replaces it with its own. A first byte of 0x7F has bit 0x40 set, so the type becomes unknown.
  if (standard_inquiry(handle_of(device), *target, 0, inq, sense) == SDMGT_NONE && (inq[0] & 0xC0) == 0)
    target->TargetType = inq[0] & 0x1F;
  else
    target->TargetType = kSdmTargetTypeUnknown;

  const std::span<const std::uint8_t> r(report);
  std::uint32_t length = 0;
  zv::read_be(r, 0, length);
  // The header gives the length of the list in bytes, without the header itself: 24 means 3
  // entries.
  const std::uint32_t entries = length / 8;
  // Lives outside the loop, so once one LUN needs the 16-byte READ CAPACITY, the LUNs after it
  // start with that form.
  bool large = false;
  bool added = false;
  bool firstCreated = true;
  int result = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    // The length comes from the target and may exceed the space provided. This check keeps the
    // reads below inside the buffer.
    if (i >= capacity) {
      CoreLogMessage(kDebug, "Leaving early *Not* adding Lun (%d) no Memory", static_cast<int>(i));
      break;
    }
    std::uint16_t raw = 0;
    // Entry 2 starts at 8 + 2 * 8 = 24. Only its first two bytes are used, so deeper addressing
    // levels are ignored.
    zv::read_be(r, 8 + std::size_t{i} * 8, raw);
    const auto lunNumber = static_cast<std::uint16_t>(raw & kLunNumberMask);
    const int lunId = lunNumber;
    int passive = 0;
    if (CheckLunReady(device, target, lunNumber, &passive) != 0) {
      CoreLogMessage(kDebug, "Continuing with the next LUN...LUN %d skipped\n", lunId);
      continue;
    }
    if (passive) CoreLogMessage(kDebug, "Found a passive path for LUN %d...\n", lunId);
    target->lunNumberForInquiry = lunNumber;
    const SDMGT_STATUS is = standard_inquiry(handle_of(device), *target, lunNumber, inq, sense);
    if (is != SDMGT_NONE) {
      CoreLogMessage(kInfo, "Lun (%d) - Unable to issue Inquiry Command (0x%x) (%s)", lunId, is, error_text(is));
      if (is == SDMGT_SCSISTAT_CHECK_CONDITION)
        CoreLogMessage(kInfo, "    Sense key:  0x%x, asc:  0x%x, ascq:  0x%x", sense.key(), sense.asc(), sense.ascq());
      continue;
    }
    if ((inq[0] & 0xC0) != 0) continue;
    target->TargetType = inq[0] & 0x1F;
    const bool disk = inq[0] == 0;
    CapacityAnswer cap;
    if (disk) {
      cap = read_capacity(device, target, lunNumber, large);
      // Decided before CreateNewLun, so the LUNs skipped up to here leave nothing to free.
      if (cap.outcome == Capacity::kSkip) continue;
    }
    SDMLun* lun = CreateNewLun();
    if (lun == nullptr) {
      CoreLogMessage(kError, disk ? "Unable to allocate memory for Lun" : "Unable to allocate memory for lun");
      result = -1;
      continue;
    }
    lun->LunID = lunNumber;
    std::uint32_t sizeMb = 0;
    if (!disk || cap.outcome == Capacity::kNone) {
      lun->LunMaxLogicalBlockAddress = kNoValue;
      lun->LunBytesPerBlock = kNoValue;
    } else {
      lun->LunMaxLogicalBlockAddress = cap.lastBlock;
      lun->LunBytesPerBlock = cap.blockLength;
      // Adding one turns the last address into a block count: a last address of 0x00FFFFFF gives
      // 16777216 blocks.
      sizeMb = CoreCalcLunSize(cap.lastBlock + 1, cap.blockLength);
      CoreLogMessage(kDebug, "The LUN size is (0x%x, %d) MBs", sizeMb, static_cast<int>(sizeMb));
    }
    if (!disk) CoreLogMessage(kInfo, "Adding Lun (%d) [%s]", lunId, GetSCSIPeripheralType(inq[0] & 0x1F));
    take_inquiry(*lun, inq);
    // Emptied before the mapping call: if that call writes nothing, the length is 0 and
    // GetSingleTargetsOSMapping returns -1.
    lun->LunOSSDeviceName[0] = '\0';
    lun->LunOSSDeviceNumber = kNoValue;
    lun->LunOSSRaidType = kNoValue;
    lun->LunOSSNumberOfPartitions = kNoValue;
    lun->LunOnPassivePath = static_cast<std::uint32_t>(passive);
    RetrieveWWULunNumberForLun(device, target, lun);
    // The serial number belongs to the target, so it is requested once, through the first LUN
    // created. It is not requested again if that inquiry fails or that LUN turns out to be a
    // duplicate.
    if (firstCreated) RetrieveSerialNumberForTarget(device, target, lun);
    firstCreated = false;
    if (GetSingleTargetsOSMapping(device, target, lunNumber, lun->LunOSSDeviceName) != 0)
      std::memset(lun->LunOSSDeviceName, 0, sizeof lun->LunOSSDeviceName);
    if (disk) {
      const std::uint8_t* w = lun->WWULN;
      if (cap.conflict)
        CoreLogMessage(kInfo,
                       "Adding Lun (%d) [%s -- (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-"
                       "%02x-%02x)]",
                       lunId, GetSCSIPeripheralType(0), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                       w[10], w[11], w[12], w[13], w[14], w[15]);
      else
        CoreLogMessage(kInfo,
                     "Adding Lun (%d) [%s -- (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-"
                     "%02x) (%d MB)]",
                     lunId, GetSCSIPeripheralType(0), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                     w[10], w[11], w[12], w[13], w[14], w[15], static_cast<int>(sizeMb));
    }
    // On success the list holds the LUN and it must not be deleted here. On refusal it still
    // belongs to this function, which frees it.
    if (AddLunToLunList(target, lun) != 0) {
      CoreLogMessage(kDebug, "*Not* adding duplicate Lun (%d)", lunId);
      DeleteLun(lun);
      continue;
    }
    added = true;
    // Overrides an earlier failed allocation. If the allocation fails after the last LUN was
    // added, the result stays -1 although the list has entries.
    result = 0;
  }
  // An empty report, or one whose LUNs were all skipped, also ends in -1.
  return added ? result : -1;
}

}  // extern "C"
