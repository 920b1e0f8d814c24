// The Fibre Channel layer's operations and alarm callbacks on the demo host,
// with the engine routines scripted through the engine-call table: the
// first-match rows, the two-step dump and trace reads, the option-ROM update
// across an adapter's ports, flash versions, beacon, QoS, preload version,
// statistics refresh, and the alarm table with the event poll that feeds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/logmessage2.h"
#include "core/frontend.h"
#include "fc_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/enginecalls.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "uapi/exports/fc_exports.h"
#include "uapi/exports/own_exports.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fc/fc_ops.h"
#include "uapi/fc/fczvfu.h"
#include "uapi/fchelper.h"
#include "uapi/zuapi.h"
#include "zvfu_lib.h"
#include "zvsim/faults.h"
#include "zvsim/flash_files.h"

namespace {

using fcmodeltest::Capture;
using zvengine::EngineCalls;

// What the scripted routines saw.
struct Seen {
  // The three vectors grow together: entry i of each belongs to the i-th scripted call.
  std::vector<SDMDevice*> devices;
  std::vector<std::string> files;
  std::vector<int> ints;
  std::deque<int> answers;  // one per call, then 0
  // Scripted answers {0, 201} make the first call succeed, the second return 201 and any further
  // one return 0.
  int next() {
    if (answers.empty()) return 0;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
};
// The scripted routines are lambdas without captures, so they reach the test's state through this
// global. SetUp renews it, and tests renew it again between their cases.
Seen g_seen;

// A null file is stored as an empty text so that the vectors stay in step. The return value is the
// next scripted answer, which the routine passes on as its own result.
int seen(SDMDevice* d, const char* file = nullptr, int value = 0) {
  g_seen.devices.push_back(d);
  g_seen.files.push_back(file != nullptr ? file : "");
  g_seen.ints.push_back(value);
  return g_seen.next();
}

// The demo host's device list, built once: a second build in one process
// no longer lists the ports whose flash layout it read the first time.
class DemoHost : public ::testing::Environment {
 public:
  // The simulated host has to run before the engine looks for its ports.
  void SetUp() override {
    ports_.start();
    Capture quiet;
    ASSERT_EQ(TCLIReinitializeDevices(), 0);
  }
  // The reverse of SetUp: the list goes while the host it came from still runs.
  void TearDown() override {
    {
      Capture quiet;
      FreeMyDeviceList(0);
    }
    ports_.stop();
  }

 private:
  // Borrows the fixture's set-up outside a test. TestBody is pure virtual in ::testing::Test, so
  // it needs a body here although it does nothing.
  struct Ports : fcmodeltest::SimulatedPorts {
    void TestBody() override {}
    void start() {
      SimulatedPorts::SetUp();
      use_install_dir();
    }
    void stop() { SimulatedPorts::TearDown(); }
  };
  Ports ports_;
};
// Registered while the program's globals are initialised, before any test runs. googletest owns
// the environment and deletes it.
const auto* const kDemo = ::testing::AddGlobalTestEnvironment(new DemoHost);

// The tests share the engine's device list that DemoHost built, so a test that changes a port must
// change it back. The engine-call table, the allocator, the log path and the trace level are
// global too, and TearDown resets them even when an ASSERT ended the test early.
class FcOps : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(messagesfile, sizeof messagesfile, "%s", log_.c_str());
    saved_trace_ = gTraceLevel;
    gTraceLevel = 0x7;
    g_seen = Seen{};
    // Starts as the engine's current table, so a test replaces only the routines it scripts and
    // the others keep working.
    calls_ = zvengine::engine_calls();
  }
  // The scripted table and allocator are dropped first, so what follows no longer meets a stub.
  void TearDown() override {
    zvengine::set_engine_calls(nullptr);
    fc_ops::set_allocator(nullptr);
    for (ZUAPI_SDMDevice* c : copies_) {
      FreeTargetList(&c->TargetList);
      delete c;
    }
    gTraceLevel = saved_trace_;
    messagesfile[0] = '\0';
  }
  // Installs calls_. Tests call it again after a later change to calls_, so the change takes
  // effect whether or not the table was copied.
  void script() { zvengine::set_engine_calls(&calls_); }
  std::string log() const { return zvtest::read_file(log_); }
  void clear_log() const { zvtest::write_file(log_, ""); }

  // The engine's ports of a model, in list order; its virtual ports (the
  // demo host's first board has one) are left out.
  std::vector<SDMDevice*> ports(const char* model) {
    // The model must match in full: "ZV25" would not find a "ZV2562". Positions in the result are
    // what the tests use to name a port, so they depend on the list's order. The list must already
    // be built, as a null list isn't checked for.
    std::vector<SDMDevice*> out;
    for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
      if (std::strncmp(d->DeviceNodeProperty.Model, model, sizeof d->DeviceNodeProperty.Model) == 0 &&
          d->DeviceNodeProperty.InterfaceType != 3)
        out.push_back(d);
    return out;
  }
  // A host's copy of a port, as the inventory holds it.
  ZUAPI_SDMDevice* copy_of(const SDMDevice* d) {
    // The fixture keeps the copy and frees its target list and the struct in TearDown, so a test
    // must not delete it.
    auto* c = new ZUAPI_SDMDevice{};
    CopyToZUAPISDMDevice(d, c);
    copies_.push_back(c);
    return c;
  }
  // A copy whose port name no port has.
  ZUAPI_SDMDevice* unknown_copy() {
    ZUAPI_SDMDevice* c = copy_of(ports("ZV2562").at(0));
    // An exclusive or with a non-zero value always changes the byte, whatever the port's name
    // holds.
    c->DevicePortProperty.WWN[7] ^= 0x5A;
    return c;
  }

  zvtest::TempDir logs_{"fcops"};
  // Built from logs_, which must therefore stay declared before it.
  std::string log_ = logs_.file("zuapi.log");
  int saved_trace_ = 0;
  EngineCalls calls_{};
  std::vector<ZUAPI_SDMDevice*> copies_;
};

// ---- the first-match rows ----

struct FirstMatch {
  const char* name;
  // The answer for a null copy or a copy that matches no port.
  int noList;
  // The answer for any failure of the engine routine; its own code is not passed on.
  int failure;
  // Looked for in the log after a success, while the bare word "Success" must be absent when no
  // port was found.
  const char* success;
  // Puts the row's recording routine into the table.
  void (*install)(EngineCalls&);
  int (*call)(ZUAPI_SDMDevice*);
  const char* file;  // the argument the routine must see, if any
};

// Only its address matters: the scripted routines compare the pointer they get with it.
ZUAPI_HBAParameters g_params;

// Rows without a file are checked by the recorded number, which must be 1. That is the selector
// where the call takes one, and otherwise a fixed 1 the routine records once it is reached with
// the right arguments.
const FirstMatch kRows[] = {
    {"FC_UpdateAdapterNVRAMFromFile", 11, 11, "FC_UpdateAdapterNVRAMFromFile(): Success doing nvram update",
     [](EngineCalls& c) { c.update_adapter_nvram_from_file = [](SDMDevice* d, const char* f) { return seen(d, f); }; },
     [](ZUAPI_SDMDevice* c) { return FC_UpdateAdapterNVRAMFromFile(c, "nv.bin"); }, "nv.bin"},
    {"FC_UpdateAdapterFirmwareTableFromFile", 14, 14,
     "FC_UpdateAdapterFirmwareTableFromFile(): Success doing firmware table update",
     [](EngineCalls& c) {
       c.update_adapter_firmware_table_from_file = [](SDMDevice* d, const char* f) { return seen(d, f); };
     },
     [](ZUAPI_SDMDevice* c) { return FC_UpdateAdapterFirmwareTableFromFile(c, "fwt.bin"); }, "fwt.bin"},
    {"FC_UpdateSpecificFlashRegionFromFile", 15, 15,
     "FC_UpdateSpecificFlashRegionFromFile(): Success doing specific flash region update",
     [](EngineCalls& c) {
       c.update_adapter_serdes_region_from_file = [](SDMDevice* d, const char* f) { return seen(d, f); };
     },
     [](ZUAPI_SDMDevice* c) { return FC_UpdateSpecificFlashRegionFromFile(c, "serdes.bin"); }, "serdes.bin"},
    {"FC_UpdateAdapterMpiCfgFromDatFile", 15, 15,
     "FC_UpdateAdapterMpiCfgFromDatFile(): Success doing specific flash region update",
     [](EngineCalls& c) {
       c.update_adapter_mpi_cfg_from_dat_file = [](SDMDevice* d, const char* f) { return seen(d, f); };
     },
     [](ZUAPI_SDMDevice* c) { return FC_UpdateAdapterMpiCfgFromDatFile(c, "mpi.dat"); }, "mpi.dat"},
    {"FC_SaveAdapterSerdesRegionToFile", 15, 16,
     "FC_SaveAdapterSerdesRegionToFile(): Success doing specific flash region update",
     [](EngineCalls& c) {
       // In the save rows the two codes differ: 15 says that no port was found, 16 here that the
       // routine failed.
       c.save_adapter_serdes_region_to_file = [](SDMDevice* d, const char* f) { return seen(d, f); };
     },
     [](ZUAPI_SDMDevice* c) { return FC_SaveAdapterSerdesRegionToFile(c, "s.out"); }, "s.out"},
    {"FC_SaveAdapterFirmwareTableToFile", 15, 17,
     "FC_SaveAdapterFirmwareTableToFile(): Success doing specific flash region update",
     [](EngineCalls& c) {
       c.save_adapter_firmware_table_to_file = [](SDMDevice* d, const char* f) { return seen(d, f); };
     },
     [](ZUAPI_SDMDevice* c) { return FC_SaveAdapterFirmwareTableToFile(c, "t.out"); }, "t.out"},
    {"FC_SaveAdapterMpiCfgToDatFile", 15, 18,
     "FC_SaveAdapterMpiCfgToDatFile(): Success doing specific flash region update",
     [](EngineCalls& c) { c.save_adapter_mpi_cfg_to_dat_file = [](SDMDevice* d, const char* f) { return seen(d, f); }; },
     [](ZUAPI_SDMDevice* c) { return FC_SaveAdapterMpiCfgToDatFile(c, "m.dat"); }, "m.dat"},
    {"FC_SaveSingleAdapterNVRAMToFile", 15, 20,
     "FC_SaveSingleAdapterNVRAMToFile(): Success doing specific flash region update",
     [](EngineCalls& c) {
       c.save_single_adapter_nvram_to_file = [](SDMDevice* d, const char* f) { return seen(d, f); };
     },
     [](ZUAPI_SDMDevice* c) { return FC_SaveSingleAdapterNVRAMToFile(c, "n.out"); }, "n.out"},
    {"FC_GetHBAParamsInfo", 12, 13, "FC_GetHBAParamsInfo(): Success retrieving HBA parameters",
     [](EngineCalls& c) {
       // A wrong record gives -99 without recording the call, so the row fails both on its result
       // and on the number of calls.
       c.get_hba_params_info = [](SDMDevice* d, ZUAPI_HBAParameters* p, void*, int s) {
         return p == &g_params ? seen(d, nullptr, s) : -99;
       };
     },
     [](ZUAPI_SDMDevice* c) { return FC_GetHBAParamsInfo(c, &g_params, nullptr, 1); }, nullptr},
    {"FC_GetBootDeviceInfo", 12, 13, "FC_GetBootDeviceInfo(): Success retrieving HBA boot parameters",
     [](EngineCalls& c) {
       c.get_boot_device_info = [](SDMDevice* d, ZUAPI_HBAParameters* p, int s) {
         return p == &g_params ? seen(d, nullptr, s) : -99;
       };
     },
     [](ZUAPI_SDMDevice* c) { return FC_GetBootDeviceInfo(c, &g_params, 1); }, nullptr},
    {"FC_LoadHBAParametersFromTemplateFile", 12, 13,
     "FC_LoadHBAParametersFromTemplateFile(): Success loading HBA parameters",
     [](EngineCalls& c) {
       // The row passes 2 and records 2 - 1 = 1. This meets the common check and also shows that
       // the selector isn't a fixed 1.
       c.load_hba_parameters_from_template_file = [](SDMDevice* d, int s) { return seen(d, nullptr, s - 1); };
     },
     [](ZUAPI_SDMDevice* c) { return FC_LoadHBAParametersFromTemplateFile(c, 2); }, nullptr},
    {"FC_UpdateHBAParameters", 12, 13, "FC_UpdateHBAParameters(): Success updating HBA parameters",
     [](EngineCalls& c) {
       c.update_hba_parameters = [](SDMDevice* d, ZUAPI_HBAParameters* p) {
         return p == &g_params ? seen(d, nullptr, 1) : -99;
       };
     },
     [](ZUAPI_SDMDevice* c) { return FC_UpdateHBAParameters(c, &g_params); }, nullptr},
    {"FC_SetBootDeviceInfo", 12, 13, "FC_SetBootDeviceInfo(): Success updating HBA parameters",
     [](EngineCalls& c) {
       c.set_boot_device_info = [](SDMDevice* d, ZUAPI_HBAParameters* p) {
         return p == &g_params ? seen(d, nullptr, 1) : -99;
       };
     },
     [](ZUAPI_SDMDevice* c) { return FC_SetBootDeviceInfo(c, &g_params); }, nullptr},
    {"FC_PostVerifyHBAParameter", 12, 13, "FC_PostVerifyHBAParameter(): Success verifying HBA parameters",
     [](EngineCalls& c) { c.post_verify_hba_parameter = [](SDMDevice* d) { return seen(d, nullptr, 1); }; },
     [](ZUAPI_SDMDevice* c) { return FC_PostVerifyHBAParameter(c); }, nullptr},
    {"FC_RestoreDefaultNVRAM", 11, 11, "FC_RestoreDefaultNVRAM(): Success restoring nvram defaults",
     [](EngineCalls& c) { c.restore_default_nvram = [](SDMDevice* d) { return seen(d, nullptr, 1); }; },
     [](ZUAPI_SDMDevice* c) { return FC_RestoreDefaultNVRAM(c); }, nullptr},
};

// Each row reaches its own routine once with the named port's engine
// device and the caller's argument, and maps its answer to 0 or the row's
// failure code; a null copy and a copy of no port give the no-list code,
// with the routine not called and no success claimed.
TEST_F(FcOps, FirstMatchRowsCallTheirRoutineAndMapItsAnswer) {
  // The second port of the model: a lookup that settled for the first one would be caught.
  SDMDevice* port = ports("ZV2772").at(1);
  for (const FirstMatch& r : kRows) {
    SCOPED_TRACE(r.name);
    // Taken afresh for each row, so a routine scripted for the row before doesn't stay in the
    // table.
    calls_ = zvengine::engine_calls();
    r.install(calls_);
    script();
    ZUAPI_SDMDevice* copy = copy_of(port);

    g_seen = Seen{};
    clear_log();
    EXPECT_EQ(r.call(copy), 0);
    // Must hold before the entries are indexed below.
    ASSERT_EQ(g_seen.devices.size(), 1u);
    EXPECT_EQ(g_seen.devices[0], port);
    if (r.file != nullptr) EXPECT_EQ(g_seen.files[0], r.file);
    else EXPECT_EQ(g_seen.ints[0], 1) << "the selector or record passed on";
    EXPECT_NE(log().find(r.success), std::string::npos) << log();

    g_seen = Seen{};
    // Any non-zero engine code will do. The first row, for example, must turn 286 into 11.
    g_seen.answers = {286};
    EXPECT_EQ(r.call(copy), r.failure);
    EXPECT_EQ(g_seen.devices.size(), 1u);

    g_seen = Seen{};
    clear_log();
    EXPECT_EQ(r.call(nullptr), r.noList);
    EXPECT_EQ(r.call(unknown_copy()), r.noList);
    // Covers both calls above, as nothing was cleared between them.
    EXPECT_TRUE(g_seen.devices.empty());
    EXPECT_EQ(log().find("Success"), std::string::npos) << log();
    // Back to the engine's own table, which the next row copies.
    zvengine::set_engine_calls(nullptr);
  }
}

// An unknown port: the host's record stays as it was.
TEST_F(FcOps, AnUnknownPortLeavesTheParameterRecordUntouched) {
  ZUAPI_HBAParameters params;
  // A pattern that isn't zero, so even clearing the record would show in the comparison.
  std::memset(&params, 0xAB, sizeof params);
  ZUAPI_HBAParameters before = params;
  // The export has its own code here: FC_GetHBAParamsInfo itself answers 12 for an unknown port.
  EXPECT_EQ(ZUAPI_GetHBAParamsInfo(unknown_copy(), &params, nullptr, 1), 6);
  EXPECT_EQ(std::memcmp(&params, &before, sizeof params), 0);
  // A known port reaches the engine's read of its NVRAM.
  EXPECT_EQ(FC_GetHBAParamsInfo(copy_of(ports("ZV2562").at(0)), &params, nullptr, 1), 0);
}

// ---- two-step reads ----

void* no_memory(int) { return nullptr; }

// The driver's sizes, whatever they are on each demo port (the 27xx dump is
// the simulator's 0x90000).
TEST_F(FcOps, DumpAndTraceAreReadInTwoStepsIntoBlocksTheHostFrees) {
  // Pairs the export with a direct question to the driver, so the expected size comes from the
  // driver and isn't fixed in the test.
  struct Case {
    const char* what;
    std::function<int(std::uint8_t**, std::uint32_t*)> read;
    std::function<SDMGT_STATUS(std::uint32_t*)> ask;  // the driver's first answer, asked directly
  };
  std::vector<Case> cases;
  for (const char* model : {"ZV2562", "ZV2772"}) {
    // The lambdas capture the handle by value, because they run after this loop has ended.
    const std::uint32_t h = ports(model).at(0)->DeviceHandle;
    cases.push_back({"dump", [h](std::uint8_t** b, std::uint32_t* s) { return ZUAPI_SDGetFwDump2(h, 0, b, s); },
                     [h](std::uint32_t* s) { return SDGetFwDump(static_cast<std::int32_t>(h), 0, nullptr, s); }});
    cases.push_back({"trace", [h](std::uint8_t** b, std::uint32_t* s) { return ZUAPI_SDGetTraceBuffer(h, b, s); },
                     [h](std::uint32_t* s) { return SDGetTraceBuffer(static_cast<std::int32_t>(h), nullptr, s); }});
  }
  std::vector<std::uint32_t> sizes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t expected = 0;
    const SDMGT_STATUS first = c.ask(&expected);
    // Starts as some non-null address that is not read through, so a null afterwards proves that
    // the export wrote it.
    std::uint8_t* block = reinterpret_cast<std::uint8_t*>(&expected);
    std::uint32_t size = 0;
    if (first != SDMGT_BUFFER_TOO_SMALL) {
      // Any other first answer comes back as it is, without a block.
      EXPECT_EQ(c.read(&block, &size), static_cast<int>(first));
      EXPECT_EQ(block, nullptr);
      continue;
    }
    // Kept for the check after the loop, since a case that takes the branch above tests no block
    // at all.
    sizes.push_back(expected);
    EXPECT_EQ(c.read(&block, &size), 0);
    EXPECT_EQ(size, expected);
    ASSERT_NE(block, nullptr);
    block[size - 1] ^= 1;  // the whole size is the host's
    ZUAPI_FreeMem(block);

    // No memory: "too small", with nothing handed out.
    clear_log();
    fc_ops::set_allocator(no_memory);
    size = 0;
    // The pointer still holds the block just freed, so the null below shows that the call cleared
    // it.
    EXPECT_EQ(c.read(&block, &size), 0x20000072);
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(log().find("Could not allocate enough memory"), std::string::npos) << log();
    // Restored within the loop, as the next case needs real memory.
    fc_ops::set_allocator(nullptr);
  }
  // At least the 27xx dump must have gone through both steps; otherwise the loop could pass with
  // every case skipped.
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 0x90000u), sizes.end());
  std::uint8_t* block = nullptr;
  std::uint32_t size = 0;
  // A handle that no port has. The test asks for some failure without fixing its code.
  EXPECT_NE(ZUAPI_SDGetFwDump2(0x7FFF, 0, &block, &size), 0);
  EXPECT_EQ(block, nullptr);
}

// ---- the option-ROM update ----

int g_optionRequests = 0;
// Atomic because two updates on separate threads may store it at once.
std::atomic<std::uint32_t> g_countSeenByRoutine{0};
// Runs inside the scripted update when set, which lets a test hold an update there. It comes
// before seen(), which takes no lock; the test with two threads releases them one after the other,
// so their records don't collide.
std::function<void()> g_inUpdate;

void script_option_rom(EngineCalls& c) {
  c.add_user_option_rom_request = [](const char* region, const char*) {
    // A request for another region adds 100, so the total equals the number of ports only if each
    // request was for "all". One right and one wrong request would give 101.
    g_optionRequests += std::strcmp(region, "all") == 0 ? 1 : 100;
    return 0;
  };
  c.update_option_rom_single_hba = [](SDMDevice* d, const char* f, std::uint16_t* count, int all, int disable) {
    g_countSeenByRoutine = gFlashUpdateInProgress.load();
    if (g_inUpdate) g_inUpdate();
    // Packs both flags into one number: 1 means this port only with the reset disabled, while a
    // call for all ports would give 10 or 11, which no case expects.
    const int rc = seen(d, f, disable + 10 * all);
    // The engine's part of the contract: the caller's counter rises for each port written, and 201
    // counts as written. The layer needs this counter as well as the return codes.
    if (rc == 0 || rc == 201) ++*count;
    return rc;
  };
}

// The copy names one port, but the update goes to each eligible port of its adapter, so naming the
// second port still calls the first one too. One answer is scripted per expected call, and the
// calls are compared in order.
TEST_F(FcOps, OptionRomUpdateWalksTheAdaptersEligiblePorts) {
  script_option_rom(calls_);
  script();
  const std::string image = logs_.file("rom.bin");
  zvtest::write_file(image, "rom");
  struct Case {
    const char* what;
    const char* model;
    int named;  // which port of the model the copy names
    std::deque<int> answers;
    // Passed on inverted: a reset flag of 0 must reach the routine as disable 1.
    int reset;
    std::vector<int> called;  // positions among the model's ports
    int disable;
    // It is 0 only if each port called answered 0 or 201. Otherwise the last answer decides: 522
    // stays 522 and anything else becomes 6. So {7, 522} gives 522, but {522, 7} gives 6.
    int result;
  };
  const Case cases[] = {
      {"two ports, both updated", "ZV2562", 0, {0, 0}, 1, {0, 1}, 0, 0},
      {"reset flag 0: reset disabled", "ZV2562", 1, {0, 0}, 0, {0, 1}, 1, 0},
      {"a reboot-required success is a success", "ZV2562", 0, {0, 201}, 1, {0, 1}, 0, 0},
      // A port written does not make the adapter's update a success.
      {"one port updated, the other failing", "ZV2562", 0, {201, 7}, 1, {0, 1}, 0, 6},
      {"one port updated, the last rejecting the image", "ZV2562", 0, {0, 522}, 1, {0, 1}, 0, 522},
      {"every one failing", "ZV2562", 0, {7, 7}, 1, {0, 1}, 0, 6},
      {"the last one rejecting the image", "ZV2562", 0, {7, 522}, 1, {0, 1}, 0, 522},
      {"an earlier rejection only", "ZV2562", 0, {522, 7}, 1, {0, 1}, 0, 6},
      // The chip of type 17 updates both ports through its even one.
      {"type 17: the even port only", "ZV8262", 0, {0}, 1, {1}, 0, 0},
      // The FCoE function of the same port is left out.
      {"the FCoE function skipped", "ZV8432", 1, {0}, 1, {0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<SDMDevice*> model = ports(c.model);
    g_seen = Seen{};
    g_seen.answers = c.answers;
    g_optionRequests = 0;
    clear_log();
    EXPECT_EQ(FC_doOptionROMUpdate(copy_of(model.at(c.named)), image.c_str(), c.reset), c.result);
    ASSERT_EQ(g_seen.devices.size(), c.called.size());
    for (std::size_t i = 0; i < c.called.size(); ++i) {
      EXPECT_EQ(g_seen.devices[i], model.at(c.called[i]));
      EXPECT_EQ(g_seen.files[i], image);
      EXPECT_EQ(g_seen.ints[i], c.disable) << "this port only, reset as asked";
    }
    EXPECT_EQ(g_optionRequests, static_cast<int>(c.called.size())) << "one request for all regions per port";
    // Only real failures must be logged with their code. In {201, 7} that is the 7 alone.
    if (c.result != 0)
      for (int a : c.answers)
        if (a != 0 && a != 201)
          EXPECT_NE(log().find("FC_doOptionROMUpdate(): doOptionROMUpdate call failed, return code = " +
                               std::to_string(a)),
                    std::string::npos);
    if (c.result == 522)
      EXPECT_NE(log().find("FC_doOptionROMUpdate(): doOptionROMUpdate call failed, return code as "
                           "ZUAPI_UPDATE_ERROR_VALIDATE_FLASH_IMAGE_COMPONENTS = 522"),
                std::string::npos);
  }

  // A virtual port is skipped too: with the only eligible port virtual,
  // nothing is updated and the update failed.
  SDMDevice* physical = ports("ZV8432").at(0);
  ZUAPI_SDMDevice* copy = copy_of(physical);
  // Set on the engine's device after the copy was taken, so the skip must follow the engine's view
  // of the port. ports() would also leave the port out from here on.
  physical->DeviceNodeProperty.InterfaceType = kPortTypeVirtual;
  g_seen = Seen{};
  EXPECT_EQ(FC_doOptionROMUpdate(copy, image.c_str(), 1), 6);
  EXPECT_TRUE(g_seen.devices.empty());
  // The list is shared, so the port must be physical again for the next check and the later tests.
  physical->DeviceNodeProperty.InterfaceType = 1;

  // Updates that report success without a port updated are no success.
  calls_.update_option_rom_single_hba = [](SDMDevice*, const char*, std::uint16_t*, int, int) { return 0; };
  script();
  EXPECT_EQ(FC_doOptionROMUpdate(copy, image.c_str(), 1), 6);
}

// After a successful update the inventory entry of the adapter reads its
// versions again.
TEST_F(FcOps, OptionRomUpdateRereadsTheAdapterEntrysVersions) {
  script_option_rom(calls_);
  script();
  // Allocated from the core's memory because core_FreeAdapterList releases it at the end.
  auto* list = static_cast<ZUAPI_AdapterEntryList*>(CoreZMalloc(sizeof(ZUAPI_AdapterEntryList)));
  {
    Capture quiet;
    ASSERT_EQ(BuildAdapterInfoForFC(list), 0);
  }
  ZUAPI_AdapterEntryList* saved = gpAdapterList;
  // The layer refreshes the entry in the global inventory, so the test puts its own list there for
  // the time being.
  gpAdapterList = list;
  // This serial number has to be that of the board updated below, the first ZV2562.
  ZUAPI_AdapterEntry* entry = FindAdapterEntryUsingSerialNo(list, "ZV25A10001");
  ASSERT_NE(entry, nullptr);
  const std::string firmware = entry->FlashFirmwareVersion;
  // An empty version here would let the last comparison pass without any reading.
  ASSERT_FALSE(firmware.empty());
  // Wiped, so the text can only come back by being read again.
  std::memset(entry->FlashFirmwareVersion, 0, sizeof entry->FlashFirmwareVersion);
  const std::string image = logs_.file("rom.bin");
  zvtest::write_file(image, "rom");
  {
    Capture quiet;
    EXPECT_EQ(FC_doOptionROMUpdate(copy_of(ports("ZV2562").at(0)), image.c_str(), 1), 0);
  }
  EXPECT_EQ(std::string(entry->FlashFirmwareVersion), firmware);
  // The global is put back before the list is freed, so it doesn't point at freed memory.
  gpAdapterList = saved;
  core_FreeAdapterList(list);
}

// Through the export: 522 is passed on, and the update counts as a flash
// update while it runs.
TEST_F(FcOps, OptionRomExportKeeps522AndCountsWhileItRuns) {
  script_option_rom(calls_);
  script();
  const std::string image = logs_.file("rom.bin");
  zvtest::write_file(image, "rom");
  ZUAPI_SDMDevice* copy = copy_of(ports("ZV2772").at(0));
  for (int answer : {522, 7, 0}) {
    SCOPED_TRACE(answer);
    g_seen = Seen{};
    // One answer for each of the two ports. Equal answers leave no doubt about which one decides:
    // {7, 7} gives 6 and {522, 522} stays 522.
    g_seen.answers = {answer, answer};
    // Cleared so that the 1 below must come from this round's call.
    g_countSeenByRoutine = 0;
    EXPECT_EQ(ZUAPI_doOptionROMUpdate(copy, image.c_str(), 1), answer == 7 ? 6 : answer);
    EXPECT_EQ(g_countSeenByRoutine.load(), 1u);
    // The count has to fall back after the two failing rounds as well as after the successful one.
    EXPECT_EQ(gFlashUpdateInProgress.load(), 0u);
  }
}

// Two updates at once: the change poller stays quiet until the last one
// ends, not just the first.
TEST_F(FcOps, TwoFlashUpdatesKeepThePollerQuietUntilTheLastEnds) {
  script_option_rom(calls_);
  script();
  const std::string image = logs_.file("rom.bin");
  zvtest::write_file(image, "rom");
  ZUAPI_SDMDevice* copy = copy_of(ports("ZV2742").at(0));
  std::mutex m;
  std::condition_variable cv;
  // A ticket may go on once released has reached it: 1 lets only the first update continue, 2 lets
  // the second follow.
  int entered = 0, released = 0;
  // Only the first port of each update waits.
  g_inUpdate = [&] {
    // The wait gives up the mutex, so the second update can enter while the first is held.
    std::unique_lock<std::mutex> lock(m);
    const int ticket = ++entered;
    cv.notify_all();
    if (ticket <= 2) cv.wait(lock, [&] { return released >= ticket; });
  };
  // A change is already pending. The poller must hide it while an update runs and still report it
  // afterwards.
  guConfigChanged = 1;
  std::atomic<int> done{0};
  auto update = [&] {
    // done rises only after the export has returned, so whoever sees it also sees the update
    // already taken off the count.
    EXPECT_EQ(ZUAPI_doOptionROMUpdate(copy, image.c_str(), 1), 0);
    ++done;
  };
  std::thread first(update), second(update);
  {
    std::unique_lock<std::mutex> lock(m);
    // Both updates are now inside the routine, so the count can be compared exactly.
    cv.wait(lock, [&] { return entered >= 2; });
  }
  EXPECT_EQ(gFlashUpdateInProgress.load(), 2u);
  EXPECT_EQ(ZUAPI_DidConfigChange(), 0);
  {
    std::lock_guard<std::mutex> lock(m);
    released = 1;
    cv.notify_all();
  }
  while (done.load() != 1) std::this_thread::yield();
  // With a plain flag in place of a count, the end of the first update would already wake the
  // poller.
  EXPECT_EQ(gFlashUpdateInProgress.load(), 1u);
  EXPECT_EQ(ZUAPI_DidConfigChange(), 0) << "an update still runs";
  {
    std::lock_guard<std::mutex> lock(m);
    released = 2;
    cv.notify_all();
  }
  first.join();
  second.join();
  // The hook refers to this test's local variables, so it must go before they do.
  g_inUpdate = nullptr;
  EXPECT_EQ(gFlashUpdateInProgress.load(), 0u);
  // The change set before the updates was held back, not lost.
  EXPECT_EQ(ZUAPI_DidConfigChange(), 1);
  guConfigChanged = 0;
}

// ---- flash versions ----

TEST_F(FcOps, FlashImageVersionsAreTheFlashUpdateLibrarys) {
  namespace fx = zvsim::fixtures;
  fx::Bytes file = fx::family_file(fx::ChipFamily::K7X).bytes();
  ZUAPI_IMAGEVERSIONS v;
  // Filled with a pattern so that the texts compared below must have been written by the call.
  std::memset(&v, 0x5A, sizeof v);
  clear_log();
  EXPECT_EQ(ZUAPI_FCGetFlashImageVersion(&v, file.data(), static_cast<std::uint32_t>(file.size())), 0);
  // The same version in two forms: without padding in the first field, and with two digits for the
  // last two parts in the second.
  EXPECT_STREQ(v.MultiBootVersionF2, "5.6.7");
  EXPECT_STREQ(v.MultiBootVersion, "5.06.07");
  EXPECT_NE(log().find("cnaGetFlashImageVersion: zvfuGetFirmwareImageVersion() returns "
                       "versions.MultiBootVersionF2=[5.6.7]"),
            std::string::npos)
      << log();

  EXPECT_EQ(ZUAPI_FCGetFlashImageVersion(&v, nullptr, 16), 2);

  // A spoilt table: the library's status, converted.
  std::memset(file.data(), 0x00, 64);
  // The library is asked directly, so the expected value is its own status after conversion and no
  // number is fixed here.
  ZVFU_FW_IMAGE_VERSIONS raw;
  const ZVFU_STATUS st = zv::fu::zvfuGetFirmwareImageVersion(&raw, static_cast<std::uint32_t>(file.size()),
                                                             file.data());
  // If the library accepted the spoilt file, the comparison below would say nothing about
  // failures.
  ASSERT_NE(st, ZVFU_STATUS_SUCCESS);
  EXPECT_EQ(ZUAPI_FCGetFlashImageVersion(&v, file.data(), static_cast<std::uint32_t>(file.size())),
            fcZVFUStatusToCNAStatus(st));
}

TEST_F(FcOps, AdapterVersionsAreReadThroughTheFlashCallbacks) {
  // A count global to the library. It is set to 0 before and after, so the test neither relies on
  // earlier calls nor affects later ones.
  zv::fu::gDeviceUpdateFunctionCount = 0;
  ZUAPI_IMAGEVERSIONS v{};
  // The converged port's device ID has callbacks: the library reads the
  // board's regions through them.
  zvsim::Faults::reset();
  int rc = -1;
  {
    Capture quiet;
    rc = ZUAPI_FCGetAdapterVersions(copy_of(ports("ZV8262").at(0)), &v);
  }
  EXPECT_EQ(rc, 0);
  EXPECT_GT(zvsim::Faults::calls(zvsim::Channel::fc, 21), 0u) << "flash read through the driver";
  // A 25xx port has none: the library's 2 as 38.
  EXPECT_EQ(ZUAPI_FCGetAdapterVersions(copy_of(ports("ZV2562").at(0)), &v), 38);
  // The same port gives 38 with a record, so the missing record is noticed first.
  EXPECT_EQ(ZUAPI_FCGetAdapterVersions(copy_of(ports("ZV2562").at(0)), nullptr), 2);
  zv::fu::gDeviceUpdateFunctionCount = 0;
}

// ---- beacon, QoS, boot from SAN, preload version ----

std::uint32_t g_beacon = 0;

TEST_F(FcOps, BeaconRequestsAndStatesMapBothWays) {
  // Requests 1 and 2 have values of their own; any other tested, such as 0 and 3, falls back to
  // 0x1ED00FF.
  EXPECT_EQ(FC_GetOSBeaconDefine(1), 0x1ED0017u);
  EXPECT_EQ(FC_GetOSBeaconDefine(2), 0x1ED0000u);
  EXPECT_EQ(FC_GetOSBeaconDefine(0), 0x1ED00FFu);
  EXPECT_EQ(FC_GetOSBeaconDefine(3), 0x1ED00FFu);

  calls_.update_adapter_beacon = [](SDMDevice* d, std::uint32_t v) { return seen(d, nullptr, static_cast<int>(v)); };
  // Writes the value even when it is about to answer with a failure, which the check of the
  // untouched result relies on.
  calls_.get_adapter_beacon_status = [](SDMDevice* d, std::uint32_t* v) {
    *v = g_beacon;
    return seen(d);
  };
  script();
  SDMDevice* port = ports("ZV2772").at(0);
  ZUAPI_SDMDevice* copy = copy_of(port);
  for (const auto& [request, value] : {std::pair{1, 0x1ED0017}, {2, 0x1ED0000}, {5, 0x1ED00FF}}) {
    g_seen = Seen{};
    EXPECT_EQ(ZUAPI_UpdateAdapterBeaconStatus(copy, request), 0);
    ASSERT_EQ(g_seen.devices.size(), 1u);
    EXPECT_EQ(g_seen.devices[0], port);
    EXPECT_EQ(g_seen.ints[0], value);
  }
  // Any engine failure becomes -1; the 243 isn't passed on.
  g_seen.answers = {243};
  EXPECT_EQ(ZUAPI_UpdateAdapterBeaconStatus(copy, 1), -1);

  // The way back: a value outside the known ones, such as 0x1234, reads as state 0.
  for (const auto& [value, state] : {std::pair{0x1ED0017u, 1u}, {0x1ED0000u, 2u}, {0x1ED00FFu, 0u}, {0x1234u, 0u}}) {
    g_beacon = value;
    // 77 is no state, so a result of 0 must have been written.
    std::uint32_t got = 77;
    EXPECT_EQ(ZUAPI_GetAdapterBeaconStatus(copy, &got), 0);
    EXPECT_EQ(got, state) << std::hex << value;
  }
  g_seen.answers = {8};
  std::uint32_t untouched = 77;
  EXPECT_EQ(ZUAPI_GetAdapterBeaconStatus(copy, &untouched), -1);
  // The engine routine did write its value before failing, so the layer must not hand it on.
  EXPECT_EQ(untouched, 77u);

  EXPECT_EQ(ZUAPI_UpdateAdapterBeaconStatus(unknown_copy(), 1), 2);
  EXPECT_EQ(ZUAPI_GetAdapterBeaconStatus(unknown_copy(), &untouched), 2);
}

TEST_F(FcOps, QosAndBootFromSanRefuseVirtualPorts) {
  SDMDevice* port = ports("ZV2772").at(0);
  ZUAPI_SDMDevice* copy = copy_of(port);
  // The host sizes the record: room for a few entries, one asked for.
  alignas(ZUAPI_SDM_QOS_CONFIG) std::uint8_t room[sizeof(ZUAPI_SDM_QOS_CONFIG) + 7 * sizeof(ZUAPI_SDM_QOS_ENTRY)] = {};
  auto& qos = *reinterpret_cast<ZUAPI_SDM_QOS_CONFIG*>(room);
  // The record has a variable length. This is the number of entries asked for, not the room behind
  // it.
  qos.NumEntries = 1;
  // The driver has more entries than the record has room for.
  const zvsim::Request qosRead = zvsim::Request::of(zvsim::Channel::fc, 56);
  zvsim::CallbackFault tooSmall;
  // The driver's status for a record that is too small; the layer must turn it into 4 and log the
  // reason.
  tooSmall.status = 16;
  tooSmall.with_answer = true;
  zvsim::Faults::set(qosRead, tooSmall);
  clear_log();
  EXPECT_EQ(ZUAPI_SDGetQoS(copy, &qos), 4);
  EXPECT_NE(log().find("SDGetQoS(): Buffer is small"), std::string::npos) << log();
  // Removed at once, so later QoS requests reach the simulated driver normally.
  zvsim::Faults::clear(qosRead);

  calls_.is_configure_to_boot_from_san = [](SDMDevice* d, int) { return seen(d); };
  script();
  std::uint8_t answer = 9;
  // Only one answer is scripted, so the first call reports 1 and the second 0. The return code is
  // 0 both times, because the engine's answer goes into the result.
  g_seen.answers = {1};
  EXPECT_EQ(ZUAPI_FCIsConfigureToBootFromSAN(copy, &answer), 0);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(ZUAPI_FCIsConfigureToBootFromSAN(copy, &answer), 0);
  EXPECT_EQ(answer, 0);

  // The copy was taken while the port was physical, so the refusals below must come from the
  // engine's device.
  port->DeviceNodeProperty.InterfaceType = kPortTypeVirtual;
  EXPECT_EQ(ZUAPI_SDGetQoS(copy, &qos), 2);
  EXPECT_EQ(ZUAPI_SDSetQoS(copy, &qos), 2);
  EXPECT_EQ(ZUAPI_FCIsConfigureToBootFromSAN(copy, &answer), 2);
  port->DeviceNodeProperty.InterfaceType = 1;
}

// Each byte is written in decimal and joined by dots, so 12 gives "12" and not a hexadecimal
// digit.
const std::uint8_t kPreload[3] = {4, 12, 9};
int g_preloadFreed = 0;

TEST_F(FcOps, PreloadVersionIsATextOf64BytesOrNothing) {
  calls_.get_fw_preload_version_from_adapter = [](SDMDevice* d) { return seen(d); };
  calls_.get_fw_preload_version = [] { return kPreload; };
  // Counts the releases, as the engine's table must be freed once after its version has been read.
  calls_.free_fw_preload_version = [] { ++g_preloadFreed; };
  script();
  ZUAPI_SDMDevice* copy = copy_of(ports("ZV2772").at(0));
  char* text = nullptr;
  std::uint32_t size = 0;
  EXPECT_EQ(ZUAPI_GetFwPreloadTablesVersion(copy, &text, &size), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "4.12.9");
  // The size of the block handed out, not of the text, which has six characters.
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(g_preloadFreed, 1);
  ZUAPI_FreeMem(text);

  // The old block is freed, so the pointer is cleared to make the null checks below meaningful.
  text = nullptr;
  g_seen.answers = {121};
  EXPECT_EQ(ZUAPI_GetFwPreloadTablesVersion(copy, &text, &size), -1);
  EXPECT_EQ(text, nullptr);
  // Here the read from the adapter succeeds but leaves no version, which must also end in -1. The
  // cast gives the lambda the pointer type that the table's routine returns.
  calls_.get_fw_preload_version = [] { return static_cast<const std::uint8_t*>(nullptr); };
  script();
  EXPECT_EQ(ZUAPI_GetFwPreloadTablesVersion(copy, &text, &size), -1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(ZUAPI_GetFwPreloadTablesVersion(unknown_copy(), &text, &size), -1);
}

// ---- statistics, diagnostics state, global NVRAM ----

TEST_F(FcOps, RefreshDeviceStatsRenewsTheCopyAndKeepsTheRest) {
  // Changes the engine's device only, so the copy can show the new count only if the layer carries
  // it over. The return type is spelled out because a bare nullptr would not give void*.
  calls_.get_hba_statistics = [](SDMDevice* d) -> void* {
    d->DeviceStatistics.LinkFailureCount += 3;
    return nullptr;
  };
  script();
  SDMDevice* port = ports("ZV2562").at(0);
  ZUAPI_SDMDevice* copy = copy_of(port);
  const std::uint32_t before = copy->DeviceStatistics.LinkFailureCount;
  const std::uint32_t targets = copy->TargetList.count;
  EXPECT_EQ(ZUAPI_RefreshDeviceStats(copy), 0);
  // Exactly 3 more: the engine's statistics were read once.
  EXPECT_EQ(copy->DeviceStatistics.LinkFailureCount, before + 3);
  EXPECT_EQ(copy->TargetList.count, targets);
  EXPECT_EQ(std::memcmp(copy->DevicePortProperty.WWN, port->DevicePortProperty.WWN, 8), 0);
  EXPECT_EQ(copy->DeviceHandle, port->DeviceHandle);

  calls_.reset_link_status_counters = [](SDMDevice* d) { return seen(d); };
  script();
  g_seen.answers = {51};
  // Unlike the first-match rows, the engine's code comes back as it is.
  EXPECT_EQ(ZUAPI_ResetDeviceStats(copy), 51);
  EXPECT_EQ(ZUAPI_ResetDeviceStats(copy), 0);
  EXPECT_EQ(g_seen.devices, (std::vector<SDMDevice*>{port, port}));
}

std::atomic<int> g_state{0};
int g_globalFlag = -1;
int g_rwFreed = 0, g_linkFreed = 0;

TEST_F(FcOps, AbortGlobalUpdateAndListFreesReachTheEngine) {
  calls_.diag_state = []() -> std::atomic<int>& { return g_state; };
  // Records the global flag as it stands during the call, since it must be 1 only while the engine
  // works.
  calls_.do_global_nvram_update_all = [](const char*) {
    g_globalFlag = bUpdateGlobalNVRAM;
    return g_seen.next();
  };
  calls_.free_rw_buffer_test_result_list = [](ZUAPI_ReadWriteBufferTestResult*) { ++g_rwFreed; };
  calls_.free_link_status_result_list = [](ZUAPI_LinkStat*) { ++g_linkFreed; };
  script();
  g_state = 2;
  ZUAPI_AbortDiagTest();
  // The abort moves the engine's own state from 2 to 1, through the reference that the scripted
  // routine returned.
  EXPECT_EQ(g_state.load(), 1);

  const std::string nvram = logs_.file("global.dat");
  zvtest::write_file(nvram, "t");
  EXPECT_EQ(ZUAPI_DoGlobalNVRAMUpdateAll(nvram.c_str()), 0);
  EXPECT_EQ(g_globalFlag, 1);
  EXPECT_EQ(bUpdateGlobalNVRAM, 0);
  g_seen.answers = {8};
  EXPECT_EQ(ZUAPI_DoGlobalNVRAMUpdateAll(nvram.c_str()), 11);
  // The flag must come down after a failed update too, or it would still be set for whatever runs
  // next.
  EXPECT_EQ(bUpdateGlobalNVRAM, 0);

  // A null list is handed on as well; the engine's routine is the one to deal with it.
  ZUAPI_FreeRWBufferTestResultList(nullptr);
  ZUAPI_FreeLinkStatusResultList(nullptr);
  EXPECT_EQ(g_rwFreed, 1);
  EXPECT_EQ(g_linkFreed, 1);
}

}  // namespace
