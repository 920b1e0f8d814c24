// Entry points without driver support: their fixed answers whatever the
// arguments, outputs left as the caller had them; and the two compatibility
// routines that still work.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sdmapi.h"
#include "sd/zv_compat.h"
#include "debug/zv_dbg.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A non-zero pattern, so that an entry point which merely clears an output is caught as well.
constexpr std::uint8_t kFill = 0xC3;

// Every output the entry points could write: each starts as kFill.
struct Outputs {
  // Serves every untyped buffer argument, sometimes several in one call. The lengths the rows
  // pass, 4096 at most, stay within it.
  std::array<std::uint8_t, 4096> buf{};
  TARGETINFORMATION target{};
  DEVICEINFOENTRY entry_a{}, entry_b{};
  VPORT_INFO vport{};
  VSAN_INFO vsan{};
  std::int32_t handle = 0;
  std::uint32_t u32 = 0;
  std::uint16_t u16 = 0;
  char name[64] = {};

  // The member initializers run first; fill() then overwrites their zeros with the pattern.
  Outputs() { fill(); }
  // Writes raw bytes over whole structures, padding included, which is fine as long as the members
  // are plain data. A member with a constructor of its own, such as a string, must not be added
  // this way.
  void fill() {
    for (auto& p : parts()) std::memset(p.first, kFill, p.second);
  }
  // Looks at each byte, not at each field, so a write into padding or into the tail of an array
  // counts as a change too.
  bool untouched() {
    for (auto& p : parts()) {
      const auto* b = static_cast<const std::uint8_t*>(p.first);
      for (std::size_t i = 0; i < p.second; ++i)
        if (b[i] != kFill) return false;
    }
    return true;
  }

 private:
  // The one list behind both fill() and untouched(). An output added to the structure but not here
  // would be neither filled nor checked, and a write to it would pass unnoticed. The pointers
  // refer to this object's own members, so the list is built afresh on each call and not kept.
  std::vector<std::pair<void*, std::size_t>> parts() {
    return {{buf.data(), buf.size()}, {&target, sizeof target}, {&entry_a, sizeof entry_a},
            {&entry_b, sizeof entry_b}, {&vport, sizeof vport},  {&vsan, sizeof vsan},
            {&handle, sizeof handle},   {&u32, sizeof u32},      {&u16, sizeof u16},
            {name, sizeof name}};
  }
};

struct Case {
  // More than a label: the trace test selects rows by this text and builds the expected output
  // from it, so it must be spelled exactly like the function.
  const char* name;
  // Unsigned for every row; entry points that return a signed value are cast in their lambda.
  std::uint32_t expect;
  // Calls the entry point with the device handle given, pointing its outputs
  // at o, or at nothing when o is null.
  std::function<std::uint32_t(std::int32_t device, Outputs* o)> call;
};

// Turns a member pointer into the address of that output, or into null when there is no Outputs.
// The test for null comes first because forming a member's address through a null object is
// undefined behaviour.
template <typename T>
T* out(Outputs* o, T Outputs::*member) {
  return o == nullptr ? nullptr : &(o->*member);
}
// Arrays get helpers of their own: out() would give a pointer to the whole array, not to its first
// element as the entry points expect.
void* buf(Outputs* o) { return o == nullptr ? nullptr : o->buf.data(); }
char* name(Outputs* o) { return o == nullptr ? nullptr : o->name; }

constexpr std::uint32_t NS = SDMGT_COMMAND_NOT_SUPPORTED;
// A non-zero name, so that a refusal to create a port cannot be put down to an empty name.
const std::uint8_t kWwn[8] = {0x20, 0, 0, 0, 0, 0, 0, 1};

// The table is built on the first call and shared by both tests that walk it. Rows differ in their
// expected answer: the API functions and zva_get_os_device_name_by_handle give NS, while the last
// five, the ioctl and instance helpers, give 1.
const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"SDGetHbaDevicePortLunMask", NS,
       [](std::int32_t d, Outputs* o) {
         return SDGetHbaDevicePortLunMask(d, 0, out(o, &Outputs::target), 4096, buf(o), 1);
       }},
      {"SDUpdateHbaDevicePortLunMask", NS,
       [](std::int32_t d, Outputs* o) {
         return SDUpdateHbaDevicePortLunMask(d, 0, out(o, &Outputs::target), 4096, buf(o), 1);
       }},
      {"SDGetPositionalMap", NS, [](std::int32_t d, Outputs* o) { return SDGetPositionalMap(d, 0, buf(o), 4096); }},
      {"SDSetMgmtAddress", NS, [](std::int32_t d, Outputs* o) { return SDSetMgmtAddress(d, buf(o)); }},
      {"SDGetMgmtAddress", NS, [](std::int32_t d, Outputs* o) { return SDGetMgmtAddress(d, buf(o), 4096); }},
      {"SDGetDriverParameters", NS, [](std::int32_t d, Outputs* o) { return SDGetDriverParameters(d, 0, buf(o)); }},
      {"SDGetFirmWare", NS, [](std::int32_t d, Outputs* o) { return SDGetFirmWare(d, 0, 4096, buf(o)); }},
      {"SDGetFirmWareParameter", NS,
       [](std::int32_t d, Outputs* o) { return SDGetFirmWareParameter(d, 0, 4096, buf(o)); }},
      {"SDGetFlash", NS, [](std::int32_t d, Outputs* o) { return SDGetFlash(d, 0, 4096, buf(o)); }},
      {"SDMapScsiTargetToVolumes", NS,
       [](std::int32_t, Outputs* o) { return SDMapScsiTargetToVolumes(0, out(o, &Outputs::target), buf(o), 4096); }},
      {"SDEnableDebugTrace", NS,
       [](std::int32_t, Outputs* o) { return SDEnableDebugTrace(out(o, &Outputs::handle), "/dev/null", 0xFF); }},
      {"SDGetFirmwareCode", NS, [](std::int32_t d, Outputs* o) { return SDGetFirmwareCode(d, 0, buf(o), 4096); }},
      {"SDMapVolumeToScsiTarget", NS,
       [](std::int32_t, Outputs* o) {
         // This entry point takes no device, so its row ignores the handle and the loop over
         // handles just repeats the same call.
         return SDMapVolumeToScsiTarget(buf(o), out(o, &Outputs::u16), out(o, &Outputs::target));
       }},
      {"SDGetFirmwareParameters", NS,
       [](std::int32_t d, Outputs* o) { return SDGetFirmwareParameters(d, 0, buf(o)); }},
      {"SDSendElsRnid", NS, [](std::int32_t d, Outputs* o) { return SDSendElsRnid(d, buf(o), 0xDF, buf(o), 4096); }},
      {"SDSwapTargetDevice", NS,
       [](std::int32_t d, Outputs* o) {
         // Two separate entries are passed, so a write to either side of the swap is seen.
         return SDSwapTargetDevice(d, out(o, &Outputs::entry_a), out(o, &Outputs::entry_b));
       }},
      {"SDGetOptionRomOffset", NS,
       [](std::int32_t d, Outputs* o) { return SDGetOptionRomOffset(d, 0, buf(o), 64, 0x3FFC0); }},
      {"SDUpdateOptionRomOffset", NS,
       [](std::int32_t d, Outputs* o) { return SDUpdateOptionRomOffset(d, 0, buf(o), 64, 0x3FFC0); }},
      {"SDSetLunUdevName", NS, [](std::int32_t d, Outputs* o) { return SDSetLunUdevName(d, 0, 1, 2, name(o)); }},
      {"SDDeleteLunUdevName", NS, [](std::int32_t d, Outputs* o) { return SDDeleteLunUdevName(d, 0, 1, 2, name(o)); }},
      {"SDGetLunUdevName", NS, [](std::int32_t d, Outputs* o) { return SDGetLunUdevName(d, 0, 1, 2, name(o)); }},
      {"SDGetOptionRom", NS, [](std::int32_t d, Outputs* o) { return SDGetOptionRom(d, 0, buf(o), 4096); }},
      {"SDUpdateOptionRom", NS, [](std::int32_t d, Outputs* o) { return SDUpdateOptionRom(d, 0, buf(o), 4096); }},
      {"zva_get_os_device_name_by_handle", NS,
       [](std::int32_t d, Outputs* o) { return zva_get_os_device_name_by_handle(d, 1, 2, name(o)); }},
      {"SDDiagIO", NS, [](std::int32_t d, Outputs* o) { return SDDiagIO(d, buf(o), 512, buf(o), 512, 2, 10, 1); }},
      {"SDEnableSmartSANFC", NS, [](std::int32_t d, Outputs*) { return SDEnableSmartSANFC(d, 0); }},
      {"SDDisableSmartSANFC", NS, [](std::int32_t d, Outputs*) { return SDDisableSmartSANFC(d, 0); }},
      {"SDGetSmartSANStatusFC", NS, [](std::int32_t d, Outputs* o) { return SDGetSmartSANStatusFC(d, 0, buf(o)); }},
      {"SDVportGetinfo", NS,
       [](std::int32_t d, Outputs* o) { return SDVportGetinfo(d, 5, out(o, &Outputs::vport)); }},
      {"SDCreateVport", NS,
       [](std::int32_t d, Outputs* o) { return SDCreateVport(d, kWwn, kWwn, 0, out(o, &Outputs::handle)); }},
      {"SDDeleteVport", NS, [](std::int32_t d, Outputs*) { return SDDeleteVport(d, 5); }},
      {"SDVportCreate", NS,
       [](std::int32_t d, Outputs* o) { return SDVportCreate(d, kWwn, kWwn, 0, out(o, &Outputs::u32)); }},
      {"SDVportDelete", NS, [](std::int32_t d, Outputs*) { return SDVportDelete(d, 5); }},
      {"SDVportModify", NS, [](std::int32_t d, Outputs*) { return SDVportModify(d, 5, 1); }},
      {"SDVsanCreate", NS, [](std::int32_t d, Outputs* o) { return SDVsanCreate(d, out(o, &Outputs::u32)); }},
      {"SDVsanDelete", NS, [](std::int32_t d, Outputs*) { return SDVsanDelete(d, 3); }},
      {"SDVsanBind", NS, [](std::int32_t d, Outputs*) { return SDVsanBind(d, 3, 5); }},
      {"SDVsanUnbind", NS, [](std::int32_t d, Outputs*) { return SDVsanUnbind(d, 3, 5); }},
      {"SDVsanGetinfo", NS, [](std::int32_t d, Outputs* o) { return SDVsanGetinfo(d, 0, out(o, &Outputs::vsan)); }},
      {"zvapi_init_ext_ioctl_n", 1,
       [](std::int32_t d, Outputs* o) {
         // The handle is narrowed to 16 bits for this routine, so -1 and 0x7FFFFFFF both arrive as
         // 0xFFFF.
         return zvapi_init_ext_ioctl_n(1, static_cast<std::uint16_t>(d), buf(o), 64, buf(o), 64, buf(o), buf(o));
       }},
      {"zvapi_init_ext_ioctl_o", 1,
       [](std::int32_t d, Outputs* o) {
         return zvapi_init_ext_ioctl_o(1, static_cast<std::uint16_t>(d), buf(o), 64, buf(o), 64, buf(o), buf(o));
       }},
      {"sdm_ioctl", 1, [](std::int32_t d, Outputs* o) { return static_cast<std::uint32_t>(sdm_ioctl(d, 0xC0DE, buf(o), buf(o))); }},
      {"zvapi_get_api_inst_by_handle", 1,
       [](std::int32_t d, Outputs* o) {
         return static_cast<std::uint32_t>(zvapi_get_api_inst_by_handle(d, out(o, &Outputs::u16)));
       }},
      {"zvapi_get_driver_specifics", 1,
       [](std::int32_t d, Outputs* o) {
         // The third argument is spelled out because buf() returns void*, which C++ does not
         // convert implicitly to a typed pointer.
         return static_cast<std::uint32_t>(zvapi_get_driver_specifics(d, buf(o), o == nullptr ? nullptr : o->buf.data(),
                                                                      out(o, &Outputs::u32)));
       }},
  };
  return c;
}

class Unsupported : public testing::Test {
 protected:
  // zv_debug is global and outlives the test that sets it; left on, it would make later tests
  // print traces.
  void TearDown() override { zv_debug = 0; }
};

TEST_F(Unsupported, EachAnswersItsFixedStatusAndLeavesItsOutputsAlone) {
  // Guards against a row being dropped by accident. Adding or removing an entry point means
  // changing this number along with the table.
  EXPECT_EQ(cases().size(), 44u) << "every entry point of the set has a row";
  for (const Case& c : cases()) {
    // No device is opened in this test, so the handles cover a plausible one, zero, a negative and
    // the largest value; the answer must be the same for all four.
    for (std::int32_t device : {1, 0, -1, 0x7FFFFFFF}) {
      // A fresh set for each call, so one stray write is reported against the handle that caused
      // it and not again for the next.
      Outputs o;
      EXPECT_EQ(c.call(device, &o), c.expect) << c.name << " device " << device;
      EXPECT_TRUE(o.untouched()) << c.name << " device " << device;
      // With null for every output, an entry point that touched its arguments before answering
      // would crash here.
      EXPECT_EQ(c.call(device, nullptr), c.expect) << c.name << " without outputs";
    }
  }
}

// Only the three entry points callers poll for virtual ports say anything,
// and only at the mask bit for them.
TEST_F(Unsupported, OnlyTheVirtualPortQueriesTraceAndOnlyAtTheirMaskBit) {
  zv_debug = ZV_DEBUG_LEVEL_5;
  for (const Case& c : cases()) {
    // The capture starts before the call and is collected right after it in each round, since
    // googletest allows one stderr capture at a time.
    CaptureStderr();
    Outputs o;
    c.call(7, &o);
    std::string said = GetCapturedStderr();
    std::string n = c.name;
    // The match is on the full name: SDVportCreate and SDVportDelete look much like two of these
    // but are expected to stay silent.
    if (n == "SDVportGetinfo" || n == "SDCreateVport" || n == "SDDeleteVport") {
      // The handle passed above appears in the text, so for SDCreateVport the whole output is
      // "SDCreateVport(7): entered." and "SDCreateVport(7): exiting.", one line each.
      EXPECT_EQ(said, n + "(7): entered.\n" + n + "(7): exiting.\n");
    } else {
      EXPECT_EQ(said, "") << n;
    }
  }
  // Other bits of the low byte stay set while the one for these queries is cleared. Silence here
  // shows that the mask is tested bit by bit and not as a threshold that a larger value would
  // pass.
  zv_debug = 0xFF & ~ZV_DEBUG_LEVEL_5 & ~ZV_DEBUG_LEVEL_1;
  CaptureStderr();
  VPORT_INFO v{};
  SDVportGetinfo(7, 0, &v);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(Compat, LunAddressOfTheFirstLevelByItsMethod) {
  struct {
    // The top two bits of b0 choose the method. 00 takes byte 1 alone, so 3F FF gives 0xFF. 01
    // joins the low six bits of b0 to byte 1, so 7F FF gives 0x3FFF. 10 keeps the low five bits of
    // byte 1, so 80 FF gives 0x1F.
    std::uint8_t b0, b1;
    // 0xFFFFFFFF is the answer for the method 11, which yields no LUN. It cannot be mistaken for a
    // real result, as the other methods reach 0x3FFF at most.
    std::uint32_t lun;
    const char* method;
  } cases[] = {
      {0x00, 0x2A, 0x2A, "peripheral"},
      {0x3F, 0xFF, 0xFF, "peripheral: the bus bits are not part of the LUN"},
      {0x40, 0x05, 0x0005, "flat space"},
      {0x7F, 0xFF, 0x3FFF, "flat space, all 14 bits"},
      {0x80, 0xFF, 0x1F, "logical unit: five bits of byte 1"},
      {0xC0, 0x00, 0xFFFFFFFF, "extended"},
      {0xFF, 0x12, 0xFFFFFFFF, "extended"},
  };
  for (const auto& c : cases) {
    lun_8byte_t lun{};
    lun.first[0] = c.b0;
    lun.first[1] = c.b1;
    std::memset(lun.second, 0x7F, 2);  // later levels are ignored
    std::memset(lun.fourth, 0x40, 2);
    // The casts to int make the message show the two bytes as numbers; a uint8_t would be printed
    // as a character.
    EXPECT_EQ(zvfcapi_get_lun_addr(&lun), c.lun) << c.method << " " << int(c.b0) << " " << int(c.b1);
  }
}

TEST(Compat, AWorldWideNameIsZeroOnlyWhenEveryByteIs) {
  std::uint8_t wwn[8] = {};
  EXPECT_EQ(zvfcapi_is_wwn_zero(wwn), 1u);
  // One byte is set at a time, so a check that skipped a position or stopped early would fail with
  // that byte's index.
  for (int i = 0; i < 8; ++i) {
    std::uint8_t one[8] = {};
    one[i] = 1;
    EXPECT_EQ(zvfcapi_is_wwn_zero(one), 0u) << "byte " << i;
  }
}

}  // namespace
