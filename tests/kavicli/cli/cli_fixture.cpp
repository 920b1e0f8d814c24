#include "cli_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/clparser.h"
#include "cli/request.h"
#include "core/prefs.h"
#include "tempdir.h"
#include "zv/paths.h"

namespace clitest {

Calls g_calls;
SDMDevice* g_found = nullptr;

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  // Under the test's own system root: a forked child that ends without
  // running this object's destructor leaves its file there, not in /tmp.
  const std::string root = zv::sysroot();
  std::string pattern = (root.empty() ? std::string("/tmp") : root) + "/zvcli-outXXXXXX";
  const int fd = mkstemp(pattern.data());
  path_ = pattern;
  saved_ = dup(1);
  dup2(fd, 1);
  close(fd);
}

StdoutCapture::~StdoutCapture() {
  std::fflush(stdout);
  dup2(saved_, 1);
  close(saved_);
  unlink(path_.c_str());
}

std::string StdoutCapture::text() {
  std::fflush(stdout);
  return zvtest::read_file(path_);
}

namespace {

int count(int& n) { return ++n, 0; }
int oss_initialize(int, char**) { return count(g_calls.oss_initialize); }
int zero() { return 0; }
int build_devices() { return count(g_calls.build_devices); }
int process_help() { return count(g_calls.process_help); }
int display_usage() { return count(g_calls.display_usage); }
int display_version() { return count(g_calls.display_version); }
void show_host_info() { ++g_calls.show_host_info; }
void free_target_items() { ++g_calls.free_target_items; }
void free_lun_items() { ++g_calls.free_lun_items; }
void free_boot_devices() { ++g_calls.free_boot_devices; }
void free_beacon_targets() { ++g_calls.free_beacon_targets; }
void free_udev_items() { ++g_calls.free_udev_items; }
void free_device_list(int) {}
int is_host_type(const char*) { return 0; }

SDMDevice* find_by_wwpn(const unsigned char* wwpn) {
  static const unsigned char kKnown[8] = {0x21, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(wwpn, kKnown, 8) == 0 ? g_found : nullptr;
}
SDMDevice* find_by_number(int number) { return number == 1 ? g_found : nullptr; }

}  // namespace

namespace {

// Whether the system root is one the test harness made for this test: the
// build tree's list of the roots it makes names it.
bool harness_root(const std::string& root) {
  const char* build = std::getenv("ZV_TEST_BUILD_ROOT");
  if (root.empty() || build == nullptr || *build == '\0') return false;
  const std::string name = std::filesystem::path(root).filename().string();
  std::ifstream list(std::string(build) + "/test-roots.txt");
  for (std::string line; std::getline(list, line);)
    if (line == name) return true;
  return false;
}

std::string g_made_root;
void remove_made_root() {
  std::error_code ec;
  if (!g_made_root.empty()) std::filesystem::remove_all(g_made_root, ec);
}

}  // namespace

const std::string& CommandLineTest::own_root() {
  // Decided once per process: the engine keeps the paths it derived from the
  // first root it saw.
  static const std::string root = [] {
    const std::string given = zv::sysroot();
    if (harness_root(given)) return given;
    // Any other root (an installed one, or none) is not the test's to write
    // into: the process gets one of its own, gone when the process ends.
    std::string made = (std::filesystem::temp_directory_path() / "kavicli-cli-root-XXXXXX").string();
    if (mkdtemp(made.data()) == nullptr) std::abort();
    g_made_root = made;
    std::atexit(remove_made_root);
    setenv("ZV_SYSROOT", made.c_str(), 1);
    return made;
  }();
  return root;
}

void CommandLineTest::SetUp() {
  own_root();
  g_calls = Calls{};
  g_found = nullptr;
  zvcli::EngineRoutines r = zvcli::builtin_engine_routines();
  r.oss_initialize = oss_initialize;
  r.core_initialize = zero;
  r.core_initialize_devices = zero;
  r.oss_post_initialize_devices = zero;
  r.oss_update_core_devices = zero;
  r.get_host_system_type = zero;
  r.is_host_system_type = is_host_type;
  r.build_devices = build_devices;
  r.oss_stop_core_polling_loop = zero;
  r.core_uninitialize = zero;
  r.oss_uninitialize = zero;
  r.free_device_list = free_device_list;
  r.process_help = process_help;
  r.display_usage = display_usage;
  r.display_version = display_version;
  r.show_host_info = show_host_info;
  r.free_target_items = free_target_items;
  r.free_lun_items = free_lun_items;
  r.free_boot_devices = free_boot_devices;
  r.free_beacon_targets = free_beacon_targets;
  r.free_udev_items = free_udev_items;
  r.find_by_wwpn = find_by_wwpn;
  r.find_by_number = find_by_number;
  // The recorded host has ports: the all-ports rows reach their routines.
  r.has_ports = [] { return 1; };
  zvcli::set_engine_routines(&r);
  out_ = new StdoutCapture;
}

void CommandLineTest::TearDown() {
  // GoogleTest's own report of a failure went into the capture too.
  const std::string captured = out_->text();
  if (HasFailure()) std::fprintf(stderr, "%s", captured.c_str());
  delete out_;
  out_ = nullptr;
  zvcli::set_engine_routines(nullptr);
  zvcli::set_family_routines(nullptr);
}

int CommandLineTest::run(const std::vector<std::string>& words) {
  std::vector<std::string> copies{"zvfccli"};
  copies.insert(copies.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  return RunFCCommandLine(static_cast<int>(copies.size()), argv.data());
}

int CommandLineTest::second_pass_over(std::vector<std::string> words) {
  words_ = std::move(words);
  for (std::size_t i = 0; i < words_.size(); ++i) argumentList[i] = words_[i].data();
  argumentCount = static_cast<std::uint16_t>(words_.size());
  const int rc = SecondPassParseArg();
  for (std::size_t i = 0; i < words_.size(); ++i) argumentList[i] = nullptr;
  argumentCount = 0;
  return rc;
}

std::string CommandLineTest::system_file(const char* fixed) { return zv::sys_path(fixed); }

void CommandLineTest::install_file(const std::string& name, const std::string& content) {
  const std::string dir = system_file(ZV_DEFAULT_INSTALLATION_DIR);
  zvtest::make_dirs(dir);
  zvtest::write_file(dir + "/" + name, content);
}

}  // namespace clitest
