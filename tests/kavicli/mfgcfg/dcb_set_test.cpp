// The DCB set command on simulated converged boards: a chip type 15 port
// takes the values the user gave and keeps the rest, the side file lands in
// the private work directory, refused values and other chips leave flash
// alone (one host a process: the steps run in turn).
#include "mpi_hosts.h"
#include "core/frontend.h"
#include "mfgcfg/mpi/dcb.h"
#include "zv/paths.h"

namespace {

using namespace mpitest;

// Matches the alias exactly and leaves every other entry as it was, so values pile up until
// clear() runs. An alias missing from the table is passed over silently.
void give(const char* alias, int value) {
  for (UserParamEntry& e : User_MpiParam_Entry)
    if (std::strcmp(e.Alias, alias) == 0) e.Value = value;
}

// The steps are plain methods called from a single TEST_F, so they share one set of simulated
// boards and the global parameter table. Each step therefore clears the table or takes its own
// baseline before it checks for changes.
class DcbSet : public MpiHost {
 protected:
  // The parameter table is global and outlives the fixture, so it is reset before the host goes
  // down.
  void TearDown() override {
    clear();
    MpiHost::TearDown();
  }
  // A value of -1 marks a parameter as not given. The name of entry 9 is restored too, because the
  // refusal cases overwrite it.
  static void clear() {
    for (UserParamEntry& e : User_MpiParam_Entry) e.Value = -1;
    std::snprintf(User_MpiParam_Entry[9].Name, sizeof User_MpiParam_Entry[9].Name, "Willing");
  }
  // Offsets whose bytes changed.
  static std::vector<std::size_t> changes(const Bytes& a, const Bytes& b) {
    std::vector<std::size_t> out;
    // Stops at the end of the shorter buffer, so a difference in length alone is not reported.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i]) out.push_back(i);
    return out;
  }
  // Three four-byte words, at 4, 0x504 and 0xB04, that may change along with the data they cover.
  // The upper bounds are exclusive: 0x507 counts, 0x508 does not.
  static bool checksum_word(std::size_t i) {
    return (i >= 4 && i < 8) || (i >= 0x504 && i < 0x508) || (i >= 0xB04 && i < 0xB08);
  }

  void OnlyTheGivenValuesChange() {
    SDMDevice* port = listed(kChip15a0);
    const Bytes before = region(port, MPI_CFG_REGION);
    give("SP", 70);
    {
      Capture out;
      ASSERT_EQ(SetCNADataCenterBridgingParameters(port, 0), 0);
      EXPECT_THAT(out.take(), HasSubstr("Parameter settings have been saved to the FCoE device (Instance " +
                                        std::to_string(port->DeviceNumber) + " - ZV8242)."));
    }
    Bytes after = region(port, MPI_CFG_REGION);
    EXPECT_EQ(after[0x50C], 70);
    for (std::size_t i : changes(before, after))
      EXPECT_TRUE(i == 0x50C || checksum_word(i)) << "offset 0x" << std::hex << i;
    EXPECT_TRUE(zvsim::fixtures::MpiTable::parse(after)->sums);
    const std::string side = zv::sys_path("/var/tmp/adapter_provider/mpi_update.dat");
    // The side file holds the value in hex: 70 is 4 * 16 + 6, hence 46.
    EXPECT_THAT(zvtest::read_file(side), HasSubstr("FCoE % Link BW [0-64h] = 46\r\n"));

    // The second port through the port number the user gave.
    clear();
    // The call below still passes the first port's device; PN = 1 is what moves the write to the
    // byte at 0xB08.
    give("PN", 1);
    give("DE", 0);
    // The baseline is the region after the first write, so the byte at 0x50C must now stay put as
    // well.
    const Bytes mid = after;
    {
      Capture quiet;
      ASSERT_EQ(SetCNADataCenterBridgingParameters(port, 0), 0);
    }
    after = region(port, MPI_CFG_REGION);
    // Bit 0 is the DCBX switch and the pause type sits above it, so type 2 with DCBX off reads as
    // 4.
    EXPECT_EQ(after[0xB08], 2 << 1) << "DCBX off, the pause type kept";
    for (std::size_t i : changes(mid, after)) EXPECT_TRUE(i == 0xB08 || checksum_word(i)) << std::hex << i;
  }

  void RefusalsLeaveFlashAlone() {
    SDMDevice* port = listed(kChip15a0);
    const Bytes before = region(port, MPI_CFG_REGION);
    // The count catches a write that puts identical bytes back, which comparing the region would
    // miss.
    const std::size_t writes = flash_writes();
    const std::string n = std::to_string(port->DeviceNumber);
    struct Case {
      const char* alias;
      int value;
      const char* rename;  // a name the command line never puts in the table
      int rc;
      std::string text;
    } const cases[] = {
        {"SP", 101, nullptr, 474, "Invalid FCoE parameter settings (SANBandwidthPerc=101) (Instance " + n + " - ZV8242)!"},
        {"DE", 2, nullptr, 474, "Invalid FCoE parameter settings (DCBXEnable=2) (Instance " + n + " - ZV8242)!"},
        {"WI", 1, "Bogus", 474, "Unsupported FCoE parameter settings (Bogus=1) (Instance " + n + " - ZV8242)!"},
        // No chip type 15 template field holds them: refused, not dropped.
        {"WI", 1, nullptr, 474, "Unsupported FCoE parameter settings (Willing=1) (Instance " + n + " - ZV8242)!"},
        {"FC", 5, nullptr, 474, "Unsupported FCoE parameter settings (FCPriorityCoS=5) (Instance " + n + " - ZV8242)!"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      // Clearing comes first in each round: it drops the previous case's value and undoes its
      // rename.
      clear();
      give(c.alias, c.value);
      if (c.rename != nullptr)
        std::snprintf(User_MpiParam_Entry[9].Name, sizeof User_MpiParam_Entry[9].Name, "%s", c.rename);
      Capture out;
      MpiConfigTableParams checked{};
      // rfind with position 0 is a starts-with test. The inner check tells a bad value (1129) from
      // an unsupported parameter (1130), while the set command below returns 474 for both.
      EXPECT_EQ(UpdateUserDataCenterBridgingParams(port, &checked, 0),
                std::string(c.text).rfind("Invalid", 0) == 0 ? 1129 : 1130);
      EXPECT_EQ(SetCNADataCenterBridgingParameters(port, 0), c.rc);
      const std::string t = out.take();
      EXPECT_THAT(t, HasSubstr(c.text));
      EXPECT_THAT(t, HasSubstr("Error validating data center bridging parameters (HBA instance " + n + " - ZV8242)"));
    }
    clear();
    // An acceptable value, so the refusals that follow come from the device and not from the
    // parameter.
    give("SP", 10);
    MpiConfigTableParams record{};
    {
      Capture out;
      EXPECT_EQ(UpdateUserDataCenterBridgingParams(nullptr, &record, 0), 0);
      EXPECT_EQ(record.SANBandwidthPerc, 0) << "no device: nothing changes";
      SDMDevice* k7x = listed(kK7x0);
      EXPECT_EQ(SetCNADataCenterBridgingParameters(k7x, 0), 475);
      EXPECT_THAT(out.take(), HasSubstr("Unable to save new settings on selected FCoE engine (Instance " +
                                        std::to_string(k7x->DeviceNumber) + " - ZV8262)!"));
    }
    // A copy is altered so that the listed device keeps its real chip ID for the later checks.
    SDMDevice plain = *port;
    plain.DeviceChipProperty.DeviceID = 0x2532;
    {
      Capture out;
      EXPECT_EQ(SetCNADataCenterBridgingParameters(&plain, 0), 7);
      EXPECT_THAT(out.take(), HasSubstr("Not an FCoE CNA (Instance " + n + " - ZV8242)!"));
      EXPECT_EQ(SetCNADataCenterBridgingParameters(nullptr, 0), 8);
    }
    // Both baselines date from the top of the method, so they cover every refusal above.
    EXPECT_EQ(flash_writes(), writes);
    EXPECT_EQ(region(port, MPI_CFG_REGION), before);
    // Even without a device, the port number passed as the last argument is stored in the record;
    // PN is not given here.
    EXPECT_EQ(UpdateMpiConfigTableParams(nullptr, &record, 1), 0);
    EXPECT_EQ(record.PortAccessNo, 1);
  }

  // The FC priority typed on the command line: refused with its reason,
  // nothing written, and the exit code says so.
  void TheCommandLineRefusesTheFcPriority() {
    const std::string n = std::to_string(listed(kChip15a0)->DeviceNumber);
    const Bytes before = region(listed(kChip15a0), MPI_CFG_REGION);
    const std::size_t writes = flash_writes();
    const auto [rc, out] = command_line({"-cna", n, "--dcb", "--set", "FC", "5"});
    EXPECT_NE(rc, 0) << out;
    EXPECT_THAT(out, HasSubstr("Unsupported FCoE parameter settings (FCPriorityCoS=5) (Instance " + n + " - ZV8242)!"));
    EXPECT_THAT(out, ::testing::Not(HasSubstr("Parameter settings have been saved")));
    EXPECT_EQ(flash_writes(), writes);
    // The device list is rebuilt and the port looked up afresh, so no pointer from before the
    // command is used.
    rebuild();
    EXPECT_EQ(region(listed(kChip15a0), MPI_CFG_REGION), before);
  }
};

TEST_F(DcbSet, GivenValuesOnlyAndRefusals) {
  OnlyTheGivenValuesChange();
  // A failed ASSERT only returns from the method it is in, so the test has to stop here itself.
  if (HasFatalFailure()) return;
  RefusalsLeaveFlashAlone();
  TheCommandLineRefusesTheFcPriority();
}

}  // namespace
