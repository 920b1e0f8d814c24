// A port's NVRAM image read and written through the driver's NVRAM
// callbacks or as the flash region of its PCI function, and the settings
// entry points on an image.
#include <gtest/gtest.h>

#include <cstring>

#include "nvram/nvram_hosts.h"
#include "sdmapi.h"
#include "flash/zv_api_flash.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"

namespace {

using namespace nvramtest;
using namespace zvsim::fixtures;

// Fills buffers before a call, so that bytes the call left alone can be told from bytes it wrote.
constexpr std::uint8_t kUntouched = 0xEE;
// Each code here must be one that small_region_at knows, since plan_27xx looks up an address for
// every entry and an unknown code throws.
constexpr std::uint8_t kSmallCodes[] = {0x14, 0x15, 0x16, 0x17, 0xd4, 0xd5, 0xd6, 0xd7};

// Two settings are enough to tell one test image from another; the rest keep the builder's
// defaults.
NvramImage image_with(std::uint8_t data_rate, std::uint16_t throttle) {
  NvramImage n;
  n.data_rate = data_rate;
  n.execution_throttle = throttle;
  return n;
}

// Adds the little-endian 32-bit words modulo 2^32 and ignores up to three bytes at the end. An
// image with a good checksum gives 0, as the words 0x00000001 and 0xffffffff do. The top byte is
// widened before its shift, because 0x80 and above shifted by 24 would not fit a signed int.
std::uint32_t word_sum(const Bytes& b) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= b.size(); i += 4)
    sum += static_cast<std::uint32_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16) | static_cast<std::uint32_t>(b[i + 3]) << 24;
  return sum;
}

// Fixture with two ways to hold NVRAM: plan_25xx gives each port an image file of its own,
// plan_27xx stores the images in the flash that the functions share. A test passes one plan
// through adapter_host to use() and then opens ports by their position in the plan, not by PCI
// function number.
class Nvram : public MemoryHost {
 protected:
  // A 0x2532 pair whose driver keeps two different images.
  AdapterPlan plan_25xx() {
    a_ = image_with(2, 16).bytes();
    b_ = image_with(4, 32).bytes();
    AdapterPlan s;
    s.device = 0x2532;
    s.ports = {{0, file(a_, "a.nvram"), "", "", ""}, {1, file(b_, "b.nvram"), "", "", ""}};
    return s;
  }
  // A 27xx of the given functions whose small regions each hold an image
  // that names its region in the execution throttle.
  AdapterPlan plan_27xx(std::vector<unsigned> functions, std::uint16_t device = 0x2271,
                        std::vector<FltRegion> regions = regions_27xx()) {
    // The regions argument shapes only the layout table. The loop below stores an image at all
    // eight small places even when the table leaves one out, so a read that went by address and
    // not by the table would still find data and be noticed.
    Bytes flash = flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, regions);
    for (std::uint8_t code : kSmallCodes) {
      // The region's code becomes the throttle, so a reader can tell from the parsed image which
      // region it came from. An image is 512 bytes and fills its 0x200-byte region exactly.
      const Bytes img = image_with(1, code).bytes();
      std::copy(img.begin(), img.end(), flash.begin() + small_region_at(code));
    }
    return flash_plan(device, functions, flash);
  }
  // The images of ports 0 and 1, filled by plan_25xx; they stay empty in a test that builds only
  // the 27xx plan.
  Bytes a_, b_;
};

TEST_F(Nvram, TheDriverKeepsTheImageOfTheCallbackFamilies) {
  use(adapter_host(plan_25xx()));
  // 600 bytes are 88 more than an image, and those 88 must keep their fill after the first read.
  Bytes buf(600, kUntouched);
  ASSERT_EQ(SDGetNVRam(open(0), 0, SDMGT_NVRAM_ACCESS_MODE_DRIVER, buf.data(), 600), SDMGT_NONE);
  EXPECT_EQ(slice(buf, 0, 512), a_) << "a request above 512 bytes asks for 512";
  EXPECT_EQ(slice(buf, 512, 88), Bytes(88, kUntouched));
  ASSERT_EQ(SDGetNVRam(open(1), 0, SDMGT_NVRAM_ACCESS_MODE_HARDWARE, buf.data(), 512), SDMGT_NONE);
  EXPECT_EQ(slice(buf, 0, 512), b_);
  // One driver request for each of the two reads, whichever access mode was asked for.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 23), 2u);
  EXPECT_TRUE(zvsim::DriverLog::flash().empty());
}

TEST_F(Nvram, FlashFamiliesReadTheRegionOfTheirFunction) {
  // open() takes the position in this list, so port 4 is PCI function 5.
  use(adapter_host(plan_27xx({0, 1, 2, 3, 5})));
  // A function above 3 falls back to the first region whatever its parity.
  const std::uint8_t expected[] = {0x15, 0x17, 0xd5, 0xd7, 0x15};
  for (std::uint32_t i = 0; i < std::size(expected); ++i) {
    Bytes buf(512, 0);
    ASSERT_EQ(SDGetNVRam(open(i), 0, 1, buf.data(), 512), SDMGT_NONE) << "port " << i;
    // plan_27xx stored each region's code as the throttle, so this compares the region that was
    // read with the one expected.
    EXPECT_EQ(NvramImage::parse(buf)->execution_throttle, expected[i]) << "port " << i;
  }
  // The request counted in the callback test above is not made at all on this path.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 23), 0u);
}

TEST_F(Nvram, ABusyDriverOrFlashIsAskedAgainTwentySecondsApart) {
  use(adapter_host(plan_25xx()));
  const int h = open(0);
  Bytes buf(512, 0);
  // The first two requests are answered busy and the third goes through, which gives three calls
  // with two pauses of 20000 ms between them.
  zvsim::Faults::set(zvsim::Channel::fc, 23, {2, {}, {}, 0});
  ASSERT_EQ(SDGetNVRam(h, 0, 1, buf.data(), 512), SDMGT_NONE);
  EXPECT_EQ(buf, a_);
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 23), 3u);
  EXPECT_EQ(clock_.monotonic_ms(), 40000u) << "two pauses, on the virtual clock";

  // Starts the call count again; without it the next check would see 3 + 11 calls.
  zvsim::Faults::reset();
  // Twenty busy answers outlast the retries: eleven tries have ten pauses between them, so 200000
  // ms pass before the call gives up.
  zvsim::Faults::set(zvsim::Channel::fc, 23, {20, {}, {}, 0});
  EXPECT_EQ(SDGetNVRam(h, 0, 1, buf.data(), 512), SDMGT_DEVICE_BUSY);
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 23), 11u) << "eleven tries in all";
  EXPECT_EQ(clock_.monotonic_ms(), 40000u + 200000u);

  use(adapter_host(plan_27xx({0, 1, 2, 3})));
  // Here another request is made busy, the one the flash path depends on. The clock runs on across
  // hosts: 240000 ms so far and two more pauses make 280000.
  zvsim::Faults::set(zvsim::Channel::fc, 21, {2, {}, {}, 0});
  ASSERT_EQ(SDGetNVRam(open(2), 0, 1, buf.data(), 512), SDMGT_NONE);
  EXPECT_EQ(NvramImage::parse(buf)->execution_throttle, 0xd5);
  EXPECT_EQ(clock_.monotonic_ms(), 280000u);
}

TEST_F(Nvram, ReadRefusals) {
  // Without region 0xd7 the fourth function has no NVRAM region in the layout, while the other
  // three still work.
  HostDescription d = adapter_host(plan_27xx({0, 1, 2, 3}, 0x2271, regions_27xx_without(0xd7)));
  // The added port follows the plan's four, which makes it open(4).
  use(d.add(other_interface_adapter()).fc_port("x0", 90));
  Bytes buf(512, kUntouched);
  const struct {
    int device;
    std::uint8_t* buffer;
    std::uint32_t size;
    SDMGT_STATUS want;
    const char* fault;
  } cases[] = {
      {open(0), nullptr, 512, SDMGT_INVALID_PARAMETER, "no buffer"},
      {open(0), buf.data(), 0, SDMGT_INVALID_PARAMETER, "no size"},
      {77, buf.data(), 512, SDMGT_DEV_NOT_FOUND, "a handle no port has"},
      {open(3), buf.data(), 512, SDMGT_UNKNOWN, "the function's region is not in the layout"},
      {open(4), buf.data(), 512, SDMGT_COMMAND_NOT_SUPPORTED, "a port without a hardware record"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SDGetNVRam(c.device, 0, 1, c.buffer, c.size), c.want) << c.fault;
    // A refused read must not leave part of an image behind in the caller's buffer.
    EXPECT_EQ(buf, Bytes(512, kUntouched)) << c.fault;
  }
}

TEST_F(Nvram, AFlashFamilyUpdateFixesTheChecksumWritesResetsAndReadsBack) {
  use(adapter_host(plan_27xx({0, 1, 2, 3})));
  // A copy of the whole flash, needed later to show that the update stayed inside one region.
  const Bytes before = flash();
  NvramImage n = image_with(5, 0x1234);
  // A deliberately wrong checksum, so that the correction shows in the buffer.
  n.checksum = 0x12345678;
  Bytes buf = n.bytes();
  ASSERT_EQ(SDUpdateNVRam(open(2), 0, SDMGT_NVRAM_ACCESS_MODE_ALL, buf.data(), 512), SDMGT_NONE);
  EXPECT_EQ(word_sum(buf), 0u) << "the caller's buffer holds the new checksum";
  // The checksum is the last word, at 0x1fc; everything before it must be as the caller built it.
  EXPECT_EQ(slice(buf, 0, 0x1fc), slice(n.bytes(), 0, 0x1fc));
  EXPECT_EQ(zvsim::DriverLog::resets(), (std::vector<zvsim::ResetCall>{{kFirstHostNo + 2, 1}})) << "this port only";

  Bytes after = flash();
  // Region 0xd5 is the sixth small region: 0x120000 + 5 * 0x200 = 0x120a00.
  const std::uint32_t at = small_region_at(0xd5);
  EXPECT_EQ(slice(after, at, 512), buf);
  // Puts the old region back into the new copy; if the two copies then match, the update changed
  // no other byte.
  std::copy(before.begin() + at, before.begin() + at + 512, after.begin() + at);
  EXPECT_TRUE(after == before) << "nothing outside region 0xd5 changed";

  Bytes read(512, 0);
  ASSERT_EQ(SDGetNVRam(open(2), 0, 1, read.data(), 512), SDMGT_NONE);
  EXPECT_EQ(read, buf);

  // Drops the reset logged by the first update, so that the log shows only what the next one does.
  zvsim::DriverLog::clear();
  // The second argument is now 1, and the write succeeds without a port reset.
  ASSERT_EQ(SDUpdateNVRam(open(0), 1, 3, buf.data(), 512), SDMGT_NONE);
  EXPECT_TRUE(zvsim::DriverLog::resets().empty()) << "DisableReset";
}

TEST_F(Nvram, FlashFamilyUpdateRefusals) {
  HostDescription d = adapter_host(plan_27xx({0, 1, 2, 3}, 0x2071, regions_27xx_without(0xd7)));
  // The virtual port is listed after the four physical ones, so open(4) reaches it.
  d.virtual_port(VirtualPort("f0", "28:00:02:5a:1e:00:01:09", "29:00:02:5a:1e:00:01:09").host_no(79));
  use(d);
  const Bytes image = image_with(3, 3).bytes();
  const struct {
    int device;
    std::uint32_t size;
    SDMGT_STATUS want;
    // A refusal after that step leaves a changed buffer behind, so callers cannot count on their
    // data being intact after every error.
    bool checksummed;  // the refusal comes after the checksum step
    const char* fault;
  } cases[] = {
      {77, 512, SDMGT_DEV_NOT_FOUND, false, "a handle no port has"},
      {open(4), 512, SDMGT_COMMAND_NOT_SUPPORTED, false, "a virtual port"},
      {open(0), 3, SDMGT_INVALID_PARAMETER, false, "no whole word for the checksum"},
      {open(0), 0, SDMGT_INVALID_PARAMETER, false, "no size"},
      {open(3), 512, SDMGT_INVALID_PARAMETER, true, "the function's region is not in the layout"},
      {open(0), 256, SDMGT_BUFFER_TOO_SMALL, true, "smaller than the region"},
      {open(0), 1024, SDMGT_INVALID_PARAMETER, true, "larger than the region: it would overwrite the next one"},
  };
  for (const auto& c : cases) {
    // Large enough for the largest size in the table, 1024, so that case stays inside the buffer.
    Bytes buf(1024, 0);
    std::copy(image.begin(), image.end(), buf.begin());
    // Spoils the stored checksum, so that a checksum step has something to change. The step goes
    // by the given size: with 1024 bytes its word is at 0x3fc, with 256 at 0xfc.
    buf[0x1fc] = 0x55;
    const Bytes given = buf;
    EXPECT_EQ(SDUpdateNVRam(c.device, 0, 3, buf.data(), c.size), c.want) << c.fault;
    EXPECT_EQ(buf != given, c.checksummed) << c.fault;
  }
  // Holds for all the cases together: whatever the reason for the refusal, nothing was written and
  // no port was reset.
  EXPECT_EQ(flash_writes(), 0u);
  EXPECT_TRUE(zvsim::DriverLog::resets().empty());
}

TEST_F(Nvram, TheCallbackFamiliesTakeTheImageAsBuilt) {
  use(adapter_host(plan_25xx()));
  const int h = open(1);
  NvramImage n = image_with(6, 99);
  n.checksum = 0x12345678;
  Bytes buf = n.bytes();
  // The 88 extra bytes carry a value of their own and must not reach the port's memory.
  buf.resize(600, 0x77);
  const Bytes given = buf;
  ASSERT_EQ(SDUpdateNVRam(h, 0, 3, buf.data(), 600), SDMGT_NONE);
  EXPECT_EQ(buf, given) << "no checksum is computed";
  EXPECT_EQ(memory(1, zvsim::Memory::nvram), slice(given, 0, 512)) << "cut to 512 bytes";
  EXPECT_EQ(memory(0, zvsim::Memory::nvram), a_);

  const Bytes head(16, 0x42);
  Bytes short_image = head;
  ASSERT_EQ(SDUpdateNVRam(h, 0, 3, short_image.data(), 16), SDMGT_NONE) << "a short image goes as it is";
  // A write of 16 bytes replaces the first 16 and leaves the rest of the previous image, so the
  // expected memory is built from both.
  Bytes expected = slice(given, 0, 512);
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(memory(1, zvsim::Memory::nvram), expected);
  EXPECT_TRUE(zvsim::DriverLog::resets().empty());
  EXPECT_EQ(flash_writes(), 0u);

  zvsim::Faults::set(zvsim::Channel::fc, 24, {1, {}, {}, 0});
  EXPECT_EQ(SDUpdateNVRam(h, 0, 3, buf.data(), 512), SDMGT_DEVICE_BUSY) << "a write is not retried";
  // Two writes succeeded earlier and the busy one was tried once, which makes three.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 24), 3u);
}

TEST_F(Nvram, SettingsThroughTheEntryPoints) {
  use(adapter_host(plan_25xx()));
  const int h = open(0);
  Bytes img(512, 0);
  ASSERT_EQ(SDGetNVRam(h, 0, 1, img.data(), 512), SDMGT_NONE);
  EXPECT_EQ(SDGetVariableValue(h, img.data(), NVRAMVarExecutionThrottle), 16u);
  EXPECT_EQ(SDGetVariableValue(h, img.data(), NVRAMVarDataRate), 2u);
  // The identifier is read as a little-endian word: K is 0x4B in the lowest byte and the space is
  // 0x20 in the highest.
  EXPECT_EQ(SDGetVariableValue(h, img.data(), NVRAMVarId), 0x2043584Bu) << "\"KXC \"";

  // 9 is binary 1001; its low three bits leave 1, and the call still reports success.
  ASSERT_EQ(SDSetVariableValue(h, img.data(), NVRAMVarDataRate, 9), SDMGT_NONE);
  EXPECT_EQ(SDGetVariableValue(h, img.data(), NVRAMVarDataRate), 1u) << "cut to the setting's three bits";
  // Taken after the one edit that counts, so the calls that follow can be shown to change nothing.
  const Bytes edited = img;
  EXPECT_EQ(SDSetVariableValue(h, img.data(), NVRAMVarRetryDelay, 5), SDMGT_NONE) << "a setting without a place";
  EXPECT_EQ(SDSetVariableValue(h, img.data(), static_cast<EnumNVRAMVar>(200), 5), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetVariableValue(h, img.data(), static_cast<EnumNVRAMVar>(200)), 0u);
  EXPECT_EQ(img, edited);

  // The getter returns its status in place of the value, so an unknown handle gives the error code
  // while an unknown setting or a missing image gives 0.
  EXPECT_EQ(SDGetVariableValue(h + 10, img.data(), NVRAMVarId), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(SDSetVariableValue(h + 10, img.data(), NVRAMVarDataRate, 1), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(img, edited);
  EXPECT_EQ(SDSetVariableValue(h, nullptr, NVRAMVarDataRate, 1), SDMGT_INVALID_PARAMETER) << "no image";
  EXPECT_EQ(SDGetVariableValue(h, nullptr, NVRAMVarDataRate), 0u);
}

}  // namespace
