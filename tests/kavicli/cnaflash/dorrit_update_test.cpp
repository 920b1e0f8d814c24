// The Dorrit boards' offline and online updates, the active-set display and
// the boot-code repair, end to end through the per-port option-ROM update on
// simulated 27xx boards: which regions are written in which order, what the
// image-status regions say afterwards, and that the set not written (or the
// whole flash, after a refusal) is byte-identical. One host a process: the
// sections run in turn in one test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../flashupdate/chain_fixtures.h"
#include "cli/request.h"
#include "cnaflash/multiboot/activeset.h"
#include "cnaflash/multiboot/dorrit.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "engine_hosts.h"
#include "fc_hosts.h"
#include "held_adapters.h"
#include "optrom/dorrit.h"
#include "optrom/imagestatus.h"
#include "optrom/regionio.h"
#include "optrom/request.h"
#include "sim_boards.h"
#include "zv/clock.h"
#include "xml_recorder.h"
#include "zvsim/faults.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/images_nvram.h"
#include "zvsim/state.h"

namespace {

using namespace cnaflashtest;
using namespace enginetest;
namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<std::uint32_t>;
using ::testing::HasSubstr;
using ::testing::Not;

// What a failed update says once a write failed or one went through.
constexpr const char* kPartImage = "The flash of this HBA may hold part of the new image.";
// A failure the driver answers a flash write with, which the library does
// not retry.
constexpr std::uint32_t kDriverFailure = 6;

constexpr std::uint16_t kSs = 0x0253;
// Boards by their image status: primary active 4/3 (online tests use it),
// secondary active 6/7, both of generation 6 and inactive, an invalid
// secondary, and a second port of the first board.
constexpr const char* kPrimary = "21:00:02:5a:1e:d1:00:00";
constexpr const char* kPrimaryPort2 = "21:00:02:5a:1e:d1:00:01";
constexpr const char* kSecondary = "21:00:02:5a:1e:d2:00:00";
constexpr const char* kEqual = "21:00:02:5a:1e:d3:00:00";
constexpr const char* kInvalid = "21:00:02:5a:1e:d4:00:00";
constexpr const char* kOlder = "21:00:02:5a:1e:d5:00:00";  // a 16/32 Gb board of one image set
constexpr const char* kBlankVpds = "21:00:02:5a:1e:d6:00:00";  // VPDs 0 and 2 erased
constexpr const char* kNoTwin = "21:00:02:5a:1e:d7:00:00";  // primary active, no secondary signature region

// A driver in front of the region writes: it records each write's region
// and reset flag, fails one region's writes, answers "written, reset
// disabled" for another.
struct WriteLog {
  std::vector<std::pair<std::uint32_t, std::uint16_t>> writes;
  std::uint32_t failing_region = 0;
  std::uint32_t not_activated_region = 0;
};
WriteLog g_writes;

SDMGT_STATUS logged_write(int device, std::uint16_t reset, std::uint8_t* buffer, std::uint32_t size,
                          std::uint32_t region) {
  g_writes.writes.emplace_back(region, reset);
  if (region == g_writes.failing_region) return SDMGT_INVALID_PARAMETER;
  const SDMGT_STATUS s = SDUpdateOptionRomEx2(device, reset, buffer, size, region);
  if (s == SDMGT_NONE && region == g_writes.not_activated_region) return SDMGT_UPDATED_NOT_ACTIVATED;
  return s;
}
SDMGT_STATUS logged_write_ex(int device, std::uint16_t reset, std::uint8_t* buffer, std::uint32_t size,
                             std::uint32_t region) {
  g_writes.writes.emplace_back(region, reset);
  return SDUpdateOptionRomEx(device, reset, buffer, size, region);
}
constexpr zv::optrom::SdFlashCalls kLogged{SDGetOptionRomLayout, SDGetOptionRomEx, logged_write_ex, logged_write};

// The same with the primary image-status region unreadable.
SDMGT_STATUS primary_unreadable(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                                std::uint32_t region) {
  if (region == 0x95) return SDMGT_INVALID_PARAMETER;
  return SDGetOptionRomEx(device, port, buffer, size, region);
}
constexpr zv::optrom::SdFlashCalls kPrimaryUnreadable{SDGetOptionRomLayout, primary_unreadable, logged_write_ex,
                                                      logged_write};

// The same with a layout whose filling answer claims more rows than it was
// given room for (and than its counting answer said): it fills only what
// fits, as a driver's second answer may differ from its first.
SDMGT_STATUS more_rows_the_second_time(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  const std::uint32_t room = layout->NoOfRegions;
  const SDMGT_STATUS s = SDGetOptionRomLayout(device, port, layout);
  if (s == SDMGT_NONE) layout->NoOfRegions = room + 200;
  return s;
}
constexpr zv::optrom::SdFlashCalls kMoreRows{more_rows_the_second_time, SDGetOptionRomEx, logged_write_ex,
                                             logged_write};
// The same, its primary image-status region listed under another code.
SDMGT_STATUS more_rows_no_status(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  const std::uint32_t room = layout->NoOfRegions;
  const SDMGT_STATUS s = more_rows_the_second_time(device, port, layout);
  auto* rows = reinterpret_cast<std::uint8_t*>(layout) + 8;
  for (std::uint32_t i = 0; s == SDMGT_NONE && i < room; ++i) {
    SDM_OPT_ROM_REGION r{};
    std::memcpy(&r, rows + 8 * i, sizeof r);
    if (r.Region == 0x95) r.Region = 0xFE;
    std::memcpy(rows + 8 * i, &r, sizeof r);
  }
  return s;
}
constexpr zv::optrom::SdFlashCalls kMoreRowsNoStatus{more_rows_no_status, SDGetOptionRomEx, logged_write_ex,
                                                     logged_write};

// A driver in front of the flash-update session: capability, start answer,
// firmware attributes, end and activation, each recorded.
struct Session {
  std::uint64_t caps = 4;
  SDMGT_STATUS caps_status = SDMGT_NONE;
  SDMGT_STATUS start = SDMGT_NONE;
  SDMGT_STATUS attributes = SDMGT_NONE;
  SDMGT_STATUS activate = SDMGT_NONE;
  bool out_of_memory = false;  // the firmware attributes' turn runs out of memory
  std::vector<std::string> calls;
};
Session g_session;

SDMGT_STATUS session_caps(int, std::uint16_t, std::uint64_t* caps) {
  *caps = g_session.caps;
  return g_session.caps_status;
}
SDMGT_STATUS session_start(int, std::uint16_t, std::int32_t* token) {
  g_session.calls.push_back("start");
  *token = 0x1234;
  return g_session.start;
}
SDMGT_STATUS session_attributes(int, std::uint16_t, std::uint64_t, std::uint32_t outage) {
  g_session.calls.push_back("attributes " + std::to_string(outage));
  if (g_session.out_of_memory) throw std::bad_alloc();
  return g_session.attributes;
}
SDMGT_STATUS session_end(int, std::uint16_t, std::int32_t token) {
  g_session.calls.push_back("end " + std::to_string(token));
  return SDMGT_NONE;
}
SDMGT_STATUS session_activate(int, std::uint16_t) {
  g_session.calls.push_back("activate");
  return g_session.activate;
}
constexpr zv::optrom::SdOnlineCalls kSession{session_caps, session_start, session_attributes, session_end,
                                             session_activate};
// The same with the library's own session, which outlives the process.
constexpr zv::optrom::SdOnlineCalls kLibrarySession{session_caps, SDStartFlashUpdate, session_attributes,
                                                    SDEndFlashUpdate, session_activate};

struct Status {
  bool valid;
  std::uint8_t mask;
  std::uint16_t generation;
};
Status status_of(const Bytes& region) {
  if (region.size() < 16) return {false, 0, 0};
  return {isImageStatusRegionValid(region.data()) != 0, static_cast<std::uint8_t>(region[0] & 1),
          getImageStatusGenerationNumber(region.data())};
}

class DorritUpdate : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
    using fx::Adapter;
    using fx::Function;
    auto fc = [&](const char* id, const char* wwpn, std::uint8_t fn) {
      std::string node = wwpn;
      node[1] = '0';
      return Function::fc(id, node, wwpn)
          .set("nvram_image", nvram_file(std::string(id) + ".nvram", wwn(wwpn), wwn(node), kSs))
          .function(fn);
    };
    auto board = [&](const char* serial, const char* pci, fx::Json primary, fx::Json secondary) {
      Adapter a(serial, "ZV2772");
      a.device(0x2071).subsystem(kSs).pci(pci).set("profile", "27xx");
      a.set("image_status", fx::Json{{"primary", primary}, {"secondary", secondary}});
      return a;
    };
    auto st = [](int mask, int gen) { return fx::Json{{"mask", mask}, {"generation", gen}}; };
    Adapter primary = board("ZVD1000001", "0000:d1:00", st(1, 4), st(0, 3));
    primary.add(fc("d0", kPrimary, 0)).add(fc("d1", kPrimaryPort2, 1));
    Adapter secondary = board("ZVD2000001", "0000:d2:00", st(0, 6), st(1, 7));
    secondary.add(fc("e0", kSecondary, 0));
    Adapter equal = board("ZVD3000001", "0000:d3:00", st(0, 6), st(0, 6));
    equal.add(fc("f0", kEqual, 0));
    Adapter invalid = board("ZVD4000001", "0000:d4:00", st(1, 4), "invalid");
    invalid.add(fc("g0", kInvalid, 0));
    Adapter older("ZVD5000001", "ZV2692");
    older.device(0x2031).subsystem(kSs).pci("0000:d5:00").set("profile", "27xx");
    older.add(fc("h0", kOlder, 0));
    Adapter blank = board("ZVD6000001", "0000:d6:00", st(1, 4), st(0, 3));
    blank.set("vpd_blank", fx::Json::array({0x14, 0xD4})).add(fc("i0", kBlankVpds, 0));
    Adapter no_twin = board("ZVD7000001", "0000:d7:00", st(1, 4), st(0, 3));
    no_twin.set("omit_regions", fx::Json::array({0x9F})).add(fc("j0", kNoTwin, 0));
    fx::HostDescription d;
    d.add(primary).add(secondary).add(equal).add(invalid).add(older).add(blank).add(no_twin);
    d.fc_port("d0", 71).fc_port("d1", 72).fc_port("e0", 73).fc_port("f0", 74).fc_port("g0", 75).fc_port("h0", 76);
    d.fc_port("i0", 77).fc_port("j0", 78);
    use(d);
    properties(board_row(kSs, kMaker));
    rebuild();
    OSSInitCriticalSection();
    bXmlOutPut = 0;
    bMenu = 0;
    bAllHBA = 0;
    // The hypervisor's device-management library offers online activation.
    std::memcpy(saved_type_, g_hostSystemType, sizeof saved_type_);
    std::snprintf(g_hostSystemType, sizeof g_hostSystemType, "%s", "VMkernel");
  }
  void TearDown() override {
    std::memcpy(g_hostSystemType, saved_type_, sizeof saved_type_);
    zv::optrom::set_sd_flash_calls(nullptr);
    zv::optrom::set_sd_online_calls(nullptr);
    zvsim::Faults::reset();
    freeUserOptionROMReq();
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }

  static const zvsim::Adapter& board(SDMDevice* d) { return zvtest::sim_board(d); }
  static Bytes whole(SDMDevice* d) { return zvtest::sim_flash(d); }
  static std::map<std::uint32_t, zvsim::FlashLayoutRegion> places(SDMDevice* d) { return zvtest::sim_places(d); }
  static Bytes cut(SDMDevice* d, const Bytes& all, std::uint32_t code) {
    const auto where = places(d);
    if (where.count(code) == 0) return {};
    const auto& r = where.at(code);
    return Bytes(all.begin() + r.start, all.begin() + r.start + r.size);
  }
  std::string file(const Bytes& bytes) {
    const std::string path = dir_.file("image.bin");
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  // The request the command line records (keyword and file), then the
  // update as the dispatcher runs it through the flash and session calls
  // given: its result, the console text in *out.
  static int run_request(SDMDevice* d, const char* keyword, const std::string& path, std::string* out,
                         const zv::optrom::SdFlashCalls& flash = kLogged,
                         const zv::optrom::SdOnlineCalls& session = kSession, std::uint16_t disable_reset = 0) {
    EXPECT_EQ(addUserOptionROMRequest(keyword, path.c_str()), 0);
    // The reset is left to the user unless the firmware is to be activated.
    if (disable_reset == 0) getUserOptionROMReq()->ActivateFw = 1;
    g_writes.writes.clear();
    zv::optrom::set_sd_flash_calls(&flash);
    zv::optrom::set_sd_online_calls(&session);
    int rc = -1;
    {
      Capture c;
      std::uint16_t updated = 0;
      rc = updateOptionROMSingleHBA(d, path.c_str(), &updated, 0, disable_reset);
      *out = c.take();
    }
    zv::optrom::set_sd_flash_calls(nullptr);
    zv::optrom::set_sd_online_calls(nullptr);
    freeUserOptionROMReq();
    return rc;
  }
  // The update of a whole file; online chooses the online update.
  int update(SDMDevice* d, const Bytes& bytes, std::string* out, bool online, std::uint16_t disable_reset = 0) {
    g_session.calls.clear();
    g_session.caps_status = online ? SDMGT_NONE : SDMGT_COMMAND_NOT_SUPPORTED;
    return run_request(d, "all", file(bytes), out, kLogged, kSession, disable_reset);
  }
  static Codes written() {
    Codes out;
    for (const auto& [code, reset] : g_writes.writes) out.push_back(code);
    return out;
  }
  // The writes up to the first of the memo block: the image and status regions.
  static Codes image_writes() {
    Codes out = written();
    out.erase(std::find(out.begin(), out.end(), 0xDFu), out.end());
    return out;
  }
  // Every region of the board not in changed holds what it held before.
  void untouched_but(SDMDevice* d, const Bytes& before, const std::set<std::uint32_t>& changed) {
    const Bytes after = whole(d);
    for (const auto& [code, r] : places(d)) {
      if (changed.count(code) != 0) continue;
      EXPECT_TRUE(std::equal(before.begin() + r.start, before.begin() + r.start + r.size, after.begin() + r.start))
          << "region 0x" << std::hex << code << " changed";
    }
  }

  void offline();
  void offline_refusals();
  void online();
  void online_failures();
  void active_set();
  void session_across_processes();
  void firmware_only();
  void xml();
  void blank_vpds();
  void repair_refusals();
  void broken_tables();
  void unfilled_sets();
  void session_out_of_memory();
  void layout_rows_beyond_room();
  void kept_regions_read_under_the_adapters_lock();
  void failed_part_way();
  void unusable_vpd();
  void undetermined_active_set();

  zv::VirtualClock clock_;
  char saved_type_[sizeof g_hostSystemType] = {};
  fx::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("state")};
};

// " Regions written: 0x9E, 0x7, ..." as a failed update names them, up to
// the message's next sentence.
std::string format_regions(const Codes& codes) {
  std::string out = "Regions written: ";
  // The failed region is not among them.
  for (std::size_t i = 0; i + 1 < codes.size(); ++i) {
    char hex[16];
    std::snprintf(hex, sizeof hex, i == 0 ? "0x%X" : ", 0x%X", codes[i]);
    out += hex;
  }
  return out + ". ";
}

fx::IltFile dorrit_file() {
  fx::IltFile file = fx::family_file(fx::ChipFamily::Dorrit);
  for (auto& l : file.lists) l.entries.push_back(fx::IltCardEntry::of(kMaker, 0x2071, kMaker, kSs));
  return file;
}

// The regions each set holds apart from the shared ones.
const std::set<std::uint32_t> kPrimarySet{0x9E, 0x07, 0xE1, 0xD3, 0xD1, 0x01};
const std::set<std::uint32_t> kSecondarySet{0x9F, 0x09, 0xE5, 0xD3, 0xD1, 0x02};
const std::set<std::uint32_t> kAfterImages{0x95, 0x96, 0xDF, 0x14, 0x16, 0xD4, 0xD6};

// The progress lines in this order.
void in_order(const std::string& out, std::initializer_list<const char*> steps) {
  std::size_t at = 0;
  for (const char* step : steps) {
    const std::size_t next = out.find(step, at);
    ASSERT_NE(next, std::string::npos) << step << "\n" << out;
    at = next + 1;
  }
}

std::set<std::uint32_t> with(std::set<std::uint32_t> a, const std::set<std::uint32_t>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The offline update makes the primary set active whatever ran before; the
// status regions are written after every region of the set.
void DorritUpdate::offline() {
  struct Case {
    const char* what;
    const char* wwpn;
    bool rewrite;
    Status primary, secondary;
  };
  // Runs after the online section: kPrimary and kEqual now run their
  // primary sets (6/5 and 7/6).
  const Case cases[] = {
      {"primary active", kPrimary, false, {true, 1, 6}, {true, 0, 5}},
      {"primary active after an online update", kEqual, false, {true, 1, 7}, {true, 0, 6}},
      {"secondary active", kSecondary, true, {true, 1, 7}, {true, 0, 6}},
      {"invalid secondary", kInvalid, false, {true, 1, 4}, {false, 0, 0}},
  };
  const Bytes image = dorrit_file().bytes();
  for (const Case& c : cases) {
    SDMDevice* d = listed(c.wwpn);
    ASSERT_NE(d, nullptr) << c.what;
    const Bytes before = whole(d);
    std::string out;
    ASSERT_EQ(update(d, image, &out, false), 0) << c.what << "\n" << out;
    EXPECT_THAT(g_session.calls, ::testing::IsEmpty()) << c.what << ": no session offline";
    Codes want{0x9E, 0x07, 0xE1, 0xD3, 0xD1, 0x01};
    if (c.rewrite) want.insert(want.end(), {0x95, 0x96});
    EXPECT_EQ(image_writes(), want) << c.what;
    const Bytes after = whole(d);
    const Status p = status_of(cut(d, after, 0x95)), s = status_of(cut(d, after, 0x96));
    EXPECT_EQ(p.valid, c.primary.valid) << c.what;
    EXPECT_EQ(p.mask, c.primary.mask) << c.what;
    EXPECT_EQ(p.generation, c.primary.generation) << c.what;
    EXPECT_EQ(s.valid, c.secondary.valid) << c.what;
    if (c.secondary.valid) {
      EXPECT_EQ(s.mask, c.secondary.mask) << c.what;
      EXPECT_EQ(s.generation, c.secondary.generation) << c.what;
    }
    untouched_but(d, before, with(kPrimarySet, kAfterImages));
    // The components land at the start of their erased regions.
    const Bytes signature = cut(d, after, 0x9E);
    EXPECT_TRUE(std::all_of(signature.begin(), signature.begin() + 256, [](std::uint8_t b) { return b == 0x9E; }));
    EXPECT_TRUE(std::all_of(signature.begin() + 256, signature.end(), [](std::uint8_t b) { return b == 0xFF; }));
    // The two-port board gets the ports' form of the message.
    EXPECT_THAT(out, HasSubstr(c.wwpn == kPrimary ? "Flash update complete. Changes have been saved to the HBA port(s)."
                                                  : "Flash update complete. Changes have been saved to all ports of "
                                                    "this HBA."))
        << c.what;
  }
  EXPECT_TRUE(kSecondarySet.count(0x66) == 0) << "the trunking PEP firmware is combined, not written";
}

void DorritUpdate::offline_refusals() {
  SDMDevice* d = listed(kSecondary);
  ASSERT_NE(d, nullptr);
  std::string out;
  // A failing signature write: nothing further, the status regions as they were.
  {
    const Bytes before = whole(d);
    g_writes.failing_region = 0x9E;
    EXPECT_EQ(update(d, dorrit_file().bytes(), &out, false), 510);
    g_writes.failing_region = 0;
    EXPECT_EQ(written(), Codes{0x9E});
    EXPECT_THAT(out, HasSubstr("Updating Adapter Signature... Failed"));
    EXPECT_THAT(out, HasSubstr("Flash update failed on this HBA (Instance"));
    EXPECT_TRUE(whole(d) == before) << "a refused update leaves the flash byte-identical";
  }
  // The primary header broken while the secondary set is the active one:
  // the primary set written would never run, so nothing is written.
  {
    const std::uint32_t primary = places(d).at(0x95).start, secondary = places(d).at(0x96).start;
    const Bytes kept_primary = zvsim::read_flash(board(d), primary, 16);
    const Bytes kept_secondary = zvsim::read_flash(board(d), secondary, 16);
    ASSERT_EQ(status_of(kept_primary).mask, 1) << "the primary set runs after the offline updates";
    Bytes broken = kept_primary;
    broken[12] ^= 0xFF;  // the signature
    // The active header as the secondary set's, the primary one broken.
    zvsim::write_flash(board(d), secondary, kept_primary);
    zvsim::write_flash(board(d), primary, broken);
    const Bytes before = whole(d);
    ASSERT_TRUE(status_of(cut(d, before, 0x96)).valid);
    EXPECT_EQ(update(d, dorrit_file().bytes(), &out, false), 36) << out;
    EXPECT_THAT(out, HasSubstr("Unable to determin which region is active!"));
    EXPECT_THAT(out, Not(HasSubstr("Flash update complete")));
    EXPECT_THAT(written(), ::testing::IsEmpty());
    EXPECT_TRUE(whole(d) == before) << "a refused update leaves the flash byte-identical";
    zvsim::write_flash(board(d), primary, kept_primary);
    zvsim::write_flash(board(d), secondary, kept_secondary);
  }
  struct Case {
    const char* what;
    fx::IltFile file;
    int result;
    const char* message;
  };
  fx::IltFile v3 = dorrit_file();
  v3.version = 3;
  fx::FamilyFileOptions big;
  big.oversize = 0x9E;
  big.oversize_bytes = 0x2000;
  fx::IltFile oversize = fx::family_file(fx::ChipFamily::Dorrit, big);
  for (auto& l : oversize.lists) l.entries.push_back(fx::IltCardEntry::of(kMaker, 0x2071, kMaker, kSs));
  fx::IltFile stranger = fx::family_file(fx::ChipFamily::Dorrit);
  const Case cases[] = {
      {"table version 3", v3, 506, "Incompatible flash image (Unknown flash layout table version)!"},
      {"entry larger than its region", oversize, 34, "Incompatible flash image (Region size mismatched)!"},
      {"no card entry for the board", stranger, 34, "Incorrect multiboot image for adapter instance"},
  };
  for (const Case& c : cases) {
    const Bytes before = whole(d);
    EXPECT_EQ(update(d, c.file.bytes(), &out, false), c.result) << c.what << "\n" << out;
    in_order(out, {"Validating Flash Image File... ", "Failed", c.message});
    EXPECT_THAT(out, HasSubstr(c.message)) << c.what;
    EXPECT_THAT(written(), ::testing::IsEmpty()) << c.what;
    EXPECT_TRUE(whole(d) == before) << c.what;
  }
  // Boot code whose settings block covers its BIOS data structure, on a board
  // that keeps its settings in its boot code: carried over, they would leave
  // a chain nothing walks. They are carried before the first write: the
  // signature that comes first is not written either.
  {
    const zvsim::FlashLayoutRegion boot = places(d).at(0x07);
    const Bytes settings = zvfutest::current_settings_block();
    const Bytes kept = zvsim::read_flash(board(d), boot.start + 0x2000, settings.size());
    zvsim::write_flash(board(d), boot.start + 0x2000, settings);
    fx::IltFile f = dorrit_file();
    zvfutest::settings_over_data_structure(f);
    const Bytes before = whole(d);
    EXPECT_EQ(update(d, f.bytes(), &out, false), 458) << out;
    in_order(out, {"Validating Flash Image File... ", "Failed",
                   "Unable to preserve BIOS default area of HBA (Instance "});
    EXPECT_THAT(out, Not(HasSubstr("Updating Adapter")));
    EXPECT_THAT(written(), ::testing::IsEmpty());
    EXPECT_TRUE(whole(d) == before) << "a refused update leaves the flash byte-identical";
    zvsim::write_flash(board(d), boot.start + 0x2000, kept);
  }
  // Two entries of one type: the region written twice, the later last.
  {
    fx::FamilyFileOptions twice;
    twice.twice = 0xD3;
    fx::IltFile f = fx::family_file(fx::ChipFamily::Dorrit, twice);
    for (auto& l : f.lists) l.entries.push_back(fx::IltCardEntry::of(kMaker, 0x2071, kMaker, kSs));
    EXPECT_EQ(update(d, f.bytes(), &out, false), 0) << out;
    EXPECT_EQ(image_writes(), (Codes{0x9E, 0x07, 0xE1, 0xD3, 0xD3, 0xD1, 0x01}));
  }
  // A VPD that fails is reported though the ones after it succeed.
  g_writes.failing_region = 0x14;
  EXPECT_EQ(update(d, dorrit_file().bytes(), &out, false), 0) << out;
  g_writes.failing_region = 0;
  in_order(out, {"Updating Adapter FC VPD 0... Unsuccessful", "Updating Adapter FC VPD 1... Success",
                 "(Unable to update VPD version)."});
  // The firmware written with the reset left to the user: still a success,
  // the VPDs still refreshed, the reboot text.
  g_writes.not_activated_region = 0x01;
  EXPECT_EQ(update(d, dorrit_file().bytes(), &out, false), 0) << out;
  g_writes.not_activated_region = 0;
  EXPECT_THAT(written(), ::testing::Contains(0x14u));
  EXPECT_THAT(out, HasSubstr("You must reboot in order for the changes to become effective."));
}

// The online update writes the set not running, then its status region,
// then the other, and activates.
void DorritUpdate::online() {
  struct Case {
    const char* what;
    const char* wwpn;
    Codes images;
    Status primary, secondary;
  };
  const Case cases[] = {
      {"primary active", kPrimary, {0x9F, 0x09, 0xE5, 0xD3, 0xD1, 0x02, 0x96, 0x95}, {true, 0, 4}, {true, 1, 5}},
      // The board written just before: now the secondary runs (5 over 4).
      {"the same board again", kPrimary, {0x9E, 0x07, 0xE1, 0xD3, 0xD1, 0x01, 0x95, 0x96}, {true, 1, 6},
       {true, 0, 5}},
      {"both inactive, equal", kEqual, {0x9E, 0x07, 0xE1, 0xD3, 0xD1, 0x01, 0x95, 0x96}, {true, 1, 7}, {true, 0, 6}},
  };
  const Bytes image = dorrit_file().bytes();
  for (const Case& c : cases) {
    SDMDevice* d = listed(c.wwpn);
    ASSERT_NE(d, nullptr);
    const Bytes before = whole(d);
    std::string out;
    const std::uint64_t start = clock_.monotonic_ms();
    ASSERT_EQ(update(d, image, &out, true), 0) << c.what << "\n" << out;
    EXPECT_EQ(image_writes(), c.images) << c.what;
    EXPECT_EQ(g_session.calls, (std::vector<std::string>{"start", "attributes 400", "end 4660", "activate"}))
        << c.what;
    // Image and status writes never reset the adapter: activation does.
    for (std::size_t i = 0; i < c.images.size() && i < g_writes.writes.size(); ++i)
      EXPECT_EQ(g_writes.writes[i].second, 1) << c.what << " 0x" << std::hex << g_writes.writes[i].first;
    const Bytes after = whole(d);
    const Status p = status_of(cut(d, after, 0x95)), s = status_of(cut(d, after, 0x96));
    EXPECT_TRUE(p.valid && s.valid) << c.what;
    EXPECT_EQ(p.mask, c.primary.mask) << c.what;
    EXPECT_EQ(p.generation, c.primary.generation) << c.what;
    EXPECT_EQ(s.mask, c.secondary.mask) << c.what;
    EXPECT_EQ(s.generation, c.secondary.generation) << c.what;
    const bool second = c.images.front() == 0x9F;
    untouched_but(d, before, with(second ? kSecondarySet : kPrimarySet, kAfterImages));
    in_order(out, {"Updating Adapter Signature... Success", second ? "Secondary Image Status... Success"
                                                                   : "Primary Image Status... Success",
                   "Flash update complete. Changes have been saved to the HBA port(s)."});
    // 6 regions at 5 s, the stage, 2 status writes at 2 s, the stage.
    EXPECT_EQ((clock_.monotonic_ms() - start) / 1000, 6 * 5 + 5 + 2 * 2 + 5) << c.what;
  }
}

void DorritUpdate::online_failures() {
  SDMDevice* d = listed(kSecondary);
  ASSERT_NE(d, nullptr);
  std::string out;
  const Bytes image = dorrit_file().bytes();
  struct Case {
    const char* what;
    Session session;
    std::uint16_t disable_reset;
    int result;
    Codes images;
    std::vector<std::string> calls;
    const char* message;
    std::uint32_t failing = 0;  // the status region whose write fails
  };
  Session open;
  open.start = SDMGT_SESSION_IN_PROGRESS;
  Session refused;
  refused.attributes = SDMGT_INVALID_PARAMETER;
  Session status_err;
  status_err.activate = SDMGT_STATUS_ERR;
  Session broken;
  broken.activate = SDMGT_INVALID_PARAMETER;
  const Codes primary_set{0x9E, 0x07, 0xE1, 0xD3, 0xD1, 0x01, 0x95, 0x96};
  const Case cases[] = {
      {"a session already open", open, 0, 525, {}, {"start"},
       "Flash update session in progress, please wait 15 minutes and try again."},
      {"firmware attributes refused", refused, 0, 459, {0x9E, 0x07, 0xE1, 0xD3, 0xD1},
       {"start", "attributes 400", "end 4660"}, "Flash update failed on this HBA"},
      {"reset left to the user", {}, 1, 201, primary_set, {"start", "attributes 400", "end 4660"},
       "You must reboot in order for the changes to become effective."},
      {"activation refused", status_err, 0, 523, primary_set, {"start", "attributes 400", "end 4660", "activate"},
       "You must reboot in order for the changes to become effective."},
      {"activation failed", broken, 0, 524, primary_set, {"start", "attributes 400", "end 4660", "activate"},
       "Flash update failed on this HBA"},
      // The first status write fails: the second is not made, nothing
      // activated, the session still ended.
      {"status write failed", {}, 0, 514, Codes(primary_set.begin(), primary_set.end() - 1),
       {"start", "attributes 400", "end 4660"}, "Flash update failed on this HBA", 0x95},
  };
  for (const Case& c : cases) {
    const Bytes before = whole(d);
    // Each update that completes flips the running set: the set this one
    // writes follows from the flash as it is now.
    const Status p = status_of(cut(d, before, 0x95)), s = status_of(cut(d, before, 0x96));
    const bool second = p.mask == 1 && s.mask == 0;
    Codes images = c.images;
    // The secondary set's twins, its status region written first.
    if (second)
      for (std::uint32_t& code : images)
        code = code == 0x95 ? 0x96 : code == 0x96 ? 0x95 : GetActualRegionToUpdate(code, nullptr, 2);
    g_session = c.session;
    // The failing status region is the first the set's order writes.
    g_writes.failing_region = c.failing == 0 ? 0 : second ? 0x96 : 0x95;
    EXPECT_EQ(update(d, image, &out, true, c.disable_reset), c.result) << c.what << "\n" << out;
    g_writes.failing_region = 0;
    EXPECT_EQ(g_session.calls, c.calls) << c.what;
    g_session = {};
    EXPECT_EQ(image_writes(), images) << c.what;
    EXPECT_THAT(out, HasSubstr(c.message)) << c.what;
    // A failed status write comes after every region of the set.
    if (c.failing != 0) EXPECT_THAT(out, HasSubstr(kPartImage)) << c.what;
    if (c.images.empty()) EXPECT_THAT(out, Not(HasSubstr(kPartImage))) << c.what;
    if (c.images.empty() || c.result == 459 || c.result == 514) {
      const Bytes after = whole(d);
      EXPECT_TRUE(cut(d, after, 0x95) == cut(d, before, 0x95)) << c.what << ": status regions as they were";
      EXPECT_TRUE(cut(d, after, 0x96) == cut(d, before, 0x96)) << c.what;
    }
    if (c.images.empty()) EXPECT_TRUE(whole(d) == before) << c.what;
  }
}

void DorritUpdate::active_set() {
  struct Case {
    const char* wwpn;
    const char* text;
    int result;
  };
  // kPrimary was last written online into its primary set (generation 6).
  const Case cases[] = {
      {kPrimary, "Primary region is active (Generation number=6)", 0},
      {kInvalid, "Primary region is active (Generation number=4)", 0},
      // Whatever its flash holds: its status regions are not read.
      {kOlder, "Primary region is active by default (Unchangeable).", -1},
  };
  for (const Case& c : cases) {
    SDMDevice* d = listed(c.wwpn);
    ASSERT_NE(d, nullptr);
    Capture cap;
    EXPECT_EQ(DisplayAdapterCurrentFlashStatusRegionInfo(d), c.result) << c.text;
    EXPECT_THAT(cap.take(), HasSubstr(c.text));
  }
  {
    Capture cap;
    EXPECT_EQ(DisplayAdapterCurrentFlashStatusRegionInfo(nullptr), -1);
    EXPECT_THAT(cap.take(), HasSubstr("Unable to locate the specified HBA!"));
  }

  // The repair of a board running its secondary set reads, rewrites and
  // writes back region 9 only.
  SDMDevice* d = listed(kEqual);
  ASSERT_NE(d, nullptr);
  {
    // Make its secondary set the running one first: an online update of the
    // primary set, then one more writes the secondary and activates it.
    std::string out;
    ASSERT_EQ(update(d, dorrit_file().bytes(), &out, true), 0) << out;
    ASSERT_EQ(image_writes().front(), 0x9Fu) << "the secondary set written, now running";
    Capture cap;
    DisplayAdapterCurrentFlashStatusRegionInfo(d);
    EXPECT_THAT(cap.take(), HasSubstr("Secondary region is active (Generation number=8)"));
  }
  const Bytes before = whole(d);
  g_writes.writes.clear();
  zv::optrom::set_sd_flash_calls(&kLogged);
  {
    Capture cap;
    EXPECT_EQ(FixAdapterOptionRomBootCode(d), 0);
    EXPECT_THAT(cap.take(), HasSubstr("Updating Adapter FC Boot Code... Success"));
  }
  zv::optrom::set_sd_flash_calls(nullptr);
  EXPECT_EQ(written(), Codes{0x09});
  untouched_but(d, before, {0x09});

  // Two ports of one board: one repair.
  g_writes.writes.clear();
  zv::optrom::set_sd_flash_calls(&kLogged);
  {
    Capture cap;
    EXPECT_EQ(FixAllAdaptersOptionRomBootCode(), 0);
  }
  zv::optrom::set_sd_flash_calls(nullptr);
  EXPECT_EQ(written().size(), 7u) << "one repair for each of the seven boards";
}

// The driver's flash-update session outlives the process that opened it: a
// second start from another process is refused, and so is an update.
void DorritUpdate::session_across_processes() {
  SDMDevice* d = listed(kSecondary);
  ASSERT_NE(d, nullptr);
  const int handle = static_cast<int>(d->DeviceHandle);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::int32_t token = 0;
    const SDMGT_STATUS rc = SDStartFlashUpdate(handle, 0, &token);
    const std::int32_t answer[2] = {static_cast<std::int32_t>(rc), token};
    _exit(write(fds[1], answer, sizeof answer) == sizeof answer ? 0 : 1);
  }
  std::int32_t answer[2] = {-1, 0};
  ASSERT_EQ(read(fds[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
  int exit_status = 0;
  waitpid(child, &exit_status, 0);
  close(fds[0]);
  close(fds[1]);
  ASSERT_EQ(answer[0], 0) << "the other process opened the session";
  std::int32_t token = 0;
  EXPECT_EQ(SDStartFlashUpdate(handle, 0, &token), static_cast<SDMGT_STATUS>(SDMGT_SESSION_IN_PROGRESS));

  const Bytes before = whole(d);
  std::string out;
  EXPECT_EQ(run_request(d, "all", file(dorrit_file().bytes()), &out, kLogged, kLibrarySession), 525);
  EXPECT_THAT(out, HasSubstr("Flash update session in progress, please wait 15 minutes and try again."));
  EXPECT_THAT(written(), ::testing::IsEmpty());
  EXPECT_TRUE(whole(d) == before);
  EXPECT_EQ(SDEndFlashUpdate(handle, 0, answer[1]), SDMGT_NONE) << "the session ends with its token";
}

// A firmware-only request writes the firmware of the running set.
void DorritUpdate::firmware_only() {
  Bytes firmware = fx::risc_firmware(9, 1, 2, 0x40);
  std::memcpy(firmware.data() + 85, "Firmware", 8);  // the name the check reads
  firmware.resize(0x800, 0x3C);
  for (const char* wwpn : {kPrimary, kSecondary}) {
    SDMDevice* d = listed(wwpn);
    ASSERT_NE(d, nullptr);
    std::uint8_t mask = 0;
    std::uint16_t generation = 0;
    ASSERT_EQ(GetAdapterFlashActiveRegionInfo(d, 0x95, &mask, &generation), 0);
    std::string out;
    EXPECT_EQ(run_request(d, "fw2700", file(firmware), &out), 0);
    EXPECT_EQ(written(), Codes{mask == 1 ? 0x01u : 0x02u}) << wwpn << "\n" << out;
  }
  // The primary status unreadable and the secondary not active: the running
  // set cannot be told, so nothing is written and nothing reported done.
  SDMDevice* d = listed(kPrimary);
  ASSERT_NE(d, nullptr);
  const Bytes before = whole(d);
  std::string out;
  EXPECT_EQ(run_request(d, "fw2700", file(firmware), &out, kPrimaryUnreadable), 36);
  EXPECT_THAT(written(), ::testing::IsEmpty());
  EXPECT_THAT(out, HasSubstr("Unable to determin which region is active!"));
  EXPECT_THAT(out, Not(HasSubstr("Firmware update completed successfully")));
  EXPECT_TRUE(whole(d) == before);
}

// In XML mode a refused update is one status element with its message.
void DorritUpdate::xml() {
  SDMDevice* d = listed(kSecondary);
  ASSERT_NE(d, nullptr);
  zvcli::XmlEmitters x = recording_emitters();
  const zvcli::XmlEmitters saved = zvcli::set_xml_emitters(&x);
  fx::IltFile v3 = dorrit_file();
  v3.version = 3;
  Session open;
  open.start = SDMGT_SESSION_IN_PROGRESS;
  struct Case {
    const char* what;
    bool online;
    Bytes file;
    Session session;
    int status;
    std::vector<std::string> xml;
  };
  const Case cases[] = {
      {"offline, refused file", false, v3.bytes(), {}, 506,
       {"document", "hba open", "hba close",
        "status 1 reboot 0 footer 1 Incompatible flash image (Unknown flash layout table version)!"}},
      {"online, refused file", true, v3.bytes(), {}, 506,
       {"document", "hba open", "hba close",
        "status 1 reboot 0 footer 1 Incompatible flash image (Unknown flash layout table version)!"}},
      {"online, session open", true, dorrit_file().bytes(), open, 525,
       {"document", "hba open", "hba close",
        "status 1 reboot 0 footer 1 Flash update session in progress, please wait 15 minutes and try again."}},
  };
  for (const Case& c : cases) {
    g_xml.clear();
    g_session = c.session;
    bXmlOutPut = 1;
    std::string out;
    const int rc = update(d, c.file, &out, c.online);
    bXmlOutPut = 0;
    g_session = {};
    EXPECT_EQ(rc, c.status) << c.what;
    EXPECT_EQ(g_xml, c.xml) << c.what;
    EXPECT_THAT(out, Not(HasSubstr("Validating Flash Image File"))) << c.what << ": no console text in XML mode";
  }
  zvcli::set_xml_emitters(&saved);
}

// A repair that cannot rewrite the boot code says why and writes nothing:
// a BIOS image whose PCI data structure lies where the identity is written,
// a rewrite that would leave a chain no later repair can walk (the EFI
// image's data structure sits on its own pointer), a chain already broken.
void DorritUpdate::repair_refusals() {
  SDMDevice* d = listed(kOlder);  // one image set: the boot code is region 7
  ASSERT_NE(d, nullptr);
  const zvsim::FlashLayoutRegion boot = places(d).at(0x07);
  const Bytes composed = cut(d, whole(d), 0x07);
  const std::string instance = std::to_string(d->DeviceNumber);
  auto in_region = [&](Bytes chain) {
    chain.resize(std::min<std::size_t>(boot.size, 0x4000), 0xFF);
    return chain;
  };
  Bytes walks_no_more = zvfutest::Image(fx::rom_chain({zvfutest::rom(fx::kCodeBios, 0x2031, 2, 0x80)}));
  walks_no_more[0x80 + 21] = 0;  // not the last image: the EFI image follows
  const Bytes efi = zvfutest::efi_on_its_own_pointer();
  walks_no_more.insert(walks_no_more.end(), efi.begin(), efi.end());
  // Two BIOS images: the first keeps the board's settings at 0x100, the
  // second's mark at 0x60 puts its settings block over its data structure at
  // 0x80, where the first image's settings land.
  fx::RomImage first = zvfutest::rom(fx::kCodeBios, 0x2031, 2, 0x80), second = first;
  first.last = false;
  Bytes settings_over_second = fx::rom_chain({first, second});
  Bytes settings{'K', 'X', 'C', ' '};
  settings.resize(512, 0x3C);
  fx::put_bios_defaults(settings_over_second, 0, fx::BiosDefaults{0x100, settings});
  std::copy_n("MEKXC ", 6, settings_over_second.begin() + 1024 + 0x60);
  struct Case {
    const char* what;
    Bytes chain;
    int rc;
    const char* why;
  };
  const Case cases[] = {
      {"PCI data structure in the identity",
       fx::rom_chain({zvfutest::rom(fx::kCodeBios, 0x2031, 2, 0x40), zvfutest::rom(fx::kCodeEfi, 0x2031)}), 9,
       "its PCI data structure lies where the identity is written"},
      {"a chain the rewrite would break", walks_no_more, 22, "the rewritten boot images would no longer form a chain"},
      {"a chain the carried defaults would break", settings_over_second, 22,
       "the rewritten boot images would no longer form a chain"},
      {"a broken chain", Bytes(16, 0xFF), 22, "its boot images do not form a chain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvsim::write_flash(board(d), boot.start, in_region(c.chain));
    const Bytes before = whole(d);
    g_writes.writes.clear();
    zv::optrom::set_sd_flash_calls(&kLogged);
    std::string out;
    {
      Capture cap;
      EXPECT_EQ(FixAdapterOptionRomBootCode(d), c.rc);
      out = cap.take();
    }
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_THAT(out, HasSubstr("Unable to repair the boot code of HBA instance " + instance + ": "));
    EXPECT_THAT(out, HasSubstr(c.why));
    EXPECT_THAT(out, Not(HasSubstr("Success")));
    EXPECT_EQ(written(), Codes{});
    EXPECT_TRUE(whole(d) == before) << "nothing written";
  }
  zvsim::write_flash(board(d), boot.start, composed);
}

// Only the VPDs found valid are refreshed, whichever places they hold in the
// list (not the first ones of the list as many as were valid).
void DorritUpdate::blank_vpds() {
  SDMDevice* d = listed(kBlankVpds);
  ASSERT_NE(d, nullptr);
  const Bytes before = whole(d);
  std::string out;
  EXPECT_EQ(update(d, dorrit_file().bytes(), &out, true), 0) << out;
  Codes vpds;
  for (std::uint32_t code : written())
    if (code == 0x14 || code == 0x16 || code == 0xD4 || code == 0xD6) vpds.push_back(code);
  EXPECT_EQ(vpds, (Codes{0x16, 0xD6}));
  const Bytes after = whole(d);
  EXPECT_TRUE(cut(d, after, 0x14) == cut(d, before, 0x14)) << "a blank VPD stays blank";
  EXPECT_TRUE(cut(d, after, 0xD4) == cut(d, before, 0xD4));
  EXPECT_THAT(out, HasSubstr("Updating Adapter FC VPD 1... Success"));
  EXPECT_THAT(out, HasSubstr("Updating Adapter FC VPD 3... Success"));
  EXPECT_THAT(out, Not(HasSubstr("FC VPD 0...")));
}

// A table whose length covers nothing, or runs past the file, is refused
// by both updates before anything is written: the board running its
// secondary set keeps it, status regions and all.
void DorritUpdate::broken_tables() {
  SDMDevice* d = listed(kSecondary);
  ASSERT_NE(d, nullptr);
  fx::IltFile empty = dorrit_file();
  empty.table_length = 0;
  fx::IltFile beyond = dorrit_file();
  ASSERT_LT(beyond.bytes().size(), 0xFFFFu);
  beyond.table_length = 0xFFFF;
  for (const bool online : {false, true}) {
    for (const fx::IltFile* f : {&empty, &beyond}) {
      SCOPED_TRACE(std::string(online ? "online, " : "offline, ") + "table length " +
                   std::to_string(*f->table_length));
      const Bytes before = whole(d);
      std::string out;
      EXPECT_EQ(update(d, f->bytes(), &out, online), 34) << out;
      EXPECT_THAT(out, HasSubstr("Validating Flash Image File... Failed"));
      EXPECT_THAT(written(), ::testing::IsEmpty());
      EXPECT_THAT(g_session.calls, ::testing::IsEmpty()) << "no session opened, nothing activated";
      EXPECT_TRUE(whole(d) == before);
    }
  }
}

// A set the board's layout or the file cannot fill whole is refused before
// the first write: the board without the secondary signature region keeps
// running its primary set, nothing activated.
void DorritUpdate::unfilled_sets() {
  struct Case {
    const char* what;
    const char* wwpn;
    bool online;
    fx::IltFile file;
    const char* message;
  };
  fx::IltFile no_pep = dorrit_file();
  no_pep.components.erase(std::remove_if(no_pep.components.begin(), no_pep.components.end(),
                                         [](const fx::IltComponent& c) { return c.region_type == 0xD1; }),
                          no_pep.components.end());
  const Case cases[] = {
      {"the set's signature region not in the layout", kNoTwin, true, dorrit_file(),
       "Region 0x9F of the image set is not in the adapter's flash layout!"},
      {"no PEP firmware in the file, offline", kSecondary, false, no_pep,
       "Region 0xD1 of the image set has no image in the file!"},
      {"no PEP firmware in the file, online", kSecondary, true, no_pep,
       "Region 0xD1 of the image set has no image in the file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDMDevice* d = listed(c.wwpn);
    ASSERT_NE(d, nullptr);
    const Bytes before = whole(d);
    std::string out;
    EXPECT_EQ(update(d, c.file.bytes(), &out, c.online), 34) << out;
    EXPECT_THAT(out, HasSubstr(c.message));
    EXPECT_THAT(written(), ::testing::IsEmpty());
    EXPECT_THAT(g_session.calls, ::testing::IsEmpty());
    EXPECT_TRUE(whole(d) == before);
  }
}

// Running out of memory while the library's session is open ends the
// session, marks nothing active and activates nothing: the next update is
// not refused as one still in progress.
void DorritUpdate::session_out_of_memory() {
  SDMDevice* d = listed(kSecondary);
  ASSERT_NE(d, nullptr);
  const int handle = static_cast<int>(d->DeviceHandle);
  const Bytes before = whole(d);
  g_session = {};
  g_session.out_of_memory = true;
  std::string out;
  EXPECT_EQ(run_request(d, "all", file(dorrit_file().bytes()), &out, kLogged, kLibrarySession), 115);
  EXPECT_EQ(g_session.calls, (std::vector<std::string>{"attributes 400"})) << "never activated";
  g_session = {};
  EXPECT_THAT(out, HasSubstr("Unable to allocate memory for read buffer!"));
  const Bytes after = whole(d);
  EXPECT_TRUE(cut(d, after, 0x95) == cut(d, before, 0x95)) << "status regions as they were";
  EXPECT_TRUE(cut(d, after, 0x96) == cut(d, before, 0x96));
  std::int32_t token = 0;
  ASSERT_EQ(SDStartFlashUpdate(handle, 0, &token), SDMGT_NONE) << "the session was ended";
  EXPECT_EQ(SDEndFlashUpdate(handle, 0, token), SDMGT_NONE);
}

// A layout answer that claims more rows than it holds: the update and the
// secure-update check read only the rows the layout was given room for, and
// the update goes on as with an honest answer.
void DorritUpdate::layout_rows_beyond_room() {
  SDMDevice* d = listed(kSecondary);
  ASSERT_NE(d, nullptr);
  zv::optrom::set_sd_flash_calls(&kMoreRows);
  EXPECT_EQ(isSecuredFlashUpdateSupported(d), 1);
  // Without the image-status region every row held is looked at, and none
  // beyond.
  zv::optrom::set_sd_flash_calls(&kMoreRowsNoStatus);
  EXPECT_EQ(isSecuredFlashUpdateSupported(d), 0);
  zv::optrom::set_sd_flash_calls(nullptr);
  g_session.calls.clear();
  g_session.caps_status = SDMGT_COMMAND_NOT_SUPPORTED;
  std::string out;
  EXPECT_EQ(run_request(d, "all", file(dorrit_file().bytes()), &out, kMoreRows), 0) << out;
  EXPECT_THAT(out, HasSubstr("Flash update complete."));
  const Codes images = image_writes();
  EXPECT_EQ(Codes(images.begin(), images.begin() + std::min<std::size_t>(images.size(), 6)),
            (Codes{0x9E, 0x07, 0xE1, 0xD3, 0xD1, 0x01}));
}

// What the updates and the boot-code repair keep of the board (the running
// set's boot code and its BIOS settings, the image-status records, the FC
// VPDs) is read under the adapter's lock, held to the last write: with
// another process holding it, each waits before it reads any of them, then
// runs whole.
void DorritUpdate::kept_regions_read_under_the_adapters_lock() {
  SDMDevice* d = listed(kSecondary);
  ASSERT_NE(d, nullptr);
  const Bytes image = dorrit_file().bytes();
  const struct {
    const char* what;
    std::function<int(std::string*)> write;
  } writers[] = {
      {"offline update", [&](std::string* out) { return update(d, image, out, false); }},
      {"online update", [&](std::string* out) { return update(d, image, out, true); }},
      {"boot-code repair",
       [&](std::string* out) {
         Capture cap;
         const int rc = FixAdapterOptionRomBootCode(d);
         *out = cap.take();
         return rc;
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    int rc = -1;
    std::string out;
    const enginetest::HeldRun run = enginetest::run_with_adapters_held(
        d, {0x07, 0x09, 0x95, 0x96, 0x14, 0x16, 0xD4, 0xD6}, [&] { rc = w.write(&out); });
    EXPECT_TRUE(run.waited) << "written without the adapter's lock";
    EXPECT_EQ(run.read_first, std::set<std::uint32_t>{}) << "read before the lock";
    EXPECT_EQ(rc, 0) << out;
  }
}

// A write the driver fails once earlier regions of the set are on flash:
// both updates stop there, leave the status regions as they were, and say
// the board may hold part of the new image. The boot-code repair's one
// write says the same.
void DorritUpdate::failed_part_way() {
  SDMDevice* d = listed(kEqual);
  ASSERT_NE(d, nullptr);
  // An MPI firmware other than the one on flash: only a write that changes a
  // region's bytes meets the fault. The region is shared by both sets.
  fx::IltFile f = dorrit_file();
  for (auto& c : f.components)
    if (c.region_type == 0xD3) c.data.back() = static_cast<std::uint8_t>(c.data.back() ^ 0x5A);
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "offline");
    const Bytes before = whole(d);
    zvsim::Faults::set(zvsim::Request::flash_write(0xD3), {.status = kDriverFailure});
    std::string out;
    EXPECT_EQ(update(d, f.bytes(), &out, online), 511) << out;
    EXPECT_GE(zvsim::Faults::calls(zvsim::Request::flash_write(0xD3)), 1u) << "the fault met the write";
    zvsim::Faults::reset();
    const Codes tried = written();
    ASSERT_EQ(tried.size(), 4u) << "signature, boot code, extended MPI, then the MPI that failed";
    EXPECT_EQ(tried.back(), 0xD3u);
    EXPECT_THAT(out, HasSubstr("Updating Adapter MPI Fw ... Failed"));
    EXPECT_THAT(out, HasSubstr(format_regions(tried) + kPartImage));
    const Bytes after = whole(d);
    EXPECT_TRUE(cut(d, after, 0x95) == cut(d, before, 0x95)) << "status regions as they were";
    EXPECT_TRUE(cut(d, after, 0x96) == cut(d, before, 0x96));
    EXPECT_TRUE(cut(d, after, 0xD3) == cut(d, before, 0xD3)) << "the failed chunk is not written";
  }

  // The repair writes the running set's boot code back with the board's
  // identity: a boot code built for another board changes, and the driver
  // fails that write.
  SDMDevice* older = listed(kOlder);
  ASSERT_NE(older, nullptr);
  const zvsim::FlashLayoutRegion boot = places(older).at(0x07);
  const Bytes composed = cut(older, whole(older), 0x07);
  Bytes chain = fx::rom_chain({zvfutest::rom(fx::kCodeBios, 0x2031, 2, 0x80), zvfutest::rom(fx::kCodeEfi, 0x2031)});
  chain.resize(std::min<std::size_t>(boot.size, 0x4000), 0xFF);
  zvsim::write_flash(board(older), boot.start, chain);
  zvsim::Faults::set(zvsim::Request::flash_write(0x07), {.status = kDriverFailure});
  std::string out;
  {
    Capture cap;
    EXPECT_EQ(FixAdapterOptionRomBootCode(older), 34);
    out = cap.take();
  }
  EXPECT_GE(zvsim::Faults::calls(zvsim::Request::flash_write(0x07)), 1u) << "the fault met the write";
  zvsim::Faults::reset();
  EXPECT_THAT(out, HasSubstr("Updating Adapter FC Boot Code... Failed"));
  EXPECT_THAT(out, HasSubstr(std::string("Flash update failed on this HBA (Instance ")));
  EXPECT_THAT(out, HasSubstr(kPartImage));
  zvsim::write_flash(board(older), boot.start, composed);
}

// A VPD region that is there but corrupted keeps its old versions: both
// updates complete and say the VPD was not updated, though another VPD was.
void DorritUpdate::unusable_vpd() {
  SDMDevice* d = listed(kBlankVpds);
  ASSERT_NE(d, nullptr);
  const zvsim::FlashLayoutRegion vpd3 = places(d).at(0xD6);
  const Bytes kept = cut(d, whole(d), 0xD6);
  zvsim::write_flash(board(d), vpd3.start, Bytes(vpd3.size, 0x12));
  const Bytes image = dorrit_file().bytes();
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "offline");
    std::string out;
    EXPECT_EQ(update(d, image, &out, online), 0) << out;
    EXPECT_THAT(out, HasSubstr("Updating Adapter FC VPD 1... Success"));
    EXPECT_THAT(out, Not(HasSubstr("FC VPD 3...")));
    EXPECT_THAT(out, HasSubstr(online ? "Flash update complete with errors (Unable to update VPD version)."
                                      : " (Unable to update VPD version)."));
    EXPECT_TRUE(cut(d, whole(d), 0xD6) == Bytes(vpd3.size, 0x12)) << "a corrupted VPD is not written";
  }
  zvsim::write_flash(board(d), vpd3.start, kept);
}

// The 16-byte image-status header: mask, generation, a checksum that makes
// its four words sum to 0, and the signature unless broken.
Bytes status_header(std::uint8_t mask, std::uint16_t generation, bool signed_header = true) {
  Bytes h(16, 0);
  h[0] = mask;
  h[1] = static_cast<std::uint8_t>(generation);
  h[2] = static_cast<std::uint8_t>(generation >> 8);
  const std::uint32_t signature = signed_header ? 0xFACEFADE : 0x12345678;
  for (int i = 0; i < 4; ++i) h[12 + i] = static_cast<std::uint8_t>(signature >> (8 * i));
  std::uint32_t sum = 0;
  for (int w = 0; w < 4; ++w)
    sum += std::uint32_t{h[4 * w]} | std::uint32_t{h[4 * w + 1]} << 8 | std::uint32_t{h[4 * w + 2]} << 16 |
           std::uint32_t{h[4 * w + 3]} << 24;
  const std::uint32_t checksum = 0u - sum;
  for (int i = 0; i < 4; ++i) h[8 + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
  return h;
}

// Which set runs, when the status headers do not say: the display says it
// cannot tell and fails, rather than name a set or print nothing.
void DorritUpdate::undetermined_active_set() {
  SDMDevice* d = listed(kNoTwin);
  ASSERT_NE(d, nullptr);
  const auto where = places(d);
  const Bytes before = whole(d);
  struct Case {
    const char* what;
    Bytes primary, secondary;
    const char* text;
    int result;
  };
  const Case cases[] = {
      {"neither set marked active", status_header(0, 5), status_header(0, 7),
       "Unable to determin which region is active!", -1},
      {"the secondary set marked active", status_header(0, 5), status_header(1, 7),
       "Secondary region is active (Generation number=7)", 0},
      {"a primary header not valid", status_header(1, 5, false), status_header(0, 7),
       "Unable to determin which region is active!", -1},
  };
  zvcli::XmlEmitters x = recording_emitters();
  const zvcli::XmlEmitters saved = zvcli::set_xml_emitters(&x);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvsim::write_flash(board(d), where.at(0x95).start, c.primary);
    zvsim::write_flash(board(d), where.at(0x96).start, c.secondary);
    {
      Capture cap;
      EXPECT_EQ(DisplayAdapterCurrentFlashStatusRegionInfo(d), c.result);
      EXPECT_THAT(cap.take(), HasSubstr(c.text));
    }
    // The document's status agrees with the result.
    g_xml.clear();
    bXmlOutPut = 1;
    EXPECT_EQ(DisplayAdapterCurrentFlashStatusRegionInfo(d), c.result);
    bXmlOutPut = 0;
    EXPECT_EQ(g_xml, std::vector<std::string>{std::string("status ") + (c.result == 0 ? "0" : "1") +
                                               " reboot 0 footer 1 " + c.text});
  }
  zvcli::set_xml_emitters(&saved);
  zvsim::write_flash(board(d), where.at(0x95).start, cut(d, before, 0x95));
  zvsim::write_flash(board(d), where.at(0x96).start, cut(d, before, 0x96));
}

TEST_F(DorritUpdate, OfflineOnlineActiveSetAndRepair) {
  online();
  offline();
  offline_refusals();
  online_failures();
  active_set();
  session_across_processes();
  firmware_only();
  xml();
  blank_vpds();
  repair_refusals();
  broken_tables();
  unfilled_sets();
  session_out_of_memory();
  layout_rows_beyond_room();
  kept_regions_read_under_the_adapters_lock();
  failed_part_way();
  unusable_vpd();
  undetermined_active_set();
}

}  // namespace
