// Device-database entries of a port: the RAM entries (the live sessions,
// walked along their next-valid chain), the flash slots (the persistent
// targets), the firmware's template entry, the merge of a RAM entry with
// its flash copy, and the writes and deletes of entries in RAM and flash.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ddb.h"
#include "ildapi.h"
#include "targets.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Moves device-database entries between the caller's DEVICEENTRYISCSI records and the adapter's
// RAM and flash. The route depends on the device and the feature masks: the low-level library, a
// driver ioctl in hybrid mode, or passthrough reads and writes of the mailbox and the flash.
// translatePassthruDDB converts between record and raw block, with 1 for block to record and 0 for
// record to block. Lists are built by walk_ram and scan_flash, which hand what they find to a
// visitor. Writes gather their failures as bits in one byte, which kWriteOutcome turns into a
// single status at the end.
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kSetRamDdb = 0xc06a7a1d;
constexpr std::uint32_t kGetDefaultDdb = 0xc06a7a1f;
constexpr std::uint32_t kSetDdbCommand = 0x63;
constexpr std::uint32_t kDefaultDdbCommand = 0x6B;
// A mailbox transfer that carries an entry has this head first, holding the command on the way in
// and the status registers on the way out; the entry's bytes follow at offset 64.
constexpr std::size_t kMailboxHead = 64;
constexpr std::size_t kMailboxEntryLength = kMailboxHead + isdm::kDdbMailboxEntry;  // 528
constexpr std::int32_t kDdbRegionIndex = 3;
constexpr std::uint32_t kChunkPauseMs = 100;

constexpr std::uint16_t kDisabled = 0x0008;
// Bit 8 of the 16-bit Options is bit 0 of the second byte in a little-endian raw slot, which is
// why SetFlashDDBEntry tests slot[1] & 0x01 for the same flag.
constexpr std::uint16_t kIpv6Entry = 0x0100;

// The three failure bits form the index into kWriteOutcome, so their values and the table's order
// must change together. A failed logout and a failed flash write give 1 | 4 = 5, which selects
// SDMGT_SETDDB_LOGO_FLASHFAIL.
constexpr std::uint8_t kLogoutFailed = 0x01;
constexpr std::uint8_t kRamFailed = 0x02;
constexpr std::uint8_t kFlashFailed = 0x04;

// The combined outcome of a write, by its status bits.
constexpr SDMGT_STATUS kWriteOutcome[8] = {
    SDMGT_NONE,
    SDMGT_SETDDB_LOGO_FAIL,
    SDMGT_SETDDB_RAM_FAIL,
    SDMGT_SETDDB_LOGO_RAMFAIL,
    SDMGT_SETDDB_FLASH_FAIL,
    SDMGT_SETDDB_LOGO_FLASHFAIL,
    SDMGT_SETDDB_RF_FAIL,
    SDMGT_SETDDB_LOGO_RFFAIL,
};

bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }
std::uint32_t mask1() { return g_ISDApiFeatures.FeatureMask1; }
std::uint32_t mask2() { return g_ISDApiFeatures.FeatureMask2; }
bool library_persist() { return (mask1() & RARADAD_FEATURE_M1_FLASH_DDB_THROUGH_DRVAPI) != 0; }
// The reading mode differs from the writing mode below: with the selector feature set, reads use 3
// while writes and deletes use 0.
std::uint32_t persist_read_mode() { return (mask1() & RARADAD_FEATURE_M1_FLASH_DDB_SELECTOR) != 0 ? 3 : 1; }
// The flash mode of the library's writes and deletes.
std::uint32_t persist_write_mode() {
  // Mode 1 needs the library feature set and the selector feature clear; the other three
  // combinations give 0.
  return (mask1() & RARADAD_FEATURE_M1_FLASH_DDB_THROUGH_DRVAPI) != 0 &&
                 (mask1() & RARADAD_FEATURE_M1_FLASH_DDB_SELECTOR) == 0
             ? 1
             : 0;
}
std::uint32_t max_flash(SDMGT_HANDLE device) {
  // A negative count becomes 0, so the range checks refuse every slot. Cast directly, -1 would
  // turn into 4294967295 and let any index pass.
  return static_cast<std::uint32_t>(std::max<std::int32_t>(globalDevice[device].maxFlashDDBs, 0));
}
std::uint32_t max_ram(SDMGT_HANDLE device) {
  // The same clamp as for flash: a negative count makes the RAM walk of SDGetRamDDBs do no reads
  // at all.
  return static_cast<std::uint32_t>(std::max<std::int32_t>(globalDevice[device].maxRamDDBs, 0));
}
ILD_HANDLE ild(SDMGT_HANDLE device) { return static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle); }

// Whether a DDBLink names no flash slot of its own (the entry's TID is its slot).
bool unlinked(std::uint16_t link) { return link == 0xFFFF || link == 0xFFEE || link == 0xDDDB || link == 0xFFFD; }

// Where the port's flash DDB area starts on a Gen2 chip: region 3, the
// second port past the first port's slots. end, when asked for: where the
// region ends.
SDMGT_STATUS ddb_area(SDMGT_HANDLE device, std::uint32_t* base, std::uint64_t* end = nullptr) {
  FlashLayoutTableEntry e{};
  const SDMGT_STATUS rc = GetGen2FlashLayoutEntryByIndex(device, kDdbRegionIndex, &e, 0);
  // On failure neither base nor end is written, so callers must test the status before using them.
  if (rc != SDMGT_NONE) return rc;
  *base = e.begin_address +
          (globalDevice[device].physicalPortNum != 0 ? max_flash(device) * static_cast<std::uint32_t>(isdm::kDdbEntrySize) : 0);
  // The sum is made in 64 bits so that a region ending at the top of the 32-bit address range does
  // not wrap to a small value. It is the end of the whole region, the same for both ports, not the
  // end of this port's share.
  if (end != nullptr) *end = std::uint64_t{e.begin_address} + e.size;
  return SDMGT_NONE;
}


// Reads `slots` flash slots of the port's area in chunks of 32 and hands
// each valid one to `valid`; stops after a chunk without a valid slot
// unless all chunks are asked for, and pauses between chunks unless told
// not to. Returns the status of the last read.
template <typename Visit>
SDMGT_STATUS scan_flash(SDMGT_HANDLE device, std::uint32_t slots, Visit&& valid) {
  std::uint32_t base = 0;
  SDMGT_STATUS rc = ddb_area(device, &base);
  if (rc != SDMGT_NONE) return rc;
  std::vector<std::uint8_t> chunk(isdm::kFlashChunk);
  // Rounded up so that a partial chunk is read too: 70 slots give (70 + 31) / 32 = 3 chunks, of
  // 32, 32 and 6 slots. Zero slots give no chunks, and the scan succeeds without reading a slot.
  const std::uint32_t chunks = (slots + isdm::kChunkSlots - 1) / isdm::kChunkSlots;
  for (std::uint32_t c = 0; c < chunks; ++c) {
    // The first chunk is read without delay, so a scan that ends after one chunk never sleeps.
    if (c != 0 && (mask2() & RARADAD_FEATURE_M2_NO_FLASH_CHUNK_SLEEP) == 0) OSD_SleepMillis(kChunkPauseMs);
    // The last chunk reads only the slots that are left.
    const std::uint32_t here = std::min(isdm::kChunkSlots, slots - c * isdm::kChunkSlots);
    const std::uint32_t bytes = here * static_cast<std::uint32_t>(isdm::kDdbEntrySize);
    // The address advances by a full chunk each time, while the byte count shrinks for a short
    // last chunk.
    rc = SDGetDataPassthru(device, isdm::kRawFlash, bytes, 0, base + c * isdm::kFlashChunk, chunk.data());
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80, "Flash DDB scan: chunk %u read failed, rc = %#x\n", c, rc);
      // Slots already handed to the visitor stay with it, so a caller can hold a partial result
      // together with this error.
      return rc;
    }
    bool any = false;
    for (std::uint32_t s = 0; s < here; ++s) {
      std::span<const std::uint8_t> slot(chunk.data() + s * isdm::kDdbEntrySize, isdm::kDdbEntrySize);
      if (!isdm::slot_valid(slot)) continue;
      any = true;
      // The visitor gets the slot number within this port's area, not within the chunk: slot 5 of
      // chunk 2 is 2 * 32 + 5 = 69. The span points into the chunk buffer, which the next read
      // overwrites, so a visitor must copy what it wants to keep.
      valid(c * isdm::kChunkSlots + s, slot);
    }
    // The early stop saves reads but relies on entries being packed near the start: with slots 32
    // to 63 empty, an entry in slot 70 is found only when the read-past-empty feature is set.
    if (!any && (mask2() & RARADAD_FEATURE_M2_READ_PAST_EMPTY_DDB_CHUNK) == 0) break;
  }
  return SDMGT_NONE;
}

// No valid flash slot behind an entry: what memory holds is no persistent
// entry, so the record says unassigned rather than pass it on as stored.
void no_persistent_copy(std::int32_t dev, DEVICEENTRYISCSI* ddb, std::uint32_t index) {
  ISDM_TRACE(dev, 512, "SDGetInitialDDBEntry: flash slot %u holds no entry.\n", index);
  // Clearing the state is the only change; the other fields keep what the RAM read put there, so
  // callers must test DeviceState before using them.
  ddb->DeviceState = 0;
}

// A slot's entry converted over a record; the translation only reads.
void convert_slot(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::span<const std::uint8_t> slot,
                  std::uint32_t keep_identity) {
  // The slot is a const view while the translation takes a writable pointer, so it works on a
  // local copy.
  std::uint8_t copy[isdm::kDdbEntrySize];
  std::memcpy(copy, slot.data(), sizeof copy);
  translatePassthruDDB(device, 1, ddb, copy, keep_identity);
}

// A mailbox command with its block; then its status block.
SDMGT_STATUS mailbox_status(SDMGT_HANDLE device, MBOXREGSISCSI* regs) {
  // Cleared first so that a read which delivers nothing leaves mbSts[0] at 0, a value mailbox_done
  // does not accept.
  std::memset(regs, 0, sizeof *regs);
  return SDGetDataPassthru(device, kMailbox, sizeof *regs, 0, 0, regs);
}

// A mailbox transfer can succeed while the command itself was refused, so callers test both the
// transfer status and this.
bool mailbox_done(const MBOXREGSISCSI& regs) { return regs.mbSts[0] == 0x4000 || regs.mbSts[0] == 0x1000; }

// The RAM half of a write: by the driver's request, the library or mailbox
// 0x63; a failure sets the RAM bit.
SDMGT_STATUS write_ram(SDMGT_HANDLE device, const DEVICEENTRYISCSI& ddb, std::uint32_t tid, std::uint8_t* bits) {
  // Failures leave by two ways: running out of memory on the mailbox route is returned and ends
  // the caller's write, while other failures set kRamFailed and return SDMGT_NONE, so that the
  // caller can still do its remaining steps.
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // The translation takes a writable record, so it gets a copy and the caller's entry stays as it
  // was.
  DEVICEENTRYISCSI work = ddb;
  std::uint8_t block[isdm::kDdbEntrySize] = {};
  translatePassthruDDB(device, 0, &work, block, 0);
  // Hybrid mode is tested before library mode, so a device with both flags set writes its RAM
  // entry through the driver.
  if (e.isHybridMode != 0) {
    DDBREQUESTISCSI req{};
    req.TargetID = tid & 0xFFFF;  // the driver reads a 16-bit TID
    std::memcpy(req.Slot.Entry, block, sizeof req.Slot.Entry);
    std::uint32_t got = 0;
    const SDMGT_STATUS rc =
        OSD_ioctl(device, kSetRamDdb, 0, &req, sizeof req, &req, sizeof req, &got, 0, 0, isdm::kDirBoth, nullptr);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "INT_CC_SET_RAM_DDB: ioctl failed, rc = %#x\n", rc);
      *bits |= kRamFailed;
    }
    return SDMGT_NONE;
  }
  if (e.isDRVAPIMode != 0) {
    DDBREQUESTISCSI req{};
    req.TargetID = tid & 0xFFFF;
    req.DeviceState = ddb.DeviceState;
    // The library is told the address family and state beside the raw entry, so both are taken
    // from the same record that block was built from.
    req.IPv6 = (ddb.Options & kIpv6Entry) != 0 ? 1 : 0;
    std::memcpy(req.Slot.Entry, block, sizeof req.Slot.Entry);
    // The library route also fills in the slot's cookie and length; the hybrid request above
    // leaves them zero.
    req.Slot.Cookie = isdm::kDdbCookie;
    req.Slot.Length = static_cast<std::uint16_t>(isdm::kDdbEntrySize);
    const SDMGT_STATUS rc = IFILDSetRamDDB(ild(device), tid, &req);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDSetDDBEntry: ILDSetRamDDB failed, ret = %x.\n", rc);
      *bits |= kRamFailed;
    }
    return SDMGT_NONE;
  }
  std::vector<std::uint8_t> cmd(kMailboxEntryLength, 0);
  std::span<std::uint8_t> c(cmd);
  // The command block holds the command at byte 0, the target id at byte 4 and the entry from byte
  // 64 on. The bytes not written here stay zero from the vector's fill.
  zv::write_le<std::uint32_t>(c, 0, kSetDdbCommand);
  zv::write_le<std::uint32_t>(c, 4, tid);
  zv::write_le<std::uint32_t>(c, 8, 1);
  // The mailbox carries kDdbMailboxEntry bytes of the entry (528 - 64 = 464), so that constant
  // must not exceed kDdbEntrySize, the size of block.
  std::memcpy(cmd.data() + kMailboxHead, block, isdm::kDdbMailboxEntry);
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, static_cast<std::uint32_t>(cmd.size()), 0, 0, cmd.data());
  if (rc == SDMGT_OUT_OF_MEMORY) return rc;
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 80, "SDSetDDBEntry: set passthru failed, ret = %x.\n", rc);
    *bits |= kRamFailed;
    return SDMGT_NONE;
  }
  MBOXREGSISCSI regs;
  // Sending the command says nothing about its outcome; the registers read back here do.
  rc = mailbox_status(device, &regs);
  if (rc == SDMGT_OUT_OF_MEMORY) return rc;
  if (rc != SDMGT_NONE || !mailbox_done(regs)) {
    ISDM_TRACE(dev, 80, "SDSetDDBEntry: %s DDB[%u] mbx failed! status: %x, code: %x, %x, %x, %x\n",
               (ddb.Options & kDisabled) != 0 ? "set disabled" : "set", tid, rc, regs.mbSts[0], regs.mbSts[1],
               regs.mbSts[2], regs.mbSts[3]);
    *bits |= kRamFailed;
  }
  return SDMGT_NONE;
}

// The RAM walk along the next-valid chain: each entry read is handed to
// `visit`, which says whether to go on. Returns the status of the last read.
template <typename Visit>
SDMGT_STATUS walk_ram(SDMGT_HANDLE device, std::uint32_t reads, Visit&& visit) {
  std::uint32_t tid = 0;
  SDMGT_STATUS rc = SDMGT_NONE;
  // The limit on reads ends the walk even if the next-valid links form a loop. The walk starts at
  // target id 0, and with reads at 0 it returns SDMGT_NONE without touching the device.
  for (std::uint32_t i = 0; i < reads; ++i) {
    // A fresh record for each read keeps fields of the previous entry from showing through.
    DEVICEENTRYISCSI d{};
    std::uint32_t valid = 0;
    rc = zvutil_GetDDBEntryPassthru(device, &d, tid, &valid, 0);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80, "SDGetRamDDBs - Error Getting Ram DDB ID=%d, Error=0x%x (%s)\n",
                 static_cast<int>(tid), rc, SDGetErrorStringiSCSI(rc));
      break;
    }
    if (!visit(d, valid)) break;
    // The next id comes from the entry just read, so the walk jumps over gaps: if entry 0 names 3
    // as its next, ids 1 and 2 are not read.
    tid = d.NextValid;
  }
  return rc;
}

}  // namespace

// ---- Reads ------------------------------------------------------------------

ZV_API SDMGT_STATUS SDGetDDBEntryNum(SDMGT_HANDLE device, std::uint32_t* count) {
  return isdm::api_call("SDGetDDBEntryNum", device, [&]() -> SDMGT_STATUS {
    if (count == nullptr) return SDMGT_INVALID_PARAMETER;
    DEVICEENTRYISCSI d{};
    std::uint32_t valid = 0;
    // Each entry read also reports the number of valid entries, so reading entry 0 is enough and
    // the entry itself is dropped. count keeps its old value when the read fails.
    const SDMGT_STATUS rc = zvutil_GetDDBEntryPassthru(device, &d, 0, &valid, 0);
    if (rc == SDMGT_NONE) *count = valid;
    return rc;
  });
}

ZV_API SDMGT_STATUS SDGetDefaultDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t ipv6) {
  return isdm::api_call("SDGetDefaultDDBEntry", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (ddb == nullptr) return SDMGT_INVALID_PARAMETER;
    const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
    // Hybrid and library devices fill the same request structure and share the conversion below;
    // the other devices use the mailbox.
    if (e.isHybridMode != 0 || e.isDRVAPIMode != 0) {
      DDBREQUESTISCSI req{};
      req.IPv6 = static_cast<std::uint8_t>(ipv6);
      SDMGT_STATUS rc;
      if (e.isHybridMode != 0) {
        std::uint32_t got = 0;
        rc = OSD_ioctl(device, kGetDefaultDdb, 0, &req, sizeof req, &req, sizeof req, &got, 0, 0, isdm::kDirBoth,
                       nullptr);
        if (rc != SDMGT_NONE) {
          ISDM_TRACE(dev, 80, "INT_CC_GET_DEFAULT_DDB_ENTRY: ioctl failed, rc = %#x\n", rc);
          return rc;
        }
      } else {
        rc = IFILDGetDefaultDDB(ild(device), &req);
      }
      // After a library failure the conversion still runs and ddb is overwritten, so callers must
      // go by the returned status and not by the record.
      translatePassthruDDB(device, 1, ddb, req.Slot.Entry, 0);
      return rc;
    }
    // Checked on the mailbox route only, before anything is sent: models up to 0x4031 get no IPv6
    // template.
    if (ipv6 != 0 && e.hbaModel <= 0x4031) {
      ISDM_TRACE(dev, 80, "SDGetDefaultDDBEntry: v6 ddb flag without 4032.\n");
      return SDMGT_INVALID_PARAMETER;
    }
    std::uint8_t cmd[kMailboxHead] = {};
    std::span<std::uint8_t> c(cmd);
    zv::write_le<std::uint32_t>(c, 0, kDefaultDdbCommand);
    cmd[4] = ipv6 != 0 ? 1 : 0;
    zv::write_le<std::uint32_t>(c, 8, 1);
    SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, sizeof cmd, 0, 0, cmd);
    if (rc == SDMGT_OUT_OF_MEMORY) return rc;
    // Remembered here because rc is reused for the read. The answer is fetched even after a failed
    // send, and the final test needs both outcomes.
    const bool sent = rc == SDMGT_NONE;
    std::vector<std::uint8_t> answer(kMailboxEntryLength, 0);
    rc = SDGetDataPassthru(device, kMailbox, static_cast<std::uint32_t>(answer.size()), 0, 0, answer.data());
    if (rc == SDMGT_OUT_OF_MEMORY) return rc;
    MBOXREGSISCSI regs;
    std::memcpy(&regs, answer.data(), sizeof regs);
    // The answer's block is converted even when the firmware refused.
    translatePassthruDDB(device, 1, ddb, answer.data() + kMailboxHead, 0);
    // Success takes all three: the command was sent, the answer was read and the firmware reports
    // it done. Other failures than lack of memory come back as SDMGT_UNKNOWN, with the detail in
    // the trace.
    if (!sent || rc != SDMGT_NONE || !mailbox_done(regs)) {
      ISDM_TRACE(dev, 80, "SDGetDefaultDDBEntry: mbx failed, rc = %#x, status = %x\n", rc, regs.mbSts[0]);
      return SDMGT_UNKNOWN;
    }
    return SDMGT_NONE;
  });
}

ZV_API SDMGT_STATUS SDGetInitialDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid) {
  return isdm::api_call("SDGetInitialDDBEntry", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (ddb == nullptr) return SDMGT_INVALID_PARAMETER;
    // The RAM entry comes first because its DDBLink tells which flash slot belongs to it; the
    // flash contents are then laid over the same record.
    SDMGT_STATUS rc = SDGetDDBEntry(device, ddb, tid);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDGetInitialDDBEntry: get ddb entry failed, ret = %x.\n", rc);
      return rc;
    }
    // A link that names no slot makes the target id itself the slot number. Target 130 with link 5
    // reads slot 5 with keep set to 1, while target 7 with link 0xFFFF reads slot 7 with keep set
    // to 0.
    const bool own = unlinked(ddb->DDBLink);
    const std::uint32_t index = own ? tid : ddb->DDBLink;
    const std::uint32_t keep = own ? 0 : 1;
    // This check must precede the flash reads, as index becomes part of a flash address below. On
    // refusal ddb already holds the RAM entry.
    if (index >= max_flash(device)) {
      ISDM_TRACE(dev, 80, "SDGetInitialDDBEntry: max ddbs exceeded.\n");
      return SDMGT_INVALID_PARAMETER;
    }
    const bool lib = globalDevice[device].isDRVAPIMode != 0;
    if (lib && library_persist()) {
      DDBREQUESTISCSI req{};
      rc = IFILDGetPersistDDB(ild(device), tid, persist_read_mode(), &req);
      if (rc == SDMGT_NONE) {
        translatePassthruDDB(device, 1, ddb, req.Slot.Entry, 0);
        return SDMGT_NONE;
      }
      // A library failure is traced but not returned: control falls through to the passthrough
      // routes below.
      ISDM_TRACE(dev, 80, "Error Returned from IFILDGetPersistDDB(), TID=%d useFlash=%d , status=0x%x\n",
                 static_cast<int>(tid), static_cast<int>(persist_read_mode()), rc);
    }
    std::uint8_t slot[isdm::kDdbEntrySize] = {};
    if (!gen2(device) || (mask1() & RARADAD_FEATURE_M1_GEN2_FLASH_DDB_PASSTHRU) != 0) {
      // A library device gets no slot read on this route, so the call succeeds with the RAM entry
      // as it was read.
      if (lib) return SDMGT_NONE;
      rc = SDGetDataPassthru(device, isdm::kFlashDdb, sizeof slot, 0, index, slot);
      if (rc != SDMGT_NONE) return rc;
      if (isdm::slot_valid(slot))
        convert_slot(device, ddb, slot, keep);
      else
        no_persistent_copy(dev, ddb, index);
      return SDMGT_NONE;
    }
    std::uint32_t base = 0;
    rc = ddb_area(device, &base);
    if (rc != SDMGT_NONE) return rc;
    // The raw flash route needs a byte address, so the slot number is scaled by the entry size and
    // added to the port's base; the route above passes the slot number itself.
    rc = SDGetDataPassthru(device, isdm::kRawFlash, sizeof slot, 0,
                           base + index * static_cast<std::uint32_t>(isdm::kDdbEntrySize), slot);
    if (rc != SDMGT_NONE) return rc;
    if (isdm::slot_valid(slot)) {
      convert_slot(device, ddb, slot, 0);
      // The conversion ran without keeping the identity, so the record is now named by its flash
      // slot: RAM target 130 linked to slot 5 comes back with TargetID 5.
      ddb->TargetID = index;
    } else {
      no_persistent_copy(dev, ddb, index);
    }
    return SDMGT_NONE;
  });
}

// The merge on lists the caller read before: no driver, no lock.
ZV_API SDMGT_STATUS SDGetInitialDDBEntryV2(SDMGT_HANDLE device, DEVICEENTRYISCSI* ram_copy, DEVICEENTRYISCSI* merged,
                                           std::uint32_t* tid, std::uint32_t n_ram, std::uint32_t n_flash,
                                           const DEVICEENTRYISCSI* ram_list, const DEVICEENTRYISCSI* flash_list) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  if (ram_list == nullptr || flash_list == nullptr || n_ram == 0 || n_flash == 0) {
    ISDM_TRACE(dev, 80, "SDGetInitialDDBEntryV2: Null Input DDB Lists or Size specified as zero.\n");
    return SDMGT_INVALID_PARAMETER;
  }
  if (ram_copy == nullptr || merged == nullptr || tid == nullptr) return SDMGT_INVALID_PARAMETER;
  const DEVICEENTRYISCSI* found = nullptr;
  // Each round looks up *tid from the start of the list and moves it on when the entry is
  // unassigned. The limit of n_ram rounds matters when ids repeat: with two entries both numbered
  // 7 and the first unassigned, every lookup finds the first again, and the loop ends with
  // SDMGT_DEV_NOT_FOUND instead of running on.
  for (std::uint32_t search = 0; search < n_ram && found == nullptr; ++search) {
    std::uint32_t i = 0;
    while (i < n_ram && ram_list[i].TargetID != *tid) ++i;
    // *tid is in and out: it may already have moved past unassigned entries when the call fails
    // here.
    if (i == n_ram) return SDMGT_DEV_NOT_FOUND;
    if (ram_list[i].DeviceState != 0) {
      found = &ram_list[i];
    } else {
      // An unassigned entry: the caller gets the next one.
      if (i + 1 == n_ram) return SDMGT_DEV_NOT_FOUND;
      *tid = ram_list[i + 1].TargetID;
    }
  }
  if (found == nullptr) return SDMGT_DEV_NOT_FOUND;
  DEVICEENTRYISCSI d = *found;
  // Either sign of IPv6, the option bit or the address type, is enough, and Type is then set to
  // exactly 1 so that readers can rely on 0 or 1.
  if ((d.Options & kIpv6Entry) != 0 || d.EntryInfo.IPAddr.Type != 0) {
    d.EntryInfo.IPAddr.Type = 1;
  } else {
    d.EntryInfo.IPAddr.Type = 0;
    // An IPv4 address takes the first 4 of the 16 address bytes; the other 12 are cleared so that
    // no leftovers show up in a comparison or a display.
    std::memset(d.EntryInfo.IPAddr.IPAddress + 4, 0, 12);
  }
  *ram_copy = d;
  *merged = d;
  const bool own = unlinked(d.DDBLink);
  const std::uint32_t index = own ? *tid : d.DDBLink;
  // Both output records already hold the RAM entry when an index past the flash area is refused.
  if (index >= max_flash(device)) return SDMGT_INVALID_PARAMETER;
  // The first entry with a matching id is merged. Without one merged stays equal to the RAM copy
  // and the call still succeeds.
  for (std::uint32_t i = 0; i < n_flash; ++i) {
    if (flash_list[i].TargetID != *tid) continue;
    mergeFlashAndRAMDDB(device, merged, &flash_list[i], own ? 0 : 1);
    break;
  }
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS SDGetRamDDBs(SDMGT_HANDLE device, std::uint32_t* count, std::uint32_t buffer_bytes,
                                 DEVICEENTRYISCSI* list) {
  return isdm::api_call("SDGetRamDDBs", device, [&]() -> SDMGT_STATUS {
    // Rounded down to whole records: a buffer of two and a half records has a capacity of 2, and
    // one smaller than a record is refused below.
    const std::uint32_t capacity = buffer_bytes / static_cast<std::uint32_t>(sizeof(DEVICEENTRYISCSI));
    if (list == nullptr || count == nullptr || capacity == 0) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80,
                 "SDGetRamDDBs: Null Target List Info Structure or buffer size too small\n");
      return SDMGT_INVALID_PARAMETER;
    }
    // No more entries come than the port holds: the list is cleared that far
    // at most, never as far as a larger byte count claims.
    const std::uint32_t held = max_ram(device) > 0 ? max_ram(device) : 0x10000;
    // This clears the list but not *count. New entries are appended at *count, so the caller must
    // pass it in as 0 to fill the list from its start.
    std::memset(static_cast<void*>(list), 0, static_cast<std::size_t>(std::min(capacity, held)) * sizeof(DEVICEENTRYISCSI));
    return walk_ram(device, max_ram(device), [&](const DEVICEENTRYISCSI& d, std::uint32_t valid) {
      if (d.DeviceState != 0 && *count < capacity) list[(*count)++] = d;
      // The walk ends once as many entries are listed as the firmware reports valid, or when the
      // list is full. Unassigned entries are skipped and do not count.
      return *count < valid && *count < capacity;
    });
  });
}

ZV_API SDMGT_STATUS SDGetFlashDDBs(SDMGT_HANDLE device, std::uint32_t* count, std::uint32_t buffer_bytes,
                                   DEVICEENTRYISCSI* list) {
  return isdm::api_call("SDGetFlashDDBs", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
    const std::uint32_t capacity = buffer_bytes / static_cast<std::uint32_t>(sizeof(DEVICEENTRYISCSI));
    if (list == nullptr || count == nullptr || capacity == 0) {
      ISDM_TRACE(dev, 80, "SDGetFlashDDBs: Null Target List Info Structure or buffer size too small\n");
      return SDMGT_INVALID_PARAMETER;
    }
    const std::uint32_t slots = max_flash(device);
    bool truncated = false;
    // Shared by the library walk and the flash scan. With 40 valid slots and room for 32 the scan
    // stores 32 records but leaves *count at 40, so a caller must not read the list up to *count
    // without comparing it with its own capacity.
    auto add = [&](std::uint32_t index, std::span<const std::uint8_t> slot) {
      if (*count < capacity) {
        DEVICEENTRYISCSI& d = list[*count];
        d = DEVICEENTRYISCSI{};
        convert_slot(device, &d, slot, 0);
        // A flash entry is named by its slot, whatever id the conversion left in the record.
        d.TargetID = index;
      } else {
        truncated = true;
      }
      ++*count;  // every valid slot counts, stored or not
    };
    SDMGT_STATUS rc = SDMGT_NONE;
    bool listed = false;
    if (globalDevice[device].isDRVAPIMode != 0 && library_persist()) {
      std::vector<std::uint8_t> targets(slots + isdm::kTargetListHeader + 4, 0);
      // The first word tells the library how many targets the buffer has room for, so it must be
      // written before the call and agree with the size allocated above.
      zv::write_le<std::uint32_t>(std::span<std::uint8_t>(targets), 0, slots);
      // When the library cannot give a target list, listed stays false and the raw flash scan
      // below does the work instead.
      if (IFILDGetTargetList(ild(device), targets.data()) == SDMGT_NONE) {
        listed = true;
        const std::uint8_t mask = (mask1() & RARADAD_FEATURE_M1_FLASH_DDB_SELECTOR) != 0 ? 3 : 1;
        for (std::uint32_t t : isdm::flagged_tids(targets, slots, mask)) {
          // Unlike the scan, this walk stops at capacity, which saves a library call for each
          // target left; *count then shows the capacity and not the full number of entries.
          if (*count >= capacity) {
            // The list is full: the walk ends here.
            truncated = true;
            break;
          }
          DDBREQUESTISCSI req{};
          const SDMGT_STATUS got = IFILDGetPersistDDB(ild(device), t, persist_read_mode(), &req);
          if (got != SDMGT_NONE) {
            ISDM_TRACE(dev, 80, "SDGetFlashDDBs: IFILDGetPersistDDB TID=%u failed, status=0x%x\n", t, got);
            // The walk lists the others; the list still lacks this entry.
            if (rc == SDMGT_NONE) rc = got;
            continue;
          }
          // The bytes are copied from the start of req.Slot and converted by add, just like a slot
          // read from raw flash.
          std::uint8_t slot[isdm::kDdbEntrySize];
          std::memcpy(slot, &req.Slot, sizeof slot);
          add(t, slot);
        }
      }
    }
    if (!listed) rc = scan_flash(device, slots, add);
    // A short list is told by the count, not by the status: the status is
    // the flash reads' (the first that failed).
    if (truncated)
      ISDM_TRACE(dev, 512, "SDGetFlashDDBs: %u valid entries, room for %u: list truncated\n", *count, capacity);
    return rc;
  });
}

ZV_API SDMGT_STATUS SDGetTargetIDList(SDMGT_HANDLE device, TARGETIDMAPISCSI* map) {
  return isdm::api_call("SDGetTargetIDList", device, [&]() -> SDMGT_STATUS {
    if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
    // The caller sets len before the call, as the number of flag bytes that really follow the
    // header; the clearing and marking below rely on it.
    if (map == nullptr || map->len == 0) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80, "SDGetTargetIDList: Null Target List Info Structure\n");
      return SDMGT_INVALID_PARAMETER;
    }
    const std::uint32_t len = map->len;
    std::uint8_t* flags = reinterpret_cast<std::uint8_t*>(map) + offsetof(TARGETIDMAPISCSI, TargetFlags);
    std::memset(flags, 0, len);
    std::uint32_t marked = 0;
    walk_ram(device, std::max(max_ram(device), len), [&](const DEVICEENTRYISCSI& d, std::uint32_t valid) {
      if (d.DeviceState != 0 && d.TargetID < len) {
        // The two walks set different bits in the same byte, so a target that is both live in RAM
        // and stored in flash ends up as 0x04 | 0x01 = 0x05, and one found in neither stays 0.
        flags[d.TargetID] |= 0x04;
        ++marked;
      }
      // marked counts the entries that got a flag, so the walk ends early once it reaches the
      // reported number of valid entries; otherwise the read limit ends it.
      return marked < valid;
    });
    // Only this port's slots: a longer map would reach into the other port's.
    return scan_flash(device, std::min(max_flash(device), len), [&](std::uint32_t index, std::span<const std::uint8_t>) {
      if (index < len) flags[index] |= 0x01;
    });
  });
}

ZV_API SDMGT_STATUS SDGetMaxDDBsCHAP(SDMGT_HANDLE device, std::uint32_t* max_ram_out, std::uint32_t* max_flash_out,
                                     std::uint32_t* max_chap, std::uint32_t* reserved) {
  // Answers from the device table without touching the adapter. Every output pointer is optional,
  // and a null one is skipped.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (max_ram_out != nullptr) *max_ram_out = static_cast<std::uint32_t>(e.maxRamDDBs);
  if (max_flash_out != nullptr) *max_flash_out = static_cast<std::uint32_t>(e.maxFlashDDBs);
  if (max_chap != nullptr) *max_chap = static_cast<std::uint32_t>(e.maxCHAPEntries);
  if (reserved != nullptr) *reserved = 0;
  return SDMGT_NONE;
}

// ---- Writes -----------------------------------------------------------------

SDMGT_STATUS SetFlashDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid, std::uint8_t* status_bits) {
  // Callers must look at both results: the return value reports refused arguments, lack of memory
  // and library errors, while a failed flash read or write sets kFlashFailed in *status_bits. Bits
  // already set there are kept.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (ddb == nullptr || status_bits == nullptr) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  // A RAM-only entry is refused here with the same status as a bad slot number and without setting
  // a bit; SDSetDDBEntryFlashOnly tells the two apart afterwards.
  if (static_cast<std::int32_t>(tid) < 0 || tid >= max_flash(device) || ddb->SetDDBRAMOnlyFlag != 0) {
    ISDM_TRACE(dev, 512, "SetFlashDDBEntry: possible invalid targetID = %d or RamOnly: SetDDBRAMOnlyFlag=%d.\n",
               static_cast<int>(tid), static_cast<int>(ddb->SetDDBRAMOnlyFlag));
    return SDMGT_INVALID_PARAMETER;
  }
  std::uint8_t bits = 0;
  std::uint8_t slot[isdm::kDdbEntrySize] = {};
  // The slot is read before it is written because the conversion below works over its present
  // contents, and because the disable check needs to know whether it holds an entry.
  SDMGT_STATUS rc = SDGetDataPassthru(device, isdm::kFlashDdb, sizeof slot, 0, tid, slot);
  if (rc == SDMGT_OUT_OF_MEMORY) return rc;
  if (rc != SDMGT_NONE) {
    *status_bits |= kFlashFailed;
    return SDMGT_NONE;
  }
  // Disabling an entry whose slot holds none leaves the slot alone.
  if (ddb->DeviceState == 0 && (ddb->Options & kDisabled) != 0 && !isdm::slot_valid(slot)) return SDMGT_NONE;
  zvutil_SetFLASHDDBConversion(device, ddb, slot);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  SDMGT_STATUS result = SDMGT_NONE;
  if (e.isDRVAPIMode != 0 &&
      (mask1() & (RARADAD_FEATURE_M1_FLASH_DDB_SELECTOR | RARADAD_FEATURE_M1_FLASH_DDB_THROUGH_DRVAPI)) != 0) {
    DDBREQUESTISCSI req{};
    req.TargetID = tid & 0xFFFF;
    req.DeviceState = ddb->DeviceState;
    req.IPv6 = (slot[1] & 0x01) != 0 ? 1 : 0;  // the slot's Options bit 8
    std::memcpy(&req.Slot, slot, sizeof slot);
    rc = IFILDSetPersistDDB(ild(device), tid, persist_write_mode(), &req);
    // The library's own status is returned as well as flagged. The other two routes leave result
    // at SDMGT_NONE and report a failure by the bit alone.
    result = rc;
  } else if (!gen2(device) || (mask1() & RARADAD_FEATURE_M1_GEN2_FLASH_DDB_PASSTHRU) != 0) {
    const FLASHDDBHEADERISCSI header{0, static_cast<std::uint32_t>(isdm::kDdbEntrySize)};
    rc = zvutil_SetOneFLASHDDB(device, &header, slot, tid);
  } else {
    std::uint32_t base = 0;
    std::uint64_t end = 0;
    rc = ddb_area(device, &base, &end);
    // Computed in 64 bits so that the comparison with the region's end cannot be defeated by
    // wrap-around. If ddb_area failed, base is 0 and the value is not used.
    const std::uint64_t at = std::uint64_t{base} + std::uint64_t{tid} * isdm::kDdbEntrySize;
    // A slot count larger than the region would put the slot over the next one.
    if (rc == SDMGT_NONE && at + sizeof slot > end) {
      ISDM_TRACE(dev, 80, "SetFlashDDBEntry: slot %u lies past the device database region\n", tid);
      rc = SDMGT_INVALID_PARAMETER;
    }
    if (rc == SDMGT_NONE)
      rc = SDSetDataPassthru(device, isdm::kRawFlash, sizeof slot, 3, static_cast<std::uint32_t>(at), slot);
  }
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 80, "SDSetDDBEntry: Call to SetFlashDDBEntry failed (%#x)\n", rc);
    bits |= kFlashFailed;
  }
  *status_bits |= bits;
  return result;
}

ZV_API SDMGT_STATUS SDSetDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid) {
  return isdm::api_call("SDSetDDBEntry", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (ddb == nullptr) return SDMGT_INVALID_PARAMETER;
    // Cut to the requests' 16 bits, an id past the set would name another
    // entry; one past the port's entries names none.
    if (!isdm::ddb_index_ok(device, tid)) {
      ISDM_TRACE(dev, 80, "SDSetDDBEntry: target id %u out of range\n", tid);
      return SDMGT_INVALID_PARAMETER;
    }
    const bool lib = globalDevice[device].isDRVAPIMode != 0;
    std::uint8_t bits = 0;
    // The order depends on the route: library devices write flash before RAM, the others write RAM
    // first and flash last.
    if (lib) {
      const SDMGT_STATUS rc = SetFlashDDBEntry(device, ddb, tid, &bits);
      if (rc == SDMGT_OUT_OF_MEMORY) return rc;
      // Other statuses than lack of memory do not stop the call. A RAM-only entry is refused by
      // the flash half without setting a bit, so it goes on to the RAM write and can still end as
      // a success.
      ISDM_TRACE(dev, 1024, "SDSetDDBEntry: SetFlashDDBEntry ret = %x\n", rc);
    }
    // An entry with state 0 has no RAM half: neither the logout nor the RAM write takes place.
    if (ddb->DeviceState != 0) {
      if ((ddb->Options & kDisabled) != 0) {
        ISCSI_LOGOUT_REQUEST out{};
        out.targetId = static_cast<std::uint16_t>(tid);
        // A disabled entry is logged out before its RAM copy is rewritten. A failed logout is
        // noted in the bits, and the write goes on.
        if (SDSendiSCSILogout(device, &out) != SDMGT_NONE) bits |= kLogoutFailed;
      }
      const SDMGT_STATUS rc = write_ram(device, *ddb, tid, &bits);
      if (rc != SDMGT_NONE) return rc;
    }
    if (!lib) {
      const SDMGT_STATUS rc = SetFlashDDBEntry(device, ddb, tid, &bits);
      if (rc == SDMGT_OUT_OF_MEMORY) return rc;
      ISDM_TRACE(dev, 1024, "SDSetDDBEntry: SetFlashDDBEntry ret = %x\n", rc);
    }
    // Fixed before the delete below, whose status is traced but does not change the outcome.
    const SDMGT_STATUS result = kWriteOutcome[bits & 7];
    // For a library device, writing an unassigned entry ends with deleting the target, in the same
    // flash mode that writes use.
    if (lib && ddb->DeviceState == 0) {
      std::uint32_t req[6] = {tid, persist_write_mode(), 0, 0, 0, 0};
      const SDMGT_STATUS rc = IFILDDeleteDDB(static_cast<std::uint32_t>(globalDevice[device].ILDHandle), req);
      ISDM_TRACE(dev, 1024, "SDSetDDBEntry: ILDDeleteDDB TID=%u ret = %x\n", tid, rc);
    }
    return result;
  });
}

ZV_API SDMGT_STATUS SDSetDDBEntryFlashOnly(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid) {
  return isdm::api_call("SDSetDDBEntryFlashOnly", device, [&]() -> SDMGT_STATUS {
    std::uint8_t bits = 0;
    const SDMGT_STATUS rc = SetFlashDDBEntry(device, ddb, tid, &bits);
    // A RAM-only entry of a slot the area has keeps its flash copy as it
    // is: writing nothing is all the flash half asks.
    if (rc == SDMGT_INVALID_PARAMETER && ddb != nullptr && ddb->SetDDBRAMOnlyFlag != 0 &&
        static_cast<std::int32_t>(tid) >= 0 && tid < max_flash(device))
      return SDMGT_NONE;
    // A slot that was never written is not a success.
    if (rc == SDMGT_INVALID_PARAMETER || rc == SDMGT_OUT_OF_MEMORY || rc == SDMGT_INVALID_HANDLE) return rc;
    // A library error has also set the flash bit, so it reaches the caller as
    // SDMGT_SETDDB_FLASH_FAIL and not as the library's own code.
    return kWriteOutcome[bits & 7];
  });
}

// No lock of its own: the write takes it.
ZV_API SDMGT_STATUS SDSetRsvTIDDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (ddb == nullptr || !isdm::ddb_index_ok(device, tid)) return SDMGT_INVALID_PARAMETER;
  // Only an assigned entry without a name, not yet disabled and on a Gen2 chip, is written;
  // everything else is left alone and reported as success.
  if (ddb->EntryInfo.iSCSIName[0] != 0 || ddb->DeviceState == 0 || !gen2(device) || (ddb->Options & kDisabled) != 0)
    return SDMGT_NONE;
  // The disabled bit is lent to the entry for this one write, which makes SDSetDDBEntry log the
  // target out before it writes RAM.
  ddb->Options = static_cast<std::uint16_t>(ddb->Options | kDisabled);
  const SDMGT_STATUS rc = SDSetDDBEntry(device, ddb, tid);
  // Clearing the bit restores the caller's Options exactly, because the check above let through
  // only entries that had it clear. It happens whether or not the write succeeded.
  ddb->Options = static_cast<std::uint16_t>(ddb->Options & ~kDisabled);
  return rc;
}
