// VPD read and written through the driver or read from the function's
// flash region, the transceiver and other I2C devices in pieces of 64
// bytes, and the VPD keyword lookup.
#include <gtest/gtest.h>

#include <numeric>

#include "nvram/nvram_hosts.h"
#include "sdmapi.h"
#include "flash/zv_api_flash.h"
#include "nvram/zv_api_vpd.h"
#include "debug/zv_err.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"
#include "zvsim/transceiver.h"

namespace {

using namespace nvramtest;
using namespace zvsim::fixtures;

// Buffers are filled with this before a call, so that bytes the call must leave alone can be
// compared with it afterwards.
constexpr std::uint8_t kUntouched = 0xEE;

// Bytes that tell every position and every source apart.
Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  // The step of 7 shares no factor with 256, so 256 positions in a row all differ, and i >> 8
  // moves each further block of 256 on by one. With seed 0x14, position 0 holds 0x14 and position
  // 256 holds 0x15, so data read one block off does not match.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// The images differ only in the SN value, so a test can tell which port's VPD it got by the serial
// it passed in.
VpdImage vpd_of(const std::string& serial) {
  VpdImage v;
  v.id = "ZV2562 Fibre Channel Adapter";
  v.read_only = {VpdKeyword::text("PN", "ZV2562-01"), VpdKeyword::text("SN", serial)};
  v.read_write = {VpdKeyword::text("V9", "spare")};
  return v;
}

// Fixture with two kinds of adapter. plan_25xx gives one whose VPD goes through the driver,
// plan_flash one whose VPD lies in a flash region. A test passes the plan to use() and then opens
// ports by index.
class Vpd : public MemoryHost {
 protected:
  // Fills v0_, a0_ and a2_ as well as the plan, and the tests take their expected bytes from these
  // members, so it must run before they are compared with anything.
  AdapterPlan plan_25xx() {
    v0_ = vpd_of("SN0").bytes();
    a0_ = pattern(256, 0xA0);
    a2_ = pattern(256, 0x2A);
    AdapterPlan s;
    s.device = 0x2532;
    // Only port 0 is given contents of its own; port 1 names no files.
    s.ports = {{0, "", file(v0_, "v0"), file(a0_, "a0"), file(a2_, "a2")}, {1, "", "", "", ""}};
    return s;
  }
  // A flash-VPD chip whose regions hold patterns seeded with their codes.
  AdapterPlan plan_flash(std::uint16_t device, std::vector<unsigned> functions, std::vector<FltRegion> regions) {
    // A 4 MiB image that already holds the layout table built from the same regions, so the table
    // and the patterns written below agree on every start and size.
    Bytes flash = flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, regions);
    for (const FltRegion& r : regions) {
      // This region keeps what flash_with_table put there; a pattern would overwrite it.
      if (r.code == 0x1c) continue;
      // The code is the seed, so the first byte of a region names it: region 0x14 starts with 0x14
      // and region 0x16 with 0x16. A read from the wrong region therefore fails the comparison.
      const Bytes p = pattern(r.size, r.code);
      std::copy(p.begin(), p.end(), flash.begin() + r.start);
    }
    return flash_plan(device, functions, flash);
  }
  // What port 0 was given by plan_25xx: 512 bytes of VPD and two transceiver pages of 256 bytes.
  Bytes v0_, a0_, a2_;
};

TEST_F(Vpd, TheDriverGivesTheVpdOfTheOlderChips) {
  use(adapter_host(plan_25xx()));
  const int h = open(0);
  // Longer than the 512-byte VPD, which leaves 88 bytes at the end to show a copy that goes too
  // far.
  Bytes buf(600, kUntouched);
  std::uint32_t size = 128;
  ASSERT_EQ(SDGetVpd(h, 0, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(size, 128u) << "the size is not changed";
  EXPECT_EQ(slice(buf, 0, 128), slice(v0_, 0, 128));
  EXPECT_EQ(slice(buf, 128, 472), Bytes(472, kUntouched));
  size = 600;
  ASSERT_EQ(SDGetVpd(h, 0, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(slice(buf, 0, 512), v0_) << "the driver answers its 512 bytes";
  EXPECT_EQ(slice(buf, 512, 88), Bytes(88, kUntouched));

  // The first two driver reads answer busy and the third succeeds. The waiting is read from the
  // test's clock: 2 pauses of 20000 ms give 40000.
  zvsim::Faults::set(zvsim::Channel::fc, 25, {2, {}, {}, 0});
  // Without the refill the bytes of the read before would satisfy the comparison even if this call
  // copied nothing.
  std::fill(buf.begin(), buf.end(), kUntouched);
  ASSERT_EQ(SDGetVpd(h, 0, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(slice(buf, 0, 512), v0_);
  EXPECT_EQ(clock_.monotonic_ms(), 40000u) << "busy twice: two pauses of 20 seconds";
}

TEST_F(Vpd, FlashChipsReadTheRegionOfTheirFunction) {
  use(adapter_host(plan_flash(0x2271, {0, 1, 2, 3, 5}, regions_27xx())));
  // Indexed by port, not by function number. The ports are functions 0, 1, 2, 3 and 5, so the last
  // entry belongs to function 5, which shares region 0x14 with function 0.
  const std::uint8_t expected[] = {0x14, 0x16, 0xd4, 0xd6, 0x14};
  for (std::uint32_t i = 0; i < std::size(expected); ++i) {
    Bytes buf(512, 0);
    std::uint32_t size = 512;
    ASSERT_EQ(SDGetVpd(open(i), 0, buf.data(), &size), SDMGT_NONE) << "port " << i;
    EXPECT_EQ(buf, pattern(512, expected[i])) << "port " << i;
  }
  // The same data could have come through the driver, so the count of its VPD reads proves that
  // the flash was the source.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 25), 0u);
}

TEST_F(Vpd, AConvergedChipsVpdIs1024BytesOfALargerRegion) {
  // The region has 4096 bytes and the caller asks for 3000, so neither of these limits explains an
  // answer of 1024; the limit is the chip's VPD size. The other 1976 bytes of the buffer stay as
  // they were.
  use(adapter_host(plan_flash(0x8031, {0}, {FltRegion::region(0x81, 0x100000, 0x1000)})));
  Bytes buf(3000, kUntouched);
  std::uint32_t size = 3000;
  ASSERT_EQ(SDGetVpd(open(0), 0, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(slice(buf, 0, 1024), pattern(1024, 0x81));
  EXPECT_EQ(slice(buf, 1024, 1976), Bytes(1976, kUntouched)) << "never more than the VPD";
}

TEST_F(Vpd, ARegionShorterThanTheVpdIsReadWholeAndTheRestReadsAsZeros) {
  std::vector<FltRegion> regions = regions_27xx();
  // Cuts function 0's region to 256 bytes at its old start, half of the 512 bytes this chip's VPD
  // has.
  for (FltRegion& r : regions)
    if (r.code == 0x14) r = FltRegion::region(r.code, r.start, 0x100, r.attributes);
  use(adapter_host(plan_flash(0x2271, {0}, regions)));
  const int h = open(0);
  // Asked for 600, the answer is 256 bytes from the region, 256 zeros up to the VPD's 512, and 88
  // bytes untouched. Asked for 300, it is 256 and 44 zeros. Asked for 100, the region covers it
  // all and no zeros follow.
  const struct {
    std::uint32_t size;
    std::size_t zeros;  // after the region's bytes
  } cases[] = {{600, 0x100}, {300, 44}, {100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The log gathers reads across calls, so it is emptied to leave just this case's read in it.
    zvsim::DriverLog::clear();
    Bytes buf(600, kUntouched);
    std::uint32_t size = c.size;
    ASSERT_EQ(SDGetVpd(h, 0, buf.data(), &size), SDMGT_NONE);
    const std::vector<zvsim::FlashCall> reads = zvsim::DriverLog::flash();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_FALSE(reads[0].write);
    EXPECT_EQ(reads[0].start, small_region_at(0x14));
    // The length is that of the region and not of the request: the case of 100 bytes also reads
    // all 256 and gets the first 100.
    EXPECT_EQ(reads[0].region_len, 0x100u) << "nothing past the region";
    const std::size_t region = std::min<std::size_t>(c.size, 0x100);
    EXPECT_EQ(slice(buf, 0, region), slice(pattern(0x100, 0x14), 0, region));
    EXPECT_EQ(slice(buf, region, c.zeros), Bytes(c.zeros, 0));
    const std::size_t end = region + c.zeros;
    EXPECT_EQ(slice(buf, end, buf.size() - end), Bytes(buf.size() - end, kUntouched)) << "nothing past the VPD";
  }
}

TEST_F(Vpd, ReadRefusals) {
  // Region 0xd6 is the one function 3 needs, so port 3 is a known port on a supported chip and
  // fails only for want of its region.
  HostDescription d = adapter_host(plan_flash(0x2071, {0, 1, 2, 3}, regions_27xx_without(0xd6)));
  // Adds a port that comes after the four flash functions and is opened as index 4.
  use(d.add(other_interface_adapter()).fc_port("x0", 90));
  Bytes buf(512, kUntouched);
  // A size of zero is a different case from a missing size pointer, so it needs a variable of its
  // own.
  std::uint32_t size = 512, zero = 0;
  const struct {
    int device;
    std::uint8_t* buffer;
    std::uint32_t* size;
    SDMGT_STATUS want;
    const char* fault;
  } cases[] = {
      {open(0), nullptr, &size, SDMGT_INVALID_PARAMETER, "no buffer"},
      {open(0), buf.data(), nullptr, SDMGT_INVALID_PARAMETER, "no size"},
      {open(0), buf.data(), &zero, SDMGT_INVALID_PARAMETER, "size 0"},
      {77, buf.data(), &size, SDMGT_DEV_NOT_FOUND, "a handle no port has"},
      {open(3), buf.data(), &size, SDMGT_INVALID_PARAMETER, "the function's region is not in the layout"},
      {open(4), buf.data(), &size, SDMGT_COMMAND_NOT_SUPPORTED, "a port without a hardware record"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SDGetVpd(c.device, 0, c.buffer, c.size), c.want) << c.fault;
    // The buffer is shared by the cases and not refilled, so a refusal that wrote to it would show
    // here.
    EXPECT_EQ(buf, Bytes(512, kUntouched)) << c.fault;
  }
}

TEST_F(Vpd, OnlyTheDriverVpdIsWrittenHere) {
  HostDescription d = adapter_host(plan_25xx());
  // The virtual port is listed after the adapter's two physical ports, hence open(2) below.
  d.virtual_port(VirtualPort("f0", "28:00:02:5a:1e:00:01:09", "29:00:02:5a:1e:00:01:09").host_no(79));
  use(d);
  Bytes v = vpd_of("SN9").bytes();
  std::uint32_t size = 512;
  ASSERT_EQ(SDUpdateVpd(open(1), 0, v.data(), &size), SDMGT_NONE);
  EXPECT_EQ(memory(1, zvsim::Memory::vpd), v);
  // Port 0 is on the same adapter, and its old VPD shows that the write went to the port that was
  // opened.
  EXPECT_EQ(memory(0, zvsim::Memory::vpd), v0_);

  // One byte over the limit, with the buffer grown to match, so that the size alone is the reason
  // for the first refusal.
  v.resize(513, 0);
  size = 513;
  EXPECT_EQ(SDUpdateVpd(open(1), 0, v.data(), &size), SDMGT_INVALID_PARAMETER) << "more than 512 bytes";
  EXPECT_EQ(SDUpdateVpd(open(2), 0, v.data(), &size), SDMGT_COMMAND_NOT_SUPPORTED) << "a virtual port";
  // The one call counted is the successful write to port 1.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 26), 1u) << "neither reached the driver";

  use(adapter_host(plan_flash(0x2071, {0}, regions_27xx())));
  // Back to a size that was accepted above, so the refusal comes from the kind of chip and not
  // from the length.
  size = 512;
  EXPECT_EQ(SDUpdateVpd(open(0), 0, v.data(), &size), SDMGT_COMMAND_NOT_SUPPORTED) << "a flash-VPD chip";
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 26), 0u);
  EXPECT_EQ(flash_writes(), 0u);
}

TEST_F(Vpd, TransceiverReadsGoInPiecesOf64) {
  use(adapter_host(plan_25xx()));
  const int h = open(0);
  Bytes buf(256, kUntouched);
  ASSERT_EQ(SDReadSFPData(h, 0, 0xA0, buf.data(), 200, 0x10, 0, nullptr), SDMGT_NONE);
  EXPECT_EQ(slice(buf, 0, 200), slice(a0_, 0x10, 200));
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 29), 4u) << "64, 64, 64 and 8 bytes";

  std::fill(buf.begin(), buf.end(), kUntouched);
  // Two pieces succeed and the third fails, so 2 * 64 = 128 bytes arrive. The count goes from the
  // 4 calls of the first read to 4 + 3 = 7; the fourth piece is not tried.
  zvsim::Faults::set(zvsim::Channel::fc, 29, {0, EXT_STATUS_ERR, {}, 2});
  EXPECT_EQ(SDReadSFPData(h, 0, 0xA2, buf.data(), 200, 0, 0, nullptr), SDXlateSDMErr(EXT_STATUS_ERR, 0));
  EXPECT_EQ(slice(buf, 0, 128), slice(a2_, 0, 128)) << "the pieces before the failed one stay read";
  EXPECT_EQ(slice(buf, 128, 128), Bytes(128, kUntouched));
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 29), 7u) << "the transfer ends at the failed piece";

  // Clears the failure set above, so the results below come from the argument checks.
  zvsim::Faults::reset();
  // 0x120 is 288 bytes from offset 0, which is 32 more than the page, and the buffer, can hold.
  EXPECT_EQ(SDReadSFPData(h, 0, 0xA0, buf.data(), 0x120, 0, 0, nullptr), SDMGT_INVALID_PARAMETER)
      << "beyond the 256-byte page";
  EXPECT_EQ(SDReadSFPData(h, 0, 0xA0, nullptr, 16, 0, 0, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDReadSFPData(h + 10, 0, 0xA0, buf.data(), 16, 0, 0, nullptr), SDMGT_DEV_NOT_FOUND);
}

TEST_F(Vpd, TransceiverWritesReachTheDevice) {
  use(adapter_host(plan_25xx()));
  const Bytes data = pattern(100, 0x55);
  // 100 bytes at 0x80 fill offsets 128 to 227 and go out as pieces of 64 and 36, the two calls
  // counted below.
  ASSERT_EQ(SDWriteSFPData(open(0), 0, 0xA2, data.data(), 100, 0x80, 0, nullptr), SDMGT_NONE);
  Bytes expected = a2_;
  std::copy(data.begin(), data.end(), expected.begin() + 0x80);
  // Comparing the whole page also shows that the bytes on both sides of the written range were
  // kept.
  EXPECT_EQ(memory(0, zvsim::Memory::sfp_a2), expected);
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 29), 2u);
  EXPECT_EQ(SDWriteSFPData(open(0), 0, 0xA2, nullptr, 100, 0, 0, nullptr), SDMGT_INVALID_PARAMETER);
}

// The driver moves 16-bit lengths at 16-bit offsets: a size past that
// would be cut to its low bits (0x10040 bytes written as 0x40) and a
// transfer past the top address would wrap round to the device's first
// bytes. Both are refused before the driver is asked.
TEST_F(Vpd, TransceiverTransfersTheDriverCannotCarryWholeAreRefused) {
  use(adapter_host(plan_25xx()));
  const int h = open(0);
  struct Case {
    std::uint16_t address;
    std::uint32_t size;
  };
  // The first three sizes do not fit in 16 bits. The last two do, but their ends do not: 0xFFF0 +
  // 0x20 is 0x10010 and 0xFFFF + 2 is 0x10001, both past the last address.
  const Case cases[] = {{0x80, 0x10040}, {0, 0x10000}, {0, 0xFFFFFFFF}, {0xFFF0, 0x20}, {0xFFFF, 2}};
  Bytes buf(0x10040, kUntouched);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.address << " + " << c.size);
    // The count runs on through the loop, so each case is measured against its own start.
    const std::uint64_t before = zvsim::Faults::calls(zvsim::Channel::fc, 29);
    EXPECT_EQ(SDWriteSFPData(h, 0, 0xA2, buf.data(), c.size, c.address, 0, nullptr), SDMGT_INVALID_PARAMETER);
    EXPECT_EQ(SDReadSFPData(h, 0, 0xA2, buf.data(), c.size, c.address, 0, nullptr), SDMGT_INVALID_PARAMETER);
    EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 29), before);
    EXPECT_EQ(memory(0, zvsim::Memory::sfp_a2), a2_);
    EXPECT_EQ(buf, Bytes(0x10040, kUntouched));
  }
}

TEST_F(Vpd, BothTransceiverPagesOrNothing) {
  use(adapter_host(plan_25xx()));
  const int h = open(0);
  SD_SFP_DATA sfp;
  // One byte less than the two pages together is refused; 512 is the smallest size accepted.
  std::memset(&sfp, kUntouched, sizeof sfp);
  EXPECT_EQ(SDGetSFPData(h, 0, &sfp, 511), SDMGT_BUFFER_TOO_SMALL);
  ASSERT_EQ(SDGetSFPData(h, 0, &sfp, 512), SDMGT_NONE);
  EXPECT_EQ(Bytes(std::begin(sfp.SFPDataA0), std::end(sfp.SFPDataA0)), a0_);
  EXPECT_EQ(Bytes(std::begin(sfp.SFPDataA2), std::end(sfp.SFPDataA2)), a2_);

  // Each page takes four pieces of 64, A0 first. In the first case those four pass and the fifth
  // call, the first of A2, fails. In the second the first A0 piece is busy and ends that page
  // without a retry, and the four A2 pieces make 1 + 4 = 5 calls.
  const struct {
    zvsim::CallbackFault fault;
    SDMGT_STATUS want;
    std::uint64_t calls;
    const char* what;
  } cases[] = {
      {{0, EXT_STATUS_INVALID_PARAM, {}, 4}, SDMGT_INVALID_PARAMETER, 5, "the A2 page fails, the A0 page was read"},
      {{1, {}, {}, 0}, SDMGT_DEVICE_BUSY, 5, "the A0 page fails, the A2 page is still read"},
  };
  for (const auto& c : cases) {
    zvsim::Faults::reset();
    zvsim::Faults::set(zvsim::Channel::fc, 29, c.fault);
    std::memset(&sfp, kUntouched, sizeof sfp);
    EXPECT_EQ(SDGetSFPData(h, 0, &sfp, 4096), c.want) << c.what;
    EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 29), c.calls) << c.what;
    // The whole record is still the fill byte, so a page that was read is held back when the other
    // fails.
    EXPECT_EQ(Bytes(reinterpret_cast<std::uint8_t*>(&sfp), reinterpret_cast<std::uint8_t*>(&sfp) + sizeof sfp),
              Bytes(512, kUntouched))
        << c.what;
  }
}

// Takes the bytes from at up to but not including at + n and trims nothing, so the padding spaces
// of a field are part of the comparison.
std::string text_at(const Bytes& page, std::size_t at, std::size_t n) {
  return {page.begin() + static_cast<std::ptrdiff_t>(at), page.begin() + static_cast<std::ptrdiff_t>(at + n)};
}
// Keeps the low byte of the sum and leaves out the byte at to. Callers pass the check byte's own
// position there, so it is not added into itself.
std::uint8_t sum_of(const Bytes& page, std::size_t from, std::size_t to) {
  return static_cast<std::uint8_t>(std::accumulate(page.begin() + static_cast<std::ptrdiff_t>(from),
                                                   page.begin() + static_cast<std::ptrdiff_t>(to), 0u));
}

TEST_F(Vpd, TheTransceiverAnswersItsIdentityAndDiagnosticsPages) {
  AdapterPlan plan = plan_25xx();
  // Settings for port 1 alone; what they do not name should equal the defaults of the Transceiver
  // built below.
  plan.transceivers = {nullptr, {{"serial", "ZVT42"}, {"temperature", 51}, {"rx_power_uw", 123}}};
  use(adapter_host(plan));
  SD_SFP_DATA sfp;
  ASSERT_EQ(SDGetSFPData(open(1), 0, &sfp, sizeof sfp), SDMGT_NONE);
  const Bytes a0(std::begin(sfp.SFPDataA0), std::end(sfp.SFPDataA0));
  const Bytes a2(std::begin(sfp.SFPDataA2), std::end(sfp.SFPDataA2));
  zvsim::Transceiver want;
  want.serial = "ZVT42";
  want.temperature = 51;
  want.rx_power_uw = 123;
  EXPECT_EQ(a0, want.a0());
  EXPECT_EQ(a2, want.a2());

  namespace sff = zvsim::sff8472;
  // The pages above were compared with the simulator's own encoding, which would agree with itself
  // even if wrong. These checks look at the bytes directly.
  EXPECT_EQ(a0[sff::kIdentifier], 0x03);
  EXPECT_EQ(text_at(a0, sff::kVendorName, 16), "Zelvor          ");
  EXPECT_EQ(text_at(a0, sff::kVendorPart, 16), "ZV-SFP-32G-SW   ");
  EXPECT_EQ(text_at(a0, sff::kVendorSerial, 16), "ZVT42           ");
  EXPECT_EQ(a0[sff::kCcBase], sum_of(a0, 0, sff::kCcBase));
  EXPECT_EQ(a0[sff::kCcExt], sum_of(a0, 64, sff::kCcExt));
  EXPECT_EQ(a2[sff::kCcDmi], sum_of(a2, 0, sff::kCcDmi));
  EXPECT_EQ(a2[sff::kTemperature], 51) << "whole degrees in the high byte";
  EXPECT_EQ(a2[sff::kTemperature + 1], 0);
  // The high byte comes first: 123 uW is 1230 tenths, stored as 0x04 and 0xCE.
  EXPECT_EQ(a2[sff::kRxPower] << 8 | a2[sff::kRxPower + 1], 1230) << "0.1 uW units";
  EXPECT_EQ(a2[sff::kTempHighAlarm], 78);
}

// ---- Keyword lookup ---------------------------------------------------------

std::pair<std::uint32_t, std::string> lookup(const Bytes& vpd, const std::string& tag, std::uint16_t bufsz) {
  // One byte more than the lookup is told about, as a guard against writing past bufsz.
  Bytes out(bufsz + 1, kUntouched);
  const std::uint32_t rc = zvfcapi_get_field_from_vpd(vpd.data(), reinterpret_cast<const std::uint8_t*>(tag.data()),
                                                      static_cast<std::uint16_t>(tag.size()), out.data(), bufsz);
  EXPECT_EQ(out[bufsz], kUntouched) << "written past bufsz";
  // Returns all bufsz bytes and not just the text, so callers also check the zeros after the
  // value.
  return {rc, std::string(out.begin(), out.begin() + bufsz)};
}

TEST(VpdField, FoundKeywordsAndTheIdentifier) {
  VpdImage v = vpd_of("ZV1234567");
  // Placed after V9, so the lookup has to leave the read-only area and pass another keyword to
  // find it.
  v.read_write.push_back(VpdKeyword::text("YA", "asset"));
  const Bytes b = v.bytes();
  // Each want is exactly bufsz long: for SN in 255 bytes that is 9 characters and 246 zeros.
  const struct {
    std::string tag;
    std::uint16_t bufsz;
    std::string want;
  } cases[] = {
      {"SN", 255, "ZV1234567" + std::string(246, '\0')},
      {"SN", 9, "ZV1234567"},  // fills bufsz exactly: no terminating zero
      {"SN", 4, "ZV12"},
      {"YA", 16, "asset" + std::string(11, '\0')},  // in the read-write area
      {"\x82", 6, "ZV2562"},                         // the identifier string, cut to bufsz
  };
  for (const auto& c : cases) {
    const auto [rc, out] = lookup(b, c.tag, c.bufsz);
    EXPECT_EQ(rc, 0u) << c.tag;
    EXPECT_EQ(out, c.want) << c.tag;
  }
}

TEST(VpdField, WhatIsNotFound) {
  VpdImage blank = vpd_of("     ");
  VpdImage no_end = vpd_of("SN1");
  // With the end tag off and spaces as fill, nothing in the data stops the search.
  no_end.end = false;
  no_end.fill = ' ';
  // A keyword whose length runs past the end: its value is what is left.
  Bytes tail(512, 'A');
  tail[0] = 0x90, tail[1] = 0, tail[2] = 0;
  // Two long keywords lead the walk to the end of the buffer. PD's value starts at 6 and its 255
  // bytes end at 261, where PE stands; PE's value starts at 264 and its 241 bytes end at 505.
  tail[3] = 'P', tail[4] = 'D', tail[5] = 255;
  tail[261] = 'P', tail[262] = 'E', tail[263] = 241;
  // ZZ claims 200 bytes from 508, but only 512 - 508 = 4 are left, so the value is AAAA.
  tail[505] = 'Z', tail[506] = 'Z', tail[507] = 200;
  const struct {
    Bytes vpd;
    std::string tag;
    std::uint32_t want_rc;
    std::string want;
    const char* what;
  } cases[] = {
      {blank.bytes(), "SN", 1, std::string(32, '\0'), "a value of white space only"},
      {vpd_of("SN1").bytes(), "MN", 1, std::string(32, '\0'), "a keyword the VPD does not have"},
      {no_end.bytes(), "MN", 1, std::string(32, '\0'), "no end tag: the walk stops at 512 bytes"},
      {vpd_of("SN1").bytes(), "", 1, std::string(32, '\0'), "no tag"},
      {tail, "ZZ", 0, "AAAA" + std::string(28, '\0'), "a value that runs past the end"},
  };
  for (const auto& c : cases) {
    const auto [rc, out] = lookup(c.vpd, c.tag, 32);
    EXPECT_EQ(rc, c.want_rc) << c.what;
    EXPECT_EQ(out, c.want) << c.what;
  }
  EXPECT_EQ(zvfcapi_is_all_spaces(reinterpret_cast<const std::uint8_t*>(" \t\r\n\v\f"), 6), 1u);
  EXPECT_EQ(zvfcapi_is_all_spaces(reinterpret_cast<const std::uint8_t*>("  x"), 3), 0u);
  // An empty range counts as white space, and no byte is needed from the pointer.
  EXPECT_EQ(zvfcapi_is_all_spaces(nullptr, 0), 1u);
}

}  // namespace
