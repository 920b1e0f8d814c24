// The "HBA Parameters" dialogue on a simulated host: the configure menu of
// each chip family, the editors' rules for what they record, and the commit
// that writes a port's NVRAM (read back after a rebuild of the engine).
#include <gtest/gtest.h>

#include <string>

#include "../fcmodel/engine_hosts.h"
#include "cli/nvramparams.h"
#include "menus/buildmenu.h"
#include "menus/hbaparams.h"
#include "scripted_console.h"
#include "settings/bootdevice.h"
#include "settings/updatenvram.h"
#include "targets/hbaparams.h"
#include "zvsim/faults.h"

namespace {

using namespace enginetest;
using zvsim::Channel;
using zvsim::Faults;

struct PortSpec {
  const char* id;
  std::uint16_t device;
  std::uint16_t subsystem;
  const char* wwpn;
  bool supported;
};

// One adapter per port, so that one port's boot setting does not decide
// for another. Chips the driver does not list (a type without a table of
// its own, the Orrin mezzanine board) are copies of a listed port's record
// with another chip: the configure menu and the editors only read the record.
const PortSpec kPorts[] = {
    {"k12", 0x2532, 0x0161, "21:00:02:5a:1e:c1:00:00", true},  // speed class 4
    {"boot", 0x2532, 0x0162, "21:00:02:5a:1e:c2:00:00", true},
    {"k10", 0x2422, 0x0164, "21:00:02:5a:1e:c4:00:00", true},
    {"lumbrel", 0x5422, 0x0166, "21:00:02:5a:1e:c6:00:00", true},
    {"refused", 0x2532, 0x0168, "21:00:02:5a:1e:c8:00:00", false},
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool nothing_pending() {
  for (const UserParamEntry& e : User_NVRam_Entry)
    if (e.Value != -1) return false;
  return true;
}

class HbaParamsHost : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    HostDescription host;
    std::string rows;
    int n = 0;
    for (const PortSpec& p : kPorts) {
      std::string node = p.wwpn;
      node[1] = '0';
      Adapter a(std::string("SN-HP-") + p.id, "ZV2562");
      char pci[16];
      std::snprintf(pci, sizeof pci, "0000:%02x:00", 0x70 + n);
      a.device(p.device).subsystem(p.subsystem).pci(pci);
      a.add(
          Function::fc(p.id, node, p.wwpn)
              .set("nvram_image", nvram_file(std::string(p.id) + ".bin", wwn(p.wwpn), wwn(node), p.subsystem)));
      host.add(a).fc_port(p.id, static_cast<std::uint64_t>(50 + n));
      char row[64];
      std::snprintf(row, sizeof row, "0x%04X,0x%04X,KXC,Board,%s\n", p.subsystem, kMaker,
                    p.supported ? "TRUE" : "FALSE");
      rows += row;
      ++n;
    }
    use(host);
    properties(rows);
    rebuild();
    InitializeParamTable();
    HbaParameters = HBAParameters{};
    bConfigUpdate = 0;
  }
  void TearDown() override {
    InitializeParamTable();
    SetRebootRequired(0);
    EngineHosts::TearDown();
  }
  static SDMDevice* port(const char* id) {
    static SDMDevice k100, orrin;
    const std::string name = id;
    if (name == "k100" || name == "orrin") {
      SDMDevice& copy = name == "k100" ? k100 : orrin;
      copy = *listed(kPorts[0].wwpn);
      copy.next = nullptr;
      copy.DeviceChipProperty.DeviceID = name == "k100" ? 0x0101 : 0x2031;  // type 100, or 24 (speed class 8)
      if (name == "orrin") copy.DeviceChipProperty.SubSystemID = 0x0255;
      return &copy;
    }
    for (const PortSpec& p : kPorts)
      if (p.id == name) return listed(p.wwpn);
    return nullptr;
  }
  template <typename F>
  static int run(const std::string& typed, F&& menu, std::string* screen = nullptr) {
    zvtest::ScriptedConsole console(typed);
    const int rc = menu();
    if (screen != nullptr) *screen = console.output();
    return rc;
  }
  // The port's parameters as its NVRAM holds them, after the engine read
  // every port again.
  HBAParameters stored(const char* id) {
    rebuild();
    HBAParameters p{};
    EXPECT_EQ(GetHBAParamsInfo(port(id), &p, nullptr, 1), 0);
    return p;
  }
};

TEST_F(HbaParamsHost, ParametersMenuOffersWhatTheAdapterAllows) {
  struct Case {
    const char* port;
    int entries;
    bool configure;
    bool restore;
  } const cases[] = {{"refused", 3, false, false}, {"lumbrel", 4, true, false}, {"k10", 5, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    std::string screen;
    const int last = c.entries - 1;
    EXPECT_EQ(run(std::to_string(last) + "\n", [&] { return MENU_HBA_Parameters(port(c.port)); }, &screen), -10);
    EXPECT_TRUE(has(screen, "HBA Parameters Menu"));
    EXPECT_TRUE(has(screen, "1:\tDisplay HBA Parameters"));
    EXPECT_EQ(has(screen, "Configure HBA Parameters"), c.configure);
    EXPECT_EQ(has(screen, "3:\tRestore Defaults"), c.restore);
    EXPECT_TRUE(has(screen, std::to_string(last) + ":\tReturn to Previous Menu"));
  }
  // Out of range is refused and asked again; the chosen entry's value comes back.
  std::string screen;
  EXPECT_EQ(run("9\n3\n", [] { return MENU_HBA_Parameters(port("k10")); }, &screen), 3);
  EXPECT_TRUE(has(screen, "Error: Invalid selection!"));
  EXPECT_EQ(run("0\n", [] { return MENU_HBA_Parameters(port("k10")); }), -3);
  EXPECT_EQ(MENU_HBA_Parameters(nullptr), -3);
}

TEST_F(HbaParamsHost, ConfigureMenuFollowsTheChipFamily) {
  struct Case {
    const char* port;
    const char* commit;  // its entry, numbered
    const char* absent;  // an entry the family lacks
  } const cases[] = {
      {"k10", "19:\tCommit Changes", "Enable LR Ext. Credits"},
      {"k12", "20:\tCommit Changes", "Enable LIP Reset"},
      {"k100", "14:\tCommit Changes", "Hard Loop ID"},  // no table of its own
      {"lumbrel", "16:\tCommit Changes", "Operation Mode"},
      {"orrin", "20:\tCommit Changes", "Enable Extended Error Logging"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    std::string screen;
    AddUserNVRAMConfig("ET", 9);
    EXPECT_EQ(run("0\n", [&] { return ConfigParamsMenu(port(c.port)); }, &screen), -3);
    EXPECT_TRUE(has(screen, "Configure Parameters Menu"));
    EXPECT_TRUE(has(screen, "1:\tConnection Options"));
    EXPECT_TRUE(has(screen, c.commit));
    EXPECT_FALSE(has(screen, c.absent));
    EXPECT_TRUE(nothing_pending()) << "leaving to the main menu drops the edits";
  }
  EXPECT_EQ(ConfigParamsMenu(nullptr), -10);
}

TEST_F(HbaParamsHost, CommitWritesThePendingValueToNvram) {
  const std::int32_t before = stored("k12").ExecutionThrottle;
  ASSERT_NE(before, 1000);
  std::string screen;
  // Execution Throttle, 1000, Commit Changes, Enter.
  EXPECT_EQ(run("11\n1000\n20\n\n", [] { return ConfigHBAParameters(port("k12")); }, &screen), -5);
  EXPECT_TRUE(has(screen, "Enter Execution Throttle [1-65535] [" + std::to_string(before) + "]: "));
  // The port does not boot from the SAN: the change takes effect at once and
  // the flag is reset for whatever comes next.
  EXPECT_TRUE(has(screen, "Changes have been saved to HBA instance " + std::to_string(port("k12")->DeviceNumber) +
                              ".\n"))
      << screen;
  EXPECT_EQ(IsNoRebootRequired(), 0);
  EXPECT_TRUE(nothing_pending());
  EXPECT_EQ(bConfigUpdate, 0);
  EXPECT_EQ(stored("k12").ExecutionThrottle, 1000);
}

TEST_F(HbaParamsHost, CommitOnABootPortAsksForAReboot) {
  SDMDevice* boot = port("boot");
  HBAParameters p{};
  ASSERT_EQ(GetBootDeviceInfo(boot, &p, 1), 0);
  const Wwn target = wwn("50:00:02:5a:1e:d0:00:01");
  for (int i = 0; i < 8; ++i) p.BootPortName[i] = target[i];
  ASSERT_EQ(SetBootDeviceInfo(boot, &p), 0);
  ASSERT_EQ(IsConfigureToBootFromSAN(boot), 1);
  std::string screen;
  EXPECT_EQ(run("13\n7\n20\n\n", [&] { return ConfigHBAParameters(boot); }, &screen), -5);
  EXPECT_TRUE(has(screen, "Changes have been saved to HBA instance " + std::to_string(boot->DeviceNumber) +
                              " and a reboot is required.\n"))
      << screen;
  EXPECT_EQ(stored("boot").PortDownRetryCount, 7);
}

TEST_F(HbaParamsHost, CommitWithoutChangesWritesNothing) {
  const HBAParameters before = stored("k12");
  struct Case {
    const char* name;
    std::string typed;
  } const cases[] = {
      {"nothing pending", "20\n\n"},
      {"the value it has", "11\n\n20\n\n"},  // Enter keeps the current throttle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string screen;
    EXPECT_EQ(run(c.typed, [] { return ConfigHBAParameters(port("k12")); }, &screen), -5);
    EXPECT_TRUE(has(screen, "Save configuration aborted (No changes)!\n"));
    EXPECT_FALSE(has(screen, "Update Complete"));
    EXPECT_TRUE(nothing_pending());
  }
  EXPECT_EQ(stored("k12").ExecutionThrottle, before.ExecutionThrottle);
}

TEST_F(HbaParamsHost, AbortAndLeavingDropTheEdits) {
  const std::int32_t before = stored("k12").ExecutionThrottle;
  EXPECT_EQ(run("11\n500\n21\n", [] { return ConfigHBAParameters(port("k12")); }), -5);
  EXPECT_TRUE(nothing_pending());
  EXPECT_EQ(run("11\n500\n0\n", [] { return ConfigHBAParameters(port("k12")); }), -3);
  EXPECT_TRUE(nothing_pending());
  EXPECT_EQ(stored("k12").ExecutionThrottle, before);
}

// A port whose NVRAM cannot be read, and a commit whose read-back fails:
// each is said, instead of a way back to the main menu without a word or a
// commit that ends with no outcome at all.
TEST_F(HbaParamsHost, ReadFailuresAreSaid) {
  constexpr std::uint64_t kReadNvram = 23;
  SDMDevice* d = port("k12");
  const std::string instance = std::to_string(d->DeviceNumber);
  Faults::set(Channel::fc, kReadNvram, {.status = 0x4});
  std::string screen;
  EXPECT_EQ(run("\n", [&] { return ConfigHBAParameters(d); }, &screen), -3);
  EXPECT_TRUE(has(screen, "Unable to retrieve HBA parameters of HBA instance " + instance + "!\n")) << screen;
  Faults::clear(Channel::fc, kReadNvram);

  // The reads of a good commit; the same commit again with its last read,
  // the read-back, failing.
  Faults::reset();
  ASSERT_EQ(run("11\n1000\n20\n\n", [&] { return ConfigHBAParameters(d); }), -5);
  const std::uint64_t reads = Faults::calls(Channel::fc, kReadNvram);
  ASSERT_GE(reads, 2u);
  Faults::set(Channel::fc, kReadNvram, {.status = 0x4, .after = static_cast<std::uint32_t>(reads - 1)});
  EXPECT_EQ(run("11\n2000\n20\n\n", [&] { return ConfigHBAParameters(d); }, &screen), -5);
  EXPECT_TRUE(has(screen, "Unable to verify HBA Parameters settings on selected HBA (Instance " + instance + ")!\n"))
      << screen;
  EXPECT_FALSE(has(screen, "Update Complete")) << screen;
  Faults::clear(Channel::fc, kReadNvram);
}

TEST_F(HbaParamsHost, UnsupportedAdapterIsRefused) {
  std::string screen;
  EXPECT_EQ(run("", [] { return ConfigHBAParameters(port("refused")); }, &screen), -5);
  EXPECT_EQ(screen, "Current HBA is not supported!\n");
}

// ---- the editors

TEST_F(HbaParamsHost, NumberEditorsCheckRangeAndPreconditions) {
  struct Case {
    const char* name;
    int (*editor)(SDMDevice*);
    const char* port;
    std::string typed;
    const char* keyword;  // what is pending afterwards
    int pending;          // -1: nothing
    const char* shown;
    int rc;
  } const cases[] = {
      {"throttle 0 and 65536 refused", ExecutionThrottleMenu, "k12", "0\n65536\n1\n", "ET", 1,
       "Execution Throttle must be from 1 to 65535.\n", -8},
      {"throttle 65535", ExecutionThrottleMenu, "k12", "65535\n", "ET", 65535, "[77]: ", -8},
      {"throttle Enter keeps", ExecutionThrottleMenu, "k12", "\n", "ET", 77, "[77]: ", -8},
      {"throttle read-only on Birch FC", ExecutionThrottleMenu, "orrin", "\n", "ET", -1,
       "Execution Throttle: 77 (Read Only)\n", -8},
      {"hard loop ID while disabled", HardLoopIDMenu, "k12", "\n", "HD", -1,
       "Unable to set Hardloop ID. Please turn on Enable Hardloop ID parameter first.\n", -8},
      {"hard loop ID above 125", HardLoopIDMenu, "k12", "126\n3\n", "HD", -1, "", -8},
      {"interrupt delay in mode 0", InterruptDelayTimerMenu, "k12", "\n", "ID", -1,
       "Unable to set Interrupt Delay Timer.  Please change the Operation mode parameter first.\n", -8},
      {"reset delay on a Lumbrel adapter", ResetDelayMenu, "lumbrel", "\n", "RD", -1,
       "Loop Reset Delay (seconds): 4 (Read Only)\n", 0},
      {"link down above 240", LinkDownTimeoutMenu, "k12", "241\n240\n", "LT", 240,
       "Link Down Time Out must be from 0 to 240.\n", -8},
      // The tail of a line past the prompt's buffer is no answer.
      {"link down overlong", LinkDownTimeoutMenu, "k12", std::string(511, '9') + "37\n240\n", "LT", 240,
       "Link Down Time Out must be from 0 to 240.\n", -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitializeParamTable();
    HbaParameters = HBAParameters{};
    HbaParameters.ExecutionThrottle = 77;
    HbaParameters.LoopResetDelay = 4;
    bConfigUpdate = 0;
    if (std::string(c.keyword) == "HD") HbaParameters.EnableHardLoopId = c.typed == "\n" ? 0 : 1;
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return c.editor(port(c.port)); }, &screen), c.rc);
    EXPECT_TRUE(has(screen, c.shown)) << screen;
    if (std::string(c.keyword) == "HD" && c.typed != "\n") {
      EXPECT_TRUE(has(screen, "HardLoop ID must be from 0 to 125.\n"));
      EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("HD"), 3);
    } else {
      EXPECT_EQ(RetrieveValueFromUserNVRAMConfig(c.keyword), c.pending);
    }
    EXPECT_EQ(bConfigUpdate, c.pending != -1 || RetrieveValueFromUserNVRAMConfig(c.keyword) != -1 ? 1 : 0);
  }
}

TEST_F(HbaParamsHost, EndOfInputLeavesANumberEditorWhoseDefaultIsRefused) {
  // An empty line keeps the current value; a stored throttle of 0 would be
  // refused and asked for again without end.
  HbaParameters.ExecutionThrottle = 0;
  EXPECT_EQ(run("", [] { return ExecutionThrottleMenu(port("k12")); }), -3);
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("ET"), -1);
}

TEST_F(HbaParamsHost, PendingValuesUnlockEditors) {
  // Enabling the hard loop ID, not yet committed, lets its editor prompt.
  AddUserNVRAMConfig("EnableHardLoopID", 1);
  EXPECT_EQ(run("9\n", [] { return HardLoopIDMenu(port("k12")); }), -8);
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("HD"), 9);
  // So does a pending operation mode for the interrupt delay.
  AddUserNVRAMConfig("OM", 5);
  EXPECT_EQ(run("12\n", [] { return InterruptDelayTimerMenu(port("k12")); }), -8);
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("ID"), 12);
  // And a pending value turns a read-only notice into a prompt.
  AddUserNVRAMConfig("RD", 8);
  std::string screen;
  EXPECT_EQ(run("\n", [] { return ResetDelayMenu(port("lumbrel")); }, &screen), -8);
  EXPECT_TRUE(has(screen, "Enter Reset Delay (seconds) [0-255] [8]: "));
  EXPECT_FALSE(has(screen, "Read Only"));
}

TEST_F(HbaParamsHost, ChoiceEditorsRecordAndMark) {
  struct Case {
    const char* name;
    int (*editor)(SDMDevice*);
    const char* port;
    std::string typed;
    const char* keyword;
    int pending;
    const char* shown;
    const char* hidden;
    int flag;
  } const cases[] = {
      {"BIOS Enable stores 0", EnableHostAdapterBIOSMenu, "k12", "1\n", "EB", 0, "1:\tEnable (Current)", nullptr, 1},
      {"BIOS Disable stores 1", EnableHostAdapterBIOSMenu, "k12", "2\n", "EB", 1, "2:\tDisable\n", nullptr, 1},
      {"class 8 Orrin has no 4 Gbps", DataRateMenu, "orrin", "3\n", "DataRate", 5, "3:\t16 Gbps", "4  Gbps", 1},
      {"class 4, Auto current", DataRateMenu, "k12", "4\n", "DataRate", 4, "1:\tAuto (Current)", nullptr, 1},
      {"current rate again", DataRateMenu, "k12", "1\n", "DataRate", 2, "4:\t8  Gbps", nullptr, 0},
      {"frame size 4096 marks nothing", FrameSizeMenu, "k12", "4\n", "FR", -1, "3:\tFrame Size: 2048\n", "(Current)",
       0},
      {"entry 0 goes to the main menu", FrameSizeMenu, "k12", "0\n", "FR", -1, "Frame Size: 512", nullptr, 0},
      {"Lumbrel tape support is read only", EnableFCTapeSupportMenu, "lumbrel", "1\n\n", "EF", -1,
       "Enable Fibre Channel Tape Support settings: Read Only\n", nullptr, 0},
      {"LR credits not offered", EnableLRMenu, "k10", "1\n\n2\n", "EE", -1, "Option is not supported!\n", nullptr, 0},
      {"Lumbrel connection fixed", ConnectionOptionsMenu, "lumbrel", "1\n", "CO", -1,
       "1:\t2-Loop Preferred, Otherwise Point-to-Point (Current)", "0-Loop Only", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitializeParamTable();
    HbaParameters = HBAParameters{};
    HbaParameters.DataRate = 2;
    HbaParameters.FrameSize = 4096;
    HbaParameters.EnableFibreChannelTapeSupport = 1;
    bConfigUpdate = 0;
    std::string screen;
    const int rc = run(c.typed, [&] { return c.editor(port(c.port)); }, &screen);
    EXPECT_EQ(rc, std::string(c.typed) == "0\n" ? -3 : -8);
    EXPECT_TRUE(has(screen, c.shown)) << screen;
    if (c.hidden != nullptr) EXPECT_FALSE(has(screen, c.hidden)) << screen;
    EXPECT_EQ(RetrieveValueFromUserNVRAMConfig(c.keyword), c.pending);
    EXPECT_EQ(bConfigUpdate, c.flag);
  }
}

}  // namespace
