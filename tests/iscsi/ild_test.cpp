// The low-level driver library binding and its wrappers against the
// simulating libdrvapi.so: where it is loaded from, the slot table, the
// gates of every wrapper, SendTargets discovery, and raw flash through the
// library road against the driver road on one simulated Gen2 adapter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "built.h"
#include "iscsi_host.h"
#include "zvsim/faults.h"
#include "zvsim/ild.h"

namespace {

using iscsitest::IscsiHost;
using zvsim::IldLibrary;
using Json = zvsim::fixtures::Json;

// The answer a closed gate gives in most rows of the wrapper table below; an empty slot or an
// unloaded library gives the same one.
constexpr SDMGT_STATUS kNotSupported = 0x40000066;

// Stores dir where the loader will look for the library. The ASSERT needs a void function and
// leaves only this helper, so a caller carries on after a failure here.
void install_dir(const std::string& dir) {
  SDRARADAD_INIT init{};
  std::snprintf(init.InstallDirPath, sizeof init.InstallDirPath, "%s", dir.c_str());
  ASSERT_EQ(SDRARADADInit(&init), 0u);
}

// Closing the stream first puts the whole library on disk before it can be loaded. The explicit
// chmod makes the mode exact whatever the umask is, which matters because the loader decides by
// the mode bits.
void copy_file(const std::string& from, const std::string& to, mode_t mode) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  out.close();
  ASSERT_EQ(::chmod(to.c_str(), mode), 0);
}

// Fixture for tests that load the simulated library. The binding keeps its state in process
// globals, so SetUp and TearDown both clear them; a test then calls init with the directory and
// feature word it wants, and asks called which entry points were reached.
class Ild : public IscsiHost {
 protected:
  void SetUp() override {
    // Filled in before the base builds the host, the same order the mask test uses before
    // use_host. With mask_active 0 the driver masks gate nothing unless a test turns them on.
    ild_ = {{"mask_active", 0}, {"supported1", 0xFFFFFFFF}};
    IscsiHost::SetUp();
    reset();
  }
  void TearDown() override {
    closeDRVAPILibrary();
    reset();
    // reset leaves the feature word and the install directory alone because init sets them itself,
    // so they are cleared here to keep them from the next test.
    g_ISDApiFeatures = {0, 0};
    std::memset(g_ISDMInstallDirectory, 0, sizeof g_ISDMInstallDirectory);
    IscsiHost::TearDown();
  }
  // Brings the binding back to never loaded. The tests see three values of g_DRVAPILibInitStatus:
  // 0 before a load or after clean-up, 1 after a load and 2 after a failed one. Clearing it lets
  // one test call init several times with different directories.
  static void reset() {
    closeDRVAPILibrary();
    g_DRVAPILibInitStatus = 0;
    g_DRVAPIFeatures = {};
    g_DriverMaskActive = 0;
  }
  // Loads the library from dir as the open call would.
  SDMGT_STATUS init(const std::string& dir, std::uint32_t mask1 = 0x4) {
    // The order counts: reset would wipe what a load had set, and the feature word and directory
    // must stand before IFILDInit, which acts on both. Bit 0x40 of the word, for example, decides
    // whether the library's masks are enforced.
    reset();
    g_ISDApiFeatures = {mask1, 0};
    install_dir(dir);
    ILD_INIT_PARAMS p{};
    SDMGT_STATUS rc = IFILDInit(&p);
    // Drops the calls made while loading, so that called and the call counts speak only of what
    // the test does afterwards.
    IldLibrary::clear_calls();
    return rc;
  }
  // Looks through the calls recorded since the last clear_calls for an exact name. A wrapper that
  // refuses at its gate leaves no record, which is how the tests tell a refusal from an error the
  // library returned.
  static bool called(const char* name) {
    for (const auto& c : IldLibrary::calls())
      if (c.name == name) return true;
    return false;
  }
};

// The directory is accepted with or without its final slash, and the library is told the same
// path, with one slash, in both cases.
TEST_F(Ild, LoadsFromTheInstallDirectoryOnly) {
  struct Case {
    std::string dir;
    std::string init_path;
  } cases[] = {
      {ILDSIM_DIR, std::string(ILDSIM_DIR) + "/"},
      {std::string(ILDSIM_DIR) + "/", std::string(ILDSIM_DIR) + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(init(c.dir), 0u);
    EXPECT_EQ(g_DRVAPILibInitStatus, 1);
    EXPECT_NE(g_ILDLibHandle, nullptr);
    EXPECT_EQ(IldLibrary::init_path(), c.init_path);
    // The full library exports every entry point, so no slot may stay empty; the partial library
    // further down is the opposite case.
    for (int i = 0; i < ildif::kSlotCount; ++i) EXPECT_NE(g_DRVAPILIB_ptrs[i], nullptr) << i;
  }

  // A long directory reaches the library cut to 79 characters; the file is
  // still found by the whole text.
  const std::string long_dir = dir_.file(std::string(90, 'd'));
  // The last name alone has 90 characters, so the path is longer than 79 wherever the test
  // directory lies, and the cut falls before the place of a final slash.
  zvtest::make_dirs(long_dir);
  copy_file(std::string(ILDSIM_DIR) + "/libdrvapi.so", long_dir + "/libdrvapi.so", 0755);
  EXPECT_EQ(init(long_dir), 0u);
  EXPECT_EQ(IldLibrary::init_path(), long_dir.substr(0, 79));
}

TEST_F(Ild, NeverLoadsCodeFromUntrustedPlaces) {
  // A library planted in the working directory, or named by a relative
  // directory, or writable by the group: none is run.
  const std::string plant = dir_.file("plant");
  zvtest::make_dirs(plant + "/rel");
  copy_file(std::string(ILDSIM_DIR) + "/libdrvapi.so", plant + "/libdrvapi.so", 0755);
  copy_file(std::string(ILDSIM_DIR) + "/libdrvapi.so", plant + "/rel/libdrvapi.so", 0755);
  char cwd[4096];
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the results are checked.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(plant.c_str()), 0);
  const SDMGT_STATUS from_cwd = init("");
  // Copied at once, because the next init resets the global and would overwrite the outcome of
  // this load.
  const int status_cwd = g_DRVAPILibInitStatus;
  const SDMGT_STATUS from_relative = init("rel");
  const int status_relative = g_DRVAPILibInitStatus;
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(from_cwd, SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(status_cwd, 2);
  EXPECT_EQ(from_relative, SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(status_relative, 2);

  // Mode 0775 differs from the earlier 0755 only in the group's write bit. The same file at the
  // same path loads again once that bit is gone, so the mode alone decides.
  ASSERT_EQ(::chmod((plant + "/libdrvapi.so").c_str(), 0775), 0);
  EXPECT_EQ(init(plant), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(g_DRVAPILibInitStatus, 2);
  EXPECT_EQ(g_ILDLibHandle, nullptr);
  // Nothing is gated after a failed load.
  EXPECT_EQ(g_DriverMaskActive, 0);
  ASSERT_EQ(::chmod((plant + "/libdrvapi.so").c_str(), 0755), 0);
  EXPECT_EQ(init(plant), 0u);
}

// A library without some entry points still counts as loaded. IFILDInit reports that its own slot
// is empty, yet status is 1 and the wrappers whose slots are filled work.
TEST_F(Ild, APartialLibraryServesWhatItHas) {
  EXPECT_EQ(init(ILDSIM_PARTIAL_DIR), kNotSupported);  // no ILDInit
  EXPECT_EQ(g_DRVAPILibInitStatus, 1);
  for (int i = 0; i < ildif::kSlotCount; ++i) {
    // Exactly these two slots must be null: comparing both ways also catches a slot left empty by
    // mistake.
    const bool missing = i == ildif::kSlot_ILDInit || i == ildif::kSlot_ILDGetStatistics;
    EXPECT_EQ(g_DRVAPILIB_ptrs[i] == nullptr, missing) << i;
  }
  std::vector<std::uint8_t> buf(4096);
  EXPECT_EQ(IFILDGetStatistics(0, buf.data()), kNotSupported);
  EXPECT_FALSE(called("ILDGetStatistics"));
  EXPECT_EQ(IFILDGetChipInfo(0, buf.data()), 0u);
  EXPECT_TRUE(called("ILDGetChipInfo"));
}

// After clean-up each wrapper tried must answer from its empty slot instead of jumping into
// unloaded code, and a second clean-up is refused the same way.
TEST_F(Ild, CleanUpUnloads) {
  ASSERT_EQ(init(ILDSIM_DIR), 0u);
  EXPECT_EQ(IFILDCleanUp(7), 0u);
  EXPECT_EQ(g_DRVAPILibInitStatus, 0);
  EXPECT_EQ(g_ILDLibHandle, nullptr);
  std::vector<std::uint8_t> buf(4096);
  std::uint32_t got = 0;
  EXPECT_EQ(IFILDGetChipInfo(0, buf.data()), kNotSupported);
  EXPECT_EQ(IFILDGetRawFlashData(0, 0, 0x8E000000, 16, &got, buf.data()), kNotSupported);
  // This wrapper has no driver bit, so it is the missing library and not a mask that refuses it.
  EXPECT_EQ(IFILDGetVersion(reinterpret_cast<char*>(buf.data()), 50), kNotSupported);
  EXPECT_EQ(IFILDCleanUp(7), kNotSupported);
}

TEST(IldText, LastErrorTextFitsItsBuffer) {
  char buf[64];
  std::memset(buf, 'x', sizeof buf);
  // A size of 10 leaves nine characters and the terminator, so byte 10 keeps its x. The whole text
  // has 24 characters and fits exactly in the 25 bytes given below.
  EXPECT_EQ(GetLastErrorStr(10, buf), 0u);
  EXPECT_STREQ(buf, "Error Mes");
  EXPECT_EQ(buf[10], 'x');
  EXPECT_EQ(GetLastErrorStr(25, buf), 0u);
  EXPECT_STREQ(buf, "Error Message Returned: ");
  // A null buffer is accepted and still answers 0.
  char* nothing = nullptr;
  EXPECT_EQ(GetLastErrorStr(10, nothing), 0u);
}

TEST(IldMemory, HelpersRefuseWhatTheyCannotFree) {
  EXPECT_EQ(ildif_Malloc(0), nullptr);
  void* p = ildif_ZMalloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<std::uint8_t*>(p)[15], 0);
  // The helper takes the address of the pointer so that it can clear the caller's copy after
  // freeing it.
  ildif_PtrFree(&p);
  EXPECT_EQ(p, nullptr);
  // This value did not come from the allocator, and freeing it would corrupt the heap or crash.
  // The helper must recognise it and leave it as it is, neither freed nor set to null.
  void* unset = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xCCCCCCCCu));
  ildif_PtrFree(&unset);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(unset), 0xCCCCCCCCu);
  // The call succeeds although 300 characters do not fit; 255 are kept, and strlen finding that
  // length shows a terminator follows them.
  EXPECT_EQ(SetInstallDir(std::string(300, 'q').c_str()), 0u);
  EXPECT_EQ(std::strlen(g_installDirectory), 255u);
}

// One row per wrapper: its driver bit and how it answers when refused.
struct Row {
  // The entry point's name as the simulated library records it, without the wrapper's IF prefix.
  const char* entry;
  // The bit tested in DriverSupported1. Zero marks a wrapper that the masks do not gate.
  std::uint32_t bit;
  // Not always an error: ILDGetFWDetailInfo and ILDGetRamDDB answer 0 when refused and hand back a
  // zeroed record.
  SDMGT_STATUS refused;
  std::uint32_t zeroed;  // bytes of the record a refusal zeroes
  // Calls the wrapper with fixed arguments; the test's buffer serves as its record or data.
  std::function<SDMGT_STATUS(std::uint8_t*)> call;
};

// Builds the table for the gate test. Most rows use handle H, but the two NVRAM rows and
// ILDGetFWSysInfo pass 9, a handle no port carries: ModelGates shows these calls refused for a
// Gen2 handle, and that would hide what the bit does.
std::vector<Row> rows() {
  using B = std::uint8_t*;
  // Static because the lambdas write to it after rows has returned, when an ordinary local would
  // be gone.
  static std::uint32_t n = 0;
  constexpr std::uint32_t H = 1;
  auto features = [](B b) { return reinterpret_cast<ILD_API_FEATURES*>(b); };
  return {
      {"ILDOpenDeviceiSCSI", 0x1, kNotSupported, 0, [](B b) { return IFILDOpenDeviceiSCSI(0, &n, reinterpret_cast<ILD_DEVICE_INFO*>(b)); }},
      {"ILDCloseDeviceiSCSI", 0x1, kNotSupported, 0, [](B) { return IFILDCloseDeviceiSCSI(H); }},
      {"ILDSetAPIFeatures", 0x1, kNotSupported, 0, [=](B b) { return IFILDSetAPIFeatures(features(b)); }},
      {"ILDGetVersion", 0, 0, 0, [](B b) { return IFILDGetVersion(reinterpret_cast<char*>(b), 50); }},
      {"ILDGetRawFlashData", 0x2, kNotSupported, 0, [](B b) { return IFILDGetRawFlashData(H, 0, 0x8E000000, 16, &n, b); }},
      {"ILDSetRawFlashData", 0x2, kNotSupported, 0, [](B b) { return IFILDSetRawFlashData(H, 0, 0x8E200000, 16, b); }},
      {"ILDGet4xxxNVRamData", 0x2, kNotSupported, 0, [](B b) { return IFILDGet4xxxNVRamData(9, 0, 0, 4, &n, b); }},
      {"ILDSet4xxxNVRamData", 0x2, kNotSupported, 0, [](B b) { return IFILDSet4xxxNVRamData(9, 0, 0, 2048, b); }},
      {"ILDHBAReset", 0x2, kNotSupported, 0, [](B b) { return IFILDHBAReset(H, b); }},
      {"ILDGetISCSIHBANode", 0x1, kNotSupported, 0, [](B b) { return IFILDGetISCSIHBANode(H, b); }},
      {"ILDHBAGetSysInfo", 0x1, kNotSupported, 0, [](B b) { return IFILDHBAGetSysInfo(H, b); }},
      {"ILDGetFWSysInfo", 0x1, kNotSupported, 0, [](B b) { return IFILDGetFWSysInfo(9, b); }},
      {"ILDGetFWState", 0x1, kNotSupported, 0, [](B b) { return IFILDGetFWState(H, reinterpret_cast<ILD_FW_STATE_PROPS*>(b)); }},
      {"ILDGetFWDetailInfo", 0x80, 0, 304, [](B b) { return IFILDGetFWDetailInfo(H, b); }},
      {"ILDGetISCSIHBAPortal", 0x1, kNotSupported, 0, [](B b) { return IFILDGetISCSIHBAPortal(H, b); }},
      {"ILDGetDriverInfo", 0x1, kNotSupported, 0, [](B b) { return IFILDGetDriverInfo(H, b); }},
      {"ILDGetChipInfo", 0x1, kNotSupported, 0, [](B b) { return IFILDGetChipInfo(H, b); }},
      {"ILDGetIPState", 0x1, kNotSupported, 0, [](B b) { return IFILDGetIPState(H, 0, b); }},
      {"ILDGetDCBXInfo", 0x4000, kNotSupported, 0, [](B) { return IFILDGetDCBXInfo(H, 0); }},
      {"ILDGetStatistics", 0x200, kNotSupported, 0, [](B b) { return IFILDGetStatistics(H, b); }},
      {"ILDGetRamInitFW", 0x1, kNotSupported, 0, [](B b) { return IFILDGetRamInitFW(H, b); }},
      {"ILDDisableACB", 0x8, kNotSupported, 0, [](B) { return IFILDDisableACB(H, 0); }},
      {"ILDSetACB", 0x8, kNotSupported, 0, [](B b) { return IFILDSetACB(H, 0, b); }},
      {"ILDGetACB", 0x4, SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION, 768, [](B b) { return IFILDGetACB(H, 0, b); }},
      {"ILDGetRamDDB", 0x10, 0, 552, [](B b) { return IFILDGetRamDDB(H, 0, b); }},
      {"ILDSetRamDDB", 0x20, kNotSupported, 0, [](B b) { return IFILDSetRamDDB(H, 0, b); }},
      {"ILDGetPersistDDB", 0x10, kNotSupported, 0, [](B b) { return IFILDGetPersistDDB(H, 0, 1, b); }},
      {"ILDSetPersistDDB", 0x20, kNotSupported, 0, [](B b) { return IFILDSetPersistDDB(H, 0, 1, b); }},
      {"ILDSetDDBBootTgt", 0x80000, kNotSupported, 0, [](B) { return IFILDSetDDBBootTgt(H, 0); }},
      {"ILDDeleteDDB", 0x20, kNotSupported, 0, [](B b) { return IFILDDeleteDDB(H, b); }},
      {"ILDGetTargetList", 0x10, kNotSupported, 0, [](B b) { return IFILDGetTargetList(H, b); }},
      {"ILDGetDefaultDDB", 0x10, kNotSupported, 0, [](B b) { return IFILDGetDefaultDDB(H, b); }},
      {"ILDSetInteractiveSendTarget", 0x20, SDMGT_COMMAND_NOT_SUPPORTED, 608,
       [](B b) {
         // The request lies at offset 1024, clear of the output at the start of the buffer. The
         // output room of 608 bytes is what a refusal zeroes, so byte 608 must keep its fill.
         std::uint32_t st = 0;
         return IFILDSetInteractiveSendTarget(H, b + 1024, 608, &n, &st, b);
       }},
      {"ILDLogOutDDB", 0x20, kNotSupported, 0, [](B b) { return IFILDLogOutDDB(H, b); }},
      {"ILDGetCurrentDDBIP", 0x10000, kNotSupported, 0, [](B b) { return IFILDGetCurrentDDBIP(H, 0, b); }},
      {"ILDGetISCSIHBADiscPortal", 0x8000, kNotSupported, 0, [](B b) { return IFILDGetISCSIHBADiscPortal(H, 0, b); }},
      {"ILDGetISCSIDiscNode", 0x8000, kNotSupported, 0, [](B b) { return IFILDGetISCSIDiscNode(H, 0, b); }},
      {"ILDSendSCSIPassThru", 0x1, kNotSupported, 0, [](B b) { return IFILDSendSCSIPassThru(H, b, 306, b + 1024, 64, &n); }},
      {"ILDRefreshCHAP", 0, 0, 0, [](B) { return IFILDRefreshCHAP(H); }},
      {"ILDDiagPing", 0x100, kNotSupported, 0, [](B b) { return IFILDDiagPing(H, b); }},
      {"ILDDiagTest", 0x1000, kNotSupported, 0, [](B b) { return IFILDDiagTest(H, b); }},
      {"ILDGetCoreDump", 0x20000, kNotSupported, 0, [](B b) { return IFILDGetCoreDump(H, b); }},
      {"ILDGetMiniDumpConfig", 0x20000, kNotSupported, 0, [](B b) { return IFILDGetMiniDumpConfig(H, b); }},
      {"ILDSetMiniDumpConfig", 0x20000, kNotSupported, 0, [](B b) { return IFILDSetMiniDumpConfig(H, b); }},
      {"ILDCmdMiniDump", 0x20000, kNotSupported, 0, [](B b) { return IFILDCmdMiniDump(H, b); }},
      {"ILDRestoreFactorDefaults", 0x2, kNotSupported, 0, [](B b) { return IFILDRestoreFactorDefaults(H, b); }},
      {"ILDGetNeighborCache", 0x400, kNotSupported, 0, [](B b) { return IFILDGetNeighborCache(H, 0, 128, b); }},
      {"ILDGetDestinationCache", 0x400, kNotSupported, 0, [](B b) { return IFILDGetDestinationCache(H, 0, 128, b); }},
      {"ILDGetDefaultRouter", 0x400, kNotSupported, 0, [](B b) { return IFILDGetDefaultRouter(H, 0, 128, b); }},
      {"ILDGetLocalPrefixList", 0x400, kNotSupported, 0, [](B b) { return IFILDGetLocalPrefixList(H, 0, 128, b); }},
      {"ILDGetConnErrorTable", 0x40, kNotSupported, 0, [](B b) { return IFILDGetConnErrorTable(H, 128, &n, b); }},
      {"ILDGetARPTable", 0x400, kNotSupported, 0, [](B b) { return IFILDGetARPTable(H, 0, 120, b); }},
      {"ILDRegisterAEN", 0, 0, 0, [](B b) { return IFILDRegisterAEN(H, b); }},
      {"ILDGetAEN", 0, 0, 0, [](B b) { return IFILDGetAEN(H, 256, b, &n); }},
      {"ILDSetISNSServer", 0, 0, 0, [](B b) { return IFILDSetISNSServer(H, b); }},
      {"ILDGetISNSServer", 0, 0, 0, [](B b) { return IFILDGetISNSServer(H, b); }},
      {"ILDGetISNSTargetBuffer", 0x2000, kNotSupported, 0, [](B b) { return IFILDGetISNSTargetBuffer(H, 128, &n, b); }},
      {"ILDGetISNSDiscoveredTargetsV1", 0x2000, kNotSupported, 0,
       [](B b) { return IFILDGetISNSDiscoveredTargetsV1(H, 128, &n, b); }},
  };
}

// Each row goes through three states: masks active without its bit, active with only its bit, and
// not active with no bits at all. Only the first may stop the call.
TEST_F(Ild, EveryWrapperIsGatedOnItsOwnBit) {
  // Bit 0x10 keeps the event and dump wrappers switched on; without it the feature word would stop
  // them before the driver bit mattered.
  ASSERT_EQ(init(ILDSIM_DIR, 0x4 | 0x10), 0u);
  const auto table = rows();
  ASSERT_EQ(table.size(), 58u);
  // The NVRAM write row passes a length of 2048, so the buffer must hold at least that much.
  std::vector<std::uint8_t> buf(2048);
  for (const Row& r : table) {
    SCOPED_TRACE(r.entry);
    // Active masks without the wrapper's bit (all the others set).
    g_DriverMaskActive = 1;
    // For bit 0x10 this gives 0xFFFFFFEF. A wrapper that tested some other bit would find it set,
    // get through and fail the test.
    g_DRVAPIFeatures.DriverSupported1 = ~r.bit;
    IldLibrary::clear_calls();
    std::fill(buf.begin(), buf.end(), 0xEE);
    const SDMGT_STATUS refused = r.call(buf.data());
    if (r.bit == 0) {
      EXPECT_TRUE(called(r.entry)) << "no bit: never refused";
      continue;
    }
    EXPECT_EQ(refused, r.refused);
    EXPECT_FALSE(called(r.entry));
    for (std::uint32_t i = 0; i < r.zeroed; ++i) {
      // Byte 74 of this record is not held to zero after a refusal; the other 303 bytes are.
      if (std::string(r.entry) == "ILDGetFWDetailInfo" && i == 74) continue;
      ASSERT_EQ(buf[i], 0) << "byte " << i;
    }
    // For a row that zeroes nothing this is byte 0, so it checks that the refused call left the
    // record alone. For ILDGetACB it is byte 768, the first one after the record.
    EXPECT_EQ(buf[r.zeroed], 0xEE) << "nothing past the record";
    // The bit alone lets it through; so do masks the library does not enforce.
    g_DRVAPIFeatures.DriverSupported1 = r.bit;
    IldLibrary::clear_calls();
    // The status is ignored: the library may refuse the handle or the data, and only the arrival
    // of the call matters here.
    r.call(buf.data());
    EXPECT_TRUE(called(r.entry));
    g_DriverMaskActive = 0;
    g_DRVAPIFeatures.DriverSupported1 = 0;
    IldLibrary::clear_calls();
    r.call(buf.data());
    EXPECT_TRUE(called(r.entry));
  }
}

TEST_F(Ild, AnEntryPointsStatusPassesThrough) {
  ASSERT_EQ(init(ILDSIM_DIR), 0u);
  zvsim::Faults::set(zvsim::Request{"ild", "ILDGetChipInfo"}, {.status = 0x1234});
  std::vector<std::uint8_t> buf(80);
  // EXPECT rather than ASSERT, so that the fault is removed below even when the check fails.
  EXPECT_EQ(IFILDGetChipInfo(1, buf.data()), 0x1234u);
  zvsim::Faults::reset();
}

TEST_F(Ild, TheLibrarysMasksAndTheOverride) {
  // New masks take effect only through a new host and a fresh load, hence use_host and then init.
  ild_ = {{"mask_active", 1}, {"supported1", 0x3}, {"supported2", 0x5}, {"commanded1", 0x40}};
  use_host(iscsitest::port("02:5a:1e:00:82:00", 0), iscsitest::port("02:5a:1e:00:82:01", 1));
  ASSERT_EQ(init(ILDSIM_DIR), 0u);
  EXPECT_EQ(g_DriverMaskActive, 1);
  EXPECT_EQ(g_DRVAPIFeatures.DriverSupported1, 0x3u);
  std::vector<std::uint8_t> buf(4096);
  // The library offers 0x3, which lacks this wrapper's bit 0x200, and its masks are active.
  EXPECT_EQ(IFILDGetStatistics(1, buf.data()), kNotSupported);
  ILD_API_FEATURES f;
  // The fill shows that the fields checked next were really written by the call.
  std::memset(&f, 0xEE, sizeof f);
  EXPECT_EQ(SDILDGetAPIFeatures(&f), 0u);
  EXPECT_EQ(f.DriverSupported2, 0x5u);
  EXPECT_EQ(f.DriverFeatureMaskActive, 1u);
  EXPECT_EQ(SDILDGetAPIFeatures(nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDILDSetAPIFeatures(nullptr), SDMGT_INVALID_PARAMETER);
  f.DriverSupported1 = 0x11;
  f.DriverSupported2 = 0x22;
  EXPECT_EQ(SDILDSetAPIFeatures(&f), 0u);
  // The two DriverSupported words of the record arrive at the library in order, as the features it
  // is told to use.
  EXPECT_EQ(IldLibrary::commanded(), (std::vector<std::uint32_t>{0x11, 0x22}));

  // The API's own word can tell the binding to ignore the library's masks.
  ASSERT_EQ(init(ILDSIM_DIR, 0x4 | 0x40), 0u);
  // The library's words are still read, as the 0x3 shows, but the active flag stays 0. So the
  // statistics call that was refused above now goes through.
  EXPECT_EQ(g_DriverMaskActive, 0);
  EXPECT_EQ(g_DRVAPIFeatures.DriverSupported1, 0x3u);
  EXPECT_EQ(IFILDGetStatistics(1, buf.data()), 0u);
}

// The driver masks are inactive here, so each refusal comes from the feature word alone. Reads
// answer 0 with a zeroed record, as if there were nothing to report.
TEST_F(Ild, FeatureWordSwitchesOffEventsAndDumps) {
  ASSERT_EQ(init(ILDSIM_DIR, 0x4), 0u);  // 0x10 clear
  std::vector<std::uint8_t> buf(512, 0xEE);
  struct Case {
    const char* entry;
    std::function<SDMGT_STATUS(std::uint8_t*)> call;
    SDMGT_STATUS rc;
    std::uint32_t zeroed;
  } cases[] = {
      {"ILDGetCurrentDDBIP", [](std::uint8_t* b) { return IFILDGetCurrentDDBIP(1, 0, b); }, 0, 32},
      {"ILDGetMiniDumpConfig", [](std::uint8_t* b) { return IFILDGetMiniDumpConfig(1, b); }, 0, 16},
      {"ILDGetAEN", [](std::uint8_t* b) {
         std::uint32_t got = 0;
         // The refusal zeroes as many bytes as the caller said it has room for, 100 here.
         return IFILDGetAEN(1, 100, b, &got);
       }, 0, 100},
      // Writes and commands say they did nothing and leave the record alone.
      {"ILDSetMiniDumpConfig", [](std::uint8_t* b) { return IFILDSetMiniDumpConfig(1, b); }, kNotSupported, 0},
      {"ILDCmdMiniDump", [](std::uint8_t* b) { return IFILDCmdMiniDump(1, b); }, kNotSupported, 0},
      {"ILDSetISNSServer", [](std::uint8_t* b) { return IFILDSetISNSServer(1, b); }, kNotSupported, 0},
      {"ILDRegisterAEN", [](std::uint8_t* b) { return IFILDRegisterAEN(1, b); }, kNotSupported, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::fill(buf.begin(), buf.end(), 0xEE);
    IldLibrary::clear_calls();
    EXPECT_EQ(c.call(buf.data()), c.rc);
    EXPECT_FALSE(called(c.entry));
    for (std::uint32_t i = 0; i < c.zeroed; ++i) ASSERT_EQ(buf[i], 0) << i;
    EXPECT_EQ(buf[c.zeroed], 0xEE);
  }
}

TEST_F(Ild, ModelGates) {
  ASSERT_EQ(init(ILDSIM_DIR), 0u);
  // Clears every handle first, so that only the three ports set below can be found.
  for (auto& e : globalDevice) e.ILDHandle = -1;
  // Handles differ from device indexes on purpose: the gate must search for the port that carries
  // the handle, not use the handle as an index.
  globalDevice[2].ILDHandle = 1;
  globalDevice[2].hbaModel = isdm::kModel8242;
  globalDevice[5].ILDHandle = 3;
  globalDevice[5].hbaModel = isdm::kModel4022;
  globalDevice[6].ILDHandle = 4;  // found, model 0: counts as Gen2
  std::vector<std::uint8_t> buf(2048);
  std::uint32_t got = 0;
  // Past the gate, the library refuses a handle it did not open (4 and 9
  // here) as no device.
  constexpr SDMGT_STATUS kNoDevice = 9;
  struct Case {
    std::uint32_t handle;
    // Expected answers. Handle 3 leads to device 5, a 4022: NVRAM and firmware info pass and the
    // HBA system info is refused. Handle 1 leads to an 8242 and gives the reverse.
    SDMGT_STATUS nvram, sysinfo, fw_sysinfo;
  } cases[] = {
      {1, SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL, 0, SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL},
      {3, 0, SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL, 0},
      {4, SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL, kNoDevice, SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL},
      {9, kNoDevice, kNoDevice, kNoDevice},  // a handle no port carries passes the gate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(IFILDGet4xxxNVRamData(c.handle, 0, 0, 4, &got, buf.data()), c.nvram);
    EXPECT_EQ(IFILDSet4xxxNVRamData(c.handle, 0, 0, 2048, buf.data()), c.nvram);
    EXPECT_EQ(IFILDHBAGetSysInfo(c.handle, buf.data()), c.sysinfo);
    EXPECT_EQ(IFILDGetFWSysInfo(c.handle, buf.data()), c.fw_sysinfo);
  }
}

TEST_F(Ild, Lookups) {
  for (auto& e : globalDevice) e.ILDHandle = -1;
  globalDevice[3].ILDHandle = 12;
  globalDevice[3].hbaModel = isdm::kModel4032;
  // The same handle as device 3: the lowest index wins.
  globalDevice[7].ILDHandle = 12;
  // Index 33 lies outside the lookup's search, so handle 13 counts as unknown in all the checks
  // below.
  globalDevice[33].ILDHandle = 13;
  std::uint32_t device = 0;
  EXPECT_EQ(UtilGetISDMDeviceFromILDDevice(&device, 12), 0);
  EXPECT_EQ(device, 3u);
  EXPECT_EQ(UtilGetISDMDeviceFromILDDevice(&device, 13), 1);
  EXPECT_EQ(device, 0xFFFFFFFFu);
  std::int32_t model = 77;
  EXPECT_EQ(UtilGetModelFromILDDevice(&model, 12), 0);
  EXPECT_EQ(model, 0x4032);
  model = 77;
  EXPECT_EQ(UtilGetModelFromILDDevice(&model, 13), 1);
  // A miss leaves the model untouched, while the device lookup above overwrites its result with
  // 0xFFFFFFFF. Callers must go by the return value.
  EXPECT_EQ(model, 77);
  std::uint32_t status = 9;
  // An unknown handle counts as supported, which is why handle 9 passes the gate in ModelGates.
  // Handle 12 is a 4032 and is not.
  EXPECT_EQ(UtilIsiSCSIGen2ILDChipSupported(13, &status), 1);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(UtilIsiSCSIGen2ILDChipSupported(12, &status), 0);
  EXPECT_EQ(status, 0u);
}

// Adds three discovery targets to port 0, the second with an odd type. The host is replaced before
// the library is loaded again, so the library serves these targets.
class SendTargets : public Ild {
 protected:
  void SetUp() override {
    Ild::SetUp();
    Json targets = Json::array({{{"name", "iqn.2024-01.com.example:a"}, {"address", "10.0.0.5"}},
                                {{"name", "iqn.2024-01.com.example:bad"}, {"address", "10.0.0.6"}, {"type", 7}},
                                {{"name", "iqn.2024-01.com.example:c"}, {"address", "10.0.0.7"}}});
    use_host(iscsitest::port("02:5a:1e:00:82:00", 0).set("send_targets", targets),
             iscsitest::port("02:5a:1e:00:82:01", 1));
    ASSERT_EQ(init(ILDSIM_DIR), 0u);
  }
  std::uint8_t request_[552] = {};
};

// An entry takes 304 bytes: 608 hold two, while three need 912. The returned size is the full need
// and not the amount written, so a caller can allocate that much and ask again.
TEST_F(SendTargets, MoreTargetsThanFitAreReportedAndCut) {
  std::vector<std::uint8_t> out(608 + 16, 0xEE);
  std::uint32_t returned = 0, status = 0;
  EXPECT_EQ(IFILDSetInteractiveSendTarget(0, request_, 608, &returned, &status, out.data()), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(returned, 912u);
  EXPECT_EQ(status, 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "iqn.2024-01.com.example:a");
  EXPECT_EQ(out[258], 10);
  EXPECT_EQ(out[261], 5);
  // The port is stored low byte first: 3260 is 0x0CBC, so byte 278 is 0xBC and 279 is 0x0C.
  EXPECT_EQ(out[278] | out[279] << 8, 3260);
  // The bad entry is copied like the others; its caller drops it.
  const std::uint8_t* second = out.data() + 304;
  EXPECT_STREQ(reinterpret_cast<const char*>(second), "iqn.2024-01.com.example:bad");
  EXPECT_EQ(second[274], 7);
  // Field by field: the entries' pad bytes stay zero.
  for (std::size_t at : {282u, 283u, 294u, 295u}) {
    EXPECT_EQ(out[at], 0) << at;
    EXPECT_EQ(second[at], 0) << at;
  }
  // The third target must not spill over: the 16 spare bytes begin here.
  EXPECT_EQ(out[608], 0xEE);
}

// A buffer of exactly the needed size is enough, and the third entry starts at 2 x 304 = 608.
TEST_F(SendTargets, AllFit) {
  std::vector<std::uint8_t> out(912);
  std::uint32_t returned = 0, status = 0;
  EXPECT_EQ(IFILDSetInteractiveSendTarget(0, request_, 912, &returned, &status, out.data()), 0u);
  EXPECT_EQ(returned, 912u);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + 608), "iqn.2024-01.com.example:c");
}

TEST_F(SendTargets, NullsAndTheProbe) {
  std::vector<std::uint8_t> out(304);
  std::uint32_t returned = 5, status = 0;
  // Each pointer is left out in turn while the size stays 304, so a missing one is an error and is
  // not taken for the probe.
  EXPECT_EQ(IFILDSetInteractiveSendTarget(0, nullptr, 304, &returned, &status, out.data()), isdm::kIldNullArgument);
  EXPECT_EQ(IFILDSetInteractiveSendTarget(0, request_, 304, nullptr, &status, out.data()), isdm::kIldNullArgument);
  EXPECT_EQ(IFILDSetInteractiveSendTarget(0, request_, 304, &returned, nullptr, out.data()), isdm::kIldNullArgument);
  EXPECT_EQ(IFILDSetInteractiveSendTarget(0, request_, 304, &returned, &status, nullptr), isdm::kIldNullArgument);
  // The capability probe: no buffers at all, answered without the library.
  status = 255;
  EXPECT_EQ(IFILDSetInteractiveSendTarget(0, nullptr, 0, &returned, &status, nullptr), 0u);
  EXPECT_EQ(returned, 0u);
  status = 255;
  returned = 5;
  // A status of 255 on entry marks the probe even when real buffers are given: the returned size
  // drops from 5 to 0 and the library is not asked.
  EXPECT_EQ(IFILDSetInteractiveSendTarget(0, request_, 304, &returned, &status, out.data()), 0u);
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(called("ILDSetInteractiveSendTarget"));
}

// Sets up one adapter reached in two ways, so a test can write through one device and read through
// the other.
class BothRoads : public Ild {
 protected:
  void SetUp() override {
    Ild::SetUp();
    ASSERT_EQ(init(ILDSIM_DIR), 0u);
    // Device 1 reaches the first Gen2 function through the library, device
    // 2 the second through the driver's node; both share one flash.
    globalDevice[1].isDRVAPIMode = 1;
    globalDevice[1].ILDHandle = 0;
    globalDevice[1].hbaModel = isdm::kModel8242;
    open(2, "zva4xxx", 1, isdm::kModel8242, 1);
  }
};

TEST_F(BothRoads, PassthroughGoesToTheLibrary) {
  std::vector<std::uint8_t> data = pattern(16, 4);
  put_flash("ZVGEN2", 0x1000, data);
  std::vector<std::uint8_t> buf(16);
  // Clears what opening device 2 may have recorded, so that the empty request list below proves
  // the driver took no part.
  zvsim::IscsiDriver::clear_requests();
  ASSERT_EQ(SDGetDataPassthru2(1, 0x8E000000, 16, 0, 0x1000, buf.data(), 0), 0u);
  EXPECT_EQ(buf, data);
  const auto calls = IldLibrary::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "ILDGetRawFlashData");
  ASSERT_EQ(calls[0].args.size(), 3u);
  // The base and the offset are joined into one address: 0x8E000000 + 0x1000.
  EXPECT_EQ(calls[0].args[1], 0x8E001000u);
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
  INTFLASHISCSI req{};
  std::uint32_t got = 0;
  EXPECT_EQ(zvutil_passthru2DRVAPI(1, &req, 0xc06a7a12, &got), SDMGT_INVALID_PARAMETER);
}

TEST_F(BothRoads, ARegionWrittenOnOneRoadReadsBackOnTheOther) {
  // Two different patterns, because the second read reuses a buffer that still holds the first;
  // equal data would hide a write that never happened.
  const auto one = pattern(0x1000, 1), two = pattern(0x1000, 2);
  ASSERT_EQ(zvutil_setFlashRegion(1, 0x71, 0x1000, one.data()), 0u);
  std::vector<std::uint8_t> back(0x1000);
  ASSERT_EQ(zvutil_GetFlashRegion(2, 0x71, 0x1000, back.data()), 0u);
  EXPECT_EQ(back, one);
  ASSERT_EQ(zvutil_setFlashRegion(2, 0x71, 0x1000, two.data()), 0u);
  ASSERT_EQ(zvutil_GetFlashRegion(1, 0x71, 0x1000, back.data()), 0u);
  EXPECT_EQ(back, two);
  // The library road wrote with the same chunk options.
  bool set_seen = false;
  for (const auto& c : IldLibrary::calls())
    if (c.name == "ILDSetRawFlashData") {
      // Without this flag the loop would pass even if no write had gone through the library.
      set_seen = true;
      EXPECT_EQ(c.args[0], 3u);
      EXPECT_EQ(c.args[1], 0x8E160000u);
    }
  EXPECT_TRUE(set_seen);
}

}  // namespace
