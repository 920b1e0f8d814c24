// Adding, editing and removing CHAP entries and the default BIDI entry on
// the simulated adapter: the secret-length warning and its re-entry
// question, slot choice, the command-line forms' saves read back from the
// adapter, and the marks an edit leaves on targets.
#include <cstring>
#include <string>
#include <vector>

#include "chap/chap_ops.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_table_fixture.h"
#include "scripted_console.h"
#include "support/osdep/users.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "zvsim/iscsi_blocks.h"

namespace chapops {

using namespace porttabletest;
using zvsim::IscsiSessions;

// Board serial, a slash and the function number; the serial has to match the one loaded() gives to
// gen2, or the block set there would belong to no port of this host.
const std::string kG0 = "ZVG0000003/0";
constexpr int kPort = 2;  // after the older board's two ports
// Slot 0 is set apart for the default BIDI entry; an ordinary add has to leave it alone even when
// it is empty.
constexpr int kDefaultBidiSlot = 0;
// With an empty table the first add lands here, since slots 0 to 4 have special uses: 0 the
// default BIDI entry, 1 and 2 the boot targets, 3 and 4 BIDI entries.
constexpr int kFirstOrdinarySlot = 5;
// The port save the command-line forms end with; what is checked besides
// is what reached the adapter.
constexpr int kSaved = 0;

// Tests stage command-line values with set() and hex(), call a command, then read the result
// either from the port's table in memory or, through stored(), from the adapter.
class ChapOps : public PortTable {
 protected:
  // The staged values and the hexadecimal switch live in global tables and would leak into the
  // next test, so they are cleared before the base fixture takes the host down.
  void TearDown() override {
    FW_clearParamTbl(ChapParam);
    FW_clearParam(paramTable, kOptChapInHex);
    PortTable::TearDown();
  }
  // Returns port 2 as the current port with an empty CHAP table, or null when the host did not
  // load; callers must check, because the expectations here do not end the test.
  hbaEntry_t* loaded() {
    fx::HostDescription h;
    h.add(older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1)).add(gen2("ZVG0000003", 4, 5));
    use(h);
    IscsiSessions::set_acb(kG0, std::vector<std::uint8_t>(768, 0));
    EXPECT_EQ(load(), 0);
    hbaEntry_t* p = HBA_getHBA(kPort);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return p;
    HBA_setCurrentInstance(kPort);
    bool wiped = false;
    for (int i = 0; i < kChapSlots; ++i) {
      if (p->ChapTbl.ct[i] == nullptr) continue;
      CHAPENTRYISCSI none{};
      // What an earlier test saved can still be in the adapter, so each occupied slot is
      // overwritten with a zeroed record.
      EXPECT_EQ(SDSetCHAPTableEntry(p->device, &none, static_cast<std::uint32_t>(i)), 0u);
      wiped = true;
    }
    // The writes above bypass the table in memory, which still lists the old entries until it is
    // read again.
    if (wiped) EXPECT_EQ(hbaChap_LoadTbl(kPort), 0);
    return p;
  }
  // Places an entry in memory only and sets no modified mark, so the adapter knows nothing of it.
  // The table owns the block, which is why an entry already in the slot is freed. The secret is
  // copied without a bound check and must fit the record.
  static void put(hbaEntry_t* h, int slot, const char* name, const char* secret, std::uint8_t flags = kChapLocal,
                  bool deleted = false) {
    auto* e = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
    std::snprintf(reinterpret_cast<char*>(e->ce.ChapName), 256, "%s", name);
    const std::size_t n = std::strlen(secret);
    std::memcpy(e->ce.ChapSecret, secret, n);
    // The secret is stored without a terminating zero, so this length is what says where it ends.
    e->ce.ChapSecretLength = static_cast<std::uint8_t>(n);
    e->ce.Flags = flags;
    e->deleted = deleted ? 1 : 0;
    if (h->ChapTbl.ct[slot] != nullptr) tcix_CoreFree(h->ChapTbl.ct[slot]);
    h->ChapTbl.ct[slot] = e;
    // A deleted entry still occupies its slot but is not part of the count.
    if (!deleted) ++h->ChapTbl.entries;
  }
  // What the adapter holds in a slot, read through the device library.
  static CHAPENTRYISCSI stored(int slot) {
    hbaEntry_t* h = HBA_getHBA(kPort);
    // The reload replaces the table in memory: entries from put() that no save wrote are gone
    // afterwards, and pointers taken to the old entries are stale.
    EXPECT_EQ(hbaChap_LoadTbl(kPort), 0);
    const HBACHAPENTRY* e = h->ChapTbl.ct[slot];
    // An empty slot reads as a zeroed record, so tests can check a removed entry by its length 0
    // or empty name. Returning a copy keeps the result usable after the next reload.
    return e == nullptr ? CHAPENTRYISCSI{} : e->ce;
  }
  // The save refuses a port without an address: DHCP on, as a configured
  // port has it. The save's reload drops it, so each save is preceded.
  static void savable() {
    INITFWISCSI& img = HBA_getHBA(kPort)->IFW->IFW_image;
    img.DeviceInfo.IPOptions |= 0x8000;
    img.DeviceInfo.TCPOptions |= 0x200;
  }
  // Targets 3 (CHAP on) and 4 (CHAP off), both naming `slot`, unmarked.
  static void targets_on(hbaEntry_t* h, int slot) {
    for (int id : {3, 4}) {
      if (h->TgtTbl[id].dev == nullptr)
        h->TgtTbl[id].dev = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
      DEVICEENTRYISCSI* d = h->TgtTbl[id].dev;
      d->TargetID = static_cast<std::uint32_t>(id);
      d->DDBLink = 0xFFFF;
      d->CHAPTableIndex = static_cast<std::uint16_t>(slot);
      d->DeviceInfo.iSCSIOptions = id == 3 ? kTgtChapOn : 0;
      // Cleared here so that a mark seen later can come only from the operation under test.
      h->TgtTbl[id].modified = 0;
    }
  }
  // The row selects the value to stage: 0 the name, 1 the secret, 2 the BIDI switch. Text goes
  // through a writable buffer because the setters take a plain char pointer, and is cut at 299
  // characters.
  static void set(int row, const char* text) {
    char buffer[300] = {};
    std::snprintf(buffer, sizeof buffer, "%s", text);
    if (row == 0) hbaChap_setName(buffer);
    if (row == 1) hbaChap_setSecret(buffer);
    if (row == 2) hbaChap_setBidi(buffer);
  }
  // Selects whether typed secrets are read as hexadecimal digits. The old value is cleared first,
  // and a failed assertion leaves this helper but not the calling test.
  static void hex(bool on) {
    FW_clearParam(paramTable, kOptChapInHex);
    ASSERT_EQ(FW_SetParam(on ? "1" : "0", 0, &paramTable[kOptChapInHex].value), 0);
  }
};

const char* const kWarning = "Warning: CHAP secret is less than the 12 characters";

// The limit of 12 applies to what was typed, not to the bytes stored: the hexadecimal 0a0b0c0d0e0f
// is 12 characters and passes although it makes 6 bytes, while 0a0b0c0d0e has 10 and warns.
TEST_F(ChapOps, CommandLineAddWarnsOnShortSecretsCountingTypedCharacters) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* secret;
    bool inHex;
    bool warns;
  };
  int n = 0;
  for (const Case& c : {Case{"abcdefghijkl", false, false}, Case{"abcdefghijk", false, true},
                        Case{"0a0b0c0d0e0f", true, false}, Case{"0a0b0c0d0e", true, true}}) {
    hex(c.inHex);
    // The cases share one adapter and their entries pile up, so each gets its own name, entry0 to
    // entry3.
    const std::string name = "entry" + std::to_string(n++);
    set(0, name.c_str());
    set(1, c.secret);
    set(2, "off");
    savable();
    int rc = -1;
    const std::string out = tcixtest::capture([&] { rc = hbaChap_AddByInst_CL(kPort); }).out;
    EXPECT_EQ(rc, kSaved) << c.secret;
    EXPECT_EQ(out.find(kWarning) != std::string::npos, c.warns) << c.secret;
    EXPECT_EQ(out.find(c.secret), std::string::npos) << "secret shown";
  }
}

// The question about a short secret comes after the name, secret and BIDI prompts, so each script
// gives those three lines first and the answer fourth. A yes asks for the secret again, not for
// the other two.
TEST_F(ChapOps, InteractiveReEntryRepeatsOnOtherWordsAcceptsEmptyAndCancelsAtEnd) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  hex(false);
  {
    // name, short secret, bidi; "maybe" asks again; empty accepts.
    zvtest::ScriptedConsole console("alpha\nshort\n\nmaybe\n\n");
    EXPECT_EQ(hbaChap_AddByInst(kPort), 0);
    const std::string out = console.output();
    std::size_t count = 0;
    for (std::size_t at = out.find(kWarning); at != std::string::npos; at = out.find(kWarning, at + 1)) ++count;
    // One warning for the short secret and a second after "maybe"; the empty line then accepts
    // without a third.
    EXPECT_EQ(count, 2u);
  }
  ASSERT_NE(h->ChapTbl.ct[kFirstOrdinarySlot], nullptr);
  EXPECT_EQ(h->ChapTbl.ct[kFirstOrdinarySlot]->ce.ChapSecretLength, 5);
  // The empty line at the BIDI prompt leaves the entry a local one.
  EXPECT_EQ(h->ChapTbl.ct[kFirstOrdinarySlot]->ce.Flags, kChapLocal);
  {
    // yes reads the secret again; the longer one passes.
    zvtest::ScriptedConsole console("beta\nshort\n\nyes\nlongenoughsecret\n");
    EXPECT_EQ(hbaChap_AddByInst(kPort), 0);
  }
  // The first entry still holds slot 5 in memory, so the second goes to slot 6.
  ASSERT_NE(h->ChapTbl.ct[6], nullptr);
  EXPECT_EQ(h->ChapTbl.ct[6]->ce.ChapSecretLength, 16);
  {
    // End of input at the question cancels; the new slot is not kept.
    zvtest::ScriptedConsole console("gamma\nshort\n\n");
    // End of input must not be taken for the empty line that accepts, or an unattended run would
    // keep a secret nobody confirmed.
    EXPECT_EQ(hbaChap_AddByInst(kPort), 100);
  }
  EXPECT_FALSE(tcix::chap_live(h->ChapTbl.ct[7]));
}

// A secret the dialog refuses is asked again without being repeated: the
// refusal line reaches the trace file too.
TEST_F(ChapOps, InteractiveRefusedSecretIsNotRepeated) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  hex(true);
  // Twelve valid digits followed by ZZ: the length would pass, so the refusal comes from the two
  // characters that are not hexadecimal.
  const std::string refused = "0a0b0c0d0e0fZZ";
  // The replacement has 16 digits, enough to avoid the short-secret question, so the last empty
  // line answers the BIDI prompt.
  zvtest::ScriptedConsole console("delta\n" + refused + "\n0a0b0c0d0e0f1a2b\n\n");
  hbaChap_AddByInst(kPort);
  hex(false);
  const std::string out = console.output();
  EXPECT_NE(out.find("HBA parameter value (not shown) invalid for CHAPSecret.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(refused), std::string::npos) << out;
  ASSERT_NE(h->ChapTbl.ct[kFirstOrdinarySlot], nullptr);
  // Sixteen digits make 8 bytes, which shows that the second secret was stored and not the refused
  // one.
  EXPECT_EQ(h->ChapTbl.ct[kFirstOrdinarySlot]->ce.ChapSecretLength, 8);
}

TEST_F(ChapOps, InteractiveAddReusesTheFirstDeletedSlotAndDropsANamelessEntry) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  put(h, 5, "five", "secretsecret5");
  // A removed entry waiting in slot 6; the add should take this slot rather than the empty slot 7
  // behind it.
  put(h, 6, "", "", kChapLocal, true);
  {
    zvtest::ScriptedConsole console("reused\nsecretsecret6\n\n");
    EXPECT_EQ(hbaChap_AddByInst(kPort), 0);
  }
  ASSERT_TRUE(tcix::chap_live(h->ChapTbl.ct[6]));
  EXPECT_STREQ(reinterpret_cast<const char*>(h->ChapTbl.ct[6]->ce.ChapName), "reused");
  // Reusing the slot has to mark it, since the save writes marked slots and would otherwise leave
  // the adapter as it was.
  EXPECT_EQ(h->ChapTbl.ct[6]->modified, 1);
  {
    zvtest::ScriptedConsole console("\nsecretsecret7\n\n");
    // A nameless entry is dropped, yet the call still returns 0, so the message and the slot are
    // what tell the outcome.
    EXPECT_EQ(hbaChap_AddByInst(kPort), 0);
    EXPECT_NE(console.output().find("CHAP entry has a NULL name and is invalid.\n"), std::string::npos);
  }
  EXPECT_FALSE(tcix::chap_live(h->ChapTbl.ct[7]));
}

TEST_F(ChapOps, CommandLineBidiAddNeverTakesTheDefaultSlot) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  hex(false);
  set(0, "bidi-one");
  set(1, "bidisecret123");
  set(2, "on");
  savable();
  EXPECT_EQ(hbaChap_AddByInst_CL(kPort), kSaved);
  const CHAPENTRYISCSI got = stored(kFirstOrdinarySlot);
  EXPECT_STREQ(reinterpret_cast<const char*>(got.ChapName), "bidi-one");
  // Masking both bits checks two things at once: the BIDI bit is set and the local bit is not.
  EXPECT_EQ(got.Flags & (kChapBidi | kChapLocal), kChapBidi);
  // stored() has just reloaded the table, so an empty slot here means the adapter holds nothing in
  // it either.
  EXPECT_EQ(h->ChapTbl.ct[kDefaultBidiSlot], nullptr);
}

// An empty secret, or one whose first stored byte is zero, removes the
// default BIDI entry from the adapter as the command says it does.
TEST_F(ChapOps, CommandLineDefaultBidiWithAnEmptyOrZeroSecretRemovesIt) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* secret;
    bool inHex;
  };
  // In hexadecimal, 00ff becomes the bytes 00 and ff: two bytes long, but treated as empty because
  // the first is zero.
  for (const Case& c : {Case{"", false}, Case{"00ff", true}}) {
    // Each case first stores a text secret, so that there is a default entry to remove, and
    // switches to the case's own notation afterwards.
    hex(false);
    FW_clearParamTbl(ChapParam);
    set(0, "");
    set(1, "defaultbidi");
    savable();
    EXPECT_EQ(hbaChap_AddDefBidi_CL(kPort), kSaved);
    EXPECT_EQ(stored(kDefaultBidiSlot).ChapSecretLength, 11) << c.secret;
    EXPECT_EQ(stored(kDefaultBidiSlot).Flags & kChapBidi, kChapBidi) << c.secret;

    hex(c.inHex);
    FW_clearParamTbl(ChapParam);
    set(0, "");
    set(1, c.secret);
    savable();
    // Removing the entry is not an error: it ends with the same successful save as setting it.
    std::string out = tcixtest::capture([&] { EXPECT_EQ(hbaChap_AddDefBidi_CL(kPort), kSaved) << c.secret; }).out;
    EXPECT_NE(out.find("CHAP Secret entered is NULL, removing default BIDI entry.\n"), std::string::npos);
    EXPECT_EQ(stored(kDefaultBidiSlot).ChapSecretLength, 0) << c.secret;
    EXPECT_EQ(stored(kDefaultBidiSlot).ChapSecret[0], 0) << c.secret;
  }
}

TEST_F(ChapOps, EditMarksEveryTargetNamingTheSlotAndDeleteOfUnknownEntryIs100) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  put(h, 5, "first", "secretsecret1");
  put(h, 6, "second", "secretsecret2");
  hex(false);
  set(0, "renamed");
  savable();
  // The 2 is an entry number, not a slot. Live entries are counted from 1 in slot order, so slot 5
  // is entry 1 and slot 6 is entry 2.
  EXPECT_EQ(hbaChap_EditChap_CL(kPort, 2), kSaved);
  EXPECT_STREQ(reinterpret_cast<const char*>(stored(6).ChapName), "renamed");
  // Only a name was staged; the 13 characters of the old secret must survive the edit.
  EXPECT_EQ(stored(6).ChapSecretLength, 13);

  // Reading the adapter back replaced the table, and slot 5 was never marked for a save, so both
  // entries are put in place again.
  put(h, 5, "first", "secretsecret1");
  put(h, 6, "second", "secretsecret2");
  FW_clearParamTbl(ChapParam);
  set(0, "again");
  // Target 4 names the slot with its CHAP bit off; it is marked as well.
  targets_on(h, 6);
  {
    // Entry number, new name, then empty lines that keep the secret and the BIDI setting. The kept
    // secret has 13 characters, so no warning question follows.
    zvtest::ScriptedConsole console("2\nagain\n\n\n");
    EXPECT_EQ(hbaChap_EditChap(), 0);
  }
  EXPECT_EQ(h->TgtTbl[3].modified, 1);
  EXPECT_EQ(h->TgtTbl[4].modified, 1);
  // A number naming no entry changes nothing, for the edit as for the delete.
  FW_clearParamTbl(ChapParam);
  set(0, "nobody");
  EXPECT_EQ(hbaChap_EditChap_CL(kPort, 40), 100);
  EXPECT_EQ(hbaChap_Delete_CL(kPort, 40), 100);
  // An unknown port gives 103, distinct from the 100 for an unknown entry on a known port.
  EXPECT_EQ(hbaChap_Delete_CL(31, 1), 103);
}

TEST_F(ChapOps, OldLayoutStopsEveryCommandLineFormWith134) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  // The flag is raised by hand on an empty table. Entry 1 does not exist there, yet edit and
  // delete answer 134 and not 100, so the layout is checked before the entry is looked up.
  h->ChapTbl.need_conv = 1;
  EXPECT_EQ(hbaChap_AddByInst_CL(kPort), 134);
  EXPECT_EQ(hbaChap_EditChap_CL(kPort, 1), 134);
  EXPECT_EQ(hbaChap_Delete_CL(kPort, 1), 134);
  EXPECT_EQ(hbaChap_AddDefBidi_CL(kPort), 134);
  h->ChapTbl.need_conv = 0;
}

// A caller without rights: the port save refuses with 169 before it writes
// or reloads anything, so the in-memory link stays to be read.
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
    // The caller belongs to group 100 alone, so neither the 4 given for adm nor the 0 given for
    // other groups makes it a member.
    gid = group == "adm" ? 4 : 0;
    return true;
  }
  std::vector<gid_t> groups_of(const std::string&, gid_t primary) override { return {primary}; }
};
constexpr int kRefused = 169;

class ChapLink : public ChapOps {
 protected:
  void TearDown() override {
    // The database object is a local of the test body and no longer exists here, so the pointer to
    // it has to be dropped before the base teardown runs.
    tcix::set_user_db(nullptr);
    ChapOps::TearDown();
  }
  // Persistent targets 3 and 4 with sessions, in memory only.
  static void targets(hbaEntry_t* h) {
    for (int id : {3, 4}) {
      auto* d = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
      d->TargetID = static_cast<std::uint32_t>(id);
      d->DeviceState = 4;
      d->DDBLink = 0xFFFF;
      std::snprintf(reinterpret_cast<char*>(d->EntryInfo.iSCSIName), 256, "iqn.t%d", id);
      d->EntryInfo.IPAddr.IPAddress[0] = 10;
      d->EntryInfo.IPAddr.IPAddress[3] = static_cast<std::uint8_t>(id);
      d->DeviceInfo.portNumber = 3260;
      // The target table owns its records, so one from the load is freed before it is replaced.
      if (h->TgtTbl[id].dev != nullptr) tcix_CoreFree(h->TgtTbl[id].dev);
      h->TgtTbl[id].dev = d;
    }
  }
  static std::string name_at(const hbaEntry_t* h, int slot) {
    const HBACHAPENTRY* e = h->ChapTbl.ct[slot];
    // Removed and never used slots read alike here, because either one is free for a new entry.
    return e == nullptr || e->deleted != 0 ? "<empty>" : reinterpret_cast<const char*>(e->ce.ChapName);
  }
};

TEST_F(ChapLink, BootTargetsGetTheirCopyInTheBootSlotsOthersAnOrdinarySlot) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  BOOTCODEINFOISCSI& boot = h->BootcodeInfo.BootcodeData;
  struct Case {
    const char* what;
    std::uint8_t pri, sec;
    int from;
    bool equalIn6;
    int expected;
  };
  // The boot bytes hold the target ID with 0x80 added: 0x83 is target 3 and 0x89 is target 9. The
  // call is made for target 3, so a secondary of 0x89 must not move its entry.
  const Case cases[] = {
      {"primary boot target: copy in the primary boot slot", 0x83, 0, 7, false, 1},
      {"secondary boot target: copy in the secondary boot slot", 0, 0x83, 7, false, 2},
      {"another target booted second: stays", 0, 0x89, 7, false, 7},
      {"boot slot entry, no boot: the identical ordinary entry", 0, 0, 1, true, 6},
      {"boot slot entry, no boot, none identical: a copy from 5", 0, 0, 1, false, 5},
  };
  for (const Case& c : cases) {
    // The call may leave a copy behind, which the next case could find as an identical entry, so
    // each case rebuilds the table.
    for (int i = 0; i < kChapSlots; ++i) {
      if (h->ChapTbl.ct[i] != nullptr) tcix_CoreFree(h->ChapTbl.ct[i]);
      h->ChapTbl.ct[i] = nullptr;
    }
    h->ChapTbl.entries = 0;
    put(h, 1, "bootname", "bootsecret12");
    put(h, 7, "seven", "sevensecret1");
    if (c.equalIn6) put(h, 6, "bootname", "bootsecret12");
    boot.PriID = c.pri;
    boot.SecID = c.sec;
    int slot = c.from;
    // The slot goes in as the target's present link and comes back as the one to use; it is
    // unchanged when no copy is needed.
    bootTgtMirrorChap(h, 3, &slot);
    EXPECT_EQ(slot, c.expected) << c.what;
    EXPECT_EQ(compareCHAP(h->ChapTbl.ct[slot], h->ChapTbl.ct[c.from]), 0) << c.what;
    // The entry is copied, not moved: the slot it came from keeps its contents, as other targets
    // may name it.
    EXPECT_EQ(name_at(h, c.from), c.from == 1 ? "bootname" : "seven") << c.what;
  }
  boot.PriID = 0;
  boot.SecID = 0;
}

TEST_F(ChapLink, CommandLineLinkSetsTheTargetAndTheBidiBitAndReportsAFailedSave) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  targets(h);
  put(h, 5, "local", "localsecret1");
  put(h, 6, "bidi", "bidisecret12", kChapBidi);
  Guest guest;
  tcix::set_user_db(&guest);
  DEVICEENTRYISCSI* d = h->TgtTbl[3].dev;
  struct Case {
    std::uint16_t before;
    int bidi;
    std::uint16_t after;
  };
  // The last argument of the link is 1 to set the BIDI bit, 2 to clear it and 0 to leave it as it
  // was. CHAP itself is switched on in all four cases.
  for (const Case& c : {Case{0, 1, kTgtChapOn | kTgtBidiChap}, Case{kTgtBidiChap, 2, kTgtChapOn},
                        Case{kTgtBidiChap, 0, kTgtChapOn | kTgtBidiChap}, Case{0, 0, kTgtChapOn}}) {
    d->DeviceInfo.iSCSIOptions = c.before;
    int rc = -1;
    const std::string out = tcixtest::capture([&] { rc = hbaChap_LinkToDDB_CL(kPort, 1, 3, c.bidi); }).out;
    EXPECT_EQ(rc, kRefused) << c.bidi;
    EXPECT_EQ(out.find("Successfully assigned CHAP to target."), std::string::npos);
    EXPECT_EQ(d->DeviceInfo.iSCSIOptions, c.after) << c.bidi;
    EXPECT_EQ(d->CHAPTableIndex, 5);
    EXPECT_EQ(h->TgtTbl[3].modified, 1);
  }
  // Entry 0 unlinks and keeps the slot named.
  EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 0, 3, 0), kRefused);
  EXPECT_EQ(d->DeviceInfo.iSCSIOptions & kTgtChapOn, 0);
  EXPECT_EQ(d->CHAPTableIndex, 5);

  struct Refusal {
    int number, target, rc;
  };
  d->DeviceInfo.iSCSIOptions = 0;
  // Entry 2 is the BIDI one in slot 6 and entry 9 does not exist; both give 129. Target 77 is
  // missing and gives 117.
  for (const Refusal& r : {Refusal{2, 3, 129}, Refusal{9, 3, 129}, Refusal{1, 77, 117}}) {
    const std::string out =
        tcixtest::capture([&] { EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, r.number, r.target, 1), r.rc); }).out;
    // The options were zero before the loop, so zero afterwards shows that a refused link changed
    // nothing.
    EXPECT_EQ(d->DeviceInfo.iSCSIOptions, 0) << r.number;
    if (r.number == 2) EXPECT_NE(out.find("Note: Only local CHAP can be assigned to target.\n"), std::string::npos);
  }
  EXPECT_EQ(hbaChap_LinkToDDB_CL(31, 1, 3, 0), 113);
  h->ChapTbl.need_conv = 1;
  EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 1, 3, 0), 134);
  h->ChapTbl.need_conv = 0;
}

TEST_F(ChapLink, InteractiveLinkAsksForBidiAndEndsOnABootTargetWhileBootIsOn) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  targets(h);
  put(h, 5, "local", "localsecret1");
  DEVICEENTRYISCSI* d = h->TgtTbl[4].dev;
  struct Case {
    const char* answer;
    std::uint16_t before, after;
  };
  // A yes sets the BIDI bit and a no clears it, in either letter case shown; an answer that is
  // neither leaves the bit that was set in place.
  for (const Case& c : {Case{"yes", 0, kTgtChapOn | kTgtBidiChap}, Case{"No", kTgtBidiChap, kTgtChapOn},
                        Case{"x", kTgtBidiChap, kTgtChapOn | kTgtBidiChap}}) {
    d->DeviceInfo.iSCSIOptions = c.before;
    zvtest::ScriptedConsole console(std::string("4\n1\n") + c.answer + "\n");
    EXPECT_EQ(hbaChap_LinkToDDB(), 0) << c.answer;
    EXPECT_EQ(d->DeviceInfo.iSCSIOptions, c.after) << c.answer;
    EXPECT_EQ(d->CHAPTableIndex, 5);
  }
  {
    zvtest::ScriptedConsole console("4\n0\n");
    // Entry 0 unlinks the target and returns 4 instead of 0, so a caller can tell it from a link.
    EXPECT_EQ(hbaChap_LinkToDDB(), 4);
    EXPECT_EQ(d->DeviceInfo.iSCSIOptions & kTgtChapOn, 0);
  }
  // Boot code on and target 4 the primary boot target: nothing changes.
  BOOTCODEINFOISCSI& b = h->BootcodeInfo.BootcodeData;
  b.BootcodeValid = 1;
  b.Flags = static_cast<std::uint16_t>((b.Flags & ~0x02) | 0x0108);
  b.PriID = 0x84;
  d->DeviceInfo.iSCSIOptions = 0;
  {
    zvtest::ScriptedConsole console("4\n1\ny\n");
    EXPECT_EQ(hbaChap_LinkToDDB(), 151);
  }
  EXPECT_EQ(d->DeviceInfo.iSCSIOptions, 0);
  b.PriID = 0;
  b.Flags = 0;
}

// Adds what the layout conversion needs: a way to empty the table between scenarios and a test for
// the marker the conversion leaves.
class ChapConvert : public ChapLink {
 protected:
  static void clear_table(hbaEntry_t* h) {
    for (int i = 0; i < kChapSlots; ++i) {
      if (h->ChapTbl.ct[i] != nullptr) tcix_CoreFree(h->ChapTbl.ct[i]);
      h->ChapTbl.ct[i] = nullptr;
    }
    h->ChapTbl.entries = 0;
    // Reset so that a modified table afterwards is the conversion's doing and not left from the
    // setup.
    h->ChapTbl.modified = 0;
  }
  // The marker is a nameless entry that is both deleted and modified; a merely deleted or merely
  // empty slot does not count.
  static bool marker_at(const hbaEntry_t* h, int slot) {
    const HBACHAPENTRY* e = h->ChapTbl.ct[slot];
    return e != nullptr && e->deleted == 1 && e->modified == 1 && e->ce.ChapName[0] == 0;
  }
};

TEST_F(ChapConvert, MarkerDuplicatesAndTheBidiSlots) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  targets(h);
  const int n = hbaChap_getMAX_CHAP_ENTRIES(kPort);
  clear_table(h);
  put(h, 3, "local3", "localsecret3");
  put(h, 6, "same", "samesecret12");
  put(h, 9, "same", "samesecret12");
  // Same name and secret as slots 6 and 9 but with the BIDI flag, so it must not be dropped as
  // their duplicate.
  put(h, 10, "same", "samesecret12", kChapBidi);
  put(h, 11, "bidi", "bidisecret11", kChapBidi);
  h->TgtTbl[3].dev->CHAPTableIndex = 9;
  h->TgtTbl[4].dev->CHAPTableIndex = 3;
  ASSERT_EQ(convertCHAP(h), 0);
  // The marker in the last slot although lower slots are free.
  EXPECT_TRUE(marker_at(h, n - 1));
  // Equal entries: the later one cleared, its target repointed; a
  // difference in flags keeps both.
  EXPECT_EQ(name_at(h, 9), "<empty>");
  EXPECT_EQ(h->TgtTbl[3].dev->CHAPTableIndex, 6);
  // The local entry of slot 3 left for the first free slot (5), its target
  // followed, and slot 3 took the first BIDI entry from 5 up.
  EXPECT_EQ(name_at(h, 5), "local3");
  EXPECT_EQ(h->TgtTbl[4].dev->CHAPTableIndex, 5);
  EXPECT_EQ(name_at(h, 3), "same");
  // Slot 6 has the same name, so only the flag proves that slot 3 received the entry from slot 10.
  EXPECT_NE(h->ChapTbl.ct[3]->ce.Flags & kChapBidi, 0);
  EXPECT_EQ(name_at(h, 4), "bidi");
  // BIDI entries are moved into slots 3 and 4 and leave their old slot empty.
  EXPECT_EQ(name_at(h, 10), "<empty>");
  EXPECT_EQ(h->ChapTbl.modified, 1);
}

TEST_F(ChapConvert, BootTargetGetsItsEntryInTheBootSlotAndAFullTableStopsWith60) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  targets(h);
  const int n = hbaChap_getMAX_CHAP_ENTRIES(kPort);
  clear_table(h);
  BOOTCODEINFOISCSI& boot = h->BootcodeInfo.BootcodeData;
  boot.PriID = 0x83;
  put(h, 1, "oldboot", "oldbootsecre");
  put(h, 8, "bootchap", "bootchapsecr");
  h->TgtTbl[3].dev->CHAPTableIndex = 8;
  h->TgtTbl[3].dev->DeviceInfo.iSCSIOptions = kTgtChapOn;
  h->TgtTbl[4].dev->CHAPTableIndex = 1;
  ASSERT_EQ(convertCHAP(h), 0);
  // The old occupant of slot 1 makes way for the primary boot target's entry by moving to the
  // first free ordinary slot, and target 4, which named it, follows.
  EXPECT_EQ(name_at(h, 5), "oldboot");
  EXPECT_EQ(h->TgtTbl[4].dev->CHAPTableIndex, 5);
  EXPECT_EQ(name_at(h, 1), "bootchap");
  EXPECT_EQ(h->TgtTbl[3].dev->CHAPTableIndex, 1);
  // Unlike the BIDI entries, a boot target's entry is copied, so its ordinary slot keeps it.
  EXPECT_EQ(name_at(h, 8), "bootchap");

  // Every slot taken: no marker, and slot 1 cannot be freed.
  clear_table(h);
  // Slot 0 stays empty on purpose: being reserved, it offers no room for a relocation. Names
  // double as secrets, so no two entries are equal and no duplicate can be dropped to gain space.
  for (int i = 1; i < n; ++i) {
    const std::string name = "e" + std::to_string(i);
    put(h, i, name.c_str(), name.c_str());
  }
  h->TgtTbl[3].dev->CHAPTableIndex = 8;
  int rc = -1;
  const auto o = tcixtest::capture([&] { rc = convertCHAP(h); });
  const std::string out = o.out + o.err;
  EXPECT_EQ(rc, 60);
  EXPECT_NE(out.find("Could not relocate a CHAP.  CHAP table may be full.\n"), std::string::npos);
  // The last slot keeps its own entry: the marker must not overwrite one in use.
  EXPECT_EQ(name_at(h, n - 1), "e" + std::to_string(n - 1));
  boot.PriID = 0;
}

TEST_F(ChapConvert, EntryPointRefusesOldFirmwareAndBootAndSkipsConvertedTables) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  clear_table(h);
  put(h, 3, "local3", "localsecret3");
  EXPECT_EQ(hbaChapConv_convert(nullptr, 0), 103);
  h->ChapTbl.need_conv = 0;
  // A table that needs no conversion counts as success and is left alone, so the local entry stays
  // in slot 3.
  EXPECT_EQ(hbaChapConv_convert(h, 0), 0);
  EXPECT_EQ(name_at(h, 3), "local3");
  BOOTCODEINFOISCSI& b = h->BootcodeInfo.BootcodeData;
  const BOOTCODEINFOISCSI saved = b;
  h->ChapTbl.need_conv = 1;
  b.BootcodeValid = 14;
  for (int mode : {0, 1}) EXPECT_EQ(hbaChapConv_convert(h, mode), 142) << mode;
  // Put back to an accepted value, or the boot code check would answer 142 again before the
  // enabled boot could give 143.
  b.BootcodeValid = 1;
  b.Flags = static_cast<std::uint16_t>((b.Flags & ~0x02) | 0x0108);
  for (int mode : {0, 1}) EXPECT_EQ(hbaChapConv_convert(h, mode), 143) << mode;
  EXPECT_EQ(name_at(h, 3), "local3");
  b = saved;
  h->ChapTbl.need_conv = 0;
}

TEST_F(ChapConvert, CleanModeDeletesOnTheConvertedPortAndRestoresTheCurrentOne) {
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  // These entries go straight to the adapter and not through put(), so they are still there after
  // each reload.
  for (int slot : {5, 6}) {
    CHAPENTRYISCSI ce{};
    const std::string name = "stored" + std::to_string(slot);
    std::snprintf(reinterpret_cast<char*>(ce.ChapName), 256, "%s", name.c_str());
    ce.ChapSecretLength = 12;
    std::memcpy(ce.ChapSecret, "storedsecret", 12);
    ce.Flags = kChapLocal;
    ASSERT_EQ(SDSetCHAPTableEntry(h->device, &ce, static_cast<std::uint32_t>(slot)), 0u);
  }
  ASSERT_EQ(hbaChap_LoadTbl(kPort), 0);
  // Raised after the load, because loading the table sets this flag itself.
  h->ChapTbl.need_conv = 1;
  h->BootcodeInfo.BootcodeData.Flags = 0;  // the simulated port boots by default
  savable();
  // Port 0 is current while port 2 is converted, so the deletion has to follow the port passed in,
  // and the earlier choice has to be current again at the end.
  HBA_setCurrentInstance(0);
  {
    // Enter past the pause, delete entry 1, then decline another.
    zvtest::ScriptedConsole console("\n1\nn\n");
    EXPECT_EQ(hbaChapConv_convert(h, 1), 0);
    EXPECT_NE(console.output().find("delete another chap?[y]"), std::string::npos);
  }
  EXPECT_EQ(HBA_getCurrentInstance(), 0);
  // Entry 1 is slot 5, and its removal has reached the adapter; slot 6 shows that nothing else was
  // deleted.
  EXPECT_EQ(stored(5).ChapName[0], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(stored(6).ChapName), "stored6");
}

}  // namespace chapops
