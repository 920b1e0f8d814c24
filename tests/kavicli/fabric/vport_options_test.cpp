// Virtual port options: the argument parser and the record it fills, the
// names derived from the physical port, the candidate pool under a virtual
// clock (a full pool ends instead of spinning) and the free-port count.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/corestruc.h"
#include "fabric/vport_options.h"
#include "fcmodel/list/adapterlist.h"
#include "zv/clock.h"

namespace {

using Name = std::array<std::uint8_t, 8>;
// Byte 1 is the one a derived name replaces, so the byte 5E turns this into
// 21:5E:00:11:22:33:44:55. Its own 0x00 lies below 4, the lowest byte the pool tests accept.
constexpr Name kPhysical = {0x21, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// The option record, the adapter list, the pool and the installed clock outlive a single test, so
// both SetUp and TearDown reset them; otherwise one test's taken bytes would change what the next
// may draw.
class VPortOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeUserVportOptions();
    InitAdapterList();
    initVPortWWNArray();
    SetMaxSupportedNoVports(ZV_VPORT_POOL_SIZE);
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    // clock_ dies with the fixture, so the pointer has to be withdrawn here or later code would
    // read a destroyed clock.
    zv::set_clock(nullptr);
    FreeUserVportOptions();
    RemoveAllAdaptersFromAdapterList();
    initVPortWWNArray();
  }
  // The node name differs from the port name in byte 0 alone, 0x20 against 0x21, so a mix-up of
  // the two shows in the first byte.
  static SDMDevice physical_device() {
    SDMDevice d{};
    std::memcpy(d.DevicePortProperty.WWN, kPhysical.data(), 8);
    std::memcpy(d.DeviceNodeProperty.WWN, kPhysical.data(), 8);
    d.DeviceNodeProperty.WWN[0] = 0x20;
    return d;
  }
  // A listed entry with the physical name's byte 1 replaced.
  static AdapterEntry* list_port(std::uint8_t byte) {
    // Once added, the entry belongs to the list, and TearDown releases it through
    // RemoveAllAdaptersFromAdapterList; callers must not free the returned pointer.
    AdapterEntry* e = CreateNewAdapter();
    std::memcpy(e->WWPN, kPhysical.data(), 8);
    e->WWPN[1] = byte;
    std::memcpy(e->WWNN, e->WWPN, 8);
    e->InterfaceType = 3;
    EXPECT_EQ(AddAdapterToAdapterList(e), 0);
    return e;
  }
  zv::VirtualClock clock_;
};

TEST_F(VPortOptionsTest, ParserTable) {
  // Status 0 means a record was filled. For create, 287 answers a well-formed but reserved byte
  // ("3", and "0003" with the same value), while 282 answers text that is no byte at all: five
  // digits, a non-hex letter, or a value over 0xFF such as 1A7 and 0104. Leading zeros are fine,
  // so 00A5 passes as A5.
  struct Case {
    int cmd;
    const char* text;
    int status;
    // 0 goes with the words auto and all, 1 with an explicit byte or port name.
    int genType;  // -1: nothing recorded
  } cases[] = {
      {ZV_VPORT_CMD_CREATE, "auto", 0, 0},
      {ZV_VPORT_CMD_CREATE, "AUTO", 0, 0},
      {ZV_VPORT_CMD_CREATE, "Auto", 0, 0},
      {ZV_VPORT_CMD_CREATE, "3", 287, -1},
      {ZV_VPORT_CMD_CREATE, "0003", 287, -1},
      {ZV_VPORT_CMD_CREATE, "12345", 282, -1},
      {ZV_VPORT_CMD_CREATE, "5G", 282, -1},
      {ZV_VPORT_CMD_CREATE, "5e", 0, 1},
      {ZV_VPORT_CMD_CREATE, "1A7", 282, -1},
      {ZV_VPORT_CMD_CREATE, "0104", 282, -1},
      {ZV_VPORT_CMD_CREATE, "00A5", 0, 1},
      {ZV_VPORT_CMD_LIST, "all", 0, 0},
      {ZV_VPORT_CMD_LIST, "21-00-00-11-22-33-44-55", 0, 1},
      {ZV_VPORT_CMD_LIST, "21-00-00-11-22-33-44", 282, -1},
      {ZV_VPORT_CMD_QOS_LIST, "ALL", 0, 0},
      {ZV_VPORT_CMD_DELETE, "all", 0, 0},
      {ZV_VPORT_CMD_DELETE, "2100001122334455", 0, 1},
      {ZV_VPORT_CMD_BIND, "all", 282, -1},
      {ZV_VPORT_CMD_UNBIND, "21:00:00:11:22:33:44:55", 0, 1},
      {ZV_VPORT_CMD_NAME, "2100001122334455", 0, 1},
      {7, "all", 282, -1},
      {ZV_VPORT_CMD_LIST, nullptr, 282, -1},
  };
  for (const Case& c : cases) {
    // Without this the record of an earlier accepted row would still be there, and the null check
    // for refused rows would fail.
    FreeUserVportOptions();
    EXPECT_EQ(ParseVportParameters(c.cmd, c.text), c.status) << c.cmd << " " << (c.text ? c.text : "null");
    if (c.genType < 0) {
      EXPECT_EQ(g_UserVPortOption, nullptr) << c.text;
    } else {
      ASSERT_NE(g_UserVPortOption, nullptr) << c.text;
      EXPECT_EQ(g_UserVPortOption->iGenType, c.genType) << c.text;
      EXPECT_EQ(g_UserVPortOption->CmdType, c.cmd) << c.text;
    }
  }
  // Only bind and unbind take a fabric, 0 to 127.
  EXPECT_EQ(ParseVportParametersEx(ZV_VPORT_CMD_LIST, "all", "1"), -1);
  // The fabric is valid here, so the name's own error comes back unchanged; a bad fabric gives -1
  // instead.
  EXPECT_EQ(ParseVportParametersEx(ZV_VPORT_CMD_BIND, "bad", "1"), 282);
  // 128 is the first value past the range, and 127 below is the last one accepted.
  EXPECT_EQ(ParseVportParametersEx(ZV_VPORT_CMD_BIND, "2100001122334455", "128"), -1);
  EXPECT_EQ(ParseVportParametersEx(ZV_VPORT_CMD_UNBIND, "2100001122334455", "x"), -1);
  ASSERT_EQ(ParseVportParametersEx(ZV_VPORT_CMD_BIND, "2100001122334455", "127"), 0);
  EXPECT_EQ(g_UserVPortOption->VFNumber, 127);
  EXPECT_EQ(g_UserVPortOption->WWPN[0], 0x21);
}

// The commands run one after another with no FreeUserVportOptions between them, so each parse
// works on the record its predecessor left.
TEST_F(VPortOptionsTest, RecordKeepsWhatACommandDoesNotWrite) {
  ASSERT_EQ(ParseVportParameters(ZV_VPORT_CMD_LIST, "21-00-00-11-22-33-44-55"), 0);
  // One name in the text fills both the node and the port name.
  EXPECT_EQ(std::memcmp(g_UserVPortOption->WWNN, kPhysical.data(), 8), 0);
  EXPECT_EQ(std::memcmp(g_UserVPortOption->WWPN, kPhysical.data(), 8), 0);
  ASSERT_EQ(ParseVportParameters(ZV_VPORT_CMD_DELETE, "all"), 0);
  // The word all carries no name, so the one stored by the list command is still there.
  EXPECT_EQ(std::memcmp(g_UserVPortOption->WWPN, kPhysical.data(), 8), 0);
  ASSERT_EQ(ParseVportParameters(ZV_VPORT_CMD_CREATE, "00A5"), 0);
  EXPECT_EQ(g_UserVPortOption->NameByte, 0xA5);
  ASSERT_EQ(ParseVportParameters(ZV_VPORT_CMD_CREATE, "B"), 0);
  // A single digit replaces the whole byte: A5 becomes 0B, not AB.
  EXPECT_EQ(g_UserVPortOption->NameByte, 0x0B);
  EXPECT_EQ(ParseVportParameters(ZV_VPORT_CMD_CREATE, "1A7"), 282);
  EXPECT_EQ(g_UserVPortOption->NameByte, 0x0B) << "a refused byte leaves the record";
}

TEST_F(VPortOptionsTest, NamesDerivedFromThePhysicalPort) {
  const SDMDevice d = physical_device();
  Name out{};
  ASSERT_EQ(ParseVportParameters(ZV_VPORT_CMD_CREATE, "5E"), 0);
  ASSERT_EQ(GenerateVPortWWN(&d, out.data(), 1), 0);
  const Name expected = {0x21, 0x5E, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(std::memcmp(g_UserVPortOption->WWNN, expected.data(), 8), 0);
  EXPECT_EQ(std::memcmp(g_UserVPortOption->WWPN, expected.data(), 8), 0);

  // The byte's name is taken now: refused, the record left, the refused name
  // handed back for the message.
  list_port(0x5E);
  // 0x99 is a marker: a derived name ends in 0x55, so any write of it into the record would show
  // in byte 7.
  g_UserVPortOption->WWPN[7] = 0x99;
  EXPECT_EQ(GenerateVPortWWN(&d, out.data(), 0), 293);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(g_UserVPortOption->WWPN[7], 0x99);

  // A reserved byte in the record is refused when the names are derived.
  g_UserVPortOption->NameByte = 0x01;
  // Setting the field directly goes round the parser, which answers reserved input with 287; the
  // generator has its own check and answers 293.
  EXPECT_EQ(GenerateVPortWWN(&d, out.data(), 1), 293);

  EXPECT_EQ(GenerateVPortWWN(nullptr, out.data(), 1), 8);
  // On a null device the buffer is zeroed, so a name from an earlier call cannot be mistaken for a
  // result.
  EXPECT_EQ(out, Name{});
}

TEST_F(VPortOptionsTest, AutomaticNamesAvoidTakenAndReservedBytes) {
  const SDMDevice d = physical_device();
  // Every byte but 0x77 names a listed port already.
  for (int b = 4; b < 256; ++b)
    if (b != 0x77) list_port(static_cast<std::uint8_t>(b));
  Name out{};
  ASSERT_EQ(ParseVportParameters(ZV_VPORT_CMD_CREATE, "auto"), 0);
  ASSERT_EQ(GenerateVPortWWN(&d, out.data(), 1), 0);
  // The loop lists 251 of the 252 usable bytes, so whatever order the bytes are drawn in, 0x77 is
  // the one possible answer.
  EXPECT_EQ(out[1], 0x77);
  EXPECT_EQ(g_UserVPortOption->WWPN[1], 0x77);
  // None left: refused rather than drawing forever.
  list_port(0x77);
  EXPECT_EQ(GenerateVPortWWN(&d, out.data(), 1), 293);
  FreeUserVportOptions();
  // With no option record there is nothing to derive from, and the status is the same 293 as for
  // an exhausted range.
  EXPECT_EQ(GenerateVPortWWN(&d, out.data(), 1), 293);
}

TEST_F(VPortOptionsTest, PoolFillDrawsDistinctFreeBytes) {
  list_port(0x40);
  updateVPortWWNArray(10, 0x41);  // left by an earlier batch, inside the count
  // Success returns the batch size, not 0, so callers have to tell 10 from the error 293.
  ASSERT_EQ(populateVPortWWNArray(kPhysical.data(), 10), 10);
  std::set<int> seen;
  for (int i = 0; i < 10; ++i) {
    const int b = GetVPortWWNArray()[i];
    EXPECT_GE(b, 4);
    EXPECT_NE(b, 0x40);
    seen.insert(b);
  }
  EXPECT_EQ(seen.size(), 10u);
  // Ten drawn bytes in slots 0 to 9 plus the old 0x41 in slot 10 make 11: filling a batch does not
  // clear the slots behind it.
  EXPECT_EQ(GetNumberOfVPortWWN(), 11);

  // Index rule: only the first entry holding the byte may keep it.
  initVPortWWNArray();
  updateVPortWWNArray(1, 0x50);
  updateVPortWWNArray(3, 0x50);
  EXPECT_EQ(isUniqueValInArray(1, 0x50, 5), 1);
  EXPECT_EQ(isUniqueValInArray(3, 0x50, 5), 0);
  // Index -1 stands for no slot, so any holder within the count makes the byte taken. With a count
  // of 5 the one in slot 1 is seen; with a count of 1 only slot 0 is looked at and the byte
  // passes.
  EXPECT_EQ(isUniqueValInArray(-1, 0x50, 5), 0);
  EXPECT_EQ(isUniqueValInArray(-1, 0x50, 1), 1);
  EXPECT_EQ(isUniqueValInArray(-1, 0x51, 5), 1);
  // Out of range: nothing changes.
  EXPECT_EQ(updateVPortWWNArray(126, 0x60), 0);
  EXPECT_EQ(updateVPortWWNArray(-1, 0x60), 0);
  // Slots 1 and 3 are filled with a gap between them, so the count is of filled slots and not the
  // highest index.
  EXPECT_EQ(GetNumberOfVPortWWN(), 2);
}

TEST_F(VPortOptionsTest, FullPoolEndsWith293) {
  // 252 bytes are usable; 240 are listed, so 12 remain for a batch of 20.
  for (int b = 4; b < 244; ++b) list_port(static_cast<std::uint8_t>(b));
  EXPECT_EQ(populateVPortWWNArray(kPhysical.data(), 20), 293);
  // The bytes found before giving up, 244 to 255, stay in the pool after the refusal, so a nonzero
  // count does not mean the batch succeeded.
  EXPECT_EQ(GetNumberOfVPortWWN(), 12);
}

TEST_F(VPortOptionsTest, LimitsAndFreePorts) {
  EXPECT_EQ(GetMaxSupportedNoVports(), 126);
  EXPECT_EQ(SetMaxSupportedVPortsByDriver(nullptr, "anything"), 63);
  EXPECT_EQ(GetMaxVports(nullptr), 63);

  const SDMDevice d = physical_device();
  // Without a list entry no used slots can be subtracted, so the full limit of 63 is reported.
  EXPECT_EQ(GetNumberOfAvailableVports(&d), 63) << "no entry for the port";
  AdapterEntry* e = CreateNewAdapter();
  std::memcpy(e->WWPN, d.DevicePortProperty.WWN, 8);
  std::memcpy(e->WWNN, d.DeviceNodeProperty.WWN, 8);
  e->InterfaceType = 1;
  for (int slot = 1; slot <= 5; ++slot) {
    // The slot buffers go to the list together with the entry and are released with it in
    // TearDown.
    e->WindowsVPortArray[slot] = static_cast<std::uint8_t*>(CoreZMalloc(8));
    std::memcpy(e->WindowsVPortArray[slot], kPhysical.data(), 8);
    e->WindowsVPortArray[slot][1] = static_cast<std::uint8_t>(0x10 + slot);
  }
  // An unused slot (all "0") does not count.
  e->WindowsVPortArray[6] = static_cast<std::uint8_t*>(CoreZMalloc(8));
  // The fill is the character '0' (0x30), not zero bytes; a slot with a buffer may therefore still
  // be unused.
  std::memset(e->WindowsVPortArray[6], '0', 8);
  ASSERT_EQ(AddAdapterToAdapterList(e), 0);
  // 63 less the five named slots gives 58; slots with no buffer and slot 6 take nothing off.
  EXPECT_EQ(GetNumberOfAvailableVports(&d), 58);
}

}  // namespace
