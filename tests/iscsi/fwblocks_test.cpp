// The firmware control block in the API's records: every row at its offset
// in both directions, the parts only the newer chips carry, the boot code's
// DHCP settings, the firmware defaults and the address checks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fwblocks.h"
#include "zvutil.h"

namespace {

// Converts a raw 768-byte firmware block to the API's records and back, then checks the helpers
// around it: address checks, driver defaults and version texts. The direction argument is 1 for
// block to record and 0 for record to block. One table of rows drives both directions of the
// init-firmware tests, and the model set in globalDevice[kPort] decides which rows count. Targets
// are filled with a known byte first, so a field that should be left alone can be told from one
// that was written.
constexpr SDMGT_HANDLE kPort = 3;
using Block = std::array<std::uint8_t, 768>;

// Every byte differs from its neighbours, so a row read one byte off shows.
Block patterned() {
  Block b{};
  // 7 is odd, so the values repeat only after 256 bytes. Bytes 2 and 3 are 0x11 and 0x18: 0x1811
  // read little-endian, 0x1118 read big-endian.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// Goes from the last byte down, so the byte at the lowest offset ends up as the lowest eight bits.
std::uint64_t le(const Block& b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}
std::uint64_t be(const Block& b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// One field of the block and where it lands in the record. A nonzero width means number is called
// and run_of is empty; width 0 means run_of is called and run gives the length. Calling the empty
// one would throw, so the tests branch on width first. An extended row is read only on models
// after the 4022.
struct Row {
  const char* name;
  std::size_t at;
  int width;  // bytes of a number; 0 for a byte run of `run` bytes
  bool big_endian;
  bool extended;
  std::function<std::uint64_t(const INITFWISCSI&)> number;
  std::function<const std::uint8_t*(const INITFWISCSI&)> run_of = nullptr;
  std::size_t run = 0;
};

// The argument is pasted after "f.", so a nested path such as DeviceInfo.exeThrottle works.
// Widening to 64 bits lets one comparison serve each width.
#define NUM(field) [](const INITFWISCSI& f) -> std::uint64_t { return f.field; }
// Yields a pointer into the record itself, valid only as long as that record lives.
#define RUN(field) [](const INITFWISCSI& f) -> const std::uint8_t* { return f.field; }

// Built once, on first use, and listed by block offset. The two VLAN tag words, at 84 and 544, are
// the big-endian rows. The extended rows are the one at 224 and those from 516 up. A new row is
// picked up by both the read and the write test.
const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {"Version", 0, 1, false, false, NUM(Version)},
      {"FWOptions", 2, 2, false, false, NUM(FWOptions)},
      {"exeThrottle", 4, 2, false, false, NUM(DeviceInfo.exeThrottle)},
      {"ZIO", 6, 1, false, false, NUM(ZIO)},
      {"EthernetMTU", 8, 2, false, false, NUM(EthernetMTU)},
      {"addFWOptions", 10, 2, false, false, NUM(addFWOptions)},
      {"word at 16", 16, 2, false, false, NUM(InitFwWord8)},
      {"iSCSIOptions", 48, 2, false, false, NUM(DeviceInfo.iSCSIOptions)},
      {"TCPOptions", 50, 2, false, false, NUM(DeviceInfo.TCPOptions)},
      {"IPOptions", 52, 2, false, false, NUM(DeviceInfo.IPOptions)},
      {"MaxRxDataSegmentLen", 54, 2, false, false, NUM(DeviceInfo.MaxRxDataSegmentLen)},
      {"IPv4TOS", 56, 1, false, false, NUM(DeviceInfo.IPv4TOS)},
      {"IPv4TTL", 57, 1, false, false, NUM(DeviceInfo.IPv4TTL)},
      {"ACBVersion", 58, 1, false, false, NUM(ACBVersion)},
      {"taskMngmntTimeout", 60, 2, false, false, NUM(DeviceInfo.taskMngmntTimeout)},
      {"firstBurstSize", 62, 2, false, false, NUM(DeviceInfo.firstBurstSize)},
      {"DefaultTime2Wait", 64, 2, false, false, NUM(DeviceInfo.DefaultTime2Wait)},
      {"DefaultTime2Retain", 66, 2, false, false, NUM(DeviceInfo.DefaultTime2Retain)},
      {"maxOutstandingR2T", 68, 2, false, false, NUM(DeviceInfo.maxOutstandingR2T)},
      {"keepAliveTimeout", 70, 2, false, false, NUM(DeviceInfo.keepAliveTimeout)},
      {"portNumber", 72, 2, false, false, NUM(DeviceInfo.portNumber)},
      {"maxBurstSize", 74, 2, false, false, NUM(DeviceInfo.maxBurstSize)},
      {"IPAddr", 80, 0, false, false, nullptr, RUN(IPAddr.IPAddress), 4},
      {"TCI", 84, 2, true, false, NUM(TCI)},
      {"IPv4AddrState", 86, 1, false, false, NUM(IPv4AddrState)},
      {"SubnetMask", 96, 0, false, false, nullptr, RUN(SubnetMask.IPAddress), 4},
      {"Gateway", 112, 0, false, false, nullptr, RUN(Gateway.IPAddress), 4},
      {"Alias", 144, 0, false, false, nullptr, RUN(Alias), 32},
      {"AbortTimer", 200, 1, false, false, NUM(AbortTimer)},
      {"TCPWindowScaleFactor", 201, 1, false, false, NUM(TCPWindowScaleFactor)},
      {"IPv4iSNSServerIPAddr", 224, 0, false, true, nullptr, RUN(IPv4iSNSServerIPAddr.IPAddress), 4},
      {"iSCSIName", 256, 0, false, false, nullptr, RUN(iSCSIName), 224},
      {"IPv6PortNumber", 516, 2, false, true, NUM(DeviceInfo.IPv6PortNumber)},
      {"IPv6Options", 518, 2, false, true, NUM(DeviceInfo.IPv6Options)},
      {"IPv6AddOptions", 520, 2, false, true, NUM(IPv6AddOptions)},
      {"IPv6TCPOptions", 522, 2, false, true, NUM(DeviceInfo.IPv6TCPOptions)},
      {"IPv6TCPWindowScale", 524, 1, false, true, NUM(IPv6TCPWindowScale)},
      {"IPv6FlowLabel", 525, 0, false, true, nullptr, RUN(DeviceInfo.IPv6FlowLabel), 3},
      {"IPv6DefaultRouterIPAddr", 528, 0, false, true, nullptr, RUN(IPv6DefaultRouterIPAddr.IPAddress), 16},
      {"IPv6VLANTagControlInfo", 544, 2, true, true, NUM(IPv6VLANTagControlInfo)},
      {"IPv6LinkLocalAddrState", 546, 1, false, true, NUM(IPv6LinkLocalAddrState)},
      {"IPv6Address0State", 547, 1, false, true, NUM(IPv6Address0State)},
      {"IPv6Address1State", 548, 1, false, true, NUM(IPv6Address1State)},
      {"IPv6DefaultRouterState", 549, 1, false, true, NUM(IPv6DefaultRouterState)},
      {"IPv6TrafficClass", 550, 1, false, true, NUM(DeviceInfo.IPv6TrafficClass)},
      {"IPv6HopLimit", 551, 1, false, true, NUM(IPv6HopLimit)},
      {"IPv6InterfaceID", 552, 0, false, true, nullptr, RUN(IPv6InterfaceID), 8},
      {"IPv6Address0", 560, 0, false, true, nullptr, RUN(IPv6Address0.IPAddress), 16},
      {"IPv6Address1", 576, 0, false, true, nullptr, RUN(IPv6Address1.IPAddress), 16},
      {"IPv6NDReachableTimeMSec", 592, 4, false, true, NUM(IPv6NDReachableTimeMSec)},
      {"IPv6NDRetransTimerMSec", 596, 4, false, true, NUM(IPv6NDRetransTimerMSec)},
      {"IPv6NDStaleTimeoutMSec", 600, 4, false, true, NUM(IPv6NDStaleTimeoutMSec)},
      {"IPv6DadCount", 604, 1, false, true, NUM(IPv6DadCount)},
      {"IPv6CacheID", 605, 1, false, true, NUM(IPv6CacheID)},
      {"IPv6iSNSServerIPAddr", 608, 0, false, true, nullptr, RUN(IPv6iSNSServerIPAddr.IPAddress), 16},
      {"IPv6RouterAdvLinkMTU", 624, 4, false, true, NUM(IPv6RouterAdvLinkMTU)},
  };
  return r;
}

class FwBlock : public testing::Test {
 protected:
  // globalDevice outlives each test, so the entry is blanked to keep one test's model from
  // reaching the next.
  void TearDown() override { globalDevice[kPort] = SDMGT_DEVICE_ENTRY{}; }
  static void model(std::int32_t m) { globalDevice[kPort].hbaModel = m; }
};

TEST_F(FwBlock, EveryRowReadsFromItsOffset) {
  for (std::int32_t m : {isdm::kModel4022, isdm::kModel4032, isdm::kModel8242}) {
    model(m);
    // Of the three models here, only the 4022 lacks the extended rows.
    const bool extended = m != isdm::kModel4022;
    Block b = patterned();
    INITFWISCSI fw;
    // Fields the conversion skips keep 0xEE in each byte, which the canary below looks for.
    std::memset(&fw, 0xEE, sizeof fw);
    ASSERT_EQ(translatePassthruInitFW(kPort, 1, &fw, b.data()), 0u);
    for (const Row& r : rows()) {
      SCOPED_TRACE(testing::Message() << std::hex << m << " " << r.name);
      const bool converted = !r.extended || extended;
      if (r.width != 0) {
        const std::uint64_t want = r.big_endian ? be(b, r.at, r.width) : le(b, r.at, r.width);
        // The untouched value depends on the field's size: 0xEE for one byte, 0xEEEE for two,
        // 0xEEEEEEEE for four.
        const std::uint64_t canary = r.width == 1 ? 0xEE : r.width == 2 ? 0xEEEE : 0xEEEEEEEE;
        EXPECT_EQ(r.number(fw), converted ? want : canary);
      } else {
        const std::uint8_t* got = r.run_of(fw);
        // Checks both ways: a converted run must equal the block, and a skipped one must differ. A
        // run of 0xEE cannot match by chance, since neighbouring bytes of the pattern differ.
        EXPECT_EQ(std::memcmp(got, b.data() + r.at, r.run) == 0, converted);
      }
    }
    // The name takes 224 bytes from the block, and the read adds a terminator after them, at index
    // 224.
    EXPECT_EQ(fw.iSCSIName[224], 0);
    EXPECT_EQ(fw.DeviceInfo.retryCount, 0);
    // The read also sets each address's Type, 0 for IPv4 and 1 for IPv6, though no row of the
    // block holds it.
    EXPECT_EQ(fw.IPAddr.Type, 0);
    if (extended) {
      EXPECT_EQ(fw.IPv6Address0.Type, 1);
      EXPECT_EQ(fw.IPv4iSNSServerIPAddr.Type, 0);
    } else {
      // On the 4022 the whole IPv6 address is skipped, its Type included.
      EXPECT_EQ(fw.IPv6Address0.Type, 0xEEEE);
    }
    // Fields no row names stay as they were.
    EXPECT_EQ(fw.wakeupThreshold, 0xEEEE);
    EXPECT_EQ(fw.DeviceInfo.retryDelay, 0xEE);
    EXPECT_EQ(fw.TargPortalGrp, 0xEEEE);
  }
}

TEST_F(FwBlock, EveryWritableRowWritesToItsOffset) {
  for (std::int32_t m : {isdm::kModel4010, isdm::kModel4022, isdm::kModel4032, isdm::kModel8342}) {
    model(m);
    // 0x4032 and 0x8342 write the extended rows; 0x4010 and 0x4022 do not.
    const bool extended = m > 0x4031;
    // A record read from one block written over another block of other
    // bytes: each row must land where it came from.
    const Block source = patterned();
    // The converter takes a mutable block, so it gets a copy and source stays the reference.
    Block work = source;
    INITFWISCSI fw{};
    // With an older model the read would leave the extended fields zero. The row at 550 is written
    // on older chips too and would then not match source.
    globalDevice[kPort].hbaModel = isdm::kModel8242;  // read every row
    ASSERT_EQ(translatePassthruInitFW(kPort, 1, &fw, work.data()), 0u);
    model(m);
    Block target;
    target.fill(0xC3);
    ASSERT_EQ(translatePassthruInitFW(kPort, 0, &fw, target.data()), 0u);
    for (const Row& r : rows()) {
      SCOPED_TRACE(testing::Message() << std::hex << m << " " << r.name);
      // The two iSNS server addresses, at 224 and 608, are read from the block but not written
      // back on any model.
      const bool read_only = r.at == 224 || r.at == 608;
      // Offset 550, the IPv6 traffic class, is the one extended row that older models write as
      // well.
      const bool written = !read_only && (!r.extended || extended || r.at == 550);
      const std::size_t n = r.width != 0 ? static_cast<std::size_t>(r.width) : r.run;
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = r.at + k;
        // 479 is 256 + 223, the last byte of the name.
        if (at == 479) continue;  // the name's terminator, below
        EXPECT_EQ(target[at], written ? source[at] : 0xC3) << "byte " << at;
      }
    }
    EXPECT_EQ(target[479], 0);
    // Each write also stores this number at 512, low byte first: 5A AD BE 11. The row table has no
    // entry for it.
    EXPECT_EQ(le(target, 512, 4), 0x11BEAD5Au);
    // Bytes no row names keep what the block held.
    for (std::size_t at : {1u, 12u, 90u, 210u, 511u, 700u, 767u}) EXPECT_EQ(target[at], 0xC3) << at;
  }
}

TEST_F(FwBlock, NamedExamples) {
  model(isdm::kModel4022);
  Block b{};
  b[80] = 10, b[81] = 0, b[82] = 0, b[83] = 5;
  // The tag word has its high byte first: 0x20, 0x01 reads as 0x2001 and goes back as the same two
  // bytes.
  b[84] = 0x20, b[85] = 0x01;
  INITFWISCSI fw{};
  translatePassthruInitFW(kPort, 1, &fw, b.data());
  EXPECT_EQ(std::vector<std::uint8_t>(fw.IPAddr.IPAddress, fw.IPAddr.IPAddress + 4),
            (std::vector<std::uint8_t>{0x0A, 0x00, 0x00, 0x05}));
  EXPECT_EQ(fw.IPAddr.Type, 0);
  EXPECT_EQ(fw.TCI, 0x2001);
  Block back{};
  translatePassthruInitFW(kPort, 0, &fw, back.data());
  EXPECT_EQ(back[84], 0x20);
  EXPECT_EQ(back[85], 0x01);

  // A 224-character name keeps 223 of them in the firmware.
  std::memset(fw.iSCSIName, 'n', 224);
  translatePassthruInitFW(kPort, 0, &fw, back.data());
  // The string ends at the first zero byte, so its length of 223 shows that the write replaced the
  // 224th character with the terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data() + 256)), std::string(223, 'n'));
}

TEST_F(FwBlock, AcbRowsAndTheAddressStateSwitch) {
  model(isdm::kModel8242);
  Block b = patterned();
  ACBISCSI acb;
  std::memset(&acb, 0xEE, sizeof acb);
  // Zero means ACB is supported, so the address state byte at 86 is converted.
  globalDevice[kPort].acbNotSupported = 0;
  translatePassthruACB(kPort, 1, &acb, b.data());
  EXPECT_EQ(acb.IPv4AddrState, b[86]);
  EXPECT_EQ(acb.TCPOptions, le(b, 50, 2));
  EXPECT_EQ(acb.TCI, be(b, 84, 2));
  EXPECT_EQ(acb.IPv6NDStaleTimeoutMSec, le(b, 600, 4));
  EXPECT_EQ(std::memcmp(acb.iSCSIName, b.data() + 256, 224), 0);
  EXPECT_EQ(std::memcmp(acb.IPv6Address1.IPAddress, b.data() + 576, 16), 0);

  // Without ACB support the state byte is left alone both ways.
  globalDevice[kPort].acbNotSupported = static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  // The block holds 0x5D at 86 (86 * 7 + 3 = 605, less 512), so a read that touched the state
  // would replace 0x42.
  acb.IPv4AddrState = 0x42;
  translatePassthruACB(kPort, 1, &acb, b.data());
  EXPECT_EQ(acb.IPv4AddrState, 0x42);
  Block out;
  out.fill(0xC3);
  translatePassthruACB(kPort, 0, &acb, out.data());
  EXPECT_EQ(out[86], 0xC3);
  // No row of the init-firmware record only, no read-only row.
  for (std::size_t at : {0u, 2u, 4u, 6u, 8u, 10u, 16u, 58u, 64u, 66u, 70u, 224u, 608u}) EXPECT_EQ(out[at], 0xC3) << at;
  // Unlike the init-firmware write, this one keeps all 224 name bytes. The last is 0x1C in the
  // pattern, not zero, so a terminator there would fail the compare.
  EXPECT_EQ(std::memcmp(out.data() + 256, acb.iSCSIName, 224), 0);
  EXPECT_EQ(le(out, 512, 4), 0x11BEAD5Au);
}

// An address that is not zero passes as it is. A zero address passes only with bit 0x200 in the
// TCP options, and the check then overwrites it with 0xFF: 4 bytes for type 0, 16 for type 1. Bit
// 0x100 does not count. The checks therefore change the record they are given.
TEST(AddressCheck, ZeroAddressNeedsDhcp) {
  struct Case {
    const char* what;
    std::uint8_t first;
    std::uint16_t type, tcp_options;
    SDMGT_STATUS rc;
    std::size_t filled;  // bytes set to 0xFF
  } cases[] = {
      {"address given", 10, 0, 0, 0, 0},
      {"zero without DHCP", 0, 0, 0, SDMGT_INV_INITFW_DATA, 0},
      {"zero with DHCP", 0, 0, 0x200, 0, 4},
      {"zero IPv6 with DHCP", 0, 1, 0x200, 0, 16},
      {"zero IPv6 without", 0, 1, 0x100, SDMGT_INV_INITFW_DATA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    INITFWISCSI fw{};
    fw.IPAddr.IPAddress[0] = c.first;
    fw.IPAddr.Type = c.type;
    fw.DeviceInfo.TCPOptions = c.tcp_options;
    ACBISCSI acb{};
    // Copied before either check runs, because zvutil_CheckInitFw may fill fw's address with 0xFF.
    acb.IPAddr = fw.IPAddr;
    acb.TCPOptions = c.tcp_options;
    EXPECT_EQ(zvutil_CheckInitFw(kPort, &fw), c.rc);
    EXPECT_EQ(zvutil_CheckACB(kPort, &acb), c.rc);
    std::size_t ff = 0;
    while (ff < 16 && fw.IPAddr.IPAddress[ff] == 0xFF) ++ff;
    EXPECT_EQ(ff, c.filled);
    // Both checks must leave the same 16 bytes, including those past the first 4 of an IPv4
    // address.
    EXPECT_EQ(std::memcmp(acb.IPAddr.IPAddress, fw.IPAddr.IPAddress, 16), 0);
  }
}

// The vendor id has its length at 212 and its text from 213; 11 characters end at 223, just before
// the iSNS address at 224. The alternate client id has its length at 244 and its text from 246; 10
// characters end at 255, just before the iSCSI name at 256.
TEST(BootDhcp, LengthsAreBoundedBothWays) {
  Block b{};
  // Read: a vendor length of 30 gives 11 characters, and the block keeps 11.
  b[52] = 0xC0, b[53] = 0x0F;  // 0x0FC0: every DHCP bit
  b[212] = 30;
  std::memset(b.data() + 213, 'v', 30);
  b[244] = 200;
  std::memset(b.data() + 246, 'a', 10);
  BOOTCODEDHCPISCSI d;
  // With 0xEE behind the ids, the string compares below hold only if the read adds its own
  // terminators.
  std::memset(&d, 0xEE, sizeof d);
  translatePassthruBootcodeDHCP(1, &d, b.data());
  EXPECT_EQ(d.VendorIDLength, 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.VendorID)), std::string(11, 'v'));
  // The read corrects the block as well as filling the record: the 30 set above is now 11.
  EXPECT_EQ(b[212], 11);
  EXPECT_EQ(d.AltClientIDLength, 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.AltClientID)), std::string(10, 'a'));
  // The block's length is one more than the number of characters, as it also covers the byte at
  // 245. 200 is cut to 10 characters and stored as 11.
  EXPECT_EQ(b[244], 11);
  // 0x0FC0 splits into 0x700 for this field, 0xC0 for the root path and 0x800, which says that an
  // alternate client id is present.
  EXPECT_EQ(d.UseRequireVIDLearnIQN, 0x700);
  EXPECT_EQ(d.UseRequireRootPath, 0xC0);

  // Without flag 0x800 the alternate client id is left as it was.
  b[53] = 0x07;
  d.AltClientIDLength = 0x55;
  translatePassthruBootcodeDHCP(1, &d, b.data());
  EXPECT_EQ(d.AltClientIDLength, 0x55);

  // Expected bytes of the block after a write. An alternate id of 3 characters is stored as length
  // 4 with 0 at 245. With no alternate id the length is 0, the byte at 245 is 1 and flag 0x800 is
  // off.
  struct Case {
    const char* what;
    std::uint8_t vendor_len, alt_len;
    std::uint8_t b212, b244, b245;
    std::size_t alt_copied;
    bool flag800;
  } cases[] = {
      {"alternate 15 is cut to 10", 5, 15, 5, 11, 0, 10, true},
      {"vendor 30 is cut to 11", 30, 3, 11, 4, 0, 3, true},
      {"none", 0, 0, 0, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block w;
    // The fill makes the flag word at 52 read 0x5A5A, which already has 0x800 and 0x200 set. The
    // case without ids passes only if the write clears bits as well as setting them.
    w.fill(0x5A);
    BOOTCODEDHCPISCSI in{};
    in.VendorIDLength = c.vendor_len;
    // Both id arrays are filled to their end, so a copy that went by the given length instead of
    // the limit would show in the block.
    std::memset(in.VendorID, 'V', sizeof in.VendorID);
    in.AltClientIDLength = c.alt_len;
    std::memset(in.AltClientID, 'A', sizeof in.AltClientID);
    in.UseRequireVIDLearnIQN = 0x300;
    in.UseRequireRootPath = 0x40;
    translatePassthruBootcodeDHCP(0, &in, w.data());
    EXPECT_EQ(w[212], c.b212);
    EXPECT_EQ(w[244], c.b244);
    EXPECT_EQ(w[245], c.b245);
    // Looks two bytes past the limit of 10, so an overrun into the name at 256 would be counted.
    std::size_t copied = 0;
    while (copied < 12 && w[246 + copied] == 'A') ++copied;
    EXPECT_EQ(copied, c.alt_copied);
    // The iSNS address after the vendor id is never reached.
    EXPECT_EQ(w[224], 0x5A);
    const std::uint16_t flags = static_cast<std::uint16_t>(w[52] | w[53] << 8);
    EXPECT_EQ((flags & 0x800) != 0, c.flag800);
    EXPECT_EQ(flags & 0xC0, 0x40);
    // The record asks for 0x300 in each case, but without a vendor id the write drops these bits.
    EXPECT_EQ(flags & 0x700, c.vendor_len != 0 ? 0x300 : 0);
    if (c.vendor_len == 0) {
      EXPECT_EQ(w[213], 0);
    }
    EXPECT_EQ(le(w, 512, 4), 0x11BEAD5Au);
  }
}

// The driver's record has its own offsets, unlike the firmware block's. Addresses take 20 bytes
// each from 8 on (8, 28, 48, 68), with the type 16 bytes in. The device information is the 64
// bytes from 508.
TEST(FwDefaults, TheDriverRecordConverts) {
  std::array<std::uint8_t, 576> d{};
  d[1] = 3;
  d[2] = 0x34, d[3] = 0x12;  // FWOptions
  d[4] = 0x78, d[5] = 0x56;  // addFWOptions
  d[8] = 192, d[9] = 168, d[10] = 1, d[11] = 9, d[12] = 0x77;  // IPv4: only 4 bytes count
  d[28] = 255, d[29] = 255, d[30] = 255, d[31] = 0;
  std::memset(d.data() + 48, 0xFE, 16);
  d[64] = 1;  // the gateway is IPv6
  d[68] = 8, d[69] = 8, d[70] = 4, d[71] = 4;
  std::memcpy(d.data() + 220, "alias", 5);
  // All 224 bytes are used, leaving no zero byte inside the name, so the record needs a terminator
  // after it for the compare below to end.
  std::memset(d.data() + 252, 'q', 224);
  d[508] = 0x21, d[510] = 0x40;  // deviceType, exeThrottle
  d[514] = 7, d[515] = 2;        // retries
  d[518] = 0x00, d[519] = 0x02;  // TCPOptions 0x200
  // 0x0CBC is 3260, stored low byte first.
  d[534] = 0xBC, d[535] = 0x0C;  // portNumber 3260
  d[538] = 99;                   // taskMngmntTimeout: replaced by 10
  std::memset(d.data() + 540, 't', 32);
  INITFWISCSI fw;
  std::memset(&fw, 0xEE, sizeof fw);
  zvutil_InitFwExtToSdm(d.data(), &fw);
  EXPECT_EQ(fw.Version, 3);
  EXPECT_EQ(fw.FWOptions, 0x1234);
  EXPECT_EQ(fw.addFWOptions, 0x5678);
  EXPECT_EQ(fw.IPAddr.Type, 0);
  // The fifth byte is still 0xEE and not 0x77: a type 0 address copies 4 bytes and leaves the rest
  // of the field alone.
  EXPECT_EQ(std::vector<std::uint8_t>(fw.IPAddr.IPAddress, fw.IPAddr.IPAddress + 5),
            (std::vector<std::uint8_t>{192, 168, 1, 9, 0xEE}));
  EXPECT_EQ(fw.SubnetMask.IPAddress[2], 255);
  EXPECT_EQ(fw.Gateway.Type, 1);
  // Type 1 copies all 16 bytes, so the last one arrives too.
  EXPECT_EQ(fw.Gateway.IPAddress[15], 0xFE);
  EXPECT_EQ(fw.PrimaryDNS.IPAddr.IPAddress[3], 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(fw.Alias), "alias");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fw.iSCSIName)), std::string(224, 'q'));
  EXPECT_EQ(fw.DeviceInfo.deviceType, 0x21);
  EXPECT_EQ(fw.DeviceInfo.exeThrottle, 0x40);
  EXPECT_EQ(fw.DeviceInfo.retryCount, 7);
  EXPECT_EQ(fw.DeviceInfo.retryDelay, 2);
  EXPECT_EQ(fw.DeviceInfo.TCPOptions, 0x200);
  EXPECT_EQ(fw.DeviceInfo.portNumber, 3260);
  EXPECT_EQ(fw.DeviceInfo.targetAddr[31], 't');
  EXPECT_EQ(fw.DeviceInfo.taskMngmntTimeout, 10);
  // 1500 appears nowhere in d; the conversion supplies it, as it does the timeout of 10.
  EXPECT_EQ(fw.EthernetMTU, 1500);
  EXPECT_EQ(fw.ZIO, 8);
  EXPECT_EQ(fw.TCPWindowScaleFactor, 0);
  // Fields the driver's record does not carry are left alone.
  EXPECT_EQ(fw.DeviceInfo.IPv6PortNumber, 0xEEEE);
  EXPECT_EQ(fw.SLPDAAddr.Type, 0xEEEE);

  // The device information goes back to the driver's places.
  std::array<std::uint8_t, 64> ext{};
  // Offsets here count from the start of the device information: retryCount was at 514 and 514 -
  // 508 = 6, portNumber at 534 gives 26, and the last byte of targetAddr at 571 gives 63. The
  // timeout goes back as 10, not the 99 the driver sent.
  zvutil_sdmToExtDeviceConversion(&fw.DeviceInfo, ext.data());
  EXPECT_EQ(ext[0], 0x21);
  EXPECT_EQ(ext[6], 7);
  EXPECT_EQ(ext[26], 0xBC);
  EXPECT_EQ(ext[30], 10);
  EXPECT_EQ(ext[63], 't');
}

TEST(VersionTexts, TrimCopyAndDetail) {
  char text[16];
  // 13 bytes are the 12 characters and their terminator; the x's after it stand for leftovers in
  // the buffer.
  std::memcpy(text, "4.01.02 beta", 13);
  std::memset(text + 13, 'x', 3);
  // Cuts the text at the space and clears everything up to the given size, even past the old
  // terminator. It returns that size, not the new length.
  EXPECT_EQ(zvutil_leftTrimVersionNumString(16, text), 16);
  EXPECT_STREQ(text, "4.01.02");
  for (int i = 7; i < 16; ++i) EXPECT_EQ(text[i], 0) << i;

  DRVR_PORTAL_ISCSI answer{};
  std::strcpy(answer.FWVersion, "5.04.01");
  std::strcpy(answer.Model, "model");
  HBAISCSIPORTAL portal{};
  zvutil_copyVersionInfoV2(&portal, answer);
  EXPECT_STREQ(portal.FWVersion, "5.04.01");
  // The answer has zeros outside its two texts, so the 4 here and the 2 below are set by the copy.
  EXPECT_EQ(portal.State, 4);
  EXPECT_EQ(portal.dhcpState, 2);
  // The model text is not carried over, although the answer has one.
  EXPECT_STREQ(portal.Model, "");

  INT_FW_DETAIL_INFO detail{};
  for (int i = 0; i < 4; ++i) detail.FWVersion[i] = static_cast<std::uint16_t>(i + 1);
  detail.Word64 = 0x640;
  for (int i = 0; i < 6; ++i) detail.Words72[i] = static_cast<std::uint16_t>(0x720 + i);
  INT_FW_INFO info{};
  // Set beforehand to show that the copy leaves this text alone.
  std::strcpy(info.FWText[1], "kept");
  zvutil_copyINT_FW_DETAIL_INFO_TO_INT_FW_INFO(&detail, &info);
  EXPECT_EQ(info.FWVersion[3], 4);
  EXPECT_EQ(info.FWWord56, 0x640);
  EXPECT_EQ(info.iSCSIVersionMajor, 0x720);
  EXPECT_EQ(info.iSCSIVersionMinor, 0x721);
  // Words72 is split up: words 0 and 1 are the iSCSI version, and the option ROM version follows,
  // so its index 3 is word 5, 0x725.
  EXPECT_EQ(info.OptRomVersion[3], 0x725);
  EXPECT_STREQ(info.FWText[1], "kept");
}

TEST_F(FwBlock, LibraryReadOfTheFlashBlockIsForGen2Only) {
  model(isdm::kModel4022);
  Block b;
  b.fill(0x11);
  // Refused before the mutex is asked for: no access set exists here.
  EXPECT_EQ(zvutil_GetInitFWFlashForDRVAPI(kPort, b.data()), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  // The refusal comes before anything is stored, so the caller's buffer keeps its fill.
  EXPECT_EQ(b[0], 0x11);
}

}  // namespace
