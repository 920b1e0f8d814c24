// The firmware control block (init-firmware block and address control
// block) in the API's records, the driver's firmware defaults, the address
// checks and the small firmware-version copies.
#include "fwblocks.h"

#include <cstring>

#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Region argument for SDGetDataPassthru in zvutil_GetInitFWFlashForDRVAPI, used together with the
// address found by zvutil_GetInitFWRawAddress.
constexpr std::uint32_t kRawFlash = 0x8e000000;

// One direction of a conversion over the 768-byte block: every row is
// written once and read or stored by the same call.
class Rows {
 public:
  // The span is a view of the caller's block, not a copy: each put changes that block at once, and
  // the block must outlive this object.
  Rows(std::uint8_t* block, bool to_api) : b_(block, isdm::kFwBlockSize), to_api_(to_api) {}
  bool to_api() const { return to_api_; }

  std::uint8_t get8(std::size_t at) const { return b_[at]; }
  std::uint16_t get16(std::size_t at) const {
    std::uint16_t v = 0;
    zv::read_u16_le(b_, at, v);
    return v;
  }
  // The VLAN tags are kept in network order.
  std::uint16_t get16be(std::size_t at) const {
    std::uint16_t v = 0;
    zv::read_u16_be(b_, at, v);
    return v;
  }
  std::uint32_t get32(std::size_t at) const {
    std::uint32_t v = 0;
    zv::read_u32_le(b_, at, v);
    return v;
  }
  void put8(std::size_t at, std::uint8_t v) { b_[at] = v; }
  void put16(std::size_t at, std::uint16_t v) { zv::write_le<std::uint16_t>(b_, at, v); }
  void put16be(std::size_t at, std::uint16_t v) { zv::write_be<std::uint16_t>(b_, at, v); }
  void put32(std::size_t at, std::uint32_t v) { zv::write_le<std::uint32_t>(b_, at, v); }
  // A raw copy with no byte swapping and no terminator; a caller that needs a C string must end it
  // itself.
  void bytes(std::size_t at, void* f, std::size_t n) {
    if (to_api_) {
      std::memcpy(f, b_.data() + at, n);
    } else {
      std::memcpy(b_.data() + at, f, n);
    }
  }
  // Reading passes a length of 4, so translatePassthruIP sets Type to 0 and fills only the first 4
  // address bytes. Storing writes those 4 bytes without looking at Type.
  void ip4(std::size_t at, ISCSIIPADDR& a) {
    if (to_api_) {
      translatePassthruIP(&a, b_.data() + at, 4);
    } else {
      std::memcpy(b_.data() + at, a.IPAddress, 4);
    }
  }
  // Reading marks the address as IPv6 by setting Type to 1; storing copies 16 bytes whatever Type
  // says.
  void ip6(std::size_t at, ISCSIIPADDR& a) {
    if (to_api_) {
      std::memcpy(a.IPAddress, b_.data() + at, 16);
      a.Type = 1;
    } else {
      std::memcpy(b_.data() + at, a.IPAddress, 16);
    }
  }
  // The translate functions call this only when storing, so reading a block does not change its
  // signature.
  void sign() { zv::write_le<std::uint32_t>(b_, isdm::kFwBlockSignatureAt, isdm::kFwBlockSignature); }
  std::uint8_t* at(std::size_t off) { return b_.data() + off; }

 private:
  std::span<std::uint8_t> b_;
  bool to_api_;
};

// One row in the direction of the conversion; fields of packed records are
// taken by value, never by reference.
#define ROW8(r, at, f) ((r).to_api() ? void((f) = (r).get8(at)) : (r).put8((at), (f)))
// Both arms of the conditional are compiled whichever way the data goes, so f must be assignable
// even in a store-only caller. The void casts give the two arms the same type.
#define ROW16(r, at, f) ((r).to_api() ? void((f) = (r).get16(at)) : (r).put16((at), (f)))
// For the VLAN tags: 0x0123 is stored as the bytes 01 23, where ROW16 would store 23 01.
#define ROW16BE(r, at, f) ((r).to_api() ? void((f) = (r).get16be(at)) : (r).put16be((at), (f)))
#define ROW32(r, at, f) ((r).to_api() ? void((f) = (r).get32(at)) : (r).put32((at), (f)))

// The rows both records share (the ACB names its fields as the init-firmware
// record does); R is INITFWISCSI's DeviceInfo or the ACB itself for the
// session words.
template <typename Rec, typename Session>
void common_rows(Rows& r, Rec& rec, Session& s) {
  ROW16(r, 48, s.iSCSIOptions);
  ROW16(r, 50, s.TCPOptions);
  ROW16(r, 52, s.IPOptions);
  ROW16(r, 54, s.MaxRxDataSegmentLen);
  ROW8(r, 56, s.IPv4TOS);
  ROW8(r, 57, s.IPv4TTL);
  ROW16(r, 60, s.taskMngmntTimeout);
  ROW16(r, 62, s.firstBurstSize);
  ROW16(r, 68, s.maxOutstandingR2T);
  ROW16(r, 72, s.portNumber);
  ROW16(r, 74, s.maxBurstSize);
  r.ip4(80, rec.IPAddr);
  // The tag ends at byte 85. Byte 86, the IPv4 address state, is left to the callers because the
  // ACB carries it only on some devices.
  ROW16BE(r, 84, rec.TCI);
  r.ip4(96, rec.SubnetMask);
  r.ip4(112, rec.Gateway);
  // All 32 bytes may be text, so Alias need not end in a zero.
  r.bytes(144, rec.Alias, 32);
  ROW8(r, 200, rec.AbortTimer);
  ROW8(r, 201, rec.TCPWindowScaleFactor);
}

template <typename Rec, typename Session>
void extended_rows(Rows& r, Rec& rec, Session& s) {
  // The iSNS server addresses go only towards the API. A store leaves bytes 224 to 227 and 608 to
  // 623 as the caller's block had them.
  if (r.to_api()) {
    r.ip4(224, rec.IPv4iSNSServerIPAddr);
    r.ip6(608, rec.IPv6iSNSServerIPAddr);
  }
  ROW16(r, 516, s.IPv6PortNumber);
  ROW16(r, 518, s.IPv6Options);
  ROW16(r, 520, rec.IPv6AddOptions);
  ROW16(r, 522, s.IPv6TCPOptions);
  ROW8(r, 524, rec.IPv6TCPWindowScale);
  // The flow label is three bytes, 525 to 527, with no matching integer row, so it is copied in
  // the order it stands.
  r.bytes(525, s.IPv6FlowLabel, 3);
  r.ip6(528, rec.IPv6DefaultRouterIPAddr);
  ROW16BE(r, 544, rec.IPv6VLANTagControlInfo);
  ROW8(r, 546, rec.IPv6LinkLocalAddrState);
  ROW8(r, 547, rec.IPv6Address0State);
  ROW8(r, 548, rec.IPv6Address1State);
  ROW8(r, 549, rec.IPv6DefaultRouterState);
  ROW8(r, 550, s.IPv6TrafficClass);
  ROW8(r, 551, rec.IPv6HopLimit);
  r.bytes(552, rec.IPv6InterfaceID, 8);
  r.ip6(560, rec.IPv6Address0);
  r.ip6(576, rec.IPv6Address1);
  ROW32(r, 592, rec.IPv6NDReachableTimeMSec);
  ROW32(r, 596, rec.IPv6NDRetransTimerMSec);
  ROW32(r, 600, rec.IPv6NDStaleTimeoutMSec);
  ROW8(r, 604, rec.IPv6DadCount);
  ROW8(r, 605, rec.IPv6CacheID);
  ROW32(r, 624, rec.IPv6RouterAdvLinkMTU);
}

// The address the checks look at: 16 bytes of an IPv6 address, else 4. A
// zero address is accepted only when DHCP will supply one.
SDMGT_STATUS check_address(ISCSIIPADDR& a, std::uint16_t tcp_options) {
  const std::size_t n = a.Type != 0 ? 16 : 4;
  for (std::size_t i = 0; i < n; ++i)
    if (a.IPAddress[i] != 0) return SDMGT_NONE;
  // Bit 0x200 of the TCP options is what lets an all-zero address through; without it the record
  // is refused unchanged.
  if ((tcp_options & 0x200) == 0) return SDMGT_INV_INITFW_DATA;
  std::memset(a.IPAddress, 0xFF, n);
  return SDMGT_NONE;
}

// The pointer carries no length, so the span is made just long enough for this read: at = 4 covers
// bytes 0 to 5. The caller must know that those bytes exist.
std::uint16_t le16(const std::uint8_t* p, std::size_t at) {
  std::uint16_t v = 0;
  zv::read_u16_le(std::span<const std::uint8_t>(p, at + 2), at, v);
  return v;
}

}  // namespace

// Decides whether the rows from byte 516 on, and the iSNS addresses, are translated. An invalid
// handle gives false, not an error. Model 0x4031 itself qualifies only if the Gen2 check accepts
// it.
bool isdm::extended_block(SDMGT_HANDLE device) {
  if (!device_index_ok(device)) return false;
  const std::int32_t model = globalDevice[device].hbaModel;
  return model > 0x4031 || zvutil_IsiSCSIGen2ChipSupported(model) != 0;
}

// A length of 16 or more gives an IPv6 address and copies exactly 16 bytes. A shorter length gives
// Type 0 and copies that many bytes, leaving the rest of the target's address as it was.
ZV_API SDMGT_STATUS translatePassthruIP(ISCSIIPADDR* target, const std::uint8_t* source, std::uint32_t length) {
  if (target == nullptr || source == nullptr) return SDMGT_INVALID_PARAMETER;
  target->Type = length > 15 ? 1 : 0;
  std::memcpy(target->IPAddress, source, length < 16 ? length : 16);
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS translatePassthruInitFW(SDMGT_HANDLE device, std::uint32_t to_api, INITFWISCSI* fw,
                                            std::uint8_t* block) {
  if (fw == nullptr || block == nullptr) return SDMGT_INVALID_PARAMETER;
  // The port's model decides the block's layout: no port, no translation.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  // Only the low byte of to_api selects the direction: 1 reads the block into the record, while
  // 0x100 counts as a store. A store overlays its rows on the block, so bytes without a row keep
  // what the caller supplied.
  const bool read = (to_api & 0xFF) != 0;
  const auto dev = static_cast<std::int32_t>(device);
  if (read) ISDM_TRACE(dev, 1024, "translatePassthruInitFW() toSDM=%d, Device=%d\n", 1, dev);
  Rows r(block, read);
  DEVICEINFOISCSI& s = fw->DeviceInfo;
  ROW8(r, 0, fw->Version);
  ROW16(r, 2, fw->FWOptions);
  ROW16(r, 4, s.exeThrottle);
  ROW8(r, 6, fw->ZIO);
  ROW16(r, 8, fw->EthernetMTU);
  ROW16(r, 10, fw->addFWOptions);
  ROW16(r, 16, fw->InitFwWord8);
  ROW8(r, 58, fw->ACBVersion);
  ROW16(r, 64, s.DefaultTime2Wait);
  ROW16(r, 66, s.DefaultTime2Retain);
  ROW16(r, 70, s.keepAliveTimeout);
  ROW8(r, 86, fw->IPv4AddrState);
  common_rows(r, *fw, s);
  r.bytes(256, fw->iSCSIName, 224);
  if (read) {
    // The block's 224 name bytes may have no terminator. The record has one more byte for it,
    // which must be set before the name is traced as a string.
    fw->iSCSIName[224] = 0;
    ISDM_TRACE(dev, 1024, "translatePassthruInitFW() iSCSI Name=%s\n", reinterpret_cast<const char*>(fw->iSCSIName));
    // The block has no row for the retry count, so a read sets it to a known value.
    s.retryCount = 0;
  } else {
    // The firmware keeps at most 223 characters and a terminator.
    *r.at(479) = 0;
  }
  // The IPv6 rows are moved only for models whose block has them. On other models a read leaves
  // those record fields unchanged.
  if (isdm::extended_block(device)) {
    extended_rows(r, *fw, s);
  } else if (!read) {
    // Of the extended rows, this one is still written for the other models. On a read there the
    // record's traffic class is not touched.
    ROW8(r, 550, s.IPv6TrafficClass);
  }
  if (read) {
    ISDM_TRACE(dev, 1024, "Exit - translatePassthruInitFW()\n");
  } else {
    r.sign();
  }
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS translatePassthruACB(SDMGT_HANDLE device, std::uint32_t to_api, ACBISCSI* acb,
                                         std::uint8_t* block) {
  if (acb == nullptr || block == nullptr) return SDMGT_INVALID_PARAMETER;
  // Checked before any row is moved, so a bad handle leaves both the record and the block
  // unchanged.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const bool read = (to_api & 0xFF) != 0;
  Rows r(block, read);
  // Where the ACB is not supported this row is skipped in both directions, and the destination
  // keeps its old address state.
  if (isdm::device_index_ok(device) && globalDevice[device].acbNotSupported == 0) ROW8(r, 86, acb->IPv4AddrState);
  common_rows(r, *acb, *acb);
  r.bytes(256, acb->iSCSIName, 224);
  // The ACB holds the session words itself, so it is passed as both the record and the session.
  if (isdm::extended_block(device)) extended_rows(r, *acb, *acb);
  if (!read) r.sign();
  return SDMGT_NONE;
}

ZV_API void translatePassthruBootcodeDHCP(std::uint32_t to_api, BOOTCODEDHCPISCSI* dhcp, std::uint8_t* block) {
  if (dhcp == nullptr || block == nullptr) return;
  std::span<std::uint8_t> b(block, isdm::kFwBlockSize);
  std::uint16_t flags = 0;
  // Both directions need the old flags word. Storing edits it in place and clears only bits within
  // 0xFC0, so the other options in the word are not lost.
  zv::read_u16_le(b, 52, flags);
  if ((to_api & 0xFF) != 0) {
    // The bits are masked but not shifted, so the store path can OR them back as they are: flags
    // of 0x0340 give 0x300 here and 0x40 for the root path.
    dhcp->UseRequireVIDLearnIQN = flags & 0x700;
    dhcp->UseRequireRootPath = flags & 0xC0;
    // The length is capped in the block itself, so even a read can change the caller's buffer: a
    // length byte of 20 becomes 11. The cap leaves index 11 of VendorID for the terminator.
    if (b[212] > 11) b[212] = 11;
    dhcp->VendorIDLength = b[212];
    std::memcpy(dhcp->VendorID, block + 213, b[212]);
    dhcp->VendorID[b[212]] = 0;
    // When bit 0x800 is clear, the alternate client ID fields of the record are not written and
    // keep their earlier contents.
    if ((flags & 0x800) != 0) {
      if (b[244] == 0) {
        dhcp->AltClientIDLength = 0;
        dhcp->AltClientID[0] = 0;
      } else {
        if (b[244] > 11) b[244] = 11;
        // The stored length also counts byte 245, which stands before the text. A length of 11
        // therefore means 10 characters from byte 246, and a length of 1 means an empty ID.
        const std::uint8_t n = static_cast<std::uint8_t>(b[244] - 1);
        dhcp->AltClientIDLength = n;
        std::memcpy(dhcp->AltClientID, block + 246, n);
        dhcp->AltClientID[n] = 0;
      }
    }
    return;
  }
  // These bits return only with a vendor ID, so a VendorIDLength of 0 also drops the caller's
  // UseRequireVIDLearnIQN setting.
  flags &= static_cast<std::uint16_t>(~0x700);
  if (dhcp->VendorIDLength != 0) {
    flags |= dhcp->UseRequireVIDLearnIQN;
    // The length byte must agree with the 11 bytes that follow it: a larger
    // one would have the firmware read on into the iSNS address.
    const std::uint8_t n = dhcp->VendorIDLength < 11 ? dhcp->VendorIDLength : 11;
    b[212] = n;
    std::memcpy(block + 213, dhcp->VendorID, n);
  } else {
    b[212] = 0;
    b[213] = 0;
  }
  if (dhcp->AltClientIDLength != 0) {
    flags |= 0x800;
    b[245] = 0;
    // Ten characters from byte 246 end at byte 255, just before the iSCSI name at 256. The length
    // byte stored is one more than the text, so 10 characters give 11.
    const std::uint8_t n = dhcp->AltClientIDLength < 10 ? dhcp->AltClientIDLength : 10;
    b[244] = static_cast<std::uint8_t>(n + 1);
    std::memcpy(block + 246, dhcp->AltClientID, n);
  } else {
    flags &= static_cast<std::uint16_t>(~0x800);
    b[245] = 1;
    b[244] = 0;
  }
  // The root path bits are replaced, not merged: flags of 0x0840 with a setting of 0x80 become
  // 0x0880.
  flags = static_cast<std::uint16_t>((flags & ~0xC0) | dhcp->UseRequireRootPath);
  zv::write_le<std::uint16_t>(b, 52, flags);
  zv::write_le<std::uint32_t>(b, isdm::kFwBlockSignatureAt, isdm::kFwBlockSignature);
}

ZV_API void zvutil_extToSdmDeviceConversion(const std::uint8_t* ext, DEVICEINFOISCSI* s) {
  if (ext == nullptr || s == nullptr) return;
  // This 64-byte layout has its own offsets, unlike those of the firmware block. The read
  // direction is what makes casting away const acceptable, since no row then writes to ext.
  Rows r(const_cast<std::uint8_t*>(ext), true);  // reads only
  ROW16(r, 0, s->deviceType);
  ROW16(r, 2, s->exeThrottle);
  ROW8(r, 6, s->retryCount);
  ROW8(r, 7, s->retryDelay);
  ROW16(r, 8, s->iSCSIOptions);
  ROW16(r, 10, s->TCPOptions);
  ROW16(r, 12, s->IPOptions);
  ROW16(r, 14, s->MaxRxDataSegmentLen);
  ROW16(r, 16, s->firstBurstSize);
  ROW16(r, 18, s->DefaultTime2Wait);
  ROW16(r, 20, s->DefaultTime2Retain);
  ROW16(r, 22, s->maxOutstandingR2T);
  ROW16(r, 24, s->keepAliveTimeout);
  ROW16(r, 26, s->portNumber);
  ROW16(r, 28, s->maxBurstSize);
  ROW16(r, 30, s->taskMngmntTimeout);
  r.bytes(32, s->targetAddr, 32);
}

ZV_API void zvutil_sdmToExtDeviceConversion(const DEVICEINFOISCSI* info, std::uint8_t* ext) {
  if (info == nullptr || ext == nullptr) return;
  // The row macros need assignable fields even when they only store, so the const input is copied
  // first.
  DEVICEINFOISCSI s = *info;
  // Rows views a full firmware block, so the rows work on a scratch buffer of that size and only
  // the device-info part is copied in and out.
  std::uint8_t work[isdm::kFwBlockSize] = {};
  // Starting from the caller's bytes preserves those without a row, such as bytes 4 and 5.
  std::memcpy(work, ext, isdm::kExtDeviceInfoSize);
  Rows r(work, false);
  ROW16(r, 0, s.deviceType);
  ROW16(r, 2, s.exeThrottle);
  ROW8(r, 6, s.retryCount);
  ROW8(r, 7, s.retryDelay);
  ROW16(r, 8, s.iSCSIOptions);
  ROW16(r, 10, s.TCPOptions);
  ROW16(r, 12, s.IPOptions);
  ROW16(r, 14, s.MaxRxDataSegmentLen);
  ROW16(r, 16, s.firstBurstSize);
  ROW16(r, 18, s.DefaultTime2Wait);
  ROW16(r, 20, s.DefaultTime2Retain);
  ROW16(r, 22, s.maxOutstandingR2T);
  ROW16(r, 24, s.keepAliveTimeout);
  ROW16(r, 26, s.portNumber);
  ROW16(r, 28, s.maxBurstSize);
  ROW16(r, 30, s.taskMngmntTimeout);
  r.bytes(32, s.targetAddr, 32);
  std::memcpy(ext, work, isdm::kExtDeviceInfoSize);
}

// Reads fixed offsets up to byte 571, where the device info that starts at 508 ends, so the caller
// must supply at least 572 bytes.
ZV_API void zvutil_InitFwExtToSdm(const std::uint8_t* d, INITFWISCSI* fw) {
  if (d == nullptr || fw == nullptr) return;
  fw->addFWOptions = le16(d, 4);
  fw->FWOptions = le16(d, 2);
  // As strncpy does: the text up to its end, zeros after, no terminator
  // when it fills the field.
  const std::size_t alias = strnlen(reinterpret_cast<const char*>(d + 220), sizeof fw->Alias);
  std::memcpy(fw->Alias, d + 220, alias);
  std::memset(fw->Alias + alias, 0, sizeof fw->Alias - alias);
  std::memcpy(fw->iSCSIName, d + 252, 224);
  // All 224 source bytes may be text; the record's extra byte guarantees a terminator.
  fw->iSCSIName[224] = 0;
  // This must come before the fixed task management timeout is set at the end, because it fills
  // that field from the external record.
  zvutil_extToSdmDeviceConversion(d + 508, &fw->DeviceInfo);
  fw->Version = d[1];
  // Each address takes 16 bytes with its type word right after it, so type_at is at + 16: the IP
  // address at 8 has its type at 24.
  struct Addr {
    ISCSIIPADDR* a;
    std::size_t at, type_at;
  } const addrs[] = {{&fw->PrimaryDNS.IPAddr, 68, 84},
                     {&fw->Gateway, 48, 64},
                     {&fw->SubnetMask, 28, 44},
                     {&fw->IPAddr, 8, 24}};
  for (const Addr& x : addrs) {
    // Type has to be set first because it chooses the length copied next. For IPv4 the last 12
    // bytes of the address are left as they were.
    x.a->Type = le16(d, x.type_at);
    std::memcpy(x.a->IPAddress, d + x.at, x.a->Type != 0 ? 16 : 4);
  }
  // These values are fixed and replace whatever the record held before; the timeout also replaces
  // the one just converted.
  fw->EthernetMTU = 1500;
  fw->ZIO = 8;
  fw->TCPWindowScaleFactor = 0;
  fw->DeviceInfo.taskMngmntTimeout = 10;
}

// The handle does not affect the result. The record is not const because check_address may fill a
// zero address with 0xFF bytes.
ZV_API SDMGT_STATUS zvutil_CheckInitFw(SDMGT_HANDLE, INITFWISCSI* fw) {
  if (fw == nullptr) return SDMGT_INVALID_PARAMETER;
  return check_address(fw->IPAddr, fw->DeviceInfo.TCPOptions);
}

ZV_API SDMGT_STATUS zvutil_CheckACB(SDMGT_HANDLE, ACBISCSI* acb) {
  if (acb == nullptr) return SDMGT_INVALID_PARAMETER;
  // The ACB keeps TCPOptions in the record itself, where the init-firmware record keeps it in
  // DeviceInfo.
  return check_address(acb->IPAddr, acb->TCPOptions);
}

// Copies only the version and then sets both states to fixed values, so a caller that knows the
// real states must store them after this call.
ZV_API void zvutil_copyVersionInfo(HBAISCSIPORTAL* portal, DRVR_PORTAL_ISCSI answer) {
  if (portal == nullptr) return;
  std::memcpy(portal->FWVersion, answer.FWVersion, sizeof portal->FWVersion);
  // What stands when the firmware state cannot be read.
  portal->State = 4;
  portal->dhcpState = 2;
}

ZV_API void zvutil_copyVersionInfoV2(HBAISCSIPORTAL* portal, DRVR_PORTAL_ISCSI answer) {
  zvutil_copyVersionInfo(portal, answer);
}

// Keeps the leading run of digits, dots and dashes and zeroes the rest: "5.01.02 b" with length 9
// becomes "5.01.02" and two zeros, while text starting with a letter is cleared. The length is
// returned unchanged, and a text that matches throughout gets no terminator.
ZV_API std::int32_t zvutil_leftTrimVersionNumString(std::int32_t length, char* text) {
  if (text == nullptr || length <= 0) return length;
  std::int32_t i = 0;
  while (i < length && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || text[i] == '-')) ++i;
  for (; i < length; ++i) text[i] = 0;
  return length;
}

ZV_API void zvutil_copyINT_FW_DETAIL_INFO_TO_INT_FW_INFO(const INT_FW_DETAIL_INFO* detail, INT_FW_INFO* info) {
  if (detail == nullptr || info == nullptr) return;
  for (int i = 0; i < 4; ++i) info->FWVersion[i] = detail->FWVersion[i];
  info->FWWord56 = detail->Word64;
  // Words72 holds six values used here: the iSCSI version pair first, then the four option ROM
  // version words at indexes 2 to 5.
  info->iSCSIVersionMajor = detail->Words72[0];
  info->iSCSIVersionMinor = detail->Words72[1];
  for (int i = 0; i < 4; ++i) info->OptRomVersion[i] = detail->Words72[2 + i];
}

ZV_API SDMGT_STATUS zvutil_GetInitFWFlashForDRVAPI(SDMGT_HANDLE device, std::uint8_t* block) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (block == nullptr) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  ISDM_TRACE(dev, 4, "Enter: zvutil_GetInitFWFlashForDRVAPI, isDRVAPIMode=%d, isHybridMode=%d, FeatureMask1=0x%x\n",
             e.isDRVAPIMode, e.isHybridMode, g_ISDApiFeatures.FeatureMask1);
  // The model is checked before the mutex is taken, so this return has nothing to unlock.
  if (zvutil_IsiSCSIGen2ChipSupported(e.hbaModel) == 0) {
    ISDM_TRACE(dev, 1024, "Exit: zvutil_GetInitFWFlashForDRVAPI, rc=0x%x\n", SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  // From here on the access mutex is held, and every return below must release it. A failed lock
  // returns before the block is touched.
  if (LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) != SDMGT_NONE) return SDMGT_CANNOT_RESERVE_MUTEX;
  // Outside DRVAPI mode nothing is read, so the caller gets this zeroed block with SDMGT_NONE.
  // Clearing it also keeps old contents from remaining when the address lookup fails.
  std::memset(block, 0, isdm::kFwBlockSize);
  SDMGT_STATUS rc = SDMGT_NONE;
  if (e.isDRVAPIMode != 0) {
    std::uint32_t address = 0;
    rc = zvutil_GetInitFWRawAddress(device, &address);
    ISDM_TRACE(dev, 1024, "zvutil_GetInitFWRawAddress()-Address Returned=0x%x, bufferSize=0x%x\n", address,
               static_cast<unsigned>(isdm::kFwBlockSize));
    // Without the block's place the read would take the start of the flash
    // for the block.
    if (rc == SDMGT_NONE) rc = SDGetDataPassthru(device, kRawFlash, isdm::kFwBlockSize, 0, address, block);
    // Handles both a failed address lookup and a failed read, since rc holds whichever came last.
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "Error Reading SDGetInitFWFlash() Flash initFW, status=0x%x\n", rc);
      UnlockiSDMAccessMutex(g_AccessMutexHandle);
      return rc;
    }
  }
  ISDM_TRACE(dev, 1024, "Exit: zvutil_GetInitFWFlashForDRVAPI, rc=0x%x\n", rc);
  UnlockiSDMAccessMutex(g_AccessMutexHandle);
  return rc;
}
