// The Fibre Channel exports over the layer: each export reaches its own
// layer operation (renamed ones included) and passes its answer on, or maps
// it to 6 with the layer's code in the error log, over stand-ins of
// operations still to come (whose answer the test sets; none is left) and
// over the built ones on a port the engine does not know; a missing file
// never reaches the layer. The option-ROM update's 522 and its flash-update
// count are shown on the demo host (fc_ops_test).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/logmessage2.h"
#include "tempdir.h"
#include "uapi/exports/fc_exports.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"
#include "uapi/zuapi.h"

namespace {

class FcExports : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(messagesfile, sizeof messagesfile, "%s", log_.c_str());
    saved_trace_ = gTraceLevel;
    gTraceLevel = 0x7;
    zvtest::write_file(image_, "image");
  }
  void TearDown() override {
    gTraceLevel = saved_trace_;
    messagesfile[0] = '\0';
  }
  std::string log() const { return zvtest::read_file(log_); }
  void clear_log() const { zvtest::write_file(log_, ""); }
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  zvtest::TempDir dir_{"fcexp"};
  std::string log_ = dir_.file("zuapi.log");
  std::string image_ = dir_.file("image.bin");
  std::string missing_ = dir_.file("no-such-file.bin");
  int saved_trace_ = 0;
  ZUAPI_SDMDevice device_{};
};

enum class Map { kPlain, kQuiet, kDebug };  // passed on; 6 without / with debug lines

// The layer's own operations on a copy the engine does not know: the file
// and parameter members give their no-list code, which a mapped export turns
// into 6 with that code in the error log (a member mapping the wrong code,
// or an export reaching another member, shows here); the others answer as
// the layer does for an unknown port.
TEST_F(FcExports, LayerOperationsOnAnUnknownPortMapAsTheyShould) {
  static ZUAPI_HBAParameters params;
  static ZUAPI_HBAParamsStructErrorFlags flags;
  static std::uint8_t buffer[64];
  static char* text;
  static std::uint32_t size, u32;
  static std::uint8_t u8;
  static ZUAPI_SFP_DATA sfp;
  static ZUAPI_BoardThermalTemp temp;
  static ZUAPI_IMAGEVERSIONS versions;
  static ZUAPI_SDM_QOS_CONFIG qos;
  static ZUAPI_DCE_STAT_ENTRY* dceRows;
  static int pingResult;
  static char message[32];
  static ZUAPI_ElsEchoTestResult els;
  using D = ZUAPI_SDMDevice*;
  using F = const char*;
  struct Row {
    const char* exportName;
    const char* layerName;
    Map map;
    int layer;  // the layer's answer
    std::function<int(D, F)> call;
  };
  const Row rows[] = {
      {"ZUAPI_UpdateAdapterNVRAMFromFile", "FC_UpdateAdapterNVRAMFromFile", Map::kDebug, 11,
       [](D d, F f) { return ZUAPI_UpdateAdapterNVRAMFromFile(d, f); }},
      {"ZUAPI_UpdateAdapterFirmwareTableFromFile", "FC_UpdateAdapterFirmwareTableFromFile", Map::kDebug, 14,
       [](D d, F f) { return ZUAPI_UpdateAdapterFirmwareTableFromFile(d, f); }},
      {"ZUAPI_UpdateSpecificFlashRegionFromFile", "FC_UpdateSpecificFlashRegionFromFile", Map::kDebug, 15,
       [](D d, F f) { return ZUAPI_UpdateSpecificFlashRegionFromFile(d, f); }},
      {"ZUAPI_UpdateAdapterMpiCfgFromDatFile", "FC_UpdateAdapterMpiCfgFromDatFile", Map::kDebug, 15,
       [](D d, F f) { return ZUAPI_UpdateAdapterMpiCfgFromDatFile(d, f); }},
      {"ZUAPI_SaveAdapterSerdesRegionToFile", "FC_SaveAdapterSerdesRegionToFile", Map::kQuiet, 15,
       [](D d, F f) { return ZUAPI_SaveAdapterSerdesRegionToFile(d, f); }},
      {"ZUAPI_SaveAdapterFirmwareTableToFile", "FC_SaveAdapterFirmwareTableToFile", Map::kQuiet, 15,
       [](D d, F f) { return ZUAPI_SaveAdapterFirmwareTableToFile(d, f); }},
      {"ZUAPI_SaveAdapterMpiCfgToDatFile", "FC_SaveAdapterMpiCfgToDatFile", Map::kQuiet, 15,
       [](D d, F f) { return ZUAPI_SaveAdapterMpiCfgToDatFile(d, f); }},
      {"ZUAPI_SaveSingleAdapterNVRAMToFile", "FC_SaveSingleAdapterNVRAMToFile", Map::kQuiet, 15,
       [](D d, F f) { return ZUAPI_SaveSingleAdapterNVRAMToFile(d, f); }},
      {"ZUAPI_RestoreDefaultNVRAM", "FC_RestoreDefaultNVRAM", Map::kDebug, 11,
       [](D d, F) { return ZUAPI_RestoreDefaultNVRAM(d); }},
      {"ZUAPI_GetHBAParamsInfo", "FC_GetHBAParamsInfo", Map::kDebug, 12,
       [](D d, F) { return ZUAPI_GetHBAParamsInfo(d, &params, &flags, 1); }},
      {"ZUAPI_UpdateHBAParameters", "FC_UpdateHBAParameters", Map::kDebug, 12,
       [](D d, F) { return ZUAPI_UpdateHBAParameters(d, &params); }},
      {"ZUAPI_GetBootDeviceInfo", "FC_GetBootDeviceInfo", Map::kDebug, 12,
       [](D d, F) { return ZUAPI_GetBootDeviceInfo(d, &params, 0); }},
      {"ZUAPI_SetBootDeviceInfo", "FC_SetBootDeviceInfo", Map::kDebug, 12,
       [](D d, F) { return ZUAPI_SetBootDeviceInfo(d, &params); }},
      {"ZUAPI_LoadHBAParametersFromTemplateFile", "FC_LoadHBAParametersFromTemplateFile", Map::kDebug, 12,
       [](D d, F) { return ZUAPI_LoadHBAParametersFromTemplateFile(d, 2); }},
      {"ZUAPI_PostVerifyHBAParameter", "FC_PostVerifyHBAParameter", Map::kDebug, 12,
       [](D d, F) { return ZUAPI_PostVerifyHBAParameter(d); }},
      // The engine's global update refuses a file that is no template: the
      // layer's failure code.
      {"ZUAPI_DoGlobalNVRAMUpdateAll", "FC_DoGlobalNVRAMUpdateAll", Map::kPlain, 11,
       [](D, F f) { return ZUAPI_DoGlobalNVRAMUpdateAll(f); }},
      {"ZUAPI_RefreshDeviceStats", "FC_RefreshDeviceStats", Map::kPlain, 2,
       [](D d, F) { return ZUAPI_RefreshDeviceStats(d); }},
      {"ZUAPI_ResetDeviceStats", "FC_ResetDeviceStats", Map::kPlain, 2,
       [](D d, F) { return ZUAPI_ResetDeviceStats(d); }},
      {"ZUAPI_GetSFPData", "FC_GetSFPData", Map::kPlain, 2, [](D d, F) { return ZUAPI_GetSFPData(d, &sfp); }},
      {"ZUAPI_GetFwPreloadTablesVersion", "FC_GetFwPreloadTablesVersion", Map::kPlain, -1,
       [](D d, F) { return ZUAPI_GetFwPreloadTablesVersion(d, &text, &size); }},
      {"ZUAPI_UpdateAdapterBeaconStatus", "FC_UpdateAdapterBeaconStatus", Map::kPlain, 2,
       [](D d, F) { return ZUAPI_UpdateAdapterBeaconStatus(d, 1); }},
      {"ZUAPI_GetAdapterBeaconStatus", "FC_GetAdapterBeaconStatus", Map::kPlain, 2,
       [](D d, F) { return ZUAPI_GetAdapterBeaconStatus(d, &u32); }},
      // Passed on to the engine without a device: the temperature and EDC
      // readers' 8.
      {"ZUAPI_GetAdapterAsicBoardTemperature", "FC_GetAdapterAsicBoardTemperature", Map::kPlain, 8,
       [](D d, F) { return ZUAPI_GetAdapterAsicBoardTemperature(d, &temp); }},
      {"ZUAPI_GetAdapterEDCSettings", "FC_GetAdapterEDCSettings", Map::kPlain, 8,
       [](D d, F) { return ZUAPI_GetAdapterEDCSettings(d, buffer); }},
      // No flash callbacks for device ID 0: the library's 2, converted.
      {"ZUAPI_FCGetAdapterVersions", "FC_GetAdapterVersions", Map::kPlain, 38,
       [](D d, F) { return ZUAPI_FCGetAdapterVersions(d, &versions); }},
      {"ZUAPI_SDGetQoS", "FC_SDGetQoS", Map::kPlain, 2, [](D d, F) { return ZUAPI_SDGetQoS(d, &qos); }},
      {"ZUAPI_SDSetQoS", "FC_SDSetQoS", Map::kPlain, 2, [](D d, F) { return ZUAPI_SDSetQoS(d, &qos); }},
      {"ZUAPI_FCIsConfigureToBootFromSAN", "FC_IsConfigureToBootFromSAN", Map::kPlain, 2,
       [](D d, F) { return ZUAPI_FCIsConfigureToBootFromSAN(d, &u8); }},
      // Diagnostics: -1 for D-Port, 0 for the tests, which ran nothing; no
      // converged statistics for a port the engine does not know.
      {"ZUAPI_CheckAdapterDPortOption", "FC_CheckAdapterDPortOption", Map::kPlain, -1,
       [](D d, F) { return ZUAPI_CheckAdapterDPortOption(d); }},
      {"ZUAPI_ConfigureAdapterDPortSettings", "FC_ConfigureAdapterDPortSettings", Map::kPlain, -1,
       [](D d, F) { return ZUAPI_ConfigureAdapterDPortSettings(d, 1, 0); }},
      {"ZUAPI_DiagnosticsFCPingTest", "FC_DiagnosticsFCPingTest", Map::kPlain, -1,
       [](D d, F) { return ZUAPI_DiagnosticsFCPingTest(d, "010200", 1, 0, &pingResult, message, sizeof message); }},
      {"ZUAPI_DiagnosticsCTCommand", "FC_DiagnosticsCTCommand", Map::kPlain, -1,
       [](D d, F) {
         return ZUAPI_DiagnosticsCTCommand(d, "010200", 1, 0, &pingResult, message, sizeof message, 1);
       }},
      {"ZUAPI_DiagnosticsEchoElsTest", "FC_DiagnosticsEchoElsTest", Map::kPlain, -1,
       [](D d, F) { return ZUAPI_DiagnosticsEchoElsTest(d, "2100025a1ea10000", 1, 0, 2, &els); }},
      {"ZUAPI_GetDCEStatistics", "FC_GetDCEStatistics", Map::kPlain, ZUAPI_FUNCTION_NOT_APPLICABLE,
       [](D d, F) { return ZUAPI_GetDCEStatistics(d, &dceRows, &size); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.exportName);
    clear_log();
    EXPECT_EQ(r.call(&device_, image_.c_str()), r.map == Map::kPlain || r.layer == 0 ? r.layer : 6);
    const std::string text = log();
    EXPECT_TRUE(has(text, std::string("PROFILER ENTER FUNCTION ") + r.exportName + "\n")) << text;
    EXPECT_TRUE(has(text, std::string("PROFILER ENTER FUNCTION ") + r.layerName + "\n")) << text;
    const std::string failed = std::string(r.layerName) + "() failed with error code = " + std::to_string(r.layer);
    EXPECT_EQ(has(text, failed), r.map != Map::kPlain) << text;
    const std::string before_line = std::string(r.exportName) + "(): Before calling " + r.layerName + "()";
    EXPECT_EQ(has(text, before_line), r.map == Map::kDebug) << text;
    EXPECT_FALSE(has(text, "Success")) << "nothing was done" << text;
  }
}

// The exports that answer a record, a list or nothing reach their layer
// (the D-Port test under the layer's other name) and hand on its answer for
// a port the engine does not know: an empty record or no list.
TEST_F(FcExports, RecordListAndVoidExportsReachTheirLayer) {
  ZUAPI_DiagnosticsParameter params{};
  ZUAPI_DiagnosticsDPortTest request{};
  struct Case {
    const char* layerName;
    std::function<bool()> call;  // true when the answer is the empty one
  };
  const Case cases[] = {
      {"FC_DiagnosticsLoopBackTest",
       [&] { return ZUAPI_DiagnosticsLoopBackTest(&device_, &params).ResultCode == 0; }},
      {"FC_DiagnosticsDPortTest", [&] { return ZUAPI_DiagnosticDPortTest(&device_, &request).ResponseSize == 0; }},
      {"FC_ResetToDefaultSettings", [&] { return ZUAPI_ResetToDefaultSettings(&device_, 2).Instance == 0; }},
      {"FC_DiagnosticsReadWriteBufferTest",
       [&] { return ZUAPI_DiagnosticsReadWriteBufferTest(&device_, &params) == nullptr; }},
      {"FC_GetLinkStatus", [&] { return ZUAPI_GetLinkStatus(&device_) == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layerName);
    clear_log();
    EXPECT_TRUE(c.call());
    const std::string text = log();
    EXPECT_TRUE(has(text, std::string("PROFILER ENTER FUNCTION ") + c.layerName + "\n")) << text;
  }
}

// The VPD read goes to the layer's existing reader: the same status for an
// unknown handle.
TEST_F(FcExports, VpdIsTheLayersOwnAnswer) {
  std::uint8_t a[16], b[16];
  std::uint32_t size_a = sizeof a, size_b = sizeof b;
  const int rc = ZUAPI_GetVpd(0x7FFF, 0, a, &size_a);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(rc, static_cast<int>(FC_GetVpd(0x7FFF, 0, b, &size_b)));
}

// A missing file (or none named) is 3 before the mapping: the layer is not
// called, no debug line is written, and the mapped exports give 6 with the
// layer's name and 3 in the error log.
TEST_F(FcExports, MissingFileNeverReachesTheLayer) {
  struct Case {
    const char* failedName;
    const char* layerName;
    std::function<int(const char*)> call;
  };
  const Case cases[] = {
      {"FC_UpdateAdapterNVRAMFromFile", "FC_UpdateAdapterNVRAMFromFile",
       [&](const char* f) { return ZUAPI_UpdateAdapterNVRAMFromFile(&device_, f); }},
      {"FC_UpdateAdapterFirmwareTableFromFile", "FC_UpdateAdapterFirmwareTableFromFile",
       [&](const char* f) { return ZUAPI_UpdateAdapterFirmwareTableFromFile(&device_, f); }},
      {"FC_UpdateSpecificFlashRegionFromFile", "FC_UpdateSpecificFlashRegionFromFile",
       [&](const char* f) { return ZUAPI_UpdateSpecificFlashRegionFromFile(&device_, f); }},
      {"FC_UpdateAdapterMpiCfgFromDatFile", "FC_UpdateAdapterMpiCfgFromDatFile",
       [&](const char* f) { return ZUAPI_UpdateAdapterMpiCfgFromDatFile(&device_, f); }},
      {"ZUAPI_doOptionROMUpdate", "FC_doOptionROMUpdate",
       [&](const char* f) { return ZUAPI_doOptionROMUpdate(&device_, f, 1); }},
  };
  for (const Case& c : cases) {
    for (const char* path : {missing_.c_str(), static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(std::string(c.failedName) + (path != nullptr ? " missing" : " null"));
      clear_log();
      EXPECT_EQ(c.call(path), 6);
      const std::string text = log();
      EXPECT_FALSE(has(text, std::string("PROFILER ENTER FUNCTION ") + c.layerName + "\n")) << text;
      EXPECT_TRUE(has(text, std::string(c.failedName) + "() failed with error code = 3")) << text;
      EXPECT_FALSE(has(text, "Before calling")) << text;
    }
  }

  // The global NVRAM update answers 3 itself, without a line about it.
  clear_log();
  EXPECT_EQ(ZUAPI_DoGlobalNVRAMUpdateAll(missing_.c_str()), 3);
  EXPECT_EQ(ZUAPI_DoGlobalNVRAMUpdateAll(nullptr), 3);
  EXPECT_FALSE(has(log(), "PROFILER ENTER FUNCTION FC_DoGlobalNVRAMUpdateAll\n")) << log();
  EXPECT_FALSE(has(log(), "failed")) << log();
}

// A copy no port has: the layer's 6, and the flash-update count released.
TEST_F(FcExports, OptionRomUpdateOfAnUnknownPortFailsAndReleasesTheCount) {
  for (ZUAPI_SDMDevice* d : {&device_, static_cast<ZUAPI_SDMDevice*>(nullptr)}) {
    EXPECT_EQ(ZUAPI_doOptionROMUpdate(d, image_.c_str(), 0), 6);
    EXPECT_EQ(ZUAPI_doOptionROMUpdate(d, missing_.c_str(), 0), 6);
    EXPECT_EQ(gFlashUpdateInProgress.load(), 0u);
  }
}

}  // namespace
