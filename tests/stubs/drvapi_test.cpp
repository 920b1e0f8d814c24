#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>

#include "built.h"
#include "drvapi.h"

namespace {

// The names a lookup must find. The static_assert in the first test pins their count, so adding or
// dropping a name means changing 57 there too.
const char* const kProvided[] = {
    "ILDInit", "ILDCleanUp", "ILDOpenDeviceiSCSI", "ILDCloseDeviceiSCSI", "ILDGetAPIFeatures",
    "ILDSetAPIFeatures", "ILDGetVersion", "ILDGetRawFlashData", "ILDSetRawFlashData", "ILDGet4xxxNVRamData",
    "ILDSet4xxxNVRamData", "ILDHBAReset", "ILDGetISCSIHBANode", "ILDHBAGetSysInfo", "ILDGetFWSysInfo",
    "ILDGetFWState", "ILDGetFWDetailInfo", "ILDGetISCSIHBAPortal", "ILDGetDriverInfo", "ILDGetChipInfo",
    "ILDGetIPState", "ILDGetDCBXInfo", "ILDGetStatistics", "ILDGetRamInitFW", "ILDDisableACB", "ILDSetACB",
    "ILDGetACB", "ILDGetRamDDB", "ILDSetRamDDB", "ILDGetPersistDDB", "ILDSetPersistDDB", "ILDSetDDBBootTgt",
    "ILDDeleteDDB", "ILDGetTargetList", "ILDGetDefaultDDB", "ILDSetInteractiveSendTarget", "ILDLogOutDDB",
    "ILDGetCurrentDDBIP", "ILDGetISCSIHBADiscPortal", "ILDGetISCSIDiscNode", "ILDSendSCSIPassThru",
    "ILDDiagPing", "ILDDiagTest", "ILDGetCoreDump", "ILDRestoreFactorDefaults", "ILDGetNeighborCache",
    "ILDGetDestinationCache", "ILDGetDefaultRouter", "ILDGetLocalPrefixList", "ILDGetConnErrorTable",
    "ILDGetARPTable", "ILDRegisterAEN", "ILDGetAEN", "ILDSetISNSServer", "ILDGetISNSServer",
    "ILDGetISNSTargetBuffer", "ILDGetISNSDiscoveredTargetsV1",
};
const char* const kMissing[] = {"ILDRefreshCHAP", "ILDCmdMiniDump", "ILDGetMiniDumpConfig", "ILDSetMiniDumpConfig"};

TEST(DrvapiStub, BindingByNameFinds57AndMissesTheMiniDumpAndChapEntries) {
  static_assert(sizeof kProvided / sizeof kProvided[0] == 57);
  // RTLD_NOW resolves the library's function references at load, so an unresolved one fails here
  // and not at some later call.
  void* lib = dlopen(DRVAPI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : kProvided) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  for (const char* name : kMissing) EXPECT_EQ(dlsym(lib, name), nullptr) << name;
  EXPECT_NE(dlsym(lib, "g_DrvapiFeatures"), nullptr);
  EXPECT_NE(dlsym(lib, "ILD_FW_MAILBOXES"), nullptr);
  dlclose(lib);
}

// The text always ends inside the caller's field: a short field holds its
// first characters and the terminator.
TEST(DrvapiStub, VersionTextIsCutToTheLengthAndPadded) {
  // The text is 24 characters, so 25 is the first length that holds it whole; 64 leaves 40 bytes
  // to be zeroed, and 0 must write nothing at all.
  struct Case {
    std::uint32_t length;
    std::string expect;  // the first length bytes of the buffer
  } cases[] = {
      {64, std::string("v1.0.0.01 Stubbed DRVAPI") + std::string(40, '\0')},
      {25, std::string("v1.0.0.01 Stubbed DRVAPI") + '\0'},
      {24, std::string("v1.0.0.01 Stubbed DRVAP") + '\0'},
      {9, std::string("v1.0.0.0") + '\0'},
      {1, std::string(1, '\0')},
      {0, ""},
  };
  for (const auto& c : cases) {
    char buf[80];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(ILDGetVersion(buf, c.length), 0);
    EXPECT_EQ(std::string(buf, c.length), c.expect) << "length " << c.length;
    // The largest length, 64, is below the 80-byte buffer, so this index stays inside it; for
    // length 0 it is the very first byte.
    EXPECT_EQ(buf[c.length], 'X') << "wrote past length " << c.length;
  }
}

// The order matters: clean-up is checked while the words are still set, and ILDInit comes last
// because it clears them.
TEST(DrvapiStub, FeatureWordsRoundTripAndInitClearsThem) {
  ILD_API_FEATURES set{1, 2, 3, 4, 5};
  EXPECT_EQ(ILDSetAPIFeatures(&set), 0);
  ILD_API_FEATURES got{};
  EXPECT_EQ(ILDGetAPIFeatures(&got), 0);
  EXPECT_EQ(std::memcmp(&got, &set, sizeof got), 0);

  testing::internal::CaptureStdout();
  EXPECT_EQ(ILDCleanUp(0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n ILDCleanUp Called \n\n");
  EXPECT_EQ(ILDGetAPIFeatures(&got), 0);
  EXPECT_EQ(got.CommandedFeatures2, 3u) << "clean-up leaves the words alone";

  testing::internal::CaptureStdout();
  EXPECT_EQ(ILDInit(nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n ILDInit Called \n\n");
  EXPECT_EQ(ILDGetAPIFeatures(&got), 0);
  const ILD_API_FEATURES zero{};
  EXPECT_EQ(std::memcmp(&got, &zero, sizeof got), 0);
}

TEST(DrvapiStub, AnnouncementsNameTheEntryPoint) {
  std::uint8_t acb[768] = {};
  std::uint32_t handle = 77;
  struct Case {
    std::int32_t (*call)(std::uint8_t*, std::uint32_t*);
    const char* expect;
  } cases[] = {
      {[](std::uint8_t*, std::uint32_t* h) { return ILDOpenDeviceiSCSI(0, h, nullptr); },
       "\n\n ILDOpenDeviceiSCSI Called \n\n"},
      {[](std::uint8_t*, std::uint32_t*) { return ILDCloseDeviceiSCSI(0); }, "\n\n ILDCloseDeviceiSCSI Called \n\n"},
      {[](std::uint8_t*, std::uint32_t*) { return ILDDisableACB(0, 0); }, "\n\n ILDDisableACB Called \n\n"},
      {[](std::uint8_t* a, std::uint32_t*) { return ILDSetACB(0, 0, a); }, "\n\n ILDSetACB Called \n\n"},
      {[](std::uint8_t* a, std::uint32_t*) { return ILDGetACB(0, 0, a); }, "\n\n ILDGetACB Called \n\n"},
      {[](std::uint8_t* a, std::uint32_t* h) { return ILDSetInteractiveSendTarget(0, a, 0, h, h, a); },
       "Entered ILDSetInteractiveSendTarget()\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.call(acb, &handle), 0);
    // Compared whole, so extra output fails too. ILDSetInteractiveSendTarget has its own wording,
    // which is why each case carries its full text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expect);
  }
  // The cases share this one variable, so a single check after the loop covers ILDOpenDeviceiSCSI
  // and both places in ILDSetInteractiveSendTarget.
  EXPECT_EQ(handle, 77u) << "outputs are left as the caller passed them";
}

TEST(DrvapiStub, DoNothingEntriesSucceedAndLeaveOutputsAlone) {
  void* lib = dlopen(DRVAPI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Six = std::int32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*, void*);
  // dlsym returns an untyped pointer, so the compiler cannot check Six against the real signature;
  // the two must be kept alike by hand.
  auto get_flash = reinterpret_cast<Six>(dlsym(lib, "ILDGetRawFlashData"));
  ASSERT_NE(get_flash, nullptr);
  std::uint32_t returned = 0xAAAA;
  std::uint8_t buf[16];
  std::memset(buf, 0x5C, sizeof buf);
  EXPECT_EQ(get_flash(1, 0, 0x1000, sizeof buf, &returned, buf), 0);
  EXPECT_EQ(returned, 0xAAAAu);
  for (std::uint8_t b : buf) EXPECT_EQ(b, 0x5C);
  dlclose(lib);
}

}  // namespace
