// The firmware preload, serdes, FC board configuration and flash jump table
// commands end to end on simulated boards of each chip type, comparing the
// whole flash before and after. One host a process: the steps run in turn
// in one test, each on the flash the one before left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "cnaflash/fwarea/fec.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/versions.h"
#include "cnaflash/fwtable/fwtable.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "engine_hosts.h"
#include "fwarea_rows.h"
#include "optrom/regionio.h"
#include "optrom/request.h"
#include "settings/fecbbcr.h"
#include "sim_boards.h"
#include "zv/clock.h"
#include "zvsim/faults.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/state.h"
#include "zvsim/images.h"
#include "zvsim/log.h"

namespace {

using namespace enginetest;
using namespace fwareatest;
using ::testing::HasSubstr;
using ::testing::Not;

// The port names by which the steps find their boards. The last two differ in the final byte only:
// they are two ports of one board, which the walks over all adapters must write once.
constexpr const char* k25xx = "21:00:02:5a:1e:81:00:00";
constexpr const char* kEbbard = "21:00:02:5a:1e:82:00:00";
constexpr const char* kBirch = "21:00:02:5a:1e:83:00:00";
constexpr const char* kChip24 = "21:00:02:5a:1e:84:00:00";
constexpr const char* kDorritA = "21:00:02:5a:1e:85:00:00";
constexpr const char* kDorritB = "21:00:02:5a:1e:85:00:01";

// Console output taken as often as needed.
class Output {
 public:
  Output() { c_.emplace(); }
  // Returns what was printed since the previous take and starts a new capture, so each expectation
  // sees the text of its own command.
  std::string take() {
    std::string s = c_->take();
    c_.reset();
    c_.emplace();
    return s;
  }

 private:
  std::optional<Capture> c_;
};

// The region writes as the driver got them: region and disable-reset flag.
struct Write {
  std::uint32_t region;
  std::uint16_t disableReset;
};
// Grows until a step clears it. A step that counts writes has to clear it first, since the steps
// before it leave their entries behind.
std::vector<Write> g_writes;
// The driver calls as they were before the recorder went in. Both hooks below forward to this
// copy, so SetUp fills it before any command runs.
zv::optrom::SdFlashCalls g_real{};
// Notes the write before passing it on, so a write the driver then fails is in the list as well.
SDMGT_STATUS recording_update(int device, std::uint16_t disableReset, std::uint8_t* buffer, std::uint32_t size,
                              std::uint32_t region) {
  g_writes.push_back({region, disableReset});
  return g_real.update_ex2(device, disableReset, buffer, size, region);
}
// One board's region that the driver will not read.
int g_unreadable = -1;
// Region 19 unless a step changes it. The jump table step sets 165 and puts 19 back, which later
// uses of the hook depend on.
std::uint32_t g_unreadable_region = 19;
// Refuses one region of one board without touching the buffer and forwards every other read, so
// the walks meet a single unreadable adapter among good ones.
SDMGT_STATUS unreadable_preload(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                                std::uint32_t region) {
  if (device == g_unreadable && region == g_unreadable_region) return SDMGT_INVALID_PARAMETER;
  return g_real.get_region(device, port, buffer, size, region);
}

// Five simulated boards with six ports, shared by the step methods that the one test calls in
// turn. Each step finds its boards by port name, runs a command and compares return code, console
// text, recorded writes and flash content. The flash is not restored between steps, so a step may
// rely on the versions an earlier one wrote.
class FwTableBoards : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    // The clock is a member, so TearDown has to take it out again before the fixture is destroyed.
    zv::set_clock(&clock_);
    using zvsim::fixtures::Adapter;
    using zvsim::fixtures::Function;
    // The order of the rows matters, because the walks over all adapters follow it. The steps
    // count on the 25xx board being first and on Birch coming before the chip-24 board.
    struct Board {
      const char* serial;
      std::uint16_t device;
      std::uint16_t subsystem;
      const char* profile;
      const char* pci;
      std::vector<const char*> wwpns;
    } const boards[] = {
        {"ZV81000001", 0x2532, 0x0242, "25xx", "0000:81:00", {k25xx}},
        {"ZV82000001", 0x8001, 0x0243, "converged", "0000:82:00", {kEbbard}},
        {"ZV83000001", 0x8031, 0x0244, "birch", "0000:83:00", {kBirch}},
        {"ZV84000001", 0x2031, 0x0245, "27xx", "0000:84:00", {kChip24}},
        {"ZV85000001", 0x2261, 0x0246, "27xx", "0000:85:00", {kDorritA, kDorritB}},
    };
    zvsim::fixtures::HostDescription d;
    std::string rows;
    int n = 0;
    for (const Board& b : boards) {
      Adapter a(b.serial, "ZVB");
      a.device(b.device).subsystem(b.subsystem).pci(b.pci).set("profile", b.profile);
      // Starting versions for every board. The files of later steps are newer or older relative to
      // these and to what the steps before have written.
      a.set("versions", {{"preload", "1.2.3"}, {"serdes", "1.10.0"}});
      for (const char* w : b.wwpns) {
        std::string node = w;
        // The node name is the port name with its second digit set to 0: 21:00:02:... becomes
        // 20:00:02:...
        node[1] = '0';
        // n counts ports across the boards, giving f0 to f5 and the port numbers 90 to 95.
        const std::string id = "f" + std::to_string(n);
        Function fn = Function::fc(id, node, w);
        // The Dorrit ports describe their FEC and BB-credit settings.
        if (std::string(w) == kDorritA) fn.set("board", {{"fec", true}, {"bbcr_enable", true}, {"bb_scn", 3}});
        // The second port sets neither FEC nor BB-credit recovery. The FEC step expects both to
        // read 0 here and the BB_SC_N value to read 5.
        if (std::string(w) == kDorritB) fn.set("board", {{"bb_scn", 5}});
        a.add(fn);
        d.fc_port(id, 90 + static_cast<std::uint64_t>(n++));
      }
      d.add(a);
      rows += board_row(b.subsystem, kMaker);
    }
    use(d);
    properties(rows);
    rebuild();
    g_real = zv::optrom::sd_flash_calls();
    // A copy of the real calls with the write replaced. The pointer to this member is installed,
    // so a step can swap recorder_.get_region later without installing the table again.
    recorder_ = g_real;
    recorder_.update_ex2 = recording_update;
    zv::optrom::set_sd_flash_calls(&recorder_);
  }
  void TearDown() override {
    // What is undone here belongs to the process and not to the fixture: the hook table, the
    // faults, the XML switch, the version records and the clock. The hook table and the clock also
    // point at members that are about to go away.
    zv::optrom::set_sd_flash_calls(nullptr);
    zvsim::Faults::reset();
    bXmlOutPut = 0;
    FreeFwPreloadVersion();
    FreeSerdesVersion();
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }

  static const zvsim::Adapter& board(SDMDevice* d) { return zvtest::sim_board(d); }
  static Bytes whole(SDMDevice* d) { return zvtest::sim_flash(d); }
  // Asks for the size first, since it differs by board and region. A failure of either call gives
  // an empty vector, so callers that index the result need a region the board has.
  static Bytes region(SDMDevice* port, std::uint32_t code) {
    std::uint32_t size = 0;
    if (GetOptionROMRegionSize(port, code, &size) != 0) return {};
    Bytes b(size, 0);
    if (GetOptionROMRegionData(port, b.data(), code, &size) != 0) return {};
    return b;
  }
  // The adapters written, by serial, since the log was cleared.
  static std::map<std::string, int> written() {
    std::map<std::string, int> w;
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash())
      if (c.write && c.offset == 0) ++w[c.adapter];
    return w;
  }
  std::string file(const std::vector<Row>& r) {
    const std::string path = dir_.file("d" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text_of(r));
    return path;
  }
  // A preload data file of the 25xx layout for a port's IDs (sealed).
  std::string preload_file(SDMDevice* port, std::uint32_t signature, int major, int minor, int subminor,
                           bool wildcard = false) {
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
    const std::uint16_t vendor = wildcard ? 0 : ids.vendor;
    const std::uint16_t device = wildcard ? 0xFFFF : ids.device;
    const std::uint32_t seal = preload_25xx_seal(signature, vendor, device, major, minor, subminor);
    return file(preload_25xx(signature, seal, vendor, device, major, minor, subminor));
  }
  // A fault that never starts, to count the flash writes of one command.
  template <typename F>
  std::uint32_t writes_of(F&& command) {
    zvsim::Faults::reset();
    zvsim::Faults::set(zvsim::Channel::fc, 22, {0, {}, {}, 1u << 30, false});
    command();
    const auto n = static_cast<std::uint32_t>(zvsim::Faults::calls(zvsim::Channel::fc, 22));
    zvsim::Faults::reset();
    return n;
  }
  // Lets n write calls through and fails those after them, until Faults::reset() is called. With n
  // = 0 the first write already fails.
  static void fail_writes_after(std::uint32_t n) {
    zvsim::Faults::set(zvsim::Channel::fc, 22, {0, 6, {}, n, false});
  }

  void PreloadSavesAndUpdates();
  void PreloadRefusals();
  void SerdesTables();
  void EveryAdapter();
  void ManufacturingRows();
  void PayloadPreloadUpdate();
  void FecSettingsThroughTheTemplate();

  zv::VirtualClock clock_;
  zv::optrom::SdFlashCalls recorder_{};
  int files_ = 0;
  static inline int states_ = 0;
  // Set up as a member, and so before SetUp describes the host: the simulator's state goes to a
  // file of this fixture's own. The static counter gives each instance another name.
  zvsim::fixtures::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("state" + std::to_string(++states_))};
};

// Leaves two things for later steps: the installed templates, and version 1.2.9 on the 25xx board,
// against which the payload step measures its file.
void FwTableBoards::PreloadSavesAndUpdates() {
  SDMDevice* port = listed(k25xx);
  {
    SCOPED_TRACE("no template installed");
    Output out;
    // Has to run before lay_templates below. A save needs a template that describes the region's
    // fields, and without one it ends with 194.
    EXPECT_EQ(SaveAdapterFirmwareTableToFile(port, dir_.file("none.dat").c_str()), 194);
    EXPECT_THAT(out.take(), HasSubstr("Unable to find template file for HBA instance"));
  }
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
  lay_templates(TCLIGetInstallationDir(), Scheme::common, ids.vendor, ids.device);
  {
    SCOPED_TRACE("an update, then a save and an update from the saved file");
    Output out;
    ASSERT_EQ(UpdateAdapterFirmwareTableFromFile(port, preload_file(port, 0xCABA3821, 1, 2, 9).c_str()), 0);
    EXPECT_THAT(out.take(), HasSubstr("Successful, please reboot for the change to take effect."));
    // Taken after the first update and used as the reference for the round trip: saving the table
    // and loading the saved file must give the same flash, not just the same version.
    const Bytes updated = whole(port);
    const Bytes table = region(port, 19);
    EXPECT_EQ(word_sum(table, 0, table.size()), 0u) << "sealed";
    // The version bytes lie subminor first, so 1.2.9 has its major 1 at 0x1A and its 9 at 0x18.
    EXPECT_EQ(table[0x1A], 1);
    EXPECT_EQ(table[0x18], 9);
    const std::string saved = dir_.file("saved.dat");
    ASSERT_EQ(SaveAdapterFirmwareTableToFile(port, saved.c_str()), 0);
    EXPECT_THAT(out.take(), HasSubstr("Firmware preload table v1.2.9 of HBA instance"));
    ASSERT_EQ(UpdateAdapterFirmwareTableFromFile(port, saved.c_str()), 0);
    EXPECT_EQ(whole(port), updated) << "the saved table writes back byte for byte";
    ASSERT_FALSE(g_writes.empty());
    EXPECT_EQ(g_writes.back().region, 19u);
    EXPECT_EQ(g_writes.back().disableReset, 0) << "preload writes let the adapter reset";
  }
  {
    SCOPED_TRACE("the Ebbard revisions save through their own templates");
    const std::string defs = std::string(TCLIGetInstallationDir()) + "/nvramdefs/";
    // Both templates share this layout and differ in their first line only. That line is carried
    // into the saved file and shows which template was used.
    const std::string layout = text_of(preload_25xx(0xCABA4821, 0, 0, 0, 0, 0, 0));
    zvtest::write_file(defs + "ebbard_fwarea_a0.dat", "; first revision\r\n" + layout);
    zvtest::write_file(defs + "ebbard_fwarea.dat", "; later revisions\r\n" + layout);
    for (const int revision : {1, 2}) {
      // Works on a copy of the record, so the changed revision does not reach the listed port that
      // later steps use.
      SDMDevice ebbard = *listed(kEbbard);
      ebbard.DeviceChipProperty.ChipType = static_cast<decltype(ebbard.DeviceChipProperty.ChipType)>(revision);
      const std::string saved = dir_.file("ebbard" + std::to_string(revision) + ".dat");
      Output out;
      ASSERT_EQ(SaveAdapterFirmwareTableToFile(&ebbard, saved.c_str()), 0) << revision;
      EXPECT_THAT(zvtest::read_file(saved), HasSubstr(revision == 1 ? "; first revision" : "; later revisions"));
    }
  }
  {
    SCOPED_TRACE("the Ebbard table keeps bytes 148 to 163");
    SDMDevice* ebbard = listed(kEbbard);
    Bytes table = region(ebbard, 19);
    // Writes the marks 0xA0 to 0xAF into the adapter's table first. They differ from the zeros in
    // the file, so after the update they can only have come from the old table.
    for (int i = 148; i < 164; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i - 148);
    ASSERT_EQ(AppUpdateOptionRomEx2(ebbard, table.data(), 19, static_cast<std::uint32_t>(table.size()), 0), 0u);
    const zvfwarea::Ids eids = zvfwarea::adapter_ids(ebbard);
    // The file lays zeros over 28 to 199, the kept bytes among them.
    // The tail word counts in the file's checksum.
    const std::uint32_t seal = preload_25xx_seal(0xCABA4821, eids.vendor, eids.device, 2, 0, 0) - 0x11223344u;
    // The base rows end at 28. The tail takes 28 to 31 and the 168 reserved bytes take 32 to 199,
    // which covers the kept range.
    const std::string f =
        file(rows(preload_25xx(0xCABA4821, seal, eids.vendor, eids.device, 2, 0, 0), std::vector<Row>{num("Tail", 32, 0x11223344)},
                  reserved(168)));
    Output out;
    ASSERT_EQ(UpdateAdapterFirmwareTableFromFile(ebbard, f.c_str()), 0) << out.take();
    const Bytes after = region(ebbard, 19);
    for (int i = 148; i < 164; ++i)
      EXPECT_EQ(after[static_cast<std::size_t>(i)], 0xA0 + i - 148) << i;
    // The bytes on either side of the kept range come from the file, so the update keeps that
    // range and not the whole old table.
    EXPECT_EQ(le32(after, 28), 0x11223344u);
    EXPECT_EQ(after[164], 0);
  }
}

void FwTableBoards::PreloadRefusals() {
  // A copy of the 25xx record under another device ID, which the update does not support. The file
  // does not exist either, and the answer is 121 and not 1, so the chip is checked before the file
  // is opened.
  SDMDevice chip13 = *listed(k25xx);
  chip13.DeviceChipProperty.DeviceID = 0x8432;
  const std::string missing = dir_.file("missing.dat");
  // The whole flash and not just region 19, so a stray write elsewhere would show as well.
  const Bytes before = whole(listed(kBirch));
  Output out;
  EXPECT_EQ(UpdateAdapterFirmwareTableFromFile(&chip13, missing.c_str()), 121);
  EXPECT_THAT(out.take(), HasSubstr("This feature is not supported on this HBA (Instance"));
  EXPECT_EQ(UpdateAdapterFirmwareTableFromFile(listed(k25xx), missing.c_str()), 1);
  EXPECT_EQ(out.take(), "Unable to open file '" + missing + "' for reading!\n");
  SDMDevice* birch = listed(kBirch);
  const std::string f = preload_file(birch, 0xCABA8030, 5, 0, 0);
  // The board's own table, grown past any data file by a sparse tail:
  // refused by its size and never read, as the unified API's firmware-table
  // load that calls this finds it; nothing is written.
  const std::string large = dir_.file("large.dat");
  zvtest::write_file(large, zvtest::read_file(f));
  // One byte past the limit. The added part is a hole, so the test needs no disk space of that
  // size, and the start of the file is still a valid table.
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(zvcore::kLargestDataFile) + 1), 0);
  EXPECT_EQ(UpdateAdapterFirmwareTableFromFile(birch, large.c_str()), 13);
  EXPECT_EQ(out.take(), "Selected file (" + large + ") appears to be corrupted!\n");
  EXPECT_EQ(whole(birch), before);
  fail_writes_after(0);
  EXPECT_EQ(UpdateAdapterFirmwareTableFromFile(birch, f.c_str()), 350);
  EXPECT_THAT(out.take(), HasSubstr("Unable to update Firmware Preload Table of HBA"));
  // Cleared before the next update, so its code 35 comes from the file's signature and not from a
  // failing driver.
  zvsim::Faults::reset();
  EXPECT_EQ(whole(birch), before) << "a refused write leaves the flash";
  // A file of another family is refused before anything is written.
  EXPECT_EQ(UpdateAdapterFirmwareTableFromFile(birch, preload_file(birch, 0xCABA3821, 5, 0, 0).c_str()), 35);
  EXPECT_THAT(out.take(), HasSubstr("Incorrect input data file for HBA instance"));
  EXPECT_EQ(whole(birch), before);
}

void FwTableBoards::SerdesTables() {
  {
    SCOPED_TRACE("a Dorrit update writes 186 with the reset disabled");
    SDMDevice* dorrit = listed(kDorritA);
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(dorrit);
    const std::string f =
        file(board_cfg({.vendor = ids.vendor, .device = ids.device, .serdes = 0x27534C55, .serdes_at = 0x1200}));
    // Cleared so that the count of 1 below belongs to this update. The region write disables the
    // adapter reset, unlike the preload write, which leaves it enabled.
    g_writes.clear();
    Output out;
    EXPECT_EQ(UpdateAdapterSerdesRegionFromFile(dorrit, f.c_str()), 0);
    EXPECT_THAT(out.take(), HasSubstr("New serdes settings has been saved to HBA instance"));
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0].region, 186u);
    EXPECT_EQ(g_writes[0].disableReset, 1);
    const Bytes r = region(dorrit, 186);
    EXPECT_EQ(word_sum(r, 0, 0x1200), 0u);
    EXPECT_EQ(GetSerdesVersion(), nullptr) << "released at the end";
  }
  SDMDevice* port = listed(k25xx);
  {
    SCOPED_TRACE("a table of 20 entries is saved through the 32-entry template");
    Output out;
    // Writes version 1.11 with 20 entries to region 43. The save below picks its template by this
    // count as read from the adapter.
    ASSERT_EQ(UpdateAdapterSerdesRegionFromFile(port, file(serdes_43(0x5343465A, 1, 11, 20)).c_str()), 0);
    // The two serdes templates told apart by their first line.
    const std::string defs = std::string(TCLIGetInstallationDir()) + "/nvramdefs/";
    // Replaces the template laid in the preload step by one with a marker line and an entry count
    // of 0.
    zvtest::write_file(defs + "serdes_table_32.dat", "; thirty-two entries\r\n" + text_of(serdes_43(0x5343465A, 0, 0, 0)));
    const std::string saved = dir_.file("serdes.dat");
    ASSERT_EQ(SaveAdapterSerdesRegionToFile(port, saved.c_str()), 0);
    EXPECT_THAT(out.take(), HasSubstr("has been saved to file " + saved));
    const std::string text = zvtest::read_file(saved);
    EXPECT_THAT(text, HasSubstr("; thirty-two entries"));
    // 20 entries are 14 in hexadecimal. The template holds 0, so the number was taken from the
    // adapter's region.
    EXPECT_THAT(text, HasSubstr("No of Serdes Entries [0-FFFFh] = 14"));
  }
  {
    SCOPED_TRACE("a serdes file is never written back unmerged and called saved");
    const std::string f = file(serdes_43(0x5343465A, 1, 12, 12));
    // Each case carries its command as a function, because the second one has to set up a queued
    // request and remove it again around the call.
    const struct {
      const char* what;
      std::function<int()> update;
      int status;
      const char* line;
    } cases[] = {
        {"the Ebbard board has no merge of a named region",
         [&] { return UpdateSpecificFlashRegionFromFile(listed(kEbbard), 43, f.c_str()); }, 121,
         "This feature is not supported on this HBA (Instance"},
        {"a queued request names a region that holds no serdes table",
         [&] {
           // The queued request is shared by the process and overrides the region the command
           // would use. It is freed before the result is returned, otherwise it would steer the
           // commands after it as well.
           addUserOptionROMRequest("sp", nullptr);
           getUserOptionROMReq()->Region = 19;
           const int rc = UpdateAdapterSerdesRegionFromFile(port, f.c_str());
           freeUserOptionROMReq();
           return rc;
         },
         360, "Failed to update new firmware serdes table to HBA instance"},
    };
    for (const auto& c : cases) {
      g_writes.clear();
      Output out;
      EXPECT_EQ(c.update(), c.status) << c.what;
      EXPECT_THAT(out.take(), HasSubstr(c.line)) << c.what;
      EXPECT_TRUE(g_writes.empty()) << c.what;
    }
  }
  {
    SCOPED_TRACE("a table outside the layout is read from a window the driver refuses");
    // A chip-12 record on a board whose layout has no region 43.
    SDMDevice moved = *listed(kChip24);
    moved.DeviceChipProperty.DeviceID = 0x2532;
    Output out;
    EXPECT_EQ(SaveAdapterSerdesRegionToFile(&moved, dir_.file("window.dat").c_str()), 36);
    EXPECT_THAT(out.take(), HasSubstr("Failed to save current firmware serdes table of HBA instance"));
  }
  {
    SCOPED_TRACE("a debug save needs the whole image");
    const std::string bin = dir_.file("image.bin");
    // One byte short of the 0x10000 that region 19 needs, which is refused with 6. The full size
    // is accepted even though it holds nothing but zeros.
    zvtest::write_file(bin, std::string(0xFFFF, '\0'));
    EXPECT_EQ(SaveDbgFwAreaDataToFile(port, 19, bin.c_str(), dir_.file("dbg.dat").c_str()), 6);
    zvtest::write_file(bin, std::string(0x10000, '\0'));
    Capture quiet;
    EXPECT_EQ(SaveDbgFwAreaDataToFile(port, 19, bin.c_str(), dir_.file("dbg.dat").c_str()), 0);
    EXPECT_EQ(SaveDbgFwAreaDataToFile(nullptr, 19, bin.c_str(), dir_.file("dbg.dat").c_str()), 8);
    // A serdes image is laid out by a serdes template, with or without the
    // entry count of an earlier read, never by the preload table's.
    FreeSerdesVersion();
    zvtest::write_file(bin, std::string(0x8000, '\0'));
    const std::string serdes = dir_.file("dbg_serdes.dat");
    EXPECT_EQ(SaveDbgFwAreaDataToFile(port, 43, bin.c_str(), serdes.c_str()), 0);
    EXPECT_THAT(zvtest::read_file(serdes), HasSubstr("No of Serdes Entries"));
    EXPECT_THAT(zvtest::read_file(serdes), Not(HasSubstr("File Version Major")));
  }
}

void FwTableBoards::EveryAdapter() {
  SDMDevice* dorrit = listed(kDorritA);
  {
    SCOPED_TRACE("a two-port board is written once; other families are skipped");
    zvsim::DriverLog::clear();
    // The IDs are wildcards, so the boards of other families refuse this file by its signature
    // alone. Such a refusal is printed but does not fail the run, which returns 0.
    const std::string f = preload_file(dorrit, 0x5041554C, 1, 2, 4, true);
    Output out;
    EXPECT_EQ(UpdateFirmwareTableFromFileToAllAdapters(19, f.c_str()), 0);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Incorrect input data file for HBA instance"));
    EXPECT_THAT(text, HasSubstr("Successful, please reboot for the change to take effect."));
    EXPECT_EQ(written(), (std::map<std::string, int>{{"ZV85000001", 1}}));
  }
  {
    SCOPED_TRACE("one adapter's failing write fails the run");
    const std::string f = preload_file(dorrit, 0xCABA8030, 6, 0, 0, true);
    // Measures how many write calls the Birch board needs for one table. Letting just that many
    // through in the walk below makes the first failure fall on the board after it.
    const std::uint32_t first = writes_of([&] {
      Capture quiet;
      UpdateAdapterFirmwareTableFromFile(listed(kBirch), f.c_str());
    });
    // With a count of 0 the fault would hit the Birch board itself and the step would test
    // something else.
    ASSERT_GT(first, 0u);
    // Birch first, then the chip-24 board, whose write fails.
    const Bytes birch = whole(listed(kBirch));
    const Bytes chip24 = whole(listed(kChip24));
    fail_writes_after(first);
    Output out;
    // Version 6.0.1 where the measuring run wrote 6.0.0, so a successful write changes the Birch
    // flash and the comparison below can see it.
    const std::string next = preload_file(dorrit, 0xCABA8030, 6, 0, 1, true);
    EXPECT_EQ(UpdateAllHBAsWithSpecificFlashRegionFromFile(19, next.c_str()), 350);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Successful, please reboot for the change to take effect."));
    EXPECT_THAT(text, HasSubstr("Unable to update Firmware Preload Table of HBA"));
    zvsim::Faults::reset();
    EXPECT_NE(whole(listed(kBirch)), birch);
    EXPECT_EQ(whole(listed(kChip24)), chip24);
  }
  {
    SCOPED_TRACE("an adapter whose table cannot be read refuses the walk before any adapter is written");
    // The Birch board, first in the walk, would take the file.
    const std::string f = preload_file(dorrit, 0xCABA8030, 6, 0, 2, true);
    const Bytes birch = whole(listed(kBirch));
    const std::string why = "Unable to retrieve specified flash region area of this HBA (Instance " +
                            std::to_string(listed(kChip24)->DeviceNumber);
    install_file("tfcli.properties", "node.app.core.messages.disable=1\nnode.hba.utility.fwtable.enable=1\n");
    // The hook compares device handles, while the console message names the instance number, so
    // the two are taken from different fields of the same port.
    g_unreadable = static_cast<int>(listed(kChip24)->DeviceHandle);
    recorder_.get_region = unreadable_preload;
    zvsim::DriverLog::clear();
    // Through the command line, in text and in XML.
    const auto [rc, text] = command_line({"-u", "all", f});
    const auto [xrc, xml] = command_line({"-x", "-u", "all", f});
    bXmlOutPut = 0;
    // The real read is put back before the expectations, as whole() and the later steps need to
    // read this board again.
    recorder_.get_region = g_real.get_region;
    g_unreadable = -1;
    EXPECT_NE(rc, 0) << text;
    EXPECT_THAT(text, HasSubstr(why));
    EXPECT_THAT(text, Not(HasSubstr("Successful, please reboot")));
    // The count covers the two boards whose family takes this signature, Birch and chip-24.
    // Neither is written, though Birch alone would have been.
    EXPECT_THAT(text, ::testing::EndsWith("Unable to update every adapter (0 of 2 updated)!\n"));
    EXPECT_EQ(xrc, rc) << xml;
    EXPECT_THAT(xml, HasSubstr("<Status> 1 </Status>\n    <ErrorMsg> " + why));
    EXPECT_THAT(xml, ::testing::EndsWith("</Zelvor>\n"));
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(whole(listed(kBirch)), birch);
  }
  {
    SCOPED_TRACE("an all-adapter serdes file some adapters refuse writes no adapter");
    Output out;
    // The 8 Gb table fits the 25xx board only: the others refuse it as data,
    // so the 25xx board, first in the walk, is not written either.
    const Bytes first = whole(listed(k25xx));
    zvsim::DriverLog::clear();
    // Here all five boards count, unlike in the preload walk: a file that is invalid data for one
    // adapter stops the whole run instead of skipping that adapter.
    EXPECT_EQ(UpdateSerdesTableToAllHBAsFromFile(file(serdes_43(0x5343465A, 1, 12, 12)).c_str()), 15);
    const std::string text = out.take();
    EXPECT_THAT(text, Not(HasSubstr("New serdes settings has been saved")));
    EXPECT_THAT(text, HasSubstr("Selected file has invalid data"));
    EXPECT_THAT(text, ::testing::EndsWith("Unable to update every adapter (0 of 5 updated)!\n"));
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(whole(listed(k25xx)), first);
  }
  {
    SCOPED_TRACE("the same file on the one board that takes it alone is written");
    Output out;
    // Shows that the file itself is good: the 25xx board was left unwritten above because of the
    // other boards.
    EXPECT_EQ(UpdateAdapterSerdesRegionFromFile(listed(k25xx), file(serdes_43(0x5343465A, 1, 12, 12)).c_str()), 0);
    EXPECT_THAT(out.take(), HasSubstr("New serdes settings has been saved to HBA instance 0"));
  }
}

// These calls take a family selector as their last argument. As the results show, 3 serves the
// Birch and chip-24 boards and 7 the Dorrit board. A port outside the selected family is refused
// without a write.
void FwTableBoards::ManufacturingRows() {
  SDMDevice* dorrit = listed(kDorritA);
  SDMDevice* birch = listed(kBirch);
  SDMDevice* chip24 = listed(kChip24);
  const std::string dorrit_preload = preload_file(dorrit, 0x5041554C, 1, 3, 0);
  {
    SCOPED_TRACE("the preload row by selector");
    const Bytes before = whole(dorrit);
    Output out;
    // A Dorrit file on a Dorrit port fails under selector 3 and succeeds under 7, so the selector
    // decides before the file does.
    EXPECT_EQ(ZMFGUpdateFirmwarePreloadTableFromFileToHBAPort(dorrit, dorrit_preload.c_str(), 3), 350);
    EXPECT_EQ(whole(dorrit), before);
    EXPECT_EQ(ZMFGUpdateFirmwarePreloadTableFromFileToHBAPort(dorrit, dorrit_preload.c_str(), 7), 0);
    EXPECT_NE(whole(dorrit), before);
    zvsim::DriverLog::clear();
    // A family the preload row does not serve writes nothing, and says so.
    EXPECT_EQ(ZMFGUpdateFirmwarePreloadTableFromFileToAllHBAs(dorrit_preload.c_str(), 2), 8);
    // The same selector gives 350 for a single port and 8 for the run over all adapters. Callers
    // have to know both codes.
    EXPECT_EQ(ZMFGUpdateFirmwarePreloadTableFromFileToHBAPort(dorrit, dorrit_preload.c_str(), 2), 350);
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(ZMFGUpdateFirmwarePreloadTableFromFileToAllHBAs(dir_.file("none.dat").c_str(), 7), 1);
    out.take();
  }
  {
    SCOPED_TRACE("the FC serdes row reaches the 8 Gb chips with the Birch selector only");
    const std::string f = file(serdes_43(0x5343465A, 1, 13, 12));
    Output out;
    // The file fits this board, so the 360 comes from the selector. Selector 3 accepts the 25xx
    // port, yet the Birch port with the same selector refuses this file.
    EXPECT_EQ(ZMFGUpdateFCSerdesAreaFromFileToHBAPort(listed(k25xx), f.c_str(), 5), 360);
    EXPECT_EQ(ZMFGUpdateFCSerdesAreaFromFileToHBAPort(listed(k25xx), f.c_str(), 3), 0);
    EXPECT_EQ(ZMFGUpdateFCSerdesAreaFromFileToHBAPort(birch, f.c_str(), 3), 360);
    EXPECT_EQ(ZMFGUpdateFCSerdesAreaFromFileToAllHBAs(f.c_str(), 3), 0);
    out.take();
  }
  {
    SCOPED_TRACE("the flash jump table");
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(birch);
    // The rows take 20 bytes: signature 0 to 3, versions at 4 and 5, spare 6 to 7, vendor at 8,
    // device at 10, checksum at 12 and the first jump at 16. Vendor and checksum are 0 here, and
    // the update fills in both.
    const std::string f = file({num("FJT Signature ", 32, 0x464A5400), num("Major Version Number", 8, 2),
                                num("Minor Version Number", 8, 0), num("Spare", 16, 0),
                                num("Subsystem Vendor ID", 16, 0), num("Subsystem Device ID", 16, ids.device),
                                num("Checksum", 32, 0), num("Jump 0", 32, 0x00400000)});
    g_writes.clear();
    Output out;
    EXPECT_EQ(ZMFGUpdatePreloadTableJumpAreaFromFileToHBAPort(birch, f.c_str(), 3), 0);
    EXPECT_THAT(out.take(), HasSubstr("Updating FC Preload Table Jump Area of HBA instance"));
    const Bytes t = region(birch, 165);
    ASSERT_EQ(t.size(), 0x10000u);
    EXPECT_EQ(word_sum(t, 0, 20), 0u);
    // The vendor was 0 in the file, a wildcard, and is now the adapter's. The sum above is 0 with
    // the stamped value, so the seal was computed after the stamping.
    EXPECT_EQ(t[8] | t[9] << 8, ids.vendor);
    EXPECT_EQ(le32(t, 16), 0x00400000u);
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0].disableReset, 0);
    // A table any Birch-family board takes (device ID 0).
    const std::string any = file({num("FJT Signature ", 32, 0x464A5400), num("Major Version Number", 8, 2),
                                  num("Minor Version Number", 8, 0), num("Spare", 16, 0),
                                  num("Subsystem Vendor ID", 16, 0), num("Subsystem Device ID", 16, 0),
                                  num("Checksum", 32, 0), num("Jump 0", 32, 0x00500000)});
    // The chip-24 board's table unreadable: the walk over both boards is
    // refused before the Birch board, first, is written.
    {
      // A fresh copy, since the single-port update above has already changed this board's flash.
      const Bytes first = whole(birch);
      g_unreadable = static_cast<int>(chip24->DeviceHandle);
      // The jump tables are in region 165. Left at 19, the hook would let this walk read them and
      // nothing would fail.
      g_unreadable_region = 165;
      recorder_.get_region = unreadable_preload;
      zvsim::DriverLog::clear();
      EXPECT_EQ(ZMFGUpdatePreloadTableJumpAreaFromFileToAllHBAs(any.c_str(), 3), 360);
      recorder_.get_region = g_real.get_region;
      // Both globals go back to their resting values, so the driver hook is harmless if a later
      // step installs it again.
      g_unreadable = -1;
      g_unreadable_region = 19;
      const std::string said = out.take();
      EXPECT_THAT(said, HasSubstr("Unable to retrieve specified flash region area of this HBA (Instance " +
                                  std::to_string(chip24->DeviceNumber)));
      EXPECT_THAT(said, ::testing::EndsWith("Unable to update every adapter (0 of 2 updated)!\n"));
      EXPECT_TRUE(written().empty());
      EXPECT_EQ(whole(birch), first);
    }
    // Written through a failing driver: the port fails with 1806, the run with 360.
    const Bytes before = whole(birch);
    // Stays in force for the single port and for the whole run below, and is lifted before the
    // flash is compared.
    fail_writes_after(0);
    EXPECT_EQ(ZMFGUpdatePreloadTableJumpAreaFromFileToHBAPort(birch, f.c_str(), 3), 1806);
    EXPECT_THAT(out.take(), HasSubstr("Unable to update FC Preload table jump area of HBA"));
    EXPECT_EQ(ZMFGUpdatePreloadTableJumpAreaFromFileToAllHBAs(any.c_str(), 3), 360);
    // The walk's outcome is its last line.
    EXPECT_THAT(out.take(), ::testing::EndsWith("Unable to update every adapter (0 of 2 updated)!\n"));
    zvsim::Faults::reset();
    EXPECT_EQ(whole(birch), before);
    // The Dorrit table on the Birch board is refused before a write.
    const std::string dorrit_table = file({num("FJT Signature ", 32, 0x504B474E), num("Checksum", 32, 0)});
    EXPECT_EQ(UpdateAdapterFlashJumpTableFromFile(birch, dorrit_table.c_str()), 35);
    EXPECT_EQ(UpdateAdapterFlashJumpTableFromFile(listed(kEbbard), f.c_str()), 121);
    EXPECT_THAT(out.take(), HasSubstr("This feature is not supported on this HBA (Instance"));
    EXPECT_EQ(whole(birch), before);
  }
  {
    SCOPED_TRACE("the FC board configuration, also in XML mode");
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(chip24);
    const std::string f = file(board_cfg({.vendor = ids.vendor, .device = ids.device}));
    g_writes.clear();
    // Switched on for this one command and off right after it, before any expectation that could
    // print.
    bXmlOutPut = 1;
    Output out;
    EXPECT_EQ(ZMFGUpdateFCBoardConfigFromFileToHBAPort(chip24, f.c_str(), 3), 0);
    bXmlOutPut = 0;
    EXPECT_THAT(out.take(), HasSubstr("Updating FC board config of HBA instance"));
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0].region, 186u);
    EXPECT_EQ(g_writes[0].disableReset, 1);
    // The port and the file are the same as in the accepted call and only the selector differs, so
    // 360 comes from the family check.
    EXPECT_EQ(ZMFGUpdateFCBoardConfigFromFileToHBAPort(chip24, f.c_str(), 7), 360) << "not the family";
  }
}

// The run over all adapters looks for the named file in a directory for each board, named after
// its vendor and device ID in four upper-case hex digits each, such as x....x0242 for the 25xx
// board. It writes a board only when the file is newer than the table there.
void FwTableBoards::PayloadPreloadUpdate() {
  SDMDevice* port = listed(k25xx);
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
  char dir[32];
  std::snprintf(dir, sizeof dir, "/x%04Xx%04X", ids.vendor, ids.device);
  const std::string board = std::string(TCLIGetInstallationDir()) + dir;
  zvtest::make_dirs(board);
  // Newer than the adapter's 1.2.9: written. The other boards have no file.
  const std::uint32_t seal = preload_25xx_seal(0xCABA3821, ids.vendor, ids.device, 1, 3, 0);
  zvtest::write_file(board + "/pre.dat", text_of(preload_25xx(0xCABA3821, seal, ids.vendor, ids.device, 1, 3, 0)));
  Output out;
  EXPECT_EQ(UpdateFWPreloadTableToAllHBAs("pre.dat", 5), 350) << "the boards without a file";
  // 0x19 is the minor version: 1.2.9 has become 1.3.0. The run still returns 350, so that code
  // does not mean that no board was written.
  EXPECT_EQ(region(port, 19)[0x19], 3) << "updated nonetheless";
  // The same version again: handled without a write.
  const Bytes before = whole(port);
  zvsim::DriverLog::clear();
  EXPECT_EQ(UpdateFWPreloadTableToAllHBAs("pre.dat", 5), 350);
  EXPECT_TRUE(written().empty());
  // Names that would leave the payload directory find nothing.
  const std::string escape = std::string("..") + dir + "/pre.dat";
  EXPECT_EQ(UpdateFWPreloadTableToAllHBAs(escape.c_str(), 5), 350);
  EXPECT_EQ(UpdateFWPreloadTableToAllHBAs((board + "/pre.dat").c_str(), 5), 350);
  EXPECT_EQ(UpdateFWPreloadTableToAllHBAs("", 5), 350);
  EXPECT_EQ(whole(port), before);
  out.take();

  // Every board has a file, none of which its adapter takes (a wrong
  // checksum here, another family's table on the others): no version to
  // compare is no adapter found up to date.
  const std::uint32_t wrong = preload_25xx_seal(0xCABA3821, 0, 0xFFFF, 1, 4, 0) + 1;
  const std::string refused = text_of(preload_25xx(0xCABA3821, wrong, 0, 0xFFFF, 1, 4, 0));
  for (const char* wwpn : {k25xx, kEbbard, kBirch, kChip24, kDorritA}) {
    const zvfwarea::Ids own = zvfwarea::adapter_ids(listed(wwpn));
    std::snprintf(dir, sizeof dir, "/x%04Xx%04X", own.vendor, own.device);
    zvtest::make_dirs(std::string(TCLIGetInstallationDir()) + dir);
    zvtest::write_file(std::string(TCLIGetInstallationDir()) + dir + "/refused.dat", refused);
  }
  zvsim::DriverLog::clear();
  EXPECT_EQ(UpdateFWPreloadTableToAllHBAs("refused.dat", 5), 350);
  EXPECT_TRUE(written().empty());
  const std::string said = out.take();
  EXPECT_THAT(said, HasSubstr("Selected file has invalid data"));
  EXPECT_THAT(said, HasSubstr("Incorrect input data file for HBA instance"));

  // The 25xx board's file newer than its table, every other board's
  // refused: the board that would take its file is not written either.
  const std::uint32_t newer = preload_25xx_seal(0xCABA3821, ids.vendor, ids.device, 1, 5, 0);
  zvtest::write_file(board + "/mixed.dat", text_of(preload_25xx(0xCABA3821, newer, ids.vendor, ids.device, 1, 5, 0)));
  for (const char* wwpn : {kEbbard, kBirch, kChip24, kDorritA}) {
    const zvfwarea::Ids own = zvfwarea::adapter_ids(listed(wwpn));
    std::snprintf(dir, sizeof dir, "/x%04Xx%04X", own.vendor, own.device);
    zvtest::write_file(std::string(TCLIGetInstallationDir()) + dir + "/mixed.dat", refused);
  }
  const Bytes table = region(port, 19);
  zvsim::DriverLog::clear();
  EXPECT_EQ(UpdateFWPreloadTableToAllHBAs("mixed.dat", 5), 350);
  // Counts only the board that had an update to take. The refusals of the others are enough to
  // keep it from being written.
  EXPECT_THAT(out.take(), HasSubstr("Unable to update every adapter (0 of 1 updated)!"));
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(region(port, 19), table);
}

// The FEC and BB-credit settings of the Dorrit board through the port
// settings' query and configuration, located by the board's template.
void FwTableBoards::FecSettingsThroughTheTemplate() {
  const std::string defs = std::string(TCLIGetInstallationDir()) + "/nvramdefs/";
  zvtest::make_dirs(defs);
  // Each row gives offset, field name, width in bits and value. The command finds the settings by
  // these names, so the texts have to match what it looks for.
  std::vector<At> fields = {{0, "FC Board Config Signature", 32, 0x27464243},
                            {8, "Board Checksum", 32, 0},
                            {12, "Subsystem Vendor ID", 16, 0},
                            {14, "Subsystem Device ID", 16, 0}};
  for (int port = 0; port < 4; ++port) {
    // The settings of the ports lie 0x3C0 bytes apart. Port 2 has index 1, so its fields are at
    // 0x332 + 0x3C0 = 0x6F2 and, four bytes on, at 0x6F6, the offsets checked below.
    const int at = 0x332 + 0x3C0 * port;
    fields.push_back({at, "BB_SC_N enable port " + std::to_string(port + 1), 8, 0});
    fields.push_back({at + 4, "HostFECsupport port " + std::to_string(port + 1), 8, 0});
  }
  fields.push_back({0x1200, "Serdes Signature", 32, 0x27534C55});
  fields.push_back({0x1208, "Serdes Checksum", 32, 0});
  // Fixes the end of the serdes part: four bytes at 0xEDFC end at 0xEE00, which is the upper bound
  // of the second checksum.
  fields.push_back({0xEDFC, "Serdes End", 32, 0});
  zvtest::write_file(defs + "fbc27xx.dat", text_of(laid_out(fields)));

  SDMDevice* dorrit = listed(kDorritA);
  AdapterFECInfo info{};
  // Preset to a value that is neither on nor off, so the 1 and the 0 expected for the first two
  // ports must have been filled in by the query.
  info.FECPort1 = info.FECPort2 = info.FECPort3 = info.FECPort4 = 254;
  ASSERT_EQ(GetAdapterFECSupportInfo(dorrit, &info), 0);
  EXPECT_EQ(info.FECPort1, 1);
  EXPECT_EQ(info.FECPort2, 0);
  const Bytes before = region(dorrit, 186);
  AdapterFECInfo change{};
  // PortNumber counts from 1, while the Port array of the BB-credit query further down counts from
  // 0.
  change.PortNumber = 2;
  change.FECPort2 = 1;
  change.CmdType = 1;
  g_writes.clear();
  ASSERT_EQ(ConfigureAdapterFECSupport(dorrit, &change), 0);
  const Bytes after = region(dorrit, 186);
  // Switching FEC on for port 2 sets bit 0 at 0x6F2 and bit 1 at 0x6F6. The first bit is not what
  // the BB-credit query reports as Enable, which still reads 0 for this port below.
  EXPECT_EQ(after[0x6F2] & 1, 1);
  EXPECT_EQ(after[0x6F6] & 2, 2);
  EXPECT_EQ(after[0x332], before[0x332]) << "port 1 untouched";
  // A change in the first part has to renew the checksum there. Both parts are summed, so damage
  // to the second would show too.
  EXPECT_EQ(word_sum(after, 0, 0x1200), 0u);
  EXPECT_EQ(word_sum(after, 0x1200, 0xEE00), 0u);
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(g_writes[0].disableReset, 1);
  AdapterBBCreditsInfo bb{};
  // The query gets a buffer it could change. The comparison at the end shows that it only reads.
  Bytes copy = after;
  ASSERT_EQ(AccessAdapterBBCRSettings(dorrit, &bb, copy.data(), static_cast<std::uint32_t>(copy.size()), 186), 0);
  EXPECT_EQ(bb.Port[0].Enable, 1);
  EXPECT_EQ(bb.Port[0].ConfiguredBBSCN, 3);
  EXPECT_EQ(bb.Port[1].Enable, 0);
  EXPECT_EQ(bb.Port[1].ConfiguredBBSCN, 5);
  EXPECT_EQ(copy, after);
}

TEST_F(FwTableBoards, PreloadSerdesJumpAndBoardTablesOnEachChip) {
  // The order is fixed: the preload step installs the templates the serdes step saves through, and
  // it sets the version the payload step compares with.
  FecSettingsThroughTheTemplate();  // on the composed region, before any write
  PreloadSavesAndUpdates();
  PreloadRefusals();
  SerdesTables();
  EveryAdapter();
  ManufacturingRows();
  PayloadPreloadUpdate();
}

}  // namespace
