// The Birch and Cedar converged adapters' update from one multi-region file,
// end to end through the per-port option-ROM update on simulated boards:
// which regions are written, in which order and form, what a refused file or
// a failed write leaves, the memo block, the VPD steps and the messages. One
// host a process: the sections run in turn in one test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../flashupdate/chain_fixtures.h"
#include "cli/request.h"
#include "cnaflash/multiboot/cedar.h"
#include "core/coreutil_flash.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "engine_hosts.h"
#include "fc_hosts.h"
#include "held_adapters.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/cardtype.h"
#include "optrom/k7x.h"
#include "optrom/memo.h"
#include "optrom/regionio.h"
#include "optrom/request.h"
#include "sim_boards.h"
#include "zv/clock.h"
#include "xml_recorder.h"
#include "zvsim/faults.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/log.h"
#include "zvsim/state.h"

namespace {

using namespace cnaflashtest;
using namespace enginetest;
namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;
using ::testing::Not;

// What a failed update says once a write failed or one went through.
constexpr const char* kPartImage = "The flash of this HBA may hold part of the new image.";
// A failure the driver answers a flash write with, which the library does
// not retry.
constexpr std::uint32_t kDriverFailure = 6;

// Board port names. SetUp() gives one to each simulated function, and the sections look their
// board up with it through listed(), so a constant must match exactly one board built there.
constexpr const char* kBirch = "21:00:02:5a:1e:b1:00:00";
constexpr const char* kBirchBare = "21:00:02:5a:1e:b2:00:00";  // no 0x16, blank NIC/CNA VPD
constexpr const char* kCedar = "21:00:02:5a:1e:c1:00:00";
constexpr const char* kCedarBlank = "21:00:02:5a:1e:c2:00:00";  // blank NIC/CNA VPD
// Boards whose layout has no NIC/CNA VPD region.
constexpr const char* kBirchNoVpd = "21:00:02:5a:1e:b3:00:00";
constexpr const char* kCedarNoVpd = "21:00:02:5a:1e:c3:00:00";
// Subsystem IDs tie three things together: the board, its NVRAM image and the card entry that
// family() adds to the image file. If they differed, the file would not name the board.
constexpr std::uint16_t kBirchSs = 0x0251;
constexpr std::uint16_t kCedarSs = 0x0252;

// A driver in front of the region writes: it records each write's region and
// reset flag, answers "written, reset disabled" to the first when asked, and
// fails every write of one region.
struct WriteLog {
  // Region code and reset flag in call order. An attempt is entered before its outcome is known,
  // so a refused write is in the list too.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> writes;
  bool first_not_activated = false;
  // The code of the region whose write is refused; 0 refuses none of the regions used here.
  // update() does not clear it, so the section that sets it must put it back.
  std::uint32_t failing_region = 0;
};
// Global because the flash call table holds plain function pointers, which cannot carry a fixture
// with them.
WriteLog g_writes;

// Takes the place of the region write in kLogged. The attempt is logged, then either refused
// without reaching the library or passed on, and at most the answer to the first one is changed.
SDMGT_STATUS logged_write(int device, std::uint16_t reset, std::uint8_t* buffer, std::uint32_t size,
                          std::uint32_t region) {
  // Must be read before the entry is added, or no write would ever count as the first.
  const bool first = g_writes.writes.empty();
  g_writes.writes.emplace_back(region, reset);
  // Returns ahead of the real call, so the flash keeps its old bytes and the simulated driver sees
  // no write for this region.
  if (region == g_writes.failing_region) return SDMGT_INVALID_PARAMETER;
  const SDMGT_STATUS s = SDUpdateOptionRomEx2(device, reset, buffer, size, region);
  // The write has really gone through here; only the answer differs. A first write that fails
  // keeps its own status.
  if (s == SDMGT_NONE && first && g_writes.first_not_activated) return SDMGT_UPDATED_NOT_ACTIVATED;
  return s;
}
// Only the last call is replaced. Layout queries and reads go straight to the library and leave no
// entry in g_writes.
constexpr zv::optrom::SdFlashCalls kLogged{SDGetOptionRomLayout, SDGetOptionRomEx, SDUpdateOptionRomEx, logged_write};

// Builds a host with six boards, three to a family, and gives the sections their helpers. The
// boards live as long as the one test, so a section finds the flash as the sections before it left
// it and takes its own snapshot before comparing.
class ConvergedUpdate : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    // The update's waits pass on this clock, which lets a section check their exact length without
    // real time going by.
    zv::set_clock(&clock_);
    using fx::Adapter;
    using fx::Function;
    // Makes the single function of a board: node name, NVRAM image file named after the function's
    // id, and function number 0.
    auto fc = [&](const char* id, const char* wwpn, std::uint16_t subsystem) {
      std::string node = wwpn;
      // The node name is the port name with its second digit cleared: 21:00:02:5a:1e:b1:00:00
      // gives 20:00:02:5a:1e:b1:00:00.
      node[1] = '0';
      return Function::fc(id, node, wwpn)
          .set("nvram_image", nvram_file(std::string(id) + ".nvram", wwn(wwpn), wwn(node), subsystem))
          .function(0);
    };
    auto board = [&](const char* serial, const char* model, std::uint16_t device, std::uint16_t ss, const char* pci,
                     const char* profile) {
      Adapter a(serial, model);
      a.device(device).subsystem(ss).pci(pci).set("profile", profile);
      return a;
    };
    Adapter birch = board("ZVB1000001", "ZV8362", 0x8031, kBirchSs, "0000:b1:00", "birch");
    birch.add(fc("b0", kBirch, kBirchSs));
    Adapter bare = board("ZVB2000001", "ZV8362", 0x8031, kBirchSs, "0000:b2:00", "birch");
    // This board differs from the first Birch in two ways at once: region 0x16 is left out of its
    // layout, and region 0x81 is there but blank. birch_vpds() needs both.
    bare.set("omit_regions", fx::Json::array({0x16})).set("vpd_blank", fx::Json::array({0x81}));
    bare.add(fc("b1", kBirchBare, kBirchSs));
    Adapter cedar = board("ZVC1000001", "ZV8462", 0x8044, kCedarSs, "0000:c1:00", "cedar");
    cedar.add(fc("c0", kCedar, kCedarSs));
    Adapter blank = board("ZVC2000001", "ZV8462", 0x8044, kCedarSs, "0000:c2:00", "cedar");
    blank.set("vpd_blank", fx::Json::array({0x81})).add(fc("c1", kCedarBlank, kCedarSs));
    Adapter birch_no_vpd = board("ZVB3000001", "ZV8362", 0x8031, kBirchSs, "0000:b3:00", "birch");
    // Omitting 0x81 is not the same as blanking it: a blank region yields an "N/A" line, an absent
    // one no NIC/CNA VPD line at all.
    birch_no_vpd.set("omit_regions", fx::Json::array({0x81})).add(fc("b2", kBirchNoVpd, kBirchSs));
    Adapter cedar_no_vpd = board("ZVC3000001", "ZV8462", 0x8044, kCedarSs, "0000:c3:00", "cedar");
    cedar_no_vpd.set("omit_regions", fx::Json::array({0x81})).add(fc("c2", kCedarNoVpd, kCedarSs));
    fx::HostDescription d;
    d.add(birch).add(bare).add(cedar).add(blank).add(birch_no_vpd).add(cedar_no_vpd);
    d.fc_port("b0", 61).fc_port("b1", 62).fc_port("c0", 63).fc_port("c1", 64).fc_port("b2", 65).fc_port("c2", 66);
    use(d);
    std::string rows;
    // One property row for each subsystem ID is enough, as the three boards of a family share
    // theirs.
    for (std::uint16_t ss : {kBirchSs, kCedarSs}) {
      rows += board_row(ss, kMaker);
    }
    properties(rows);
    // Comes after the host description and the property rows, so that what it builds can take both
    // into account.
    rebuild();
    OSSInitCriticalSection();
    // These globals choose between console and XML output and between one adapter and every
    // adapter. The sections other than xml() expect console text for a single adapter.
    bXmlOutPut = 0;
    bMenu = 0;
    bAllHBA = 0;
    // The Cedar boards are flashed only where the preference allows it.
    const std::string prefs = dir_.file("cli.properties");
    // An empty file in the test's own directory, so the preference set below is not written to the
    // file the process was configured with.
    zvtest::write_file(prefs, "");
    // The old path must be saved before the next line overwrites it; TearDown() copies the whole
    // buffer back.
    std::memcpy(saved_prefs_, g_TCLIConfigFileName, sizeof saved_prefs_);
    std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", prefs.c_str());
    ASSERT_EQ(TCLIPreferenceSetKeyValue("node.hba.utility.flash.enable", 1), 0);
  }
  // Undoes the process-wide settings before the base class takes the host down. The clock pointer
  // in particular must go, since it points into this fixture.
  void TearDown() override {
    std::memcpy(g_TCLIConfigFileName, saved_prefs_, sizeof saved_prefs_);
    zv::optrom::set_sd_flash_calls(nullptr);
    zvsim::Faults::reset();
    freeUserOptionROMReq();
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }

  static const zvsim::Adapter& board(SDMDevice* d) { return zvtest::sim_board(d); }
  static Bytes whole(SDMDevice* d) { return zvtest::sim_flash(d); }
  // Maps a region code to its start and size on this board. A lookup with at() throws for a region
  // the board lacks, so sections that depend on one check count() first.
  static std::map<std::uint32_t, zvsim::FlashLayoutRegion> places(SDMDevice* d) { return zvtest::sim_places(d); }
  static Bytes region(SDMDevice* d, std::uint32_t code) { return zvtest::sim_region(d, code); }
  // Builds the string from an iterator range, so zero bytes inside an image survive. A second call
  // with the same name replaces the file.
  std::string file(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  // Runs one whole update and returns its status, with the console text in *out. The request, the
  // logs and the flash call table are set up afresh on each call, so calls can follow one another;
  // g_writes holds this run's writes until the next call.
  int update(SDMDevice* d, const Bytes& bytes, std::string* out, std::uint16_t disable_reset = 0,
             const char* request = "all") {
    const std::string path = file("image.bin", bytes);
    EXPECT_EQ(addUserOptionROMRequest(request, path.c_str()), 0);
    // These boards' FCoE functions count as booting from SAN: the dispatcher
    // leaves the reset to the user unless the firmware is to be activated.
    if (disable_reset == 0) getUserOptionROMReq()->ActivateFw = 1;
    Capture c;
    std::uint16_t updated = 0;
    zvsim::DriverLog::clear();
    // Clears the list only. The failing region and the changed first answer were set by the caller
    // for this very run and must stay.
    g_writes.writes.clear();
    // The logging calls are in place just around the update, so nothing a section does before or
    // after it ends up in the list.
    zv::optrom::set_sd_flash_calls(&kLogged);
    const int rc = updateOptionROMSingleHBA(d, path.c_str(), &updated, 0, disable_reset);
    zv::optrom::set_sd_flash_calls(nullptr);
    *out = c.take();
    // Drops the request so that the next call can add its own; TearDown() frees it once more for a
    // run that did not get this far.
    freeUserOptionROMReq();
    return rc;
  }
  // The flash regions written since the last update started, by code.
  static std::vector<std::uint32_t> written() {
    // Drops the reset flags. A write that was tried and refused is included, which
    // failed_part_way() relies on when it expects the failing region at the end.
    std::vector<std::uint32_t> out;
    for (const auto& [code, reset] : g_writes.writes) out.push_back(code);
    return out;
  }
  std::uint64_t seconds() { return clock_.monotonic_ms() / 1000; }

  // The sections are members so that they can use the fixture's helpers. The single test at the
  // end calls them in this order.
  void birch_full();
  void birch_files();
  void birch_writes();
  void birch_vpds();
  void cedar();
  void xml();
  void kept_regions_read_under_the_adapters_lock();
  void failed_part_way();

  zv::VirtualClock clock_;
  // Sized from the global itself, so the copies in SetUp() and TearDown() always cover the same
  // number of bytes.
  char saved_prefs_[sizeof g_TCLIConfigFileName] = {};
  // Set while the fixture is constructed, hence before SetUp() describes the host. It can use dir_
  // because the base class is constructed before this member.
  fx::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("state")};
};

// The family's file naming the board's function and subsystem IDs.
fx::IltFile family(fx::ChipFamily f, std::uint16_t device, std::uint16_t ss, fx::FamilyFileOptions o = {}) {
  // Starts from the generic file of the family and adds this board to every card list in it, so
  // the lookup by subsystem ID and maker finds a card type.
  fx::IltFile file = fx::family_file(f, o);
  for (auto& l : file.lists) l.entries.push_back(fx::IltCardEntry::of(kMaker, device, kMaker, ss));
  return file;
}
fx::IltFile birch_file(fx::FamilyFileOptions o = {}) { return family(fx::ChipFamily::Birch, 0x8031, kBirchSs, o); }
fx::IltFile cedar_file(fx::FamilyFileOptions o = {}) { return family(fx::ChipFamily::Cedar, 0x8044, kCedarSs, o); }

// Removes every component of the type. It must be called before bytes(), which lays out whatever
// components are left.
void drop(fx::IltFile& f, std::uint16_t type) {
  std::erase_if(f.components, [&](const fx::IltComponent& c) { return c.region_type == type; });
}

// The progress lines in this order, each with its outcome.
void in_order(const std::string& out, std::initializer_list<const char*> steps) {
  // The search position only moves forward, which is what turns a set of substrings into an
  // ordered sequence.
  std::size_t at = 0;
  for (const char* step : steps) {
    const std::size_t next = out.find(step, at);
    ASSERT_NE(next, std::string::npos) << step << "\n" << out;
    // Moving past the start of the match means that a step listed twice must appear twice. The two
    // "FC VPD... Success" lines depend on this.
    at = next + 1;
  }
}

// The ten regions filled from the file, in write order; they are the 10 in "Not all regions
// updated (3 of 10)". The memo block and the VPDs are not part of that count.
const std::vector<std::uint32_t> kBirchWrites{0x07, 0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xA4, 0x01, 0x97};

// The whole Birch file: every region in order, each holding its combined
// component (boot code with the stamped table after it and the board's
// BIOS settings kept), the rest of the region erased, nothing else touched
// but the memo block and the three VPDs.
void ConvergedUpdate::birch_full() {
  SDMDevice* d = listed(kBirch);
  ASSERT_NE(d, nullptr);
  const auto where = places(d);
  // These four are written after the file's own regions and are looked up with at() further down,
  // so a layout without one of them stops here with its code.
  for (std::uint32_t code : {0x14u, 0x16u, 0x81u, 0xDFu}) ASSERT_EQ(where.count(code), 1u) << std::hex << code;
  ASSERT_GE(where.at(0xA4).size, 0x80000u) << "room for a whole FCoE firmware file";
  Bytes file_bytes = birch_file().bytes();
  const auto n = static_cast<std::uint32_t>(file_bytes.size());
  // Both the flash and the two boot regions are copied before the update: the expected image is
  // built on the old flash, and the old boot code supplies the BIOS settings to be kept.
  const Bytes before = whole(d);
  const Bytes old_fc = region(d, 0x07), old_fcoe = region(d, 0xA2);
  const std::uint64_t start = seconds();
  std::string out;
  ASSERT_EQ(update(d, file_bytes, &out), 0) << out;
  // The ten file regions come first, then the memo block 0xDF and the VPDs 0x81, 0x14 and 0x16, so
  // version data is written after the images.
  EXPECT_EQ(written(), (std::vector<std::uint32_t>{0x07, 0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xA4, 0x01, 0x97, 0xDF,
                                                     0x81, 0x14, 0x16}));
  in_order(out, {"Validating Flash Image File... ", "Success\nUpdating Flash on HBA instance",
                 "FC Boot Code... Success", "NIC Boot Code... Success", "FCoE Boot Code... Success",
                 "iSCSI Boot Code... Success", "CRBInit... Success", "BootLoader... Success",
                 "PEGTune ... Success", "FCoE FW... Success", "FC FW... Success", "NIC/CNA FW... Success",
                 "Flash Memo Block... ", "NIC/CNA VPD... Success", "FC VPD... Success", "FC VPD... Success",
                 "Flash update complete. Changes have been saved to all ports of this HBA."});
  EXPECT_THAT(out, Not(HasSubstr("You must reboot")));
  // 5 s after each write, 10 after the iSCSI boot code and after the loop,
  // 5 after each of the first two VPD steps.
  EXPECT_EQ(seconds() - start, 9 * 5 + 10 + 10 + 2 * 5);

  // The update buffer as the flow builds it, to lay out what each region
  // must hold.
  Bytes combined(n, 0);
  sHbaIdentifiers ids{};
  ids.vendorId = kMaker;
  // deviceId takes the subsystem ID 0x0251, while the PCI device ID 0x8031 goes into deviceKXC.
  // Swapping them would build a different buffer from the one the update uses.
  ids.deviceId = kBirchSs;
  ids.deviceNumber = d->DeviceNumber;
  ids.region = 0xFF;
  ids.deviceKXC = 0x8031;
  ids.chipRev = static_cast<std::uint16_t>(GetAdapterChipRevision(d));
  // Copies one byte less than the field holds; ids is zeroed above, so the model name stays
  // terminated.
  std::memcpy(ids.acHBAModel, d->DeviceNodeProperty.Model, sizeof ids.acHBAModel - 1);
  const int card = ILT_BirchCardTypeList_GetMyCardTypeFromCardList(file_bytes.data(), n, kBirchSs, kMaker);
  ASSERT_GE(CombineBirchImageComponentsInBuffer(combined.data(), file_bytes.data(), n, 0, card, ids, ids.chipRev), 10);
  // Finds the first table entry of a type and cuts its bytes out of the combined buffer, where a
  // component lies at the same offset as in the file. Running off the end of the table gives an
  // empty result, which the loop below treats as a failure.
  auto component = [&](std::uint32_t type) {
    for (int i = 0;; ++i) {
      const ILT_Region_t* r = ILT_Region_GetRegionByIndex(file_bytes.data(), n, i);
      if (r == nullptr) return Bytes{};
      if (r->regionType != type) continue;
      // Offset and size are stored as two halves each and have to be joined before use.
      const std::uint32_t off = HLPR_GetDoubleWord(r->offsetLo, r->offsetHi);
      return Bytes(combined.begin() + off, combined.begin() + off + HLPR_GetDoubleWord(r->sizeLo, r->sizeHi));
    }
  };
  const Bytes after = whole(d);
  // The stamped table, as the NIC boot code carries it behind its code.
  const std::uint16_t table_length = ILT_Header_GetTableLength(file_bytes.data(), n);
  const std::size_t nic_code = component(0x2E).size();
  // Read back from flash, because the stamping is done by the update: the table starts right
  // behind the NIC boot code and is as long as the file's header says.
  const Bytes table(after.begin() + where.at(0x2E).start + nic_code,
                    after.begin() + where.at(0x2E).start + nic_code + table_length);
  // Shows that the bytes just read are this file's table before they are used to build the
  // expected content. Eight bytes at offset 16 are compared, not the whole table, since the one on
  // flash has been stamped.
  EXPECT_TRUE(std::equal(file_bytes.begin() + 16, file_bytes.begin() + 24, table.begin() + 16))
      << "the file's table behind the boot code";
  // Starting from the old flash means that any byte changed outside the regions filled in below
  // shows up as a difference.
  Bytes expected = before;
  for (std::uint32_t code : kBirchWrites) {
    const auto& r = where.at(code);
    Bytes content = component(code);
    ASSERT_FALSE(content.empty()) << std::hex << code;
    const bool boot = code == 0x07 || code == 0x2E || code == 0xA2 || code == 0x4F;
    // The table must go in before the padding, as it follows the code directly and not the end of
    // the region.
    if (boot) content.insert(content.end(), table.begin(), table.end());
    content.resize(r.size, 0xFF);
    // Only the FC and FCoE boot code carry the board's BIOS settings over. This works on the
    // padded buffer of full region size, with the settings taken from the copy made before the
    // update.
    if (code == 0x07 || code == 0xA2)
      ASSERT_EQ(CorePreserveKXCDefaults(d, (code == 0x07 ? old_fc : old_fcoe).data(), content.data(), r.size), 0);
    std::copy(content.begin(), content.end(), expected.begin() + r.start);
  }
  // The memo block and VPD contents are not predicted here. They are taken over as found, so the
  // comparison skips them, and they are checked on their own further down.
  for (std::uint32_t code : {0x14u, 0x16u, 0x81u, 0xDFu}) {
    const auto& r = where.at(code);
    std::copy(after.begin() + r.start, after.begin() + r.start + r.size, expected.begin() + r.start);
  }
  // Compares region by region first so that a failure names its region; the comparison of the
  // whole flash after it also covers the gaps between regions.
  for (const auto& [code, r] : where) {
    const Bytes got(after.begin() + r.start, after.begin() + r.start + r.size);
    const Bytes want(expected.begin() + r.start, expected.begin() + r.start + r.size);
    EXPECT_TRUE(got == want) << "region 0x" << std::hex << code;
  }
  EXPECT_TRUE(after == expected) << "nothing outside the written regions touched";

  SFlashMemoBlock memo{};
  std::memcpy(&memo, region(d, 0xDF).data(), sizeof memo);
  EXPECT_EQ(memo.signature, static_cast<std::uint32_t>(FLASH_MEMO_SIGNATURE));
  EXPECT_EQ(memo.mbi_ver[0], fx::kFileImageVersion[0]);
  EXPECT_EQ(memo.mbi_ver[1], fx::kFileImageVersion[1]);
  EXPECT_EQ(memo.mbi_ver[2], fx::kFileImageVersion[2]);
  // Two checks are needed: a VPD that was never rewritten could still have a good checksum, and
  // one that was changed without a new checksum would still differ.
  for (std::uint32_t code : {0x14u, 0x16u, 0x81u}) {
    const auto& r = where.at(code);
    const Bytes was(before.begin() + r.start, before.begin() + r.start + r.size);
    const Bytes now(after.begin() + r.start, after.begin() + r.start + r.size);
    EXPECT_TRUE(fx::VpdImage::checksum_ok(now)) << std::hex << code;
    EXPECT_FALSE(now == was) << "new versions in VPD 0x" << std::hex << code;
  }
}

// Files that change what is written, and files refused before any write.
void ConvergedUpdate::birch_files() {
  SDMDevice* d = listed(kBirch);
  ASSERT_NE(d, nullptr);
  {
    SCOPED_TRACE("no FCoE firmware: 9 of 10 is enough");
    fx::IltFile f = birch_file();
    drop(f, 0xA4);
    std::string out;
    EXPECT_EQ(update(d, f.bytes(), &out), 0) << out;
    // update() asks for a reset by default, so a logged write carries flag 0 and the pair to look
    // for is {0xA4, 0}.
    EXPECT_EQ(std::count(g_writes.writes.begin(), g_writes.writes.end(), std::pair<std::uint32_t, std::uint16_t>{0xA4, 0}),
              0);
    EXPECT_THAT(out, HasSubstr("Flash update complete."));
  }
  {
    SCOPED_TRACE("a CRBInit of another chip revision takes no part");
    fx::IltFile f = birch_file();
    Bytes foreign(1024, 0xC5);
    // The file now has two entries of type 0x70, its own and this one of revision 0x7E. Only one
    // applies to the board, so this is not the duplicate that birch_writes() sees refused.
    f.components.push_back(fx::IltComponent::of(0x70, foreign, 0x7E));
    std::string out;
    EXPECT_EQ(update(d, f.bytes(), &out), 0) << out;
    const Bytes crb = region(d, 0x70);
    EXPECT_FALSE(std::equal(foreign.begin(), foreign.end(), crb.begin()));
    EXPECT_EQ(std::count(g_writes.writes.begin(), g_writes.writes.end(), std::pair<std::uint32_t, std::uint16_t>{0x70, 0}),
              1);
  }
  // One refused file with the status and message expected for it. The request comes last with a
  // default, so only the case that needs another one names it.
  struct Refused {
    const char* what;
    Bytes file;
    int status;
    const char* message;
    const char* request = "all";
  };
  // Here the file's own CRBInit gets the foreign revision, so no entry fits the board. Unlike the
  // missing FCoE firmware above, this refuses the whole file.
  fx::IltFile only_foreign = birch_file();
  for (auto& c : only_foreign.components)
    if (c.region_type == 0x70) c.chip_revision = 0x7E;
  fx::FamilyFileOptions fw_long;
  fw_long.oversize = 0x97;
  // 0x10001 is 65537 bytes, one more than a region of 0x10000, so the size check is met right at
  // its limit.
  fw_long.oversize_bytes = 0x10001;
  fx::FamilyFileOptions past;
  past.past_end = 0x72;
  Bytes short_table = birch_file().bytes();
  // Forty bytes keep the start of the file but cut its table off, so the board cannot be matched
  // and the answer is 451 and not one about a component.
  short_table.resize(40);
  const Refused cases[] = {
      {"the only CRBInit of another revision", only_foreign.bytes(), 505,
       "Incorrect flash image (Adapter chip revision does not match with image chip revision)!"},
      {"firmware one byte longer than its region", birch_file(fw_long).bytes(), 34,
       "Incompatible flash image (Region size mismatched)!"},
      {"an entry past the file's end", birch_file(past).bytes(), 507, "Invalid flash image (Wrong flash component)!"},
      {"a file shorter than its table", short_table, 451,
       "Selected flash image file does not match with current adapter"},
      {"a request for one region", birch_file().bytes(), 34,
       "Not all regions updated (0 of 10).", "boot"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case. Comparing the whole flash afterwards would also reveal a write
    // that did not pass through logged_write().
    const Bytes before = whole(d);
    std::string out;
    EXPECT_EQ(update(d, c.file, &out, 0, c.request), c.status) << out;
    EXPECT_THAT(out, HasSubstr(c.message));
    EXPECT_THAT(out, Not(HasSubstr(kPartImage)));
    EXPECT_TRUE(g_writes.writes.empty()) << "nothing written";
    EXPECT_TRUE(whole(d) == before);
  }
}

// What the writes' answers do to the rest of the walk.
void ConvergedUpdate::birch_writes() {
  SDMDevice* d = listed(kBirch);
  ASSERT_NE(d, nullptr);
  {
    SCOPED_TRACE("two entries of one code: refused before any write");
    fx::FamilyFileOptions o;
    // Both entries apply to this board, so there is no telling which image belongs in region 0x72,
    // and the file is turned down as a whole.
    o.twice = 0x72;
    const Bytes before = whole(d);
    std::string out;
    EXPECT_EQ(update(d, birch_file(o).bytes(), &out), 34) << out;
    in_order(out, {"Failed", "Region 0x72 has more than one image in the file for this adapter!"});
    EXPECT_THAT(out, Not(HasSubstr(kPartImage)));
    EXPECT_TRUE(g_writes.writes.empty()) << "nothing written";
    EXPECT_TRUE(whole(d) == before);
  }
  {
    SCOPED_TRACE("the first write disables the reset: every later one asks for none");
    g_writes.first_not_activated = true;
    std::string out;
    EXPECT_EQ(update(d, birch_file().bytes(), &out), 0) << out;
    // Put back before the ASSERT below, which may leave the function and would otherwise pass the
    // changed answer on to the later sections.
    g_writes.first_not_activated = false;
    ASSERT_GE(g_writes.writes.size(), 10u);
    // The first write still asks for the reset. Its answer is what turns the flag to 1 for the
    // writes after it.
    EXPECT_EQ(g_writes.writes[0].second, 0);
    // The memo block has a writer of its own; the VPD steps follow the walk.
    for (std::size_t i = 1; i < g_writes.writes.size(); ++i)
      if (g_writes.writes[i].first != 0xDF)
        EXPECT_EQ(g_writes.writes[i].second, 1) << "write " << i << " of 0x" << std::hex << g_writes.writes[i].first;
    EXPECT_THAT(out, HasSubstr("FC Boot Code... Success"));
    EXPECT_THAT(out, HasSubstr("You must reboot in order for the changes to become effective."));
  }
  {
    SCOPED_TRACE("a failing fourth write stops the walk");
    const auto where = places(d);
    g_writes.failing_region = 0x4F;
    std::string out;
    EXPECT_EQ(update(d, birch_file().bytes(), &out), 34) << out;
    g_writes.failing_region = 0;
    EXPECT_THAT(out, HasSubstr("iSCSI Boot Code... Failed"));
    // Regions 0x07, 0x2E and 0xA2 went through before 0x4F was refused, hence 3 of 10.
    EXPECT_THAT(out, HasSubstr("Not all regions updated (3 of 10)."));
    EXPECT_THAT(out, Not(HasSubstr("CRBInit")));
    // Checks the simulated driver's own log by start address, which is independent of g_writes. It
    // also covers the memo block and VPD steps, which must not run after a failed walk.
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash())
      for (std::uint32_t code : {0x70u, 0x72u, 0x73u, 0xA4u, 0x01u, 0x97u, 0xDFu, 0x81u, 0x14u, 0x16u})
        EXPECT_FALSE(c.write && c.start == where.at(code).start) << std::hex << code << " written after the failure";
  }
}

// The VPD steps: a region the board lacks cannot take the new versions (VPD
// status 454), a blank NIC/CNA VPD is "N/A", and a failure is kept even when
// a later step succeeds.
void ConvergedUpdate::birch_vpds() {
  {
    SCOPED_TRACE("no 0x16 and a blank NIC/CNA VPD");
    SDMDevice* d = listed(kBirchBare);
    ASSERT_NE(d, nullptr);
    // Makes sure the layout really lacks the region; with it present, the 454 below would have to
    // come from something else.
    ASSERT_EQ(places(d).count(0x16), 0u);
    std::string out;
    EXPECT_EQ(update(d, birch_file().bytes(), &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("NIC/CNA VPD... N/A"));
    // The absence of 0x16 does not hold back the other FC VPD: 0x14 is still written once.
    EXPECT_EQ(std::count(g_writes.writes.begin(), g_writes.writes.end(), std::pair<std::uint32_t, std::uint16_t>{0x14, 0}),
              1);
    EXPECT_THAT(out, HasSubstr("(Unable to update VPD version)."));
    // The VPD outcome is kept apart from the update's own status, which is 0 here because the
    // images themselves were written.
    EXPECT_EQ(GetVpdUpdateRetCode(), 454);
  }
  {
    SCOPED_TRACE("no NIC/CNA VPD region");
    SDMDevice* d = listed(kBirchNoVpd);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(places(d).count(0x81), 0u);
    std::string out;
    EXPECT_EQ(update(d, birch_file().bytes(), &out), 0) << out;
    EXPECT_THAT(out, Not(HasSubstr("NIC/CNA VPD...")));
    in_order(out, {"FC VPD... Success", "FC VPD... Success", "(Unable to update VPD version)."});
    EXPECT_EQ(GetVpdUpdateRetCode(), 454);
  }
  {
    SCOPED_TRACE("a failing 0x14 step, then a good 0x16 step");
    SDMDevice* d = listed(kBirch);
    // Refused in logged_write(). The file's own regions are written by then, so the update still
    // returns 0.
    g_writes.failing_region = 0x14;
    std::string out;
    EXPECT_EQ(update(d, birch_file().bytes(), &out), 0) << out;
    g_writes.failing_region = 0;
    in_order(out, {"FC VPD... Unsuccessful", "FC VPD... Success",
                   "(Unable to update VPD version)."});
    // Read after the 0x16 step has succeeded, so a step that overwrote the earlier status would
    // leave 0 here.
    EXPECT_NE(GetVpdUpdateRetCode(), 0);
  }
}

void ConvergedUpdate::cedar() {
  SDMDevice* d = listed(kCedar);
  ASSERT_NE(d, nullptr);
  {
    SCOPED_TRACE("the whole file, its FCoE firmware combined but never written");
    fx::IltFile f = cedar_file();
    // The Cedar file has no 0xA4 component of its own, so one is borrowed from the Birch file.
    // Binding the loop to a member of the temporary keeps that file alive until the loop ends.
    for (const fx::IltComponent& c : birch_file().components)
      if (c.region_type == 0xA4) f.components.push_back(c);
    const Bytes before = whole(d);
    const std::uint64_t start = seconds();
    std::string out;
    ASSERT_EQ(update(d, f.bytes(), &out), 0) << out;
    // Nine regions from the file and then the NIC/CNA VPD. 0xA4 is missing although the file
    // carries it, and neither 0x07 nor the memo block is written on this family.
    EXPECT_EQ(written(), (std::vector<std::uint32_t>{0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xB1, 0xA3, 0x97, 0x81}));
    in_order(out, {"NIC Boot Code... Success", "FCoE Boot Code... Success", "iSCSI Boot Code... Success",
                   "CRBInit... Success", "BootLoader... Success", "PEGTune ... Success",
                   "Reset Sequence... Success", "MiniDump Templates... Success", "NIC/CNA FW... Success",
                   "NIC/CNA VPD... Success",
                   "Flash update complete. Changes have been saved to all ports of this HBA."});
    EXPECT_THAT(out, Not(HasSubstr("Memo Block")));
    EXPECT_THAT(out, Not(HasSubstr("FC VPD")));
    // Nine writes at 5 s and 5 s more make 50 s, against 75 s for the Birch file.
    EXPECT_EQ(seconds() - start, 9 * 5 + 5);
    const auto where = places(d);
    const Bytes after = whole(d);
    // The verbatim components land as they are, erased behind.
    for (std::uint16_t code : {0xB1, 0xA3, 0x97, 0x72}) {
      Bytes want;
      for (const auto& c : f.components)
        if (c.region_type == code) want = c.data;
      // The rest of the region must read as erased, so the component is filled up with 0xFF to the
      // region's size before it is compared.
      want.resize(where.at(code).size, 0xFF);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), after.begin() + where.at(code).start)) << std::hex << code;
    }
    EXPECT_TRUE(region(d, 0x14) == Bytes(before.begin() + where.at(0x14).start,
                                         before.begin() + where.at(0x14).start + where.at(0x14).size))
        << "the FC VPDs are Birch's step only";
  }
  {
    SCOPED_TRACE("no mini-dump templates: 8 of 9 is enough");
    fx::IltFile f = cedar_file();
    drop(f, 0xA3);
    std::string out;
    EXPECT_EQ(update(d, f.bytes(), &out), 0) << out;
    EXPECT_EQ(written(), (std::vector<std::uint32_t>{0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xB1, 0x97, 0x81}));
  }
  {
    SCOPED_TRACE("a reset sequence of another revision beside one of revision 0");
    fx::IltFile f = cedar_file();
    f.components.push_back(fx::IltComponent::of(0xB1, Bytes(256, 0xEE), 0x7E));
    std::string out;
    EXPECT_EQ(update(d, f.bytes(), &out), 0) << out;
    // The first byte tells the two components apart: the one of revision 0 starts with 0xB1, the
    // foreign one is filled with 0xEE.
    EXPECT_EQ(region(d, 0xB1)[0], 0xB1);
  }
  {
    SCOPED_TRACE("firmware one byte longer than its region");
    fx::FamilyFileOptions o;
    o.oversize = 0x97;
    // Derived from the board's own layout, so it stays one byte too long whatever size the region
    // has.
    o.oversize_bytes = places(d).at(0x97).size + 1;
    const Bytes before = whole(d);
    std::string out;
    EXPECT_EQ(update(d, cedar_file(o).bytes(), &out), 34) << out;
    EXPECT_THAT(out, HasSubstr("Failed\nIncompatible flash image (Region size mismatched)!"));
    EXPECT_TRUE(g_writes.writes.empty());
    EXPECT_TRUE(whole(d) == before);
  }
  {
    // The boot code's rewrite for the board would break its chain: a BIOS
    // data structure where the identity is written, or a chain the rewrite
    // leaves unwalkable.
    fx::FamilyFileOptions in_identity;
    in_identity.bios_pcir_at = 0x40;
    fx::IltFile broken_by_rewrite = cedar_file();
    zvfutest::chains_the_rewrite_breaks(broken_by_rewrite);
    // Both files are turned down with the same status before the first write, though they break
    // the chain in different ways.
    for (const fx::IltFile& f : {cedar_file(in_identity), broken_by_rewrite}) {
      const Bytes before = whole(d);
      std::string out;
      EXPECT_EQ(update(d, f.bytes(), &out), 453) << out;
      EXPECT_THAT(out, HasSubstr("Failed\nFailed to modify multiboot image file"));
      EXPECT_TRUE(g_writes.writes.empty());
      EXPECT_TRUE(whole(d) == before);
    }
  }
  {
    SCOPED_TRACE("FCoE boot code the carried defaults would break");
    // The board keeps its settings in its FCoE boot code; the new boot code's
    // settings block covers its BIOS data structure. The settings are
    // carried before the first write: the NIC boot code that comes first is
    // not written either.
    const zvsim::FlashLayoutRegion boot = places(d).at(0xA2);
    const Bytes settings = zvfutest::current_settings_block();
    // Saved so that the block can be put back at the end of this section; the later ones expect
    // the board's original boot code.
    const Bytes kept = zvsim::read_flash(board(d), boot.start + 0x2000, settings.size());
    zvsim::write_flash(board(d), boot.start + 0x2000, settings);
    fx::IltFile f = cedar_file();
    zvfutest::settings_over_data_structure(f);
    // Taken after the settings were planted, so that planting them does not count as a change made
    // by the update.
    const Bytes before = whole(d);
    std::string out;
    EXPECT_EQ(update(d, f.bytes(), &out), 34) << out;
    EXPECT_THAT(out, HasSubstr("Unable to preserve BIOS default area of HBA (Instance "));
    EXPECT_THAT(out, Not(HasSubstr("Updating Adapter")));
    EXPECT_THAT(out, Not(HasSubstr(kPartImage)));
    EXPECT_TRUE(written().empty()) << "nothing written";
    EXPECT_TRUE(whole(d) == before);
    zvsim::write_flash(board(d), boot.start + 0x2000, kept);
  }
  {
    SCOPED_TRACE("the reset left to the user");
    std::string out;
    // With disable_reset at 1, update() does not request activation either, so the flag stays 1
    // from the first write on.
    EXPECT_EQ(update(d, cedar_file().bytes(), &out, 1), 0) << out;
    for (const auto& [code, reset] : g_writes.writes) EXPECT_EQ(reset, 1) << std::hex << code;
    EXPECT_THAT(out, HasSubstr("You must reboot in order for the changes to become effective."));
  }
  {
    SCOPED_TRACE("a blank NIC/CNA VPD");
    SDMDevice* b = listed(kCedarBlank);
    ASSERT_NE(b, nullptr);
    std::string out;
    EXPECT_EQ(update(b, cedar_file().bytes(), &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("NIC/CNA VPD... N/A"));
    EXPECT_THAT(out, HasSubstr("Flash update complete on HBA instance"));
  }
  {
    SCOPED_TRACE("no NIC/CNA VPD region");
    SDMDevice* b = listed(kCedarNoVpd);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(places(b).count(0x81), 0u);
    std::string out;
    EXPECT_EQ(update(b, cedar_file().bytes(), &out), 0) << out;
    EXPECT_EQ(written(), (std::vector<std::uint32_t>{0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xB1, 0xA3, 0x97}));
    EXPECT_THAT(out, Not(HasSubstr("NIC/CNA VPD...")));
    // The full sentence is checked, with instance number and model, because the VPD note replaces
    // the line about changes saved to all ports.
    EXPECT_THAT(out, HasSubstr("Flash update complete on HBA instance " + std::to_string(b->DeviceNumber) +
                               " - ZV8462 (Unable to update VPD version)."));
  }
}

// One status element per outcome; the reboot element only for a single
// adapter's document; under every-adapter processing no document wrappers.
void ConvergedUpdate::xml() {
  SDMDevice* d = listed(kCedar);
  ASSERT_NE(d, nullptr);
  // Puts emitters in place that append a short text per call to g_xml, so the order of the
  // elements can be compared as a list of strings.
  zvcli::XmlEmitters x = recording_emitters();
  // The previous emitters come back by value. The copy has to live until the end of the function,
  // where it is installed again.
  const zvcli::XmlEmitters saved = zvcli::set_xml_emitters(&x);
  fx::FamilyFileOptions o;
  o.oversize = 0x97;
  o.oversize_bytes = places(d).at(0x97).size + 1;
  const Bytes too_long = cedar_file(o).bytes();
  struct Case {
    const char* what;
    int all;
    Bytes file;
    int status;
    std::vector<std::string> xml;
  };
  // The position of the status differs: for one adapter it comes after the adapter element is
  // closed and carries the reboot and footer fields, for every adapter it sits inside the element.
  const Case cases[] = {
      {"one adapter, success", 0, cedar_file().bytes(), 0,
       {"document", "hba open", "hba close", "status 0 reboot 1 footer 1 "}},
      {"one adapter, refused", 0, too_long, 34,
       {"document", "hba open", "hba close",
        "status 1 reboot 0 footer 1 Incompatible flash image (Region size mismatched)!"}},
      {"every adapter, success", 1, cedar_file().bytes(), 0, {"hba open", "status-no-reboot 0 ", "hba close"}},
      {"every adapter, refused", 1, too_long, 34,
       {"hba open", "status-no-reboot 1 Incompatible flash image (Region size mismatched)!", "hba close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_xml.clear();
    // Both flags are raised for the update alone and lowered before the checks.
    bXmlOutPut = 1;
    bAllHBA = c.all;
    std::string out;
    const int rc = update(d, c.file, &out);
    bXmlOutPut = 0;
    bAllHBA = 0;
    EXPECT_EQ(rc, c.status);
    EXPECT_EQ(g_xml, c.xml);
    EXPECT_THAT(out, Not(HasSubstr("Updating Adapter"))) << "no console progress in XML mode";
  }
  zvcli::set_xml_emitters(&saved);
}

// What the update keeps of the board (the FC and FCoE boot code's BIOS
// settings, then the VPDs) is read under the adapter's lock, held to the
// last write: with another process holding it, the update waits before it
// reads any of it, then runs whole.
void ConvergedUpdate::kept_regions_read_under_the_adapters_lock() {
  SDMDevice* d = listed(kBirch);
  ASSERT_NE(d, nullptr);
  const Bytes image = birch_file().bytes();
  // Starts at -1 so that a callback that never ran cannot pass for a successful update.
  int rc = -1;
  std::string out;
  // Runs the update while the adapter is held elsewhere and watches 0x07 and 0xA2, the two regions
  // whose old settings are carried over. Reading them before the lock could keep settings that the
  // other holder is about to change.
  const enginetest::HeldRun run =
      enginetest::run_with_adapters_held(d, {0x07, 0xA2}, [&] { rc = update(d, image, &out); });
  EXPECT_TRUE(run.waited) << "updated without the adapter's lock";
  EXPECT_EQ(run.read_first, std::set<std::uint32_t>{}) << "read before the lock";
  EXPECT_EQ(rc, 0) << out;
}

// A write the driver fails once earlier regions are on flash: the update
// fails, writes nothing after it, and says the board may hold part of the
// new image.
void ConvergedUpdate::failed_part_way() {
  // One family's failure: the region that fails, the regions expected on flash before it, and the
  // count that the message gives for them.
  struct Case {
    const char* what;
    const char* wwpn;
    fx::IltFile file;
    std::uint8_t failing;  // the region whose write the driver fails
    const char* progress;
    std::vector<std::uint32_t> before;  // the regions written before it
    const char* count;
  };
  // In both cases four regions precede the failing one. The totals differ because Birch takes ten
  // regions from the file and Cedar nine.
  const Case cases[] = {
      {"Birch: the CRBInit write", kBirch, birch_file(), 0x70, "CRBInit... Failed", {0x07, 0x2E, 0xA2, 0x4F},
       "Not all regions updated (4 of 10). "},
      {"Cedar: the boot loader write", kCedar, cedar_file(), 0x72, "BootLoader... Failed", {0x2E, 0xA2, 0x4F, 0x70},
       "Not all regions updated (4 of 9). "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDMDevice* d = listed(c.wwpn);
    ASSERT_NE(d, nullptr);
    // A component other than the one on flash: only a write that changes a
    // region's bytes meets the fault.
    fx::IltFile f = c.file;
    // XOR with a nonzero value is sure to change the last byte, so the component differs from what
    // the earlier sections left on flash.
    for (auto& comp : f.components)
      if (comp.region_type == c.failing) comp.data.back() = static_cast<std::uint8_t>(comp.data.back() ^ 0x5A);
    const Bytes kept = region(d, c.failing);
    // The failure is set in the simulated driver and not in logged_write(), so the write passes
    // through the library and the library has to report it.
    zvsim::Faults::set(zvsim::Request::flash_write(c.failing), {.status = kDriverFailure});
    std::string out;
    EXPECT_EQ(update(d, f.bytes(), &out), 34) << out;
    // Without this check the section could pass for another reason, with the driver never having
    // been asked to write the region.
    EXPECT_GE(zvsim::Faults::calls(zvsim::Request::flash_write(c.failing)), 1u) << "the fault met the write";
    zvsim::Faults::reset();
    std::vector<std::uint32_t> tried = c.before;
    tried.push_back(c.failing);
    EXPECT_EQ(written(), tried) << "nothing after the failed write";
    EXPECT_THAT(out, HasSubstr(c.progress));
    // The count strings end in a space, so this requires the notice about a partly written image
    // to follow the count directly.
    EXPECT_THAT(out, HasSubstr(std::string(c.count) + kPartImage));
    EXPECT_TRUE(region(d, c.failing) == kept) << "the failed chunk is not written";
  }
}

// An ASSERT that fails inside a section leaves only that section; the others still run, and the
// trace names the one that failed.
TEST_F(ConvergedUpdate, BirchAndCedarBoards) {
  {
    SCOPED_TRACE("Birch: the whole file");
    birch_full();
  }
  {
    SCOPED_TRACE("Birch: files");
    birch_files();
  }
  {
    SCOPED_TRACE("Birch: write answers");
    birch_writes();
  }
  {
    SCOPED_TRACE("Birch: VPD steps");
    birch_vpds();
  }
  {
    SCOPED_TRACE("Cedar");
    cedar();
  }
  {
    SCOPED_TRACE("XML reports");
    xml();
  }
  {
    SCOPED_TRACE("what it keeps read under the adapter's lock");
    kept_regions_read_under_the_adapters_lock();
  }
  {
    SCOPED_TRACE("a write failed part-way through the image");
    failed_part_way();
  }
}

}  // namespace
