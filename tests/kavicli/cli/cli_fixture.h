#pragma once
// What the command-line tests share: the console captured, the engine
// routines and the family branches replaced by recorders, the installation
// directory's files under a system root made for the test, and a command
// line run as the outside program runs it (writable copies of its words).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/engineroutines.h"
#include "cli/families.h"

struct SDMDevice;

namespace clitest {

// Standard output of the process into a file while the object lives.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  // What was written so far.
  std::string text();

 private:
  int saved_ = -1;
  std::string path_;
};

// What the recording routines saw.
struct Calls {
  int oss_initialize = 0;
  int build_devices = 0;
  int process_help = 0;
  int display_usage = 0;
  int display_version = 0;
  int show_host_info = 0;
  int free_target_items = 0;
  int free_lun_items = 0;
  int free_boot_devices = 0;
  int free_beacon_targets = 0;
  int free_udev_items = 0;
  std::vector<std::string> commands;  // the command words the second pass chose
  std::vector<int> dispatched;        // the request rows the dispatcher chose
};
extern Calls g_calls;
// The port the lookups find for wwpn 21-00-00-00-00-00-00-01 and number 1;
// null for anything else.
extern SDMDevice* g_found;

// Installs recorders for the device layer, help, version and lists (nothing
// touches a device) and leaves the rest real.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs one command line (words after the program name).
  int run(const std::vector<std::string>& words);
  // The second pass over the words (the command word first) as the parser
  // left them; the request state is the caller's to prepare.
  int second_pass_over(std::vector<std::string> words);
  // Writes a file of the installation directory (tfcli.properties,
  // menu.properties, fctcli-exitcodes.txt) under the system root, which is
  // always one made for the test (own_root).
  static void install_file(const std::string& name, const std::string& content);
  // The system root the tests of this process write into: the one the test
  // harness made for the test, else one made for the process (and pointed
  // to by ZV_SYSROOT from the first test on), never a root found in the
  // environment, such as an installed one.
  static const std::string& own_root();
  // The path of a built-in system file under the system root.
  static std::string system_file(const char* fixed);

  StdoutCapture* out_ = nullptr;

 private:
  std::vector<std::string> words_;  // the words the argument list points into
};

}  // namespace clitest
