// Re-reading ports drops their pending edits; the questions around a save
// answer yes on an empty line and no at the end of input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "port_table_fixture.h"
#include "scripted_console.h"

namespace {

class PortSave : public porttabletest::PortTable {
 protected:
  // The save-without-asking setting outlives a single test, so it goes back to 0 here before the
  // base fixture clears the table. QuestionsAroundASave ends with it at 1, which would otherwise
  // leave later tests unasked.
  void TearDown() override {
    HBA_SetSaveWithoutAsking(0);
    PortTable::TearDown();
  }
};

TEST_F(PortSave, RefreshOfAPortDropsItsEdits) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  // The standard host fills slots 0 to 5, so instance 9 names no port and the refresh answers 103.
  EXPECT_EQ(HBA_RefreshByInst(9), 103);
  hbaEntry_t* hba = HBA_getHBA(2);
  const INITFWISCSI image = hba->IFW->IFW_image;
  const std::string serial = hba->PortalInfo.SerialNumber;
  // XOR with 0xFF changes the byte whatever it held, so the comparison with the copy taken above
  // passes only if the image was really put back.
  hba->IFW->IFW_image.IPAddr.IPAddress[0] ^= 0xFF;
  hba->IFW->modified = 2;
  hba->IFW->isnsModified = 1;
  hba->hbaParms->modified = 1;
  hba->portConfigParams.modified = 1;
  hba->portConfigParams.taskMgmtTimeOutModified = 1;
  tcixtest::capture([] { HBA_RefreshByInst(2); });
  EXPECT_EQ(std::memcmp(&hba->IFW->IFW_image, &image, sizeof image), 0);
  EXPECT_EQ(hba->IFW->modified, 0);
  EXPECT_EQ(hba->hbaParms->modified, 0);
  EXPECT_EQ(hba->portConfigParams.modified, 0);
  EXPECT_EQ(hba->portConfigParams.taskMgmtTimeOutModified, 0);
  // The adapter grouping's key stays the one the load read from flash.
  EXPECT_EQ(serial, hba->PortalInfo.SerialNumber);
}

TEST_F(PortSave, RefreshOfTheTableKeepsOrLosesTheCurrentPort) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  // Slot 5 is the last port. A plain load makes slot 0 current, so finding 5 afterwards shows that
  // the refresh restored the selection.
  HBA_setCurrentInstance(5);
  int rc = -1;
  std::string out = tcixtest::capture([&] { rc = HBA_Refresh(); }).out;
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(HBA_getCurrentInstance(), 5);
  const std::string tail = "Refreshing HBA data...\nDone.\n";  // after the load's own lines
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  // The host loses its second-generation board: slot 5 is gone.
  porttabletest::fx::HostDescription h;
  // Instances 0 to 3 remain on the host, yet losing the selected port is enough for 172 and the
  // no-HBA text.
  h.add(porttabletest::older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 2))
      .add(porttabletest::older_iscsi_adapter("ZVB0000002", "0000:0e:00", 0xB0, 1, 3));
  use(h);
  out = tcixtest::capture([&] { rc = HBA_Refresh(); }).out;
  EXPECT_EQ(rc, 172);
  EXPECT_NE(out.find("No HBAs Detected in system\n"), std::string::npos) << out;
  EXPECT_EQ(HBA_getHBA(5), nullptr);
}

TEST_F(PortSave, QuestionsAroundASave) {
  struct Case {
    const char* typed;
    int answer;
  };
  // "\n" is an empty line and "" the end of input. "x" shows that an unknown answer counts as no.
  const Case cases[] = {{"\n", 1}, {"yes\n", 1}, {"Y\n", 1}, {"no\n", 0}, {"x\n", 0}, {"", 0}};
  for (const Case& c : cases) {
    {
      zvtest::ScriptedConsole console(c.typed);
      EXPECT_EQ(AskSaveBothPorts(), c.answer) << c.typed;
      EXPECT_NE(console.output().find("Do you want to save all ports on this HBA?[Yes]\n"), std::string::npos);
    }
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(AskSaveWhenBootEnable(), c.answer) << c.typed;
  }
  HBA_SetSaveWithoutAsking(1);
  // A "no" is waiting to be read, so the answer 1 with no output shows that the question was
  // skipped.
  zvtest::ScriptedConsole console("no\n");
  EXPECT_EQ(AskSaveBothPorts(), 1);
  EXPECT_EQ(console.output(), "");
}

}  // namespace
