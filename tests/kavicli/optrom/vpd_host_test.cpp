// The demo host's ports through the Fibre Channel library: the VPD display
// of a 25xx and a 27xx port, the keyword lookup that the adapter's serial
// number comes from, the ports without VPD support, a failing read, the pass
// over every port on the virtual clock, and the 27xx board's flash memo
// block read, rewritten and refused. The
// simulated host keeps the state directory of the first host a process
// uses, so one test uses the demo host once.
#include "engine_hosts.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/crbpep.h"
#include "optrom/memo.h"
#include "optrom/regionio.h"
#include "optrom/vpd.h"
#include "zv/clock.h"
#include "zvsim/faults.h"
#include "zvsim/images_nvram.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char k25xx[] = "21:00:02:5a:1e:a1:00:00";
constexpr char k27xx[] = "21:00:02:5a:1e:b2:00:00";

// The test body runs against the one demo host, and the three helper methods continue it on the
// same p25_ and p27_. A failed ASSERT inside a helper ends that helper alone, and the test goes on
// with the next.
class OptromVpdHost : public EngineHosts {
 protected:
  // The list has to be rebuilt before listed() can find the two ports. A fatal failure here keeps
  // the test body from running, so the body may dereference both pointers without checking them.
  void SetUp() override {
    EngineHosts::SetUp();
    rebuild();
    p25_ = listed(k25xx);
    p27_ = listed(k27xx);
    ASSERT_NE(p25_, nullptr);
    ASSERT_NE(p27_, nullptr);
  }
  void versions_hidden_from_chip_code_thirteen();
  void failing_read_and_the_pass_over_every_port();
  void memo_block_of_the_27xx_board();
  SDMDevice* p25_ = nullptr;
  SDMDevice* p27_ = nullptr;
};

TEST_F(OptromVpdHost, DemoHostPorts) {
  SCOPED_TRACE("display, lookup and refusals");
  // The composed VPD: serial, part number, multiboot texts.
  Capture c;
  EXPECT_EQ(GetHBAVPDData(p25_), 0);
  EXPECT_EQ(GetHBAVPDData(p27_), 0);
  const std::string out = c.take();
  EXPECT_THAT(out, HasSubstr("Serial Number                  : ZV25A10001\n"));
  EXPECT_THAT(out, HasSubstr("Serial Number                  : ZV27B20002\n")) << "read with 1024 bytes";
  EXPECT_THAT(out, HasSubstr("Flash Image Version (Vura)     : "));

  // Each lookup gets a fresh empty buffer, so an expected "" says that no text was delivered, not
  // that older text was cleared.
  struct Row {
    SDMDevice* port;
    const char* tag;
    int rc;
    const char* text;
  } const rows[] = {
      {p25_, "SN", 0, "ZV25A10001"},
      {p27_, "SN", 0, "ZV27B20002"},
      {p27_, "V7", 164, ""},
      {nullptr, "SN", 164, ""},
  };
  for (const Row& r : rows) {
    char text[256] = "";
    EXPECT_EQ(retrieveSpecificVpdField(r.port, r.tag, text, sizeof text), r.rc) << r.tag;
    EXPECT_STREQ(text, r.text) << r.tag;
  }
  EXPECT_EQ(checkVpdCheckSum(p25_), 0);
  EXPECT_EQ(checkVpdCheckSum(p27_), 0);
  // Without a device the checksum answers 160, where the keyword lookup above answers 164 and the
  // display below answers 8. The code depends on the entry point.
  EXPECT_EQ(checkVpdCheckSum(nullptr), 160);

  // A chip of code 7 has no VPD support; a port the library never opened
  // fails its read.
  SDMDevice old = *p25_;
  // The change is made to a copy, so the listed record behind p25_ keeps its real device ID for
  // the later steps.
  old.DeviceChipProperty.DeviceID = 0x6322;
  SDMDevice unknown = *p25_;
  unknown.DeviceHandle = 0x7F00;
  Capture c2;
  EXPECT_EQ(GetHBAVPDData(&old), 165);
  EXPECT_EQ(GetHBAVPDData(&unknown), 164);
  EXPECT_EQ(GetHBAVPDData(nullptr), 8);
  // One capture holds the output of all three refusals: 165 goes with the unsupported feature, 164
  // with the failed read and 8 with the HBA that can't be located.
  const std::string refused = c2.take();
  EXPECT_THAT(refused, HasSubstr("This feature is not supported on this HBA (Instance "));
  EXPECT_THAT(refused, HasSubstr("Unable to read VPD of this HBA (Instance "));
  EXPECT_THAT(refused, HasSubstr("Unable to locate the specified HBA!"));

  // The demo's converged K7X board keeps its CRBInit section, which carries
  // the firmware's release.
  Capture crb;
  EXPECT_EQ(DisplayCRBInitVersionFromAdapter(listed("21:00:02:5a:1e:c3:00:02")), 0);
  EXPECT_THAT(crb.take(), HasSubstr("HBA 5 (ZV8262): CRBInit Version=5.04.51"));

  versions_hidden_from_chip_code_thirteen();
  failing_read_and_the_pass_over_every_port();
  // This step rewrites the simulated flash of the 27xx port, so it comes after the steps that read
  // the host as it was set up.
  memo_block_of_the_27xx_board();
}

void OptromVpdHost::memo_block_of_the_27xx_board() {
  SCOPED_TRACE("the 27xx board's flash memo block");
  SFlashMemoBlock b{};
  ASSERT_EQ(GetAdapterFlashMemoBlock(p27_, &b), 0);
  // The four bytes are compared by count, so the field needs no terminating zero.
  EXPECT_EQ(std::string(b.tool_id, 4), "DASR");
  char ffv[32] = "";
  EXPECT_EQ(RetrieveFFVVersionFromAdapter(p27_, ffv, sizeof ffv, 0), 0);
  EXPECT_STREQ(ffv, "9.08.02") << "the composer's family version is the firmware's release";

  // A rewrite keeps what the block does not own, here and past the block.
  std::uint32_t size = 0;
  // getHBAOptionROMInfos is given no buffer length. Both snapshots are therefore sized from the
  // region size that the port reports.
  ASSERT_EQ(GetOptionROMRegionSize(p27_, 0xDF, &size), 0);
  std::vector<std::uint8_t> before(size);
  ASSERT_EQ(getHBAOptionROMInfos(p27_, before.data(), 0xDF), 0);
  MultibootVersions v{};
  v.NewFFVVersionMajor = 8;
  v.NewFFVVersionMinor = 1;
  v.NewFFVVersionSubMinor = 5;
  v.NewFFVVersionBuild = 9;
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  Capture c;
  const int rc = UpdateFlashMemoBlockRegion(p27_, &v);
  const std::string out = c.take();
  // The clock is a local object, so it is uninstalled before the ASSERT that may return early.
  // Otherwise the library would keep a pointer to a destroyed clock.
  zv::set_clock(nullptr);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_THAT(out, HasSubstr("Updating Adapter Flash Memo Block... Success"));
  std::vector<std::uint8_t> after(size);
  ASSERT_EQ(getHBAOptionROMInfos(p27_, after.data(), 0xDF), 0);
  // The block stores major, minor, build and then subminor: 8, 1, 5 (subminor) and 9 (build)
  // become the bytes 8, 1, 9, 5. The display below prints the first three, which gives 8.01.09
  // with the build number in third place.
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 16, after.begin() + 20), (std::vector<std::uint8_t>{8, 1, 9, 5}));
  // Bytes 23 and 43 lie inside the 48-byte block and must still come through the rewrite
  // unchanged.
  EXPECT_EQ(after[23], before[23]);
  EXPECT_EQ(after[43], before[43]);
  EXPECT_TRUE(std::equal(after.begin() + 48, after.end(), before.begin() + 48)) << "the region past the block";
  EXPECT_EQ(VerifyChecksum32Bit(after.data(), 48, 12), 0);
  Capture shown;
  EXPECT_EQ(DisplayFFVVersionFromAdapter(p27_), 0);
  EXPECT_EQ(DisplayAdapterFlashMemoBlock(p27_, 0), 0);
  const std::string text = shown.take();
  EXPECT_THAT(text, HasSubstr("8.01.09\n"));
  EXPECT_THAT(text, HasSubstr("ZV2772 (SN ZV27B20002) "));
  EXPECT_THAT(text, HasSubstr("Flash Tool ID     : ESXi Plugin"));

  // A write the driver refuses is a failure with the driver's status.
  zvsim::Faults::set(zvsim::Channel::fc, 22, {0, 6, {}});
  zv::set_clock(&clock);
  Capture refused;
  // The block already holds these version numbers from the first update. The refusal shows that an
  // update with the same numbers still goes to the driver.
  EXPECT_EQ(UpdateFlashMemoBlockRegion(p27_, &v), 526);
  zv::set_clock(nullptr);
  // The fault stays set until it is reset, so it is cleared before the output is examined.
  zvsim::Faults::reset();
  const std::string failed = refused.take();
  EXPECT_THAT(failed, HasSubstr("Updating Adapter Flash Memo Block... Failed"));
  EXPECT_THAT(failed, HasSubstr("Flash update failed on this HBA (Instance "));
  EXPECT_THAT(failed, HasSubstr("The flash of this HBA may hold part of the new image."));
}

void OptromVpdHost::versions_hidden_from_chip_code_thirteen() {
  SCOPED_TRACE("version keywords hidden from chip code 13");
  zvsim::fixtures::VpdImage v;
  v.id = "ZV";
  v.read_only = {zvsim::fixtures::VpdKeyword::text("V1", "7.05"), zvsim::fixtures::VpdKeyword::text("V2", "2026"),
                 zvsim::fixtures::VpdKeyword::text("V3", "9.08.02"), zvsim::fixtures::VpdKeyword::text("V4", "3.64"),
                 zvsim::fixtures::VpdKeyword::text("V5", "4.12"), zvsim::fixtures::VpdKeyword::text("RM", "v03.10.07"),
                 zvsim::fixtures::VpdKeyword::text("V9", "03.10.07"), zvsim::fixtures::VpdKeyword::text("VV", "MBI 3.10.07")};
  std::vector<std::uint8_t> b = v.bytes();
  // Both ports are shown the same bytes, so a difference between the two texts can come only from
  // the device record.
  const auto shown = [&](SDMDevice* d) {
    Capture c;
    DisplayVpdInfo(d, b.data(), static_cast<int>(b.size()));
    return c.take();
  };
  const std::string s25 = shown(p25_), s27 = shown(p27_);
  for (const char* label : {"EFI Driver Version", "Manufacturing Date Code", "Firmware Version", "BIOS Version",
                            "FCode Version"}) {
    EXPECT_THAT(s25, HasSubstr(label));
    EXPECT_THAT(s27, Not(HasSubstr(label)));
  }
  for (const std::string& s : {s25, s27}) {
    // RM and V9 print under the same label. The leading "v" of the RM value tells the two lines
    // apart, so neither expectation can be met by the other's line.
    EXPECT_THAT(s, HasSubstr("Flash Image Version            : v03.10.07\n"));
    EXPECT_THAT(s, HasSubstr("Flash Image Version            : 03.10.07\n"));
    // The VV text "MBI 3.10.07" loses its prefix and its dots: 3, 10 and 07 are joined to 31007.
    EXPECT_THAT(s, HasSubstr("Flash Image Version (Vura)     : 31007\n"));
  }
}

void OptromVpdHost::failing_read_and_the_pass_over_every_port() {
  SCOPED_TRACE("a failing driver read and the pass over every port");
  // With this fault set, the keyword lookup and the display both end in 164.
  zvsim::Faults::set(zvsim::Channel::fc, 25, {0, 6, {}});
  char text[64] = "";
  EXPECT_EQ(retrieveSpecificVpdField(p25_, "SN", text, sizeof text), 164);
  Capture c;
  EXPECT_EQ(GetHBAVPDData(p25_), 164);
  EXPECT_THAT(c.take(), HasSubstr("Unable to read VPD of this HBA (Instance "));
  // The pass below reads the same ports and expects success, so the fault must be gone first.
  zvsim::Faults::reset();

  // FCoE ports are left out of the count because the expected time has no second for them. With
  // three other ports the clock would have to stand at 3000 ms.
  int ports = 0;
  for (SDMDevice* d : engine())
    if (!isFCOeHBA(d)) ++ports;
  // A new clock starts at zero, so its final reading is the whole time the pass waited.
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  Capture all;
  const int rc = GetAllHBAsVPDData();
  const std::string out = all.take();
  zv::set_clock(nullptr);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(clock.monotonic_ms(), static_cast<std::uint64_t>(ports) * 1000u) << "one second after each port";
  EXPECT_THAT(out, HasSubstr("ZV25A10001"));
  EXPECT_THAT(out, HasSubstr("ZV27B20002"));
}

}  // namespace
