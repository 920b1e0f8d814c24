// Writing a port's edits to its adapter: which block carries the firmware
// settings, when the port asks for a reset, and the refusals that write
// nothing; the engine's save and the pending-changes question around it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "commands/cmd_handlers.h"
#include "pause_clock.h"
#include "port_table_fixture.h"
#include "scripted_console.h"
#include "sddiag.h"
#include "support/osdep/users.h"
#include "text_words.h"
#include "tcix/hbaparam.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

namespace {

// A caller that is neither the superuser nor in an administrative group.
class Guest final : public tcix::UserDb {
 public:
  uid_t effective_uid() override { return 1003; }
  uid_t real_uid() override { return 1003; }
  bool user_by_uid(uid_t, std::string& name, gid_t& primary) override {
    name = "guest";
    primary = 100;
    return true;
  }
  bool user_by_name(const std::string&, gid_t& primary) override {
    primary = 100;
    return true;
  }
  bool group_by_name(const std::string& group, gid_t& gid) override {
    gid = group == "adm" ? 4 : 0;
    return true;
  }
  std::vector<gid_t> groups_of(const std::string&, gid_t primary) override { return {primary}; }
};

class PortWrite : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    zv::set_clock(&clock_);
    use_standard_host();
    ASSERT_EQ(load(), 0);
    clock_.pauses = 0;
    // The simulated ports run without an address: the iSNS server is not
    // checked against it.
    g_ISDApiFeatures.FeatureMask2 |= 0x200;
    zvsim::IscsiDriver::clear_requests();
  }
  void TearDown() override {
    tcix::set_user_db(nullptr);
    HBA_SetSaveWithoutAsking(0);
    setIPConfigSaveOperation(0);
    zv::set_clock(nullptr);
    PortTable::TearDown();
  }
  static int save(int slot, int* reset) {
    int rc = -1;
    tcixtest::capture([&] { rc = HBA_SavePort(HBA_getHBA(slot), reset, slot); });
    return rc;
  }
  zvtest::PauseClock clock_;
};

// IPv4 by DHCP: a port the address check lets through.
// Boot code loaded and enabled on both ports of the first adapter (slots 0
// and 2): the host may boot from them, so neither is reset.
void boot_protected() {
  for (int i : {0, 2}) {
    BOOTCODEINFOISCSI& b = HBA_getHBA(i)->BootcodeInfo.BootcodeData;
    b.BootcodeValid = 1;
    b.Flags = static_cast<std::uint16_t>((b.Flags & ~0x02) | 0x0108);
  }
}

void dhcp_on(hbaEntry_t* hba) {
  hba->IFW->IFW_image.DeviceInfo.IPOptions |= 0x8000;
  hba->IFW->IFW_image.DeviceInfo.TCPOptions |= 0x200;
}

// A save that reaches its end, the send-target discovery run included; what
// is checked besides is what reached the adapter.
constexpr int kSaveDone = 0;

TEST_F(PortWrite, InitFWBlockAsksForReset) {
  hbaEntry_t* hba = HBA_getHBA(0);
  ASSERT_EQ(hba->IFW->acbSupported, 0);
  dhcp_on(hba);
  hba->IFW->IFW_image.IPAddr.IPAddress[3] = 0x34;
  hba->IFW->modified = 2;
  int reset = 0;
  EXPECT_EQ(save(0, &reset), kSaveDone);
  EXPECT_EQ(reset, 1);
  EXPECT_EQ(hba->IFW->modified, 0);
  EXPECT_FALSE(zvsim::IscsiDriver::requests().empty());
  // The reset flag is only ever raised by a save, never lowered.
  hba->IFW->modified = 0;
  EXPECT_EQ(save(0, &reset), kSaveDone);
  EXPECT_EQ(reset, 1);
}

// The records written are dumped at the memory-dump level only: a trace at
// the level of entering lines stays free of them.
TEST_F(PortWrite, RecordsAreDumpedBeforeTheWriteAtTheDumpLevel) {
  hbaEntry_t* hba = HBA_getHBA(0);
  dhcp_on(hba);
  tcix_trace_cfg_t& cfg = *cfg_get_trace_cfg_values();
  cfg.buffered.value = 1;
  for (int level : {TCIX_LVL_TRACE, TCIX_LVL_MEMORY}) {
    cfg.trace_level.value = level;
    hba->IFW->modified = 2;
    hba->hbaParms->modified = 1;
    int reset = 0;
    int rc = -1;
    const std::string out = tcixtest::capture([&] { rc = HBA_SavePort(hba, &reset, 0); }).out;
    EXPECT_EQ(rc, kSaveDone);
    const bool dumped = level == TCIX_LVL_MEMORY;
    EXPECT_EQ(out.find("Dump before call SDSetInitFW") != std::string::npos, dumped) << level;
    EXPECT_EQ(out.find("inst 0 Value FW SD_UINT16 FWOptions =") != std::string::npos, dumped) << level;
    EXPECT_EQ(out.find("inst 0 Value HBAParams ") != std::string::npos, dumped) << level;
  }
}

TEST_F(PortWrite, AddressBlockOnProtectedPortGoesToFlashAndAsksForReset) {
  hbaEntry_t* hba = HBA_getHBA(4);
  hba->IFW->acbSupported = 1;  // as a port whose driver offers address blocks
  ASSERT_EQ(HBA_canReset(4), 0);  // boot protection until boot settings say otherwise
  dhcp_on(hba);
  hba->IFW->modified = 1;
  int reset = 0;
  EXPECT_EQ(save(4, &reset), kSaveDone);
  EXPECT_EQ(reset, 1);
  EXPECT_EQ(hba->IFW->modified, 0);
}

TEST_F(PortWrite, RefusedISNSWriteIsReportedAndStaysDue) {
  // The adapter checks the server against the port's running address, which
  // the simulated port lacks: the write is refused.
  g_ISDApiFeatures.FeatureMask2 &= ~0x200u;
  hbaEntry_t* hba = HBA_getHBA(0);
  dhcp_on(hba);
  hba->IFW->modified = 2;
  // An edited record: the firmware change takes it along.
  hba->IFW->iSNSInfo.PortNumber = 3300;
  int reset = 0;
  EXPECT_EQ(save(0, &reset), 104);
  EXPECT_EQ(hba->IFW->isnsModified, 1);
  EXPECT_EQ(reset, 1);
}

TEST_F(PortWrite, AdapterLevelParametersAskForReset) {
  hbaEntry_t* hba = HBA_getHBA(5);
  ASSERT_NE(hba->hbaParms, nullptr);
  dhcp_on(hba);
  hba->hbaParms->modified = 1;
  int reset = 0;
  EXPECT_EQ(save(5, &reset), kSaveDone);
  EXPECT_EQ(reset, 1);
}

TEST_F(PortWrite, RefusalsWriteNothing) {
  hbaEntry_t* hba = HBA_getHBA(0);
  int reset = 0;
  EXPECT_EQ(HBA_SavePort(nullptr, &reset, 0), 103);

  // IPv4 on, DHCP off, no address, IPv6 off.
  INITFWISCSI& img = hba->IFW->IFW_image;
  img.DeviceInfo.IPOptions |= 0x8000;
  img.DeviceInfo.TCPOptions &= static_cast<std::uint16_t>(~0x200);
  std::memset(img.IPAddr.IPAddress, 0, sizeof img.IPAddr.IPAddress);
  img.EthernetMTU = 1400;
  hba->IFW->modified = 2;
  EXPECT_EQ(save(0, &reset), 105);

  // A caller without rights is refused before the address check.
  img.DeviceInfo.TCPOptions |= 0x200;
  Guest guest;
  tcix::set_user_db(&guest);
  std::string out = tcixtest::capture([&] { EXPECT_EQ(HBA_SavePort(hba, &reset, 0), 169); }).out;
  EXPECT_EQ(HBA_SaveHBASettings(0), 169);
  tcix::set_user_db(nullptr);

  EXPECT_EQ(reset, 0);
  EXPECT_EQ(hba->IFW->modified, 2);
  // Not one request reached the driver.
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());

  // The engine's save refuses it with the address result, never success.
  img.DeviceInfo.TCPOptions &= static_cast<std::uint16_t>(~0x200);
  int rc = -1;
  const std::string refused = tcixtest::capture([&] { rc = HBA_SaveHBASettings(0); }).out;
  EXPECT_EQ(rc, 138);
  EXPECT_NE(refused.find("Save operation abandoned.\n"), std::string::npos) << refused;
}

TEST_F(PortWrite, EngineSaveResetsOnlyUnprotectedPortsAndRereads) {
  EXPECT_EQ(HBA_SaveHBASettings(17), 103);
  hbaEntry_t* hba = HBA_getHBA(0);
  boot_protected();
  dhcp_on(hba);
  hba->IFW->IFW_image.IPAddr.IPAddress[3] = 0x77;
  hba->IFW->modified = 2;
  int rc = -1;
  std::string out = tcixtest::capture([&] { rc = HBA_SaveHBASettings(0); }).out;
  EXPECT_EQ(rc, kSaveDone);
  // The port asked for a reset, which boot protection refuses with its note.
  EXPECT_NE(out.find("The action you have performed requires an HBA reset.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Resetting HBA."), std::string::npos) << out;
  // Re-read: the edit the adapter does not run yet is gone from the image.
  EXPECT_NE(hba->IFW->IFW_image.IPAddr.IPAddress[3], 0x77);
  EXPECT_EQ(hba->IFW->modified, 0);
}

TEST_F(PortWrite, ProtectedIPChangeQuestion) {
  hbaEntry_t* hba = HBA_getHBA(0);
  boot_protected();
  dhcp_on(hba);
  hba->IFW->IFW_image.IPAddr.IPAddress[3] = 0x99;
  hba->IFW->modified = 2;
  // Outside the command-line mode nobody is asked: the note is shown and
  // the save, which wrote nothing, fails.
  setIPConfigSaveOperation(1);
  int rc = -1;
  zvsim::IscsiDriver::clear_requests();
  const auto said = tcixtest::capture([&] { rc = HBA_SaveHBASettings(0); });
  std::string out = said.out;
  EXPECT_EQ(rc, TCIX_ERR_BIOS_ENABLED);
  EXPECT_NE(out.find("BIOS/UEFI is enabled on iSCSI or FCoE"), std::string::npos) << out;
  EXPECT_NE(said.err.find("inst 0 The settings were not saved.\n"), std::string::npos) << said.err;
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
  EXPECT_EQ(getIPConfigSaveOperation(), 1);
  struct Case {
    const char* typed;
    int rc;
    int flagAfter;
  };
  // 2 keeps the settings unsaved; the end of input cancels; a wrong answer,
  // and one too long to hold, asks again.
  const std::string overlong = std::string(200, '2') + "\n\n2\n";
  const Case cases[] = {{"2\n", 0, 0}, {"", 100, 1}, {"7\n\n2\n", 0, 0}, {overlong.c_str(), 0, 0}};
  tcixtest::icli_on = 1;
  zvsim::IscsiDriver::clear_requests();
  for (const Case& c : cases) {
    setIPConfigSaveOperation(1);
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(HBA_SaveHBASettings(0), c.rc) << c.typed;
    EXPECT_EQ(getIPConfigSaveOperation(), c.flagAfter) << c.typed;
    EXPECT_NE(console.output().find("Do you want to disable BIOS/UEFI on both ports and update IP Address?\n"),
              std::string::npos);
  }
  tcixtest::icli_on = 0;
  EXPECT_EQ(hba->IFW->modified, 2);
  // Declined or cancelled before anything was written or re-read.
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
}

TEST_F(PortWrite, PendingChangesQuestion) {
  hbaEntry_t* hba = HBA_getHBA(0);
  hba->IFW->IFW_image.IPAddr.IPAddress[3] = 0x55;
  {
    zvtest::ScriptedConsole console("RR\n");
    HBA_askToSaveChanges(0);
    EXPECT_NE(console.output().find("Would you like to save, not save, or refresh (YES, NO, R) [YES]:"),
              std::string::npos);
    EXPECT_EQ(console.output().find("Refreshing HBA data"), std::string::npos) << console.output();
  }
  EXPECT_EQ(hba->IFW->IFW_image.IPAddr.IPAddress[3], 0x55);
  {
    zvtest::ScriptedConsole console("");
    HBA_askToSaveChanges(0);
  }
  EXPECT_EQ(hba->IFW->IFW_image.IPAddr.IPAddress[3], 0x55);
  // An answer too long to hold is refused and the question asked again; the
  // end of input after it leaves the changes pending.
  const std::string question = "Would you like to save, not save, or refresh (YES, NO, R) [YES]:";
  {
    zvtest::ScriptedConsole console(std::string(200, 'Y') + "\n");
    testing::internal::CaptureStderr();
    HBA_askToSaveChanges(0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE((console.output() + errors).find("Invalid input.\n"), std::string::npos) << console.output();
    const std::size_t first = console.output().find(question);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(console.output().find(question, first + 1), std::string::npos) << "asked again";
  }
  EXPECT_EQ(hba->IFW->IFW_image.IPAddr.IPAddress[3], 0x55);
  // The same for the yes/no questions of a save: the answer after the
  // refused one decides.
  for (const char* then : {"n\n", "\n"}) {
    zvtest::ScriptedConsole console(std::string(200, 'n') + "\n" + then);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AskSaveWhenBootEnable(), *then == 'n' ? 0 : 1) << then;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE((console.output() + errors).find("Invalid input.\n"), std::string::npos) << console.output();
  }
  {
    HBA_setCurrentInstance(0);
    zvtest::ScriptedConsole console("r\n");
    HBA_askToSaveChanges(0);
    EXPECT_NE(console.output().find("Refreshing HBA data...\n"), std::string::npos) << console.output();
  }
  EXPECT_NE(HBA_getHBA(0)->IFW->IFW_image.IPAddr.IPAddress[3], 0x55);
}

TEST_F(PortWrite, BootDHCPFollowsTheImageSwitch) {
  hbaEntry_t* hba = HBA_getHBA(0);
  hba->BootcodeInfo.modified = 0;
  hba->IFW->IFW_image.DeviceInfo.TCPOptions |= 0x0200;
  EXPECT_EQ(HBA_SyncBootcodeDHCP(hba), hba);
  EXPECT_EQ(HBA_SyncBootcodeDHCP(nullptr), nullptr);
  EXPECT_EQ(hba->BootcodeInfo.BootcodeData.Flags & 0x10, 0x10);
  EXPECT_EQ(hba->BootcodeInfo.BootcodeDhcpData.UseRequireVIDLearnIQN, 0x700);
  EXPECT_EQ(hba->BootcodeInfo.modified, 1);
  // Already aligned: nothing marked.
  hba->BootcodeInfo.modified = 0;
  HBA_SyncBootcodeDHCP(hba);
  EXPECT_EQ(hba->BootcodeInfo.modified, 0);
  hba->IFW->IFW_image.DeviceInfo.TCPOptions &= static_cast<std::uint16_t>(~0x0200u);
  HBA_SyncBootcodeDHCP(hba);
  EXPECT_EQ(hba->BootcodeInfo.BootcodeData.Flags & 0x10, 0);
  EXPECT_EQ(hba->BootcodeInfo.BootcodeDhcpData.UseRequireVIDLearnIQN, 0);
  EXPECT_EQ(hba->BootcodeInfo.modified, 1);
}

// The adapter's own answers to a save: a link word its NVRAM will not take, an iSNS write that reports an unknown error yet
// took the settings, and one that never reached them.
const std::string kPort0 = "ZVA0000001/0";

TEST_F(PortWrite, RefusedLinkWordIsAWriteError) {
  zvsim::IscsiSessions::set_mailbox_answer(kPort0, 0x79, 0x4005);
  hbaEntry_t* hba = HBA_getHBA(0);
  dhcp_on(hba);
  hba->portConfigParams.modified = 1;
  hba->portConfigParams.linkWord = 0x0021;
  int reset = 0;
  EXPECT_EQ(save(0, &reset), 125);
  EXPECT_EQ(reset, 0);
}

TEST_F(PortWrite, ISNSWriteOfUnknownOutcomeIsCheckedByReadingBack) {
  hbaEntry_t* hba = HBA_getHBA(0);
  dhcp_on(hba);
  SDM_ISNS_CONFIG& isns = hba->IFW->iSNSInfo;
  isns.performiSNSDiscovery = 1;
  isns.ipAddr.Type = 0;
  const std::uint8_t server[4] = {10, 0, 0, 9};
  std::memcpy(isns.ipAddr.IPAddress, server, sizeof server);
  isns.PortNumber = 3205;
  struct Case {
    const char* what;
    bool taken;  // the adapter kept the settings despite the answer
    std::optional<std::uint32_t> times;
    int rc;
    int isnsModified;
  };
  const Case cases[] = {
      {"unknown answer, settings lost", false, std::nullopt, 104, 1},
      // The device library sends once more itself; both answers are unknown.
      {"unknown answer, settings taken", true, 2, kSaveDone, 0},
  };
  for (const Case& c : cases) {
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiDriver::set_fault(0x04, 5, {.status = 1, .with_answer = c.taken, .times = c.times});
    hba->IFW->modified = 2;
    hba->IFW->isnsModified = 1;
    int reset = 0;
    EXPECT_EQ(save(0, &reset), c.rc) << c.what;
    EXPECT_EQ(hba->IFW->isnsModified, c.isnsModified) << c.what;
  }
}

TEST_F(PortWrite, PortComesBackAfterItsResetsNotReadyPolls) {
  // The port is reset through the device library and waited for alone.
  zvsim::IscsiSessions::set_not_ready_after_reset(kPort0, 3);
  hbaEntry_t* hba = HBA_getHBA(0);
  const std::uint32_t options[2] = {0, 0};
  ASSERT_EQ(SDResetHBA(hba->device, options), 0u);
  std::string out = tcixtest::capture([] { EXPECT_EQ(HBA_wait_for_port_to_come_back(0), 0); }).out;
  EXPECT_EQ(clock_.pauses, 3);
  // Another reset, longer than the wait: every try is used.
  zvsim::IscsiSessions::set_not_ready_after_reset(kPort0, 40);
  ASSERT_EQ(SDResetHBA(hba->device, options), 0u);
  clock_.pauses = 0;
  tcixtest::capture([] { HBA_wait_for_port_to_come_back(0); });
  EXPECT_EQ(clock_.pauses, 32);
  // The sibling port was not reset.
  clock_.pauses = 0;
  tcixtest::capture([] { EXPECT_EQ(HBA_wait_for_port_to_come_back(2), 0); });
  EXPECT_EQ(clock_.pauses, 0);
}

// Boot code off on both ports of the first adapter: it may be reset.
void resettable() {
  for (int i : {0, 2}) {
    BOOTCODEINFOISCSI& b = HBA_getHBA(i)->BootcodeInfo.BootcodeData;
    b.BootcodeValid = 0;
    b.FCBootPorts = 0;
  }
}

const std::string kPort1 = "ZVA0000001/1";

TEST_F(PortWrite, ResetThatFailsOrNeverComesBackIsAnError) {
  resettable();
  ASSERT_EQ(HBA_canReset(0), 1);
  const std::uint32_t options[2] = {0, 0};
  struct Case {
    const char* what;
    bool refused;                // the driver fails the reset request
    std::uint32_t port0, port1;  // not-ready reads after a reset, per port
    int rc;
    int pauses;
    std::uint64_t slept_ms;
  };
  const Case cases[] = {
      {"back after three polls", false, 3, 0, 0, 3, 12000},
      {"reset refused by the driver", true, 0, 0, 106, 0, 0},
      {"port never ready", false, 40, 0, 106, 32, 128000},
      // Both ports of the adapter are waited for, one after the other.
      {"both ports never ready", false, 40, 40, 106, 64, 256000},
  };
  for (const Case& c : cases) {
    zvsim::IscsiDriver::reset_faults();
    if (c.refused) zvsim::IscsiDriver::set_fault(0x14, 0, {.status = 1});
    zvsim::IscsiSessions::set_not_ready_after_reset(kPort0, c.port0);
    zvsim::IscsiSessions::set_not_ready_after_reset(kPort1, c.port1);
    // The sibling is reset on its own beforehand, so its not-ready reads run.
    if (c.port1 != 0) ASSERT_EQ(SDResetHBA(HBA_getHBA(2)->device, options), 0u);
    clock_.pauses = 0;
    clock_.slept_ms = 0;
    int rc = -1;
    std::string out = tcixtest::capture([&] { rc = HBA_Reset_impl(0, 1); }).out;
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(clock_.pauses, c.pauses) << c.what;
    EXPECT_EQ(clock_.slept_ms, c.slept_ms) << c.what;
    EXPECT_NE(out.find("Resetting HBA.  This may take a few minutes.\n"), std::string::npos) << c.what << out;
  }
}

TEST_F(PortWrite, EngineSaveReportsAFailedReset) {
  resettable();
  zvsim::IscsiDriver::set_fault(0x14, 0, {.status = 1});
  hbaEntry_t* hba = HBA_getHBA(0);
  dhcp_on(hba);
  hba->IFW->IFW_image.IPAddr.IPAddress[3] = 0x21;
  hba->IFW->modified = 2;
  int rc = -1;
  const auto o = tcixtest::capture([&] { rc = HBA_SaveHBASettings(0); });
  const std::string out = o.out + o.err;
  // The save reports the reset's failure as an extended error with its text.
  EXPECT_EQ(rc, 99) << out;
  EXPECT_NE(out.find("Error Reseting the HBA"), std::string::npos) << out;
}

TEST_F(PortWrite, FailedAliasWriteIsReportedAndStaysDue) {
  hbaEntry_t* hba = HBA_getHBA(0);
  ASSERT_NE(hba->hbaParms, nullptr);
  dhcp_on(hba);
  std::snprintf(hba->hbaParms->params.Alias, sizeof hba->hbaParms->params.Alias, "%s", "rack7-left");
  setHBAAliasModified(1);
  // The adapter refuses the NVRAM write that carries the alias.
  zvsim::IscsiSessions::set_mailbox_answer(kPort0, 0x79, 0x4005);
  int reset = 0;
  EXPECT_EQ(save(0, &reset), 125);
  EXPECT_EQ(getHBAAliasModified(), 1);
  // Taken once the adapter accepts it.
  zvsim::IscsiSessions::set_mailbox_answer(kPort0, 0x79, 0x4000);
  EXPECT_EQ(save(0, &reset), kSaveDone);
  EXPECT_EQ(getHBAAliasModified(), 0);
}

// The HBA level menu's save on a second-generation port writes the alias
// alone: a refused alias stays pending, the other port does not take it, and
// the refusal is the item's result.
TEST_F(PortWrite, AliasOnlySaveKeepsARefusedAliasPending) {
  constexpr int kGen2 = 4, kSibling = 5;
  hbaEntry_t* hba = HBA_getHBA(kGen2);
  ASSERT_NE(hba->hbaParms, nullptr);
  ASSERT_NE(HBA_getHBA(kSibling)->hbaParms, nullptr);
  HBA_setCurrentInstance(kGen2);
  const std::string sibling_before = HBA_getHBA(kSibling)->hbaParms->params.Alias;
  std::snprintf(hba->hbaParms->params.Alias, sizeof hba->hbaParms->params.Alias, "%s", "rack9-right");
  setHBAAliasModified(1);
  zvsim::IscsiDriver::set_fault(0x11, 1, {.ioctl_errno = 5});
  std::string out = tcixtest::capture([] { EXPECT_EQ(HBAFW_SaveHBA_Only(), 125); }).out;
  EXPECT_NE(out.find("Failed to update alias.\n"), std::string::npos) << out;
  EXPECT_EQ(getHBAAliasModified(), 1);
  EXPECT_STREQ(hba->hbaParms->params.Alias, "rack9-right");
  EXPECT_EQ(HBA_getHBA(kSibling)->hbaParms->params.Alias, sibling_before);

  zvsim::IscsiDriver::reset_faults();
  out = tcixtest::capture([] { EXPECT_EQ(HBAFW_SaveHBA_Only(), 0); }).out;
  EXPECT_NE(out.find("Successfully updated alias.\n"), std::string::npos) << out;
  EXPECT_EQ(getHBAAliasModified(), 0);
  EXPECT_STREQ(HBA_getHBA(kSibling)->hbaParms->params.Alias, "rack9-right");
  HBALEVELPARAMSISCSI stored{};
  ASSERT_EQ(SDGetHBALevelParams_Implementation(hba->device, &stored), 0u);
  EXPECT_STREQ(stored.Alias, "rack9-right");
  HBA_setCurrentInstance(-1);
}

}  // namespace

namespace {

using zvsim::IscsiDriver;
using zvsim::IscsiSessions;

// What the driver saw of a request number and sub-code, in order, for the
// first adapter's first port.
std::vector<std::size_t> seen_at(std::uint32_t request, std::uint32_t sub_code) {
  std::vector<std::size_t> at;
  const auto all = IscsiDriver::requests();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].request == request && all[i].sub_code == sub_code && all[i].function == "ZVA0000001/0") at.push_back(i);
  return at;
}

// The port's settings block in flash: address word type 0x04.
std::vector<std::size_t> block_writes() {
  std::vector<std::size_t> at;
  const auto all = IscsiDriver::requests();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].request == 0x11 && all[i].sub_code == 1 && (all[i].address >> 24) == 0x04 &&
        all[i].function == "ZVA0000001/0")
      at.push_back(i);
  return at;
}

// On a port that may be reset, an address control block goes to the running
// firmware and to flash, after the port's targets were logged out and the
// running block disabled; no reset follows. A block that can be neither
// disabled nor read back is not written at all; a write that fails says
// what the port is left with: its addresses off after a failed running
// write, the new ones in effect but not in flash after a failed flash write.
TEST_F(PortWrite, AddressBlockOnAPortThatMayBeReset) {
  struct Case {
    const char* what;
    bool disable_fails, read_fails, running_fails, flash_fails;
    int rc;
    bool running, flash;  // written
    bool left_disabled;
    const char* says;
  } cases[] = {
      {"disabled, then written", false, false, false, false, kSaveDone, true, true, false, ""},
      {"the disable fails, the block reads back: written", true, false, false, false, kSaveDone, true, true, false,
       ""},
      {"neither disabled nor read back: nothing written", true, true, false, false, 105, false, false, false, ""},
      {"disabled, the running write fails", false, false, true, false, 105, false, false, true,
       "inst 0 The port's address settings were turned off for the write, which failed: they stay off until the "
       "settings are saved again or the port is reset.\n"},
      {"disabled, the flash write fails", false, false, false, true, 105, true, false, false,
       "inst 0 The new address settings are in effect, but were not saved to flash: the port's next reset brings "
       "back the old ones.\n"},
  };
  const std::vector<std::uint8_t> running(768, 0);
  // The adapter holds no iSNS settings this port takes: the save writes the
  // firmware block and nothing of iSNS.
  std::vector<std::uint8_t> no_isns(288, 0);
  no_isns[2] = 1;
  std::uint8_t address = 0x40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HBA_cleanHBATable();
    IscsiSessions::reset();
    IscsiDriver::reset_faults();
    IscsiSessions::set_acb(kPort0, running);
    IscsiSessions::set_isns(kPort0, no_isns);
    IscsiSessions::set_entry(kPort0, 5,
                             zvsim::fixtures::DdbEntry().address("10.0.0.5").name("iqn.t5").port(3260).bytes(), 4);
    ASSERT_EQ(load(), 0);
    hbaEntry_t* hba = HBA_getHBA(0);
    ASSERT_EQ(hba->IFW->acbSupported, 1);
    ASSERT_EQ(HBA_iSNSSupported(hba), 0);
    ASSERT_NE(hba->TgtTbl[5].dev, nullptr);
    resettable();
    ASSERT_EQ(HBA_canReset(0), 1);
    dhcp_on(hba);
    // Each row writes an address the adapter does not hold yet.
    hba->IFW->IFW_image.IPAddr.IPAddress[3] = ++address;
    hba->IFW->modified = 1;
    if (c.disable_fails) IscsiDriver::set_fault(0x07, 0, {.status = 1});
    if (c.read_fails) IscsiDriver::set_fault(0x03, 9, {.status = 1});
    if (c.running_fails) IscsiDriver::set_fault(0x04, 6, {.status = 1});
    if (c.flash_fails) IscsiDriver::set_fault(0x11, 1, {.status = 1, .address = 0x04000000u});
    const auto host = zvsim::current_host();
    const zvsim::Adapter& board = host->adapters.at(0);
    const std::vector<std::uint8_t> flash_before = zvsim::read_flash(board, 0xB0000, 768);
    IscsiDriver::clear_requests();
    int reset = 0;
    int rc = -1;
    const std::string out = tcixtest::capture([&] { rc = HBA_SavePort(hba, &reset, 0); }).err;
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(reset, 0);  // a port written while running needs no reset
    EXPECT_EQ(hba->IFW->modified, c.rc == kSaveDone ? 0 : 1);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;

    // The target went first, then the running block was disabled.
    const auto logouts = IscsiSessions::logouts(kPort0);
    ASSERT_FALSE(logouts.empty());
    EXPECT_EQ(logouts[0][0] | logouts[0][1] << 8, 5);
    const auto disables = seen_at(0x07, 0);
    ASSERT_EQ(disables.size(), 1u);
    ASSERT_FALSE(seen_at(0x16, 0).empty());
    EXPECT_LT(seen_at(0x16, 0)[0], disables[0]);

    // What was asked of the running firmware and flash, and what reached them.
    EXPECT_EQ(seen_at(0x04, 6).size(), c.running || c.running_fails ? 1u : 0u);
    EXPECT_EQ(block_writes().empty(), !(c.flash || c.flash_fails));
    EXPECT_EQ(IscsiSessions::acb(kPort0) != running, c.running);
    EXPECT_EQ(zvsim::read_flash(board, 0xB0000, 768) != flash_before, c.flash);
    EXPECT_EQ(IscsiSessions::acb_disabled(kPort0), c.left_disabled);
  }
}

// The firmware block written as an InitFW block would carry the adapter's
// iSNS settings off with it: they are read before the write and put back
// after it, and only then does the port's own iSNS edit go out.
TEST_F(PortWrite, InitFWBlockPutsTheAdaptersISNSSettingsBack) {
  hbaEntry_t* hba = HBA_getHBA(0);
  ASSERT_EQ(hba->IFW->acbSupported, 0);
  ASSERT_EQ(HBA_iSNSSupported(hba), 1);
  std::vector<std::uint8_t> adapters(288, 0);
  adapters[0] = 1;
  const std::uint8_t server[4] = {10, 0, 0, 9};
  std::memcpy(adapters.data() + 4, server, 4);
  adapters[24] = 3205 & 0xFF;
  adapters[25] = 3205 >> 8;
  IscsiSessions::set_isns(kPort0, adapters);
  dhcp_on(hba);
  SDM_ISNS_CONFIG& isns = hba->IFW->iSNSInfo;
  isns.ipAddr.Type = 0;
  const std::uint8_t edited[4] = {10, 0, 0, 77};
  std::memcpy(isns.ipAddr.IPAddress, edited, 4);
  isns.PortNumber = 3206;
  hba->IFW->IFW_image.IPAddr.IPAddress[3] = 0x35;
  hba->IFW->modified = 2;
  IscsiDriver::clear_requests();
  int reset = 0;
  EXPECT_EQ(save(0, &reset), kSaveDone);
  EXPECT_EQ(reset, 1);

  const auto reads = seen_at(0x03, 7);
  const auto writes = seen_at(0x04, 5);
  const auto blocks = block_writes();
  // Read before the block write (the save reads the record again under the
  // access lock as well), put back after it.
  ASSERT_FALSE(reads.empty());
  ASSERT_FALSE(blocks.empty());
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_LT(reads.back(), blocks[0]);
  EXPECT_LT(blocks[0], writes[0]);
  const auto records = IscsiSessions::diag_requests(kPort0, "isns_set");
  ASSERT_EQ(records.size(), 2u);
  // First the adapter's own settings, as they were read ...
  EXPECT_EQ(std::vector<std::uint8_t>(records[0].begin() + 4, records[0].begin() + 8),
            std::vector<std::uint8_t>(server, server + 4));
  EXPECT_EQ(records[0][24] | records[0][25] << 8, 3205);
  // ... then the port's edit.
  EXPECT_EQ(std::vector<std::uint8_t>(records[1].begin() + 4, records[1].begin() + 8),
            std::vector<std::uint8_t>(edited, edited + 4));
  EXPECT_EQ(records[1][24] | records[1][25] << 8, 3206);
}

}  // namespace
