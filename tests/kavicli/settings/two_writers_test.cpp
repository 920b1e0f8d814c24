// Two writers of one adapter at once on the demo host: the first is held
// between its read and its write, the second runs whole as the outside
// program, and both changes stay. The first is held at its NVRAM write on
// the simulated host, or, where its read and its write are flash accesses
// (which the driver interface serialises by themselves), at the step its
// setting takes in between in this process. It goes on once the second has
// ended or waits for the adapter.
#include <sys/sem.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../fcmodel/engine_hosts.h"
#include "built.h"
#include "cli/convergedparams.h"
#include "cnaflash/fwarea/fec.h"
#include "mfgcfg/board/enode.h"
#include "once_step.h"
#include "optrom/regionio.h"
#include "program.h"
#include "settings/adapterlock.h"
#include "settings/fcfvlan.h"
#include "settings/fecbbcr.h"
#include "sysv_sets.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "zvsim/composer.h"
#include "zvsim/flash_files.h"
#include "zvsim/holds.h"
#include "zvsim/host.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr std::uint64_t kWriteNvram = 24;

// Processes waiting for an adapter's write lock now.
int lock_waiters() {
  const int set = semget(zv::ipc_key(zvsettings::kAdapterLockKey), 0, 0);
  if (set < 0) return 0;
  int n = 0;
  for (int slot = 0; slot < zvsettings::kAdapterLockSlots; ++slot) n += std::max(0, semctl(set, slot, GETNCNT));
  return n;
}

// The outside program on a thread of its own.
class Program {
 public:
  explicit Program(std::vector<std::string> words)
      : words_(std::move(words)), thread_([this] {
          rc_ = zvtest::run_program(ZVFCCLI, words_, &out_);
          ended_ = true;
        }) {}
  ~Program() {
    if (thread_.joinable()) thread_.join();
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Returns once the program has ended or waits for an adapter: nothing
  // else holds it up then.
  void ended_or_waiting() {
    while (!ended_ && lock_waiters() == 0) std::this_thread::yield();
    waited_ = !ended_;
  }
  // Whether it was waiting for an adapter when ended_or_waiting returned.
  bool waited() const { return waited_; }
  int finish() {
    thread_.join();
    return rc_;
  }
  const std::string& out() const { return out_; }

 private:
  std::vector<std::string> words_;
  std::string out_;
  int rc_ = -1;
  std::atomic<bool> ended_{false};
  bool waited_ = false;
  std::thread thread_;
};

// The step between the in-process writer's read and its write: what the
// test does there, once per command.
zvtest::OnceStep g_between;

void between() { g_between.run(); }

int fec_then_between(SDMDevice* d, AdapterFECInfo* info, std::uint8_t* region, std::uint32_t size,
                     std::uint32_t code) {
  const int rc = AccessAdapterFECSettings(d, info, region, size, code);
  if (info->CmdType == 1) between();
  return rc;
}

std::uint32_t checksum_then_between(std::uint8_t* image, std::uint32_t length, std::uint32_t boardAt,
                                    std::uint32_t boardLength, std::uint32_t serdesAt, std::uint32_t serdesEnd) {
  const std::uint32_t sum = ComputeFCBoardConfigAreaChecksum(image, length, boardAt, boardLength, serdesAt, serdesEnd);
  between();
  return sum;
}

int fcf_then_between(const std::uint8_t* image, FCFVLANOption* option) {
  const int rc = PopulateUserPrimFCFVLANIdConfig(image, option);
  between();
  return rc;
}

class TwoWriters : public EngineHosts {
 protected:
  static void SetUpTestSuite() { zvtest::remove_fc_semaphores_at_exit(); }
  void SetUp() override {
    EngineHosts::SetUp();
    // The engine's own calls, as the outside program has them.
    zvengine::set_engine_calls(&saved_);
    // One installation for the engine here and for the outside program.
    install(dir_.file("install"));
    install(zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI"));
    zvportset::set_fec_coder(fec_then_between);
    zvportset::set_board_checksum(checksum_then_between);
    zvportset::set_fcf_request_fill(fcf_then_between);
  }
  void TearDown() override {
    zvportset::set_fec_coder(nullptr);
    zvportset::set_board_checksum(nullptr);
    zvportset::set_fcf_request_fill(nullptr);
    g_between = nullptr;
    EngineHosts::TearDown();
  }
  static void install(const std::string& dir) {
    zvtest::make_dirs(dir);
    zvtest::write_file(dir + "/tfcli.properties", "node.app.core.messages.disable=1\n");
    fs::copy_file(ZV_INSTALLED_ADAPTERS, dir + "/adapters_adapter_provider.properties",
                  fs::copy_options::overwrite_existing);
    // Every command gate open, as the package lays them: the image updates
    // are utilities.
    fs::copy_file(fs::path(ZV_INSTALLED_ADAPTERS).parent_path() / "menu.properties", dir + "/menu.properties",
                  fs::copy_options::overwrite_existing);
    fs::copy(ZV_INSTALLED_NVRAMDEFS, dir + "/nvramdefs",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  // A command line run here, from no engine lists: what it shows.
  static std::string shown(const std::vector<std::string>& words) {
    const auto [rc, out] = command_line(words);
    EXPECT_EQ(rc, 0) << words[0] << ": " << out;
    return out;
  }
  // The BB-credit recovery byte of the 32 Gb adapter's first port, as its
  // board configuration region holds it: enabled, and the BB_SC_N.
  std::pair<int, int> bbcr_of_first_port() {
    rebuild();
    SDMDevice* d = listed("21:00:02:5a:1e:b2:00:00");
    if (d == nullptr) return {-1, -1};
    std::vector<std::uint8_t> region(0x20000);
    std::uint32_t got = static_cast<std::uint32_t>(region.size());
    EXPECT_EQ(zv::optrom::region_data(d, region.data(), got, 0xBA, &got), 0);
    AdapterBBCreditsInfo info{};
    EXPECT_EQ(AccessAdapterBBCRConfigData(d, &info, region.data(), got, 0xBA), 0);
    return {info.Port[0].Enable, info.Port[0].ConfiguredBBSCN};
  }
  // The first writer here, the second one started between its read and its
  // write; both succeed (the second with result). With waits, the second
  // must have waited for the adapter meanwhile.
  void second_between(const std::vector<std::string>& held, const std::vector<std::string>& next,
                      bool waits = false, int result = 0) {
    std::optional<Program> second;
    g_between = [&] {
      second.emplace(next);
      second->ended_or_waiting();
    };
    const auto [rc, out] = command_line(held);
    EXPECT_EQ(rc, 0) << out;
    ASSERT_TRUE(second.has_value()) << "the first writer never came between its read and its write";
    EXPECT_EQ(second->finish(), result) << second->out();
    if (waits) EXPECT_TRUE(second->waited()) << "ran whole while the first writer held the adapter";
  }
  // A 32-bit word of the 32 Gb adapter's board configuration region.
  std::uint32_t board_word(std::uint32_t at) {
    rebuild();
    SDMDevice* d = listed("21:00:02:5a:1e:b2:00:00");
    if (d == nullptr) return 0;
    std::vector<std::uint8_t> region(0x20000);
    std::uint32_t got = static_cast<std::uint32_t>(region.size());
    EXPECT_EQ(zv::optrom::region_data(d, region.data(), got, 0xBA, &got), 0);
    if (at + 4 > got) return 0;
    return region[at] | region[at + 1] << 8 | region[at + 2] << 16 | static_cast<std::uint32_t>(region[at + 3]) << 24;
  }
};

// The port's NVRAM (-n, -e) on the 8 Gb adapter, whose NVRAM the driver
// reads and writes by itself: the first writer is held at its write.
TEST_F(TwoWriters, NvramChangesOfOnePortBothStay) {
  const std::string node = "20-00-02-5A-1E-10-00-00", target = "21-00-02-5A-1E-10-00-00";
  const struct {
    std::vector<std::string> held, second;
    std::vector<std::string> parameters, boot;  // what -c and -e view show after
  } cases[] = {
      {{"-n", "0", "LR", "9"},
       {"-n", "0", "ET", "77"},
       {"Login Retry Count              : 9", "Execution Throttle             : 77"},
       {}},
      {{"-e", "0", node, target, "1", "prim"},
       {"-n", "0", "ET", "78"},
       {"Execution Throttle             : 78"},
       {target + "               1"}},
      {{"-n", "0", "LR", "10"},
       {"-e", "0", node, target, "2", "prim"},
       {"Login Retry Count              : 10"},
       {target + "               2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held[0] + " held, " + c.second[0] + " meanwhile");
    {
      zvsim::Hold hold(zvsim::Request::of(zvsim::Channel::fc, kWriteNvram));
      Program held(c.held);
      hold.reached();
      Program second(c.second);
      second.ended_or_waiting();
      hold.release();
      EXPECT_EQ(held.finish(), 0) << held.out();
      EXPECT_EQ(second.finish(), 0) << second.out();
    }
    const std::string parameters = shown({"-c", "0"});
    for (const std::string& line : c.parameters) EXPECT_THAT(parameters, HasSubstr(line));
    const std::string boot = shown({"-e", "0", "view"});
    for (const std::string& line : c.boot) EXPECT_THAT(boot, HasSubstr(line));
  }
}

// The board configuration region (-fec, -bbcr) of the 32 Gb adapter and the
// converged port's FCF VLAN (-cna --fcf): the first writer runs here.
TEST_F(TwoWriters, BoardRegionAndFcfVlanChangesBothStay) {
  shown({"-fec", "3", "--disable"});
  shown({"-fec", "4", "--disable"});
  shown({"-bbcr", "3", "--disable", "1"});
  const struct {
    std::vector<std::string> held, second;
    std::vector<std::pair<std::vector<std::string>, std::string>> shows;  // a command and a line it shows
    std::pair<int, int> bbcr;  // the first port's BB-credit recovery after; -1: not looked at
  } cases[] = {
      {{"-fec", "3", "--enable"},
       {"-bbcr", "3", "--enable", "7"},
       {{{"-fec", "3", "--info"}, "Port 1 ZV27B20002 FEC setting: Enabled"}},
       {1, 7}},
      {{"-bbcr", "3", "--enable", "5"},
       {"-fec", "4", "--enable"},
       {{{"-fec", "4", "--info"}, "Port 2 ZV27B20002 FEC setting: Enabled"}},
       {1, 5}},
      {{"-cna", "5", "--fcf", "--set", "VI", "100"},
       {"-n", "5", "LR", "3"},
       {{{"-cna", "5", "--fcf", "--info"}, "Primary FCF VLAN ID                 : 100"},
        {{"-c", "5"}, "Login Retry Count              : 3"}},
       {-1, -1}},
      {{"-cna", "5", "--fcf", "--set", "VI", "200"},
       {"-cna", "5", "--fcf", "--set", "SE", "1"},
       {{{"-cna", "5", "--fcf", "--info"}, "Primary FCF VLAN ID                 : 200"},
        {{"-cna", "5", "--fcf", "--info"}, "Primary FCF VLAN ID Selection Enable: 1"}},
       {-1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held[0] + " held, " + c.second[0] + " meanwhile");
    ASSERT_NO_FATAL_FAILURE(second_between(c.held, c.second));
    for (const auto& [words, line] : c.shows) EXPECT_THAT(shown(words), HasSubstr(line));
    if (c.bbcr.first >= 0) EXPECT_EQ(bbcr_of_first_port(), c.bbcr);
  }
}

// The board configuration region written from a data file (the serdes
// settings, the manufacturing FC board configuration) while a setting of
// the same region is between its read and its write: the file's change
// stays.
TEST_F(TwoWriters, BoardRegionFromAFileKeepsItsChange) {
  const std::string saved = dir_.file("board.dat");
  shown({"-sp", "3", "save", saved});
  const std::string board = zvtest::read_file(saved);
  const std::string word = "Reserved 0x120C [0-FFFFFFFFh] = ";
  const std::size_t at = board.find(word);
  ASSERT_NE(at, std::string::npos) << board;
  const auto with = [&](const char* value) {
    const std::string path = dir_.file(std::string("board-") + value + ".dat");
    const std::size_t end = board.find_first_of("\r\n", at);
    zvtest::write_file(path, board.substr(0, at + word.size()) + value + board.substr(end));
    return path;
  };
  const struct {
    std::vector<std::string> held, second;
    std::uint32_t word;  // what the file puts at 0x120C
  } cases[] = {
      {{"-fec", "3", "--enable"}, {"-sp", "3", with("5A5A1234")}, 0x5A5A1234},
      {{"-bbcr", "3", "--enable", "6"}, {"-drt", "-zmfgoem", "3", "--fbl", with("3C3C5678")}, 0x3C3C5678},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held[0] + " held, " + c.second[0] + " meanwhile");
    ASSERT_NO_FATAL_FAILURE(second_between(c.held, c.second));
    EXPECT_EQ(board_word(0x120C), c.word);
  }
}

// A file written over the start of a region (-zmfgoem --rfl) while a
// setting of the same region is between its read and its write: the file
// writer waits, reads the region with the setting in it, and both changes
// stay.
TEST_F(TwoWriters, ARegionFromABinaryFileKeepsTheOtherWritersChange) {
  shown({"-fec", "4", "--disable"});
  rebuild();
  SDMDevice* d = listed("21:00:02:5a:1e:b2:00:00");
  ASSERT_NE(d, nullptr);
  std::vector<std::uint8_t> region(0x20000);
  std::uint32_t got = static_cast<std::uint32_t>(region.size());
  ASSERT_EQ(zv::optrom::region_data(d, region.data(), got, 0xBA, &got), 0);
  // The region's first bytes, one of them changed: short of the second
  // port's FEC byte at 0x6F6.
  constexpr std::uint32_t kChanged = 0x100;
  std::string file(region.begin(), region.begin() + 0x400);
  file[kChanged] = static_cast<char>(file[kChanged] ^ 0x5A);
  const std::string path = dir_.file("start.bin");
  zvtest::write_file(path, file);
  ASSERT_NO_FATAL_FAILURE(second_between({"-fec", "4", "--enable"}, {"-zmfgoem", "3", "--rfl", "0xBA", path}, true));
  EXPECT_EQ(board_word(kChanged) & 0xFF, static_cast<std::uint8_t>(file[kChanged])) << "the file's byte lost";
  EXPECT_THAT(shown({"-fec", "4", "--info"}), HasSubstr("Port 2 ZV27B20002 FEC setting: Enabled"));
}

// A whole-image update keeps what it reads of the adapter (the boot code's
// BIOS settings, the VPDs, the image-status records) under the adapter's
// lock, to its last write: started while a setting of the same adapter is
// between its read and its write, it waits for the adapter, and both the
// setting and the update stay.
TEST_F(TwoWriters, AnImageUpdateWaitsForAWriterOfItsAdapter) {
  namespace fx = zvsim::fixtures;
  const struct {
    std::vector<std::string> held;
    const char* port;
    fx::ChipFamily family;
    std::uint16_t chip_revision;
    fx::IltCardEntry card;
    std::pair<std::vector<std::string>, std::string> shows;  // what the setting left
    int result;  // the update's: the 32 Gb board asks for a reboot
  } cases[] = {
      {{"-cna", "5", "--fcf", "--set", "VI", "300"}, "5", fx::ChipFamily::K7X, 0x54,
       fx::IltCardEntry::of(kMaker, 0x0301),
       {{"-cna", "5", "--fcf", "--info"}, "Primary FCF VLAN ID                 : 300"}, 0},
      {{"-fec", "3", "--enable"}, "3", fx::ChipFamily::Dorrit, 0x58,
       fx::IltCardEntry::of(kMaker, 0x2261, kMaker, 0x0201),
       {{"-fec", "3", "--info"}, "Port 1 ZV27B20002 FEC setting: Enabled"}, 201},
      {{"-cna", "10", "--fcf", "--set", "VI", "400"}, "10", fx::ChipFamily::Birch, 0x58,
       fx::IltCardEntry::of(kMaker, 0x8031, kMaker, 0x0901),
       {{"-cna", "10", "--fcf", "--info"}, "Primary FCF VLAN ID                 : 400"}, 0},
  };
  shown({"-fec", "3", "--disable"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held[0] + " held, -b " + c.port + " meanwhile");
    fx::FamilyFileOptions o;
    o.chip_revision = c.chip_revision;
    // The sections as the boards' regions hold them.
    if (c.family != fx::ChipFamily::Birch) {
      o.crbinit_size = 0x4000;
      o.bootloader_size = o.pegtune_size = 0x20000;
    }
    fx::IltFile file = fx::family_file(c.family, o);
    for (auto& l : file.lists) l.entries.push_back(c.card);
    const fx::Bytes bytes = file.bytes();
    const std::string path = dir_.file(std::string("image-") + c.port + ".bin");
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    ASSERT_NO_FATAL_FAILURE(second_between(c.held, {"-b", c.port, path}, true, c.result));
    EXPECT_THAT(shown(c.shows.first), HasSubstr(c.shows.second));
  }
  // The boot-code repair rewrites the running set's boot code from what it
  // holds: the same.
  shown({"-fec", "3", "--disable"});
  ASSERT_NO_FATAL_FAILURE(second_between({"-fec", "3", "--enable"}, {"-zmfgoem", "3", "--brc"}, true));
  EXPECT_THAT(shown({"-fec", "3", "--info"}), HasSubstr("Port 1 ZV27B20002 FEC setting: Enabled"));
}

// The 8 Gb adapter's multi-boot update keeps the tail of the region a
// shorter file leaves: started while an NVRAM change of the adapter is held
// at its write, it waits for the adapter, and both stay.
TEST_F(TwoWriters, AMultibootUpdateWaitsForAWriterOfItsAdapter) {
  zvsim::Adapter newer = zvsim::current_host()->adapters.at(0);
  ASSERT_TRUE(newer.profile.has_value());
  newer.profile->versions.bios = {3, 70, 0, 0};
  const std::vector<std::uint8_t> composed = zvsim::compose_flash(newer);
  const std::string image = dir_.file("newer.bin");
  zvtest::write_file(image, std::string(composed.begin(), composed.begin() + 0x100000));
  {
    zvsim::Hold hold(zvsim::Request::of(zvsim::Channel::fc, kWriteNvram));
    Program held({"-n", "0", "LR", "11"});
    hold.reached();
    Program second({"-b", "0", image});
    second.ended_or_waiting();
    EXPECT_TRUE(second.waited()) << "ran whole while the NVRAM change held the adapter";
    hold.release();
    EXPECT_EQ(held.finish(), 0) << held.out();
    EXPECT_EQ(second.finish(), 0) << second.out();
    EXPECT_THAT(second.out(), HasSubstr("Flash update complete."));
  }
  EXPECT_THAT(shown({"-c", "0"}), HasSubstr("Login Retry Count              : 11"));
}

}  // namespace
