// The DCB walks over region images the simulator's builders lay out: the
// installation's templates decode what the builders put, the chip type 15
// update writes a record into its port's section, and the classifiers, the
// range reader and the CoS masks behave as each layout needs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "built.h"
#include "fcmodel/devicedb.h"
#include "mfgcfg/mpi/dcb.h"
#include "mfgcfg/mpi/template.h"
#include "tempdir.h"
#include "zvsim/images.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zvsim::fixtures::EPortDcb;
using zvsim::fixtures::MpiTable;

// Both the tables and the replaced ID reader use this pair. The update leaves equal IDs alone, so
// a test of the stamping has to change one side, as the update test does with 0x1111.
constexpr std::uint16_t kVendor = 0x1E5A;
constexpr std::uint16_t kDevice = 0x0242;
// Answers for the adapter when a walk asks for its subsystem IDs. The fixture's device is only a
// zeroed struct, with no board behind it to read them from.
zvmpi::SubsystemIds board_ids(SDMDevice*) { return {kVendor, kDevice}; }

using Walk = int (*)(SDMDevice*, const char*, const std::uint8_t*, int, MpiConfigTableParams*);

std::string fixture(const char* name) { return std::string(ZV_NVRAMDEFS) + "/" + name; }

// The two ports differ in every field, so a value decoded from the wrong section shows up at once.
MpiTable chip15_table() {
  MpiTable t;
  t.version = {5, 3, 22};
  t.subsystem_vendor = kVendor;
  t.subsystem_device = kDevice;
  // The first flag byte is 0x01 | 1 << 1 = 0x03: DCBX on, pause type 1. Mask 0x08 is bit 3, so CoS
  // 3. In the second flag byte bit 0 is the transmit mode, bit 1 lends unused SAN bandwidth to the
  // LAN and bit 2 the reverse; 0x05 sets the first and the last.
  t.ports[0] = {0, 0x01 | 1 << 1, 0x08, 0x5A, 0x01 | 0x04, 40};
  // Here 2 << 1 = 0x04 means DCBX off and pause type 2, mask 0x20 gives CoS 5, and 0x02 sets only
  // the SAN to LAN flag.
  t.ports[1] = {1, 0x00 | 2 << 1, 0x20, 0x00, 0x02, 75};
  return t;
}

// Runs the walks directly on images held in memory. The ID reader and the abort flag are global to
// the process, so TearDown resets both.
class DcbWalk : public testing::Test {
 protected:
  void SetUp() override { zvmpi::set_subsystem_ids_reader(board_ids); }
  void TearDown() override {
    zvmpi::set_subsystem_ids_reader(nullptr);
    // Refused ranges raise this flag, and it would otherwise still be set when the next test
    // starts.
    g_AbortFlag = 0;
  }
  // Numbers the files t1.dat, t2.dat and so on, so a test with many walks never reads the template
  // of an earlier one.
  std::string file(const std::string& text) {
    const std::string path = dir_.file("t" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text);
    return path;
  }
  // Ends each row with CR LF, the line end the classifier test puts on its lines too.
  static std::string lines(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& r : rows) s += r + "\r\n";
    return s;
  }

  zvtest::TempDir dir_{"mfgcfg"};
  SDMDevice device_{};
  int files_ = 0;
};

TEST_F(DcbWalk, TheChip15TemplateDecodesEachPortsSection) {
  const Bytes image = chip15_table().bytes();
  struct Case {
    int port;
    MpiConfigTableParams want;
  };
  MpiConfigTableParams p0{};
  p0.PortAccessNo = 0, p0.DCBXEnable = 1, p0.PortPauseType = 1, p0.SANPriorityCoS = 3, p0.PriorityTxtMode = 1,
  p0.SANUnusedBwToLAN = 0, p0.LANUnusedBwToSAN = 1, p0.SANBandwidthPerc = 40;
  MpiConfigTableParams p1{};
  p1.PortAccessNo = 1, p1.DCBXEnable = 0, p1.PortPauseType = 2, p1.SANPriorityCoS = 5, p1.PriorityTxtMode = 0,
  p1.SANUnusedBwToLAN = 1, p1.LANUnusedBwToSAN = 0, p1.SANBandwidthPerc = 75;
  // PortAccessNo is an input here: the walk decodes only the section that carries this number.
  for (const Case& c : {Case{0, p0}, Case{1, p1}}) {
    MpiConfigTableParams got{};
    got.PortAccessNo = c.port;
    got.Willing = 7;  // no chip type 15 field: left as it was
    ASSERT_EQ(GetDataCenterBridgingParamsFromCNA(&device_, fixture("mpicfg1.dat").c_str(), image.data(),
                                                 static_cast<int>(image.size()), &got),
              0);
    EXPECT_EQ(got.Willing, 7);
    // The expected records leave Willing at 0, so the marker has to go before the whole records
    // are compared.
    got.Willing = 0;
    // Comparing all the bytes also catches a write to a field this layout lacks, such as the
    // priority groups. It works because both records start out zeroed.
    EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0) << "port " << c.port;
  }
  // No section carries port 5: nothing decoded, and still a success.
  MpiConfigTableParams none{};
  none.PortAccessNo = 5;
  ASSERT_EQ(GetDataCenterBridgingParamsFromCNA(&device_, fixture("mpicfg1.dat").c_str(), image.data(),
                                               static_cast<int>(image.size()), &none),
            0);
  // PortAccessNo keeps its 5, so only fields that a decode would have filled are looked at.
  EXPECT_EQ(none.DCBXEnable + none.SANBandwidthPerc + none.PortPauseType, 0);
}

// The table stores the CoS as a bit mask and the record as a number. 0x0C has bits 2 and 3 set and
// gives 3; 0x81 gives 7. An empty mask gives 0, the same as 0x01, so the record cannot tell the
// two apart.
TEST_F(DcbWalk, TheCoSTagsGiveTheHighestSetBit) {
  struct Case {
    std::uint8_t mask;
    int cos;
  } const cases[] = {{0x08, 3}, {0x0C, 3}, {0x00, 0}, {0x81, 7}, {0x01, 0}};
  for (const Case& c : cases) {
    MpiTable t = chip15_table();
    t.ports[0].cos_mask = c.mask;
    const Bytes image = t.bytes();
    // PortAccessNo is 0 from the start, which selects the section whose mask was just changed.
    MpiConfigTableParams got{};
    ASSERT_EQ(GetDataCenterBridgingParamsFromCNA(&device_, fixture("mpicfg1.dat").c_str(), image.data(),
                                                 static_cast<int>(image.size()), &got),
              0);
    EXPECT_EQ(got.SANPriorityCoS, c.cos) << int{c.mask};
  }
  int entries[8] = {};
  // 0xA1 is 1010 0001 in binary, so entries 0, 5 and 7 become 1, the others stay 0, and the mask
  // itself is returned.
  EXPECT_EQ(setSANPriorityCOSBitMask(0xA1, entries), 0xA1);
  EXPECT_EQ(std::vector<int>(entries, entries + 8), (std::vector<int>{1, 0, 0, 0, 0, 1, 0, 1}));
}

// Updates an image, parses it back and compares it byte by byte with the original, so a stray
// write shows even where the parser does not look.
TEST_F(DcbWalk, TheUpdateWritesTheRecordIntoItsPortsSectionOnly) {
  const MpiTable table = chip15_table();
  const Bytes before = table.bytes();
  struct Case {
    const char* what;
    MpiConfigTableParams record;
    zvsim::fixtures::MpiPortDcb want;
  };
  MpiConfigTableParams full{};
  full.PortAccessNo = 1, full.DCBXEnable = 1, full.PortPauseType = 1, full.SANPriorityCoS = 5,
  full.PriorityTxtMode = 1, full.SANBandwidthPerc = 60, full.SANUnusedBwToLAN = 0, full.LANUnusedBwToSAN = 1;
  MpiConfigTableParams only_bw{};
  only_bw.PortAccessNo = 1, only_bw.SANBandwidthPerc = 60;
  // In the first case CoS 5 is stored as 1 << 5 = 32. In the second every field but the bandwidth
  // is 0, and CoS 0 still stores 1 << 0 = 0x01, so an unset CoS does not leave an empty mask.
  const Case cases[] = {
      // The strict CoS byte is no record field: its bits stay.
      {"every field", full, {1, 0x01 | 1 << 1, 32, 0x00, 0x01 | 0x04, 60}},
      {"a field left 0 is written 0, the CoS as the mask of CoS 0", only_bw, {1, 0x00, 0x01, 0x00, 0x00, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the untouched image; otherwise the second would be checked against
    // bytes the first had already changed.
    Bytes image = before;
    MpiConfigTableParams record = c.record;
    ASSERT_EQ(UpdateDataCenterBridgingParamsFromCNA(&device_, fixture("mpicfg1.dat").c_str(), image.data(),
                                                    static_cast<int>(image.size()), &record),
              0);
    const auto after = MpiTable::parse(image);
    ASSERT_TRUE(after.has_value());
    // The fields have changed, so the sums can only match if the update worked them out again.
    EXPECT_TRUE(after->sums);
    EXPECT_EQ(after->ports[0], table.ports[0]) << "the other port's section is untouched";
    EXPECT_EQ(after->ports[1], c.want);
    for (std::size_t i = 0; i < image.size(); ++i) {
      // Port 1's fields take the five bytes 0xB08 to 0xB0C. Besides them only the three checksums
      // of four bytes each, at 4, 0x504 and 0xB04, may differ.
      const bool section1 = i >= 0xB08 && i < 0xB0D;
      const bool sums = (i >= 4 && i < 8) || (i >= 0x504 && i < 0x508) || (i >= 0xB04 && i < 0xB08);
      if (!section1 && !sums) ASSERT_EQ(image[i], before[i]) << "offset 0x" << std::hex << i;
    }
  }
  // The adapter's IDs replace a template's other ones; equal ones stay.
  MpiTable other = table;
  // The image says 0x1111 and the template below says 2222h. Neither may remain: the vendor ID has
  // to come out as the one board_ids returns.
  other.subsystem_vendor = 0x1111;
  Bytes image = other.bytes();
  MpiConfigTableParams record = full;
  // Each row moves the walk on by the width of its range. The signature, the checksum and four
  // skipped rows take 6 * 4 = 24 bytes, which brings it to the vendor ID at offset 24.
  const std::string stamping =
      file(lines({"Signature [0-FFFFFFFFh] = 5555AAAAh", "Header Checksum [0-FFFFFFFFh] = 0", "Skip [0-FFFFFFFFh] = 0",
                  "Skip [0-FFFFFFFFh] = 0", "Skip [0-FFFFFFFFh] = 0", "Skip [0-FFFFFFFFh] = 0",
                  "Subsystem Vendor ID [0-FFFFh] = 2222h", "Subsystem Device ID [0-FFFFh] = 0242h"}));
  ASSERT_EQ(UpdateDataCenterBridgingParamsFromCNA(&device_, stamping.c_str(), image.data(),
                                                  static_cast<int>(image.size()), &record),
            0);
  EXPECT_EQ(MpiTable::parse(image)->subsystem_vendor, kVendor);
  EXPECT_EQ(MpiTable::parse(image)->subsystem_device, kDevice);

  // A line whose range cannot be read stops the update before the fields
  // after it: a part-written section is no update, so the walk fails and
  // the caller writes nothing back.
  Bytes partial(64, 0);
  MpiConfigTableParams asked{};
  asked.PortAccessNo = 0, asked.DCBXEnable = 1, asked.SANBandwidthPerc = 60;
  // The range [7-3] ends below its start, so no width can be worked out from it. It stands between
  // two fields the record sets, which makes the walk stop in the middle of a section.
  const std::string broken =
      file(lines({"Signature [0-FFFFFFFFh] = 5555AAAAh", "Port Number [0-FFh] = 0", "DCBX Enable [0-1] = 0",
                  "Bad [7-3] = 0", "FCoE % Link BW [0-FFh] = 0"}));
  EXPECT_EQ(UpdateDataCenterBridgingParamsFromCNA(&device_, broken.c_str(), partial.data(),
                                                  static_cast<int>(partial.size()), &asked),
            15);
}

// One image goes through both walks, so the checks show where the two differ: K7X fills the SAN
// percentage and leaves the groups alone, Birch does the reverse.
TEST_F(DcbWalk, TheEPortLayoutsDecodeTheirSections) {
  EPortDcb e;
  // 2 << 2 puts pause type 2 into bits 2 and 3, and the whole byte is 0x01 + 0x02 + 0x08 + 0x10 =
  // 0x1B.
  e.flags = 0x01 | 0x02 | 2 << 2 | 0x10;
  e.fcoe_cos = 3;
  e.iscsi_cos = 5;
  e.allow = 0x01;
  e.group1_bw = 60;
  e.groups = {10, 60, 30, 0, 0, 0, 0, 0};
  const Bytes image = e.bytes();
  MpiConfigTableParams k{};
  ASSERT_EQ(GetK7XDataCenterBridgingParamsFromCNA(&device_, fixture("k7xcfg1.dat").c_str(), image.data(),
                                                  static_cast<int>(image.size()), &k),
            0);
  EXPECT_EQ(k.Willing, 1);
  EXPECT_EQ(k.DCBXEnable, 1);
  EXPECT_EQ(k.PortPauseType, 2);
  EXPECT_EQ(k.PriorityTxtMode, 1) << "the K7X \"FCoE Strict Pri Cos\" row";
  // fcoe_cos is 3 here as well, so this check alone does not show where the value comes from. The
  // masks test does: there a group value of 9 also gives 3.
  EXPECT_EQ(k.SANPriorityCoS, 3) << "any priority group value puts the FCoE traffic on CoS 3";
  EXPECT_EQ(k.LANUnusedBwToSAN, 1) << "\"Allow FCoE to exceed ETS Bw\" fills the LAN field";
  EXPECT_EQ(k.SANUnusedBwToLAN, 0);
  EXPECT_EQ(k.SANBandwidthPerc, 60);
  EXPECT_EQ(k.PriorityGroup[1], 0) << "the K7X walk leaves the groups alone";

  MpiConfigTableParams b{};
  ASSERT_EQ(GetBirchCNADataCenterBridgingParams(&device_, fixture("birchcfg1.dat").c_str(), image.data(),
                                                static_cast<int>(image.size()), &b),
            0);
  EXPECT_EQ(b.PriorityTxtMode, 1);
  EXPECT_EQ(b.SANPriorityCoS, 3);
  EXPECT_EQ(b.iSCSIPriorityCoS, 5);
  EXPECT_EQ(std::vector<int>(b.PriorityGroup, b.PriorityGroup + 3), (std::vector<int>{10, 60, 30}))
      << "the Birch template's groups start at 38";
  EXPECT_EQ(b.SANBandwidthPerc, 0) << "the Birch walk leaves the SAN bandwidth alone";

  // The Birch groups from their own bytes.
  EPortDcb g = e;
  // Cleared so that the groups read below can only come from the bytes written by the loop.
  g.group1_bw = 0;
  Bytes with_groups = g.bytes();
  // Group i is the byte at 38 + i, so the groups become 0, 10, 20 and so on up to 70. They add up
  // to 280, and the walk takes them without checking the total.
  for (int i = 0; i < 8; ++i) with_groups[38 + i] = static_cast<std::uint8_t>(10 * i);
  MpiConfigTableParams bg{};
  ASSERT_EQ(GetBirchCNADataCenterBridgingParams(&device_, fixture("birchcfg1.dat").c_str(), with_groups.data(),
                                                1024, &bg),
            0);
  EXPECT_EQ(bg.PriorityGroup[7], 70);
}

// Each case builds a tiny template, a signature and then rows of one byte, so that the effect of a
// single row on the CoS values can be seen alone.
TEST_F(DcbWalk, MasksOfTheBirchAndK7XWalks) {
  const std::string head = lines({"Signature [0-FFFFFFFFh] = 58424344h"});
  // The Birch results are those of gathering 1 << value in one byte and taking its highest bit. 5
  // gives 0x20 and so 5; 8 gives 0x100, which does not fit a byte, and so 0; 33 wraps to a shift
  // by 1 and gives 1; 6 then 0 gives 0x41, so the later row does not replace the earlier and 6
  // stays.
  struct Case {
    const char* what;
    Walk walk;
    Bytes values;                     // one byte a field, from offset 4
    std::vector<std::string> fields;  // one a byte
    int san;
    int iscsi;
  } const cases[] = {
      {"K7X groups all 0", GetK7XDataCenterBridgingParamsFromCNA, {0, 0}, {"Pri Group for CoS [0-FFh] = 0", "Pri Group for CoS [0-FFh] = 0"}, 0, 0},
      {"K7X one group set", GetK7XDataCenterBridgingParamsFromCNA, {0, 9}, {"Pri Group for CoS [0-FFh] = 0", "Pri Group for CoS [0-FFh] = 0"}, 3, 0},
      {"Birch iSCSI 5", GetBirchCNADataCenterBridgingParams, {5}, {"iSCSI Strict Pri CoS [0-FFh] = 0"}, 0, 5},
      {"Birch iSCSI 8 is cut away", GetBirchCNADataCenterBridgingParams, {8}, {"iSCSI Strict Pri CoS [0-FFh] = 0"}, 0, 0},
      {"Birch iSCSI 33 wraps", GetBirchCNADataCenterBridgingParams, {33}, {"iSCSI Strict Pri CoS [0-FFh] = 0"}, 0, 1},
      {"Birch iSCSI 2 then 6", GetBirchCNADataCenterBridgingParams, {2, 6}, {"iSCSI Strict Pri CoS [0-FFh] = 0", "iSCSI Strict Pri CoS [0-FFh] = 0"}, 0, 6},
      {"Birch iSCSI 6 then 0", GetBirchCNADataCenterBridgingParams, {6, 0}, {"iSCSI Strict Pri CoS [0-FFh] = 0", "iSCSI Strict Pri CoS [0-FFh] = 0"}, 0, 6},
      {"Birch strict mode is no CoS", GetBirchCNADataCenterBridgingParams, {1}, {"FCoE Strict Pri Mode [0-FFh] = 0"}, 0, 0},
      // "Cos" and "CoS" differ only in case: the K7X row of the first wins.
      {"K7X strict CoS in either case", GetK7XDataCenterBridgingParamsFromCNA, {1}, {"FCoE Strict Pri CoS [0-FFh] = 0"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image(1024, 0);
    // The signature 58424344h with its lowest byte first. It fills offsets 0 to 3, which is why
    // the values start at 4.
    image[0] = 0x44, image[1] = 0x43, image[2] = 0x42, image[3] = 0x58;
    for (std::size_t i = 0; i < c.values.size(); ++i) image[4 + i] = c.values[i];
    MpiConfigTableParams r{};
    ASSERT_EQ(c.walk(&device_, file(head + lines(c.fields)).c_str(), image.data(), 1024, &r), 0);
    EXPECT_EQ(r.SANPriorityCoS, c.san);
    EXPECT_EQ(r.iSCSIPriorityCoS, c.iscsi);
    // The word "strict" in a case's name switches this check on, so renaming such a case would
    // silently drop it.
    if (std::string(c.what).find("strict") != std::string::npos) EXPECT_EQ(r.PriorityTxtMode, 1);
  }
}

TEST_F(DcbWalk, RangesAndWhereAWalkEnds) {
  // A range gives its width either in bytes or in bits, with the other one 0. [0-7] needs 3 bits;
  // [0-64h] goes up to 100 and needs 7; [0-FFh] is one whole byte. The -1 entries mean that the
  // outputs were left unwritten, which happens on a refusal and also on a comment line, though
  // that one succeeds.
  struct Range {
    const char* line;
    int rc;
    int bytes;
    int bits;
  } const ranges[] = {
      {"A [0-1] = 1", 0, 0, 1},          {"A [0-7] = 1", 0, 0, 3},        {"A [0-64h] = 1", 0, 0, 7},
      {"A [0-FFh] = 1", 0, 1, 0},        {"A [0-FFFFh] = 1", 0, 2, 0},    {"A [0-FFFFFFFFh] = 1", 0, 4, 0},
      {"A [-FFFFh] = 1", 0, 2, 0},       {"A [\"n\"] = 1", 15, -1, -1},  {"A [5-5] = 1", 15, -1, -1},
      {"A [9-2] = 1", 15, -1, -1},       {"A [0-0] = 1", 15, -1, -1},     {"A \"8\" [\"8\"] = \"x\"", 0, 8, 0},
      {"; comment [0-1]", 0, -1, -1},    {"No type at all", 15, -1, -1},
  };
  for (const Range& r : ranges) {
    int bytes = -1;
    int bits = -1;
    // Cleared for each line, so that the check below cannot see a flag raised by an earlier one.
    g_AbortFlag = 0;
    EXPECT_EQ(FindDataRange(r.line, &bytes, &bits), r.rc) << r.line;
    EXPECT_EQ(bytes, r.bytes) << r.line;
    EXPECT_EQ(bits, r.bits) << r.line;
    // The flag is checked only for refused lines that contain a dash. The other two refused lines,
    // the quoted "n" and the one without a type, are held to their return code alone.
    if (r.rc == 15 && std::string(r.line).find('-') != std::string::npos) EXPECT_EQ(g_AbortFlag, 1) << r.line;
  }
  EXPECT_EQ(FindDataRange(nullptr, nullptr, nullptr), 2);

  Bytes image(64, 0);
  // The signature 5555AAAAh with its lowest byte first.
  image[0] = 0xAA, image[1] = 0xAA, image[2] = 0x55, image[3] = 0x55;
  // The DCBX flag of the walk with the short line: the signature and a port number of four bytes
  // bring it to offset 8, and the short line must not move it further.
  image[8] = 1;
  // Expected results of whole walks over the 64-byte image. In the last case the signature and two
  // pads of 40 take 4 + 40 + 40 = 84 bytes, so the next field would lie past the end and the walk
  // fails with 15.
  struct Walk15 {
    const char* what;
    std::vector<std::string> rows;
    int rc;
    int dcbx;
  } const walks[] = {
      {"an unusable range after the signature fails the walk there",
       {"Signature [0-FFFFFFFFh] = 5555AAAAh", "Bad [5-5] = 0", "DCBX Enable [0-1] = 1"}, 15, 0},
      {"before it too", {"Bad [5-5] = 0", "Signature [0-FFFFFFFFh] = 5555AAAAh"}, 15, 0},
      {"a line without type fails it too", {"Signature [0-FFFFFFFFh] = 5555AAAAh", "A line without a type"}, 15, 0},
      {"a short line is skipped", {"Signature [0-FFFFFFFFh] = 5555AAAAh", "Port Number [0-FFFFFFFFh] = 0",
                                   "Short[1]", "DCBX Enable [0-1] = 1"}, 0, 1},
      {"the other signature", {"Signature [0-FFFFFFFFh] = 58424344h"}, 35, 0},
      {"a field past the image", {"Signature [0-FFFFFFFFh] = 5555AAAAh", "Pad \"40\" [\"40\"] = \"\"",
                                  "Pad \"40\" [\"40\"] = \"\"", "DCBX Enable [0-1] = 1"}, 15, 0},
  };
  for (const Walk15& w : walks) {
    SCOPED_TRACE(w.what);
    MpiConfigTableParams r{};
    EXPECT_EQ(GetDataCenterBridgingParamsFromCNA(&device_, file(lines(w.rows)).c_str(), image.data(), 64, &r), w.rc);
    // Rows before the failure may have been decoded, but DCBX Enable comes after it in the failing
    // templates, so the field has to be 0 still.
    EXPECT_EQ(r.DCBXEnable, w.dcbx);
  }
  // A DCBX signature read as K7X passes; the MPI one does not.
  MpiConfigTableParams r{};
  EXPECT_EQ(GetK7XDataCenterBridgingParamsFromCNA(&device_, file(lines({"Signature [0-FFFFFFFFh] = 5555AAAAh"})).c_str(),
                                                  image.data(), 64, &r),
            35);
  // The outcome follows the signature row of the template: the image still begins with 5555AAAAh,
  // and the walk succeeds.
  EXPECT_EQ(GetBirchCNADataCenterBridgingParams(&device_, file(lines({"Signature [0-FFFFFFFFh] = 58424344h"})).c_str(),
                                                image.data(), 64, &r),
            0);
  // A walk failing after its signature does not lend it to the next walk.
  EXPECT_EQ(GetDataCenterBridgingParamsFromCNA(
                &device_, file(lines({"Signature [0-FFFFFFFFh] = 5555AAAAh", "Empty [0-FFh] = ;"})).c_str(),
                image.data(), 64, &r),
            15);
  // This template has no signature row. If the walk above had left its signature behind, this one
  // would succeed instead of giving 35.
  EXPECT_EQ(GetDataCenterBridgingParamsFromCNA(&device_, file(lines({"DCBX Enable [0-1] = 1"})).c_str(), image.data(),
                                               64, &r),
            35);
  // Three refusals that come before any row is decoded, each with its own code: no device, a
  // template that cannot be opened and an empty one.
  EXPECT_EQ(GetDataCenterBridgingParamsFromCNA(nullptr, fixture("mpicfg1.dat").c_str(), image.data(), 64, &r), 8);
  EXPECT_EQ(GetDataCenterBridgingParamsFromCNA(&device_, dir_.file("missing.dat").c_str(), image.data(), 64, &r), 1);
  EXPECT_EQ(GetDataCenterBridgingParamsFromCNA(&device_, file("").c_str(), image.data(), 64, &r), 13);
}

TEST_F(DcbWalk, TheClassifiersTryTheirKeywordsInOrder) {
  struct Case {
    // Takes a pointer to writable text, which is why the loop copies each line into a buffer
    // first.
    std::uint16_t (*classify)(char*);
    const char* line;
    // The kind of value is joined with the field it belongs to. A row the layout does not use,
    // such as "Willing flag" for chip type 15, is still a number, so a walk can step over it by
    // its width.
    std::uint32_t type;
  } const cases[] = {
      {parseDataTypeForDataCenterBridgingParams, "FCoE Strict Pri Cos [0-FFh] = 0", MPI_TYPE_FCOE_STRICT_COS | MPI_TYPE_NUM},
      {parseDataTypeForDataCenterBridgingParams, "FCoE Strict Pri Mode [0-1] = 0", MPI_TYPE_PRIORITY_TXT_MODE | MPI_TYPE_NUM},
      {parseDataTypeForDataCenterBridgingParams, "Willing flag [0-1] = 0", MPI_TYPE_NUM},
      {parseDataTypeForK7XDataCenterBridgingParams, "FCoE Strict Pri CoS [0-FFh] = 0", MPI_TYPE_FCOE_PRIORITY_COS | MPI_TYPE_NUM},
      {parseDataTypeForK7XDataCenterBridgingParams, "Allow FCoE to exceed ETS Bw [0-1] = 0",
       MPI_TYPE_ALLOW_NIC_TO_EXCEED_ETS_BW | MPI_TYPE_NUM},
      {parseBirchDataTypeForDataCenterBridgingParams, "BW % DCBX Group 7 [0-FFh] = 0", EPORT_TYPE_BW_DCBX_GRP_7 | MPI_TYPE_NUM},
      {parseBirchDataTypeForDataCenterBridgingParams, "Name [\"4\"] = \"abcd\"", MPI_TYPE_CHAR},
      {parseBirchDataTypeForDataCenterBridgingParams, "Short[1]", MPI_TYPE_UNKNOWN},
  };
  for (const Case& c : cases) {
    char line[96];
    std::snprintf(line, sizeof line, "%s\r\n", c.line);
    // The return value is ignored. The classifier leaves the type behind for getMpiDataType, which
    // the next line compares.
    c.classify(line);
    EXPECT_EQ(getMpiDataType(), c.type) << c.line;
  }
}

}  // namespace
