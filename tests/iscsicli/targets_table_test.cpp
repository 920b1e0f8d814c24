// A port's target table on hand-made ports: the state words and listings,
// the IDs each kind of operation accepts, the readers over a scripted
// console with the boot-target protection, the application of entered
// settings, the LUN display, and the parsers of the device answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "peers.h"
#include "port_ops.h"
#include "scripted_console.h"
#include "targets/sendtarget_files.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"

namespace {

// Each test works on one hand-made port in slot 0 of the global port table. The port and its
// firmware record are members of the fixture, so the global pointers are valid only while a test
// runs. The target table and its entries are on the heap.
class TargetTable : public testing::Test {
 protected:
  void SetUp() override {
    // The trace and the port table are global, so both are reset before each test. Slots other
    // than 0 stay null, and tests use numbers such as 7 and 9 as ports that do not exist.
    tcixtest::reset_trace();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
  }
  void TearDown() override {
    // The entries go before the table that holds them. The table pointer is null when a test made
    // no port or released the table itself, so the free is guarded.
    HBA_clearTgtTbl(entry_.TgtTbl);
    if (entry_.TgtTbl != nullptr) tcix_CoreFree(entry_.TgtTbl);
    // The slot points at a fixture member that is about to die, so it must not outlive the test.
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
    // A test may have pointed this at its own marker to switch on interactive mode. Leaving it set
    // would make later tests prompt for input.
    paramTable[3].value = nullptr;
    tcixtest::reset_trace();
  }
  // A port of the given chip with an empty target table, current.
  hbaEntry_t& port(std::uint32_t model) {
    // Fresh records also drop the old table pointer without freeing it. A test that calls this
    // more than once must clear and free the table in between.
    entry_ = hbaEntry_t{};
    ifw_ = hbaIFW_t{};
    entry_.hbaModel = model;
    entry_.ChipInfo.DeviceID = static_cast<std::uint16_t>(model);
    entry_.IFW = &ifw_;
    entry_.device = static_cast<SDMGT_HANDLE>(-1);
    // Zeroed memory gives every slot a null dev, which marks it as empty until add() fills it.
    entry_.TgtTbl = static_cast<HBATgtEntry_t*>(tcix_CoreZMalloc(kTgtSlots * sizeof(HBATgtEntry_t)));
    HBA_hbaTable[0] = &entry_;
    HBA_setCurrentInstance(0);
    return entry_;
  }
  DEVICEENTRYISCSI& add(int id, std::uint32_t state, std::uint16_t link, const char* name = "iqn.t") {
    auto* d = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
    d->TargetID = static_cast<std::uint32_t>(id);
    d->DeviceState = state;
    d->DDBLink = link;
    std::snprintf(reinterpret_cast<char*>(d->EntryInfo.iSCSIName), 256, "%s%d", name, id);
    d->EntryInfo.IPAddr.IPAddress[0] = 10;
    d->EntryInfo.IPAddr.IPAddress[3] = static_cast<std::uint8_t>(id);
    d->DeviceInfo.portNumber = 3260;
    entry_.TgtTbl[id].dev = d;
    return *d;
  }
  static std::string shown(const std::function<void()>& fn) { return tcixtest::capture(fn).out; }
  // Both streams: error-level lines go to standard error.
  static std::string both(const std::function<void()>& fn) {
    const tcixtest::Output o = tcixtest::capture(fn);
    return o.out + o.err;
  }

  // Slot 0 of the global table points here, so changes made through the library show up in this
  // member.
  hbaEntry_t entry_{};
  hbaIFW_t ifw_{};
};

// The two models differ in their ID ranges. Persistent IDs end at 63 on the first and run up to
// 511 on the second, so a test picks its model by the range it needs.
constexpr std::uint32_t kGen1 = 0x4032;
constexpr std::uint32_t kGen2 = 0x8242;

// The link changes the word for state 3 alone: 0xFFFD reads "Not Saved", while 0xFFFF and 0xFFEE
// read "No Session". State 4 with link 0xFFFD is still "Session Active". Values from 7 up,
// 0xFFFFFFFF included, must reach the fallback word.
TEST_F(TargetTable, StateWordsFollowStateAndLink) {
  struct Case {
    std::uint32_t state;
    std::uint16_t link;
    const char* text;
  } cases[] = {
      {0, 0xFFFF, "Unassigned"},   {1, 0xFFFF, "No Connection"}, {2, 0xFFFF, "Discovering"},
      {3, 0xFFFD, "Not Saved"},    {3, 0xFFFF, "No Session"},    {3, 0xFFEE, "No Session"},
      {4, 0xFFFD, "Session Active"}, {5, 0, "Logged out"},       {6, 0, "Session Failed"},
      {7, 0, "Unknown."},          {0xFFFFFFFF, 0, "Unknown."},
  };
  for (const Case& c : cases) {
    DEVICEENTRYISCSI d{};
    d.DeviceState = c.state;
    d.DDBLink = c.link;
    EXPECT_STREQ(HBATGT_stateText(&d), c.text) << c.state << "/" << c.link;
  }
}

// The four entries separate the listings: 3 is persistent, 10 is dynamic by its link, 20 is hidden
// by its state, and 100 counts as dynamic on this model because it lies above 63.
TEST_F(TargetTable, ListingsShowWhatTheirKindHolds) {
  port(kGen1);
  add(3, 4, 0xFFFF);   // persistent, active
  add(10, 3, 0xFFFD);  // dynamic below 64
  add(20, 0, 0xFFFF);  // not in use
  add(100, 4, 0xFFFF); // a firmware entry above the persistent range
  std::string out = shown([] { EXPECT_EQ(HBATGT_genDispPersistTgts(0, 1, 0), 0); });
  EXPECT_NE(out.find("Target ID: 3  hba_no: 0   IP: 10.0.0.3    Port: 3260 TGT Instance #: 3\n"), std::string::npos);
  EXPECT_NE(out.find("    ISCSI Name: iqn.t3\n"), std::string::npos);
  EXPECT_NE(out.find("    State: Session Active\n"), std::string::npos);
  EXPECT_EQ(out.find("SID:"), std::string::npos) << "extended display is off";
  // Without a newline this text also matches the start of "100", so the check rules out both
  // entries.
  EXPECT_EQ(out.find("Instance #: 10"), std::string::npos);
  EXPECT_EQ(out.find("Instance #: 100"), std::string::npos) << "first-generation persistent range ends at 63";
  // Listing a target must not load a LUN list as a side effect.
  EXPECT_EQ(entry_.TgtTbl[3].LunTbl, nullptr);

  out = shown([] { EXPECT_EQ(HBATGT_displayDynamicTgts(0, 0), 0); });
  EXPECT_NE(out.find("Instance #: 10\n"), std::string::npos);
  EXPECT_NE(out.find("    State: Not Saved\n"), std::string::npos);
  EXPECT_NE(out.find("Instance #: 100\n"), std::string::npos);
  EXPECT_EQ(out.find("Instance #: 3\n"), std::string::npos);
  // Active only: a dynamic entry never is, so only the IDs above 63.
  out = shown([] { EXPECT_EQ(HBATGT_displayDynamicTgts(0, 1), 0); });
  // Here the newline matters: without it the search would match the line for 100, which is
  // expected to be shown.
  EXPECT_EQ(out.find("Instance #: 10\n"), std::string::npos);
  EXPECT_NE(out.find("Instance #: 100\n"), std::string::npos);

  out = shown([] { EXPECT_EQ(HBATGT_displayTgts(), 0); });
  for (const char* id : {"#: 3\n", "#: 10\n", "#: 100\n"}) EXPECT_NE(out.find(id), std::string::npos) << id;
  EXPECT_EQ(out.find("#: 20\n"), std::string::npos) << "state 0 is invisible";
  // Asking for the state 0 entry directly gives 100, the same code as for an unusable ID, although
  // the slot holds a record.
  EXPECT_EQ(HBATGT_dispTgt(0, 20, 1), 100);

  // Nothing of a kind: the message and 112.
  HBA_clearTgtTbl(entry_.TgtTbl);
  out = shown([] { EXPECT_EQ(HBATGT_genDispPersistTgts(0, 1, 0), 112); });
  EXPECT_EQ(out, "No persistent targets to display for hba instance 0.\n");
  out = shown([] { EXPECT_EQ(HBATGT_displayTgts(), 112); });
  EXPECT_EQ(out, "No targets to display.\n");
  out = shown([] { EXPECT_EQ(HBATGT_genDispPersistBootableTgts(0, 1, 0, -1), 112); });
  EXPECT_EQ(out, "No persistent targets, that can be set as boot target, to display for hba instance 0.\n");
}

// A send target and a persistent send target print the same line, the
// address by its type.
TEST_F(TargetTable, SendTargetLines) {
  // Type 0 from the zeroed record selects IPv4, which takes the first four address bytes. Type 1
  // below selects IPv6, which uses all sixteen.
  sendTarget_t v4{};
  v4.IPAddr.IPAddress[0] = 10;
  v4.IPAddr.IPAddress[3] = 7;
  // The second argument is the running number printed in front and the first is the port, so (2,
  // 1) gives "1. hba_no: 2".
  EXPECT_EQ(shown([&] { HBATGT_dispSendTgt(2, 1, &v4); }), "1. hba_no: 2   IP: 10.0.0.7 \n");
  sendTarget_t v6{};
  v6.IPAddr.Type = 1;
  v6.IPAddr.IPAddress[0] = 0xfe;
  v6.IPAddr.IPAddress[1] = 0x80;
  v6.IPAddr.IPAddress[15] = 0x99;
  const std::string line = shown([&] { HBATGT_dispSendTgt(0, 2, &v6); });
  // Only the start of the line is compared, which leaves the exact spelling of the rest of the
  // IPv6 address open.
  EXPECT_EQ(line.rfind("2. hba_no: 0   IP: fe80", 0), 0u) << line;
  port(kGen2);
  const DEVICEENTRYISCSI& d = add(5, 0, 0);
  EXPECT_EQ(shown([&] { HBATGT_dispPersistSendTgt(2, 3, &d); }), "3. hba_no: 2   IP: 10.0.0.5 \n");
  EXPECT_EQ(HBATGT_dispSendTgt(0, 1, nullptr), TCIX_ERR_INVALID_PARAM);
}

// Both fields are filled to the last byte with no terminator, so the printer has to stop at the
// field width. The newline in the expected text fixes the end: one character too many and the
// search fails.
TEST_F(TargetTable, FixedWidthTextsPrintWithinTheirFields) {
  port(kGen2);
  DEVICEENTRYISCSI& d = add(5, 4, 0xFFFF);
  std::memset(d.EntryInfo.iSCSIName, 'n', sizeof d.EntryInfo.iSCSIName);
  std::memset(d.EntryInfo.Alias, 'a', sizeof d.EntryInfo.Alias);
  std::string out = shown([] { HBATGT_dispTgt(0, 5, 1); });
  EXPECT_NE(out.find("    ISCSI Name: " + std::string(256, 'n') + "\n"), std::string::npos);
  EXPECT_NE(out.find("    Alias: " + std::string(32, 'a') + "\n"), std::string::npos);
}

// To be bootable, an entry needs a saved link, a name and an ID in the persistent range. Target 4
// fails on its link, 5 on its empty name and 70 on the first model's limit of 63. Slot 6 is empty,
// and -1 and 512 must be refused before they index the table.
TEST_F(TargetTable, BootableTargets) {
  port(kGen1);
  add(2, 4, 0xFFFF);
  add(3, 4, 0xFFEE);
  add(4, 3, 0xFFFD);
  add(5, 4, 0xFFFF).EntryInfo.iSCSIName[0] = '\0';
  add(70, 4, 0xFFFF);
  struct Case {
    int id, needLuns, bootable;
  } cases[] = {{2, 0, 1}, {3, 0, 1}, {4, 0, 0}, {5, 0, 0}, {70, 0, 0}, {6, 0, 0}, {2, 1, 0}, {-1, 0, 0}, {512, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(HBATGT_IsTargetBootable(0, c.id, c.needLuns), c.bootable) << c.id;
  // Setting the count without a LUN list is enough to satisfy the LUN condition, so the count
  // decides, not the pointer.
  entry_.TgtTbl[2].NumberOfLuns = 1;
  EXPECT_EQ(HBATGT_IsTargetBootable(0, 2, 1), 1);
  EXPECT_EQ(HBATGT_IsTargetBootable(7, 2, 0), 0);
}

// This checks the range for a kind, not whether a target exists: 511 passes for kind 3 with an
// empty slot. Kind 2 on the first model takes IDs from 64 up and also 10, because the entry there
// is dynamic, but refuses the empty 63.
TEST_F(TargetTable, IdRangesByKindAndGeneration) {
  struct Case {
    std::uint32_t model;
    int id, kind, rc;
  } cases[] = {
      {kGen1, 0, 1, 0},    {kGen1, 63, 1, 0},   {kGen1, 64, 1, 100}, {kGen1, 64, 2, 0},   {kGen1, 64, 3, 0},
      {kGen1, 64, 4, 0},   {kGen1, 63, 2, 100}, {kGen1, 10, 2, 0},   {kGen1, 511, 3, 0},  {kGen1, 512, 3, 100},
      {kGen1, -1, 3, 100}, {kGen2, 64, 1, 0},   {kGen2, 511, 1, 0},  {kGen2, 5, 2, 0},    {kGen2, 512, 1, 100},
  };
  for (const Case& c : cases) {
    port(c.model);
    add(10, 3, 0xFFFD);  // dynamic
    EXPECT_EQ(HBATGT_checkTGTID(0, c.id, c.kind), c.rc) << std::hex << c.model << std::dec << " id " << c.id
                                                        << " kind " << c.kind;
    // Done in this order because the next port() call forgets the old table. The null pointer
    // keeps TearDown from freeing the last table a second time.
    HBA_clearTgtTbl(entry_.TgtTbl);
    tcix_CoreFree(entry_.TgtTbl);
    entry_.TgtTbl = nullptr;
  }
  EXPECT_EQ(HBATGT_checkTGTID(9, 0, 3), 100);
  EXPECT_EQ(HBATGT_validate_tgtId(511), 0);
  EXPECT_EQ(HBATGT_validate_tgtId(512), 100);
}

// A typed ID must be a whole number in range with an entry behind it, so 7 fails on its empty slot
// and "x5" on its form. The unbind reader also takes "all" as a complete word and answers 1024,
// while "alle" is refused. In each case without a valid ID the caller's variable keeps its -1.
TEST_F(TargetTable, ReadersTakeTypedIds) {
  port(kGen2);
  add(5, 4, 0xFFFF);
  add(6, 3, 0xFFFD);
  struct Case {
    const char* typed;
    bool unbind;
    int rc, id;
  } cases[] = {
      {"5\n", false, 0, 5},   {"6\n", false, 0, 6},     {"7\n", false, 100, -1},  {"512\n", false, 100, -1},
      {"-1\n", false, 100, -1}, {"\n", false, 100, -1}, {"all\n", false, 100, -1}, {"x5\n", false, 100, -1},
      {"5\n", true, 0, 5},    {"all\n", true, 1024, -1}, {"All\n", true, 1024, -1}, {"alle\n", true, 100, -1},
      {"512\n", true, 100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    zvtest::ScriptedConsole console(c.typed);
    int id = -1;
    const int rc = c.unbind ? HBATGT_readUnBindTgt(&id, &entry_, "Enter a Target ID or \"ALL\":")
                            : HBATGT_readUserTGT(&id, kTgtAny, &entry_, 0, 0);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(id, c.id);
  }
  // Kind 4 wants a bootable entry; active-only wants a session.
  {
    zvtest::ScriptedConsole console("6\n");
    int id = -1;
    // Target 6 was accepted for kTgtAny above. Its link 0xFFFD makes it dynamic, so it cannot be a
    // boot target.
    EXPECT_EQ(HBATGT_readUserTGT(&id, kTgtBootable, &entry_, 0, 0), 100);
  }
  {
    zvtest::ScriptedConsole console("6\n");
    int id = -1;
    // The last argument asks for active targets only, and target 6 is in state 3, without a
    // session.
    EXPECT_EQ(HBATGT_readUserTGT(&id, kTgtAny, &entry_, 0, 1), 100);
  }
  int id = -1;
  EXPECT_EQ(HBATGT_readUserTGT(&id, kTgtAny, nullptr, 0, 0), 113);
  EXPECT_EQ(HBATGT_readUnBindTgt(&id, nullptr, ""), 113);
  // The table stays allocated but is now empty. The readers then report 112, no targets, rather
  // than 100 for a bad ID, even though 5 was valid before.
  HBA_clearTgtTbl(entry_.TgtTbl);
  {
    zvtest::ScriptedConsole console("5\n");
    EXPECT_EQ(HBATGT_readUserTGT(&id, kTgtAny, &entry_, 0, 0), 112);
    EXPECT_EQ(HBATGT_readUnBindTgt(&id, &entry_, "Enter a Target ID:"), 112);
    EXPECT_NE(console.output().find("No targets are available for assignment.\n"), std::string::npos);
  }
}

TEST_F(TargetTable, BootTargetsAreProtectedWhileBootIsEnabled) {
  if (OSD_HWSupportsBootcode() != 0) GTEST_SKIP() << "this machine type cannot boot from the adapter";
  hbaEntry_t& h = port(kGen2);
  add(5, 4, 0xFFFF);
  add(6, 4, 0xFFFF);
  // Bit 7 marks the boot target as assigned and the low bits hold its ID, so 0x85 means target 5.
  h.BootcodeInfo.BootcodeData.PriID = 0x80 | 5;
  h.BootcodeInfo.BootcodeData.FCBootPorts = 1;  // boot enabled
  ASSERT_EQ(hbaBootcode_IsEnabled(&h), 1);
  // The result is 1 for an editable target and 151 for a protected one, so callers must compare
  // the value and not just test for nonzero.
  EXPECT_EQ(hbaTgt_TgtEditable(5, &h), 151);
  EXPECT_EQ(hbaTgt_TgtEditable(6, &h), 1);
  const std::string protected_lines =
      "Bootcode BOOT is Enabled and the selected target is either\nthe Primary or Secondary BOOT target.\n"
      "Removing it is not permitted.\nThis may also occur if the FW version is not up to date.\n";
  {
    // The unbind reader refuses with the message and stores nothing.
    zvtest::ScriptedConsole console("5\n");
    int id = -1;
    EXPECT_EQ(HBATGT_readUnBindTgt(&id, &h, "Enter a Target ID:"), 151);
    EXPECT_EQ(id, -1);
    EXPECT_NE(console.output().find(protected_lines), std::string::npos);
  }
  {
    // The plain reader stores the ID and lets the caller decide.
    zvtest::ScriptedConsole console("5\n");
    int id = -1;
    EXPECT_EQ(HBATGT_readUserTGT(&id, kTgtAny, &h, 1, 0), 151);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(console.output().find(protected_lines), std::string::npos);
  }
  // The configure dialog: the six-line message, then a flash-only edit.
  {
    zvtest::ScriptedConsole console("5\n");
    HBATGT_ParamConfig();
    EXPECT_NE(console.output().find("The target being configured is a boot target and\nBIOS/UEFI boot is enabled. "
                                    "The new parameters will\nnot take effect nor appear in the displayed\n"
                                    "configuration until the HBA is reset. If BIOS/UEFI\nboot is currently active "
                                    "HBA reset should only be\ndone with a system restart.\n"),
              std::string::npos);
    // The dialog marks the entry with this bit. The mask leaves other action bits free to be set
    // as well.
    EXPECT_EQ(h.TgtTbl[5].ActionFlags & 0x100u, 0x100u);
  }
  // The bit 7 clear still protects but is no assigned boot target to drop.
  h.BootcodeInfo.BootcodeData.SecID = 6;
  // Protection compares the ID without asking for bit 7, so a stored 6 protects target 6. Dropping
  // a boot target does need the bit, so the next call leaves SecID and the modified flag alone.
  EXPECT_EQ(hbaTgt_TgtEditable(6, &h), 151);
  EXPECT_EQ(hbaTgt_FixBootcodeInfoIfBootTgt(6, &h), 0);
  EXPECT_EQ(h.BootcodeInfo.BootcodeData.SecID, 6);
  EXPECT_EQ(h.BootcodeInfo.modified, 0);
  // For target 5 the stored 0x85 has bit 7 set, so PriID is cleared and the boot data is marked as
  // modified. The return is 0 with or without a change, so only the flag tells the two apart.
  EXPECT_EQ(hbaTgt_FixBootcodeInfoIfBootTgt(5, &h), 0);
  EXPECT_EQ(h.BootcodeInfo.BootcodeData.PriID, 0);
  EXPECT_EQ(h.BootcodeInfo.modified, 1);
  // Boot off: editable.
  h.BootcodeInfo.BootcodeData.FCBootPorts = 0;
  // The call above cleared PriID. Without setting it again, target 5 would be editable simply for
  // not being a boot target, and the boot switch would go untested.
  h.BootcodeInfo.BootcodeData.PriID = 0x80 | 5;
  EXPECT_EQ(hbaTgt_TgtEditable(5, &h), 1);
}

// ---- Settings ---------------------------------------------------------------

int g_converted[3];
// A row's check returns 0 when a value was entered for it. Any row whose check returns 100 is
// passed over without calling its converter.
int check_on(void) { return 0; }
int check_off(void) { return 100; }
// Writes 7 into the entry it is handed, which proves that the row's converter receives the
// target's own record, then notes that it ran and reports success.
int conv_ok0(void* r, int) { return static_cast<DEVICEENTRYISCSI*>(r)->exeCount = 7, g_converted[0] = 1, 0; }
int conv_fail(void*, int) { return g_converted[1] = 1, 1; }
int conv_ok2(void*, int) { return g_converted[2] = 1, 0; }

// The result is the refusing converter's: the caller must not save.
TEST_F(TargetTable, EnteredSettingsApplyUntilAConverterFails) {
  port(kGen2);
  add(5, 4, 0xFFFF);
  // In the first case A succeeds and B fails, so C never runs: {1, 1, 0} with result 1. The entry
  // is still marked modified, because A has already changed it and nothing is rolled back. In the
  // second case B has no value, so A and C run: {1, 0, 1} with result 0.
  struct Case {
    const char* what;
    int (*second_check)(void);
    int modified;
    int converted[3];
    bool message;
    int rc;
  } cases[] = {
      {"a failing converter stops the rows after it", check_on, 1, {1, 1, 0}, true, 1},
      {"a row without a value is skipped", check_off, 1, {1, 0, 1}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record of converter calls is global and would carry over from the previous case.
    std::memset(g_converted, 0, sizeof g_converted);
    entry_.TgtTbl[5].modified = 0;
    paramEntry_t table[4] = {};
    table[0] = {.id = 0, .name = "A", .check = check_on, .convert = conv_ok0};
    table[1] = {.id = 1, .name = "B", .check = c.second_check, .convert = conv_fail};
    table[2] = {.id = 2, .name = "C", .check = check_on, .convert = conv_ok2};
    // An ID of -1 ends the table; rows are read until it is met.
    table[3].id = -1;
    int rc = -1;
    std::string out = both([&] { rc = ParamsToDDB(table, &entry_, 5); });
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(entry_.TgtTbl[5].modified, c.modified);
    EXPECT_EQ(std::vector<int>(g_converted, g_converted + 3), std::vector<int>(c.converted, c.converted + 3));
    EXPECT_EQ(entry_.TgtTbl[5].dev->exeCount, 7);
    EXPECT_EQ(out.find("Error translating value. Entered.\n") != std::string::npos, c.message) << out;
  }
  // No entry there: nothing applied.
  std::memset(g_converted, 0, sizeof g_converted);
  paramEntry_t one[2] = {};
  one[0] = {.id = 0, .name = "A", .check = check_on, .convert = conv_ok0};
  one[1].id = -1;
  // ID 9 is within range but its slot is empty, so the call must stop before any converter gets a
  // null record.
  EXPECT_EQ(ParamsToDDB(one, &entry_, 9), 100);
  EXPECT_EQ(g_converted[0], 0);
}

// An entry without a current-IP record gets its heading from the single-target display, which then
// ends with 100 and no settings. The parameter display does not depend on that record and lists
// the settings.
TEST_F(TargetTable, IsnsMadeEntryListsItsSettingsWithoutCurrentAddress) {
  hbaEntry_t& h = port(kGen2);
  h.IPv6Supported = 1;
  add(5, 3, 0xFFFD);  // made from iSNS: no current-IP record
  ASSERT_EQ(entry_.TgtTbl[5].CurrentIPInfo, nullptr);
  std::string out = shown([] { EXPECT_EQ(HBATGT_DispOneTgtParamImp(0, 5, 5), 100); });
  EXPECT_NE(out.find("TGT Instance #: 5"), std::string::npos);
  EXPECT_EQ(out.find("Values noted with (*) are read only.\n"), std::string::npos);
  out = shown([] { EXPECT_EQ(HBATGT_DispTgtParams(0, 5, 'r'), 0); });
  EXPECT_NE(out.find("Values noted with (*) are read only.\n"), std::string::npos);
  EXPECT_EQ(HBATGT_DispOneTgtParamImp(0, 5, 6), 100) << "the TargetID must match";
}

// Targets 2 and 4 share CHAP index 3. The modified flags start at zero, so a sum of 2 means two of
// the three entries were marked. The result is 1 if an entry used the index and 0 if none did.
TEST_F(TargetTable, ChapIndexMarksItsTargets) {
  hbaEntry_t& h = port(kGen2);
  add(2, 4, 0xFFFF).CHAPTableIndex = 3;
  add(4, 4, 0xFFFF).CHAPTableIndex = 3;
  add(6, 4, 0xFFFF).CHAPTableIndex = 1;
  EXPECT_EQ(hbaTgt_ChapModified(&h, 3), 1);
  EXPECT_EQ(h.TgtTbl[2].modified + h.TgtTbl[4].modified + h.TgtTbl[6].modified, 2);
  EXPECT_EQ(hbaTgt_ChapModified(&h, 9), 0);
  EXPECT_EQ(hbaTgt_ChapModified(nullptr, 3), 0);
}

// IDs 0 and 1 are passed over even when their slots are empty.
TEST_F(TargetTable, FreeIdsStartAtTwo) {
  hbaEntry_t& h = port(kGen1);
  EXPECT_EQ(HBATGT_findIdx(h.TgtTbl, kTgtPersistent, &h), 2);
  add(2, 4, 0xFFFF);
  add(3, 0, 0xFFFF);  // a deleted entry's slot is reused
  EXPECT_EQ(HBATGT_findIdx(h.TgtTbl, kTgtPersistent, &h), 3);
  // The search is not read-only: it releases the state 0 entry in the slot it returns, so a
  // pointer to that entry is no longer valid after the call.
  EXPECT_EQ(h.TgtTbl[3].dev, nullptr);
  // Starts at 3, whose slot the search has just emptied, and fills the persistent range up to 63.
  for (int i = 3; i < 64; ++i) add(i, 4, 0xFFFF);
  EXPECT_EQ(HBATGT_findIdx(h.TgtTbl, kTgtPersistent, &h), -1);
  // The dynamic search finds nothing either, although the slots from 64 up are empty on this port.
  EXPECT_EQ(HBATGT_findIdx(h.TgtTbl, kTgtDynamic, &h), -1);
}

// ---- LUNs ---------------------------------------------------------------------

TEST_F(TargetTable, LunDisplayByChoice) {
  port(kGen2);
  add(5, 4, 0xFFFF);
  HBATgtEntry_t& e = entry_.TgtTbl[5];
  // The library frees this list itself, so it has to come from the library's own allocator.
  e.LunTbl = static_cast<HBATgtLunEntry_t*>(tcix_CoreZMalloc(2 * sizeof(HBATgtLunEntry_t)));
  e.NumberOfLuns = 2;
  e.LunTbl[0].LunNum = 0;
  e.LunTbl[1].LunNum = 3;
  std::snprintf(e.LunTbl[1].Vendor, sizeof e.LunTbl[1].Vendor, "ZELVOR");
  e.LunTbl[1].LunSize = 1.5f;
  e.LunTbl[1].WWULN[0] = 0xAB;
  // The stored size sets how many bytes are printed, zeros included: two bytes give "AB-00".
  e.LunTbl[1].WWULNSize = 2;
  // The last argument is a LUN number and not an index: 3 finds the record at index 1. With -1
  // every LUN is shown.
  std::string out = shown([] { HBATGT_DispTgtLunInfo(0, 5, 3); });
  EXPECT_EQ(out, "HBA/Target/Lun Number = 0/5/3\n   Vend   = ZELVOR\n   ProdID = \n   ProdRv = \n"
                 "   LunSize = 1.500 GB\n   WWULN   = AB-00\n");
  out = shown([] { HBATGT_DispTgtLunInfo(0, 5, 7); });
  EXPECT_EQ(out, "The LUN number specified was not found on the target.\n");
  out = shown([] { HBATGT_DispTgtLunInfo(0, 5, -1); });
  EXPECT_NE(out.find("0/5/0\n"), std::string::npos);
  EXPECT_NE(out.find("0/5/3\n"), std::string::npos);
  // Interactive choice: typed LUN 3; the list is freed afterwards.
  static int marker = 1;
  paramTable[3].value = &marker;  // interactive mode
  {
    zvtest::ScriptedConsole console("3\n");
    EXPECT_EQ(HBATGT_DisplayLUN(&entry_, 5), 0);
    EXPECT_NE(console.output().find("Enter a LUN Number[0,3,(ALL)]:"), std::string::npos);
    EXPECT_NE(console.output().find("0/5/3\n"), std::string::npos);
    EXPECT_EQ(console.output().find("0/5/0\n"), std::string::npos);
  }
  // The display releases the list when it is done, so the next part has to build a new one.
  EXPECT_EQ(e.LunTbl, nullptr);
  EXPECT_EQ(e.NumberOfLuns, 0u);
  // A choice too long to hold is refused: no LUN shown, least of all all.
  e.LunTbl = static_cast<HBATgtLunEntry_t*>(tcix_CoreZMalloc(2 * sizeof(HBATgtLunEntry_t)));
  e.NumberOfLuns = 2;
  e.LunTbl[1].LunNum = 3;
  {
    // 300 digits are more than the input can hold. A cut-down or empty choice could be taken as
    // another LUN or as ALL, so the whole entry has to be refused.
    zvtest::ScriptedConsole console(std::string(300, '3') + "\n");
    // Error-level lines go to standard error, which the scripted console's output is joined with
    // below so that the checks cover both.
    testing::internal::CaptureStderr();
    EXPECT_EQ(HBATGT_DisplayLUN(&entry_, 5), 100);
    const std::string said = console.output() + testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Invalid input.\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("HBA/Target/Lun Number"), std::string::npos) << said;
  }
  // Frees whatever list the refused call left behind and nulls the pointer, so that clearing the
  // table in TearDown cannot meet it again.
  tcix_CoreFree(e.LunTbl);
  e.LunTbl = nullptr;
  e.NumberOfLuns = 0;
}

TEST_F(TargetTable, LunChoiceText) {
  HBATgtLunEntry_t luns[3] = {};
  luns[0].LunNum = 0;
  luns[1].LunNum = 12;
  luns[2].LunNum = 0x4005;
  int length = -1;
  EXPECT_EQ(estimate_buff_len_before_buildLunList(3, luns, &length), 0);
  // Each number costs its digits plus one for a comma or the final terminator: "0" takes 2, "12"
  // takes 3 and 0x4005, which is 16389 in decimal, takes 6.
  EXPECT_EQ(length, 2 + 3 + 6);
  struct Case {
    int size;
    const char* text;
  } cases[] = {{64, "0,12,16389"}, {12, "0,12,16389"}, {6, "0,12"}, {3, "0"}, {1, ""}};
  // Numbers that do not fit are dropped whole, never cut. Size 6 holds "0,12" and its terminator
  // but not ",16389"; size 3 holds only "0"; size 1 holds just the terminator. The result is 0
  // even when the list is shortened.
  for (const Case& c : cases) {
    // The buffer is eight bytes longer than the size passed in and filled with 'z', so a write
    // past the limit shows.
    std::vector<char> buf(static_cast<std::size_t>(c.size) + 8, 'z');
    EXPECT_EQ(buildLunList_v2(buf.data(), c.size, 3, luns), 0);
    EXPECT_STREQ(buf.data(), c.text) << c.size;
    EXPECT_EQ(buf[static_cast<std::size_t>(c.size)], 'z') << "nothing past the given size";
  }
  char b[8];
  EXPECT_EQ(buildLunList_v2(b, sizeof b, -1, luns), 100);
  EXPECT_EQ(buildLunList_v2(nullptr, 8, 1, luns), 100);
  EXPECT_EQ(estimate_buff_len_before_buildLunList(-1, luns, &length), 100);
}

TEST_F(TargetTable, DeviceAnswerParsers) {
  // The count is the smallest of three limits: the stated length over 8, the entries that arrived
  // after the 8-byte header, and kMaxLuns. A stated 64 in 40 bytes gives (40 - 8) / 8 = 4. A
  // stated 20 gives 2, as a partial entry does not count. An answer of 7 bytes lacks even the
  // header and gives 0.
  struct Case {
    std::uint32_t stated, size, count;
  } cases[] = {{24, 16400, 3},     {0, 16400, 0},        {16384, 16400, 2048}, {0xFFFFFFFF, 16400, 2048},
               {64, 40, 4},        {20, 16400, 2},       {8, 7, 0}};
  for (const Case& c : cases) {
    // At least eight bytes are allocated because the length is written into the first four
    // whatever size the case passes on.
    std::vector<std::uint8_t> a(std::max<std::uint32_t>(c.size, 8), 0);
    a[0] = static_cast<std::uint8_t>(c.stated >> 24);
    a[1] = static_cast<std::uint8_t>(c.stated >> 16);
    a[2] = static_cast<std::uint8_t>(c.stated >> 8);
    a[3] = static_cast<std::uint8_t>(c.stated);
    EXPECT_EQ(tcix::report_luns_count(a.data(), c.size, kMaxLuns), c.count) << c.stated << "/" << c.size;
  }
  // Entry 0 starts after the 8-byte header. Its first two bytes are taken whole, high byte first,
  // so 0x40 and 0x05 give 0x4005.
  std::uint8_t entry[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x05};
  EXPECT_EQ(tcix::report_luns_entry(entry, 0), 0x4005);

  std::vector<std::uint8_t> page(64, 0);
  // The page code is in byte 1, the designator's length in byte 7 and its identifier from byte 8
  // on. The bytes count up from 1, so identifier byte n must read n + 1.
  page[1] = 0x83;
  page[7] = 40;
  for (int i = 0; i < 56; ++i) page[8 + i] = static_cast<std::uint8_t>(i + 1);
  HBATgtWWULN_t r{};
  ASSERT_TRUE(tcix::vpd83_first_designator(page.data(), 64, &r));
  EXPECT_EQ(r.Length, 40u);
  EXPECT_EQ(r.Id[31], 32);
  // A page cut short: what arrived and no more.
  ASSERT_TRUE(tcix::vpd83_first_designator(page.data(), 12, &r));
  // Of the 12 bytes, 8 come before the identifier, so four of its bytes arrived. The same record
  // is reused, and the zero at index 4 shows that the longer identifier from the first call was
  // cleared.
  EXPECT_EQ(r.Id[3], 4);
  EXPECT_EQ(r.Id[4], 0);
  page[1] = 0x80;
  EXPECT_FALSE(tcix::vpd83_first_designator(page.data(), 64, &r));
  // Another page code is refused, and the length is reset too, so a caller cannot pick up the
  // previous designator.
  EXPECT_EQ(r.Length, 0u);

  std::uint8_t id[40];
  for (int i = 0; i < 40; ++i) id[i] = static_cast<std::uint8_t>(i);
  const std::string text = HBATGT_GetWWULNStr(id, 40);
  // The text stops after 32 of the 40 bytes: 64 hex digits and 31 dashes make 95 characters, and
  // the last byte shown is 31, or 1F.
  EXPECT_EQ(text.size(), 95u);
  EXPECT_EQ(text.substr(0, 8), "00-01-02");
  EXPECT_EQ(text.substr(text.size() - 2), "1F");
  EXPECT_STREQ(HBATGT_GetWWULNStr(id, 1), "00");
  EXPECT_STREQ(HBATGT_WWULN2Str(nullptr), "");
}

}  // namespace
