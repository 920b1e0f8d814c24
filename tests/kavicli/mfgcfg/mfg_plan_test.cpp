// The manufacturing loads that write more than one region, or one file to
// more than one adapter, judged whole before their first write: each flow
// of the command line's -zmfgoem with each shape of file its format has, on
// a host of a two-port K7X and two two-port Birch boards, every board's
// whole flash compared before and after. A file that cannot complete leaves
// every board byte-identical, fails, and says why in the text and in the
// XML <ErrorMsg>; a well-formed one lands everywhere; a shape the flow
// takes keeps its row with the reason; a write the driver fails once others
// went through says the flash may hold part of the new data, and which
// adapters were updated.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../fcmodel/engine_hosts.h"
#include "core/print.h"
#include "optrom/regionio.h"
#include "rehearsal_watch.h"
#include "sim_boards.h"
#include "sim_hosts.h"
#include "refused_line.h"
#include "xml_check.h"
#include "zv/clock.h"
#include "zv/maker.h"
#include "zvsim/fixtures.h"
#include "zvsim/flash_files.h"
#include "zvsim/images.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kK7x0 = "21:00:02:5a:1e:91:00:00";
constexpr const char* kK7x1 = "21:00:02:5a:1e:91:00:01";
constexpr const char* kBirchA0 = "21:00:02:5a:1e:92:00:00";
constexpr const char* kBirchA1 = "21:00:02:5a:1e:92:00:01";
constexpr const char* kBirchB0 = "21:00:02:5a:1e:93:00:00";
constexpr const char* kBirchB1 = "21:00:02:5a:1e:93:00:01";
constexpr const char* kBoards[] = {kK7x0, kBirchA0, kBirchB0};

constexpr char kPartImage[] = "The flash of this HBA may hold part of the new image.";

std::uint16_t le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// The driver as the tests stand it in front of the simulated host: one
// board's layout without a region, or one board's write of a region failing.
const zv::optrom::SdFlashCalls* g_real = nullptr;
int g_handle = -1;           // the board the change is for
std::uint32_t g_dropped = 0;  // the region its layout lacks
std::uint32_t g_failing = 0;  // the region whose write fails

SDMGT_STATUS layout_without(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  const std::uint32_t room = layout->NoOfRegions == 0 ? 1 : layout->NoOfRegions;
  const SDMGT_STATUS st = g_real->get_layout(device, port, layout);
  if (device != g_handle) return st;
  auto* rows = reinterpret_cast<std::uint8_t*>(layout) + 8;
  for (std::uint32_t i = 0; st == SDMGT_NONE && i < layout->NoOfRegions && i < room; ++i) {
    std::uint32_t code = 0;
    std::memcpy(&code, rows + 8 * i, 4);
    if (code == g_dropped) {
      const std::uint32_t other = 0xFFFE;
      std::memcpy(rows + 8 * i, &other, 4);
    }
  }
  return st;
}
SDMGT_STATUS region_without(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t region) {
  if (device == g_handle && region == g_dropped) return SDMGT_INVALID_PARAMETER;
  return g_real->get_region(device, port, buffer, size, region);
}
SDMGT_STATUS failing_write(int device, std::uint16_t reset, std::uint8_t* buffer, std::uint32_t size,
                           std::uint32_t region) {
  if (device == g_handle && region == g_failing) return SDMGT_INVALID_PARAMETER;
  return g_real->update_ex2(device, reset, buffer, size, region);
}

// What a shape of file comes to in a flow.
enum class Fate {
  written,  // every board the flow reaches takes it
  taken,    // the flow's format allows it: it completes, the reason in the row
  refused,  // no board is written
};

// One row of the table: a flow, a shape of its file, what the shape comes
// to, and the words of the refusal.
struct Case {
  const char* flow;
  const char* shape;
  std::vector<std::string> words;  // the command line, the file last
  Fate fate;
  std::string said;                  // in the text and, refused, the XML's <ErrorMsg>
  std::vector<const char*> written;  // the boards whose flash changes, when not refused
  std::function<void()> driver;      // the board's layout changed, or nothing
};

class MfgPlan : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
    const std::vector<zvtest::SimBoard> boards = {
        {"ZV91000001", "ZV8262", 0x8021, 0x0262, "k7x", "0000:91:00", {kK7x0, kK7x1}},
        {"ZV92000001", "ZV8362", 0x8031, 0x0362, "birch", "0000:92:00", {kBirchA0, kBirchA1}},
        {"ZV93000001", "ZV8362", 0x8031, 0x0362, "birch", "0000:93:00", {kBirchB0, kBirchB1}},
    };
    zvsim::fixtures::HostDescription d;
    const std::string rows = zvtest::add_boards(d, boards, 90);
    use(d);
    properties(rows);
    install_file("tfcli.properties", "node.app.core.messages.disable=1\n");
    rebuild();
    g_real = &zv::optrom::sd_flash_calls();
    driver_ = *g_real;
  }
  void TearDown() override {
    zv::optrom::set_sd_flash_calls(nullptr);
    g_handle = -1;
    g_dropped = g_failing = 0;
    bXmlOutPut = 0;
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }

  static std::string instance(const char* port) { return std::to_string(listed(port)->DeviceNumber); }
  static std::map<std::string, Bytes> flashes() {
    std::map<std::string, Bytes> all;
    for (const char* p : kBoards) all[p] = zvtest::sim_flash(listed(p));
    return all;
  }
  std::string file(const std::string& text) {
    const std::string path = dir_.file("f" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text);
    return path;
  }

  // The board's layout lacks the region, or its write of the region fails.
  void drop(const char* port, std::uint32_t region) {
    g_handle = static_cast<int>(listed(port)->DeviceHandle);
    g_dropped = region;
    driver_.get_layout = layout_without;
    driver_.get_region = region_without;
    zv::optrom::set_sd_flash_calls(&driver_);
  }
  // The board's layout lists the region, yet its read is refused.
  void unreadable(const char* port, std::uint32_t region) {
    drop(port, region);
    driver_.get_layout = g_real->get_layout;
    zv::optrom::set_sd_flash_calls(&driver_);
  }
  void fail_write(const char* port, std::uint32_t region) {
    g_handle = static_cast<int>(listed(port)->DeviceHandle);
    g_failing = region;
    driver_.update_ex2 = failing_write;
    zv::optrom::set_sd_flash_calls(&driver_);
  }
  void driver_as_it_is() {
    driver_ = *g_real;
    zv::optrom::set_sd_flash_calls(nullptr);
    g_handle = -1;
  }

  // An E-port or DCBX section: signature, IDs at 24, the port mark at 32,
  // a byte pattern from 48 on; `value`, when given, stands for byte 100's.
  static std::string section(std::uint8_t mark, std::uint16_t device, std::uint8_t seed, const char* value = nullptr) {
    std::string t = "Signature [0-FFFFFFFFh] = 58424344h\r\n";
    char line[128];
    for (int at = 4; at < 1024; ++at) {
      if (at == 24) {
        std::snprintf(line, sizeof line, "Subsystem Vendor ID [0-FFFFh] = FFFFh\r\nSubsystem Device ID [0-FFFFh] = %Xh\r\n",
                      device);
        t += line;
        at = 27;
        continue;
      }
      if (at == 100 && value != nullptr) {
        t += std::string("Byte 064 [0-FFh] = ") + value + "\r\n";
        continue;
      }
      const unsigned v = at == 32 ? mark : at >= 48 ? (seed + at) & 0xFF : 0;
      std::snprintf(line, sizeof line, "Byte %03X [0-FFh] = %Xh\r\n", at, v);
      t += line;
    }
    return t;
  }
  // Sections in order; `bad` names the section that carries a shape's
  // fault, `device` its subsystem device ID (0 takes any board).
  std::string sections(int count, std::uint8_t seed, int bad = -1, std::uint16_t device = 0,
                       const char* value = nullptr) {
    std::string t;
    for (int s = 0; s < count; ++s)
      t += section(static_cast<std::uint8_t>(s), s == bad ? device : 0, static_cast<std::uint8_t>(seed + 0x20 * s),
                   s == bad ? value : nullptr);
    return file(t);
  }
  // The factory defaults of a board of the family, as a data file.
  std::string defaults(const char* port, std::uint16_t device_xor = 0, std::uint32_t size = 0) {
    const Bytes board = zvtest::sim_region(listed(port), 0x71);
    zvsim::fixtures::IscsiFactoryDefaults d;
    d.subsystem_vendor = le16(board, 0x1810);
    d.subsystem_device = static_cast<std::uint16_t>(le16(board, 0x1812) ^ device_xor);
    d.fill = static_cast<std::uint8_t>(0x40 + ++seeds_);
    d.version = {2, 1, 9};
    if (size != 0) d.size = size;
    return file(d.hex_words());
  }
  // The board configuration of a Birch board as a data file, one dword a
  // line, some of them changed.
  std::string board_config(const char* port, const std::map<std::uint32_t, std::uint32_t>& changes) {
    const Bytes image = zvtest::sim_region(listed(port), 0x71);
    std::string text;
    char line[64];
    for (std::uint32_t at = 0; at < 0x5000; at += 4) {
      const auto c = changes.find(at);
      const std::uint32_t v = c != changes.end() ? c->second
                                                 : (image[at] | image[at + 1] << 8 | image[at + 2] << 16 |
                                                    static_cast<std::uint32_t>(image[at + 3]) << 24);
      std::snprintf(line, sizeof line, "W%04X [0-FFFFFFFFh] = %X\r\n", at, v);
      text += line;
    }
    return file(text);
  }
  // A Birch multi-boot file for the boards of this host, in one shape.
  std::string birch_image(zvsim::fixtures::FamilyFileOptions o = {}) {
    o.chip_revision = 0;
    zvsim::fixtures::IltFile f = zvsim::fixtures::family_file(zvsim::fixtures::ChipFamily::Birch, o);
    for (auto& l : f.lists) l.entries.push_back(zvsim::fixtures::IltCardEntry::of(zv::kMakerPciVendorId, 0x8031, zv::kMakerPciVendorId, 0x0362));
    const Bytes b = f.bytes();
    const std::string path = dir_.file("m" + std::to_string(++files_) + ".bin");
    zvtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
  }
  std::string blob(std::size_t size) {
    const std::string path = dir_.file("b" + std::to_string(++files_) + ".bin");
    zvtest::write_file(path, std::string(size, static_cast<char>(0x30 + ++seeds_)));
    return path;
  }

  std::vector<Case> table();
  void run(bool every, bool images = false);

  zv::VirtualClock clock_;
  zv::optrom::SdFlashCalls driver_{};
  int files_ = 0;
  int seeds_ = 0;
  static inline int states_ = 0;
  zvsim::fixtures::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("pstate" + std::to_string(++states_))};
};


std::vector<Case> MfgPlan::table() {
  const std::string birchA = instance(kBirchA0);
  const std::string k7x = instance(kK7x0);
  auto eport = [&](const std::string& target, const std::string& f) {
    return std::vector<std::string>{"-bch", "-zmfgoem", target, "--ecl", f};
  };
  auto dcbx = [&](const std::string& f) { return std::vector<std::string>{"-k7x", "-zmfgoem", k7x, "--dxl", f}; };
  auto factory = [&](const std::string& target, const std::string& f) {
    return std::vector<std::string>{"-bch", "-zmfgoem", target, "--idl", f};
  };
  auto board = [&](const std::string& f) { return std::vector<std::string>{"-bch", "-zmfgoem", "all", "--cfl", f}; };
  auto reset_sequence = [&](const std::string& f) {
    return std::vector<std::string>{"-bch", "-zmfgoem", "all", "--rsl", f};
  };
  auto region_load = [&](const std::string& f) {
    return std::vector<std::string>{"-bch", "-zmfgoem", "all", "--rfl", "0xB1", f};
  };
  auto image_load = [&](const std::string& f) { return std::vector<std::string>{"-bch", "-zmfgoem", "all", "--sil", f}; };
  zvsim::fixtures::FamilyFileOptions doubled;
  doubled.twice = 0x07;
  const std::string incorrect = "Incorrect input data file for HBA instance ";
  const std::string ids = "(ssvid or ssvid)!";
  const std::string unlisted = "Flash region 0xb1 is not in the flash layout of HBA instance " + instance(kBirchB0);
  const std::string birchB = instance(kBirchB0);
  std::vector<Case> cases = {
      // The four E-port regions of one Birch port, one section of the file each.
      {"E-port, one port", "well-formed", eport(birchA, sections(4, 1)), Fate::written, "Success", {kBirchA0}, {}},
      {"E-port, one port", "no section for the last region", eport(birchA, sections(3, 2)), Fate::refused,
       incorrect + birchA, {}, {}},
      {"E-port, one port", "a section more than the regions", eport(birchA, sections(5, 3)), Fate::taken,
       // The combined buffer holds four sections: the fifth is never read.
       "Success", {kBirchA0}, {}},
      {"E-port, one port", "the last section for another board", eport(birchA, sections(4, 4, 3, 0x1234)),
       Fate::refused, ids, {}, {}},
      {"E-port, one port", "the last region absent from the layout", eport(birchA, sections(4, 5)), Fate::refused,
       "Unable to update EPort config data of HBA instance " + birchA, {},
       [&] { drop(kBirchA0, 0xA8); }},
      {"E-port, one port", "a field without its value", eport(birchA, sections(4, 6, 3, 0, "")), Fate::refused,
       "Selected file has invalid data", {}, {}},
      // Both Birch boards, each through one port.
      {"E-port, every board", "well-formed", eport("all", sections(4, 7)), Fate::written, "Success",
       {kBirchA0, kBirchB0}, {}},
      {"E-port, every board", "the second board lacks a region", eport("all", sections(4, 8)), Fate::refused,
       "Unable to update EPort config data of HBA instance " + birchB, {}, [&] { drop(kBirchB0, 0x85); }},
      // The two DCBX regions of the K7X board.
      {"DCBX, one port", "well-formed", dcbx(sections(2, 9)), Fate::written, "Success", {kK7x0}, {}},
      {"DCBX, one port", "one section for both regions", dcbx(sections(1, 10)), Fate::taken,
       // The K7X merge copies from the file's first section on: the second
       // region keeps what it holds.
       "Success", {kK7x0}, {}},
      {"DCBX, one port", "the second section for another board", dcbx(sections(2, 11, 1, 0x1234)), Fate::refused,
       ids, {}, {}},
      {"DCBX, one port", "the second region absent from the layout", dcbx(sections(2, 12)), Fate::refused,
       "Unable to update EPort config data of HBA instance " + k7x, {}, [&] { drop(kK7x0, 0x85); }},
      {"DCBX, one port", "a field without its value", dcbx(sections(2, 13, 1, 0, "")), Fate::refused,
       "Selected file has invalid data", {}, {}},
      // The factory defaults and the control block built from them.
      {"iSCSI factory defaults, one port", "well-formed", factory(birchA, defaults(kBirchA0)), Fate::written,
       "Successful, please reboot", {kBirchA0}, {}},
      {"iSCSI factory defaults, one port", "for another board", factory(birchA, defaults(kBirchA0, 0x100)),
       Fate::refused, "appears to be corrupted", {}, {}},
      {"iSCSI factory defaults, one port", "larger than its region", factory(birchA, defaults(kBirchA0, 0, 0x2100)),
       Fate::refused, "Selected file has invalid data", {}, {}},
      {"iSCSI factory defaults, one port", "the control block absent from the layout",
       factory(birchA, defaults(kBirchA0)), Fate::refused,
       "Unable to retrieve specified flash region area of this HBA (Instance " + birchA, {},
       [&] { drop(kBirchA0, 0x69); }},
      {"iSCSI factory defaults, every board", "well-formed", factory("all", defaults(kBirchA0)), Fate::written,
       "Successful, please reboot", {kBirchA0, kBirchB0}, {}},
      {"iSCSI factory defaults, every board", "the second board lacks the control block",
       factory("all", defaults(kBirchA0)), Fate::refused,
       "Unable to retrieve specified flash region area of this HBA (Instance " + birchB, {},
       [&] { drop(kBirchB0, 0x69); }},
      // One board configuration over every Birch board, each keeping its MACs.
      {"board configuration, every board", "well-formed", board(board_config(kBirchA0, {{0x3000, 9}})),
       Fate::written, "Success", {kBirchA0, kBirchB0}, {}},
      {"board configuration, every board", "for another board", board(board_config(kBirchA0, {{0x1800, 0x1234}})),
       Fate::refused, "Incorrect Board Config file for HBA instance ", {}, {}},
      {"board configuration, every board", "the second board lacks the region",
       board(board_config(kBirchA0, {{0x3000, 10}})), Fate::refused,
       "Unable to retrieve specified flash region area of this HBA (Instance " + birchB, {},
       [&] { drop(kBirchB0, 0x71); }},
      {"board configuration, every board", "no field", board(file("; board configuration\r\n;\r\n")),
       Fate::refused, "appears to be corrupted", {}, {}},
      // One binary file over the reset sequence of every Birch board.
      {"reset sequence, every board", "well-formed", reset_sequence(blob(64)), Fate::written, "Success",
       {kBirchA0, kBirchB0}, {}},
      {"reset sequence, every board", "larger than the region", reset_sequence(blob(0x4001)), Fate::refused,
       "is too small for file", {}, {}},
      {"reset sequence, every board", "the second board lacks the region", reset_sequence(blob(64)), Fate::refused,
       unlisted, {}, [&] { drop(kBirchB0, 0xB1); }},
      {"reset sequence, every board", "the second board's region unreadable", reset_sequence(blob(64)),
       Fate::refused, "Unable to retrieve current flash region of HBA instance " + birchB, {},
       [&] { unreadable(kBirchB0, 0xB1); }},
      {"reset sequence, every board", "an empty file", reset_sequence(blob(0)), Fate::refused,
       "Invalid buffer read from file", {}, {}},
      // One binary file over the start of a region of every Birch board.
      {"region from a binary file, every board", "well-formed", region_load(blob(64)), Fate::written, "Success.",
       {kBirchA0, kBirchB0}, {}},
      {"region from a binary file, every board", "larger than the region", region_load(blob(0x4001)),
       Fate::refused, "appears to be corrupted", {}, {}},
      {"region from a binary file, every board", "the second board lacks the region", region_load(blob(64)),
       Fate::refused, "Unable to find valid region of adapter " + birchB, {}, [&] { drop(kBirchB0, 0xB1); }},
      {"region from a binary file, every board", "the second board's region unreadable", region_load(blob(64)),
       Fate::refused, "Unable to find valid region of adapter " + birchB, {},
       [&] { unreadable(kBirchB0, 0xB1); }},
      // One multi-boot image over every Birch board, written without
      // activating it.
      {"flash image, every board", "well-formed", image_load(birch_image()), Fate::written, "",
       {kBirchA0, kBirchB0}, {}},
      {"flash image, every board", "a step's entry doubled", image_load(birch_image(doubled)), Fate::refused,
       "Region 0x7 has more than one image in the file for this adapter!", {}, {}},
      {"flash image, every board", "the second board lacks a region", image_load(birch_image()), Fate::refused,
       // XML writes the apostrophe as an entity.
       "Region 0x73 is not in the adapter", {}, [&] { drop(kBirchB0, 0x73); }},
  };
  return cases;
}

// The rows of the flows over one port, or over every board: each file made
// afresh, the flash compared before and after.
void MfgPlan::run(bool every, bool images) {
  for (const Case& c : table()) {
    if ((std::find(c.words.begin(), c.words.end(), "all") != c.words.end()) != every) continue;
    if ((std::find(c.words.begin(), c.words.end(), "--sil") != c.words.end()) != images) continue;
    SCOPED_TRACE(std::string(c.flow) + ": " + c.shape);
    const std::map<std::string, Bytes> before = flashes();
    if (c.driver) c.driver();
    const auto [rc, out] = command_line(c.words);
    if (c.fate == Fate::refused) {
      EXPECT_NE(rc, 0) << out;
      EXPECT_THAT(out, HasSubstr(c.said));
      // A walk over every board ends with its outcome.
      if (std::find(c.words.begin(), c.words.end(), "all") != c.words.end())
        EXPECT_THAT(out, ::testing::EndsWith("every adapter (0 of 2 updated)!\n"));
      EXPECT_THAT(out, Not(HasSubstr("Success")));
      EXPECT_TRUE(flashes() == before) << "a board was written\n" << out;
      std::vector<std::string> xml_words = {"-x"};
      xml_words.insert(xml_words.end(), c.words.begin(), c.words.end());
      const auto [xrc, xml] = command_line(xml_words);
      bXmlOutPut = 0;
      EXPECT_EQ(xrc, rc) << xml;
      EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
      EXPECT_THAT(xml, HasSubstr("<ErrorMsg> "));
      EXPECT_THAT(xml, HasSubstr(c.said)) << xml;
      EXPECT_TRUE(flashes() == before) << "a board was written\n" << xml;
    } else {
      EXPECT_EQ(rc, 0) << out;
      EXPECT_THAT(out, HasSubstr(c.said));
      const std::map<std::string, Bytes> after = flashes();
      for (const char* p : kBoards) {
        const bool expected = std::find_if(c.written.begin(), c.written.end(),
                                           [&](const char* w) { return std::string(w) == p; }) != c.written.end();
        EXPECT_EQ(after.at(p) != before.at(p), expected) << p << "\n" << out;
      }
    }
    driver_as_it_is();
  }
}

// 9 flows x the shapes each file format has: 35 rows, each one command line
// in text and, for a refusal, once more in XML; 15 rows over one port, 17
// over every board, 3 multi-boot images over every board (a test of their
// own: each is a whole update of every board, rehearsed first).
TEST_F(MfgPlan, AFileOnePortCannotTakeWritesNoRegion) { run(false); }
TEST_F(MfgPlan, AFileOneBoardCannotTakeWritesNoBoard) { run(true); }
TEST_F(MfgPlan, AnImageOneBoardCannotTakeWritesNoBoard) { run(true, true); }

// Each rehearsed flow of this host, with a file every board takes: it is
// rehearsed, and no rehearsal changes the simulated host (its flash, NVRAM
// and VPD, the driver's resets and state-changing requests); then it
// completes. 9 command lines.
TEST_F(MfgPlan, NoRehearsalChangesTheHost) {
  const std::string birchA = instance(kBirchA0);
  const std::vector<std::vector<std::string>> lines = {
      {"-bch", "-zmfgoem", birchA, "--ecl", sections(4, 0x21)},
      {"-bch", "-zmfgoem", "all", "--ecl", sections(4, 0x22)},
      {"-k7x", "-zmfgoem", "all", "--dxl", sections(2, 0x23)},
      {"-bch", "-zmfgoem", "all", "--idl", defaults(kBirchA0)},
      {"-bch", "-zmfgoem", "all", "--cfl", board_config(kBirchA0, {{0x3000, 11}})},
      {"-bch", "-zmfgoem", "all", "--rsl", blob(64)},
      {"-bch", "-zmfgoem", "all", "--rfl", "0xB1", blob(64)},
      {"-bch", "-zmfgoem", "all", "--sil", birch_image()},
      {"-k7x", "-zmfgoem", "all", "--dre"},
  };
  for (const std::vector<std::string>& words : lines) {
    SCOPED_TRACE(words[3]);
    zvtest::RehearsalWatch watch;
    const auto [rc, out] = command_line(words);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_GT(watch.rehearsals(), 0) << "not rehearsed";
    for (const std::string& leak : watch.leaks()) ADD_FAILURE() << leak;
  }
}

// A write the driver fails once others went through, which no check can
// foresee: the flow fails, says the flash may hold part of the new data,
// and, over every board, which boards were updated.
TEST_F(MfgPlan, ADriverWriteFailingPartWaySaysSo) {
  const std::string birchA = instance(kBirchA0);
  struct Failure {
    const char* what;
    std::vector<std::string> words;
    const char* port;
    std::uint32_t region;
    std::vector<std::string> said;
  };
  const Bytes board = zvtest::sim_region(listed(kBirchA0), 0x71);
  zvsim::fixtures::IscsiFactoryDefaults d;
  d.subsystem_vendor = le16(board, 0x1810);
  d.subsystem_device = le16(board, 0x1812);
  const std::string defaults = file(d.hex_words());
  const std::vector<Failure> failures = {
      {"the E-port's third region", {"-bch", "-zmfgoem", birchA, "--ecl", sections(4, 0x51)}, kBirchA0, 0xA7,
       {"Unable to update EPort config data of HBA instance " + birchA + ". " + kPartImage}},
      {"the control block after the factory defaults", {"-bch", "-zmfgoem", birchA, "--idl", defaults}, kBirchA0,
       0x69, {"Unable to update iSCSI Facotry Defaults of HBA " + birchA, kPartImage}},
      {"the second board's reset sequence", {"-bch", "-zmfgoem", "all", "--rsl", blob(64)}, kBirchB0, 0xB1,
       {"Unable to update reset sequence of HBA instance " + instance(kBirchB0),
        "Unable to update every adapter (1 of 2 updated: HBA instance " + birchA + ")!"}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    const std::map<std::string, Bytes> before = flashes();
    fail_write(f.port, f.region);
    const auto [rc, out] = command_line(f.words);
    driver_as_it_is();
    EXPECT_NE(rc, 0) << out;
    for (const std::string& s : f.said) EXPECT_THAT(out, HasSubstr(s));
    EXPECT_FALSE(flashes() == before) << "nothing went through before the failing write";
  }
}

}  // namespace

// A data file a user edited, one value beyond its field: a hexadecimal value
// wider than the field, one past 32 bits, a negative or a prefixed one
// (never read as 0). Each flow refuses it with the file's line and why, in
// text and in the XML <ErrorMsg>, leaves every board byte-identical and the
// file as it was. 6 flows, 16 files, each in text and XML.
TEST_F(MfgPlan, AValueBeyondItsFieldIsRefusedWithItsLine) {
  const std::string birchA = instance(kBirchA0);
  const std::string k7x = instance(kK7x0);
  struct Flow {
    const char* name;
    std::vector<std::string> words;  // the file goes last
    std::string text;                // a file the flow takes
  };
  const std::vector<Flow> flows = {
      {"E-port", {"-bch", "-zmfgoem", birchA, "--ecl"}, zvtest::read_file(sections(4, 0x31))},
      {"DCBX", {"-k7x", "-zmfgoem", k7x, "--dxl"}, zvtest::read_file(sections(2, 0x32))},
      {"board configuration", {"-bch", "-zmfgoem", birchA, "--cfl"},
       zvtest::read_file(board_config(kBirchA0, {{0x3000, 12}}))},
      {"feature configuration", {"-bch", "-zmfgoem", birchA, "--fcl"},
       "FCFG Signature [0-FFFFFFFFh] = 47434647\r\nSubsystem Vendor ID [0-FFFFh] = 1E5A\r\n"
       "Subsystem Device ID [0-FFFFh] = 0\r\nPersonality Control [0-FFh] = 2\r\nReserved [0-FFFFFFh] = 0\r\n"
       "Checksum [0-FFFFFFFFh] = 0\r\n"},
      {"iSCSI factory defaults", {"-bch", "-zmfgoem", birchA, "--idl"}, zvtest::read_file(defaults(kBirchA0))},
      {"flash jump table", {"-bch", "-zmfgoem", birchA, "--fjl"},
       "FJT Signature  [0-FFFFFFFFh] = 464A5400\r\nTable Checksum [0-FFFFFFFFh] = 0\r\n"
       "Subsystem Vendor ID [0-FFFFh] = 0\r\nSubsystem Device ID [0-FFFFh] = 0\r\nTail [0-FFFFh] = 102\r\n"},
  };
  struct Edit {
    const char* flow;
    const char* what;
    std::string from;  // the start of the line replaced
    std::string to;    // the whole line put there
    std::string reason;
  };
  const std::string fits8 = "no hexadecimal number that fits the field's 8 bits";
  const std::string fits16 = "no hexadecimal number that fits the field's 16 bits";
  const std::string fits32 = "no hexadecimal number that fits the field's 32 bits";
  const std::vector<Edit> edits = {
      {"E-port", "a value wider than its byte", "Byte 030 [0-FFh] = ", "Byte 030 [0-FFh] = 100h", fits8},
      {"E-port", "a negative value", "Byte 030 [0-FFh] = ", "Byte 030 [0-FFh] = -1", fits8},
      {"E-port", "a value past 32 bits", "Byte 030 [0-FFh] = ", "Byte 030 [0-FFh] = 1FFFFFFFFh", fits8},
      {"DCBX", "a value wider than its byte", "Byte 030 [0-FFh] = ", "Byte 030 [0-FFh] = 100h", fits8},
      {"DCBX", "a negative value", "Byte 030 [0-FFh] = ", "Byte 030 [0-FFh] = -1", fits8},
      {"board configuration", "a value past 32 bits", "W3000 [0-FFFFFFFFh] = ", "W3000 [0-FFFFFFFFh] = 1FFFFFFFF",
       fits32},
      {"board configuration", "a negative value", "W3000 [0-FFFFFFFFh] = ", "W3000 [0-FFFFFFFFh] = -1", fits32},
      {"feature configuration", "a value wider than its byte", "Personality Control [0-FFh] = ",
       "Personality Control [0-FFh] = 102", fits8},
      {"feature configuration", "a negative value", "Personality Control [0-FFh] = ",
       "Personality Control [0-FFh] = -2", fits8},
      {"feature configuration", "a text one past its field", "Reserved [0-FFFFFFh] = ",
       "Reserved [\"3\"] = \"abcd\"", "a text of 4 characters for a field of 3"},
      {"feature configuration", "a text one short of its field", "Reserved [0-FFFFFFh] = ",
       "Reserved [\"3\"] = \"ab\"", "a text of 2 characters for a field of 3"},
      {"iSCSI factory defaults", "a value past 32 bits", "W0100 [0-FFFFFFFFh] = ",
       "W0100 [0-FFFFFFFFh] = 1FFFFFFFF", fits32},
      {"iSCSI factory defaults", "a negative value", "W0100 [0-FFFFFFFFh] = ", "W0100 [0-FFFFFFFFh] = -1", fits32},
      {"flash jump table", "a value wider than its field", "Subsystem Vendor ID [0-FFFFh] = ",
       "Subsystem Vendor ID [0-FFFFh] = 10000", fits16},
      {"flash jump table", "a negative value", "Tail [0-FFFFh] = ", "Tail [0-FFFFh] = -1", fits16},
      {"flash jump table", "a prefixed value", "Tail [0-FFFFh] = ", "Tail [0-FFFFh] = 0x102", fits16},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(std::string(e.flow) + ": " + e.what);
    const auto f = std::find_if(flows.begin(), flows.end(), [&](const Flow& w) { return e.flow == std::string(w.name); });
    ASSERT_NE(f, flows.end());
    const std::size_t at = f->text.find(e.from);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = f->text.find("\r\n", at);
    const std::string edited = f->text.substr(0, at) + e.to + f->text.substr(end);
    const int line = 1 + static_cast<int>(std::count(f->text.begin(), f->text.begin() + static_cast<long>(at), '\n'));
    const std::string path = file(edited);
    std::vector<std::string> words = f->words;
    words.push_back(path);
    const std::string said = "Selected file has invalid data (" + path + ")! Line " + std::to_string(line) + ": " + e.reason;
    const std::map<std::string, Bytes> before = flashes();
    const auto [rc, out, xml] = zvtest::refused_with_line(command_line, words, said);
    EXPECT_NE(rc, 0) << out;
    EXPECT_TRUE(flashes() == before) << "a board was written\n" << out;
    EXPECT_EQ(zvtest::read_file(path), edited);
  }
}
