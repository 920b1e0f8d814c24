// Device-database and CHAP entries in the API's records and the firmware's
// layouts: every row at its offset, the IPv6 rule by model and option bit,
// the reversed session id, the CHAP index bound, keep-identity reads, the
// flash entry's cookie and the CHAP entry's state.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ddb.h"
#include "zvutil.h"

namespace {

// Slot in the shared globalDevice table that the tests fill with a model number. No device is
// opened here, since the conversions work on memory alone.
constexpr SDMGT_HANDLE kPort = 5;
using Entry = std::array<std::uint8_t, 512>;

// Builds a little-endian value from its highest byte down, so the bytes 0x34, 0x12 with width 2
// give 0x1234. The width must not exceed 4, the size of the result.
std::uint32_t le(const Entry& e, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | e[at + static_cast<std::size_t>(i)];
  return v;
}

// Byte i holds i * 5 + 1 modulo 256, which repeats only after 256 bytes, so a field read from a
// nearby wrong offset gives another value. Bytes 2 and 3, for example, hold 0x0B and 0x10, and the
// word at offset 2 is 0x100B.
Entry patterned(bool v6) {
  Entry e{};
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<std::uint8_t>(i * 5 + 1);
  // Together with the next byte this makes Options 0x0100 for an IPv6 entry and 0x0004 for an IPv4
  // one.
  e[0] = v6 ? 0x00 : 0x04;
  e[1] = v6 ? 0x01 : 0x00;  // Options: bit 0x100 or not
  // The pattern alone would put 0xD0CB here, far outside the CHAP table, and the index could not
  // be checked as a plain copy.
  e[450] = 100, e[451] = 0;  // a CHAP index in range
  return e;
}

class Ddb : public testing::Test {
 protected:
  // The table outlives each test, so the slot is cleared to keep one test's model from deciding
  // the address family in the next.
  void TearDown() override { globalDevice[kPort] = SDMGT_DEVICE_ENTRY{}; }
  static void model(std::int32_t m) { globalDevice[kPort].hbaModel = m; }
};

// Reads one patterned entry per model and option bit, and compares each field with the bytes at
// its offset.
TEST_F(Ddb, RowsReadByFamily) {
  struct Case {
    const char* what;
    std::int32_t model;
    // Whether the entry has option bit 0x100 set. It is kept apart from the expected family below
    // because a 4022 ignores the bit.
    bool bit;
    bool v6;
  } cases[] = {
      {"Gen2 IPv6 entry", isdm::kModel8242, true, true},
      {"4032 IPv6 entry", isdm::kModel4032, true, true},
      {"Gen2 IPv4 entry", isdm::kModel8342, false, false},
      {"a 4022 entry stays IPv4", isdm::kModel4022, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model(c.model);
    Entry e = patterned(c.bit);
    DEVICEENTRYISCSI d;
    // A field the conversion leaves alone still reads 0xEE in each byte, which the checks on the
    // other family and on uncarried fields rely on.
    std::memset(&d, 0xEE, sizeof d);
    // A second argument of 1 reads the entry into the record, and 0 writes the record into the
    // entry. The last argument, 0 here, lets the read replace the identity fields too.
    ASSERT_EQ(translatePassthruDDB(kPort, 1, &d, e.data(), 0), 0u);
    const DEVICEINFOISCSI& s = d.DeviceInfo;
    EXPECT_EQ(d.Options, le(e, 0, 2));
    EXPECT_EQ(s.exeThrottle, le(e, 2, 2));
    EXPECT_EQ(d.exeCount, le(e, 4, 2));
    EXPECT_EQ(s.retryCount, e[6]);
    EXPECT_EQ(s.retryDelay, e[7]);
    EXPECT_EQ(s.iSCSIOptions, le(e, 8, 2));
    EXPECT_EQ(s.MaxRxDataSegmentLen, le(e, 14, 2));
    EXPECT_EQ(d.MaxTxDataSegmentLen, le(e, 20, 2));
    EXPECT_EQ(s.firstBurstSize, le(e, 22, 2));
    EXPECT_EQ(s.DefaultTime2Wait, le(e, 24, 2));
    EXPECT_EQ(s.DefaultTime2Retain, le(e, 26, 2));
    EXPECT_EQ(s.maxOutstandingR2T, le(e, 28, 2));
    EXPECT_EQ(s.keepAliveTimeout, le(e, 30, 2));
    EXPECT_EQ(d.TargetSessID, le(e, 38, 2));
    EXPECT_EQ(s.maxBurstSize, le(e, 42, 2));
    EXPECT_EQ(s.taskMngmntTimeout, le(e, 44, 2));
    EXPECT_EQ(d.ReservedFlags, le(e, 46, 2));
    EXPECT_EQ(std::memcmp(d.EntryInfo.Alias, e.data() + 64, 32), 0);
    EXPECT_EQ(std::memcmp(s.targetAddr, e.data() + 96, 32), 0);
    EXPECT_EQ(d.MaxSegmentSize, le(e, 128, 2));
    EXPECT_EQ(d.LocalTCPPort, le(e, 132, 2));
    EXPECT_EQ(std::memcmp(s.IPv6FlowLabel, e.data() + 135, 3), 0);
    EXPECT_EQ(std::memcmp(d.EntryInfo.iSCSIName, e.data() + 192, 224), 0);
    // The entry's name fills all 224 bytes with no room for a terminator, so the record has one
    // more byte, which the read must set to zero.
    EXPECT_EQ(d.EntryInfo.iSCSIName[224], 0);
    EXPECT_EQ(std::memcmp(d.IPv6AddrLocal.IPAddress, e.data() + 416, 16), 0);
    // The local address is marked IPv6 even when the entry itself is IPv4, unlike
    // EntryInfo.IPAddr.Type below.
    EXPECT_EQ(d.IPv6AddrLocal.Type, 1);
    EXPECT_EQ(d.DDBLink, le(e, 448, 2));
    EXPECT_EQ(d.CHAPTableIndex, 100);
    EXPECT_EQ(d.TargetPortalGroupID, le(e, 452, 2));
    EXPECT_EQ(d.EntryInfo.IPAddr.Type, c.v6 ? 1 : 0);
    // The family's own fields take bytes 10, 12, 40, 134, 454 and 455; the
    // other family's stay as they were.
    const std::uint16_t tcp = c.v6 ? s.IPv6TCPOptions : s.TCPOptions;
    const std::uint16_t other_tcp = c.v6 ? s.TCPOptions : s.IPv6TCPOptions;
    EXPECT_EQ(tcp, le(e, 10, 2));
    EXPECT_EQ(other_tcp, 0xEEEE);
    EXPECT_EQ(c.v6 ? s.IPv6Options : s.IPOptions, le(e, 12, 2));
    EXPECT_EQ(c.v6 ? s.IPv6PortNumber : s.portNumber, le(e, 40, 2));
    EXPECT_EQ(c.v6 ? s.IPv6TrafficClass : s.IPv4TOS, e[134]);
    EXPECT_EQ(c.v6 ? s.IPv6TCPTxWindowScale : s.TCPTxWindowScaleFactor, e[454]);
    EXPECT_EQ(c.v6 ? s.IPv6TCPRxWindowScale : s.TCPRxWindowScaleFactor, e[455]);
    EXPECT_EQ(c.v6 ? s.portNumber : s.IPv6PortNumber, 0xEEEE);
    // Fields the entry does not carry.
    EXPECT_EQ(d.TargetID, 0xEEEEEEEEu);
    EXPECT_EQ(d.DeviceState, 0xEEEEEEEEu);
    EXPECT_EQ(d.SetDDBRAMOnlyFlag, 0xEE);
  }
}

// Writes a record into an entry, reads it back, and then reads another entry with the identity
// kept.
TEST_F(Ddb, IdentityAndItsOrder) {
  model(isdm::kModel8242);
  DEVICEENTRYISCSI d{};
  const std::uint8_t isid[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(d.InitiatorSessID, isid, 6);
  d.EntryInfo.IPAddr.IPAddress[0] = 10, d.EntryInfo.IPAddr.IPAddress[3] = 7;
  std::memset(d.EntryInfo.IPAddr.IPAddress + 4, 0x99, 12);  // stale IPv6 bytes
  std::strcpy(reinterpret_cast<char*>(d.EntryInfo.iSCSIName), "iqn.target");
  d.CHAPTableIndex = 300;
  d.ReservedFlags = 0x1234;
  Entry e;
  e.fill(0xC3);
  // This is the write direction. The session id, address and name reach the entry although the
  // last argument is 1, so that flag holds back identity only on reads.
  ASSERT_EQ(translatePassthruDDB(kPort, 0, &d, e.data(), 1), 0u);
  EXPECT_EQ(std::vector<std::uint8_t>(e.begin() + 32, e.begin() + 38), (std::vector<std::uint8_t>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(e[48], 10);
  EXPECT_EQ(e[51], 7);
  for (std::size_t i = 52; i < 64; ++i) EXPECT_EQ(e[i], 0) << i;  // an IPv4 entry
  EXPECT_EQ(le(e, 450, 2), 0u);                                     // 300 names no CHAP entry
  EXPECT_EQ(le(e, 46, 2), 0xC3C3u);                                 // never written back
  EXPECT_STREQ(reinterpret_cast<const char*>(e.data() + 192), "iqn.target");

  DEVICEENTRYISCSI back{};
  ASSERT_EQ(translatePassthruDDB(kPort, 1, &back, e.data(), 0), 0u);
  // The read reverses the six bytes again, so the record gets back its own order.
  EXPECT_EQ(std::memcmp(back.InitiatorSessID, isid, 6), 0);

  // A CHAP index of 200 in the firmware reads as none.
  e[450] = 200;
  // Byte 451 is still zero from the write above, so the whole index is 200.
  translatePassthruDDB(kPort, 1, &back, e.data(), 0);
  EXPECT_EQ(back.CHAPTableIndex, 0);

  // Keep identity: the address, names, target address and session id stay.
  DEVICEENTRYISCSI kept;
  std::memset(&kept, 0x77, sizeof kept);
  Entry other = patterned(true);
  translatePassthruDDB(kPort, 1, &kept, other.data(), 1);
  EXPECT_EQ(kept.EntryInfo.IPAddr.IPAddress[0], 0x77);
  // The entry is IPv6 on a model that honours the bit, so a read that replaced the identity would
  // have set this to 1.
  EXPECT_EQ(kept.EntryInfo.IPAddr.Type, 0x7777);
  EXPECT_EQ(kept.EntryInfo.iSCSIName[0], 0x77);
  EXPECT_EQ(kept.EntryInfo.Alias[0], 0x77);
  EXPECT_EQ(kept.DeviceInfo.targetAddr[0], 0x77);
  EXPECT_EQ(kept.InitiatorSessID[0], 0x77);
  // The local address and the segment size are not part of the identity and are read even when it
  // is kept.
  EXPECT_EQ(std::memcmp(kept.IPv6AddrLocal.IPAddress, other.data() + 416, 16), 0);
  EXPECT_EQ(kept.MaxSegmentSize, le(other, 128, 2));
}

// The cookie at bytes 508 and 509 depends on DeviceState: zero gives 0, and the nonzero states
// tried give 0x9034.
TEST_F(Ddb, FlashEntryCookie) {
  model(isdm::kModel4022);
  struct Case {
    std::uint32_t state;
    std::uint16_t cookie;
  } cases[] = {{0, 0}, {1, 0x9034}, {4, 0x9034}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    DEVICEENTRYISCSI d{};
    d.DeviceState = c.state;
    d.Options = 0x100;  // ignored on a 4022
    d.EntryInfo.IPAddr.IPAddress[15] = 9;
    Entry e;
    e.fill(0xC3);
    ASSERT_EQ(zvutil_SetFLASHDDBConversion(kPort, &d, e.data()), 0u);
    EXPECT_EQ(le(e, 508, 2), c.cookie);
    // This word is 512 whatever the state, including the case whose cookie is 0.
    EXPECT_EQ(le(e, 510, 2), 512u);
    // Address byte 15 would land here. Since the 4022 treats the entry as IPv4, the 9 is dropped
    // and the byte is cleared.
    EXPECT_EQ(e[63], 0);
    EXPECT_EQ(e[470], 0xC3);  // past what the conversion owns
  }
}

// Different fills in source and destination show for each field whether it was copied, left alone
// or zeroed.
TEST_F(Ddb, DefaultsAndMerge) {
  model(isdm::kModel8242);
  DEVICEENTRYISCSI src;
  std::memset(&src, 0x11, sizeof src);
  DEVICEENTRYISCSI dst;
  std::memset(&dst, 0x22, sizeof dst);
  translateDefaultDDB(&dst, &src);
  EXPECT_EQ(dst.Options, 0x1111);
  EXPECT_EQ(dst.DeviceInfo.TCPRxWindowScaleFactor, 0x11);
  EXPECT_EQ(dst.MaxTxDataSegmentLen, 0x1111);
  // Zero matches neither fill, so the reserved bytes are cleared rather than copied or kept.
  EXPECT_EQ(dst.Reserved0[62], 0);
  EXPECT_EQ(dst.EntryInfo.Reserved[9], 0);
  EXPECT_EQ(dst.EntryInfo.IPAddr.IPAddress[0], 0x22);  // not a setting
  // The source's Options, 0x1111, include bit 0x100, yet the IPv6 port is still not taken over.
  EXPECT_EQ(dst.DeviceInfo.IPv6PortNumber, 0x2222);

  struct Case {
    const char* what;
    std::uint16_t options;
    std::uint32_t keep;
  } cases[] = {{"IPv4, identity too", 0, 0}, {"IPv6, identity too", 0x100, 0}, {"keep identity", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DEVICEENTRYISCSI flash;
    std::memset(&flash, 0x33, sizeof flash);
    flash.Options = c.options;
    // 128 is already out of range, so the merge must store 0 rather than copy it.
    flash.CHAPTableIndex = 128;
    DEVICEENTRYISCSI ram;
    std::memset(&ram, 0x44, sizeof ram);
    // The flash entry's settings go over the RAM entry, which is changed in place. A nonzero last
    // argument keeps the RAM entry's identity.
    mergeFlashAndRAMDDB(kPort, &ram, &flash, c.keep);
    const bool v6 = c.options != 0;
    EXPECT_EQ(ram.Options, c.options);
    EXPECT_EQ(ram.CHAPTableIndex, 0);
    // Only the port of the flash entry's own family is copied; the other keeps the RAM fill.
    EXPECT_EQ(ram.DeviceInfo.portNumber, v6 ? 0x4444 : 0x3333);
    EXPECT_EQ(ram.DeviceInfo.IPv6PortNumber, v6 ? 0x3333 : 0x4444);
    EXPECT_EQ(ram.IPv6AddrLocal.Type, 1);
    EXPECT_EQ(ram.TargetID, 0x44444444u);  // the RAM entry's own
    if (c.keep != 0) {
      EXPECT_EQ(ram.EntryInfo.IPAddr.IPAddress[0], 0x44);
      EXPECT_EQ(ram.InitiatorSessID[0], 0x44);
    } else {
      EXPECT_EQ(ram.EntryInfo.IPAddr.Type, v6 ? 1 : 0);
      EXPECT_EQ(ram.EntryInfo.IPAddr.IPAddress[3], 0x33);
      // An IPv4 address takes four bytes, and the rest are zeroed so that neither fill remains
      // behind it.
      EXPECT_EQ(ram.EntryInfo.IPAddr.IPAddress[4], v6 ? 0x33 : 0);
      EXPECT_EQ(ram.EntryInfo.iSCSIName[224], 0);
      EXPECT_EQ(ram.InitiatorSessID[5], 0x33);
    }
  }
}

// An entry's state word follows from its name alone: an empty name gives 0xFFEE, any name tried
// here 0x4092.
TEST(Chap, StateByName) {
  struct Case {
    const char* name;
    std::uint16_t state;
  } cases[] = {{"", 0xFFEE}, {"user", 0x4092}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHAPENTRYISCSI chap{};
    chap.Link = 0x0102;
    chap.ChapSecretLength = 12;
    // Exactly 12 bytes are copied, without a terminator, so ChapSecretLength has to give the
    // secret's length.
    std::memcpy(chap.ChapSecret, "secret-bytes", 12);
    std::strcpy(reinterpret_cast<char*>(chap.ChapName), c.name);
    std::array<std::uint8_t, 364> e;
    e.fill(0xC3);
    zvutil_sdmToIntCHAPConversion(&chap, e.data());
    // The first 360 bytes have the same layout in the record and the entry.
    EXPECT_EQ(std::memcmp(e.data(), &chap, 360), 0);
    // The state is stored low byte first, so 0x4092 is 0x92 at 362 and 0x40 at 363. Byte 360
    // before it keeps its marker.
    EXPECT_EQ(e[362] | e[363] << 8, c.state);
    EXPECT_EQ(e[360], 0xC3);
    CHAPENTRYISCSI back;
    // The comparison below covers the whole record, so bytes the conversion does not fill must
    // start as zero, as they do in chap.
    std::memset(&back, 0, sizeof back);
    zvutil_intToSdmCHAPConversion(e.data(), &back);
    EXPECT_EQ(std::memcmp(&back, &chap, sizeof chap), 0);
  }
  // The byte-order conversions leave a little-endian host's bytes alone.
  std::array<std::uint8_t, 512> e;
  // Neighbouring bytes differ, so a swap within a field would change the buffer.
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<std::uint8_t>(i);
  const auto before = e;
  zvutil_ddbAllEndianConversion(e.data());
  zvutil_FlashDDBEndianConversion(e.data());
  zvutil_CHAPEndianConversion(e.data());
  zvutil_chgEndianConnErrInfo(e.data());
  EXPECT_EQ(e, before);
}

}  // namespace
