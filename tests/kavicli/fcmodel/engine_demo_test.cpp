// The engine device list of the demo host: its order, one adapter-port
// entry per port, repeated rebuilds that leave nothing open, and the
// adapters properties file. The simulated host keeps the state directory
// of the first host a process uses, so the demo host is used once.
#include "engine_hosts.h"

namespace {

using namespace enginetest;
using namespace fcmodeltest;
using namespace zvsim::fixtures;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// ---- the demo host

std::vector<int> enabled() {
  std::vector<int> out;
  for (SDMDevice* d : engine()) {
    const AdapterEntry* e = FindAdapterInAdapterListBySDMDevice(d);
    out.push_back(e != nullptr ? static_cast<int>(e->EnableStatus) : -1);
  }
  return out;
}

TEST_F(EngineHosts, TheDemoHostInSerialOrderWithItsVirtualPortAfterItsPortAndEnabledByTheFile) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string out = rebuild();
    EXPECT_NE(out.find("Refreshing..."), std::string::npos) << out;
    EXPECT_NE(out.find("Done."), std::string::npos) << out;
    EXPECT_THAT(wwpns(), ElementsAre("21:00:02:5a:1e:a1:00:00", "29:00:02:5a:1e:a1:00:02", "21:00:02:5a:1e:a1:00:01",
                                     "21:00:02:5a:1e:b2:00:00", "21:00:02:5a:1e:b2:00:01", "21:00:02:5a:1e:e7:00:00",
                                     "21:00:02:5a:1e:e7:00:01", "21:00:02:5a:1e:c3:00:02", "21:00:02:5a:1e:c3:00:03",
                                     "21:00:02:5a:1e:c9:00:02", "21:00:02:5a:1e:c9:00:03", "21:00:02:5a:1e:f6:00:00",
                                     "21:00:02:5a:1e:f6:00:00"));
    const std::vector<SDMDevice*> list = engine();
    EXPECT_EQ(GetMyDeviceList()->count, list.size());
    std::vector<std::string> serials;
    for (SDMDevice* d : list) serials.push_back(serial_of(d));
    EXPECT_TRUE(std::is_sorted(serials.begin(), serials.end())) << ::testing::PrintToString(serials);
    EXPECT_EQ(list[1]->DeviceNodeProperty.InterfaceType, 3);
    // The engine adapter's FCoE copy shares its port's names, so the list
    // keeps one entry for both.
    EXPECT_EQ(list.back()->DeviceNodeProperty.InterfaceType, 4);
    EXPECT_EQ(entry_count(), static_cast<int>(list.size()) - 1);
    for (SDMDevice* d : list) EXPECT_NE(FindAdapterInAdapterListBySDMDevice(d), nullptr);
    EXPECT_EQ(g_targets_passes, round + 1);
    // The converged adapter's FCoE ports and the engine adapter's copy.
    EXPECT_EQ(bFoundFcoEDevice, 1);
    EXPECT_EQ(bHasAlderDevice, 1);
  }
  EXPECT_EQ(g_ResourcesDeallocated, 1);
  {
    Capture quiet;
    FreeMyDeviceList(0);
    RemoveAllDevicesFromDeviceList();
  }
  EXPECT_TRUE(nothing_open()) << "an earlier build left a handle open";

  // The adapters properties file and the family switches, on the same host.
  char rows[256];
  // The 25xx board "TRUE", the converged K7X board and the FCoE engine
  // adapter "FALSE", the others without a row.
  std::snprintf(rows, sizeof rows, "0x0101,0x%04X,KXC2532,Board one,TRUE\n0x0301,0x%04X,KXC8021,Converged,FALSE\n"
                "0x010E,0x%04X,KXC8432,Engine,FALSE\n", kMaker, kMaker, kMaker);
  struct Case {
    bool file;
    int k7x;
    std::vector<int> enable;
  } cases[] = {
      // in list order: 25xx (two ports and the virtual port), 27xx, 27xx,
      // converged K7X, converged Birch (without a row), FCoE engine (its
      // port and its copy)
      {true, 0, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {true, 1, {1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
      {false, 1, {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
      {false, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "file " << c.file << " k7x " << c.k7x);
    if (c.file) properties(rows); else std::remove((dir_.file("install") + "/" ZV_ADAPTERS_PROPERTIES_FILE).c_str());
    g_k7x = c.k7x;
    rebuild();
    EXPECT_THAT(enabled(), ElementsAreArray(c.enable));
  }
  properties(rows);
  rebuild();
  EXPECT_STREQ(FindAdapterInAdapterListBySDMDevice(engine()[0])->Description, "Board one");
  EXPECT_STREQ(FindAdapterInAdapterListBySDMDevice(engine()[3])->Description, "");
}

}  // namespace
