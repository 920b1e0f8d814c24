// The K7X converged adapters' update from one multi-region file, end to end
// through the per-port option-ROM update on simulated boards: the regions
// written, their order and form, what a refused file or a failed write
// leaves, and the image version kept in the adapter's VPD. The whole flash
// is compared after each run.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "../../flashupdate/chain_fixtures.h"
#include "core/coreutil_flash.h"
#include "optrom/cardtype.h"
#include "optrom/k7x.h"
#include "optrom/pcichain.h"
#include "optrom/vpd.h"
#include "held_adapters.h"
#include "sim_boards.h"
#include "update_hosts.h"
#include "zvsim/faults.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/images_nvram.h"
#include "zvsim/log.h"
#include "zvsim/state.h"

namespace {

using namespace updatetest;
using ::testing::HasSubstr;

// What a failed update says once a write failed or one went through.
constexpr const char* kPartImage = "The flash of this HBA may hold part of the new image.";
// A failure the driver answers a flash write with, which the library does
// not retry.
constexpr std::uint32_t kDriverFailure = 6;

constexpr const char* kRev58a = "21:00:02:5a:1e:91:00:00";
constexpr const char* kRev58b = "21:00:02:5a:1e:91:00:01";
constexpr const char* kRev54 = "21:00:02:5a:1e:92:00:00";
constexpr const char* kNoLoader = "21:00:02:5a:1e:93:00:00";
constexpr const char* kBlankVpd = "21:00:02:5a:1e:94:00:00";
constexpr std::uint16_t kSubsystem = 0x0184;
constexpr std::uint16_t kDevice = 0x8021;
constexpr const char* kModel = "ZV8152";

// A region of the board's flash layout: where it starts and its size.
using Region = zvsim::FlashLayoutRegion;

class K7XUpdate : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
    using fx::Adapter;
    using fx::Function;
    auto fc = [&](const char* id, const char* wwpn, int function, int revision) {
      return Function::fc(id, node_of(wwpn), wwpn)
          .set("nvram_image", nvram_file(std::string(id) + ".nvram", wwn(wwpn), wwn(node_of(wwpn)), kSubsystem))
          .set("chip", fx::Json{{"chip_revision", revision}})
          .function(static_cast<unsigned>(function));
    };
    auto board = [&](const char* serial, const char* pci) {
      Adapter a(serial, kModel);
      a.device(kDevice).subsystem(kSubsystem).pci(pci).set("profile", "k7x");
      return a;
    };
    // A two-port board of revision 0x58, a one-port board of revision 0x54,
    // one whose flash lacks the boot loader region and one with an erased
    // VPD.
    Adapter two = board("ZV91000001", "0000:91:00");
    two.add(fc("a0", kRev58a, 0, 0x58)).add(fc("a1", kRev58b, 1, 0x58));
    Adapter rev54 = board("ZV92000001", "0000:92:00");
    rev54.add(fc("b0", kRev54, 0, 0x54));
    Adapter no_loader = board("ZV93000001", "0000:93:00");
    no_loader.set("omit_regions", fx::Json::array({0x72})).add(fc("c0", kNoLoader, 0, 0x58));
    Adapter blank = board("ZV94000001", "0000:94:00");
    blank.set("vpd_blank", fx::Json::array({0x81})).add(fc("d0", kBlankVpd, 0, 0x58));
    fx::HostDescription d;
    d.add(two).add(rev54).add(no_loader).add(blank);
    d.fc_port("a0", 91).fc_port("a1", 92).fc_port("b0", 93).fc_port("c0", 94).fc_port("d0", 95);
    use(d);
    properties(board_row(kSubsystem, kMaker));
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
  static Bytes whole(SDMDevice* d) { return zvtest::sim_flash(d); }
  static std::map<std::uint32_t, Region> places(SDMDevice* d) { return zvtest::sim_places(d); }
  Bytes region(SDMDevice* d, std::uint32_t code) { return zvtest::sim_region(d, code); }
  std::string file(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  int update(SDMDevice* d, const std::string& path, std::string* out = nullptr, const char* request = "all") {
    EXPECT_EQ(addUserOptionROMRequest(request, path.c_str()), 0);
    Capture c;
    std::uint16_t updated = 0;
    const int rc = updateOptionROMSingleHBA(d, path.c_str(), &updated, 0, 0);
    if (out != nullptr) *out = c.take();
    freeUserOptionROMReq();
    return rc;
  }
  std::uint64_t seconds() { return clock_.monotonic_ms() / 1000; }
  void every_region_written();
  void revision_54();
  void refused_files_write_nothing();
  void walk_failures();
  void vpd_keywords();
  void boot_mode_keeps_the_adapter_up();
  void kept_regions_read_under_the_adapters_lock();

  zv::VirtualClock clock_;
  static inline int states_ = 0;
  fx::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("state" + std::to_string(++states_))};
};

fx::IltFile k7x_file(std::uint16_t revision = 0x58, fx::FamilyFileOptions o = {}) {
  o.chip_revision = revision;
  // The sections as the boards' regions hold them.
  if (o.crbinit_size == 0) o.crbinit_size = 0x4000;
  if (o.bootloader_size == 0) o.bootloader_size = 0x20000;
  if (o.pegtune_size == 0) o.pegtune_size = 0x20000;
  fx::IltFile f = fx::family_file(fx::ChipFamily::K7X, o);
  // The boards' subsystem IDs in the card list.
  for (auto& l : f.lists) l.entries.push_back(fx::IltCardEntry::of(kMaker, kSubsystem));
  return f;
}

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

// The keyword text of a VPD, "" when it has none.
std::string keyword(const Bytes& vpd, const std::string& name) {
  const auto parsed = fx::VpdImage::parse(vpd);
  if (!parsed) return "<unparsed>";
  for (const fx::VpdKeyword& k : parsed->read_only)
    if (k.name == name) return std::string(k.value.begin(), std::find(k.value.begin(), k.value.end(), 0));
  return "";
}

// The flash the update should leave: each written region holds its
// component (boot code fitted to the board, the stamped table after it),
// the rest of the region 0xFF; the VPD is compared apart.
struct Expected {
  Bytes flash;
  Bytes table;
};

void K7XUpdate::every_region_written() {
  SDMDevice* d = listed(kRev58a);
  ASSERT_NE(d, nullptr);
  const Bytes file_bytes = k7x_file().bytes();
  const std::string path = file("k7x.bin", file_bytes);
  const Bytes before = whole(d);
  const auto where = places(d);
  ASSERT_EQ(where.count(0x97), 1u);
  ASSERT_EQ(where.count(0x74), 0u);
  const Bytes old_boot = region(d, 0x07);
  const std::uint64_t start = seconds();
  std::string out;
  ASSERT_EQ(update(d, path, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Validating Flash Image File... "));
  EXPECT_THAT(out, HasSubstr("Updating Flash on HBA port(s) - ZV8152"));
  // The board's first port boots from SAN in iSCSI mode 1 (region 0x65), so
  // the update is announced for every port of the adapter.
  EXPECT_THAT(out, HasSubstr("Flash update complete. Changes have been saved to all ports of this HBA."));
  std::size_t at = 0;
  for (const char* step : {"FCoE Boot Code... Success", "iSCSI Boot Code... Success", "NIC Boot Code... Success",
                           "CRBInit... Success", "BootLoader... Success", "PEGTune ... Success", "Adapter FW... Success",
                           "Adapter VPD... Success"}) {
    const std::size_t next = out.find(step, at);
    ASSERT_NE(next, std::string::npos) << step << "\n" << out;
    at = next;
  }
  // 5 s after each of the seven writes and after the walk; the second port
  // of the board runs the same flow again.
  EXPECT_GE(seconds() - start, 40u);

  const auto n = static_cast<std::uint32_t>(file_bytes.size());
  const std::uint16_t table_length = ILT_Header_GetTableLength(file_bytes.data(), n);
  Bytes table(file_bytes.begin(), file_bytes.begin() + table_length);
  // The stamp of this update as the NIC boot code region carries it.
  {
    const Bytes nic = region(d, 0x2E);
    const std::size_t after_code = component(file_bytes, 0x2E).size();
    std::copy_n(nic.begin() + static_cast<std::ptrdiff_t>(after_code), table_length, table.begin());
    const auto stamp_at = static_cast<std::size_t>(
        reinterpret_cast<const std::uint8_t*>(ILT_Region_GetTimeStampEntry(file_bytes.data(), n)) -
        file_bytes.data());
    ILT_Timestamp_t stamp{};
    std::memcpy(&stamp, table.data() + stamp_at, sizeof stamp);
    EXPECT_EQ(stamp.originatorID, 0x14) << "stamped by this update";
    // Apart from the stamp and its sum, the file's table.
    Bytes same = table;
    Bytes want(file_bytes.begin(), file_bytes.begin() + table_length);
    std::copy_n(want.begin() + static_cast<std::ptrdiff_t>(stamp_at), sizeof stamp,
                same.begin() + static_cast<std::ptrdiff_t>(stamp_at));
    same[8] = want[8];
    same[9] = want[9];
    EXPECT_TRUE(same == want);
  }
  Bytes expected = before;
  auto lay = [&](std::uint32_t code, Bytes content, bool with_table) {
    ASSERT_EQ(where.count(code), 1u) << std::hex << code;
    const Region r = where.at(code);
    if (with_table) content.insert(content.end(), table.begin(), table.end());
    content.resize(r.size, 0xFF);
    std::copy(content.begin(), content.end(), expected.begin() + r.start);
  };
  lay(0x2E, component(file_bytes, 0x2E), true);
  lay(0x70, component(file_bytes, 0x70), false);
  lay(0x72, component(file_bytes, 0x72), false);
  lay(0x73, component(file_bytes, 0x73), false);
  lay(0x97, component(file_bytes, 0x97), false);
  Bytes iscsi = component(file_bytes, 0x4F);
  ASSERT_EQ(UpdateiSCSIPciHeaders(iscsi.data(), static_cast<std::uint32_t>(iscsi.size()), kMaker, kSubsystem, 0x8022,
                                  kModel),
            0);
  lay(0x4F, iscsi, true);
  // The FCoE boot code carries the board's identity and its old BIOS
  // settings.
  Bytes boot = component(file_bytes, 0x07);
  ASSERT_EQ(UpdateAllPciHeaders(boot.data(), static_cast<std::uint32_t>(boot.size()), kMaker, kSubsystem, 0x8021,
                                kModel),
            0);
  boot.insert(boot.end(), table.begin(), table.end());
  boot.resize(where.at(0x07).size, 0xFF);
  ASSERT_EQ(CorePreserveKXCDefaults(d, old_boot.data(), boot.data(), static_cast<std::uint32_t>(boot.size())), 0);
  lay(0x07, boot, false);
  const Bytes after = whole(d);
  {
    const Region r = where.at(0x81);
    std::copy(after.begin() + r.start, after.begin() + r.start + r.size, expected.begin() + r.start);
  }
  for (const auto& [code, r] : where) {
    const Bytes got(after.begin() + r.start, after.begin() + r.start + r.size);
    const Bytes want(expected.begin() + r.start, expected.begin() + r.start + r.size);
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    EXPECT_TRUE(got == want) << "region 0x" << std::hex << code << " differs at 0x" << (diff.first - got.begin());
  }
  EXPECT_TRUE(after == expected) << "regions written as expected, the rest untouched";

  // The VPD names the image's version, its checksum right; the rest kept.
  const Bytes vpd = region(d, 0x81);
  const Bytes old_vpd(before.begin() + where.at(0x81).start,
                      before.begin() + where.at(0x81).start + where.at(0x81).size);
  EXPECT_EQ(keyword(vpd, "RM"), "050607");
  EXPECT_TRUE(fx::VpdImage::checksum_ok(vpd));
  for (const char* kept : {"PN", "SN", "V1", "V3", "V4", "V5"}) EXPECT_EQ(keyword(vpd, kept), keyword(old_vpd, kept)) << kept;
}

void K7XUpdate::revision_54() {
  SDMDevice* d = listed(kRev54);
  ASSERT_NE(d, nullptr);
  const auto where = places(d);
  ASSERT_EQ(where.count(0x74), 1u) << "the firmware region of revision 0x54";
  ASSERT_EQ(where.count(0x97), 0u);
  const Bytes file_bytes = k7x_file(0x54).bytes();
  std::string out;
  ASSERT_EQ(update(d, file("k7x54.bin", file_bytes), &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Updating Flash on HBA instance"));
  EXPECT_THAT(out, HasSubstr("Flash update complete. Changes have been saved to all ports of this HBA."));
  Bytes fw = component(file_bytes, 0x74);
  fw.resize(where.at(0x74).size, 0xFF);
  EXPECT_TRUE(region(d, 0x74) == fw);
}

// Files refused before any write: the flash stays byte for byte.
void K7XUpdate::refused_files_write_nothing() {
  SDMDevice* d = listed(kRev58a);
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* what;
    fx::IltFile file;
    int status;
    const char* message;
    const char* request = "all";
  };
  fx::IltFile other_card = fx::family_file(fx::ChipFamily::K7X);
  for (auto& l : other_card.lists)
    for (auto& e : l.entries) e.device = 0x2532;
  fx::IltFile too_long = k7x_file();
  for (auto& c : too_long.components)
    if (c.region_type == 0x70) c.data.resize(0x4100, 0x11);
  // 0x20000-byte chains: the iSCSI boot code fills its region, leaving no
  // room for the table.
  fx::FamilyFileOptions long_boot;
  long_boot.boot_blocks = 128;
  const fx::IltFile boot_too_long = k7x_file(0x58, long_boot);
  fx::FamilyFileOptions region_fw;
  region_fw.firmware_size = 0x10000;
  fx::IltFile fw_too_long = k7x_file(0x58, region_fw);
  for (auto& c : fw_too_long.components)
    if (c.region_type == 0x97) c.data.resize(0x10100, 0x22);
  fx::IltFile past_end = k7x_file();
  past_end.components.back().size = 0x7FFFFF;
  // The board's settings, carried over, would land on the BIOS image's data
  // structure; the boot code is the first region written.
  fx::IltFile settings_over_data = k7x_file();
  zvfutest::settings_over_data_structure(settings_over_data);
  const Case cases[] = {
      {"no card type for the board", other_card, 451, "Selected flash image file does not match with current adapter"},
      {"boot code the carried defaults would break", settings_over_data, 34,
       "Unable to preserve BIOS default area of HBA (Instance "},
      {"a section longer than its region", too_long, 34, "Incompatible flash image (Region size mismatched)!"},
      {"boot code whose table does not fit", boot_too_long, 34, "Incompatible flash image (Region size mismatched)!"},
      {"firmware cut short", fw_too_long, 34, "Incompatible flash image (Region size mismatched)!"},
      {"an entry past the file end", past_end, 507, "Invalid flash image (Wrong flash component)!"},
      {"a request for one region", k7x_file(), 34, "Not all regions updated (0 of 7)", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = whole(d);
    std::string out;
    EXPECT_EQ(update(d, file("refused.bin", c.file.bytes()), &out, c.request), c.status) << out;
    EXPECT_THAT(out, HasSubstr(c.message));
    EXPECT_THAT(out, ::testing::Not(HasSubstr(kPartImage))) << "nothing was written";
    EXPECT_TRUE(whole(d) == before);
  }
  // Firmware whose bytes past the region are erased loses nothing: written.
  fx::IltFile erased_tail = k7x_file(0x58, region_fw);
  for (auto& c : erased_tail.components)
    if (c.region_type == 0x97) c.data.resize(0x10100, 0xFF);
  std::string out;
  EXPECT_EQ(update(d, file("tail.bin", erased_tail.bytes()), &out), 0) << out;
}

// Failures in the walk: regions written before stay, none after.
void K7XUpdate::walk_failures() {
  {
    SCOPED_TRACE("two CRBInit entries: refused before any write");
    SDMDevice* d = listed(kRev58a);
    fx::IltFile two = k7x_file();
    for (const auto& c : fx::IltFile(two).components)
      if (c.region_type == 0x70) two.components.push_back(c);
    const Bytes before = whole(d);
    zvsim::DriverLog::clear();
    std::string out;
    EXPECT_EQ(update(d, file("two.bin", two.bytes()), &out), 34) << out;
    EXPECT_THAT(out, HasSubstr("Failed\nUnable to complete flash update on HBA Instance " +
                               std::to_string(d->DeviceNumber) +
                               ". Region 0x70 has more than one image in the file for this adapter!"));
    EXPECT_THAT(out, ::testing::Not(HasSubstr(kPartImage)));
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash()) EXPECT_FALSE(c.write) << "nothing written";
    EXPECT_TRUE(whole(d) == before);
  }
  {
    SCOPED_TRACE("a failing third write");
    SDMDevice* d = listed(kRev58a);
    const Bytes file_bytes = k7x_file().bytes();
    const auto where = places(d);
    zvsim::DriverLog::clear();
    zvsim::Faults::set(zvsim::Channel::fc, 22, {0, 6, {}, 2});
    std::string out;
    EXPECT_EQ(update(d, file("third.bin", file_bytes), &out), 34) << out;
    zvsim::Faults::reset();
    EXPECT_THAT(out, HasSubstr("NIC Boot Code... Failed"));
    EXPECT_THAT(out, HasSubstr(std::string("Not all regions updated (2 of 7). ") + kPartImage));
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash())
      for (std::uint32_t code : {0x70u, 0x72u, 0x73u, 0x97u, 0x81u})
        EXPECT_FALSE(c.write && c.start == where.at(code).start) << std::hex << code << " written after the failure";
  }
  {
    // The driver fails the CRBInit write once three regions are on flash:
    // the board holds part of the new image, and the failure says so.
    SCOPED_TRACE("a write the driver fails part-way through the image");
    SDMDevice* d = listed(kRev58a);
    // A CRBInit other than the one on flash: only a write that changes a
    // region's bytes meets the fault.
    fx::IltFile f = k7x_file();
    for (auto& c : f.components)
      if (c.region_type == 0x70) c.data.back() = static_cast<std::uint8_t>(c.data.back() ^ 0x5A);
    const Bytes file_bytes = f.bytes();
    const Bytes crbinit = region(d, 0x70);
    zvsim::Faults::set(zvsim::Request::flash_write(0x70), {.status = kDriverFailure});
    std::string out;
    EXPECT_EQ(update(d, file("partway.bin", file_bytes), &out), 34) << out;
    EXPECT_GE(zvsim::Faults::calls(zvsim::Request::flash_write(0x70)), 1u) << "the fault met the write";
    zvsim::Faults::reset();
    EXPECT_THAT(out, HasSubstr("CRBInit... Failed"));
    EXPECT_THAT(out, HasSubstr(std::string("Not all regions updated (3 of 7). ") + kPartImage));
    EXPECT_TRUE(region(d, 0x70) == crbinit) << "the failed chunk is not written";
  }
  {
    SCOPED_TRACE("a board without the boot loader region: refused before any write");
    SDMDevice* d = listed(kNoLoader);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(places(d).count(0x72), 0u);
    const Bytes before = whole(d);
    std::string out;
    EXPECT_EQ(update(d, file("k7x.bin", k7x_file().bytes()), &out), 34) << out;
    EXPECT_THAT(out, HasSubstr("Region 0x72 is not in the adapter's flash layout!"));
    EXPECT_THAT(out, ::testing::Not(HasSubstr("Updating Adapter")));
    EXPECT_TRUE(whole(d) == before);
  }
  {
    SCOPED_TRACE("a failing VPD step still succeeds and says so");
    SDMDevice* d = listed(kBlankVpd);
    ASSERT_NE(d, nullptr);
    const Bytes vpd = region(d, 0x81);
    ASSERT_TRUE(std::all_of(vpd.begin(), vpd.end(), [](std::uint8_t b) { return b == 0xFF; }));
    std::string out;
    EXPECT_EQ(update(d, file("k7x.bin", k7x_file().bytes()), &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Adapter VPD... Unsuccessful"));
    EXPECT_THAT(out, HasSubstr("Flash update complete on HBA instance"));
    EXPECT_THAT(out, HasSubstr("(Unable to update VPD version)."));
    EXPECT_TRUE(region(d, 0x81) == vpd) << "a blank VPD is never written";
  }
}

// The version keywords of the adapter's VPD from a versions record: which
// keywords a VPD has decides what is written; what is no VPD is never
// written.
void K7XUpdate::vpd_keywords() {
  SDMDevice* d = listed(kRev58b);
  ASSERT_NE(d, nullptr);
  const auto size = static_cast<std::uint32_t>(places(d).at(0x81).size);
  using K = fx::VpdKeyword;
  const std::string room(11, ' ');
  auto vpd = [&](std::vector<K> keys) {
    fx::VpdImage im;
    im.id = kModel;
    im.read_only = std::move(keys);
    im.size = size;
    return im.bytes();
  };
  MultibootVersions v{};
  v.NewRiscFwVersionMajor = 100;
  v.NewMultibootVersionMajor = 5, v.NewMultibootVersionMinor = 6, v.NewMultibootVersionSubMinor = 7;
  struct Case {
    const char* what;
    Bytes before;
    std::uint32_t code;
    int status;
    std::map<std::string, std::string> after;  // keyword texts, when written
    bool written = true;
  };
  const Case cases[] = {
      {"RM and VV; the chip family's firmware keyword left alone",
       vpd({K::text("V3", room), K::text("RM", room), K::text("VV", room + room)}),
       0x81,
       0,
       {{"RM", "050607"}, {"VV", "FFV05.06.07"}, {"V3", room}}},
      {"no RM: the image version in V9", vpd({K::text("V9", room)}), 0x81, 0, {{"V9", "050607"}}},
      {"no version keyword: written back unchanged", vpd({K::text("PN", "ZV8152-01")}), 0x81, 0, {{"PN", "ZV8152-01"}}},
      {"blank", Bytes(size, 0xFF), 0x81, 166, {}, false},
      {"no start tag", Bytes(size, 0x12), 0x81, 161, {}, false},
      {"not a VPD region", vpd({K::text("RM", room)}), 0x82, 36, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes before = c.before;
    ASSERT_EQ(AppUpdateOptionRomEx2(d, before.data(), 0x81, size, 0), SDMGT_NONE);
    zvsim::DriverLog::clear();
    Bytes saved(size, 0);
    EXPECT_EQ(UpdateK7XVpdRegion(d, &v, c.code, size, saved.data(), 0), c.status);
    const Bytes after = region(d, 0x81);
    bool wrote = false;
    for (const zvsim::FlashCall& f : zvsim::DriverLog::flash()) wrote = wrote || f.write;
    EXPECT_EQ(wrote, c.written);
    if (!c.written) {
      EXPECT_TRUE(after == c.before);
      continue;
    }
    EXPECT_TRUE(saved == after) << "the saved copy is what was written";
    EXPECT_TRUE(fx::VpdImage::checksum_ok(after));
    for (const auto& [name, text] : c.after) EXPECT_EQ(keyword(after, name).substr(0, text.size()), text) << name;
  }
  {
    Bytes blank(size, 0xFF);
    ASSERT_EQ(AppUpdateOptionRomEx2(d, blank.data(), 0x81, size, 0), SDMGT_NONE);
    EXPECT_EQ(UpdateAndRestoreK7XVPD(d, &v, size, 0), 166);
    EXPECT_EQ(UpdateAndRestoreBirchFcVPD(d, &v, size, 0x81, 0), 0) << "the Birch form counts a blank VPD as done";
  }

  // Reads failing: 18 tries 5 s apart, then 36 and nothing written.
  zvsim::Faults::reset();
  zvsim::Faults::set(zvsim::Channel::fc, 21, {0, 6, {}, 0});
  const std::uint64_t start = seconds();
  EXPECT_EQ(CheckForValidVpdRegion(d, 0x81, size), 36);
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 21), 18u);
  EXPECT_EQ(seconds() - start, 90u);
  zvsim::Faults::reset();
  Bytes good = vpd({K::text("RM", room)});
  ASSERT_EQ(AppUpdateOptionRomEx2(d, good.data(), 0x81, size, 0), SDMGT_NONE);
  EXPECT_EQ(CheckForValidVpdRegion(d, 0x81, size), 0);
}

// The two-port board's iSCSI boot flags (region 0x65) as each case sets
// them, its ports' NVRAM booting from nothing: a port whose mode reads past
// the last one, erased flags included, may boot from SAN: an NVRAM change
// from the command line leaves the adapter running and a flash update leaves
// its images to the next reboot. With both ports at mode 0 the adapter is
// reset.
void K7XUpdate::boot_mode_keeps_the_adapter_up() {
  const std::string image = file("k7x-boot.bin", k7x_file().bytes());
  const fcmodeltest::CommandGates gates(dir_.file("menu.properties"), "ENABLE_UTILITIES=1\n");
  struct Case {
    const char* what;
    std::uint16_t first, second;  // the flags words of ports 1 and 2
    bool resets;
  } const cases[] = {
      {"erased flags", 0xFFFF, 0x0000, false},
      {"erased mode", 0xFF00, 0x0000, false},
      {"a mode past the last", 0x0700, 0x0000, false},
      {"the second port's flags erased", 0x0000, 0xFFFF, false},
      {"neither port boots", 0x0000, 0x0000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rebuild();
    SDMDevice* d = listed(kRev58a);
    ASSERT_NE(d, nullptr);
    Bytes params = region(d, 0x65);
    ASSERT_GE(params.size(), 0x800u);
    for (const auto& [at, flags] : {std::pair{0x3B0u, c.first}, {0x7B0u, c.second}}) {
      params[at] = static_cast<std::uint8_t>(flags);
      params[at + 1] = static_cast<std::uint8_t>(flags >> 8);
    }
    ASSERT_EQ(AppUpdateOptionRomEx2(d, params.data(), 0x65, static_cast<std::uint32_t>(params.size()), 0), SDMGT_NONE);
    const std::string instance = std::to_string(d->DeviceNumber);
    {
      // The NVRAM write asks the driver to reset the chip unless it may boot
      // from SAN; a re-read of the flash versions (sub-code 4) is no reset.
      zvsim::DriverLog::clear();
      const auto [rc, out] = enginetest::command_line({"-n", instance, "LR", "5"});
      EXPECT_EQ(rc, 0) << out;
      std::vector<std::uint32_t> resets;
      for (const zvsim::ResetCall& r : zvsim::DriverLog::resets())
        if (r.sub_code != 4) resets.push_back(r.sub_code);
      EXPECT_EQ(resets.empty(), !c.resets) << ::testing::PrintToString(resets) << "\n" << out;
    }
    {
      // The flash update leaves the new images to the next reboot instead.
      const auto [rc, out] = enginetest::command_line({"-b", instance, image});
      EXPECT_EQ(rc, 0) << out;
      EXPECT_EQ(out.find("You must reboot in order for the changes to become effective.") == std::string::npos,
                c.resets)
          << out;
    }
  }
}

// What the update keeps of the board (the FCoE boot code's BIOS settings,
// the VPD) is read under the adapter's lock, held to the last write: with
// another process holding it, the update waits before it reads either,
// then runs whole.
void K7XUpdate::kept_regions_read_under_the_adapters_lock() {
  SDMDevice* d = listed(kRev58a);
  ASSERT_NE(d, nullptr);
  const std::string path = file("k7x-locked.bin", k7x_file().bytes());
  int rc = -1;
  std::string out;
  const enginetest::HeldRun run =
      enginetest::run_with_adapters_held(d, {0x07, 0x81}, [&] { rc = update(d, path, &out); });
  EXPECT_TRUE(run.waited) << "updated without the adapter's lock";
  EXPECT_EQ(run.read_first, std::set<std::uint32_t>{}) << "read before the lock";
  EXPECT_EQ(rc, 0) << out;
}

// One host per process: the sections run in turn on it.
TEST_F(K7XUpdate, UpdatesOfTheK7XBoards) {
  {
    SCOPED_TRACE("refused files write nothing");
    refused_files_write_nothing();
  }
  {
    SCOPED_TRACE("every region written in order, the VPD version kept");
    every_region_written();
  }
  {
    SCOPED_TRACE("revision 0x54 takes its own firmware region");
    revision_54();
  }
  {
    SCOPED_TRACE("failures in the walk");
    walk_failures();
  }
  {
    SCOPED_TRACE("the version keywords of the VPD");
    vpd_keywords();
  }
  {
    SCOPED_TRACE("an unreadable iSCSI boot mode keeps the adapter up");
    boot_mode_keeps_the_adapter_up();
  }
  {
    SCOPED_TRACE("what it keeps read under the adapter's lock");
    kept_regions_read_under_the_adapters_lock();
  }
}

}  // namespace
