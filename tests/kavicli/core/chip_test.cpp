// Chip and host identification: the chip code table, the family questions,
// LUN sizes, text replacement, the host-type tests through the host identity
// and the online flash activation decision, and the allocator's warnings.
#include <gtest/gtest.h>
#include <sys/sem.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "core_test_support.h"
#include "fabric/capabilities.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "zv/ipc.h"
#include "zvsim/fixtures.h"
#include "tempdir.h"
#include "zv/maker.h"
#include "sysv_sets.h"

namespace {

using ::testing::HasSubstr;

SDMDevice chip(std::uint16_t id, std::uint16_t subvendor = 0) {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = id;
  d.DeviceChipProperty.SubVendorID = subvendor;
  return d;
}

const std::map<std::uint16_t, int> kCodes = {
    {0x2100, 0},  {0x2200, 1},  {0x2300, 2},  {0x2310, 3},  {0x2312, 4},  {0x2322, 5},  {0x6312, 6},
    {0x6322, 7},  {0x5422, 8},  {0x5432, 9},  {0x2422, 10}, {0x2432, 11}, {0x2532, 12}, {0x2533, 12},
    {0x8432, 13}, {0x8000, 14}, {0x8001, 15}, {0x8020, 16}, {0x8021, 17}, {0x8022, 18}, {0x8023, 19},
    {0x8030, 20}, {0x8031, 21}, {0x8831, 21}, {0x8032, 22}, {0x8033, 23}, {0x2031, 24}, {0x2831, 24},
    {0x2061, 25}, {0x2071, 25}, {0x2171, 25}, {0x2261, 25}, {0x2271, 25}, {0x2371, 25}, {0x8041, 26},
    {0x8044, 26}};

// Neighbours of listed IDs that must not be taken for them.
const std::uint16_t kStrangers[] = {0x0000, 0x2431, 0x2534, 0x2032, 0x2072, 0x8042, 0x8433, 0x8830, 0xFFFF};

TEST(ChipCodeTest, EveryListedDeviceIdAndNothingElse) {
  for (const auto& [id, code] : kCodes) {
    SDMDevice d = chip(id);
    EXPECT_EQ(CoreGetKXCType(&d), code) << std::hex << id;
  }
  for (std::uint16_t id : kStrangers) {
    SDMDevice d = chip(id);
    EXPECT_EQ(CoreGetKXCType(&d), 100) << std::hex << id;
  }
  // The oldest chip and a missing record share code 0.
  EXPECT_EQ(CoreGetKXCType(nullptr), 0);
}

TEST(ChipCodeTest, FamilyQuestionsAnswerForTheirIdsOnly) {
  struct Question {
    const char* name;
    std::function<int(SDMDevice*)> ask;
    std::map<std::uint16_t, int> yes;
  };
  const Question questions[] = {
      {"4Gb", CoreGetKXC4GbType, {{0x2422, 1}, {0x2432, 1}, {0x5422, 2}, {0x5432, 2}}},
      {"8Gb", CoreGetKXC8GbType, {{0x2532, 1}, {0x2533, 1}}},
      {"16Gb", CoreGetKXC16GbType, {{0x2031, 1}, {0x2831, 1}}},
      {"32Gb", CoreGetKXC32GbType, {{0x2071, 1}, {0x2261, 1}}},
      {"80xx",
       CoreGetKXC80xxType,
       {{0x8000, 1}, {0x8001, 2}, {0x8020, 3}, {0x8021, 4}, {0x8022, 5}, {0x8023, 6}, {0x8030, 7}, {0x8031, 8},
        {0x8831, 8}, {0x8032, 9}, {0x8033, 10}}},
      {"CNA", CoreGetCNAType, {{0x8432, 1}, {0x8001, 1}, {0x8021, 1}, {0x8031, 1}, {0x8831, 1}, {0x8044, 1}}},
      {"K7X", CoreIsK7X, {{0x8021, 1}}},
      {"Birch", CoreIsBirch, {{0x8031, 1}, {0x8831, 1}, {0x2031, 1}, {0x2831, 1}}},
      {"Cedar", CoreIsCedar, {{0x8041, 1}, {0x8044, 1}}},
      {"Cedra", CoreIsCedra, {{0x8041, 1}, {0x8044, 1}}},
      {"Dorrit", CoreIsDorrit, {{0x2071, 1}, {0x2171, 1}, {0x2271, 1}, {0x2261, 1}, {0x2371, 1}, {0x2061, 1}}},
      {"Morrow", CoreIsMorrow, {{0x2261, 1}, {0x2061, 1}}},
      {"Tallis", CoreGetKXC16GbTallisType, {}},
  };
  std::vector<std::uint16_t> ids;
  for (const auto& entry : kCodes) ids.push_back(entry.first);
  ids.insert(ids.end(), std::begin(kStrangers), std::end(kStrangers));
  for (const Question& q : questions) {
    for (std::uint16_t id : ids) {
      SDMDevice d = chip(id);
      auto it = q.yes.find(id);
      EXPECT_EQ(q.ask(&d), it == q.yes.end() ? 0 : it->second) << q.name << " " << std::hex << id;
    }
    EXPECT_EQ(q.ask(nullptr), 0) << q.name;
  }
  // The 4 Gb chip is a converged adapter only on one OEM's board.
  SDMDevice oem = chip(0x2432, 0x1137);
  SDMDevice other = chip(0x2432, zv::kMakerPciVendorId);
  EXPECT_EQ(CoreGetCNAType(&oem), 1);
  EXPECT_EQ(CoreGetCNAType(&other), 0);
}

// The 16 Gb board of one subsystem is known by what its NVRAM names, read
// through the Fibre Channel library for an open port of chip 0x2031.
TEST(ChipCodeTest, TallisBoardIsKnownByItsNvramSubsystem) {
  using namespace zvsim::fixtures;
  zvtest::TempDir dir("tallis");
  ScopedEnv state("ZV_SIM_STATE", dir.file("state"));
  Adapter a("SN-TALLIS", "ZV2672");
  // Its flash keeps a layout table where the chip's family looks for it.
  a.device(0x2031).pci("0000:42:00").flash_size(0x400000).set(
      "flash_layout", Json{{"at", 0x3f1000}, {"regions", Json::array({Json{{"code", 0x07}, {"start", 0}, {"size", 0x40000}}})}});
  a.add(Function::fc("p0", "20:00:02:5a:1e:00:31:01", "21:00:02:5a:1e:00:31:01"));
  HostDescription d;
  d.add(a).fc_port("p0");
  ScopedHost host(d, dir.file("host.json"));
  zvtest::remove_fc_semaphores_at_exit();
  ASSERT_EQ(SDGetNumberOfAdapters(), 1u);
  std::int32_t handle = 0;
  ASSERT_EQ(SDOpenDevice(0, &handle), SDMGT_NONE);
  struct Case {
    std::uint32_t ssdid;
    std::uint32_t ssvid;
    int tallis;
  } cases[] = {
      {0x240, zv::kMakerPciVendorId, 1},
      {0x241, zv::kMakerPciVendorId, 0},  // another board of the family
      {0x240, 0x1137, 0},                 // the same number under another firm
  };
  for (const Case& c : cases) {
    SDMDevice dev = chip(0x2031);
    dev.DeviceHandle = static_cast<std::uint32_t>(handle);
    ASSERT_EQ(SDSetVariableValue(handle, dev.DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1, c.ssdid), SDMGT_NONE);
    ASSERT_EQ(SDSetVariableValue(handle, dev.DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1, c.ssvid), SDMGT_NONE);
    EXPECT_EQ(CoreGetKXC16GbTallisType(&dev), c.tallis) << std::hex << c.ssdid << " " << c.ssvid;
    dev.DeviceChipProperty.DeviceID = 0x2831;
    EXPECT_EQ(CoreGetKXC16GbTallisType(&dev), 0) << "only chip 0x2031";
  }
  EXPECT_EQ(SDCloseDevice(handle), SDMGT_NONE);
}

TEST(LunSizeTest, WholeMebibytes) {
  struct Case {
    std::uint64_t blocks;
    std::uint32_t bytes_per_block;
    std::uint32_t mib;
  };
  const Case cases[] = {
      {2097152, 512, 1024},
      {1000, 0x100000, 1000},
      {2047, 512, 0},                        // truncated, not rounded
      {1000, 0x20000, 125},                  // blocks of part of a MiB
      {1000, 0xFFFFF, 999},                  // whole MiB only: 999.999 is 999
      {3, 0x10000, 0},
      {16, 0x10000, 1},
      {3, 0x180000, 4},                      // 1.5 MiB blocks: 4.5 is 4
      {0x100000000ull, 0x20000, 0x20000000},  // 512 TiB
      {1000, 0, 0},
      {3, 0x300000, 9},                      // 3 MiB blocks
      {0x100000000ull, 512, 0x200000},       // 2 TiB: more blocks than 32 bits hold
      {0x10000000500ull, 4096, 5},           // the quotient keeps its low 32 bits
      {3, 0xFFFF, 0},                        // 1 MiB / 65535 = 16 blocks a MiB
      {32, 0xFFFF, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CoreCalcLunSize(c.blocks, c.bytes_per_block), c.mib) << c.blocks << " x " << c.bytes_per_block;
}

TEST(ReplaceStringTest, EveryOccurrenceWithinTheLimit) {
  struct Case {
    std::string source, search, replacement;
    int result;
    std::string out;  // the destination afterwards
  };
  const std::string a511(511, 'a');
  const std::string a510(510, 'a');
  const Case cases[] = {
      {"abcab", "ab", "X", 0, "XcX"},
      {"abXc", "X", "YY", 0, "abYYc"},
      {"abc", "z", "Q", 0, "abc"},
      {"aaa", "a", "", 0, ""},
      {"abc", "", "Q", 0, "abc"},  // an empty search text finds nothing
      {"", "a", "b", -1, "kept"},
      {a511, "z", "Q", 0, a511},
      {a511 + "a", "z", "Q", -1, "kept"},  // with its terminator the result would not fit
      {a511 + "a", "aa", "a", 0, std::string(256, 'a')},
      {a510 + "b", "b", "cc", -1, "kept"},  // one more character than fits
      {a510 + "b", "b", "c", 0, a510 + "c"},
      {std::string(513, 'a'), "a", "b", -1, "kept"},
  };
  for (const Case& c : cases) {
    char destination[512] = "kept";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CoreReplaceString(c.source.c_str(), c.search.c_str(), c.replacement.c_str(), destination), c.result)
        << c.source.size() << " " << c.source.substr(0, 8);
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(destination, c.out) << c.source.size() << " " << c.source.substr(0, 8);
    if (c.result == 0 && c.out.size() < 64) {  // the console line has a length of its own
      EXPECT_THAT(log, HasSubstr("ReplaceString: newStr = " + c.out + "\n"));
    }
  }
  // A destination that already holds a full-length text is refused, with the
  // refusal's two lines.
  char full[600];
  std::memset(full, 'd', sizeof full);
  full[599] = '\0';
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CoreReplaceString("abc", "b", "B", full), -1);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("ReplaceString: search for string to strWanted b\n"));
  EXPECT_THAT(log, HasSubstr("ReplaceString: strWanted with string B\n"));
  EXPECT_EQ(full[0], 'd');
  char destination[512] = "";
  EXPECT_EQ(CoreReplaceString(nullptr, "a", "b", destination), -1);
  EXPECT_EQ(CoreReplaceString("a", nullptr, "b", destination), -1);
}

TEST(AllocatorTest, ZeroBytesAndNullAreWarnings) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CoreMalloc(0), nullptr);
  EXPECT_EQ(CoreZMalloc(0), nullptr);
  CoreFree(nullptr);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("Warning: CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...\n"));
  EXPECT_THAT(log, HasSubstr("Warning: CoreFree: Attempted to free NULL pointer...\n"));
  auto* block = static_cast<unsigned char*>(CoreZMalloc(64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  CoreFree(block);
}

// ---- the host as its identity describes it

// The simulated host answers the identity: the demo host is a hypervisor;
// test hosts describe others.
class HostTypeTest : public ::testing::Test {
 protected:
  // The answers after the operating-system layer started on a host with this
  // identity (none: the demo host), in a process of its own (the start is
  // once per process).
  std::string answers(const nlohmann::json* identity) {
    std::optional<coretest::SimulatedHost> host;
    if (identity != nullptr) host.emplace(dir_.file("host.json"), *identity);
    coretest::ChildResult r = coretest::run_in_child([] {
      OSSInitialize(0, nullptr);
      std::printf("@%d%d%d%d%d%d%d\n", CoreIsHostSystemType("VMkernel"), CoreIsHostSystemType("Linux"),
                  CoreIsHostSystemType("ia64"), CoreIsHostSystemType(""), CoreIsHostSystemEFISupportedType(),
                  CoreIsOnlineFlashUpdateSupportedSDMAPI(), isSupportedLinuxSdmApi());
      OSSUninitialize();
      return 0;
    });
    EXPECT_TRUE(r.exited && r.code == 0) << r.out;
    std::size_t at = r.out.rfind('@');
    return at == std::string::npos ? r.out : r.out.substr(at + 1, 7);
  }

  zvtest::TempDir dir_;
};

TEST_F(HostTypeTest, TypeTestsAndOnlineActivationFollowTheHostIdentity) {
  using Json = nlohmann::json;
  const Json linux_host = {{"sysname", "Linux"}, {"nodename", "lnx-1"}, {"release", "5.10.0"}, {"machine", "x86_64"}};
  const Json itanium_host = {{"sysname", "Linux"}, {"nodename", "lnx-1"}, {"release", "2.6.16"}, {"machine", "ia64"}};
  const Json other_host = {{"sysname", "Mac OS X"}, {"nodename", "mac-1"}, {"release", "10.5"}, {"machine", "i386"}};
  const Json hypervisor = {{"sysname", "VMkernel"}, {"nodename", "zvhost-3"}, {"release", "2.1.0"}, {"machine", "x86_64"}};
  const Json described_default = Json::object();  // a description without an identity
  struct Case {
    const char* name;
    const Json* identity;  // null: the demo host
    // VMkernel, Linux, ia64, empty text, EFI, online activation, EDC download
    const char* answers;
  };
  const Case cases[] = {
      // The library's version text is "v1.03 build11": for the online
      // activation new enough on the hypervisor (above 1.2), too old
      // elsewhere (not above 6.3); for the EDC download too old on every
      // host (its rule takes 4.00 build 26 on).
      {"demo host", nullptr, "1001010"},
      {"description without identity", &described_default, "1001010"},
      {"hypervisor", &hypervisor, "1001010"},
      {"plain Linux", &linux_host, "0101000"},
      {"Linux on ia64", &itanium_host, "0111100"},
      {"other system", &other_host, "0001100"},
  };
  for (const Case& c : cases) EXPECT_EQ(answers(c.identity), c.answers) << c.name;
}

TEST_F(HostTypeTest, OnlineActivationLogsHowItReadTheVersion) {
  coretest::ChildResult r = coretest::run_in_child([] {
    OSSInitialize(0, nullptr);
    return CoreIsOnlineFlashUpdateSupportedSDMAPI() == 1 ? 0 : 1;
  });
  EXPECT_TRUE(r.exited && r.code == 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("CoreIsOnlineFlashUpdateSupportedSDMAPI: after remove letter v :versionMajor 1\n"));
  EXPECT_THAT(r.out, HasSubstr("CoreIsOnlineFlashUpdateSupportedSDMAPI: versionMinor 03\n"));
  EXPECT_THAT(r.out, HasSubstr("CoreIsOnlineFlashUpdateSupportedSDMAPI: versionMajor = 1 , versionMinor = 3\n"));
  EXPECT_THAT(r.out, HasSubstr("SecuredFlashUpdateEndProcess: SDOnlineActivateFlashUpdate SDMAPI supported!\n"));
}

}  // namespace
