// The flash jump table, flash layout table and PEP board configuration
// builders, and the FEC and BB-credit accessors of region 186, over data
// files and templates the tests write from their own rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/fec.h"
#include "cnaflash/fwarea/tables.h"
#include "cnaflash/fwarea/template.h"
#include "core/prefs.h"
#include "fcmodel/devicedb.h"
#include "fwarea_rows.h"
#include "mfgcfg/mpi/template.h"
#include "settings/fecbbcr.h"
#include "tempdir.h"

namespace {

using namespace fwareatest;

constexpr std::uint16_t kVendor = 0x1E5A;
constexpr std::uint16_t kDevice = 0x0242;

// Stands in for the reader of a board's subsystem IDs. It ignores the device, so the bare
// SDMDevice that port() returns has known IDs on whatever chip it imitates.
zvmpi::SubsystemIds board_ids(SDMDevice*) { return {kVendor, kDevice}; }

// The 16-bit word sum of the layout table's data; an odd last byte's word
// takes the byte that follows it in the region.
std::uint16_t word16_sum(const Bytes& b, std::size_t length) {
  // The sum wraps at 16 bits. With an odd length the last round reads b[length], so the vector
  // must be at least one byte longer than the data.
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < length; i += 2) sum = static_cast<std::uint16_t>(sum + (b[i] | b[i + 1] << 8));
  return sum;
}

// The bytes numeric rows lay: two hexadecimal digits of their range's top
// a byte.
int data_bytes(const std::vector<Row>& rows) {
  int n = 0;
  for (const Row& r : rows) {
    // Counts the digits between "[0-" and the next h: FFFFFFFF is eight digits, so four bytes, and
    // FF is one. A character row has no "[0-", so this works only on lists made of num rows.
    const std::size_t from = r.text.find("[0-") + 3;
    n += static_cast<int>(r.text.find('h', from) - from) / 2;
  }
  return n;
}

// Runs the builders without a simulated host: the device is a bare record, the IDs come from
// board_ids and the templates from a temporary installation directory. The reader and the
// directory are process-wide settings, so TearDown puts the directory back and removes the reader.
class FwAreaTables : public testing::Test {
 protected:
  void SetUp() override {
    zvmpi::set_subsystem_ids_reader(board_ids);
    // Copied into saved_ before the setter runs, so that TearDown has the old text and not a
    // pointer to what the setter replaces.
    std::snprintf(saved_, sizeof saved_, "%s", TCLIGetInstallationDir());
    TCLISetInstallationDir(dir_.path().c_str(), static_cast<int>(dir_.path().size()));
    zvtest::make_dirs(dir_.path() + "/nvramdefs");
  }
  void TearDown() override {
    TCLISetInstallationDir(saved_, static_cast<int>(std::strlen(saved_)));
    zvmpi::set_subsystem_ids_reader(nullptr);
  }
  // Resets the one device_ member and returns its address, so a pointer from an earlier call sees
  // the newer chip. Only the device ID is set; every other field is zero.
  SDMDevice* port(std::uint16_t deviceId) {
    device_ = SDMDevice{};
    device_.DeviceChipProperty.DeviceID = deviceId;
    return &device_;
  }
  std::string file(const std::vector<Row>& r) {
    const std::string path = dir_.file("f" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text_of(r));
    return path;
  }
  // Writes straight into nvramdefs, with no device or vendor directory, so a second install under
  // the same name replaces the template.
  void install(const char* name, const std::vector<Row>& r) {
    zvtest::write_file(dir_.path() + "/nvramdefs/" + name, text_of(r));
  }
  // The four bytes past size are a guard: builders are told only size, and a changed guard byte
  // shows a write past the region. The fill also marks the bytes no field has touched.
  Bytes image(int size, std::uint8_t fill = 0xEE) { return Bytes(static_cast<std::size_t>(size) + 4, fill); }

  zvtest::TempDir dir_{"fwtables"};
  SDMDevice device_{};
  int files_ = 0;
  char saved_[512] = "";
};

TEST_F(FwAreaTables, JumpTableClassifierFindsRolesAndValueStart) {
  const struct {
    const char* line;
    std::uint16_t type;
    // The index of the first character after the bracket that is not a blank, or 0 if none is
    // expected. In the first row the bracket is at 14 and the 0 at 15; in the board name row the
    // bracket is at 11, two blanks follow and the quote is at 14.
    int position;
  } cases[] = {
      {"FJT Signature [0-FFFFFFFFh] = 464A5400", FJ_TYPE_SIGNATURE_ID | FJ_TYPE_NUM, 15},
      // Without the blank the phrase does not match: no role bit.
      {"FJT Signature[0-FFFFFFFFh] = 464A5400", FJ_TYPE_NUM, 14},
      // "Minor Version Number" is searched first and matches inside SubMinor.
      {"SubMinor Version Number [0-FFh] = 1", FJ_TYPE_VERSION_MINOR_ID | FJ_TYPE_NUM, 25},
      {"Major Version Number [0-FFh] = 1", FJ_TYPE_VERSION_MAJOR_ID | FJ_TYPE_NUM, 22},
      {"Test Version Number [0-FFh] = 1", FJ_TYPE_VERSION_TEST_ID | FJ_TYPE_NUM, 21},
      {"Table CHECKSUM [0-FFFFFFFFh] = 0", FJ_TYPE_CHECKSUM | FJ_TYPE_NUM, 16},
      {"Subsystem Vendor ID [0-FFFFh] = 0", FJ_TYPE_VENDOR_ID | FJ_TYPE_NUM, 21},
      {"Subsystem Device ID [0-FFFFh] = 0", FJ_TYPE_DEVICE_ID | FJ_TYPE_NUM, 21},
      {"Board name [  \"8\"] = \"x\"", FJ_TYPE_CHAR, 14},
      {"No bracket line here", 0, 0},
      {"0123456789", FJ_TYPE_UNKNOWN, 0},
      {"   ; FJT Signature [0-FFh] = 1", FJ_TYPE_UNKNOWN, 0},
  };
  for (const auto& c : cases) {
    char line[128];
    std::snprintf(line, sizeof line, "%s", c.line);
    // The position is returned but the type is kept by the engine, so getFwAreaDataType must be
    // asked after this call and before the next parse.
    EXPECT_EQ(parseFJTableDataType(line), c.position) << c.line;
    EXPECT_EQ(getFwAreaDataType(), c.type) << c.line;
  }
  EXPECT_EQ(parseFJTableDataType(nullptr), 0);
  EXPECT_EQ(getFwAreaDataType(), FJ_TYPE_UNKNOWN);
}

// The jump table and the PEP board configuration share their ID rules and
// seal; each row runs through the builders it names.
TEST_F(FwAreaTables, SealedTablesCheckSignatureAndIdsAndSumToZero) {
  enum Builder { fjt, pep };
  // Lays out 20 bytes with the IDs at 8 and 10 and the checksum at 12. The checksum row holds a
  // value that does not seal the table, so a zero sum afterwards shows that the builder computed
  // it.
  auto fjt_rows = [](std::uint32_t sig, std::uint16_t vendor, std::uint16_t device) {
    return std::vector<Row>{num("FJT Signature ", 32, sig), num("Major Version Number", 8, 1),
                            num("Minor Version Number", 8, 2), num("Spare", 16, 0),
                            num("Subsystem Vendor ID", 16, vendor), num("Subsystem Device ID", 16, device),
                            num("Table Checksum", 32, 0x12345678), num("Jump 0", 32, 0x00400000)};
  };
  auto pep_rows = [](std::uint32_t sig, std::uint16_t vendor, std::uint16_t device) {
    return std::vector<Row>{num("PEP Signature", 32, sig), num("Version", 32, 0x00010203),
                            num("Subsystem Vendor ID", 16, vendor), num("Subsystem Device ID", 16, device),
                            num("Checksum", 32, 0x12345678), num("Setting", 32, 0xA5A5)};
  };
  // A table of 14 data bytes (its signature second) and one of 18: each
  // last word takes the region's bytes that follow the data.
  auto odd_rows = [](bool fjt, int tail) {
    // The checksum lies at 0, the signature at 4 and the IDs at 8 and 10. The parameter fjt hides
    // the enumerator of that name inside this lambda.
    std::vector<Row> r{num("Table Checksum", 32, 0),
                       fjt ? num("FJT Signature ", 32, 0x464A5400) : num("PEP Signature", 32, 0x5F4C545F),
                       num("Subsystem Vendor ID", 16, 0), num("Subsystem Device ID", 16, 0)};
    // Ends the short table at 14 bytes. Its last word is then 02 01 from the row and two fill
    // bytes, 0xEEEE0102 in the sum.
    r.push_back(num("Tail", 16, 0x0102));
    // The longer table runs to 18 bytes, so its last word starts at 16 with 0B 0A and again ends
    // in two fill bytes.
    if (tail > 2) r.push_back(num("More", 32, 0x0A0B0C0D));
    return r;
  };
  const struct {
    const char* what;
    Builder builder;
    std::uint16_t chip;
    std::vector<Row> rows;
    // The expected status: 0 for a built table, 35 for a signature the chip does not take, 11 for
    // IDs that do not fit, and 15 for a file without a checksum field or too long for the region.
    // Vendor 0 and device 0xFFFF are wildcards, while vendor 0xFFFF is refused.
    int rc;
  } cases[] = {
      {"Birch signature on chip 21", fjt, 0x8031, fjt_rows(0x464A5400, kVendor, kDevice), 0},
      {"Birch signature on chip 24", fjt, 0x2031, fjt_rows(0x464A5400, kVendor, kDevice), 0},
      {"Dorrit signature on chip 21", fjt, 0x8031, fjt_rows(0x504B474E, kVendor, kDevice), 35},
      {"Dorrit signature on chip 25", fjt, 0x2261, fjt_rows(0x504B474E, kVendor, kDevice), 0},
      {"any signature on chip 12", fjt, 0x2532, fjt_rows(0x464A5400, kVendor, kDevice), 35},
      {"wildcard IDs", fjt, 0x8031, fjt_rows(0x464A5400, 0, 0xFFFF), 0},
      {"vendor 0xFFFF", fjt, 0x8031, fjt_rows(0x464A5400, 0xFFFF, kDevice), 11},
      {"foreign device", fjt, 0x8031, fjt_rows(0x464A5400, kVendor, 0x1234), 11},
      {"PEP signature", pep, 0x2261, pep_rows(0x5F4C545F, kVendor, kDevice), 0},
      {"board config header as PEP signature", pep, 0x2261, pep_rows(0x42434647, kVendor, kDevice), 35},
      {"PEP wildcard IDs", pep, 0x2261, pep_rows(0x5F4C545F, 0, 0xFFFF), 0},
      {"PEP vendor 0xFFFF", pep, 0x2261, pep_rows(0x5F4C545F, 0xFFFF, kDevice), 11},
      {"PEP foreign device", pep, 0x2261, pep_rows(0x5F4C545F, kVendor, 0x1234), 11},
      // Only a signature field that is present is tested, wherever it stands.
      {"FJT without signature", fjt, 0x8031, {num("Checksum", 32, 0), num("Subsystem Vendor ID", 16, 0)}, 0},
      {"PEP without signature", pep, 0x2261, {num("Checksum", 32, 0), num("Subsystem Vendor ID", 16, 0)}, 0},
      {"FJT signature second, 14 bytes", fjt, 0x8031, odd_rows(true, 2), 0},
      {"PEP signature second, 18 bytes", pep, 0x2261, odd_rows(false, 6), 0},
      {"FJT signature second, of Dorrit", fjt, 0x8031,
       {num("Checksum", 32, 0), num("FJT Signature ", 32, 0x504B474E), num("Jump", 32, 1)}, 35},
      // Without a checksum field the seal would land on the signature.
      {"FJT without checksum", fjt, 0x8031, {num("FJT Signature ", 32, 0x464A5400), num("Jump", 32, 1)}, 15},
      {"PEP without checksum", pep, 0x2261, {num("PEP Signature", 32, 0x5F4C545F), num("Setting", 32, 1)}, 15},
      {"FJT past the region", fjt, 0x8031, rows(fjt_rows(0x464A5400, 0, 0), reserved(0x100)), 15},
  };
  for (const auto& c : cases) {
    const std::string path = file(c.rows);
    std::vector<Bytes> built;
    // Runs one builder on a fresh image and keeps the result, so that the two PEP operations can
    // be compared. It is generic because it takes the builders by name.
    auto run = [&](auto fn) {
      Bytes d = image(0x100);
      EXPECT_EQ(fn(port(c.chip), path.c_str(), d.data(), 0x100, 0), c.rc) << c.what;
      EXPECT_EQ(d[0x100], 0xEE) << c.what << ": nothing past the region";
      built.push_back(d);
    };
    if (c.builder == fjt) {
      run(updateFlashJumpTableBuffer);
    } else {
      run(updatePEPBoardConfigBuffer);
      run(GetPEPBoardConfigBufferFromFile);
      EXPECT_EQ(built[0], built[1]) << c.what << ": both PEP operations build the same bytes";
    }
    // Refused rows stop here. The contents after a refusal are left open, and data_bytes could not
    // measure the character rows of the oversized file.
    if (c.rc != 0) continue;
    // The seal covers the data the file laid and, in a last partial word,
    // the region's bytes after it, which stay as they were; the IDs lie at
    // 8 in every layout of eight or more bytes.
    const Bytes& d = built[0];
    const int length = data_bytes(c.rows);
    EXPECT_EQ(word_sum(d, 0, static_cast<std::size_t>(length)), 0u) << c.what;
    for (int i = length; i < 0x100; ++i) ASSERT_EQ(d[static_cast<std::size_t>(i)], 0xEE) << c.what << " at " << i;
    // The device ID ends at byte 11, so shorter tables are left out. The two without a signature
    // have only six bytes: a checksum and a vendor ID.
    if (length >= 12) {
      // The board's IDs are expected for the wildcard rows too, so the builder must have written
      // them over the 0 and 0xFFFF of the file.
      EXPECT_EQ(d[8] | d[9] << 8, kVendor) << c.what;
      EXPECT_EQ(d[10] | d[11] << 8, kDevice) << c.what;
    }
  }
  Bytes d = image(16);
  // The file is empty as well, but the null port is reported, with 8; with a port, the last two
  // calls tell a missing file, 1, from an empty one, 13.
  EXPECT_EQ(updateFlashJumpTableBuffer(nullptr, file({}).c_str(), d.data(), 16, 165), 8);
  EXPECT_EQ(updatePEPBoardConfigBuffer(port(0x2261), dir_.file("none.dat").c_str(), d.data(), 16, 207), 1);
  EXPECT_EQ(GetPEPBoardConfigBufferFromFile(port(0x2261), file({}).c_str(), d.data(), 16, 207), 13);
}

TEST_F(FwAreaTables, LayoutTableSumsSixteenBitWordsToZero) {
  const struct {
    const char* what;
    std::vector<Row> rows;
    // The number of data bytes the rows lay, here written by hand: 4 + 2 + 1 + 2 = 9 for the odd
    // row. It is not used in the rows that are refused.
    int length;
    int rc;
  } cases[] = {
      {"even length", {num("Signature", 32, 0x12345678), num("Checksum", 16, 0xBEEF), num("Entry", 16, 0x1234)}, 8, 0},
      // Any signature value builds: the layout table checks none.
      {"odd length",
       {num("Signature", 32, 0xFFFFFFFF), num("Checksum", 16, 0), num("Entries", 8, 3), num("Tail", 16, 0x0102)},
       9,
       0},
      {"no checksum", {num("Signature", 32, 0x1), num("Entry", 16, 2)}, 6, 15},
      {"past the region", rows({num("Checksum", 16, 0)}, reserved(0x80)), 0, 15},
  };
  for (const auto& c : cases) {
    Bytes d = image(0x40, 0x77);
    EXPECT_EQ(updateFlashLayoutTableBuffer(port(0x8031), file(c.rows).c_str(), d.data(), 0x40, 28), c.rc) << c.what;
    EXPECT_EQ(d[0x40], 0x77) << c.what;
    if (c.rc != 0) continue;
    // The byte after odd data counts in the last word and stays as it was.
    EXPECT_EQ(word16_sum(d, static_cast<std::size_t>(c.length)), 0) << c.what;
    EXPECT_EQ(d[static_cast<std::size_t>(c.length)], 0x77) << c.what;
  }
  Bytes d = image(8);
  EXPECT_EQ(updateFlashLayoutTableBuffer(nullptr, file({}).c_str(), d.data(), 8, 28), 8);
}

// The 186 templates of the chip 24 and chip 25 boards: board checksum,
// per-port host-FEC and training-enable bytes, serdes signature and checksum.
std::vector<Row> birch_fec_template(bool named, std::uint32_t serdes = 0x5343465A) {
  // With named false the rows keep their offsets but lose the label, which lets a test show that
  // the write does not depend on it.
  const std::string fec = named ? "HostFECsupport" : "Port setting";
  // laid_out only moves forward, so the offsets must rise and fields must not overlap. The fields
  // of port 2 lie 0x400 after those of port 1.
  return laid_out({{0, "FC Board Config Signature", 32, 0x42434647},
                   {4, "Board Checksum", 32, 0},
                   {0x82, "16G Training enable port 1", 8, 0},
                   {0x3FA, fec + " port 1", 8, 0},
                   {0x482, "16G Training enable port 2", 8, 0},
                   {0x7FA, fec + " port 2", 8, 0},
                   {0x800, "Serdes Signature", 32, serdes},
                   {0x804, "Serdes Checksum", 32, 0},
                   {0x808, "Lane setting", 32, 0}});
}
std::vector<Row> dorrit_fec_template() {
  // Four ports 0x3C0 apart: 0x332, 0x6F2, 0xAB2 and 0xE72 for the enable bytes, with the host-FEC
  // byte four bytes after each. The second part starts at 0x1200 here, not at 0x800.
  return laid_out({{0, "FC Board Config Signature", 32, 0x42434647},
                   {4, "Board Checksum", 32, 0},
                   {0x332, "BB_SC_N enable port 1", 8, 0},
                   {0x336, "HostFECsupport port 1", 8, 0},
                   {0x6F2, "BB_SC_N enable port 2", 8, 0},
                   {0x6F6, "HostFECsupport port 2", 8, 0},
                   {0xAB2, "BB_SC_N enable port 3", 8, 0},
                   {0xAB6, "HostFECsupport port 3", 8, 0},
                   {0xE72, "BB_SC_N enable port 4", 8, 0},
                   {0xE76, "HostFECsupport port 4", 8, 0},
                   {0x1200, "Serdes Signature", 32, 0x27534C55},
                   {0x1204, "Serdes Checksum", 32, 0},
                   {0x1208, "Lane setting", 32, 0}});
}

// Makes a request. Port 0 means every port and 1 to 4 a single one; command 0 reads and 1 writes.
// The default 254 is neither on nor off, so a port the call leaves alone is still 254 afterwards.
AdapterFECInfo fec_record(int portNumber, int cmd, std::uint8_t value = 254) {
  AdapterFECInfo r{};
  r.PortNumber = static_cast<std::uint8_t>(portNumber);
  r.CmdType = static_cast<std::uint8_t>(cmd);
  r.FECPort1 = r.FECPort2 = r.FECPort3 = r.FECPort4 = value;
  return r;
}

TEST_F(FwAreaTables, FecReadsBothBitsOfEachPortAndLeavesTheRegion) {
  install("serdes_table_birch.dat", birch_fec_template(true));
  install("fbc27xx.dat", dorrit_fec_template());
  Bytes r(0x3000, 0);
  // A port counts as enabled only with both bits set, 0x01 in its training byte and 0x02 in its
  // host-FEC byte. Port 1 gets both.
  r[0x82] = 0x01;
  r[0x3FA] = 0x02;
  r[0x7FA] = 0x02;  // port 2 lacks its training bit
  const Bytes before = r;
  AdapterFECInfo info = fec_record(0, 0);
  ASSERT_EQ(AccessAdapterFECSettings(port(0x2031), &info, r.data(), 0x3000, 186), 0);
  EXPECT_EQ(info.FECPort1, 1);
  EXPECT_EQ(info.FECPort2, 0);
  EXPECT_EQ(info.FECPort3, 254) << "chip 24 has two ports";
  EXPECT_EQ(r, before) << "read mode changes no byte";

  // Dorrit: erased bytes read as enabled; only the selected port is read.
  Bytes d(0x20000, 0xFF);
  const Bytes dbefore = d;
  info = fec_record(3, 0);
  ASSERT_EQ(AccessAdapterFECSettings(port(0x2261), &info, d.data(), 0x20000, 186), 0);
  // 0xFF has both bits set, hence the 1; port 1 holds the same bytes but keeps its 254 because
  // port 3 was asked for.
  EXPECT_EQ(info.FECPort3, 1);
  EXPECT_EQ(info.FECPort1, 254);
  EXPECT_EQ(d, dbefore);
}

TEST_F(FwAreaTables, FecWritesTheSelectedPortsAndResealsBothParts) {
  install("fbc27xx.dat", dorrit_fec_template());
  Bytes d(0x20000, 0);
  // The host-FEC bytes of ports 3 and 4 start out erased, so that the write to every port further
  // down has something to pass over.
  d[0xAB6] = 0xFF;
  d[0xE76] = 0xFF;
  AdapterFECInfo one = fec_record(2, 1, 1);
  ASSERT_EQ(AccessAdapterFECSettings(port(0x2261), &one, d.data(), 0x20000, 186), 0);
  // Enabling sets two bits for the port: 0x01 in the enable byte and 0x02 in the host-FEC byte.
  EXPECT_EQ(d[0x6F2], 0x01);
  EXPECT_EQ(d[0x6F6], 0x02);
  EXPECT_EQ(d[0x332], 0x00) << "port 1 untouched";
  EXPECT_EQ(d[0x336], 0x00);
  EXPECT_EQ(word_sum(d, 0, 0x1200), 0u);
  // The second part is three words long, signature, checksum and lane setting, and has its own
  // seal, although only the first part was changed.
  EXPECT_EQ(word_sum(d, 0x1200, 0x120C), 0u);
  // Every port: ports 3 and 4 keep their erased host-FEC bytes.
  AdapterFECInfo all = fec_record(0, 1, 1);
  ASSERT_EQ(AccessAdapterFECSettings(port(0x2261), &all, d.data(), 0x20000, 186), 0);
  EXPECT_EQ(d[0x336], 0x02);
  EXPECT_EQ(d[0x332], 0x01);
  EXPECT_EQ(d[0xAB6], 0xFF);
  // A port with an erased host-FEC byte is passed over whole: its enable byte stays 0 as well.
  EXPECT_EQ(d[0xAB2], 0x00);
  EXPECT_EQ(d[0xE72], 0x00);

  // Chip 24, disabling port 1 clears both bits, named or not in the template.
  for (const bool named : {true, false}) {
    install("serdes_table_birch.dat", birch_fec_template(named));
    // Here the erased bytes are changed, unlike those of ports 3 and 4 above. Clearing bit 0 turns
    // 0xFF into 0xFE and clearing bit 1 turns it into 0xFD, so the other bits survive.
    Bytes b(0x3000, 0xFF);
    AdapterFECInfo off = fec_record(1, 1, 0);
    ASSERT_EQ(AccessAdapterFECSettings(port(0x2031), &off, b.data(), 0x3000, 186), 0) << named;
    EXPECT_EQ(b[0x82], 0xFE) << named;
    EXPECT_EQ(b[0x3FA], 0xFD) << named;
    EXPECT_EQ(b[0x7FA], 0xFF) << named << ": port 2 untouched";
    EXPECT_EQ(word_sum(b, 0, 0x800), 0u) << named;
  }
}

TEST_F(FwAreaTables, FecAndBbCreditRefusals) {
  Bytes r(0x3000, 0);
  AdapterFECInfo info = fec_record(0, 0);
  // Must come before the install below, since it needs an empty nvramdefs.
  EXPECT_EQ(AccessAdapterFECSettings(port(0x2031), &info, r.data(), 0x3000, 186), 194) << "no template";
  EXPECT_EQ(AccessAdapterFECSettings(nullptr, &info, r.data(), 0x3000, 186), 8);
  EXPECT_EQ(AccessAdapterFECSettings(port(0x2031), nullptr, r.data(), 0x3000, 186), 364);
  // The template is valid but for its serdes signature, and both reading and writing are refused
  // with 35 because of it.
  install("serdes_table_birch.dat", birch_fec_template(true, 0xCABA3821));
  for (const int cmd : {0, 1}) {
    info = fec_record(0, cmd, 1);
    EXPECT_EQ(AccessAdapterFECSettings(port(0x2031), &info, r.data(), 0x3000, 186), 35) << cmd;
  }
  AdapterBBCreditsInfo bb{};
  EXPECT_EQ(AccessAdapterBBCRSettings(port(0x2261), nullptr, r.data(), 0x3000, 186), 364);
  EXPECT_EQ(AccessAdapterBBCRSettings(nullptr, &bb, r.data(), 0x3000, 186), 8);
}

TEST_F(FwAreaTables, BbCreditReadsEnableAndValueAndNeverWrites) {
  install("fbc27xx.dat", dorrit_fec_template());
  Bytes d(0x20000, 0);
  // Bit 3 is the enable flag and the upper four bits are the value: 0x58 is 5 with the flag set,
  // 0x30 is 3 with it clear, and 0xF8 is 15.
  d[0x332] = 0x58;  // enabled, value 5
  d[0x6F2] = 0x30;  // disabled, value 3
  d[0xE72] = 0xF8;
  const Bytes before = d;
  for (const int cmd : {0, 1}) {
    AdapterBBCreditsInfo bb{};
    bb.PortNumber = 0;
    bb.CmdType = static_cast<std::uint8_t>(cmd);
    ASSERT_EQ(AccessAdapterBBCRSettings(port(0x2261), &bb, d.data(), 0x20000, 186), 0);
    EXPECT_EQ(bb.Port[0].Enable, 1);
    EXPECT_EQ(bb.Port[0].ConfiguredBBSCN, 5);
    EXPECT_EQ(bb.Port[1].Enable, 0);
    EXPECT_EQ(bb.Port[1].ConfiguredBBSCN, 3);
    EXPECT_EQ(bb.Port[3].ConfiguredBBSCN, 15);
    EXPECT_EQ(d, before) << "set flag " << cmd << " changes nothing";
  }
  AdapterBBCreditsInfo one{};
  // Port numbers count from 1 but the array from 0, so port 2 fills Port[1]. Port[0] stays at the
  // 0 it was initialised with, where a read would have given 5.
  one.PortNumber = 2;
  ASSERT_EQ(AccessAdapterBBCRSettings(port(0x2261), &one, d.data(), 0x20000, 186), 0);
  EXPECT_EQ(one.Port[0].ConfiguredBBSCN, 0) << "only port 2 read";
  EXPECT_EQ(one.Port[1].ConfiguredBBSCN, 3);
}

}  // namespace
