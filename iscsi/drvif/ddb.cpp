// Device-database entries in the API's record and the firmware's layout, the
// reads of a RAM entry (mailbox or low-level library), the flash DDB table,
// and CHAP entries.
#include "ddb.h"

#include <bit>
#include <cstring>
#include <vector>

#include "ildapi.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Names the mailbox as the target of a passthrough transfer. The command is written to it and the
// reply is read back from the same place.
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kGetDdbCommand = 0x64;
constexpr std::uint32_t kGetRamDdb = 0xc06a7a1c;
// A reply is 64 bytes of mailbox registers followed by the entry's first 464 bytes, 528 in all.
constexpr std::size_t kMailboxReply = 64 + isdm::kDdbMailboxEntry;
// The flash table is moved 32 entries at a time; the transfer offset is counted in entries, while
// the buffer offset is counted in bytes.
constexpr std::uint32_t kChunkEntries = 32;
constexpr std::uint32_t kChunkBytes = kChunkEntries * isdm::kDdbEntrySize;

// One direction over the entry's first 464 bytes, the part every read
// returns; fields of packed records are taken by value.
class EntryRows {
 public:
  // Holds a view, not a copy: the entry must have at least 464 bytes and outlive this object.
  // Offsets at or above 464, such as the flash cookie, are out of its reach.
  EntryRows(std::uint8_t* entry, bool to_api) : b_(entry, isdm::kDdbMailboxEntry), to_api_(to_api) {}
  bool to_api() const { return to_api_; }
  std::uint8_t get8(std::size_t at) const { return b_[at]; }
  // Reads into a local and returns it, so a packed, possibly misaligned field is never bound to a
  // reference.
  std::uint16_t get16(std::size_t at) const {
    std::uint16_t v = 0;
    zv::read_u16_le(b_, at, v);
    return v;
  }
  void put8(std::size_t at, std::uint8_t v) { b_[at] = v; }
  void put16(std::size_t at, std::uint16_t v) { zv::write_le<std::uint16_t>(b_, at, v); }
  // Copies a byte run in the direction set at construction, without any reordering. The field
  // pointer is non-const because it is the destination when reading.
  void bytes(std::size_t at, void* f, std::size_t n) {
    if (to_api_) {
      std::memcpy(f, b_.data() + at, n);
    } else {
      std::memcpy(b_.data() + at, f, n);
    }
  }
  std::uint8_t* at(std::size_t off) { return b_.data() + off; }

 private:
  std::span<std::uint8_t> b_;
  bool to_api_;
};

// Macros, because the field is a destination in one direction and a value in the other, and a
// packed field cannot be passed by non-const reference. One row thus serves both directions, and
// an offset cannot differ between reading and writing.
#define DDB8(r, at, f) ((r).to_api() ? void((f) = (r).get8(at)) : (r).put8((at), (f)))
#define DDB16(r, at, f) ((r).to_api() ? void((f) = (r).get16(at)) : (r).put16((at), (f)))

// A CHAP table index above 127 names no entry.
std::uint16_t chap_index(std::uint16_t v) { return v > 127 ? 0 : v; }

// Moves the fields whose meaning does not depend on the address family. On a read it must run
// before the family is decided, since it is what fills d.Options. Offsets 10, 12, 40 and 134 are
// left to family_rows.
void shared_rows(EntryRows& r, DEVICEENTRYISCSI& d) {
  DEVICEINFOISCSI& s = d.DeviceInfo;
  DDB16(r, 0, d.Options);
  DDB16(r, 2, s.exeThrottle);
  DDB16(r, 4, d.exeCount);
  DDB8(r, 6, s.retryCount);
  DDB8(r, 7, s.retryDelay);
  DDB16(r, 8, s.iSCSIOptions);
  DDB16(r, 14, s.MaxRxDataSegmentLen);
  DDB16(r, 20, d.MaxTxDataSegmentLen);
  DDB16(r, 22, s.firstBurstSize);
  DDB16(r, 24, s.DefaultTime2Wait);
  DDB16(r, 26, s.DefaultTime2Retain);
  DDB16(r, 28, s.maxOutstandingR2T);
  DDB16(r, 30, s.keepAliveTimeout);
  DDB16(r, 38, d.TargetSessID);
  DDB16(r, 42, s.maxBurstSize);
  DDB16(r, 44, s.taskMngmntTimeout);
  DDB16(r, 132, d.LocalTCPPort);
}

// The same six offsets land in different fields by family: the word at 40 is IPv6PortNumber for an
// IPv6 entry and portNumber otherwise. On a read the other family's fields keep their old values.
void family_rows(EntryRows& r, DEVICEINFOISCSI& s, bool v6) {
  if (v6) {
    DDB16(r, 10, s.IPv6TCPOptions);
    DDB16(r, 12, s.IPv6Options);
    DDB16(r, 40, s.IPv6PortNumber);
    DDB8(r, 134, s.IPv6TrafficClass);
    DDB8(r, 454, s.IPv6TCPTxWindowScale);
    DDB8(r, 455, s.IPv6TCPRxWindowScale);
  } else {
    DDB16(r, 10, s.TCPOptions);
    DDB16(r, 12, s.IPOptions);
    DDB16(r, 40, s.portNumber);
    DDB8(r, 134, s.IPv4TOS);
    DDB8(r, 454, s.TCPTxWindowScaleFactor);
    DDB8(r, 455, s.TCPRxWindowScaleFactor);
  }
}

// The firmware's words are little-endian; a big-endian host turns them.
void swap16(std::uint8_t* entry, std::initializer_list<std::size_t> offsets) {
  // Decided at compile time, so on a little-endian host the call does nothing and the casts to
  // void only quiet unused-parameter warnings.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t at : offsets) std::swap(entry[at], entry[at + 1]);
  } else {
    (void)entry;
    (void)offsets;
  }
}

void swap32(std::uint8_t* entry, std::initializer_list<std::size_t> offsets) {
  // Reverses four bytes by swapping the outer and then the inner pair: 11 22 33 44 becomes 44 33
  // 22 11.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t at : offsets) {
      std::swap(entry[at], entry[at + 3]);
      std::swap(entry[at + 1], entry[at + 2]);
    }
  } else {
    (void)entry;
    (void)offsets;
  }
}

void ddb_words(std::uint8_t* e) {
  // Offsets of 16-bit words only; names, addresses and other byte strings must stay out of the
  // list, or a big-endian host would scramble them.
  swap16(e, {2, 4, 8, 10, 12, 14, 16, 18, 22, 24, 26, 28, 30, 38, 40, 42, 44, 46, 448, 450});
}

}  // namespace

// An entry counts as IPv6 only when option bit 0x100 is set and the model is a 4032 or a Gen2
// chip. On other models the bit is ignored and the entry is handled as IPv4. The index is checked
// first because it subscripts globalDevice.
bool isdm::ipv6_entry(SDMGT_HANDLE device, std::uint16_t options) {
  if (!device_index_ok(device) || (options & 0x100) == 0) return false;
  const std::int32_t model = globalDevice[device].hbaModel;
  return model == kModel4032 || zvutil_IsiSCSIGen2ChipSupported(model) != 0;
}

// Converts one entry between the API record and the firmware layout, using the same rows both
// ways. Only the low byte of to_api and of keep_identity counts, so 0x100 means zero.
// keep_identity has an effect on reads alone: it leaves the record's address, names and session ID
// as they were. Entry bytes that no row covers are not touched on a write.
ZV_API SDMGT_STATUS translatePassthruDDB(SDMGT_HANDLE device, std::uint32_t to_api, DEVICEENTRYISCSI* d,
                                         std::uint8_t* entry, std::uint32_t keep_identity) {
  if (d == nullptr || entry == nullptr) return SDMGT_INVALID_PARAMETER;
  // The port decides the entry's address rules: no port, no translation.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const bool read = (to_api & 0xFF) != 0;
  EntryRows r(entry, read);
  shared_rows(r, *d);
  // Relies on shared_rows having run: on a read, d->Options has only just been taken from the
  // entry.
  const bool v6 = isdm::ipv6_entry(device, d->Options);
  family_rows(r, d->DeviceInfo, v6);
  if (read) {
    if ((keep_identity & 0xFF) == 0) {
      translatePassthruIP(&d->EntryInfo.IPAddr, entry + 48, 16);
      d->EntryInfo.IPAddr.Type = v6 ? 1 : 0;
      std::memcpy(d->EntryInfo.iSCSIName, entry + 192, 224);
      // The entry's name field is 224 bytes and may be full with no terminator; the record has one
      // byte more for it.
      d->EntryInfo.iSCSIName[224] = 0;
      std::memcpy(d->EntryInfo.Alias, entry + 64, 32);
      std::memcpy(d->DeviceInfo.targetAddr, entry + 96, 32);
      // The session ID is stored in reverse order at 32 to 37: record byte 0 comes from entry byte
      // 37 and byte 5 from 32. The write below mirrors this.
      for (int i = 0; i < 6; ++i) d->InitiatorSessID[i] = entry[37 - i];
    }
    // Read only: a write has no row for offset 46 and leaves those two bytes of the entry alone.
    d->ReservedFlags = r.get16(46);
  } else {
    std::memcpy(entry + 48, d->EntryInfo.IPAddr.IPAddress, 16);
    // The copy above took all 16 address bytes, but an IPv4 address uses only the first four.
    // Clearing 52 to 63 keeps leftovers in the record from reaching the entry.
    if (!v6) std::memset(entry + 52, 0, 12);
    std::memcpy(entry + 192, d->EntryInfo.iSCSIName, 224);
    std::memcpy(entry + 64, d->EntryInfo.Alias, 32);
    std::memcpy(entry + 96, d->DeviceInfo.targetAddr, 32);
    for (int i = 0; i < 6; ++i) entry[32 + i] = d->InitiatorSessID[5 - i];
  }
  DDB16(r, 128, d->MaxSegmentSize);
  r.bytes(135, d->DeviceInfo.IPv6FlowLabel, 3);
  r.bytes(416, d->IPv6AddrLocal.IPAddress, 16);
  // The local address is marked as type 1 on every read, whatever family the entry itself has.
  if (read) d->IPv6AddrLocal.Type = 1;
  DDB16(r, 448, d->DDBLink);
  if (read) {
    // The limit is applied in both directions, so neither side ever receives an index above 127:
    // 127 passes, 128 becomes 0.
    d->CHAPTableIndex = chap_index(r.get16(450));
  } else {
    r.put16(450, chap_index(d->CHAPTableIndex));
  }
  DDB16(r, 452, d->TargetPortalGroupID);
  return SDMGT_NONE;
}

// Copies the settings of a default entry into a target record. The target's name, alias,
// addresses, session IDs, links and IPv6 settings are not copied and keep their values, so the
// caller fills them separately.
ZV_API SDMGT_STATUS translateDefaultDDB(DEVICEENTRYISCSI* t, const DEVICEENTRYISCSI* s) {
  if (t == nullptr || s == nullptr) return SDMGT_INVALID_PARAMETER;
  t->Options = s->Options;
  t->exeCount = s->exeCount;
  DEVICEINFOISCSI& ti = t->DeviceInfo;
  const DEVICEINFOISCSI& si = s->DeviceInfo;
  ti.exeThrottle = si.exeThrottle;
  ti.retryCount = si.retryCount;
  ti.retryDelay = si.retryDelay;
  ti.iSCSIOptions = si.iSCSIOptions;
  ti.TCPOptions = si.TCPOptions;
  ti.IPOptions = si.IPOptions;
  ti.MaxRxDataSegmentLen = si.MaxRxDataSegmentLen;
  ti.firstBurstSize = si.firstBurstSize;
  ti.DefaultTime2Wait = si.DefaultTime2Wait;
  ti.DefaultTime2Retain = si.DefaultTime2Retain;
  ti.maxOutstandingR2T = si.maxOutstandingR2T;
  ti.keepAliveTimeout = si.keepAliveTimeout;
  ti.portNumber = si.portNumber;
  ti.maxBurstSize = si.maxBurstSize;
  ti.taskMngmntTimeout = si.taskMngmntTimeout;
  ti.TCPTxWindowScaleFactor = si.TCPTxWindowScaleFactor;
  ti.TCPRxWindowScaleFactor = si.TCPRxWindowScaleFactor;
  t->ReservedFlags = s->ReservedFlags;
  t->MaxTxDataSegmentLen = s->MaxTxDataSegmentLen;
  // Reserved bytes are cleared, not copied, so nothing stale in either record is carried on.
  std::memset(t->Reserved0, 0, sizeof t->Reserved0);
  std::memset(t->EntryInfo.Reserved, 0, sizeof t->EntryInfo.Reserved);
  return SDMGT_NONE;
}

// Overwrites a RAM entry's settings with those of its flash entry. NextValid, DeviceState and
// TargetID are not touched, so they still describe the live entry afterwards. A nonzero low byte
// in keep_identity also preserves the RAM entry's address, names and initiator session ID. Being
// void, it gives no sign when bad arguments make it return early.
ZV_API void mergeFlashAndRAMDDB(SDMGT_HANDLE device, DEVICEENTRYISCSI* ram, const DEVICEENTRYISCSI* flash,
                                std::uint32_t keep_identity) {
  // The port decides the address rules: for no port, nothing is merged.
  if (ram == nullptr || flash == nullptr || !isdm::device_index_ok(device)) return;
  DEVICEINFOISCSI& r = ram->DeviceInfo;
  const DEVICEINFOISCSI& f = flash->DeviceInfo;
  ram->Options = flash->Options;
  ram->exeCount = flash->exeCount;
  ram->TargetSessID = flash->TargetSessID;
  r.exeThrottle = f.exeThrottle;
  r.retryCount = f.retryCount;
  r.retryDelay = f.retryDelay;
  r.iSCSIOptions = f.iSCSIOptions;
  r.MaxRxDataSegmentLen = f.MaxRxDataSegmentLen;
  ram->MaxTxDataSegmentLen = flash->MaxTxDataSegmentLen;
  r.firstBurstSize = f.firstBurstSize;
  r.DefaultTime2Wait = f.DefaultTime2Wait;
  r.DefaultTime2Retain = f.DefaultTime2Retain;
  r.maxOutstandingR2T = f.maxOutstandingR2T;
  r.keepAliveTimeout = f.keepAliveTimeout;
  ram->LocalTCPPort = flash->LocalTCPPort;
  r.maxBurstSize = f.maxBurstSize;
  r.taskMngmntTimeout = f.taskMngmntTimeout;
  // ram->Options already holds the flash value here, so the flash entry's family decides which
  // fields are copied.
  const bool v6 = isdm::ipv6_entry(device, ram->Options);
  if (v6) {
    r.IPv6TCPOptions = f.IPv6TCPOptions;
    r.IPv6Options = f.IPv6Options;
    r.IPv6PortNumber = f.IPv6PortNumber;
    r.IPv6TrafficClass = f.IPv6TrafficClass;
    r.IPv6TCPTxWindowScale = f.IPv6TCPTxWindowScale;
    r.IPv6TCPRxWindowScale = f.IPv6TCPRxWindowScale;
  } else {
    r.TCPOptions = f.TCPOptions;
    r.IPOptions = f.IPOptions;
    r.portNumber = f.portNumber;
    r.IPv4TOS = f.IPv4TOS;
    r.TCPTxWindowScaleFactor = f.TCPTxWindowScaleFactor;
    r.TCPRxWindowScaleFactor = f.TCPRxWindowScaleFactor;
  }
  if ((keep_identity & 0xFF) == 0) {
    // All 16 bytes are cleared first because an IPv4 merge copies only four; otherwise the tail of
    // an earlier IPv6 address would remain.
    std::memset(ram->EntryInfo.IPAddr.IPAddress, 0, 16);
    std::memcpy(ram->EntryInfo.IPAddr.IPAddress, flash->EntryInfo.IPAddr.IPAddress, v6 ? 16 : 4);
    ram->EntryInfo.IPAddr.Type = v6 ? 1 : 0;
    std::memcpy(ram->EntryInfo.iSCSIName, flash->EntryInfo.iSCSIName, 224);
    ram->EntryInfo.iSCSIName[224] = 0;
    std::memcpy(ram->EntryInfo.Alias, flash->EntryInfo.Alias, 32);
    std::memcpy(r.targetAddr, f.targetAddr, 32);
    // A straight copy: both sides are API records with the same byte order. Only the firmware
    // layout holds this ID reversed.
    std::memcpy(ram->InitiatorSessID, flash->InitiatorSessID, 6);
  }
  ram->MaxSegmentSize = flash->MaxSegmentSize;
  std::memcpy(r.IPv6FlowLabel, f.IPv6FlowLabel, 3);
  std::memcpy(ram->IPv6AddrLocal.IPAddress, flash->IPv6AddrLocal.IPAddress, 16);
  ram->IPv6AddrLocal.Type = 1;
  ram->ReservedFlags = flash->ReservedFlags;
  ram->DDBLink = flash->DDBLink;
  ram->CHAPTableIndex = chap_index(flash->CHAPTableIndex);
  ram->TargetPortalGroupID = flash->TargetPortalGroupID;
}

// Reads a RAM entry without the mailbox, by the driver's request or through the low-level library,
// into the same record layout. The last parameter is unused and only keeps the signature equal to
// that of zvutil_GetDDBEntryPassthru.
ZV_API SDMGT_STATUS zvutil_GetDDBEntryIOCTL(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t index,
                                            std::uint32_t* valid_count, std::uint32_t) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (ddb == nullptr || !isdm::ddb_index_ok(device, index)) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  std::uint8_t rec[isdm::kRamDdbRecordSize] = {};
  SDMGT_STATUS rc;
  // The driver's request is used only in hybrid mode with driver API mode off; with driver API
  // mode on, the library is called even if hybrid mode is set too.
  if (globalDevice[device].isHybridMode != 0 && globalDevice[device].isDRVAPIMode == 0) {
    // The driver's own request: the TID asked for at 0, the answer in place.
    zv::write_le<std::uint32_t>(std::span<std::uint8_t>(rec), 0, index);
    std::uint32_t got = 0;
    // The one buffer is both request and answer, so the index written at 0 is replaced by what the
    // driver returns.
    rc = OSD_ioctl(device, kGetRamDdb, 0, rec, sizeof rec, rec, sizeof rec, &got, 0, 0, isdm::kDirBoth, nullptr);
  } else {
    rc = IFILDGetRamDDB(static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle), index, rec);
  }
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "INT_CC_GET_RAM_DDB: ioctl failed, rc = %#x\n", rc);
    return rc;
  }
  std::span<const std::uint8_t> r(rec);
  // The result can be ignored: the device and both pointers have been checked, and those are its
  // only causes of failure.
  translatePassthruDDB(device, 1, ddb, rec + isdm::kRamDdbEntryAt, 0);
  std::uint32_t count = 0, next = 0, state = 0;
  std::uint16_t target = 0;
  // The record's head holds the target at 0 (16 bits), the valid count at 4, the next valid index
  // at 8 and the state at 12; the entry itself starts at kRamDdbEntryAt.
  zv::read_u32_le(r, 4, count);
  zv::read_u32_le(r, 8, next);
  zv::read_u32_le(r, 12, state);
  zv::read_u16_le(r, 0, target);
  if (valid_count != nullptr) *valid_count = count;
  ddb->NextValid = next;
  ddb->DeviceState = state;
  ddb->TargetID = target;
  ISDM_TRACE(dev, 1024, "Exit: zvutil_GetDDBEntryIOCTL: ret = %x\n", SDMGT_NONE);
  return SDMGT_NONE;
}

// Reads a RAM entry in two steps, first writing the command to the mailbox and then reading back
// registers and entry together. In driver API or hybrid mode it hands over to
// zvutil_GetDDBEntryIOCTL. The caller's ddb->Options is also an input, consulted when the read
// fails, so it must be set before the call.
ZV_API SDMGT_STATUS zvutil_GetDDBEntryPassthru(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t index,
                                               std::uint32_t* valid_count, std::uint32_t unused) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (ddb == nullptr || !isdm::ddb_index_ok(device, index)) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_GetDDBEntryPassthru\n");
  if (globalDevice[device].isDRVAPIMode != 0 || globalDevice[device].isHybridMode != 0)
    return zvutil_GetDDBEntryIOCTL(device, ddb, index, valid_count, unused);
  std::uint8_t cmd[64] = {};
  std::span<std::uint8_t> c(cmd);
  // The command takes three words: the command code, the entry index, and 1. The rest of the 64
  // bytes stays zero.
  zv::write_le<std::uint32_t>(c, 0, kGetDdbCommand);
  zv::write_le<std::uint32_t>(c, 4, index);
  zv::write_le<std::uint32_t>(c, 8, 1);
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, sizeof cmd, 0, 0, cmd);
  // The mailbox still holds the previous command's reply: not this entry.
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_GetDDBEntryPassthru Get DDB[%d] mbx failed! statusRet: %x \n", index, rc);
    return rc;
  }
  std::vector<std::uint8_t> reply(kMailboxReply, 0);
  rc = SDGetDataPassthru(device, kMailbox, kMailboxReply, 0, 0, reply.data());
  MBOXREGSISCSI regs;
  // Copied out instead of cast, since the byte buffer is not an MBOXREGSISCSI object.
  std::memcpy(&regs, reply.data(), sizeof regs);
  // The firmware's status means something only if the transfer itself worked, so it is not looked
  // at after a failed read.
  const SDMGT_STATUS fw = rc == SDMGT_NONE ? zvutil_checkPassthruStatus(&regs) : SDMGT_NONE;
  if (rc != SDMGT_NONE || fw != SDMGT_NONE) {
    // Options still holds the caller's value here, as translation has not run yet. Without bit
    // 0x08 a failure ends the call with SDMGT_UNKNOWN and the record unchanged.
    if ((ddb->Options & 0x08) == 0) {
      ISDM_TRACE(dev, 0x50, "zvutil_GetDDBEntryPassthru: Get DDB[%d] mbx failed! statusRet: %x mbx: %x\n", index, rc,
                 regs.mbSts[0]);
      return SDMGT_UNKNOWN;
    }
    ISDM_TRACE(dev, 0x50, "zvutil_GetDDBEntryPassthru: Get Disabled DDB[%d] mbx failed! statusRet: %x mbx: %x\n",
               index, rc, regs.mbSts[0]);
  }
  translatePassthruDDB(device, 1, ddb, reply.data() + 64, 0);
  // The counters that the other path finds in the record's head come from the mailbox status
  // registers here: 2 is the valid count, 3 the next valid index and 4 the state.
  if (valid_count != nullptr) *valid_count = regs.mbSts[2];
  ddb->NextValid = regs.mbSts[3];
  ddb->DeviceState = regs.mbSts[4];
  // Taken from the requested index; the driver path uses the target number in the answer instead.
  ddb->TargetID = index;
  ISDM_TRACE(dev, 1024, "Exit: zvutil_GetDDBEntryPassthru: ret = %x\n", rc);
  return rc;
}

// Reads the whole flash table into the caller's buffer, which must hold 512 entries on a Gen2 chip
// and 64 on others. That makes 16 or 2 transfers.
ZV_API SDMGT_STATUS zvutil_GetFLASHDDB(SDMGT_HANDLE device, std::uint8_t* buffer) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (buffer == nullptr) return SDMGT_INVALID_PARAMETER;
  const std::uint32_t entries = zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0 ? 512 : 64;
  for (std::uint32_t c = 0; c < entries / kChunkEntries; ++c) {
    const SDMGT_STATUS rc =
        SDGetDataPassthru(device, isdm::kFlashDdb, kChunkBytes, 0, kChunkEntries * c, buffer + kChunkBytes * c);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "zvutil_GetFLASHDDB: get passthru failed, rc = %x\n", rc);
      return rc;
    }
  }
  return SDMGT_NONE;
}

// Reads a run of entries in a single transfer, hence the limit of 32. The buffer needs room for
// count entries, and the first one requested lands at its start.
ZV_API SDMGT_STATUS zvutil_GetSpecifiedFLASHDDBs(SDMGT_HANDLE device, std::uint8_t* buffer, std::uint32_t first,
                                                 std::uint32_t count) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (buffer == nullptr || count > kChunkEntries || !isdm::flash_ddbs_ok(device, first, count))
    return SDMGT_INVALID_PARAMETER;
  const SDMGT_STATUS rc = SDGetDataPassthru(device, isdm::kFlashDdb,
                                            count * static_cast<std::uint32_t>(isdm::kDdbEntrySize), 0, first, buffer);
  if (rc != SDMGT_NONE)
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "zvutil_GetFLASHDDB: get passthru failed, rc = %x\n", rc);
  return rc;
}

// Builds a flash entry from an API record. The caller's buffer must hold a full flash entry, and
// bytes that no row covers keep their contents, so it should be prepared beforehand.
ZV_API SDMGT_STATUS zvutil_SetFLASHDDBConversion(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint8_t* entry) {
  if (ddb == nullptr || entry == nullptr) return SDMGT_INVALID_PARAMETER;
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  std::span<std::uint8_t> e(entry, isdm::kDdbEntrySize);
  // A zero DeviceState writes cookie 0, which slot_valid then treats as an empty slot. Cookie and
  // size lie beyond the 464 bytes the translation handles, so the call below cannot overwrite
  // them.
  zv::write_le<std::uint16_t>(e, 508, ddb->DeviceState != 0 ? isdm::kDdbCookie : 0);
  zv::write_le<std::uint16_t>(e, 510, static_cast<std::uint16_t>(isdm::kDdbEntrySize));
  return translatePassthruDDB(device, 0, ddb, entry, 0);
}

// Writes one flash slot, taking the byte count from the header. A length shorter than an entry is
// accepted.
ZV_API SDMGT_STATUS zvutil_SetOneFLASHDDB(SDMGT_HANDLE device, const FLASHDDBHEADERISCSI* header,
                                          const std::uint8_t* entry, std::uint32_t index) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (header == nullptr || entry == nullptr) return SDMGT_INVALID_PARAMETER;
  const std::uint32_t length = header->Length;
  // One slot the port has, and no more than one entry's bytes: a longer
  // write would reach into the next slot.
  if (!isdm::flash_ddbs_ok(device, index, 1) || length > isdm::kDdbEntrySize) return SDMGT_INVALID_PARAMETER;
  SDMGT_STATUS rc;
  if (zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0) {
    // Gen2 chips take the entry in one write with option 3, where the others need options 1 and 2
    // in turn.
    rc = SDSetDataPassthru(device, isdm::kFlashDdb, length, 3, index, entry);
  } else {
    // The older chips take an entry as a first and a last piece.
    rc = SDSetDataPassthru(device, isdm::kFlashDdb, length, 1, index, entry);
    // The last piece is sent only after the first was accepted, and it repeats the same index and
    // data; only the option differs.
    if (rc == SDMGT_NONE) rc = SDSetDataPassthru(device, isdm::kFlashDdb, length, 2, index, entry);
  }
  if (rc != SDMGT_NONE)
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "zvutil_SetFLASHDDB: set passthru failed, rc = %x\n", rc);
  return rc;
}

// Writes a table of 64 entries as two chunks: entries 0 to 31 as the first piece, 32 to 63 as the
// last. The header must be given, but its contents are not used. If the second write fails, the
// first chunk has already been sent.
ZV_API SDMGT_STATUS zvutil_SetFLASHDDB(SDMGT_HANDLE device, const FLASHDDBHEADERISCSI* header,
                                       const std::uint8_t* table) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (header == nullptr || table == nullptr) return SDMGT_INVALID_PARAMETER;
  for (std::uint32_t piece = 0; piece < 2; ++piece) {
    const SDMGT_STATUS rc = SDSetDataPassthru(device, isdm::kFlashDdb, kChunkBytes, piece == 0 ? 1 : 2,
                                              kChunkEntries * piece, table + kChunkBytes * piece);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "zvutil_SetFLASHDDB: set passthru failed, rc = %x\n", rc);
      return rc;
    }
  }
  return SDMGT_NONE;
}

// A slot too short to contain the cookie counts as not valid, since the read fails before the
// comparison.
bool isdm::slot_valid(std::span<const std::uint8_t> slot) {
  std::uint16_t cookie = 0;
  return zv::read_u16_le(slot, offsetof(FLASHDDBSLOTISCSI, Cookie), cookie) && cookie == kDdbCookie;
}

// Lists the targets whose flag byte has a bit of mask set. The answer has one byte per target
// after its header: flag bytes 01 00 03 with mask 0x02 give only target 2.
std::vector<std::uint32_t> isdm::flagged_tids(std::span<const std::uint8_t> answer, std::uint32_t count,
                                              std::uint8_t mask) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t t = 0; t < count; ++t) {
    const std::size_t at = kTargetListHeader + t;
    // count may exceed what the answer holds; the list then ends with the last byte present.
    if (at >= answer.size()) break;
    if ((answer[at] & mask) != 0) out.push_back(t);
  }
  return out;
}

// Returns 0 when the stored bytes end before offset 362, so a short entry looks like one with
// cookie 0.
std::uint16_t isdm::chap_cookie(std::span<const std::uint8_t> stored) {
  std::uint16_t cookie = 0;
  zv::read_u16_le(stored, 362, cookie);
  return cookie;
}

ZV_API void zvutil_ddbAllEndianConversion(std::uint8_t* entry) {
  if (entry != nullptr) ddb_words(entry);
}

ZV_API void zvutil_FlashDDBEndianConversion(std::uint8_t* entry) {
  if (entry == nullptr) return;
  ddb_words(entry);
  // A flash entry has two more words than a RAM entry, the cookie at 508 and the size at 510. This
  // must not be called on the 464 bytes of a mailbox reply, where those offsets do not exist.
  swap16(entry, {508, 510});
}

ZV_API void zvutil_sdmToIntCHAPConversion(const CHAPENTRYISCSI* chap, std::uint8_t* entry) {
  SDfprintfND(__FILE__, __LINE__, 4, "Enter: zvutil_sdmToIntCHAPConversion\n");
  if (chap != nullptr && entry != nullptr) {
    std::memcpy(entry, chap, sizeof *chap);
    // A nameless entry is a free one, whatever secret it carries.
    const std::uint16_t state = chap->ChapName[0] == 0 ? isdm::kChapFree : isdm::kChapInUse;
    // Must follow the copy, so that the state at 362 comes from the name and not from whatever the
    // caller's record carried.
    zv::write_le<std::uint16_t>(std::span<std::uint8_t>(entry, isdm::kChapEntrySize), 362, state);
  }
  SDfprintfND(__FILE__, __LINE__, 1024, "Exit: zvutil_sdmToIntCHAPConversion\n");
}

// Copies the bytes as they are, without looking at the state word; a caller that must tell used
// entries from free ones reads it with chap_cookie.
ZV_API void zvutil_intToSdmCHAPConversion(const std::uint8_t* entry, CHAPENTRYISCSI* chap) {
  if (entry != nullptr && chap != nullptr) std::memcpy(chap, entry, sizeof *chap);
}

ZV_API void zvutil_CHAPEndianConversion(std::uint8_t* entry) {
  if (entry != nullptr) swap16(entry, {0, 362});
}

ZV_API void zvutil_chgEndianConnErrInfo(std::uint8_t* entry) {
  // Two 32-bit words come first and 16-bit words after them, so each group needs its own swap.
  if (entry == nullptr) return;
  swap32(entry, {0, 4});
  swap16(entry, {8, 10, 14});
}

// Entry point for reading one RAM entry, run inside isdm::api_call. The valid count is fetched but
// not handed on. The caller's ddb->Options reaches the mailbox read, where bit 0x08 affects how a
// failure is treated.
ZV_API SDMGT_STATUS SDGetDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid) {
  return isdm::api_call("SDGetDDBEntry", device, [&]() -> SDMGT_STATUS {
    if (ddb == nullptr) return SDMGT_INVALID_PARAMETER;
    std::uint32_t valid = 0;
    const SDMGT_STATUS rc = zvutil_GetDDBEntryPassthru(device, ddb, tid, &valid, 0);
    if (rc != SDMGT_NONE) return rc;
    // Entries 0 and 1 report no flash link of their own.
    if (tid <= 1 && ddb->DDBLink != 0xFFFF && ddb->DDBLink != 0xFFFE) ddb->DDBLink = 0xFFEE;
    return SDMGT_NONE;
  });
}
