// A port's NVRAM replaced from a user's template file, for one port and for
// all, and the BIOS default NVRAM's refusals, on the three-port host.
#include "nvram_hosts.h"
#include "core/ossimpl.h"
#include "xml_check.h"

namespace {

using namespace settingstest;

// These tests drive the NVRAM load and restore functions through globals: bLoadHBANVRAMForce lets
// a mismatching template through and bXmlOutPut switches the report to XML. Both outlive a call,
// so whoever sets one must put it back.
class NvramLoad : public NvramHost {
 protected:
  // Runs even when an ASSERT ends a test early, so a force flag left at 1 cannot reach the next
  // test.
  void TearDown() override {
    bLoadHBANVRAMForce = 0;
    NvramHost::TearDown();
  }
  // The search resumes one character after each hit, so overlapping matches count too: "aa" in
  // "aaa" gives 2.
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(NvramLoad, AFileOfAnotherModelIsRefusedUnlessForced) {
  three();
  // The default layout() is accepted by this same port in later tests, so 0x77 is what makes this
  // template mismatch.
  const std::string file = write_template("user/other.dat", nvram_rows(layout(kMaker, 0x77)));
  {
    Capture out;
    EXPECT_EQ(UpdateAdapterNVRAMFromFile(port_, file.c_str()), 5);
    EXPECT_THAT(out.take(), HasSubstr("Incorrect file detected. Please select different NVRAM file for this HBA "
                                      "(Instance " + std::to_string(port_->DeviceNumber) + " - ZV2562"));
  }
  // Port and file stay the same, so the change from 5 to 0 comes from the flag alone.
  bLoadHBANVRAMForce = 1;
  {
    Capture out;
    EXPECT_EQ(UpdateAdapterNVRAMFromFile(port_, file.c_str()), 0);
    EXPECT_THAT(out.take(), HasSubstr("HBA Parameters update complete. Changes have been saved to HBA instance"));
  }
  // Cleared before the table below, whose refusals must be met without force.
  bLoadHBANVRAMForce = 0;

  // Refusals and build failures each say what went wrong.
  SDMDevice virtual_port = *port_;
  // Changed on a copy, so port_ itself stays a physical port; the copy keeps the port name that
  // the 286 message prints.
  virtual_port.DeviceNodeProperty.InterfaceType = 3;
  // One row is one call: text is the part of the message that must appear, and it also labels the
  // row when a check fails.
  struct Case {
    SDMDevice* device;
    std::string file;
    int rc;
    std::string text;
  } const cases[] = {
      {nullptr, file, 8, "Unable to locate the specified HBA!"},
      {&virtual_port, file, 286, "Option is not available with virtual port HBA (21-00-02-5A-1E-61-00-00)!"},
      {port_, dir_.file("missing.dat"), 1, "Unable to open NVRAM file (" + dir_.file("missing.dat") + ")!"},
      {port_, write_template("user/short.dat", {{"A", "0-255", "1"}}), 6, "NVRAM file must be 256 or 512 bytes!"},
      // A device that never ends is refused without a read.
      {port_, "/dev/zero", 1, "Unable to open NVRAM file (/dev/zero)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Capture out;
    EXPECT_EQ(UpdateAdapterNVRAMFromFile(c.device, c.file.c_str()), c.rc);
    EXPECT_THAT(out.take(), HasSubstr(c.text));
  }
}

TEST_F(NvramLoad, OnePortsXmlReportIsAWholeDocumentNamingThePortOnce) {
  three();
  const std::string good = write_template("user/good.dat", nvram_rows(layout()));
  const std::string other = write_template("user/other.dat", nvram_rows(layout(kMaker, 0x77)));
  // Set before each Capture starts, so the success (0) and the mismatch (5) must both come out as
  // complete XML.
  bXmlOutPut = 1;
  struct Case {
    std::string file;
    int rc;
  } const cases[] = {{good, 0}, {other, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Capture out;
    EXPECT_EQ(UpdateAdapterNVRAMFromFile(port_, c.file.c_str()), c.rc);
    const std::string xml = out.take();
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    EXPECT_EQ(count(xml, "<HBA Port="), 1u) << xml;
  }
  // EXPECT failures do not leave the test, so this reset is reached even when a case fails.
  bXmlOutPut = 0;
}

TEST_F(NvramLoad, EveryPortTakesTheFileThatFitsItAndAFailedWriteShows) {
  three();
  const std::string file = write_template("user/fits.dat", nvram_rows(layout()));
  {
    Capture out;
    // One skipped port and two completed ones account for the three; a port the file does not fit
    // does not turn the result into a failure.
    EXPECT_EQ(DoRawNVRAMUpdateAll(file.c_str()), 0) << "one port was updated";
    const std::string printed = out.take();
    EXPECT_EQ(count(printed, "Skipping HBA Parameters Update on HBA instance"), 1u) << printed;
    EXPECT_EQ(count(printed, "HBA Parameters update complete."), 2u) << printed;
  }
  const std::string other = write_template("user/other.dat", nvram_rows(layout(kMaker, 0x77)));
  {
    Capture out;
    // When no port matches, the walk returns 5, the same code a single mismatching port gives.
    EXPECT_EQ(DoRawNVRAMUpdateAll(other.c_str()), 5) << "no port updated";
  }
  // The file is the one that gave 0 above, so the 82 below comes from these two faults and not
  // from the template.
  Faults::set(Channel::fc, 22, {.status = 0x4});
  Faults::set(Channel::fc, 24, {.status = 0x4});
  Capture out;
  EXPECT_EQ(DoRawNVRAMUpdateAll(file.c_str()), 82);
  // Faults stay set until cleared, so both are removed as soon as the call under test is done.
  Faults::clear(Channel::fc, 22);
  Faults::clear(Channel::fc, 24);
  EXPECT_THAT(out.take(), HasSubstr("Failed to update HBA parameters of selected HBA (Instance"));
}

// Every port refused as unsupported: no NVRAM was loaded, which is no
// success.
TEST_F(NvramLoad, EveryPortRefusedLoadsNothingAndFails) {
  three();
  const std::string file = write_template("user/fits.dat", nvram_rows(layout()));
  properties("");  // no board enabled: the engine supports none of the ports
  rebuild();
  // Text and XML must agree: code 7, three refusals and no completed update.
  for (int xml : {0, 1}) {
    SCOPED_TRACE(xml);
    bXmlOutPut = xml;
    Capture out;
    EXPECT_EQ(DoRawNVRAMUpdateAll(file.c_str()), 7);
    // Restored right after the call, so the second pass and later tests start from a known mode.
    bXmlOutPut = 0;
    const std::string printed = out.take();
    EXPECT_EQ(count(printed, "Parameters update not supported with selected HBA (Instance"), 3u) << printed;
    EXPECT_EQ(count(printed, "HBA Parameters update complete."), 0u) << printed;
    // The closing sentence about all ports is checked in the XML report only.
    if (xml != 0) {
      EXPECT_EQ(zvtest::xml_error(printed), "") << printed;
      EXPECT_THAT(printed, HasSubstr("Unable to update the NVRAM of all adapter ports!"));
    }
  }
}

TEST_F(NvramLoad, TheGlobalNvramIsOnlyForThe8GbFamilyAndItsRegion) {
  three();
  const std::string file = write_template("user/global.dat", nvram_rows(layout()));
  SDMDevice* older = listed(ThreePorts::kWwpn[2]);
  // The table below reads older->DeviceNumber, so a port that was not found has to stop the test
  // here.
  ASSERT_NE(older, nullptr);
  struct Case {
    SDMDevice* device;
    std::string file;
    int rc;
    std::string text;
  } const cases[] = {
      {older, file, 5, "Incorrect file detected. Please select different NVRAM file for this HBA (Instance " +
                           std::to_string(older->DeviceNumber) + " - "},
      {port_, dir_.file("none.dat"), 1, "Unable to open NVRAM file (" + dir_.file("none.dat") + ")!"},
      // This simulated 8 Gb flash has no global region: nothing is written.
      {port_, file, 36, "Failed to update Global Nvram of selected HBA (Instance " +
                            std::to_string(port_->DeviceNumber) + ")!"},
      {nullptr, file, 8, "Unable to locate the specified HBA!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Emptied for each row, so the write check at the end of the loop sees this call's flash
    // traffic only.
    zvsim::DriverLog::clear();
    Capture out;
    const int rc = UpdateAdapterGlobalNVRAMFromFile(c.device, c.file.c_str());
    const std::string printed = out.take();
    EXPECT_EQ(rc, c.rc);
    EXPECT_THAT(printed, HasSubstr(c.text));
    // Reads are allowed; a single write fails the row, whichever code it returned.
    for (const zvsim::FlashCall& f : zvsim::DriverLog::flash()) EXPECT_FALSE(f.write);
  }
  // Every port: the missing region ends the whole command.
  Capture out;
  const int rc = DoGlobalNVRAMUpdateAll(file.c_str());
  const std::string printed = out.take();
  EXPECT_EQ(rc, 36);
  // Two ports take this layout in the ordinary load, so a walk that went on could report the
  // failure twice; a count of 1 shows it stopped.
  EXPECT_EQ(count(printed, "Failed to update Global Nvram of selected HBA"), 1u) << printed;
}

TEST_F(NvramLoad, DefaultsAreRestoredOnlyWhereAllowedAndFromAMatchingImage) {
  three();
  // A 2300-family port needs the preference: nothing is read without it.
  SDMDevice older = *port_;
  // Only the copy's device ID changes, which is why the message below still names the model
  // ZV2562.
  older.DeviceChipProperty.DeviceID = 0x2300;
  // This call is checked for its code alone; RestoreDefaultNVRAM below must give the same 121 and
  // also print the reason.
  EXPECT_EQ(RestoreNVRAMDefault(&older), 121);
  {
    Capture out;
    const int rc = RestoreDefaultNVRAM(&older);
    const std::string printed = out.take();
    EXPECT_EQ(rc, 121);
    EXPECT_THAT(printed, HasSubstr("Option is unsupported with selected HBA (Instance " +
                                   std::to_string(port_->DeviceNumber) + " - ZV2562"));
  }
  EXPECT_EQ(RestoreNVRAMDefault(nullptr), 8);

  // This port's BIOS image holds no default NVRAM: its zero image's IDs
  // differ from the adapter's, and nothing is written.
  zvsim::DriverLog::clear();
  Capture out;
  const int rc = RestoreDefaultNVRAM(port_);
  const std::string printed = out.take();
  // Either code is accepted, and the expected message follows it: 10 goes with the ID mismatch, 63
  // with the general failure. Neither may write flash.
  EXPECT_TRUE(rc == 10 || rc == 63) << rc;
  for (const zvsim::FlashCall& c : zvsim::DriverLog::flash()) EXPECT_FALSE(c.write);
  EXPECT_THAT(printed, rc == 10 ? HasSubstr("Adapter subsystem vendor/device id mismatched (HBA instance")
                                   : HasSubstr("Unable to restore defaults settings on this HBA (Instance"));
}

TEST_F(NvramLoad, TheInstalledTemplateIsLoadedOwnFirstThenTheDefault) {
  three();
  char path[zvcore::kPathMax] = "";
  EXPECT_EQ(LoadNVRAMDefaultToSpecificHBA(port_, path, sizeof path), 1) << "no template at all";
  // write_template takes a path below nvramdefs and returns the full file name, which the removal
  // further down needs.
  const std::string own = write_template("x0141/nvram25.dat", nvram_rows(layout()));
  EXPECT_EQ(LoadNVRAMDefaultToSpecificHBA(port_, path, sizeof path), 0);
  EXPECT_THAT(std::string(path), HasSubstr("/nvramdefs/x0141/nvram25.dat"));
  // With the port's own template gone, the next load has to fall back to the default directory.
  std::filesystem::remove(own);
  // The default template of another board is not compared with the port.
  write_template("default/nvram25.dat", nvram_rows(layout(kMaker, 0x77)));
  {
    Capture out;
    EXPECT_EQ(LoadNVRAMDefaultToSpecificHBA(port_, path, sizeof path), 0);
    EXPECT_THAT(out.take(), HasSubstr("Restoring default settings on HBA instance  " +
                                      std::to_string(port_->DeviceNumber) + " - "));
  }
  // The buffer still held the x0141 path from the earlier load, so this also shows that the call
  // rewrote it.
  EXPECT_THAT(std::string(path), HasSubstr("/nvramdefs/default/"));
  // The default template is still in place, so 8 is due to the null device and not to a missing
  // file.
  EXPECT_EQ(LoadNVRAMDefaultToSpecificHBA(nullptr, path, sizeof path), 8);
}

}  // namespace
