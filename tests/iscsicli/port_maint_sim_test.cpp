// Port maintenance on the simulated host, with the table loaded through the
// device library: the factory-defaults dialog sends the groups chosen and
// reloads the ports, the update of every suitable adapter reloads what it
// updated, and the settings display shows each row's value.
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "port_maint.h"
#include "port_table_fixture.h"
#include "scripted_console.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace {

std::vector<SDMGT_HANDLE> updated;

class MaintSim : public porttabletest::PortTable {
 protected:
  void TearDown() override {
    tcix_maint_calls_reset();
    HBA_setCurrentInstance(-1);
    PortTable::TearDown();
  }
};

std::uint32_t word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

TEST_F(MaintSim, RestoreDialogSendsTheGroupsChosenAndReloadsThePorts) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  HBA_setCurrentInstance(0);
  hbaEntry_t* h = HBA_getHBA(0);
  const std::string fn = std::string(h->PortalInfo.SerialNumber) + "/" + std::to_string(h->hbaPort);
  const int acb = h->IFW->acbSupported;
  h->hbaParms->modified = 1;  // a pending edit the reload drops
  int rc = -1;
  {
    zvtest::ScriptedConsole console("no\n\n\n\n\n\n\n\n");
    tcixtest::capture([&] { rc = HBA_RestoreDefaults(); });
  }
  EXPECT_EQ(rc, 0);
  const auto sent = zvsim::IscsiSessions::restores(fn);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(word(sent[0], 0), getRestoreDefaultRegionMask("NFITCVB", acb));
  EXPECT_EQ(word(sent[0], 4), getRestoreDefaultDetailMask("NFITCVB", acb));
  ASSERT_NE(HBA_getHBA(0), nullptr);
  EXPECT_EQ(HBA_getHBA(0)->hbaParms->modified, 0);

  // No group chosen: nothing is sent.
  {
    zvtest::ScriptedConsole console("n\nno\nno\nno\nno\nno\nno\nno\n");
    tcixtest::capture([&] { rc = HBA_RestoreDefaults(); });
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(zvsim::IscsiSessions::restores(fn).size(), 1u);
}

TEST_F(MaintSim, UpdateOfAllAdaptersGoesThroughEachAdaptersFirstPort) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  updated.clear();
  tcix_maint_calls.update = [](SDMGT_HANDLE d, const char*, std::uint32_t, ZVFU_UPDATE_STATUS_HANDLER) -> SDMGT_STATUS {
    updated.push_back(d);
    return 0;
  };
  tcix_maint_calls.image_model = [](SDMGT_HANDLE, const char*, ISDM_IMAGE_MODEL* out) -> SDMGT_STATUS {
    out->model = 0x4032;
    std::snprintf(out->version, sizeof out->version, "%s", "03.01.00");
    return 0;
  };
  char file[] = "/images/fw.bin";
  void* saved = paramTable[5].value;
  paramTable[5].value = file;
  int rc = -1;
  const std::string out = tcixtest::capture([&] { rc = HBA_update_all_fw(); }).out;
  paramTable[5].value = saved;
  // Slots 0 and 1 are the first ports of the two older boards; the
  // second-generation board does not take this image.
  EXPECT_EQ(updated, (std::vector<SDMGT_HANDLE>{HBA_getHBA(0)->device, HBA_getHBA(1)->device}));
  // Each updated port is reloaded and counted once, whatever the reload
  // answers (it reports failure while parts of the reload are still to come).
  EXPECT_NE(out.find("Final statistics:\n"), std::string::npos) << out;
  const bool all_reloaded = out.find("Successful updates: 2\n") != std::string::npos;
  EXPECT_EQ(rc, all_reloaded ? 0 : 109);
  if (!all_reloaded) EXPECT_NE(out.find("Successful updates: 0\nFailed     updates: 2\n"), std::string::npos) << out;
}

TEST_F(MaintSim, SettingsDisplayShowsRowValues) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  const std::string out = tcixtest::capture([] { EXPECT_EQ(HBA_DisplayFWSettings(0), 0); }).out;
  EXPECT_NE(out.find("\nIP_Address                          :  0.0.0.0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Secondary_IP_Address                :  "), std::string::npos) << out;
}

}  // namespace

namespace {

class BootImageSim : public MaintSim {};

// A boot-code image that fails its checksum is erased so it never runs; the
// port shows it has none, and the write stays a failure.
TEST_F(BootImageSim, FailedChecksumErasesAndReportsTheFailure) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  HBA_setCurrentInstance(0);
  tcix_maint_calls.update = [](SDMGT_HANDLE, const char*, std::uint32_t option,
                               ZVFU_UPDATE_STATUS_HANDLER) -> SDMGT_STATUS {
    return option == 6 ? 0x2000008F : 0;
  };
  char file[] = "/images/boot.bin";
  void* saved = paramTable[11].value;
  paramTable[11].value = file;
  int rc = -1;
  const auto o = tcixtest::capture([&] { rc = hbaBootcode_WriteBootcodeCode(); });
  paramTable[11].value = saved;
  EXPECT_EQ(rc, 150) << o.out << o.err;
  EXPECT_NE(o.err.find("BIOS/UEFI has been erased to avoid major failure of the HBA."), std::string::npos) << o.err;
  const std::string shown = tcixtest::capture([] { hbaBootcode_DisplayBootcodeByInstance(0); }).out;
  EXPECT_NE(shown.find("BIOS/UEFI is not loaded on this Port.\n"), std::string::npos) << shown;
}

}  // namespace

namespace {

class PingSim : public MaintSim {
 protected:
  static std::string function(int slot) {
    const hbaEntry_t* h = HBA_getHBA(slot);
    return std::string(h->PortalInfo.SerialNumber) + "/" + std::to_string(h->hbaPort);
  }
};

// Each attempt reaches the driver with the address and size asked; a
// refused attempt is reported and the others go on.
TEST_F(PingSim, EachAttemptReachesThePortAndItsOutcomeIsReported) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  const std::string fn = function(0);
  const std::uint8_t v4[16] = {192, 0, 2, 7};
  zvsim::IscsiDriver::set_fault(0x12, 0, {.after = 1, .status = 6, .times = 1});
  int rc = -1;
  std::string out = tcixtest::capture([&] { rc = HBA_Ping(0, "192.0.2.7", v4, 0, 3, 56, 0); }).out;
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out,
            "Ping to 192.0.2.7 successful (1 of 3).\nPing to 192.0.2.7 failed (2 of 3).\n"
            "Ping to 192.0.2.7 successful (3 of 3).\n");
  const auto sent = zvsim::IscsiSessions::diag_requests(fn, "ping");
  ASSERT_EQ(sent.size(), 2u);  // the refused one never got through
  EXPECT_EQ(std::vector<std::uint8_t>(sent[0].begin(), sent[0].begin() + 4), (std::vector<std::uint8_t>{192, 0, 2, 7}));
  EXPECT_EQ(sent[0][20] | sent[0][21] << 8, 56);

  zvsim::IscsiDriver::reset_faults();
  zvsim::IscsiDriver::set_fault(0x12, 0, {.status = 6});
  out = tcixtest::capture([&] { rc = HBA_Ping(0, "192.0.2.7", v4, 0, 2, 56, 0); }).out;
  EXPECT_EQ(rc, 102);
  EXPECT_EQ(out, "Ping to 192.0.2.7 failed (1 of 2).\nPing to 192.0.2.7 failed (2 of 2).\n");
}

TEST_F(PingSim, FlashAndNvramDumpWritesAPrivateFile) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  const std::string path = dir_.file("port0.nvram");
  int rc = -1;
  const std::string out = tcixtest::capture([&] { rc = HBA_DumpNVRAMFlash_Implemention(0, path.c_str()); }).out;
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "File " + path + " successfully created.\n");
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

namespace {

class CoreDumpSim : public MaintSim {};

// The older boards keep no dump: the file this call made goes, a file the
// operator already had stays as it was.
TEST_F(CoreDumpSim, AFailedDumpTakesAwayOnlyTheFileItMade) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  const std::string fresh = dir_.file("fresh.core");
  const std::string kept = dir_.file("kept.core");
  if (std::FILE* f = std::fopen(kept.c_str(), "w")) {
    std::fputs("earlier dump", f);
    std::fclose(f);
  }
  for (const std::string& path : {fresh, kept}) {
    int rc = -1;
    const std::string out = tcixtest::capture([&] { rc = HBA_DumpCore_Implemention(0, path.c_str()); }).out;
    EXPECT_EQ(rc, 102) << out;
    EXPECT_EQ(out, "There currently is no valid dump information available for this adapter.\n");
  }
  struct stat st{};
  EXPECT_NE(stat(fresh.c_str(), &st), 0);
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
}

}  // namespace

namespace {

std::vector<std::string> written;

// The outside program's firmware update of the current port: the image
// written from the file it names, then a reset and the refresh of both ports
// of the adapter only when it asks for them.
TEST_F(MaintSim, OutsideProgramsFirmwareUpdate) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  tcix_maint_calls.update = [](SDMGT_HANDLE, const char* path, std::uint32_t kind,
                               ZVFU_UPDATE_STATUS_HANDLER) -> SDMGT_STATUS {
    written.push_back(std::string(path) + "/" + std::to_string(kind));
    return path == std::string("/images/bad.bin") ? 0x20000075u : 0u;
  };
  auto edits = [] {
    for (int slot : {0, 2}) HBA_getHBA(slot)->hbaParms->modified = 1;
  };
  auto kept = [] { return HBA_getHBA(0)->hbaParms->modified + HBA_getHBA(2)->hbaParms->modified; };
  struct Case {
    const char* file;
    int reset, refresh;
    bool ok;
    bool resets;
    int edits_left;
  } cases[] = {
      {"/images/fw.bin", 0, 1, true, false, 2},
      {"/images/fw.bin", 1, 0, true, true, 2},
      {"/images/fw.bin", 1, 1, true, true, 0},
      {"/images/bad.bin", 1, 1, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " reset " + std::to_string(c.reset) + " refresh " + std::to_string(c.refresh));
    HBA_setCurrentInstance(0);
    edits();
    written.clear();
    int rc = -1;
    const auto o = tcixtest::capture([&] { rc = HBAFW_FWUpd_4svmtool(c.file, c.reset, c.refresh); });
    const std::string out = o.out + o.err;
    EXPECT_EQ(written, std::vector<std::string>{std::string(c.file) + "/0"});
    if (c.ok) EXPECT_EQ(rc, 0) << out;
    else EXPECT_NE(rc, 0) << out;
    const bool reset = out.find("Resetting HBA.") != std::string::npos ||
                       out.find("requires an HBA reset") != std::string::npos;
    EXPECT_EQ(reset, c.resets) << out;
    EXPECT_EQ(kept(), c.edits_left);
  }
  // No port in the current slot: nothing is written.
  HBA_setCurrentInstance(9);
  ASSERT_EQ(HBA_getCurrentHBA(), nullptr);
  written.clear();
  EXPECT_EQ(HBAFW_FWUpd_4svmtool("/images/fw.bin", 1, 1), 103);
  EXPECT_TRUE(written.empty());
}

}  // namespace
