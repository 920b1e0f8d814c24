// The 0x8001 converged adapters' update from one multi-image file, end to
// end through the per-port option-ROM update on simulated boards: which
// regions are written and in what form, what a refused file leaves (nothing),
// the VPD versions and the repair of a blank VPD from its twin. The whole
// flash is compared after each run.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "../../flashupdate/chain_fixtures.h"
#include "core/coreutil_flash.h"
#include "optrom/cardtype.h"
#include "optrom/ebbard.h"
#include "optrom/pcichain.h"
#include "optrom/vpd.h"
#include "sim_boards.h"
#include "held_adapters.h"
#include "update_hosts.h"
#include "zvsim/faults.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/images_nvram.h"
#include "zvsim/state.h"

namespace {

using namespace updatetest;
using ::testing::HasSubstr;

// What a failed update says once a write failed or one went through.
constexpr const char* kPartImage = "The flash of this HBA may hold part of the new image.";

constexpr const char* kEdcBoard0 = "21:00:02:5a:1e:81:00:00";
constexpr const char* kEdcBoard1 = "21:00:02:5a:1e:81:00:01";
constexpr const char* kPlain = "21:00:02:5a:1e:82:00:00";
constexpr std::uint16_t kEdcSubsystem = 0x017B;
constexpr std::uint16_t kPlainSubsystem = 0x0242;

// A region of the board's flash layout: where it starts and its size.
using Region = zvsim::FlashLayoutRegion;

class EbbardUpdate : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
    using fx::Adapter;
    using fx::Function;
    auto fc = [&](const char* id, const char* wwpn, std::uint16_t subsystem, int function) {
      return Function::fc(id, node_of(wwpn), wwpn)
          .set("nvram_image", nvram_file(std::string(id) + ".nvram", wwn(wwpn), wwn(node_of(wwpn)), subsystem))
          .function(function);
    };
    // A two-port board that takes EDC updates and a one-port one that does
    // not.
    Adapter edc("ZV81000001", "ZV8242E");
    edc.device(0x8001).subsystem(kEdcSubsystem).pci("0000:81:00").set("profile", "converged");
    edc.add(fc("a0", kEdcBoard0, kEdcSubsystem, 0)).add(fc("a1", kEdcBoard1, kEdcSubsystem, 1));
    Adapter plain("ZV82000001", "ZV8242");
    plain.device(0x8001).subsystem(kPlainSubsystem).pci("0000:82:00").set("profile", "converged");
    plain.add(fc("b0", kPlain, kPlainSubsystem, 0));
    fx::HostDescription d;
    d.add(edc).add(plain);
    d.fc_port("a0", 81).fc_port("a1", 82).fc_port("b0", 83);
    use(d);
    std::string rows;
    for (std::uint16_t ssdid : {kEdcSubsystem, kPlainSubsystem}) {
      rows += board_row(ssdid, kMaker);
    }
    properties(rows);
    rebuild();
    OSSInitCriticalSection();
    bXmlOutPut = 0;
    bMenu = 0;
    bAllHBA = 0;
  }
  void TearDown() override {
    zvsim::Faults::reset();
    freeUserOptionROMReq();
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }

  static const zvsim::Adapter& board(SDMDevice* d) { return zvtest::sim_board(d); }
  // The whole flash as the simulated board holds it.
  static Bytes whole(SDMDevice* d) { return zvtest::sim_flash(d); }
  static std::map<std::uint32_t, Region> places(SDMDevice* d) { return zvtest::sim_places(d); }
  Bytes region(SDMDevice* d, std::uint32_t code) {
    std::uint32_t size = 0;
    if (GetOptionROMRegionSize(d, code, &size) != 0) return {};
    Bytes b(size);
    if (getHBAOptionROMInfos(d, b.data(), code) != 0) return {};
    return b;
  }
  std::string file(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  // The whole update of the port as the command line runs it.
  int update(SDMDevice* d, const std::string& path, std::string* out = nullptr, const char* region = "all") {
    EXPECT_EQ(addUserOptionROMRequest(region, path.c_str()), 0);
    Capture c;
    std::uint16_t updated = 0;
    const int rc = updateOptionROMSingleHBA(d, path.c_str(), &updated, 0, 0);
    if (out != nullptr) *out = c.take();
    freeUserOptionROMReq();
    return rc;
  }
  std::string vpd_text(SDMDevice* d, std::uint32_t code, const char* keyword) {
    Bytes v = region(d, code);
    char text[64] = "";
    getVpdTagField(keyword, v.data(), static_cast<int>(v.size()), text, sizeof text);
    return text;
  }
  std::uint64_t seconds() { return clock_.monotonic_ms() / 1000; }
  void every_region_written();
  void edc_skipped();
  void refused_files_write_nothing();
  void defaults_that_break_the_boot_code();
  void blank_vpd_repaired();
  void fc_vpd_keywords();
  void kept_regions_read_under_the_adapters_lock();
  void write_failed_part_way();

  zv::VirtualClock clock_;
  static inline int states_ = 0;
  fx::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("state" + std::to_string(++states_))};
};

fx::IltFile ebbard_file() { return fx::family_file(fx::ChipFamily::Ebbard); }

// The component of an entry as the file holds it.
Bytes component(const Bytes& file, std::uint16_t type) {
  const auto n = static_cast<std::uint32_t>(file.size());
  for (int i = 0;; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(file.data(), n, i);
    if (r == nullptr) return {};
    if (r->regionType != type) continue;
    const std::uint32_t off = HLPR_GetDoubleWord(r->offsetLo, r->offsetHi);
    const std::uint32_t len = HLPR_GetDoubleWord(r->sizeLo, r->sizeHi);
    return Bytes(file.begin() + off, file.begin() + off + len);
  }
}

void EbbardUpdate::every_region_written() {
  SDMDevice* d = listed(kEdcBoard0);
  ASSERT_NE(d, nullptr);
  const Bytes file_bytes = ebbard_file().bytes();
  const std::string path = file("ebbard.bin", file_bytes);
  const Bytes before = whole(d);
  const auto where = places(d);
  ASSERT_EQ(where.count(0x2C), 1u) << "the NIC VPDs are on the board";
  const Bytes old_boot = region(d, 0x07);
  const std::uint64_t start = seconds();
  std::string out;
  ASSERT_EQ(update(d, path, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Validating Flash Image File... "));
  EXPECT_THAT(out, HasSubstr("\nSuccess\nUpdating Flash on HBA port(s)"));
  EXPECT_THAT(out, HasSubstr("Updating Flash on HBA port(s) - ZV8242E. Please wait..."));
  EXPECT_THAT(out, HasSubstr("Flash update complete. Changes have been saved to all ports of this HBA."));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Unable to update VPD version")));
  // Progress in the fixed order.
  std::size_t at = 0;
  for (const char* step : {"NIC Boot Code", "NIC MPI Config Parameters", "NIC EDC FW", "NIC MPI FW", "FCoE Boot Code",
                           "Adapter FW", "FCoE VPD... Success", "NIC VPD... Success"}) {
    const std::size_t next = out.find(step, at);
    ASSERT_NE(next, std::string::npos) << step << "\n" << out;
    at = next;
  }
  // 1 s after each write, 2 s after the boot code, 10 s more after the MPI
  // firmware, 1 s after the walk.
  EXPECT_GE(seconds() - start, 18u);

  const auto n = static_cast<std::uint32_t>(file_bytes.size());
  const std::uint16_t table = ILT_Header_GetTableLength(file_bytes.data(), n);
  // The table after each boot code is the file's, with the time of the
  // update in its stamp entry.
  Bytes table_bytes(file_bytes.begin(), file_bytes.begin() + table);
  const auto stamp_at = static_cast<std::size_t>(
      reinterpret_cast<const std::uint8_t*>(ILT_Region_GetTimeStampEntry(file_bytes.data(), n)) - file_bytes.data());
  ASSERT_LT(stamp_at + sizeof(ILT_Timestamp_t), table_bytes.size());
  {
    const Bytes nic = region(d, 0x2E);
    const std::size_t table_on_flash = component(file_bytes, 0x2E).size();
    std::copy_n(nic.begin() + static_cast<std::ptrdiff_t>(table_on_flash + stamp_at), sizeof(ILT_Timestamp_t),
                table_bytes.begin() + static_cast<std::ptrdiff_t>(stamp_at));
    ILT_Timestamp_t stamp{};
    std::memcpy(&stamp, table_bytes.data() + stamp_at, sizeof stamp);
    EXPECT_EQ(stamp.originatorID, 0x14) << "stamped by this update";
    // The copy's sum field is cleared: the table is judged by its signature.
    table_bytes[8] = table_bytes[9] = 0;
  }
  Bytes expected = before;
  auto lay = [&](std::uint32_t code, Bytes content, bool with_table) {
    ASSERT_EQ(where.count(code), 1u) << std::hex << code;
    const Region r = where.at(code);
    if (with_table) content.insert(content.end(), table_bytes.begin(), table_bytes.end());
    content.resize(r.size, 0xFF);
    std::copy(content.begin(), content.end(), expected.begin() + r.start);
  };
  lay(0x2E, component(file_bytes, 0x2E), true);
  lay(0x41, component(file_bytes, 0x41), false);
  lay(0x45, component(file_bytes, 0x45), false);
  lay(0x40, component(file_bytes, 0x40), false);
  lay(0x01, component(file_bytes, 0x01), false);
  // The FCoE boot code carries the board's identity and its old BIOS
  // settings.
  Bytes boot = component(file_bytes, 0x07);
  ASSERT_EQ(UpdateAllPciHeaders(boot.data(), static_cast<std::uint32_t>(boot.size()), kMaker, kEdcSubsystem, 0x8001,
                                "ZV8242E"),
            0);
  boot.insert(boot.end(), table_bytes.begin(), table_bytes.end());
  boot.resize(where.at(0x07).size, 0xFF);
  ASSERT_EQ(CorePreserveKXCDefaults(d, old_boot.data(), boot.data(), static_cast<std::uint32_t>(boot.size())), 0);
  lay(0x07, boot, false);
  const Bytes after = whole(d);
  // The VPDs change only in their version keywords: compare them apart.
  for (std::uint32_t code : {0x14u, 0x16u, 0x2Cu, 0x2Du}) {
    const Region r = where.at(code);
    std::copy(after.begin() + r.start, after.begin() + r.start + r.size, expected.begin() + r.start);
  }
  ASSERT_EQ(after.size(), expected.size());
  for (const auto& [code, r] : where) {
    const Bytes got(after.begin() + r.start, after.begin() + r.start + r.size);
    const Bytes want(expected.begin() + r.start, expected.begin() + r.start + r.size);
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    EXPECT_TRUE(got == want) << "region 0x" << std::hex << code << " differs at 0x" << (diff.first - got.begin());
  }
  EXPECT_TRUE(after == expected) << "regions written as expected, the rest untouched";

  char version[16] = "";
  ILT_Header_GetImageVersionNoSeparator(file_bytes.data(), n, version);
  for (std::uint32_t code : {0x14u, 0x16u, 0x2Cu, 0x2Du}) {
    const Bytes v = region(d, code);
    EXPECT_NE(std::search(v.begin(), v.end(), version, version + 6), v.end()) << std::hex << code << " names " << version;
    EXPECT_EQ(verifyVpdChecksum(v.data(), static_cast<int>(v.size())), 0) << "RV right after the rewrite";
  }
}

void EbbardUpdate::edc_skipped() {
  SDMDevice* d = listed(kPlain);
  ASSERT_NE(d, nullptr);
  const std::string path = file("ebbard.bin", ebbard_file().bytes());
  const Bytes edc = region(d, 0x45);
  std::string out;
  ASSERT_EQ(update(d, path, &out), 0) << out;
  EXPECT_THAT(out, ::testing::Not(HasSubstr("EDC")));
  EXPECT_EQ(region(d, 0x45), edc);
  EXPECT_NE(region(d, 0x40), Bytes{}) << "the regions after it are written";
  EXPECT_THAT(out, HasSubstr("Updating Flash on HBA instance"));
  EXPECT_THAT(out, HasSubstr("Flash update complete. Changes have been saved to all ports of this HBA."));
}

// Files refused before any write: the flash stays byte for byte.
void EbbardUpdate::refused_files_write_nothing() {
  SDMDevice* d = listed(kEdcBoard0);
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* what;
    fx::IltFile file;
    int status;
    const char* message;
    const char* region = "all";
  };
  fx::IltFile other_card = ebbard_file();
  for (auto& l : other_card.lists)
    for (auto& e : l.entries) e.device = 0x2532;
  fx::IltFile too_long = ebbard_file();
  for (auto& c : too_long.components)
    if (c.region_type == 0x41) c.data.resize(0x2001, 0x11);
  fx::IltFile past_end = ebbard_file();
  past_end.components.back().size = 0x7FFFFF;
  fx::FamilyFileOptions in_identity;
  in_identity.bios_pcir_at = 0x40;
  fx::IltFile broken_by_rewrite = ebbard_file();
  zvfutest::chains_the_rewrite_breaks(broken_by_rewrite);
  const Case cases[] = {
      // The boot code's rewrite for the board would break its chain.
      {"a BIOS data structure where the identity is written", fx::family_file(fx::ChipFamily::Ebbard, in_identity), 453,
       "Failed to modify multiboot image file"},
      {"a chain the rewrite leaves unwalkable", broken_by_rewrite, 453, "Failed to modify multiboot image file"},
      {"no card type for the board", other_card, 451, "Selected flash image file does not match with current adapter"},
      {"a component longer than its region", too_long, 452,
       "Selected flash image file does not match with current adapter"},
      {"an entry past the file end", past_end, 507, "Invalid flash image (Wrong flash component)!"},
      {"a request for one region", ebbard_file(), 34, "Not all regions updated (0 of 6)", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = whole(d);
    const std::string path = file("refused.bin", c.file.bytes());
    std::string out;
    EXPECT_EQ(update(d, path, &out, c.region), c.status) << out;
    EXPECT_THAT(out, HasSubstr(c.message));
    EXPECT_TRUE(whole(d) == before);
  }
}

// New boot code whose settings block lies over its BIOS image's data
// structure: the board's settings, carried over, would leave a chain nothing
// walks. They are carried before the first write, so the file is refused
// with the NIC regions that come before the boot code unwritten too.
void EbbardUpdate::defaults_that_break_the_boot_code() {
  SDMDevice* d = listed(kEdcBoard0);
  ASSERT_NE(d, nullptr);
  fx::IltFile f = ebbard_file();
  zvfutest::settings_over_data_structure(f);
  const Bytes before = whole(d);
  std::string out;
  EXPECT_EQ(update(d, file("defaults.bin", f.bytes()), &out), 458) << out;
  EXPECT_THAT(out, HasSubstr("Unable to preserve BIOS default area of HBA (Instance "));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Updating Adapter")));
  EXPECT_THAT(out, ::testing::Not(HasSubstr(kPartImage))) << "nothing was written";
  EXPECT_TRUE(whole(d) == before);
}

// The driver fails the third region write once two are on flash: the update
// stops there and says the board may hold part of the new image.
void EbbardUpdate::write_failed_part_way() {
  SDMDevice* d = listed(kEdcBoard0);
  ASSERT_NE(d, nullptr);
  const Bytes firmware = region(d, 0x01);
  zvsim::Faults::set(zvsim::Channel::fc, 22, {0, 6, {}, 2});
  std::string out;
  EXPECT_EQ(update(d, file("partway.bin", ebbard_file().bytes()), &out), 457) << out;
  zvsim::Faults::reset();
  EXPECT_THAT(out, HasSubstr("NIC MPI Config Parameters... Success"));
  EXPECT_THAT(out, HasSubstr("NIC EDC FW... Failed"));
  EXPECT_THAT(out, HasSubstr("Flash update failed on this HBA (Instance "));
  EXPECT_THAT(out, HasSubstr(kPartImage));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("NIC MPI FW...")));
  EXPECT_TRUE(region(d, 0x01) == firmware) << "nothing after the failed write";
}

// The Fibre Channel library refreshes its own VPD after a boot-code write
// and fails that write on a blank one; the NIC VPDs show the repair.
void EbbardUpdate::blank_vpd_repaired() {
  SDMDevice* d = listed(kEdcBoard0);
  ASSERT_NE(d, nullptr);
  Bytes blank = region(d, 0x2C);
  std::fill(blank.begin(), blank.end(), 0xFF);
  ASSERT_EQ(AppUpdateOptionRomEx2(d, blank.data(), 0x2C, static_cast<std::uint32_t>(blank.size()), 0), SDMGT_NONE);
  fx::IltFile next = ebbard_file();
  next.image_version = {9, 8, 7};
  const std::string path = file("ebbard.bin", next.bytes());
  std::string out;
  ASSERT_EQ(update(d, path, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("NIC VPD... Success"));
  const Bytes vpd0 = region(d, 0x2C);
  EXPECT_EQ(vpd0, region(d, 0x2D)) << "VPD 1 updated and copied over VPD 0";
  EXPECT_EQ(IsBlankVpd(vpd0.data(), static_cast<int>(vpd0.size())), 0);
  const std::string version = "090807";
  EXPECT_NE(std::search(vpd0.begin(), vpd0.end(), version.begin(), version.end()), vpd0.end());
}

// The keyword text of a VPD, "" when it has none.
std::string keyword(const Bytes& vpd, const std::string& name) {
  const auto parsed = fx::VpdImage::parse(vpd);
  if (!parsed) return "<unparsed>";
  for (const fx::VpdKeyword& k : parsed->read_only)
    if (k.name == name) return std::string(k.value.begin(), std::find(k.value.begin(), k.value.end(), 0));
  return "";
}

// One Fibre Channel VPD rewritten from a versions record: which keywords a
// VPD has decides what is written, a VPD that is not one is never written.
void EbbardUpdate::fc_vpd_keywords() {
  SDMDevice* d = listed(kEdcBoard1);
  ASSERT_NE(d, nullptr);
  const std::uint32_t size = static_cast<std::uint32_t>(region(d, 0x16).size());
  using K = fx::VpdKeyword;
  const std::string room(11, ' ');
  auto vpd = [&](std::vector<K> keys) {
    fx::VpdImage im;
    im.id = "ZV8242E";
    im.read_only = std::move(keys);
    im.size = size;
    return im.bytes();
  };
  MultibootVersions v{};
  v.NewEFIVersionMajor = 4, v.NewEFIVersionMinor = 32;
  v.NewRiscFwVersionMajor = 100, v.NewRiscFwVersionMinor = 2, v.NewRiscFwVersionSubMinor = 3;
  v.NewBiosVersionMajor = 3, v.NewBiosVersionMinor = 16;
  v.NewFCodeVersionMajor = 1, v.NewFCodeVersionMinor = 5;
  v.NewMultibootVersionMajor = 5, v.NewMultibootVersionMinor = 6, v.NewMultibootVersionSubMinor = 7;
  struct Case {
    const char* what;
    Bytes before;
    std::uint32_t code;
    int status;
    std::map<std::string, std::string> after;  // keyword texts, when written
  };
  const Case cases[] = {
      {"every keyword", vpd({K::text("V1", room), K::text("V3", room), K::text("V4", room), K::text("V5", room),
                             K::text("RM", room)}),
       0x16, 0,
       {{"V1", "04.32"}, {"V3", "100.002.003"}, {"V4", "03.16"}, {"V5", "01.05"}, {"RM", "050607"}}},
      {"no RM: the image version in V9", vpd({K::text("V9", room)}), 0x16, 0, {{"V9", "050607"}}},
      {"no version keyword", vpd({K::text("PN", "ZV8242E-01")}), 0x16, VPD_STATUS_NOT_FOUND, {}},
      {"blank", Bytes(size, 0xFF), 0x16, 166, {}},
      {"no start tag", Bytes(size, 0x12), 0x16, 161, {}},
      {"not a VPD region", vpd({K::text("RM", room)}), 0x82, 36, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes before = c.before;
    ASSERT_EQ(AppUpdateOptionRomEx2(d, before.data(), 0x16, size, 0), SDMGT_NONE);
    Bytes saved(size, 0);
    EXPECT_EQ(UpdateFCVpdRegion(d, &v, c.code, size, saved.data(), 0), c.status);
    const Bytes after = region(d, 0x16);
    if (c.after.empty()) {
      EXPECT_EQ(after, c.before) << "not written";
      continue;
    }
    EXPECT_EQ(saved, after) << "the saved copy is what was written";
    EXPECT_TRUE(fx::VpdImage::checksum_ok(after));
    for (const auto& [name, text] : c.after) EXPECT_EQ(keyword(after, name).substr(0, text.size()), text) << name;
  }
}

// What the update keeps of the board (the FCoE boot code's BIOS settings,
// both FC and both NIC VPDs) is read under the adapter's lock, held to the
// last write: with another process holding it, the update waits before it
// reads any of them, then runs whole.
void EbbardUpdate::kept_regions_read_under_the_adapters_lock() {
  SDMDevice* d = listed(kEdcBoard0);
  ASSERT_NE(d, nullptr);
  const std::string path = file("ebbard-locked.bin", ebbard_file().bytes());
  int rc = -1;
  std::string out;
  const enginetest::HeldRun run =
      enginetest::run_with_adapters_held(d, {0x07, 0x14, 0x16, 0x2C, 0x2D}, [&] { rc = update(d, path, &out); });
  EXPECT_TRUE(run.waited) << "updated without the adapter's lock";
  EXPECT_EQ(run.read_first, std::set<std::uint32_t>{}) << "read before the lock";
  EXPECT_EQ(rc, 0) << out;
}

// One host per process: the sections run in turn on it.
TEST_F(EbbardUpdate, UpdatesOfTheConvergedBoards) {
  {
    SCOPED_TRACE("refused files write nothing");
    refused_files_write_nothing();
  }
  {
    SCOPED_TRACE("boot code the carried defaults would break");
    defaults_that_break_the_boot_code();
  }
  {
    SCOPED_TRACE("every region written in order, versions recorded");
    every_region_written();
  }
  {
    SCOPED_TRACE("EDC skipped where the board takes none");
    edc_skipped();
  }
  {
    SCOPED_TRACE("a blank VPD repaired from its twin");
    blank_vpd_repaired();
  }
  {
    SCOPED_TRACE("the version keywords of one VPD");
    fc_vpd_keywords();
  }
  {
    SCOPED_TRACE("what it keeps read under the adapter's lock");
    kept_regions_read_under_the_adapters_lock();
  }
  {
    SCOPED_TRACE("a write failed part-way through the image");
    write_failed_part_way();
  }
}

}  // namespace
