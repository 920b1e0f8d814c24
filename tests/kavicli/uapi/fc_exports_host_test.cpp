// The main library as the outside host loads it, seen only through its
// exported names (no header of the project): every Fibre Channel export is
// there, and on the demo host after initialisation, for a port copy no port
// has, those whose layer is still to come answer "not applicable" (36), or 6
// where the export maps a layer failure, never success, and the built ones
// answer as they do for an unknown port; records come back empty and lists
// null.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>

#include "built.h"
#include "semaphores.h"
#include "tempdir.h"

namespace {

// The initialiser of this constant is what matters: it registers the environment while the
// program's static objects are being set up, before main starts the tests. GoogleTest owns the
// object from then on and deletes it, so nothing here may free it.
const auto* const kRemove = ::testing::AddGlobalTestEnvironment(new uapitest::RemoveSemaphores);

// The included file is pasted straight into the braces, so it has to hold nothing but string
// literals separated by commas. The export count checked further down must move together with it.
const char* const kFcExports[] = {
#include "export_names_fc.inc"
};

// The layer's "not applicable", and what the mapping exports make of it.
constexpr int kNotApplicable = 36;
// Different layer codes end up as this one number, so a row expecting 6 proves that the export
// failed but not why. The in-process test of the exports reads the layer's own code, such as 11 or
// 15, from the error log.
constexpr int kMapped = 6;
// Any failure of the device-management library (the handle is not open).
constexpr int kFails = -1000;
constexpr std::uint32_t kNoHandle = 0x7FFF;

// A record the host receives by value: only its size and alignment matter to
// the call.
template <std::size_t N>
struct alignas(4) Record {
  // A struct this large is returned through memory that the caller provides, on the usual 64-bit
  // calling conventions. N therefore has to equal the size of the library's real record: with a
  // smaller N the export would write past the room reserved here. The sizes used, 420, 240 and
  // 144, are multiples of 4, so the alignment adds no padding.
  unsigned char bytes[N];
  // Looks at the raw bytes, so padding inside the library's record has to be zero as well. This is
  // stricter than comparing one field.
  bool empty() const {
    for (unsigned char b : bytes)
      if (b != 0) return false;
    return true;
  }
};

// The library handle is shared by the whole suite, while the temporary directory and the zeroed
// device room are fresh for each test, because GoogleTest builds a new fixture object every time.
class FcExportsHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves the library's undefined symbols at load time, so an unresolved one fails
    // here and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the global
    // scope, which leaves dlsym on this handle as the way to reach them.
    library_ = dlopen(MAIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // dlerror returns the text of the latest loader failure and then clears it, so it is read
    // before any other dl call.
    ASSERT_NE(library_, nullptr) << dlerror();
  }

  // Nothing checks R and A against the export's real signature, so callers spell them out and have
  // to match it exactly. The explicit types also convert literals before the call: a plain 0 given
  // for a U16 parameter goes out as a 16-bit value, and nullptr as a const char*.
  template <typename R, typename... A>
  R call(const char* name, A... args) {
    // A missing name is recorded as a non-fatal failure, so the remaining rows still run. The
    // default value returned below may look like a good answer, 0 or an empty record, but the test
    // has already failed by then.
    void* s = dlsym(library_, name);
    EXPECT_NE(s, nullptr) << name;
    // Void exports get their own branch because there is no value to hand back or to default to
    // when the name is missing.
    if constexpr (std::is_void_v<R>) {
      if (s != nullptr) reinterpret_cast<R (*)(A...)>(s)(args...);
    } else {
      if (s == nullptr) return R{};
      return reinterpret_cast<R (*)(A...)>(s)(args...);
    }
  }

  // Static because SetUpTestSuite runs once, before any fixture object exists.
  static void* library_;
  zvtest::TempDir dir_{"fchost"};
  // Zeroed room for a device copy; the pending layer looks at none of it.
  alignas(8) unsigned char device_[4096] = {};
};
void* FcExportsHost::library_ = nullptr;

TEST_F(FcExportsHost, EveryNameIsExported) {
  // Pins the length of the list: if a name were dropped from the included file, the loop below
  // would simply check fewer names and still pass.
  EXPECT_EQ(sizeof kFcExports / sizeof kFcExports[0], 67u);
  for (const char* name : kFcExports) EXPECT_NE(dlsym(library_, name), nullptr) << name;
}

TEST_F(FcExportsHost, AnUnknownPortGetsTheLayersAnswersAfterInitialize) {
  // Fatal on failure, since the answers expected below are those of an initialised library. The
  // extra parentheses keep the commas of the template arguments from being read as separate macro
  // arguments.
  ASSERT_EQ((call<int, std::int32_t, const char*>("ZUAPI_Initialize", 0, nullptr)), 0);
  const std::string image = dir_.file("image.bin");
  // The unnamed stream is closed at the end of this statement, so the content is on disk before
  // the first row runs. The file has to exist: with a missing one, exports such as the NVRAM
  // update would still answer 6, but without entering the layer.
  std::ofstream(image) << "image";
  // Points into the string above, which has to stay alive and unchanged until the last row has
  // run.
  const char* file = image.c_str();
  void* d = device_;
  // Scratch shared by many rows, as an output record for some and as input for others. Nothing
  // resets it between rows.
  std::uint8_t bytes[64] = {};
  std::uint8_t versions[480] = {};  // the image-versions record
  // This pointer and the three below start as null, so a non-null value after the rows shows that
  // an export handed out a block.
  std::uint8_t* out = nullptr;
  std::uint8_t* dcbx = nullptr;
  char* text = nullptr;
  char* text2 = nullptr;
  std::uint32_t size = 0, size2 = 0, word = 0;
  std::uint8_t byte = 0, byte2 = 0;
  int result = 0;
  char message[32] = "";
  using U8 = std::uint8_t;
  using U16 = std::uint16_t;
  using U32 = std::uint32_t;
  using Callback = void (*)(U32, U32, U32, const char*);
  // A lambda without captures converts to a plain function pointer, which is what the export
  // takes. Keeping it in one variable gives the register and unregister rows the same pointer.
  Callback callback = [](U32, U32, U32, const char*) {};

  struct Row {
    const char* name;
    int expected;
    // Hides the differing signatures behind one call type. The lambdas capture the locals above by
    // reference and run only in the loop below, while those locals are still alive.
    std::function<int()> call;
  };
  // The rows run from top to bottom, and for the alarm callback the order counts: it is registered
  // in one row and unregistered in the next.
  const Row rows[] = {
      {"ZUAPI_doOptionROMUpdate", kMapped,
       [&] { return call<int, void*, const char*, int>("ZUAPI_doOptionROMUpdate", d, file, 1); }},
      {"ZUAPI_UpdateAdapterNVRAMFromFile", kMapped,
       [&] { return call<int, void*, const char*>("ZUAPI_UpdateAdapterNVRAMFromFile", d, file); }},
      {"ZUAPI_UpdateAdapterFirmwareTableFromFile", kMapped,
       [&] { return call<int, void*, const char*>("ZUAPI_UpdateAdapterFirmwareTableFromFile", d, file); }},
      {"ZUAPI_UpdateSpecificFlashRegionFromFile", kMapped,
       [&] { return call<int, void*, const char*>("ZUAPI_UpdateSpecificFlashRegionFromFile", d, file); }},
      {"ZUAPI_UpdateAdapterMpiCfgFromDatFile", kMapped,
       [&] { return call<int, void*, const char*>("ZUAPI_UpdateAdapterMpiCfgFromDatFile", d, file); }},
      {"ZUAPI_SaveAdapterSerdesRegionToFile", kMapped,
       [&] { return call<int, void*, const char*>("ZUAPI_SaveAdapterSerdesRegionToFile", d, file); }},
      {"ZUAPI_SaveAdapterFirmwareTableToFile", kMapped,
       [&] { return call<int, void*, const char*>("ZUAPI_SaveAdapterFirmwareTableToFile", d, file); }},
      {"ZUAPI_SaveAdapterMpiCfgToDatFile", kMapped,
       [&] { return call<int, void*, const char*>("ZUAPI_SaveAdapterMpiCfgToDatFile", d, file); }},
      {"ZUAPI_SaveSingleAdapterNVRAMToFile", kMapped,
       [&] { return call<int, void*, const char*>("ZUAPI_SaveSingleAdapterNVRAMToFile", d, file); }},
      {"ZUAPI_RestoreDefaultNVRAM", kMapped, [&] { return call<int, void*>("ZUAPI_RestoreDefaultNVRAM", d); }},
      {"ZUAPI_GetHBAParamsInfo", kMapped,
       [&] { return call<int, void*, void*, void*, int>("ZUAPI_GetHBAParamsInfo", d, bytes, bytes, 1); }},
      {"ZUAPI_UpdateHBAParameters", kMapped,
       [&] { return call<int, void*, void*>("ZUAPI_UpdateHBAParameters", d, bytes); }},
      {"ZUAPI_GetBootDeviceInfo", kMapped,
       [&] { return call<int, void*, void*, int>("ZUAPI_GetBootDeviceInfo", d, bytes, 0); }},
      {"ZUAPI_SetBootDeviceInfo", kMapped,
       [&] { return call<int, void*, void*>("ZUAPI_SetBootDeviceInfo", d, bytes); }},
      {"ZUAPI_LoadHBAParametersFromTemplateFile", kMapped,
       [&] { return call<int, void*, int>("ZUAPI_LoadHBAParametersFromTemplateFile", d, 2); }},
      {"ZUAPI_PostVerifyHBAParameter", kMapped, [&] { return call<int, void*>("ZUAPI_PostVerifyHBAParameter", d); }},
      {"ZUAPI_DoGlobalNVRAMUpdateAll", 11,
       [&] { return call<int, const char*>("ZUAPI_DoGlobalNVRAMUpdateAll", file); }},
      {"ZUAPI_SDGetFwDump", kFails,
       [&] { return call<int, U32, U16, U8*, U32*>("ZUAPI_SDGetFwDump", kNoHandle, 0, bytes, &size); }},
      {"ZUAPI_SDGetFwDump2", kFails,
       [&] { return call<int, U32, U16, U8**, U32*>("ZUAPI_SDGetFwDump2", kNoHandle, 0, &out, &size); }},
      {"ZUAPI_SDGetTraceBuffer", kFails,
       [&] { return call<int, U32, U8**, U32*>("ZUAPI_SDGetTraceBuffer", kNoHandle, &out, &size); }},
      // A port the engine does not know: nothing was refreshed, reset or
      // read, and the answer says no device.
      {"ZUAPI_RefreshDeviceStats", 2, [&] { return call<int, void*>("ZUAPI_RefreshDeviceStats", d); }},
      {"ZUAPI_ResetDeviceStats", 2, [&] { return call<int, void*>("ZUAPI_ResetDeviceStats", d); }},
      {"ZUAPI_GetSFPData", 2, [&] { return call<int, void*, void*>("ZUAPI_GetSFPData", d, bytes); }},
      {"ZUAPI_GetHbaDevicePortProperty", kFails,
       [&] { return call<int, U32, U16, void*>("ZUAPI_GetHbaDevicePortProperty", kNoHandle, 0, bytes); }},
      {"ZUAPI_GetFwPreloadTablesVersion", -1,
       [&] { return call<int, void*, char**, U32*>("ZUAPI_GetFwPreloadTablesVersion", d, &text, &size); }},
      {"ZUAPI_UpdateAdapterBeaconStatus", 2,
       [&] { return call<int, void*, int>("ZUAPI_UpdateAdapterBeaconStatus", d, 1); }},
      {"ZUAPI_GetAdapterBeaconStatus", 2,
       [&] { return call<int, void*, U32*>("ZUAPI_GetAdapterBeaconStatus", d, &word); }},
      // The temperature and EDC readers refuse an unknown port with 8.
      {"ZUAPI_GetAdapterAsicBoardTemperature", 8,
       [&] { return call<int, void*, void*>("ZUAPI_GetAdapterAsicBoardTemperature", d, bytes); }},
      {"ZUAPI_GetAdapterEDCSettings", 8,
       [&] { return call<int, void*, void*>("ZUAPI_GetAdapterEDCSettings", d, bytes); }},
      // 64 zero bytes are no image: the flash-update library's refusal.
      {"ZUAPI_FCGetFlashImageVersion", kFails,
       [&] { return call<int, void*, U8*, U32>("ZUAPI_FCGetFlashImageVersion", versions, bytes, 64); }},
      {"ZUAPI_FCGetAdapterVersions", 38,
       [&] { return call<int, void*, void*>("ZUAPI_FCGetAdapterVersions", d, versions); }},
      {"ZUAPI_SDGetQoS", 2, [&] { return call<int, void*, void*>("ZUAPI_SDGetQoS", d, bytes); }},
      {"ZUAPI_SDSetQoS", 2, [&] { return call<int, void*, void*>("ZUAPI_SDSetQoS", d, bytes); }},
      {"ZUAPI_FCIsConfigureToBootFromSAN", 2,
       [&] { return call<int, void*, U8*>("ZUAPI_FCIsConfigureToBootFromSAN", d, &byte); }},
      // Diagnostics on a port no engine device carries: -1, nothing ran.
      {"ZUAPI_CheckAdapterDPortOption", -1,
       [&] { return call<int, void*>("ZUAPI_CheckAdapterDPortOption", d); }},
      {"ZUAPI_DiagnosticsEchoElsTest", -1,
       [&] {
         return call<int, void*, const char*, int, int, std::int16_t, void*>("ZUAPI_DiagnosticsEchoElsTest", d,
                                                                             "2100025a1ea10000", 1, 0, 2, bytes);
       }},
      {"ZUAPI_ConfigureAdapterDPortSettings", -1,
       [&] { return call<int, void*, U8, U8>("ZUAPI_ConfigureAdapterDPortSettings", d, 1, 0); }},
      {"ZUAPI_DiagnosticsFCPingTest", -1,
       [&] {
         // The final 32 is the room in the message buffer and has to follow the array's size if
         // that changes.
         return call<int, void*, const char*, int, int, int*, char*, int>("ZUAPI_DiagnosticsFCPingTest", d, "010200",
                                                                          1, 0, &result, message, 32);
       }},
      {"ZUAPI_DiagnosticsCTCommand", -1,
       [&] {
         // Here the buffer size is the last argument but one; a further int follows it, unlike in
         // the ping call.
         return call<int, void*, const char*, int, int, int*, char*, int, int>("ZUAPI_DiagnosticsCTCommand", d,
                                                                               "010200", 1, 0, &result, message, 32, 1);
       }},
      {"ZUAPI_RegisterAlarmNotificationCallback", 0,
       [&] { return call<int, Callback>("ZUAPI_RegisterAlarmNotificationCallback", callback); }},
      {"ZUAPI_UnRegisterAlarmNotificationCallback", 0,
       [&] { return call<int, Callback>("ZUAPI_UnRegisterAlarmNotificationCallback", callback); }},
      {"ZUAPI_GetDCBXParams", kFails,
       [&] { return call<int, void*, U8**, U32*>("ZUAPI_GetDCBXParams", d, &dcbx, &size); }},
      {"ZUAPI_CheckBirchPersonalityChangeOption", 0,
       [&] { return static_cast<int>(call<U8, void*>("ZUAPI_CheckBirchPersonalityChangeOption", d)); }},
      {"ZUAPI_GetPersonalityType", 8,
       [&] { return call<int, void*, U8*>("ZUAPI_GetPersonalityType", d, bytes); }},
      {"ZUAPI_ChangePersonalityType", 8,
       [&] { return call<int, void*, U8>("ZUAPI_ChangePersonalityType", d, 2); }},
      {"ZUAPI_GetMpiConfigTableParams", kNotApplicable,
       [&] { return call<int, void*, void*>("ZUAPI_GetMpiConfigTableParams", d, bytes); }},
      {"ZUAPI_GetDCEStatistics", kNotApplicable,
       [&] {
         // This local hides the table of the same name. It starts as null, so the check after the
         // call shows that a refused request leaves the caller with no list to free.
         void* rows = nullptr;
         const int rc = call<int, void*, void**, U32*>("ZUAPI_GetDCEStatistics", d, &rows, &size);
         EXPECT_EQ(rows, nullptr);
         return rc;
       }},
      {"ZUAPI_GetFCFPrimVLANConfig", 8,
       [&] { return call<int, void*, U32*, U8*>("ZUAPI_GetFCFPrimVLANConfig", d, &word, &byte); }},
      {"ZUAPI_SetFCFPrimVLANConfig", kFails,
       [&] { return call<int, void*, U32, U8>("ZUAPI_SetFCFPrimVLANConfig", d, 100, 1); }},
      {"ZUAPI_GetFCoEGeneralInfo", kNotApplicable,
       [&] { return call<int, void*, void*>("ZUAPI_GetFCoEGeneralInfo", d, bytes); }},
      {"ZUAPI_GetUUIDFromI2CVPD", kNotApplicable,
       [&] { return call<int, void*, char**, U32*>("ZUAPI_GetUUIDFromI2CVPD", d, &text, &size); }},
      {"ZUAPI_GetEDCChipsetVersion", 8,
       [&] {
         // The two texts come back as separate blocks, each with its own size, so each needs its
         // own pointer and is freed on its own below.
         return call<int, void*, U16, char**, U32*, char**, U32*>("ZUAPI_GetEDCChipsetVersion", d, 0x40, &text, &size,
                                                                 &text2, &size2);
       }},
      {"ZUAPI_GetAdapterEDCChipsetStatus", 8,
       [&] { return call<int, void*, U16, U8**, U32*>("ZUAPI_GetAdapterEDCChipsetStatus", d, 0x40, &out, &size); }},
      {"ZUAPI_GetMBIVersionString", kNotApplicable,
       [&] { return call<int, void*, char**, U32*>("ZUAPI_GetMBIVersionString", d, &text, &size); }},
      {"ZUAPI_FCGetFECSupportInfo", kNotApplicable,
       [&] { return call<int, void*, U32*>("ZUAPI_FCGetFECSupportInfo", d, &word); }},
      {"ZUAPI_FCSetFECSupportInfo", kNotApplicable,
       [&] { return call<int, void*, U32>("ZUAPI_FCSetFECSupportInfo", d, 1); }},
      {"ZUAPI_FCGetBBCSupportInfo", kNotApplicable,
       [&] { return call<int, void*, U8*, U8*>("ZUAPI_FCGetBBCSupportInfo", d, &byte, &byte2); }},
      {"ZUAPI_FCSetBBCSupportInfo", kNotApplicable,
       [&] { return call<int, void*, U8, U8>("ZUAPI_FCSetBBCSupportInfo", d, 1, 1); }},
  };
  for (const Row& r : rows) {
    // The constant is a marker, not an answer to compare with: a marked row passes on any non-zero
    // code, so 2 or -1 would do and only 0 fails. Other rows need the exact number.
    if (r.expected == kFails) EXPECT_NE(r.call(), 0) << r.name;
    else EXPECT_EQ(r.call(), r.expected) << r.name;
  }
  // The DCBX buffer and the EDC texts and buffer are handed out before the
  // port is looked at: the host frees them whatever the answer.
  EXPECT_NE(dcbx, nullptr);
  EXPECT_NE(out, nullptr);
  EXPECT_NE(text, nullptr);
  EXPECT_NE(text2, nullptr);
  // The blocks go back through the library's own export, so that they are released by the side
  // that allocated them. Each pointer is freed once and not used again. The casts give the list a
  // single element type.
  for (void* block : {static_cast<void*>(dcbx), static_cast<void*>(out), static_cast<void*>(text),
                      static_cast<void*>(text2)})
    call<void, void*>("ZUAPI_FreeMem", block);

  // A missing template is the export's own 3.
  EXPECT_EQ((call<int, const char*>("ZUAPI_DoGlobalNVRAMUpdateAll", dir_.file("none").c_str())), 3);

  // Records by value come back empty, lists null; the void calls return.
  EXPECT_TRUE((call<Record<420>, void*, void*>("ZUAPI_DiagnosticsLoopBackTest", d, bytes).empty()));
  EXPECT_TRUE((call<Record<240>, void*, void*>("ZUAPI_DiagnosticDPortTest", d, bytes).empty()));
  EXPECT_TRUE((call<Record<144>, void*, int>("ZUAPI_ResetToDefaultSettings", d, 2).empty()));
  // A null list is the whole answer here, so there is nothing to release.
  EXPECT_EQ((call<void*, void*, void*>("ZUAPI_DiagnosticsReadWriteBufferTest", d, bytes)), nullptr);
  EXPECT_EQ((call<void*, void*>("ZUAPI_GetLinkStatus", d)), nullptr);
  // No test is running at this point. The export returns nothing, so the check is just that the
  // call comes back.
  call<void>("ZUAPI_AbortDiagTest");
  // A host may pass on the null list it was given, so both free exports are called with null and
  // have to return normally.
  call<void, void*>("ZUAPI_FreeRWBufferTestResultList", nullptr);
  call<void, void*>("ZUAPI_FreeLinkStatusResultList", nullptr);

  // Comes last, because the calls above need the initialised library. The checks after the first
  // one are non-fatal, so a failing row does not keep the test from getting here.
  EXPECT_EQ(call<int>("ZUAPI_Uninitialize"), 0);
}

}  // namespace
