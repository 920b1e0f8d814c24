// The iSCSI factory defaults and parameters, the firmware control block, the
// E-port regions and the K7X DCBX update on a host of a two-port K7X, a
// two-port Birch and a one-port Cedar board: what each writes, the checksums
// it restamps, what it keeps from the adapter, and that its refusals leave
// the flash as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../fcmodel/engine_hosts.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "diag/cna/dcbxupdate.h"
#include "mfgcfg/board/boardcfg.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/regions/eport.h"
#include "mfgcfg/regions/iscsi.h"
#include "optrom/regionio.h"
#include "sim_hosts.h"
#include "zv/clock.h"
#include "zvsim/answer.h"
#include "zvsim/faults.h"
#include "zvsim/images.h"
#include "zvsim/log.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;
using zvsim::fixtures::IscsiFactoryDefaults;

// Port names by which the steps look up their devices. The two ports of an adapter share one
// flash, so the snapshots below read an adapter through its first port.
constexpr const char* kK7x0 = "21:00:02:5a:1e:81:00:00";
constexpr const char* kK7x1 = "21:00:02:5a:1e:81:00:01";
constexpr const char* kBirch0 = "21:00:02:5a:1e:82:00:00";
constexpr const char* kBirch1 = "21:00:02:5a:1e:82:00:01";
constexpr const char* kCedar0 = "21:00:02:5a:1e:84:00:00";

// The octets are promoted to int, so the top one is cast to unsigned first; otherwise a value of
// 0x80 or more would be shifted into the sign bit. Octets 44 43 42 58 give 0x58424344. Nothing
// checks the bounds: the caller must have four octets at the offset.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// The sum wraps modulo 2^32, so a region whose checksum word is the negated sum of the rest adds
// up to 0. The length must be a multiple of 4, or the last step reads past the range asked for.
std::uint32_t sum32(const Bytes& b, std::size_t from, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = from; i < from + n; i += 4) s += le32(b, i);
  return s;
}
// The cast after each addition drops the carry and keeps the sum modulo 65536: 3 + 0xFFFD gives 0.
// An odd length would read one octet past the end.
std::uint16_t sum16(const Bytes& b, std::size_t n) {
  std::uint16_t s = 0;
  for (std::size_t i = 0; i < n; i += 2) s = static_cast<std::uint16_t>(s + le16(b, i));
  return s;
}

// Takes the MAC first octet first and writes upper case digits without separators, the form the
// iSCSI names carry, as in A10203040506. The twelve digits and the terminator fit the 16
// characters.
std::string mac_hex(const std::uint8_t mac[6]) {
  char t[16];
  std::snprintf(t, sizeof t, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return t;
}

// The record's checksum rules and the names and MACs taken from the board's
// slots 4 and 5 (kept last octet first).
TEST(IscsiRecords, NamesMacsAndChecksumsFromTheBoard) {
  for (bool k7x : {true, false}) {
    SCOPED_TRACE(k7x ? "K7X" : "Birch");
    Bytes board(k7x ? 0x1000 : 0x5000, 0);
    // A slot takes 8 octets, of which the MAC fills the first 6. Slot 4 is therefore at 0x820 on a
    // K7X board and at 0x420 on a Birch one.
    const std::size_t table = k7x ? 0x800 : 0x400;
    const std::uint8_t slot4[6] = {0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    const std::uint8_t slot5[6] = {0x06, 0x05, 0x04, 0x03, 0x02, 0xA1};
    std::memcpy(&board[table + 4 * 8], slot4, 6);
    std::memcpy(&board[table + 5 * 8], slot5, 6);
    // Filled with 0xAB rather than zero, so that zeros written by the derivation can be told from
    // octets it did not touch.
    Bytes record(6176, 0xAB);
    (k7x ? DeriveIqnInfoFromBrdConfig : DeriveIqnInfoFromBirchBrdConfig)(record.data(), board.data());
    // The four name fields start 0x300 apart. Slot 4 gives the first two names and slot 5 the last
    // two, and the second name of a pair ends in an extra "s".
    struct Name {
      std::size_t at;
      const char* text;
    } const names[] = {{0x120, "iqn.2000-04.com.zelvor:kxc8214.112233445566.4"},
                       {0x420, "iqn.2000-04.com.zelvor:kxc8214.112233445566.4s"},
                       {0x720, "iqn.2000-04.com.zelvor:kxc8214.A10203040506.5"},
                       {0xA20, "iqn.2000-04.com.zelvor:kxc8214.A10203040506.5s"}};
    for (const Name& n : names) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[n.at])), n.text);
      // The whole 224-octet field is rewritten, not just the text and its terminator. Leftovers of
      // a longer name would otherwise stay in the record and be counted in its checksum.
      EXPECT_EQ(Bytes(record.begin() + static_cast<long>(n.at + std::strlen(n.text)), record.begin() + static_cast<long>(n.at + 224)),
                Bytes(224 - std::strlen(n.text), 0))
          << "the rest of the field is zero";
    }
    // The first field runs from 0x120 to 0x1FF, so these two checks look at the octet just before
    // it and the one just after it.
    EXPECT_EQ(record[0x11F], 0xAB) << "nothing outside the fields";
    EXPECT_EQ(record[0x120 + 224], 0xAB);
    Bytes params(2048, 0);
    (k7x ? DeriveMacIscsiMacAddressesFromBrdConfig : DeriveBirchMacIscsiMacAddressesFromBrdConfig)(params.data(),
                                                                                                 board.data());
    // The two MACs are 0x400 apart and stored first octet first, the reverse of the board's slots:
    // 66 55 44 33 22 11 in slot 4 becomes 11 22 33 44 55 66 here.
    EXPECT_EQ(Bytes(params.begin() + 0x1D0, params.begin() + 0x1D6), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(Bytes(params.begin() + 0x5D0, params.begin() + 0x5D6), (Bytes{0xA1, 0x02, 0x03, 0x04, 0x05, 0x06}));
  }
  Bytes record(6176, 0);
  record[0] = 7;
  record[4] = 0x55;  // taken as zero
  const std::uint32_t seal = ComputeIscsiFactoryDefaultsChecksum(record.data(), 6176);
  // The routine clears the word at offset 4 in the caller's buffer, sums the record and returns
  // the negated sum: 0 - 7 = 0xFFFFFFF9. Had the stale 0x55 been counted, the result would be
  // 0xFFFFFFA4.
  EXPECT_EQ(seal, 0u - 7u);
  EXPECT_EQ(record[4], 0);
  record[4] = static_cast<std::uint8_t>(seal);
  // The seal is 0xFFFFFFF9, so its upper three octets are all 0xFF and the low one, 0xF9, was
  // stored above. With the seal in place the whole record sums to 0, which is what the validation
  // returns.
  record[5] = record[6] = record[7] = 0xFF;
  EXPECT_EQ(ValidateBirchIscsiFactoryDefaultsChecksum(record.data(), 6176), 0u);
  Bytes params(2048, 0);
  params[0] = 3;
  params[0x7FE] = 9;
  const std::uint16_t p = ComputeIscsiParametersChecksum(params.data(), 2048);
  // The last word of the 2048 octets is the checksum's own place and is left out of the sum: 0 - 3
  // = 0xFFFD. Counting the 9 already there would give 0xFFF4.
  EXPECT_EQ(p, 0xFFFD);
  params[0x7FE] = static_cast<std::uint8_t>(p);
  params[0x7FF] = static_cast<std::uint8_t>(p >> 8);
  EXPECT_EQ(ValidateIscsiParametersChecksum(params.data(), 2048), 0);
  // Missing input.
  EXPECT_EQ(IsIscsiFactoryDefaultsValid(nullptr, record.data()), 0);
  // The two families answer missing parameters differently, 1 here and 0 from the Birch call
  // below, so code that serves both must not rely on one common answer for null.
  EXPECT_EQ(IsIscsiParametersValid(nullptr, nullptr), 1);
  EXPECT_EQ(IsBirchIscsiParametersValid(nullptr, nullptr), 0);
  // Without a record to read the size from, the answer falls back to 1536, the length of one port
  // block in the next test.
  EXPECT_EQ(GetFCBSizeFromISCSIFactoryDefault(nullptr), 1536);
}

// Both port blocks land at 0 and 0x8000, or nothing does.
TEST(IscsiRecords, ControlBlockTakesBothPortBlocksOrNone) {
  IscsiFactoryDefaults d;
  d.fill = 0x30;
  const Bytes record = d.bytes();
  Bytes block(0x9000, 0xFF);
  ASSERT_EQ(PopulateBirchIFCBfromIscsiFactoryDefaults(record.data(), block.data(), 0x9000), 0);
  // In the record the port blocks follow each other, since 0x20 + 0x600 = 0x620. In the control
  // block they lie 0x8000 apart, and what is outside them must keep its 0xFF.
  EXPECT_EQ(block, zvsim::fixtures::iscsi_control_block(std::span(record).subspan(0x20, 1536),
                                                         std::span(record).subspan(0x620, 1536), 0x9000));
  // Port 2's block ends at 0x8000 + 1536, so this buffer is one octet short. The first block would
  // fit, but the comparison below shows it is not copied either: the size is checked before the
  // first copy.
  Bytes small(0x8000 + 1535, 0xFF);
  EXPECT_EQ(PopulateBirchIFCBfromIscsiFactoryDefaults(record.data(), small.data(), 0x8000 + 1535), -1);
  EXPECT_EQ(small, Bytes(0x8000 + 1535, 0xFF));
  // The K7X form is called without looking at a result, so the unchanged buffer is the evidence
  // that it refused.
  PopulateIFCBfromIscsiFactoryDefaults(record.data(), small.data(), 0x8000 + 1535);
  EXPECT_EQ(small, Bytes(0x8000 + 1535, 0xFF));
  EXPECT_EQ(PopulateBirchIFCBfromIscsiFactoryDefaults(nullptr, block.data(), 0x9000), -1);
  EXPECT_EQ(PopulateBirchIFCBfromIscsiFactoryDefaults(record.data(), nullptr, 0x9000), -1);
}

// A write of one region fails.
const zv::optrom::SdFlashCalls* g_real = nullptr;
// The region code that failing_write turns down. The replacement functions find the real calls
// through g_real, so it has to be set before one of them is installed.
std::uint32_t g_failing = 0;
SDMGT_STATUS failing_write(int device, std::uint16_t reset, std::uint8_t* buffer, std::uint32_t size,
                           std::uint32_t region) {
  // Returns without calling the real write, so the failing region keeps its content while writes
  // to other regions go through.
  if (region == g_failing) return SDMGT_INVALID_PARAMETER;
  return g_real->update_ex2(device, reset, buffer, size, region);
}

// The layout answers region 0x69 with room for port 1's block only.
SDMGT_STATUS small_control_layout(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  // NoOfRegions is the caller's room on entry and the number of regions found on return, so it is
  // read before the real call overwrites it. It bounds the loop below: with room for one row and
  // nine regions reported, only the first row is looked at.
  const std::uint32_t room = layout->NoOfRegions == 0 ? 1 : layout->NoOfRegions;
  const SDMGT_STATUS st = g_real->get_layout(device, port, layout);
  // The rows start 8 octets into the layout and take 8 octets each, the region code first and its
  // size after it, both 32 bits wide. They are reached with memcpy, which needs no alignment.
  auto* rows = reinterpret_cast<std::uint8_t*>(layout) + 8;
  for (std::uint32_t i = 0; st == SDMGT_NONE && i < layout->NoOfRegions && i < room; ++i) {
    std::uint32_t code = 0;
    std::memcpy(&code, rows + 8 * i, 4);
    if (code == 0x69) {
      // Port 2's block starts at 0x8000, so a region of this size ends exactly where that block
      // would begin, while port 1's 1536 octets still fit.
      const std::uint32_t small = 0x8000;
      std::memcpy(rows + 8 * i + 4, &small, 4);
    }
  }
  return st;
}

// The region's first bytes, as a region of that size would read.
SDMGT_STATUS small_control_read(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                                std::uint32_t region) {
  // Partner of small_control_layout: a caller that took the size 0x8000 from the changed layout
  // asks for that much. The real region holds 0x9000 octets, so it is read whole into a local
  // buffer and cut. A failed read leaves the caller's buffer untouched.
  if (region != 0x69 || size != 0x8000) return g_real->get_region(device, port, buffer, size, region);
  std::vector<std::uint8_t> whole(0x9000);
  const SDMGT_STATUS st = g_real->get_region(device, port, whole.data(), 0x9000, region);
  if (st == SDMGT_NONE) std::memcpy(buffer, whole.data(), size);
  return st;
}

// The layout lists one region under another code: the region is missing.
std::uint32_t g_dropped = 0;
// The same walk as small_control_layout, but it changes a row's code instead of its size. The
// number of rows stays right, and a search for the region named in g_dropped finds nothing.
SDMGT_STATUS dropped_region_layout(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  const std::uint32_t room = layout->NoOfRegions == 0 ? 1 : layout->NoOfRegions;
  const SDMGT_STATUS st = g_real->get_layout(device, port, layout);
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

// A simulated host of three adapters whose flash is shared by the steps below. The usual pattern
// of a step is a snapshot with flashes(), an update, and changed() to list the regions that
// differ, so a write to the wrong region or adapter shows up as well as a missing one.
class RegionHost : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    // The library keeps the address of this member, so TearDown has to detach it before the
    // fixture is destroyed. With it in place, waits between retries advance virtual time instead
    // of holding up the test.
    zv::set_clock(&clock_);
    const std::vector<zvtest::SimBoard> boards = {
        {"ZV81000001", "ZV8262", 0x8021, 0x0262, "k7x", "0000:81:00", {kK7x0, kK7x1}},
        {"ZV82000001", "ZV8362", 0x8031, 0x0362, "birch", "0000:82:00", {kBirch0, kBirch1}},
        {"ZV84000001", "ZV8462", 0x8044, 0x0462, "cedar", "0000:84:00", {kCedar0}},
    };
    zvsim::fixtures::HostDescription d;
    // This call fills the description and also returns the property rows, so it has to come before
    // both use() and properties().
    const std::string rows = zvtest::add_boards(d, boards, 80);
    use(d);
    properties(rows);
    rebuild();
  }
  void TearDown() override {
    // Faults, XML mode, the replaced flash calls and the clock are global to the process. They are
    // put back here too, because a step that stops at a failed ASSERT skips its own restoring
    // lines.
    zvsim::Faults::reset();
    bXmlOutPut = 0;
    zv::optrom::set_sd_flash_calls(nullptr);
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }

  // Reads a region at the size the adapter reports. A region that is missing or cannot be read
  // comes back empty, so callers that index into the result depend on the region being there.
  static Bytes region(SDMDevice* port, std::uint32_t code) {
    std::uint32_t size = 0;
    if (GetOptionROMRegionSize(port, code, &size) != 0) return {};
    Bytes b(size, 0);
    if (getHBAOptionROMInfos(port, b.data(), code) != 0) return {};
    return b;
  }
  // changed() can report only the regions listed here. A writer that touches a further region
  // needs its code added, or a stray write to it goes unnoticed.
  static constexpr std::uint32_t kCodes[] = {0x71, 0x6F, 0x69, 0x65, 0x6E, 0x76, 0x85, 0xA7, 0xA8};
  // Every region these writers touch, on every adapter.
  std::map<std::pair<std::string, std::uint32_t>, Bytes> flashes() {
    // The map sorts by port name and then by region code, whatever the order in kCodes. The
    // expected lists of changed() must follow that order, which is why 0x69 is written before 0x6F
    // in them.
    std::map<std::pair<std::string, std::uint32_t>, Bytes> all;
    for (const char* p : {kK7x0, kBirch0, kCedar0})
      for (std::uint32_t code : kCodes) all[{p, code}] = region(listed(p), code);
    return all;
  }
  // What changed since a snapshot: (port, region) pairs.
  std::vector<std::pair<std::string, std::uint32_t>> changed(
      const std::map<std::pair<std::string, std::uint32_t>, Bytes>& before) {
    // Reads the flash again and compares it with the snapshot. The snapshot must come from
    // flashes(), since at() throws for a key it does not hold.
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const auto& [key, bytes] : flashes())
      if (before.at(key) != bytes) out.push_back(key);
    return out;
  }
  std::string file(const std::string& text) {
    // The running number gives each data file its own name, so files made earlier in a step stay
    // usable next to later ones.
    const std::string path = dir_.file("f" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text);
    return path;
  }
  // The factory defaults matching a port's board configuration.
  static IscsiFactoryDefaults defaults_for(SDMDevice* port, bool k7x) {
    // The updates refuse a record whose subsystem IDs differ from the board's, so these are read
    // from the board configuration in flash. The family flag picks the offsets, and a wrong flag
    // gives a file that does not belong to the board.
    const Bytes board = region(port, 0x71);
    IscsiFactoryDefaults d;
    d.subsystem_vendor = le16(board, k7x ? 0x1A0 : 0x1810);
    d.subsystem_device = le16(board, k7x ? 0x1A2 : 0x1812);
    d.fill = 0x41;
    d.version = {2, 1, 9};
    return d;
  }
  // A parameters data file of one byte a line over the whole region.
  std::string parameters_file(std::size_t size, std::uint8_t seed) {
    std::string text;
    char line[64];
    for (std::size_t i = 0; i < size; ++i) {
      // Neighbouring octets differ by 7 modulo 256, so data landing one place off is noticed. With
      // seed 5, octet 0x10 is 16 * 7 + 5 = 117.
      std::snprintf(line, sizeof line, "Parameter byte 0x%03zx [0-255] = %u\r\n", i,
                    static_cast<unsigned>((i * 7 + seed) & 0xFF));
      text += line;
    }
    return file(text);
  }

  // Writes a matching record to one adapter of each family and checks the result against the board
  // configuration in flash. Comparing with the file alone would miss that the names and the
  // checksum are replaced on the way.
  void FactoryDefaultsOfEachFamily() {
    struct Case {
      const char* port;
      bool k7x;
      int (*update)(SDMDevice*, const char*);
    } const cases[] = {{kK7x0, true, UpdateAdapterIscsiFactoryDefaultsFromDatFile},
                       {kBirch0, false, UpdateBirchAdapterIscsiFactoryDefaultsFromDatFile},
                       {kCedar0, false, UpdateBirchAdapterIscsiFactoryDefaultsFromDatFile}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.port);
      SDMDevice* port = listed(c.port);
      const IscsiFactoryDefaults d = defaults_for(port, c.k7x);
      const Bytes written = d.bytes();  // the record only: the file is shorter than the region
      const auto before = flashes();
      std::string out;
      {
        Capture capture;
        ASSERT_EQ(c.update(port, file(d.hex_words()).c_str()), 0);
        out = capture.take();
      }
      const std::string ok = "Successful, please reboot for the change to take effect.";
      EXPECT_THAT(out, HasSubstr("Updating iSCSI Factory Defaults of HBA instance"));
      // The K7X update prints the success line once and the Birch update twice, although both
      // write two regions. Counting the matches catches a lost or doubled line, which a plain
      // substring check would not.
      std::size_t count = 0;
      for (std::size_t at = out.find(ok); at != std::string::npos; at = out.find(ok, at + 1)) ++count;
      EXPECT_EQ(count, c.k7x ? 1u : 2u);
      const Bytes after = region(port, 0x6F);
      ASSERT_EQ(after.size(), 0x2000u);
      // The names in the file have been replaced by ones made from the board's MACs, so this sum
      // is 0 only if the checksum was computed after that replacement.
      EXPECT_EQ(sum32(after, 0, 6176), 0u);
      EXPECT_EQ(Bytes(after.begin() + 6176, after.end()), Bytes(0x2000 - 6176, 0xFF)) << "past the file: erased";
      const auto parsed = IscsiFactoryDefaults::parse(after);
      ASSERT_TRUE(parsed.has_value());
      const Bytes board = region(port, 0x71);
      std::uint8_t mac4[6];
      std::uint8_t mac5[6];
      // The expected names are built from slots 4 and 5 of the board read back from flash, with
      // the slot table at 0x800 for K7X and 0x400 for the other two boards.
      zvboard::mac_of_slot(board.data(), c.k7x ? 0x800 : 0x400, 4, mac4);
      zvboard::mac_of_slot(board.data(), c.k7x ? 0x800 : 0x400, 5, mac5);
      const std::string stem = "iqn.2000-04.com.zelvor:kxc8214.";
      EXPECT_EQ(parsed->names, (std::array<std::string, 4>{stem + mac_hex(mac4) + ".4", stem + mac_hex(mac4) + ".4s",
                                                           stem + mac_hex(mac5) + ".5", stem + mac_hex(mac5) + ".5s"}));
      // The control block holds the record's two port blocks.
      EXPECT_EQ(region(port, 0x69), zvsim::fixtures::iscsi_control_block(std::span(after).subspan(0x20, 1536),
                                                                          std::span(after).subspan(0x620, 1536), 0x9000));
      EXPECT_EQ(changed(before), (std::vector<std::pair<std::string, std::uint32_t>>{{c.port, 0x69}, {c.port, 0x6F}}));
    }
  }

  void FactoryDefaultsRefusals() {
    SDMDevice* k7x = listed(kK7x0);
    const IscsiFactoryDefaults good = defaults_for(k7x, true);
    IscsiFactoryDefaults other = good;
    // Flipping one bit guarantees an ID different from the board's, whatever that is, and leaves
    // the rest of the record good. The other variants likewise change one field each.
    other.subsystem_device ^= 0x100;
    IscsiFactoryDefaults unsigned_ = good;
    unsigned_.signature = 0x12345678;
    IscsiFactoryDefaults larger = good;
    larger.size = 0x2000 + 0x100;
    // The good file grown past any data file by a sparse tail: refused by
    // its size, before the region is read.
    const std::string huge = file(good.hex_words());
    EXPECT_EQ(truncate(huge.c_str(), static_cast<off_t>(zvcore::kLargestDataFile) + 1), 0);
    struct Case {
      const char* what;
      std::string path;
      int rc;
      const char* message;
    } const cases[] = {
        {"larger than any data file", huge, 13, "appears to be corrupted!"},
        {"other subsystem IDs", file(other.hex_words()), 13, "appears to be corrupted!"},
        {"no signature", file(unsigned_.hex_words()), 13, "appears to be corrupted!"},
        {"larger than the region", file(larger.hex_words()), 15, "has invalid data"},
        {"a file that cannot be opened", dir_.file("missing.dat"), 1, "Unable to open file '"},
    };
    const auto before = flashes();
    zvsim::DriverLog::clear();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Capture out;
      EXPECT_EQ(UpdateAdapterIscsiFactoryDefaultsFromDatFile(k7x, c.path.c_str()), c.rc);
      EXPECT_THAT(out.take(), HasSubstr(c.message));
    }
    {
      Capture out;
      // The path is the oversized file, which the matching family answers with 13. Getting 121 for
      // the wrong family and 8 for a null device shows that the adapter is judged before the file.
      EXPECT_EQ(UpdateAdapterIscsiFactoryDefaultsFromDatFile(listed(kBirch0), cases[0].path.c_str()), 121);
      EXPECT_EQ(UpdateBirchAdapterIscsiFactoryDefaultsFromDatFile(k7x, cases[0].path.c_str()), 121);
      EXPECT_EQ(UpdateAdapterIscsiFactoryDefaultsFromDatFile(nullptr, cases[0].path.c_str()), 8);
      EXPECT_THAT(out.take(), HasSubstr("This feature is not supported on this HBA (Instance"));
    }
    EXPECT_TRUE(changed(before).empty());
    // A write that fails: 1900 with the region's name, the control block untouched.
    const auto& real = zv::optrom::sd_flash_calls();
    g_real = &real;
    g_failing = 0x6F;
    // A copy of the real table with one entry replaced. It is a local object whose address is
    // handed to the library, so the real calls must be put back before it goes out of scope.
    zv::optrom::SdFlashCalls calls = real;
    calls.update_ex2 = failing_write;
    zv::optrom::set_sd_flash_calls(&calls);
    {
      Capture out;
      EXPECT_EQ(UpdateAdapterIscsiFactoryDefaultsFromDatFile(k7x, file(good.hex_words()).c_str()), 1900);
      EXPECT_THAT(out.take(), HasSubstr("Unable to update iSCSI Facotry Defaults of HBA"));
      // The K7X update above stopped at 0x6F with 1900. Here the Birch update gets 0x6F written
      // and fails at 0x69, so the code tells which of the two regions failed.
      g_failing = 0x69;
      EXPECT_EQ(UpdateBirchAdapterIscsiFactoryDefaultsFromDatFile(listed(kBirch0),
                                                                  file(defaults_for(listed(kBirch0), false).hex_words()).c_str()),
                1902);
    }
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_EQ(region(k7x, 0x69), before.at({kK7x0, 0x69}));

    // A control block region that cannot take port 2's block at 0x8000:
    // refused before anything is written, the factory defaults included.
    const auto intact = flashes();
    // Starting again from the real table drops failing_write. The layout and the read are replaced
    // together, because the size reported by the one has to be accepted by the other.
    calls = real;
    calls.get_layout = small_control_layout;
    calls.get_region = small_control_read;
    zv::optrom::set_sd_flash_calls(&calls);
    for (const char* p : {kK7x0, kBirch0}) {
      SCOPED_TRACE(p);
      SDMDevice* port = listed(p);
      const std::string words = file(defaults_for(port, p == kK7x0).hex_words());
      Capture out;
      EXPECT_EQ(p == kK7x0 ? UpdateAdapterIscsiFactoryDefaultsFromDatFile(port, words.c_str())
                           : UpdateBirchAdapterIscsiFactoryDefaultsFromDatFile(port, words.c_str()),
                1902);
      EXPECT_THAT(out.take(), HasSubstr("Unable to update iSCSI Facotry Defaults of HBA"));
    }
    {
      Capture out;
      // The rebuild from flash makes the same check of the room. The status in the message is 0x0
      // because no flash call failed; the size alone is the ground for refusing.
      EXPECT_EQ(PopulateIscsiFwCtrBlkFromIscsiFactoryDefaults(listed(kBirch0)), 1902);
      EXPECT_THAT(out.take(), HasSubstr("Error 0x0 ("));
    }
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_TRUE(changed(intact).empty());
  }

  void ParametersOfEachFamily() {
    struct Case {
      const char* port;
      bool k7x;
      int (*update)(SDMDevice*, const char*);
    } const cases[] = {{kK7x0, true, UpdateAdapterIscsiParametersFromDatFile},
                       {kBirch0, false, UpdateBirchAdapterIscsiParametersFromDatFile},
                       {kCedar0, false, UpdateBirchAdapterIscsiParametersFromDatFile}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.port);
      SDMDevice* port = listed(c.port);
      const auto before = flashes();
      {
        Capture quiet;
        ASSERT_EQ(c.update(port, parameters_file(0x1000, 5).c_str()), 0);
      }
      const Bytes after = region(port, 0x65);
      // The checksum covers the first 2048 octets of the 0x1000 in the region. It has to be
      // computed after the two MACs are put in, since they lie inside that range.
      EXPECT_EQ(sum16(after, 2048), 0);
      const Bytes board = region(port, 0x71);
      std::uint8_t mac[6];
      zvboard::mac_of_slot(board.data(), c.k7x ? 0x800 : 0x400, 4, mac);
      EXPECT_EQ(Bytes(after.begin() + 0x1D0, after.begin() + 0x1D6), Bytes(mac, mac + 6));
      zvboard::mac_of_slot(board.data(), c.k7x ? 0x800 : 0x400, 5, mac);
      EXPECT_EQ(Bytes(after.begin() + 0x5D0, after.begin() + 0x5D6), Bytes(mac, mac + 6));
      EXPECT_EQ(after[0x10], (0x10 * 7 + 5) & 0xFF) << "the rest from the file";
      // This octet lies beyond the checksummed 2048 and must still come from the file: 0xFB0 * 7 +
      // 5 leaves 213 in the low octet.
      EXPECT_EQ(after[0xFB0], (0xFB0 * 7 + 5) & 0xFF);
      EXPECT_EQ(changed(before), (std::vector<std::pair<std::string, std::uint32_t>>{{c.port, 0x65}}));
    }
    // A file short of the region writes nothing.
    const auto before = flashes();
    Capture out;
    // The 0x800 octets would cover the checksummed part and both MACs, yet the update still asks
    // for the full region.
    EXPECT_NE(UpdateAdapterIscsiParametersFromDatFile(listed(kK7x0), parameters_file(0x800, 1).c_str()), 0);
    EXPECT_TRUE(changed(before).empty());
  }

  // A K7X board whose configuration fails its checksum, and a layout
  // without the region an update writes: each update says what is wrong
  // with the adapter, never the file, and writes nothing; the walk over
  // every adapter says its outcome last.
  void K7xRefusalsNameTheAdapter() {
    SDMDevice* k7x = listed(kK7x0);
    // Made while the board configuration is still intact, since defaults_for reads the subsystem
    // IDs from it.
    const std::string defaults = file(defaults_for(k7x, true).hex_words());
    const std::string params = parameters_file(0x1000, 3);
    const Bytes board = region(k7x, 0x71);
    ASSERT_FALSE(board.empty());
    const auto before = flashes();
    Bytes broken = board;
    // One flipped bit makes the checksum wrong but leaves the subsystem IDs at 0x1A0 alone. The
    // data files still match the board, so the configuration is the one thing left to refuse.
    broken[0x10] ^= 0x01;
    ASSERT_EQ(AppUpdateOptionRomEx2(k7x, broken.data(), 0x71, static_cast<std::uint32_t>(broken.size()), 0), 0u);
    const struct {
      const char* what;
      int (*update)(SDMDevice*, const char*);
      std::string path;
      std::uint32_t region;
    } flows[] = {{"factory defaults", UpdateAdapterIscsiFactoryDefaultsFromDatFile, defaults, 0x6F},
                 {"parameters", UpdateAdapterIscsiParametersFromDatFile, params, 0x65}};
    for (const auto& f : flows) {
      SCOPED_TRACE(f.what);
      Capture out;
      EXPECT_EQ(f.update(k7x, f.path.c_str()), 12);
      const std::string said = out.take();
      EXPECT_THAT(said, HasSubstr("Incorrect checksum in the board configuration of HBA instance " +
                                  std::to_string(k7x->DeviceNumber)));
      EXPECT_THAT(said, Not(HasSubstr("Selected file")));
    }
    {
      Capture out;
      // Selector 2 covers the K7X family. The closing line counts "0 of 1": the adapter's two
      // ports are one target, not two.
      EXPECT_EQ(ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllHBAs(defaults.c_str(), 2), 360);
      const std::string said = out.take();
      EXPECT_THAT(said, HasSubstr("Incorrect checksum in the board configuration of HBA instance"));
      EXPECT_THAT(said, ::testing::EndsWith("Unable to update every adapter (0 of 1 updated)!\n"));
    }
    // The good configuration goes back before the second half. Otherwise the updates would stop
    // again at the checksum with 12 instead of reaching the missing region, and the last
    // comparison would find 0x71 changed.
    ASSERT_EQ(AppUpdateOptionRomEx2(k7x, const_cast<std::uint8_t*>(board.data()), 0x71,
                                    static_cast<std::uint32_t>(board.size()), 0), 0u);
    const auto& real = zv::optrom::sd_flash_calls();
    g_real = &real;
    zv::optrom::SdFlashCalls calls = real;
    calls.get_layout = dropped_region_layout;
    zv::optrom::set_sd_flash_calls(&calls);
    for (const auto& f : flows) {
      SCOPED_TRACE(f.what);
      // The replaced layout reads this at call time, so it is set before each update: 0x6F for the
      // factory defaults and 0x65 for the parameters.
      g_dropped = f.region;
      Capture out;
      EXPECT_EQ(f.update(k7x, f.path.c_str()), 36);
      EXPECT_THAT(out.take(), HasSubstr("Unable to retrieve specified flash region area of this HBA (Instance " +
                                        std::to_string(k7x->DeviceNumber)));
    }
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_TRUE(changed(before).empty());
  }

  void ControlBlockRebuildAndWrappers() {
    SDMDevice* birch = listed(kBirch0);
    Bytes control = region(birch, 0x69);
    Bytes wiped(control.size(), 0xFF);
    // Wiped first because the region may already hold the right blocks, and a rebuild that did
    // nothing would then pass.
    ASSERT_EQ(AppUpdateOptionRomEx2(birch, wiped.data(), 0x69, static_cast<std::uint32_t>(wiped.size()), 0), 0u);
    {
      Capture quiet;
      EXPECT_EQ(ZMFGUpdatePopuldateiSCSIFCBFromiSCSIFactoryDefaultRegion(birch, 3), 0);
      EXPECT_EQ(ZMFGUpdatePopuldateiSCSIFCBFromiSCSIFactoryDefaultRegion(birch, 6), 1902) << "not the family";
      EXPECT_EQ(ZMFGUpdatePopuldateiSCSIFCBFromiSCSIFactoryDefaultRegion(listed(kCedar0), 3), 1902);
    }
    const Bytes defaults = region(birch, 0x6F);
    EXPECT_EQ(region(birch, 0x69), zvsim::fixtures::iscsi_control_block(std::span(defaults).subspan(0x20, 1536),
                                                                          std::span(defaults).subspan(0x620, 1536),
                                                                          control.size()));
    // Broken factory defaults in flash: refused, nothing written.
    Bytes broken = defaults;
    // Offset 0x100 is inside the first port block, so the signature stays good and the checksum
    // alone is wrong, giving 1904.
    broken[0x100] ^= 1;
    ASSERT_EQ(AppUpdateOptionRomEx2(birch, broken.data(), 0x6F, static_cast<std::uint32_t>(broken.size()), 0), 0u);
    {
      Capture out;
      EXPECT_EQ(PopulateIscsiFwCtrBlkFromIscsiFactoryDefaults(birch), 1904);
      EXPECT_THAT(out.take(), HasSubstr("Incorrect iSCSI factory default checksums of HBA"));
    }
    // Now the signature and the checksum are both wrong, and the answer is 1903: the signature is
    // checked first.
    broken[0] = 0;
    ASSERT_EQ(AppUpdateOptionRomEx2(birch, broken.data(), 0x6F, static_cast<std::uint32_t>(broken.size()), 0), 0u);
    {
      Capture out;
      EXPECT_EQ(PopulateIscsiFwCtrBlkFromIscsiFactoryDefaults(birch), 1903);
      EXPECT_THAT(out.take(), HasSubstr("Invalid iSCSI factory default signature of HBA"));
    }
    ASSERT_EQ(AppUpdateOptionRomEx2(birch, const_cast<std::uint8_t*>(defaults.data()), 0x6F,
                                    static_cast<std::uint32_t>(defaults.size()), 0), 0u);
    // The wrappers: selector 0 and a family without ports change nothing,
    // a port named without a family is refused with its words; each
    // multi-port adapter is written once.
    const std::string k7xFile = file(defaults_for(listed(kK7x0), true).hex_words());
    const auto before = flashes();
    for (int (*one)(SDMDevice*, const char*, int) :
         {ZMFGUpdateiSCSIFactoryDefaultsFromFileToHBAPort, ZMFGUpdateiSCSIParametersFromFileToHBAPort}) {
      Capture out;
      EXPECT_NE(one(listed(kK7x0), k7xFile.c_str(), 0), 0);
      EXPECT_THAT(out.take(), HasSubstr("Please select the adapter family with -bch, -k7x, -t6, -cdr or -drt!"));
    }
    {
      Capture quiet;
      EXPECT_EQ(ZMFGUpdateiSCSIFactoryDefaultsFromFileToHBAPort(listed(kK7x0), k7xFile.c_str(), 0), 1900);
      EXPECT_EQ(ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllHBAs(k7xFile.c_str(), 0), 8) << "no family: nothing done";
      EXPECT_EQ(ZMFGUpdateiSCSIFactoryDefaultsFromFileToHBAPort(listed(kK7x0), k7xFile.c_str(), 3), 1900);
      EXPECT_EQ(ZMFGUpdateiSCSIFactoryDefaultsFromFileToHBAPort(nullptr, k7xFile.c_str(), 2), 1900);
      // Selector 6 fits the Cedar port, so this call gets past the family check and as far as
      // opening the file, which fails with 1.
      EXPECT_EQ(ZMFGUpdateiSCSIParametersFromFileToHBAPort(listed(kCedar0), "/nonexistent.dat", 6), 1);
    }
    EXPECT_TRUE(changed(before).empty());
    zvsim::DriverLog::clear();
    {
      Capture quiet;
      EXPECT_EQ(ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllHBAs(k7xFile.c_str(), 2), 0);
      // The Birch and Cedar boards' IDs differ from the K7X file's: each fails.
      EXPECT_EQ(ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllHBAs(k7xFile.c_str(), 3), 360);
    }
    std::map<std::string, int> writes;
    // Counts the writes that begin at offset 0, so a region sent in several pieces counts once.
    // Two for the K7X adapter are one write each of 0x6F and 0x69; four would mean that both ports
    // had been served.
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash())
      if (c.write && c.offset == 0) ++writes[c.adapter];
    EXPECT_EQ(writes, (std::map<std::string, int>{{"ZV81000001", 2}})) << "0x6F and 0x69 once for the two ports";
  }

  // ---- E-port and DCBX --------------------------------------------------

  // One section of 1024 bytes as a data file: the signature, then one byte a
  // line, with the subsystem ID fields at 24 and 26.
  static std::string section_text(std::uint8_t port, std::uint16_t vendor, std::uint16_t device, std::uint8_t mark) {
    std::string t = "Signature [0-FFFFFFFFh] = 58424344h\r\n";
    char line[64];
    for (int at = 4; at < 1024; ++at) {
      if (at == 24) {
        std::snprintf(line, sizeof line, "Subsystem Vendor ID [0-FFFFh] = %Xh\r\n", vendor);
        t += line;
        std::snprintf(line, sizeof line, "Subsystem Device ID [0-FFFFh] = %Xh\r\n", device);
        t += line;
        // The two ID lines stand for octets 24 to 27. Setting 27 and letting the loop add one goes
        // on at 28, so the section still describes exactly 1024 octets.
        at = 27;
        continue;
      }
      // Octet 32 tells the sections apart, 0xEE at 36 to 43 marks the MAC words that a K7X update
      // must not take over, and the run from 48 depends on the mark: with mark 0x21, octet 100 is
      // 0x85.
      const unsigned value = at == 32 ? port : at >= 36 && at < 44 ? 0xEE : at >= 48 ? (mark + at) & 0xFF : 0;
      std::snprintf(line, sizeof line, "Byte %03X [0-FFh] = %Xh\r\n", at, value);
      t += line;
    }
    return t;
  }
  std::string eport_file(int sections, std::uint16_t vendor = 0xFFFF, std::uint16_t device = 0,
                         std::uint8_t shift = 0) {
    // The marks of the sections are 0x20 apart, starting at 1 plus the shift. A caller changes the
    // shift when it needs content unlike what is in flash, so that a write shows in changed(). The
    // default vendor 0xFFFF is a wildcard and the default device ID is 0.
    std::string t;
    for (int s = 0; s < sections; ++s)
      t += section_text(static_cast<std::uint8_t>(s), vendor, device, static_cast<std::uint8_t>(0x20 * s + 1 + shift));
    return file(t);
  }

  void BirchEPortUpdates() {
    SDMDevice* birch = listed(kBirch0);
    const auto before = flashes();
    // Taken from flash before the update, because the wildcard in the file is to be replaced by
    // this value.
    const std::uint16_t vendor = le16(region(birch, 0x76), 24);
    {
      Capture out;
      ASSERT_EQ(ZMFGUpdateEportParamsFromFileToHBAPort(birch, eport_file(4).c_str(), 3), 0);
      EXPECT_THAT(out.take(), HasSubstr("Success"));
    }
    // The order ties the sections to the regions: the file's section s goes to entry s, so 0xA7
    // takes the third section and 0xA8 the fourth.
    const std::uint32_t codes[] = {0x76, 0x85, 0xA7, 0xA8};
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(s);
      const Bytes r = region(birch, codes[s]);
      ASSERT_EQ(r.size(), 0x400u);
      EXPECT_EQ(sum32(r, 0, 1024), 0u) << "the section's checksum restamped";
      EXPECT_EQ(le32(r, 0), 0x58424344u);
      EXPECT_EQ(r[32], s) << "the file's own section";
      EXPECT_EQ(r[100], (0x20 * s + 1 + 100) & 0xFF);
      EXPECT_EQ(le16(r, 24), vendor) << "the vendor wildcard takes the adapter's";
      EXPECT_EQ(le16(r, 26), 0) << "a device ID of 0 is written as 0";
    }
    std::vector<std::pair<std::string, std::uint32_t>> expected;
    for (std::uint32_t c : {0x76u, 0x85u, 0xA7u, 0xA8u}) expected.push_back({kBirch0, c});
    EXPECT_EQ(changed(before), expected);

    // Region 0xA7 alone from the four sections: only it is written.
    Bytes buffer(4096, 0);
    const auto second = flashes();
    // The buffer has room for four sections of 1024 octets, each at its own index. Region 0xA7
    // takes section 2, found at offset 2048, and the checksum there is already the restamped one.
    ASSERT_EQ(UpdateBirchAdapterEPortsConfig(birch, eport_file(4).c_str(), buffer.data(), 0xA7), 0);
    EXPECT_EQ(sum32(buffer, 2048, 1024), 0u);
    EXPECT_EQ(buffer[2048 + 32], 2);
    EXPECT_EQ(buffer[3072 + 32], 3) << "sections after the target land too";
    EXPECT_EQ(buffer[32], 0) << "sections before it are skipped";
    EXPECT_TRUE(changed(second).empty()) << "the same content again";

    // Refusals and outcomes, each leaving the flash as it was.
    const auto third = flashes();
    struct Case {
      const char* what;
      std::string path;
      int selector;
      SDMDevice* port;
      int rc;
      const char* message;
    } const cases[] = {
        {"three sections of new values: region 0xA8 has none", eport_file(3, 0xFFFF, 0, 0x40), 3, birch, 35,
         "Incorrect input data file for HBA"},
        {"five sections: the walk stops at the buffer", eport_file(5), 3, birch, 0, "Success"},
        {"another device ID", eport_file(4, 0xFFFF, 0x1234), 3, birch, 11, "(ssvid or ssvid)"},
        {"a Cedar port with the Birch selector", eport_file(4), 3, listed(kCedar0), 1700,
         "is not of the selected adapter family!"},
        {"the K7X selector: no writer of this region", eport_file(4), 2, birch, 1700,
         "is not of the selected adapter family!"},
        {"no file", dir_.file("none.dat"), 3, birch, 1, "Unable to open file '"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Capture out;
      // The Cedar port goes through the entry made for Birch ports, to show that this entry checks
      // the family itself; the other cases go through the general entry.
      EXPECT_EQ(c.port == listed(kCedar0) ? ZMFGUpdateEportParamsFromFileToBirchHBAPort(c.port, c.path.c_str(), c.selector)
                                          : ZMFGUpdateEportParamsFromFileToHBAPort(c.port, c.path.c_str(), c.selector),
                c.rc);
      const std::string text = out.take();
      if (*c.message != 0)
        EXPECT_THAT(text, HasSubstr(c.message));
      else
        EXPECT_EQ(text, "");
      EXPECT_TRUE(changed(third).empty()) << "a region was written";
    }
    // The three-section file cannot fill the fourth region: none of the four
    // is written, though the first three would take their sections.
    EXPECT_EQ(changed(third), (std::vector<std::pair<std::string, std::uint32_t>>{}));
    {
      Capture quiet;
      EXPECT_EQ(ZMFGUpdateEportParamsFromFileToAllHBAs(eport_file(4).c_str(), 6), 0);
      EXPECT_EQ(region(listed(kCedar0), 0xA8)[32], 3);
    }
  }

  void K7xDcbxUpdate() {
    SDMDevice* k7x = listed(kK7x0);
    // Kept from before the update, to compare the MAC words at 36 to 43 with what is in flash
    // afterwards.
    const Bytes r76 = region(k7x, 0x76);
    const Bytes r85 = region(k7x, 0x85);
    const auto before = flashes();
    bXmlOutPut = 1;
    std::string xml;
    {
      Capture out;
      ASSERT_EQ(ZMFGUpdateDCBXParametersFromFileToHBAPort(k7x, eport_file(2).c_str(), 2), 0);
      xml = out.take();
    }
    bXmlOutPut = 0;
    EXPECT_THAT(xml, HasSubstr("<Reboot> 1 </Reboot>"));
    const Bytes a76 = region(k7x, 0x76);
    const Bytes a85 = region(k7x, 0x85);
    EXPECT_EQ(Bytes(a76.begin() + 36, a76.begin() + 44), Bytes(r76.begin() + 36, r76.begin() + 44))
        << "the adapter's MAC words, not the file's";
    EXPECT_EQ(Bytes(a85.begin() + 36, a85.begin() + 44), Bytes(r85.begin() + 36, r85.begin() + 44));
    // Sealed over the adapter's MAC words, as written.
    EXPECT_EQ(sum32(a76, 0, a76.size()), 0u);
    // The file carries 0xEE where the adapter's MAC words end up, so a checksum computed before
    // they are put back would not bring this sum to 0.
    EXPECT_EQ(sum32(a85, 0, a85.size()), 0u);
    EXPECT_EQ(a76[32], 0);
    EXPECT_EQ(a85[32], 1) << "the file's second section";
    EXPECT_EQ(a85[100], (0x21 + 100) & 0xFF);
    EXPECT_EQ(changed(before), (std::vector<std::pair<std::string, std::uint32_t>>{{kK7x0, 0x76}, {kK7x0, 0x85}}));

    // 0x76 fails, 0x85 succeeds: the failure is what is reported.
    const auto unwritten = flashes();
    zvsim::Faults::set(zvsim::Request::flash_write(0x76), {0, zvsim::kStatusError, {}, 0});
    {
      Capture out;
      // The shift of 0x10 gives content unlike the last update's. Without it, the successful write
      // of 0x85 would leave the region looking unchanged.
      EXPECT_EQ(ZMFGUpdateDCBXParametersFromFileToK7XHBAPort(k7x, eport_file(2, 0xFFFF, 0, 0x10).c_str(), 2), 1700);
      const std::string said = out.take();
      EXPECT_THAT(said, HasSubstr("Unable to update EPort config data of HBA instance"));
      EXPECT_THAT(said, HasSubstr("The flash of this HBA may hold part of the new image."));
    }
    zvsim::Faults::reset();
    EXPECT_EQ(changed(unwritten), (std::vector<std::pair<std::string, std::uint32_t>>{{kK7x0, 0x85}}))
        << "0x85 written, its success not hiding 0x76's failure";

    // A busy region write is tried again, its waits on the virtual clock.
    const auto busy = flashes();
    const std::uint64_t started = clock_.monotonic_ms();
    zvsim::Faults::set(zvsim::Request::flash_write(0x85), {2, {}, {}, 0});
    {
      Capture quiet;
      // Region 0x76 still holds the first update's data and 0x85 the second's. The shift of 0x30
      // differs from both, so both must show as changed once the retries succeed.
      EXPECT_EQ(ZMFGUpdateDCBXParametersFromFileToK7XHBAPort(k7x, eport_file(2, 0xFFFF, 0, 0x30).c_str(), 2), 0);
    }
    zvsim::Faults::reset();
    EXPECT_EQ(changed(busy), (std::vector<std::pair<std::string, std::uint32_t>>{{kK7x0, 0x76}, {kK7x0, 0x85}}));
    // Shows that the retry waited between attempts rather than trying again at once.
    EXPECT_GT(clock_.monotonic_ms(), started);

    // A chip-15 port: not of the family on the one-port entry, not served
    // on the region entry; each refusal says why.
    static SDMDevice chip15;
    // A copy of the K7X device with another chip ID. Clearing its link to the next device makes a
    // walk starting here end at this one.
    chip15 = *k7x;
    chip15.DeviceChipProperty.DeviceID = 0x8001;
    chip15.next = nullptr;
    {
      Capture out;
      EXPECT_EQ(ZMFGUpdateDCBXParametersFromFileToK7XHBAPort(&chip15, eport_file(2).c_str(), 2), 491);
      EXPECT_THAT(out.take(), HasSubstr("is not of the selected adapter family!"));
    }
    {
      Capture out;
      Bytes scratch(4096, 0);
      EXPECT_EQ(UpdateK7XDCBXParametersFromDatFile(&chip15, eport_file(2).c_str(), scratch.data(), 0x76), 121);
      EXPECT_THAT(out.take(), HasSubstr("This feature is not supported on this HBA (Instance"));
    }

    // Not a K7X port, and a file that cannot be opened.
    const auto second = flashes();
    Bytes buffer(4096, 0);
    const std::string two = eport_file(2);
    {
      Capture out;
      EXPECT_EQ(ZMFGUpdateDCBXParametersFromFileToK7XHBAPort(listed(kBirch0), two.c_str(), 2), 491);
      EXPECT_EQ(ZMFGUpdateDCBXParametersFromFileToK7XHBAPort(k7x, two.c_str(), 3), 491);
      const std::string said = out.take();
      const std::string why = "is not of the selected adapter family!";
      EXPECT_NE(said.find(why), std::string::npos) << said;
      // The message must come twice, once for the Birch port with the K7X selector and once for
      // the K7X port with the Birch selector. The first and last places found differ only then.
      EXPECT_NE(said.find(why), said.rfind(why)) << said;
    }
    {
      Capture out;
      EXPECT_EQ(UpdateK7XDCBXParametersFromDatFile(listed(kBirch0), two.c_str(), buffer.data(), 0x76), 121);
      EXPECT_THAT(out.take(), HasSubstr("This feature is not supported on this HBA (Instance"));
    }
    {
      // The dispatcher with another family's selector writes nothing and says so.
      Capture out;
      EXPECT_EQ(ZMFGUpdateDCBXParametersFromFileToHBAPort(listed(kK7x0), two.c_str(), 3), 491);
      EXPECT_THAT(out.take(), HasSubstr("is not of the selected adapter family!"));
    }
    {
      // The log is emptied so that it shows the next call alone. An empty flash log afterwards
      // proves that the missing file is noticed before any flash access.
      zvsim::DriverLog::clear();
      Capture out;
      EXPECT_EQ(ZMFGUpdateDCBXParametersFromFileToAllHBAs("/nonexistent.dat", 2), 1);
      EXPECT_THAT(out.take(), HasSubstr("Unable to open file '/nonexistent.dat' for reading!"));
      EXPECT_TRUE(zvsim::DriverLog::flash().empty()) << "before any device is touched";
    }
    EXPECT_TRUE(changed(second).empty());
    Bytes a(1024, 1), b(1024, 2);
    // Octets 36 to 43 are copied from the second buffer into the first, and the checks at 35 and
    // 44 pin both edges. The first buffer is therefore the new image and the second the adapter's.
    PreserveDCBXMACData(a.data(), b.data());
    EXPECT_EQ(a[35], 1);
    EXPECT_EQ(a[36], 2);
    EXPECT_EQ(a[43], 2);
    EXPECT_EQ(a[44], 1);
  }

  zv::VirtualClock clock_;
  int files_ = 0;
  static inline int states_ = 0;
  // Gives each fixture object its own simulator state path through the environment. As a member it
  // takes effect at construction, before SetUp builds the host, and it needs dir_ from the base
  // class to exist already.
  zvsim::fixtures::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("rstate" + std::to_string(++states_))};
};

// One host a process: the steps run in turn, each on the flash the one
// before left.
TEST_F(RegionHost, IscsiEPortAndDcbxRegions) {
  // The order matters, as the flash carries over. A step that breaks the board configuration or
  // the factory defaults restores them before it ends, and a new step has to do the same for those
  // after it.
  FactoryDefaultsOfEachFamily();
  FactoryDefaultsRefusals();
  K7xRefusalsNameTheAdapter();
  ParametersOfEachFamily();
  ControlBlockRebuildAndWrappers();
  BirchEPortUpdates();
  K7xDcbxUpdate();
}

}  // namespace
