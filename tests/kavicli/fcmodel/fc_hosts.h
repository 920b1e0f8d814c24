#pragma once
// The device database built on a simulated host: each test describes its
// host (or takes the demo host), and everything the build opened is closed
// again at the end, which the library's open count shows.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "tempdir.h"
#include "wwn_text.h"
#include "zvsim/fixtures.h"

namespace fcmodeltest {

using zvtest::Wwn;

// "20:00:..." as bytes, and back.
using zvtest::wwn;
inline std::string text(const std::uint8_t* name) { return zvtest::wwn_text(name); }

// True when no handle of the Fibre Channel library is open: closing a handle
// nobody has is then no error, while with any handle open it is refused.
bool nothing_open();

// The records of the core list in order.
std::vector<SDMDevice*> devices();

// Standard output and error of a block, together.
class Capture {
 public:
  Capture();
  std::string take();
  ~Capture();

 private:
  bool taken_ = false;
};

// One command line as the outside program hands it over, run in this
// process from no engine lists, as in a new process: its result and all it
// printed.
struct CommandOutcome {
  int rc = -1;
  std::string out;
};
CommandOutcome run_command_line(std::vector<std::string> words);

// The command line's gates (menu.properties: lines "ENABLE_X=1") from a
// file of the test while the object lives: the engine reads the menu file it found first in the
// process, so its table and file name are set here and put back after.
class CommandGates {
 public:
  CommandGates(const std::string& path, const std::string& lines);
  ~CommandGates();
  CommandGates(const CommandGates&) = delete;
  CommandGates& operator=(const CommandGates&) = delete;

 private:
  std::vector<char> file_;
  std::vector<char> table_;
};

class SimulatedPorts : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The host to simulate from here on. The environment names one file from
  // the first host on; a later host is a new file renamed over it, which the
  // simulator tells apart. A first host while a port is open fails the test.
  void use(const zvsim::fixtures::HostDescription& d);
  // A valid 512-byte NVRAM image with these names, written to a file of the
  // test; the path, for a function's "nvram_image".
  std::string nvram_file(const std::string& name, const Wwn& port, const Wwn& node, std::uint16_t subsystem);
  // The host of ThreePorts below.
  zvsim::fixtures::HostDescription three_ports();
  // The engine's installation directory in the test's folder, with its
  // reference file.
  void use_install_dir();

  zvtest::TempDir dir_{"fcmodel"};
  zvsim::fixtures::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  zvsim::fixtures::ScopedEnv demo_{"ZV_SIM_HOST", std::nullopt};
  std::optional<zvsim::fixtures::ScopedHost> host_;
  int hosts_ = 0;
};

// Two adapters, three ports: a two-port 8 Gb adapter (the first port up on
// a fabric, the second in a loop without one) and a one-port adapter whose
// model has "23" in it (only such models report a failing beacon query). Every port has a valid NVRAM image.
struct ThreePorts {
  static constexpr std::uint32_t kPortId0 = 0x010400;
  static constexpr std::uint32_t kPortId1 = 0x0000E8;
  static constexpr std::uint32_t kPortId2 = 0x020500;
  static const char* const kWwnn[3];
  static const char* const kWwpn[3];
  static const char* const kModel[3];
  static const char* const kSerial[3];
  static const std::uint16_t kDeviceId[3];
  static const std::uint16_t kSubsystem[3];
  // The fabric of the first port: three switches, the two lowest sharing
  // domain 1 and described out of name order.
  static const char* const kSwitch[3];
  static const std::uint8_t kDomain[3];
  static const char* const kFabricPort;  // the switch port the first port logs in through
};


}  // namespace fcmodeltest
