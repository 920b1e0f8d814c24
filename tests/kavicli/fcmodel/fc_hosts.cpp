#include "fc_hosts.h"

#include <sys/sem.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "cli/clparser.h"
#include "core/prefs.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterlist.h"
#include "zv/ipc.h"
#include "zv/maker.h"
#include "zv/paths.h"
#include "zvsim/faults.h"
#include "zvsim/images_nvram.h"
#include "sysv_sets.h"

namespace fcmodeltest {

using namespace zvsim::fixtures;

bool nothing_open() { return SDCloseDevice(0x7FFF) == SDMGT_NONE; }

std::vector<SDMDevice*> devices() {
  std::vector<SDMDevice*> out;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) out.push_back(d);
  return out;
}

Capture::Capture() {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
}

std::string Capture::take() {
  taken_ = true;
  std::string out = testing::internal::GetCapturedStdout();
  return out + testing::internal::GetCapturedStderr();
}

Capture::~Capture() {
  if (!taken_) take();
}

CommandOutcome run_command_line(std::vector<std::string> words) {
  words.insert(words.begin(), "zvfccli");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Capture c;
  FreeMyDeviceList(0);
  RemoveAllAdaptersFromAdapterList();
  RemoveAllDevicesFromDeviceList();
  CommandOutcome o;
  o.rc = RunFCCommandLine(static_cast<int>(words.size()), argv.data());
  o.out = c.take();
  return o;
}

CommandGates::CommandGates(const std::string& path, const std::string& lines)
    : file_(g_MenuConfigFileName, g_MenuConfigFileName + sizeof g_MenuConfigFileName),
      table_(reinterpret_cast<const char*>(ParserConfig), reinterpret_cast<const char*>(ParserConfig) + sizeof ParserConfig) {
  // The file's first setting is a header the command line skips.
  zvtest::write_file(path, "MENU_FILE=1\n" + lines);
  std::snprintf(g_MenuConfigFileName, sizeof g_MenuConfigFileName, "%s", path.c_str());
  EXPECT_GT(BuildAndParseMenuConfigFile(path.c_str()), 1) << path;
}

CommandGates::~CommandGates() {
  std::memcpy(ParserConfig, table_.data(), table_.size());
  std::memcpy(g_MenuConfigFileName, file_.data(), file_.size());
}

void SimulatedPorts::SetUp() {
  zvtest::remove_fc_semaphores_at_exit();
  zvtest::make_dirs(zv::sys_path("/run"));
  zvsim::Faults::reset();
  InitDeviceList();
}

void SimulatedPorts::TearDown() {
  Capture quiet;
  RemoveAllDevicesFromDeviceList();
  quiet.take();
  EXPECT_TRUE(nothing_open()) << "a handle was left open";
  // The library keeps its database file for the next process; a test
  // leaves none behind.
  ::unlink(zv::sys_path("/run/zvnative_shared.dat").c_str());
}

void SimulatedPorts::use(const HostDescription& d) {
  // An open port lets the library's threads and the simulator read the
  // environment at any time, and setenv beside a getenv can crash: the
  // environment names one host file from the first host on and is never
  // changed while a port is open. A later host replaces that file whole
  // (a new file renamed over it), which the simulator notices by itself.
  const std::string path = dir_.file("host.json");
  if (!host_) {
    if (!nothing_open()) {
      ADD_FAILURE() << "the simulated host was first chosen while a port was open; the change is refused";
      return;
    }
    host_.emplace(d, path);
    return;
  }
  const std::string next = dir_.file("host" + std::to_string(++hosts_) + ".json");
  d.write(next);
  ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0) << "the new host could not replace the old";
}

std::string SimulatedPorts::nvram_file(const std::string& name, const Wwn& port, const Wwn& node,
                                       std::uint16_t subsystem) {
  NvramImage image;
  image.port_name = port;
  image.node_name = node;
  image.subsystem_vendor = zv::kMakerPciVendorId;
  image.subsystem_device = subsystem;
  const Bytes b = image.bytes();
  const std::string path = dir_.file(name);
  zvtest::write_file(path, std::string(b.begin(), b.end()));
  return path;
}

const char* const ThreePorts::kWwnn[3] = {"20:00:02:5a:1e:61:00:00", "20:00:02:5a:1e:61:00:01",
                                          "20:00:02:5a:1e:62:00:00"};
const char* const ThreePorts::kWwpn[3] = {"21:00:02:5a:1e:61:00:00", "21:00:02:5a:1e:61:00:01",
                                          "21:00:02:5a:1e:62:00:00"};
const char* const ThreePorts::kModel[3] = {"ZV2562", "ZV2562", "ZV2362"};
const char* const ThreePorts::kSerial[3] = {"SN-FCDB-A", "SN-FCDB-A", "SN-FCDB-B"};
const std::uint16_t ThreePorts::kDeviceId[3] = {0x2532, 0x2532, 0x2432};
const std::uint16_t ThreePorts::kSubsystem[3] = {0x0141, 0x0141, 0x0142};
const char* const ThreePorts::kSwitch[3] = {"10:00:02:5a:1e:f6:00:01", "10:00:02:5a:1e:f6:00:02",
                                            "10:00:02:5a:1e:f6:00:03"};
const std::uint8_t ThreePorts::kDomain[3] = {1, 1, 7};
const char* const ThreePorts::kFabricPort = "20:04:02:5a:1e:f6:00:01";

HostDescription SimulatedPorts::three_ports() {
  using T = ThreePorts;
  const char* const fabric = "10:00:02:5a:1e:f6:00:00";
  const std::uint32_t ids[3] = {T::kPortId0, T::kPortId1, T::kPortId2};
  Function f[3] = {Function::fc("a0", T::kWwnn[0], T::kWwpn[0]), Function::fc("a1", T::kWwnn[1], T::kWwpn[1]),
                   Function::fc("b0", T::kWwnn[2], T::kWwpn[2])};
  for (int i = 0; i < 3; ++i) {
    f[i].port("port_id", ids[i]).set(
        "nvram_image", nvram_file("nvram" + std::to_string(i) + ".bin", wwn(T::kWwpn[i]), wwn(T::kWwnn[i]),
                                  T::kSubsystem[i]));
  }
  f[0].port("fabric_name", fabric).port("topology", 8);
  f[1].port("topology", 1);
  Adapter a(T::kSerial[0], T::kModel[0]);
  a.device(T::kDeviceId[0]).subsystem(T::kSubsystem[0]).pci("0000:41:00").add(f[0]).add(f[1]);
  Adapter b(T::kSerial[2], T::kModel[2]);
  b.device(T::kDeviceId[2]).subsystem(T::kSubsystem[2]).pci("0000:42:00").add(f[2]);

  Fabric fab(fabric);
  for (int i : {2, 1, 0}) {
    Switch sw(T::kSwitch[i], T::kDomain[i]);
    if (i == 0) sw.add(SwitchPort(T::kFabricPort, 4).attach(T::kWwpn[0]));
    fab.add(sw);
  }
  HostDescription d;
  d.add(a).add(b).fc_port("a0", 20).fc_port("a1", 21).fc_port("b0", 22).add(fab);
  return d;
}

void SimulatedPorts::use_install_dir() {
  const std::string install = dir_.file("install") + "/";
  zvtest::make_dirs(install);
  TCLISetInstallationDir(install.c_str(), static_cast<int>(install.size()));
  TCLISetReferenceFile();
  // A command line reads the menu gates once per process: this test's own
  // installation directory is read afresh, not the one an earlier test of
  // the process left named.
  g_MenuConfigFileName[0] = '\0';
}

}  // namespace fcmodeltest
