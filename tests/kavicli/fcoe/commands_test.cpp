// The commands on an engine port through a test engine: general
// information, firmware download from fixture images and reset, in text
// and XML.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/request.h"
#include "cli_fixture.h"
#include "fcoe/commands.h"
#include "tempdir.h"
#include "test_engine.h"
#include "xml_check.h"
#include "zvsim/flash_files.h"

namespace {

using namespace fcoetest;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the general information, firmware download and reset commands on a port and checks their
// return codes and console text. SetUp routes the engine calls to engine_ through g_engine, so a
// test shapes the answers by setting fields such as fail, fw_version or link_state3, and
// afterwards reads there what the command sent. Captured output keeps growing during a test, and
// take() hands over the part printed since the previous take. Firmware images are real files in a
// temporary directory, passed by path. The hooks, output flags and status holders are global, so
// TearDown has to put them back.
class EngineCommands : public clitest::CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    g_engine = &engine_;
    const zvfcoe::EngineCalls calls{engine_mgt, engine_property};
    zvfcoe::set_engine_calls(&calls);
    // A download waits for the engine's login with pauses between its polls, and the fixture's
    // clock takes those pauses. TearDown clears the pointer, because clock_ goes away with the
    // fixture.
    zv::set_clock(&clock_);
    std::memset(&port_, 0, sizeof port_);
    port_.DeviceNumber = 2;
    port_.DeviceHandle = 9;
    // This type and the device id below make the port an engine port; the refusal test replaces
    // both to get a port that is none.
    port_.DeviceNodeProperty.InterfaceType = 4;
    port_.DeviceChipProperty.DeviceID = 0x8432;
    // Padded with blanks to eight characters. The expected texts have a line end or a bracket
    // right after ZV8152, so the commands must drop the padding.
    std::memcpy(port_.DeviceNodeProperty.Model, "ZV8152  ", 8);
    // Bit 0x4 is what the wait after a download looks for. With it set from the start, a download
    // ends at its first poll.
    engine_.link_state3 = {0x4};
    OSSInitCriticalSection();
  }
  void TearDown() override {
    bXmlOutPut = 0;
    bAllHBA = 0;
    // The hooks go before g_engine is cleared, since the hooked functions reach the test's engine
    // through that pointer.
    zvfcoe::set_engine_calls(nullptr);
    zv::set_clock(nullptr);
    // The holders keep the last result after a command returns; left in place, they would carry it
    // into the next test.
    FreeAlderGetFWVersionStatus();
    FreeAlderUpdateFWVersionStatus();
    FreeAlderASICResetStatus();
    g_engine = nullptr;
    OSSDeleteCriticalSection();
    CommandLineTest::TearDown();
  }
  // Returns an empty string when nothing was printed since the last call. Calling it between two
  // commands keeps the text of the first out of the checks on the second.
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  // The string is built from a pair of iterators, so zero bytes in the image reach the file like
  // the others.
  std::string image(const std::string& name, const zvsim::fixtures::Bytes& bytes) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }

  Engine engine_;
  zvtest::PauseClock clock_;
  SDMDevice port_;
  zvtest::TempDir dir_{"fcoe"};
  std::size_t seen_ = 0;
};

TEST_F(EngineCommands, GeneralInformationShowsTheRunningVersion) {
  // One byte for each part of the version: 0x03, 0x0A and 0x1F are shown in decimal as 3.10.31.
  // The download message further down shows such a version in hex, as 3.a.1f.
  engine_.fw_version = 0x0003'0A1F;
  engine_.link_state3 = {0x8};
  EXPECT_EQ(DisplayAlderGeneralInfo(&port_), 0);
  const std::string text = take();
  EXPECT_THAT(text, HasSubstr("HBA Model                      : ZV8152\n"));
  EXPECT_THAT(text, HasSubstr("Running Firmware Version       : 3.10.31 (Operational)\n"));

  // Bit 0x4 beside 0x8 turns the same version from Operational to Golden.
  engine_.link_state3 = {0xC};
  DisplayAlderGeneralInfo(&port_);
  EXPECT_THAT(take(), HasSubstr("Running Firmware Version       : 3.10.31 (Golden)\n"));
}

TEST_F(EngineCommands, AFailedVersionReadEndsTheReportAfterTheDescription) {
  engine_.fail = 0x20000064;
  // The failed read does not become the return code: the command still gives 0, and the version
  // lines are just absent.
  EXPECT_EQ(PrintAlderGenInfo(&port_), 0);
  const std::string text = take();
  EXPECT_THAT(text, HasSubstr("HBA Description"));
  EXPECT_THAT(text, Not(HasSubstr("Running Firmware Version")));
  // Counting the line ends also catches an extra line that the text checks above would not notice.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST_F(EngineCommands, GeneralInformationRefusesAPortThatIsNoEngine) {
  port_.DeviceNodeProperty.InterfaceType = 1;
  port_.DeviceChipProperty.DeviceID = 0x8021;
  EXPECT_EQ(DisplayAlderGeneralInfo(&port_), 8);
  EXPECT_THAT(take(), HasSubstr("Selected port is not a FCoE engine  (HBA Instance 2 - ZV8152)!"));
  // A null port gives the same code 8 as a port that is no engine, so the text alone tells the two
  // apart.
  EXPECT_EQ(DisplayAlderGeneralInfo(nullptr), 8);
  EXPECT_THAT(take(), HasSubstr("Unable to find the specified FCoE engine!"));
  EXPECT_EQ(engine_.calls, 0);
}

TEST_F(EngineCommands, ImagesAreCutIntoSegmentsAndDownloadedWhole) {
  struct Case {
    std::size_t size;
    int result;
  };
  // 393216 is six full segments of 65536 bytes and the largest size accepted, as 393217 is refused
  // in the next test. 65537 leaves a second segment of one byte, and 128 fits into one short
  // segment.
  for (const Case& c : {Case{393216, 0}, Case{65537, 0}, Case{128, 0}}) {
    const zvsim::fixtures::Bytes bytes = zvsim::fixtures::engine_firmware_file(c.size);
    // Emptied for each case, so that bytes left by the previous download cannot stand in for this
    // one.
    engine_.downloaded.clear();
    EXPECT_EQ(AlderFirmwareUpdate(&port_, image("fw.bin", bytes).c_str()), c.result) << c.size;
    EXPECT_EQ(engine_.downloaded, bytes) << c.size;
    const std::string text = take();
    EXPECT_THAT(text, HasSubstr("Updating to firmware version 3.a.1f, please wait...")) << c.size;
    EXPECT_THAT(text, HasSubstr("Firmware update completed successfully (Instance 2 - ZV8152)")) << c.size;
  }
}

TEST_F(EngineCommands, ImagesThatCannotBeDownloadedAreRefusedBeforeTheEngine) {
  using zvsim::fixtures::engine_firmware_file;
  struct Case {
    const char* what;
    std::string path;
    int result;
    std::string text;
  };
  const std::string missing = dir_.file("none.bin");
  const std::string empty = image("empty.bin", {});
  const char* const kRefused = " is not an acceptable flash FW file, wrong size and wrong file for this specific adapter!";
  // The oversized and the unsigned image share one text and differ by code, 6 against 27. The
  // missing and the empty file share code 33 and differ by text. Each case therefore checks both.
  const Case cases[] = {
      {"too large", image("big.bin", engine_firmware_file(393217)), 6, kRefused},
      {"missing", missing, 33, "Unable to open file '"},
      {"unsigned", image("plain.bin", engine_firmware_file(4096, 0x010203, false)), 27, kRefused},
      {"empty", empty, 33, "Selected file (" + empty + ") appears to be corrupted!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AlderFirmwareUpdate(&port_, c.path.c_str()), c.result) << c.what;
    const std::string text = take();
    EXPECT_THAT(text, HasSubstr(c.text)) << c.what;
    // Refused before any update is announced.
    EXPECT_THAT(text, Not(HasSubstr("Updating to firmware version"))) << c.what;
  }
  EXPECT_EQ(engine_.calls, 0);
  // The port is checked before the file: the same missing path gives 33 with a port and 8 without
  // one.
  EXPECT_EQ(AlderFirmwareUpdate(nullptr, missing.c_str()), 8);
}

// A read that gives fewer bytes than asked on the given call (counted from 1).
int g_short_read_at = 0;
// Runs on across commands, so a test sets it to 0 before each command for g_short_read_at to count
// from that command's first read.
int g_reads = 0;
// The underlying read is done in full and the file position moves on; just the returned count is
// halved. With g_short_read_at at 0 no call is cut, as the count is already 1 at the first
// comparison.
std::size_t short_read(void* buffer, std::size_t size, std::FILE* file) {
  const std::size_t got = std::fread(buffer, 1, size, file);
  return ++g_reads == g_short_read_at ? got / 2 : got;
}

TEST_F(EngineCommands, AShortReadEndsTheLoadBeforeTheEngine) {
  // The reader is a global hook that TearDown does not restore, so the previous one is kept and
  // put back at the end of the test.
  const zvfcoe::ImageRead saved = zvfcoe::set_image_read(short_read);
  // Three full segments put the cut second read in the middle, so a load that carried on would
  // show up as a third read.
  const std::string path = image("fw.bin", zvsim::fixtures::engine_firmware_file(3 * 65536));
  for (int xml : {0, 1}) {
    bXmlOutPut = xml;
    g_reads = 0;
    g_short_read_at = 2;
    EXPECT_EQ(AlderFirmwareUpdate(&port_, path.c_str()), 2) << xml;
    const std::string out = take();
    EXPECT_THAT(out, HasSubstr("Unable to read file " + path + " (Read error) !")) << xml;
    EXPECT_THAT(out, Not(HasSubstr("completed successfully"))) << xml;
    if (xml != 0) EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_EQ(g_reads, 2) << "the load stops at the short block";
  }
  EXPECT_EQ(engine_.calls, 0);
  EXPECT_TRUE(engine_.downloaded.empty());
  zvfcoe::set_image_read(saved);
}

TEST_F(EngineCommands, ARefusedDownloadReportsItsStatus) {
  engine_.fail = 0x20000064;
  // The image itself is acceptable, so this failure comes from the engine, whose status 0x20000064
  // is turned into the command's own code 1103.
  EXPECT_EQ(AlderFirmwareUpdate(&port_, image("fw.bin", zvsim::fixtures::engine_firmware_file(4096)).c_str()), 1103);
  EXPECT_THAT(take(), HasSubstr("Failed to update firmware on selected FCoE engine (Instance 2 - ZV8152)!"));
}

TEST_F(EngineCommands, ResetReportsTheEnginesAnswer) {
  EXPECT_EQ(ResetAlderChip(&port_), 0);
  // A plain reset sends no flags; a request for the diagnostic firmware would arrive as 1.
  EXPECT_EQ(engine_.reset_flags, 0);
  EXPECT_THAT(take(), HasSubstr("Alder reset completed successfully (Instance 2 - ZV8152)"));
  engine_.fail = 0x20000064;
  EXPECT_EQ(ResetAlderChip(&port_), 1101);
  EXPECT_THAT(take(), HasSubstr("Unable to reset FCoE engine (Instance 2 - ZV8152)!"));
  EXPECT_EQ(ResetAlderChip(nullptr), 8);
}

TEST_F(EngineCommands, XmlDocumentsStayWellFormed) {
  bXmlOutPut = 1;
  const std::string path = image("fw.bin", zvsim::fixtures::engine_firmware_file(4096));
  EXPECT_EQ(AlderFirmwareUpdate(&port_, path.c_str()), 0);
  // Taken after each command, because two documents in one string would not parse as well-formed
  // XML.
  std::string xml = take();
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_THAT(xml, HasSubstr("Firmware update completed successfully"));
  EXPECT_EQ(AlderFirmwareUpdate(&port_, dir_.file("none.bin").c_str()), 33);
  xml = take();
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  engine_.fail = 0x20000064;
  EXPECT_EQ(ResetAlderChip(&port_), 1101);
  xml = take();
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  // Cleared so that the code 27 below can come from nothing but the image check.
  engine_.fail = 0;
  // A refused image still ends its document, with the check's code.
  EXPECT_EQ(AlderFirmwareUpdate(&port_, image("plain.bin", zvsim::fixtures::engine_firmware_file(256, 1, false)).c_str()),
            27);
  xml = take();
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_THAT(xml, HasSubstr("<Status> 27 </Status>"));
  EXPECT_THAT(xml, HasSubstr("is not an acceptable flash FW file"));
  EXPECT_EQ(AlderFirmwareUpdate(nullptr, path.c_str()), 8);
  xml = take();
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
}

}  // namespace
