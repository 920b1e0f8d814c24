// The QoS configuration read from the driver and written into the port's QoS
// flash region, and a target port's iiDMA speed, on simulated hosts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "nvram/nvram_hosts.h"
#include "sdmapi.h"
#include "zv/bytes.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_reset.h"
#include "qos/zv_api_qos.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"
#include "zvsim/state.h"

namespace {

using namespace zvsim::fixtures;
using flashtest::FlashHost;
using nvramtest::flash_with_table;
using nvramtest::slice;
using zvsim::Channel;
using zvsim::DriverLog;
using zvsim::Faults;

// Buffers handed to a read start out full of this byte, so a byte the call leaves alone can be
// told from one it set to zero.
constexpr std::uint8_t kUntouched = 0xEE;
// The same port name twice: the text form configures the simulated remote port, the byte form
// below goes into the address passed to the API. Both must change together, or the lookups find no
// such port.
constexpr char kTarget[] = "21:00:02:5a:1e:77:00:01";
const std::uint8_t kTargetWwpn[8] = {0x21, 0x00, 0x02, 0x5a, 0x1e, 0x77, 0x00, 0x01};

// Where the 27xx fixture layout keeps the QoS records of functions 0 to 3.
struct QosRegion {
  std::uint8_t code;
  // The table is indexed by function number, so the order of its rows matters: function 2 has its
  // record at 0x240000. Neighbouring regions lie 0x8000 apart, which is also the size of each one.
  std::uint32_t at;
} const kQosRegions[] = {{0x87, 0x230000}, {0x88, 0x238000}, {0x3c, 0x240000}, {0x3d, 0x248000}};
constexpr std::uint32_t kQosRegionSize = 0x8000;

// A configuration of n entries (type, value and name differ per entry).
std::vector<std::uint8_t> config(std::uint16_t n, std::uint16_t room = 0) {
  // A 4-byte header comes first, then 32 bytes per entry, with space for at least one entry even
  // when n is 0. config(3) therefore gives 4 + 96 = 100 bytes.
  std::vector<std::uint8_t> mem(4 + 32 * std::max<std::size_t>({n, room, 1}), 0);
  auto* q = reinterpret_cast<SDM_QOS_CONFIG*>(mem.data());
  q->NumEntries = n;
  for (std::uint16_t i = 0; i < n; ++i) {
    SDM_QOS_ENTRY e{};
    // Types alternate 1, 2, 1 while values count up 10, 11, 12, so a swapped field or a shifted
    // entry shows up in the comparison.
    e.Type = static_cast<std::uint8_t>(i % 2 + 1);
    e.Val = static_cast<std::uint8_t>(10 + i);
    e.Status = 0x55;  // not stored
    // Name bytes rise from 0x20 + i: entry 1 carries 0x21 to 0x28.
    for (std::uint8_t b = 0; b < 8; ++b) e.WWPN[b] = static_cast<std::uint8_t>(0x20 + i + b);
    // Entries are placed by byte offset, which relies on SDM_QOS_ENTRY being exactly 32 bytes.
    // Entry 2 lands at 4 + 64 = 68.
    std::memcpy(mem.data() + 4 + 32 * i, &e, sizeof e);
  }
  return mem;
}

// The result points into the vector's own storage, so it is good only while the vector lives and
// is not resized.
SDM_QOS_CONFIG* as_config(std::vector<std::uint8_t>& mem) { return reinterpret_cast<SDM_QOS_CONFIG*>(mem.data()); }

HostDescription quad(const std::string& image) { return flashtest::quad_2071(image); }

// Puts a four-function host on a flash image that carries a region table. Tests that need a
// different table pass their own region list; the rest get the fixture layout.
class Qos : public FlashHost {
 protected:
  void use_27xx(const std::vector<FltRegion>& regions = flashtest::regions_27xx()) {
    use(quad(image_file(flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, regions))));
  }
};

// All four functions write into the same flash, one after another, and each is checked at its own
// region's offset.
TEST_F(Qos, ARecordOfThreeEntriesIsWrittenSealedAndReloadedInTheRegionOfThePortsFunction) {
  use_27xx();
  for (std::uint32_t fn = 0; fn < 4; ++fn) {
    // Without this the reset list would still hold the earlier functions' entries, and the
    // comparison with a single reset below would fail.
    DriverLog::clear();
    std::vector<std::uint8_t> mem = config(3);
    ASSERT_EQ(SDSetQoS(open(fn), as_config(mem)), SDMGT_NONE) << fn;
    // 112 is the 16-byte header plus three entries of 32 bytes.
    const Bytes rec = slice(flash(), kQosRegions[fn].at, 112);
    zv::Reader r(rec);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data()), 4), "ZQOS") << fn;
    // The reader walks the header in order: signature at 0, version at 4, length at 6, entry count
    // at 10, entry size at 12. The two bytes at 8 are stepped over without a check of their own.
    r.skip(4);
    EXPECT_EQ(r.u16le(), 1) << "version";
    EXPECT_EQ(r.u16le(), 112) << "length";
    r.skip(2);
    EXPECT_EQ(r.u16le(), 3) << "entries";
    EXPECT_EQ(r.u16le(), 32) << "entry size";
    // The sum runs over header and entries together and has to come out as zero, so a change to
    // either without resealing the record fails here.
    EXPECT_EQ(zv::fcdrv::word_sum16(rec), 0) << "function " << fn;
    for (std::size_t i = 0; i < 3; ++i) {
      // Stored entries start at 16, 48 and 80. The last one should hold value 12, type 1 and a
      // name that begins with 0x22.
      const std::size_t e = 16 + 32 * i;
      EXPECT_EQ(rec[e + 2], 10 + i) << "value before type";
      EXPECT_EQ(rec[e + 3], i % 2 + 1);
      EXPECT_EQ(rec[e + 16], 0x20 + i) << "the name at 16";
      // The 12 bytes between type and name must be zero; the 0x55 status that config() put into
      // each entry would show here if it were copied.
      EXPECT_EQ(slice(rec, e + 4, 12), Bytes(12, 0)) << "no status stored";
    }
    // 0xFF is the state of erased flash, so the write has to stop at the record's end and not pad
    // the region.
    EXPECT_EQ(flash()[kQosRegions[fn].at + 112], 0xFF) << "nothing past the record";
    // Exactly one reset is expected, carrying the number of the port just written: 30 for function
    // 0, 33 for function 3.
    EXPECT_EQ(DriverLog::resets(), (std::vector<zvsim::ResetCall>{{30 + fn, 5}})) << "the driver reloads";
  }
}

// An empty configuration is a valid request to set. Its stored length is the whole region, 0x8000,
// not the 16 bytes of the header, and the zeros reach to the region's end where a record with
// entries leaves 0xFF behind it.
TEST_F(Qos, NoEntriesFillsTheWholeRegionWithAHeaderAndZeros) {
  use_27xx();
  std::vector<std::uint8_t> mem = config(0);
  ASSERT_EQ(SDSetQoS(open(0), as_config(mem)), SDMGT_NONE);
  const Bytes rec = slice(flash(), 0x230000, kQosRegionSize);
  std::uint16_t length = 0;
  // The length field sits at offset 6, the same place as in a record with entries.
  zv::read_u16_le(rec, 6, length);
  EXPECT_EQ(length, kQosRegionSize);
  EXPECT_EQ(zv::fcdrv::word_sum16(rec), 0);
  EXPECT_EQ(slice(rec, 16, kQosRegionSize - 16), Bytes(kQosRegionSize - 16, 0));
}

// The fixture layout with the first function's QoS region changed, or gone.
std::vector<FltRegion> with_region_87(std::optional<FltRegion> region) {
  std::vector<FltRegion> out;
  for (const FltRegion& r : flashtest::regions_27xx())
    if (r.code != 0x87) out.push_back(r);
  // A replacement goes to the end of the list, so the table's order differs from the fixture's;
  // with nullopt the code is absent altogether.
  if (region) out.push_back(*region);
  return out;
}

TEST_F(Qos, RefusalsLeaveFlashAndTheDriverAlone) {
  struct Case {
    const char* what;
    std::optional<FltRegion> region;
    std::uint16_t entries;
    // Set and get have separate answers because they need different things. Two entries take 16 +
    // 64 = 80 bytes, more than the 0x40 bytes of the last case's region, so the set is refused;
    // the read has no record to fit there and succeeds. A missing or read-only region stops both.
    SDMGT_STATUS set_rc, get_rc;
  } cases[] = {
      {"region missing", std::nullopt, 1, SDMGT_REGION_NOT_FOUND, SDMGT_REGION_NOT_FOUND},
      {"read-only region", FltRegion::region(0x87, 0x230000, 0x8000, kFltReadOnly), 1, SDMGT_COMMAND_NOT_SUPPORTED,
       SDMGT_COMMAND_NOT_SUPPORTED},
      {"record longer than the region", FltRegion::region(0x87, 0x230000, 0x40), 2, SDMGT_OPT_ROM_SIZE_TOO_BIG,
       SDMGT_NONE},
  };
  for (const Case& c : cases) {
    // Each case's table goes into a fresh flash.
    if (host_) std::filesystem::remove(zvsim::flash_path(zvsim::current_host()->adapters.at(0)));
    use_27xx(with_region_87(c.region));
    // Taken after the host is set up, so the comparison is with the image that already holds this
    // case's table.
    const Bytes before = flash();
    std::vector<std::uint8_t> mem = config(c.entries);
    // The set goes first because the read may overwrite the configuration in mem.
    EXPECT_EQ(SDSetQoS(open(0), as_config(mem)), c.set_rc) << c.what;
    EXPECT_EQ(SDGetQoS(open(0), as_config(mem)), c.get_rc) << c.what;
    EXPECT_TRUE(flash() == before) << c.what;
    EXPECT_TRUE(DriverLog::resets().empty()) << c.what;
  }
}

TEST_F(Qos, OtherChipsVirtualPortsAndBadArgumentsAreRefusedBeforeFlash) {
  // This flash is blank, with no region table in it. The refusal has to come from the device id,
  // as the empty flash log below confirms.
  use(flashtest::single_25xx(image_file(Bytes(0x200000, 0xFF))));
  std::vector<std::uint8_t> mem = config(1);
  EXPECT_EQ(SDSetQoS(open(0), as_config(mem)), SDMGT_COMMAND_NOT_SUPPORTED) << "0x2532";
  EXPECT_EQ(SDGetQoS(open(0), as_config(mem)), SDMGT_COMMAND_NOT_SUPPORTED) << "0x2532";
  EXPECT_TRUE(DriverLog::flash().empty());

  HostDescription d = quad(image_file(flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, flashtest::regions_27xx())));
  // The virtual port follows the four physical functions, so it is opened with index 4.
  d.virtual_port(VirtualPort("q0", "28:00:02:5a:1e:00:00:09", "29:00:02:5a:1e:00:00:09").host_no(39));
  use(d);
  EXPECT_EQ(SDSetQoS(open(4), as_config(mem)), SDMGT_COMMAND_NOT_SUPPORTED) << "virtual port";
  EXPECT_EQ(SDSetQoS(99, as_config(mem)), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(SDSetQoS(open(0), nullptr), SDMGT_INVALID_PARAMETER);
  // Zero entries is legal for a set but leaves a read no room to answer. Handle 99 is bad as well,
  // so getting the parameter error and not SDMGT_DEV_NOT_FOUND shows which check runs first.
  as_config(mem)->NumEntries = 0;
  EXPECT_EQ(SDGetQoS(99, as_config(mem)), SDMGT_INVALID_PARAMETER) << "no room: refused before the handle";
  EXPECT_TRUE(DriverLog::flash().empty());
}

TEST_F(Qos, ReadGivesTheDriversEntriesOrTheCountItNeeds) {
  // These two entries are what the simulated driver reports for the port; both reads below are
  // measured against them.
  Json entries = Json::array({Json{{"type", 1}, {"val", 3}, {"status", 1}, {"wwpn", "29:00:02:5a:1e:00:00:10"}},
                              Json{{"type", 2}, {"val", 40}, {"status", 2}, {"wwpn", "29:00:02:5a:1e:00:00:11"}}});
  Adapter a("SN2271", "ZV2772");
  a.device(0x2271).pci("0000:41:00").flash_size(0x400000).flash_image(
      image_file(flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, flashtest::regions_27xx())));
  a.add(Function::fc("p0", "20:00:02:5a:1e:00:00:01", "21:00:02:5a:1e:00:00:01")
            .set("qos", Json{{"vendor", 1}, {"entries", entries}}));
  HostDescription d;
  d.add(a).fc_port("p0", 30);
  use(d);

  // Room for four entries, 132 bytes, twice what the driver has, so that writing past the answer
  // can be seen.
  std::vector<std::uint8_t> mem(4 + 32 * 4, kUntouched);
  // One slot is offered for two entries. The call is expected to fail and to put the needed count,
  // 2, into NumEntries, so a caller can enlarge the buffer and try again.
  as_config(mem)->NumEntries = 1;
  EXPECT_EQ(SDGetQoS(open(0), as_config(mem)), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(as_config(mem)->NumEntries, 2);
  // The slice starts right after the 2-byte count, so the rest of the header is covered too.
  EXPECT_EQ(slice(mem, 2, mem.size() - 2), Bytes(mem.size() - 2, kUntouched)) << "entries untouched";

  as_config(mem)->NumEntries = 4;
  ASSERT_EQ(SDGetQoS(open(0), as_config(mem)), SDMGT_NONE);
  // On success NumEntries changes from the room offered, 4, to the number of entries returned.
  EXPECT_EQ(as_config(mem)->NumEntries, 2);
  EXPECT_EQ(as_config(mem)->QoSVendor, SDMGT_QOS_VENDOR_HP);
  SDM_QOS_ENTRY e[2];
  std::memcpy(e, mem.data() + 4, sizeof e);
  EXPECT_EQ(e[0].Type, 1);
  EXPECT_EQ(e[0].Val, 3);
  // The driver's status 1 maps to this constant and its status 2, in the second entry, to
  // SDMGT_QOS_STATUS_NO_CONFIG.
  EXPECT_EQ(e[0].Status, SDMGT_QOS_STATUS_ACTIVE);
  EXPECT_EQ(e[0].WWPN[7], 0x10);
  EXPECT_EQ(e[0].Reserved, kUntouched) << "reserved fields are not written";
  EXPECT_EQ(e[1].Type, 2);
  EXPECT_EQ(e[1].Val, 40);
  EXPECT_EQ(e[1].Status, SDMGT_QOS_STATUS_NO_CONFIG);
  // Two entries end at 4 + 64 = 68; the two unused slots behind them keep their fill.
  EXPECT_EQ(slice(mem, 4 + 64, 64), Bytes(64, kUntouched)) << "the room past the answer";
}

// ---- iiDMA ----------------------------------------------------------------

class Idma : public FlashHost {
 protected:
  void SetUp() override {
    FlashHost::SetUp();
    HostDescription d = flashtest::pair_2432();
    // The second remote port reports a speed of 3, which is none of the accepted codes; a later
    // test reads it back.
    d.remote_port(0, RemotePort("20:00:02:5a:1e:77:00:01", kTarget))
        .remote_port(0, RemotePort("20:00:02:5a:1e:77:00:02", "21:00:02:5a:1e:77:00:02").set("iidma_speed", 3));
    use(d);
    handle_ = open(0);
  }
  // Builds an address by port name, type 2, unless told otherwise. The array reference makes the
  // compiler reject a name that is not exactly 8 bytes, which the copy below depends on.
  static DESTINATIONADDRESS target(const std::uint8_t (&wwpn)[8] = kTargetWwpn, std::uint16_t type = 2) {
    DESTINATIONADDRESS a{};
    a.AddressType = type;
    std::memcpy(a.AddressUsing.PortWWN, wwpn, 8);
    return a;
  }
  int handle_ = 0;
};

TEST_F(Idma, EverySpeedCodeRoundTrips) {
  for (std::uint32_t speed : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x16u, 0x32u}) {
    DESTINATIONADDRESS a = target();
    ASSERT_EQ(SDSetTargetIDMALinkSpeed(handle_, 0, 1, &a, speed), SDMGT_NONE) << speed;
    // Zero is not a valid code, so a read that reports success without storing anything fails the
    // comparison.
    std::uint32_t got = 0;
    EXPECT_EQ(SDGetTargetIDMALinkSpeed(handle_, 0, &a, &got), SDMGT_NONE) << speed;
    EXPECT_EQ(got, speed);
  }
}

TEST_F(Idma, WrongCodesAddressesAndChipsAreRefusedWithoutADriverCall) {
  DESTINATIONADDRESS a = target();
  // Decimal 16 is the code 0x10 (10 Gbit/s); 0x10016 must not pass as 0x16.
  for (std::uint32_t wrong : {3u, 0u, 0x20u, 0x64u, 0x10016u}) {
    EXPECT_EQ(SDSetTargetIDMALinkSpeed(handle_, 0, 1, &a, wrong), SDMGT_INVALID_PARAMETER) << wrong;
  }
  // Mode 0 asks the driver to read, and only 16 bits of a mode reach it: a
  // set in such a mode would change nothing and answer success.
  for (std::uint32_t mode : {0u, 0x10000u, 0x10001u, 0xFFFFFFFFu}) {
    EXPECT_EQ(SDSetTargetIDMALinkSpeed(handle_, 0, mode, &a, 0x8), SDMGT_INVALID_PARAMETER) << mode;
  }
  // The name is that of a known port and only the address type differs, so the refusal can come
  // from nothing but the type.
  DESTINATIONADDRESS by_node = target(kTargetWwpn, 1);
  std::uint32_t speed = 0;
  EXPECT_EQ(SDGetTargetIDMALinkSpeed(handle_, 0, &by_node, &speed), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDSetTargetIDMALinkSpeed(handle_, 0, 1, &by_node, 0x8), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetTargetIDMALinkSpeed(handle_, 0, nullptr, &speed), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetTargetIDMALinkSpeed(handle_, 0, &a, nullptr), SDMGT_INVALID_PARAMETER);
  // The count has to be taken here: the unknown name further down does reach the driver, and its
  // status 9 is what becomes SDMGT_DEV_NOT_FOUND.
  EXPECT_EQ(Faults::calls(Channel::fc, 51), 0u);

  EXPECT_EQ(SDGetTargetIDMALinkSpeed(99, 0, &a, &speed), SDMGT_DEV_NOT_FOUND);
  const std::uint8_t stranger[8] = {0x21, 0, 2, 0x5a, 0x1e, 0x77, 0, 9};
  DESTINATIONADDRESS unknown = target(stranger);
  EXPECT_EQ(SDGetTargetIDMALinkSpeed(handle_, 0, &unknown, &speed), SDMGT_DEV_NOT_FOUND) << "driver status 9";
}

TEST_F(Idma, AnAnswerThatIsNoSpeedCodeLeavesTheCallersValue) {
  const std::uint8_t odd[8] = {0x21, 0x00, 0x02, 0x5a, 0x1e, 0x77, 0x00, 0x02};
  DESTINATIONADDRESS a = target(odd);
  // The port answers 3, so the call succeeds and yet stores nothing. A caller has to preset the
  // variable to notice that no speed was reported.
  std::uint32_t speed = 0xAB;
  EXPECT_EQ(SDGetTargetIDMALinkSpeed(handle_, 0, &a, &speed), SDMGT_NONE);
  EXPECT_EQ(speed, 0xABu);
}

TEST_F(Idma, ConvergedChipsOfTheOtherFamilyAreNotServed) {
  // This replaces the host from SetUp, so the calls below open port 0 again and do not use
  // handle_.
  use(flashtest::cna_8021(image_file(flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, flashtest::regions_82xx()))));
  DESTINATIONADDRESS a = target();
  std::uint32_t speed = 0;
  EXPECT_EQ(SDGetTargetIDMALinkSpeed(open(0), 0, &a, &speed), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDSetTargetIDMALinkSpeed(open(0), 0, 1, &a, 0x8), SDMGT_COMMAND_NOT_SUPPORTED);
}

}  // namespace
