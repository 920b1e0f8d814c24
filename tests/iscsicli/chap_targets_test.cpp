// A port's CHAP table and target edits brought to the simulated adapter: the
// CHAP load and its old-layout rules, the displays that never show a
// secret, the save of marked slots, and the ordered port save with its
// logouts, writes and failure results.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chap/chap_ops.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "commands/tgtparam.h"
#include "built.h"
#include "diag/hostcfg/hostcfg_import.h"
#include "ildapi.h"
#include "library_asked.h"
#include "pause_clock.h"
#include "scripted_console.h"
#include "tcix/tcix_frame.h"
#include "port_table_fixture.h"
#include "targets/target_save.h"
#include "targets/tgt_ops.h"
#include "zvsim/iscsi_blocks.h"

namespace chaptgt {

using namespace porttabletest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;
using zvsim::fixtures::DdbEntry;

const std::string kG0 = "ZVG0000003/0";
constexpr int kGen2Slot = 2;  // after the older board's two ports


std::string output_of(const std::function<void()>& fn) { return tcixtest::capture(fn).out; }

class ChapTargets : public PortTable {
 protected:
  hbaEntry_t* host() {
    fx::HostDescription h;
    h.add(older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1)).add(gen2("ZVG0000003", 4, 5));
    use(h);
    IscsiSessions::set_acb(kG0, std::vector<std::uint8_t>(768, 0));
    return nullptr;
  }
  hbaEntry_t* loaded(int slot = kGen2Slot) {
    EXPECT_EQ(load(), 0);
    hbaEntry_t* h = HBA_getHBA(slot);
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return h;
    HBA_setCurrentInstance(slot);
    // The adapter's flash outlives one test: start from an empty table.
    bool wiped = false;
    for (int i = 0; i < kChapSlots; ++i) {
      if (h->ChapTbl.ct[i] == nullptr) continue;
      CHAPENTRYISCSI none{};
      EXPECT_EQ(SDSetCHAPTableEntry(h->device, &none, static_cast<std::uint32_t>(i)), 0u);
      wiped = true;
    }
    if (wiped) EXPECT_EQ(hbaChap_LoadTbl(slot), 0);
    EXPECT_EQ(h->ChapTbl.entries, 0);
    return h;
  }
  // A live entry placed in memory and marked, as an addition leaves it.
  static void put(hbaEntry_t* h, int slot, const char* name, const char* secret, std::uint8_t flags = kChapLocal) {
    auto* e = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
    std::snprintf(reinterpret_cast<char*>(e->ce.ChapName), 256, "%s", name);
    const std::size_t n = std::strlen(secret);
    std::memcpy(e->ce.ChapSecret, secret, n);
    e->ce.ChapSecretLength = static_cast<std::uint8_t>(n);
    e->ce.Flags = flags;
    e->modified = 1;
    if (h->ChapTbl.ct[slot] != nullptr) tcix_CoreFree(h->ChapTbl.ct[slot]);
    h->ChapTbl.ct[slot] = e;
    h->ChapTbl.modified = 1;
    ++h->ChapTbl.entries;
  }
  // `n` targets from ID `first` on, each with a session, stored in memory
  // only.
  static void add_target(hbaEntry_t* h, int first, int n) {
    for (int id = first; id < first + n; ++id) {
      auto* d = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
      d->TargetID = static_cast<std::uint32_t>(id);
      d->DeviceState = 4;
      d->DDBLink = 0xFFFF;
      std::snprintf(reinterpret_cast<char*>(d->EntryInfo.iSCSIName), 256, "iqn.t%d", id);
      d->EntryInfo.IPAddr.IPAddress[0] = 10;
      d->EntryInfo.IPAddr.IPAddress[3] = static_cast<std::uint8_t>(id);
      d->DeviceInfo.portNumber = 3260;
      h->TgtTbl[id].dev = d;
    }
  }
  static std::string name_at(const hbaEntry_t* h, int slot) {
    const HBACHAPENTRY* e = h->ChapTbl.ct[slot];
    return e == nullptr ? "<empty>" : reinterpret_cast<const char*>(e->ce.ChapName);
  }
};

// A CHAP entry written straight through the device library, as the adapter
// holds it before the engine loads.
void store(int slot, const char* name, const char* secret) {
  CHAPENTRYISCSI ce{};
  std::snprintf(reinterpret_cast<char*>(ce.ChapName), 256, "%s", name);
  ce.ChapSecretLength = static_cast<std::uint8_t>(std::strlen(secret));
  std::memcpy(ce.ChapSecret, secret, ce.ChapSecretLength);
  ce.Flags = kChapLocal;
  ASSERT_EQ(SDSetCHAPTableEntry(HBA_getHBA(kGen2Slot)->device, &ce, static_cast<std::uint32_t>(slot)), 0u);
}

TEST_F(ChapTargets, LoadKeepsNamedSlotsAndTheNamelessDefaultBidiEntry) {
  host();
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(hbaChap_getMAX_CHAP_ENTRIES(kGen2Slot), 512);
  store(0, "", "bidi-secret");
  store(5, "", "orphan-secret");
  store(7, "named", "s7");
  ASSERT_EQ(hbaChap_LoadTbl(kGen2Slot), 0);
  ASSERT_NE(h->ChapTbl.ct[0], nullptr);
  EXPECT_EQ(h->ChapTbl.ct[0]->ce.ChapSecretLength, 11);
  EXPECT_EQ(h->ChapTbl.ct[5], nullptr);
  EXPECT_EQ(name_at(h, 7), "named");
  EXPECT_EQ(h->ChapTbl.entries, 2);
  EXPECT_EQ(h->ChapTbl.need_conv, 0);
  // A reload replaces the table rather than adding to it.
  ASSERT_EQ(hbaChap_LoadTbl(kGen2Slot), 0);
  EXPECT_EQ(h->ChapTbl.entries, 2);
  EXPECT_EQ(hbaChap_LoadTbl(31), 100);
}

// The first chip's adapter reports its table in the old layout while two
// or more ordinary entries sit in it unconverted.
TEST_F(ChapTargets, OldLayoutIsOfferedForConversionUnlessTheTableIsNearlyFull) {
  fx::HostDescription hd;
  hd.add(first_chip_adapter());
  use(hd);
  ASSERT_EQ(load(), 0);
  hbaEntry_t* h = HBA_getHBA(0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->hbaModel, 0x4010u);
  const int n = hbaChap_getMAX_CHAP_ENTRIES(0);
  ASSERT_EQ(n, 128);
  // Slots never written (no free mark) are what the old layout looks like.
  for (int slot : {5, 6}) {
    CHAPENTRYISCSI ce{};
    std::snprintf(reinterpret_cast<char*>(ce.ChapName), 256, "old%d", slot);
    ce.ChapSecretLength = 2;
    ce.Flags = kChapLocal;
    ASSERT_EQ(SDSetCHAPTableEntry(h->device, &ce, static_cast<std::uint32_t>(slot)), 0u);
  }
  ASSERT_EQ(static_cast<std::uint32_t>(hbaChap_LoadTbl(0)), 0x2000007eu);
  EXPECT_EQ(h->ChapTbl.need_conv, 1);
  EXPECT_EQ(h->ChapTbl.entries, 2);
  // One placeholder, in the highest empty slot, marked removed.
  ASSERT_NE(h->ChapTbl.ct[n - 1], nullptr);
  EXPECT_EQ(name_at(h, n - 1), "Invalid");
  EXPECT_EQ(h->ChapTbl.ct[n - 1]->deleted, 1);
  int placeholders = 0;
  for (int slot = 7; slot < n; ++slot) placeholders += h->ChapTbl.ct[slot] != nullptr ? 1 : 0;
  EXPECT_EQ(placeholders, 1);
  // The command line refuses instead of asking; the count asks nothing.
  EXPECT_EQ(hbaChap_displayTbl_CL(0, 0), 134);
  EXPECT_EQ(hbaChap_countBIDIChaps(0), -1);

  // A table with N-1 entries is not offered for conversion.
  for (int slot = 7; slot < n; ++slot) {
    CHAPENTRYISCSI ce{};
    std::snprintf(reinterpret_cast<char*>(ce.ChapName), 256, "old%d", slot);
    ce.Flags = kChapLocal;
    ASSERT_EQ(SDSetCHAPTableEntry(h->device, &ce, static_cast<std::uint32_t>(slot)), 0u);
  }
  for (int slot : {1, 2, 3, 4}) {
    CHAPENTRYISCSI ce{};
    std::snprintf(reinterpret_cast<char*>(ce.ChapName), 256, "boot%d", slot);
    ASSERT_EQ(SDSetCHAPTableEntry(h->device, &ce, static_cast<std::uint32_t>(slot)), 0u);
  }
  ASSERT_EQ(static_cast<std::uint32_t>(hbaChap_LoadTbl(0)), 0x2000007eu);
  EXPECT_EQ(h->ChapTbl.entries, n - 1);
  EXPECT_EQ(h->ChapTbl.need_conv, 0);
}

// A conversion that runs out of room, or whose fresh read of the table
// fails, puts the table and the targets' CHAP links back as they were read,
// so nothing half-converted waits for a save; the operation that offered it
// goes no further, and the next one offers the conversion again.
TEST_F(ChapTargets, AConversionThatStopsPutsTheTableBackAndIsOfferedAgain) {
  // An adapter of its own: no other test wrote its flash.
  fx::HostDescription hd;
  hd.add(first_chip_adapter("ZVO0000031"));
  use(hd);
  // IPv4 by DHCP: a port the save accepts, so whatever a conversion saves
  // reaches the adapter.
  IscsiSessions::set_ram_initfw("ZVO0000031/0",
                                zvsim::fixtures::ControlBlock().ip_options(0x8000).tcp_options(0x0200).bytes());
  ASSERT_EQ(load(), 0);
  hbaEntry_t* h = HBA_getHBA(0);
  ASSERT_NE(h, nullptr);
  const int n = hbaChap_getMAX_CHAP_ENTRIES(0);
  // A full table in the old layout: local entries in the BIDI slots 3 and 4
  // and in every slot from 5 up, those of slots 10 and 11 alike.
  for (int slot = 3; slot < n; ++slot) {
    const int like = slot == 11 ? 10 : slot;
    CHAPENTRYISCSI ce{};
    std::snprintf(reinterpret_cast<char*>(ce.ChapName), 256, "old%d", like);
    const std::string secret = "secret-of-" + std::to_string(like);
    ce.ChapSecretLength = static_cast<std::uint8_t>(secret.size());
    std::memcpy(ce.ChapSecret, secret.data(), secret.size());
    ce.Flags = kChapLocal;
    ASSERT_EQ(SDSetCHAPTableEntry(h->device, &ce, static_cast<std::uint32_t>(slot)), 0u);
  }
  // Targets naming the duplicate and a BIDI slot: the conversion repoints
  // both before it stops.
  const std::string fn = "ZVO0000031/0";
  IscsiSessions::set_entry(fn, 1, DdbEntry().name("iqn.a").chap_index(11).port(3260).bytes(), 4);
  IscsiSessions::set_entry(fn, 2, DdbEntry().name("iqn.b").chap_index(3).port(3260).bytes(), 4);
  std::vector<CHAPENTRYISCSI> adapter_before(static_cast<std::size_t>(n));
  std::uint32_t count = static_cast<std::uint32_t>(n);
  IscsiDriver::clear_requests();
  ASSERT_EQ(SDGetCHAPTableMod(h->device, adapter_before.data(), &count), 0x2000007eu);
  // The first request of a read of the table, to fail the conversion's own.
  ASSERT_FALSE(IscsiDriver::requests().empty());
  const zvsim::IscsiRequestSeen chap_read = IscsiDriver::requests().front();
  ASSERT_EQ(initAllCmdTbl(), 0);
  ui_menuInit(paramTable);
  // The target menu's CHAP menu, "Add a CHAP entry", the conversion taken
  // or declined.
  const auto add_entry = [](const std::string& answer) {
    zvtest::ScriptedConsole console("4\n7\n9\n5\n" + answer + "\n");
    const auto captured = tcixtest::capture([] { MM_MainMenu(); });
    return console.output() + captured.out + captured.err;
  };
  struct Case {
    const char* what;
    bool read_fails;
    const char* said;
  } cases[] = {
      {"no room for a relocation", false, "Failed to convert CHAP Table for HBA instance 0\n"},
      {"the fresh read fails", true, "The CHAP table of HBA instance 0 could not be read again; it is not converted.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HBA_cleanHBATable();
    ASSERT_EQ(load(), 0);
    h = HBA_getHBA(0);
    ASSERT_EQ(h->ChapTbl.need_conv, 1) << h->ChapTbl.entries;
    ASSERT_EQ(h->TgtTbl[1].dev->CHAPTableIndex, 11);
    ASSERT_EQ(h->TgtTbl[2].dev->CHAPTableIndex, 3);
    HBA_setCurrentInstance(0);
    if (c.read_fails) {
      zvsim::IscsiFault fault{.ioctl_errno = 5, .times = 1};
      if (chap_read.request == 0x10 && chap_read.sub_code == 1) fault.address = chap_read.address;
      IscsiDriver::set_fault(chap_read.request, chap_read.sub_code, fault);
    }
    std::string out = add_entry("");
    IscsiDriver::reset_faults();
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(out.find("CHAP Name"), std::string::npos) << out;
    EXPECT_EQ(h->ChapTbl.need_conv, 1);
    EXPECT_EQ(h->ChapTbl.modified, 0);
    EXPECT_EQ(h->ChapTbl.entries, n - 3);
    for (int slot : {3, 4, 10, 11}) {
      ASSERT_NE(h->ChapTbl.ct[slot], nullptr) << slot;
      EXPECT_EQ(name_at(h, slot), "old" + std::to_string(slot == 11 ? 10 : slot)) << slot;
      EXPECT_EQ(h->ChapTbl.ct[slot]->deleted, 0) << slot;
      EXPECT_EQ(h->ChapTbl.ct[slot]->modified, 0) << slot;
    }
    EXPECT_EQ(h->TgtTbl[1].dev->CHAPTableIndex, 11);
    EXPECT_EQ(h->TgtTbl[2].dev->CHAPTableIndex, 3);
    EXPECT_EQ(HBA_checkForChanges(0), 0);
    std::vector<CHAPENTRYISCSI> adapter_after(static_cast<std::size_t>(n));
    count = static_cast<std::uint32_t>(n);
    ASSERT_EQ(SDGetCHAPTableMod(h->device, adapter_after.data(), &count), 0x2000007eu);
    EXPECT_EQ(std::memcmp(adapter_before.data(), adapter_after.data(),
                          adapter_before.size() * sizeof(CHAPENTRYISCSI)),
              0);
    // Offered again.
    out = add_entry("n");
    EXPECT_NE(out.find("Would you like to convert the CHAP Table now? [YES]\n"), std::string::npos) << out;
  }
}

TEST_F(ChapTargets, DisplaysNameTheEntriesButNeverTheSecret) {
  host();
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  std::string out = output_of([] { EXPECT_EQ(hbaChap_displayTblByInst(kGen2Slot, 1), 0); });
  EXPECT_NE(out.find("CHAP TABLE\nCHAP table is empty.\n"), std::string::npos) << out;

  put(h, 0, "", "default-bidi-secret", kChapBidi);
  put(h, 6, "gone", "deleted-secret");
  h->ChapTbl.ct[6]->deleted = 1;
  put(h, 9, "nine", std::string(100, 'z').c_str());
  h->ChapTbl.ct[9]->ce.ChapSecretLength = 120;  // past the record: shown as 100
  out = output_of([] { EXPECT_EQ(hbaChap_displayTblByInst(kGen2Slot, 1), 2); });
  EXPECT_NE(out.find("Entry: 1 (DEFAULT BIDI CHAP entry)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    This is a BIDI Chap Entry\n"), std::string::npos);
  EXPECT_NE(out.find("Entry: 2\n    Name: nine\n    Secret: ******** (length 100)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("gone"), std::string::npos);
  out = output_of([] { EXPECT_EQ(hbaChap_displayTblByInst_including_deleted(kGen2Slot, 1), 3); });
  EXPECT_NE(out.find("Deleted entry:\nEntry: 2\n    Name: gone\n"), std::string::npos) << out;

  // The mapping names the linked entry, flags BIDI use and the bad links.
  add_target(h, 3, 5);
  h->TgtTbl[3].dev->DeviceInfo.iSCSIOptions = kTgtChapOn | kTgtBidiChap;
  h->TgtTbl[3].dev->CHAPTableIndex = 9;
  h->TgtTbl[4].dev->DeviceInfo.iSCSIOptions = kTgtChapOn;
  h->TgtTbl[4].dev->CHAPTableIndex = 600;
  out = output_of([] { EXPECT_EQ(hbaChap_displayTgtToChapByInst(kGen2Slot), 0); });
  EXPECT_NE(out.find("Targets configured for CHAP:\nTarget ID: 3 IP: 10.0.0.3 Port: 3260\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("    This target uses a BIDI Chap Entry\n"), std::string::npos);
  EXPECT_NE(out.find("Target references an Invalid CHAP entry.\n"), std::string::npos);
  EXPECT_EQ(out.find("No Targets mapped"), std::string::npos);

  // No secret byte reaches the screen or the trace.
  tcixtest::reset_trace();
  const auto all = tcixtest::capture([] {
    hbaChap_displayTblByInst(kGen2Slot, 1);
    hbaChap_displayTgtToChapByInst(kGen2Slot);
    hbaChap_displayLocalChapsByInst(kGen2Slot, 0);
  });
  for (const char* secret : {"default-bidi-secret", "deleted-secret", "zzzzzzzzzz"}) {
    EXPECT_EQ(all.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(all.err.find(secret), std::string::npos) << secret;
  }
  EXPECT_EQ(hbaChap_displayTbl_CL(31, 0), 113);
}

TEST_F(ChapTargets, SaveWritesMarkedSlotsAndKeepsAFailedOneMarked) {
  host();
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  put(h, 5, "five", "s5");
  put(h, 6, "six", "s6");
  put(h, 7, "seven", "s7");
  add_target(h, 2, 1);
  h->TgtTbl[2].modified = 1;
  // The second slot write fails once.
  IscsiDriver::set_fault(0x11, 1, {.after = 1, .ioctl_errno = 5, .times = 1});
  EXPECT_EQ(hbaChap_saveToFlashByInst(kGen2Slot), 121);
  EXPECT_EQ(h->ChapTbl.ct[5]->modified, 0);
  EXPECT_EQ(h->ChapTbl.ct[6]->modified, 1);
  EXPECT_EQ(h->ChapTbl.ct[7]->modified, 0);
  EXPECT_EQ(h->ChapTbl.modified, 1);
  EXPECT_EQ(hbaChap_checkChanges(kGen2Slot), 1);
  // The targets were still written.
  EXPECT_EQ(h->TgtTbl[2].modified, 0);
  EXPECT_EQ(IscsiSessions::entry(kG0, 2).size(), 512u);
  // The next save writes what is left.
  EXPECT_EQ(hbaChap_saveToFlashByInst(kGen2Slot), 0);
  EXPECT_EQ(h->ChapTbl.modified, 0);
  ASSERT_EQ(hbaChap_LoadTbl(kGen2Slot), 0);
  EXPECT_EQ(name_at(h, 5), "five");
  EXPECT_EQ(name_at(h, 6), "six");
  EXPECT_EQ(name_at(h, 7), "seven");
}

TEST_F(ChapTargets, RemovalUnlinksTargetsAndTheSaveFreesTheSlot) {
  host();
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  store(6, "shared", "s6");
  ASSERT_EQ(hbaChap_LoadTbl(kGen2Slot), 0);
  add_target(h, 2, 2);
  for (int id : {2, 3}) {
    h->TgtTbl[id].dev->DeviceInfo.iSCSIOptions = kTgtChapOn;
    h->TgtTbl[id].dev->CHAPTableIndex = 6;
  }
  EXPECT_EQ(hbaChap_DeleteByInst(kGen2Slot, 8), 120);
  EXPECT_EQ(hbaChap_DeleteByInst(31, 6), 103);
  ASSERT_EQ(hbaChap_DeleteByInst(kGen2Slot, 6), 0);
  for (int id : {2, 3}) {
    EXPECT_EQ(h->TgtTbl[id].dev->DeviceInfo.iSCSIOptions & kTgtChapOn, 0);
    EXPECT_EQ(h->TgtTbl[id].dev->CHAPTableIndex, 6);
    EXPECT_EQ(h->TgtTbl[id].modified, 1);
  }
  // A removed slot is free for the next entry before the save.
  int slot = -1;
  EXPECT_EQ(FindAvailableChap(h->ChapTbl.ct, &slot), 0);
  EXPECT_EQ(slot, 5);
  EXPECT_EQ(hbaChap_saveToFlashByInst(kGen2Slot), 0);
  EXPECT_EQ(h->ChapTbl.ct[6], nullptr);
  EXPECT_EQ(h->ChapTbl.entries, 0);
  ASSERT_EQ(hbaChap_LoadTbl(kGen2Slot), 0);
  EXPECT_EQ(h->ChapTbl.ct[6], nullptr);
}

TEST_F(ChapTargets, EntryNumbersCountLiveEntriesInSlotOrder) {
  host();
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  put(h, 0, "", "b", kChapBidi);
  put(h, 5, "five", "s");
  put(h, 6, "dead", "s");
  h->ChapTbl.ct[6]->deleted = 1;
  put(h, 7, "seven", "s");
  struct Case {
    int number, result, slot;
  };
  for (const Case& c : {Case{1, 1, 0}, Case{2, 1, 5}, Case{3, 1, 7}, Case{4, 0, -1}, Case{0, 0, -1}}) {
    int slot = -1;
    EXPECT_EQ(hbaChap_TranslateEntryToIdx(h, c.number, &slot), c.result) << c.number;
    EXPECT_EQ(slot, c.slot) << c.number;
  }
  // With boot enabled, the entry the primary boot target logs in with warns.
  add_target(h, 3, 1);
  h->TgtTbl[3].dev->DeviceInfo.iSCSIOptions = kTgtChapOn;
  h->TgtTbl[3].dev->CHAPTableIndex = 5;
  h->BootcodeInfo.BootcodeData.FCBootPorts = 1;
  h->BootcodeInfo.BootcodeData.PriID = 0x83;
  int slot = -1;
  EXPECT_EQ(hbaChap_TranslateEntryToIdx(h, 2, &slot), 2);
  EXPECT_EQ(hbaChap_ChapWarning(3), 0);
  EXPECT_EQ(hbaChap_ChapWarning(7), 1);
  h->BootcodeInfo.BootcodeData.FCBootPorts = 0;
  h->BootcodeInfo.BootcodeData.Flags = 0;
  EXPECT_EQ(hbaChap_TranslateEntryToIdx(h, 2, &slot), 1);
}

TEST_F(ChapTargets, ClearReleasesEverySlotWhateverThePortSize) {
  host();
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  put(h, 300, "high", "s");
  // Current port of 128 slots: the slot above its size is still released.
  HBA_setCurrentInstance(0);
  ASSERT_EQ(hbaChap_getMAX_CHAP_ENTRIES(-1), 128);
  hbaChap_clearTbl(&h->ChapTbl);
  EXPECT_EQ(h->ChapTbl.ct[300], nullptr);
  EXPECT_EQ(h->ChapTbl.entries, 0);
  EXPECT_EQ(h->ChapTbl.modified, 0);
}
class ChapValues : public ChapTargets {
 protected:
  void TearDown() override {
    FW_clearParamTbl(ChapParam);
    FW_clearParam(paramTable, kOptChapInHex);
    ChapTargets::TearDown();
  }
  static void hex(bool on) {
    FW_clearParam(paramTable, kOptChapInHex);
    ASSERT_EQ(FW_SetParam(on ? "1" : "0", 0, &paramTable[kOptChapInHex].value), 0);
  }
};

TEST_F(ChapValues, HexadecimalSecretsAreCheckedAndStoredAsBytes) {
  host();
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  hex(true);
  struct Case {
    std::string typed;
    int check;
  };
  for (const Case& c : {Case{"0aFf", 0}, Case{"0x0aff", 100}, Case{"abc", 100}, Case{"zz11", 100},
                        Case{std::string(198, 'a'), 0}, Case{std::string(200, 'a'), 100}}) {
    hbaChap_setSecret(const_cast<char*>(c.typed.c_str()));
    EXPECT_EQ(hbaChap_checkSecret(), c.check) << c.typed;
  }
  hbaChap_setName(const_cast<char*>("hexname"));
  hbaChap_setSecret(const_cast<char*>("00ff"));
  ASSERT_EQ(ParamsToCHAP(ChapParam, 5, kGen2Slot), 0);
  const HBACHAPENTRY* e = h->ChapTbl.ct[5];
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ce.ChapSecretLength, 2);
  EXPECT_EQ(e->ce.ChapSecret[0], 0x00);
  EXPECT_EQ(e->ce.ChapSecret[1], 0xff);
  EXPECT_EQ(name_at(h, 5), "hexname");
  EXPECT_EQ(e->modified, 1);
  EXPECT_EQ(h->ChapTbl.modified, 1);
  EXPECT_EQ(h->ChapTbl.entries, 1);
}

TEST_F(ChapValues, TextSecretsBidiSwitchAndTheKeptSecret) {
  host();
  hbaEntry_t* h = loaded();
  ASSERT_NE(h, nullptr);
  hex(false);
  // The entry holds 100 characters: a longer text secret fails its check
  // rather than being cut to a secret no target would take.
  const std::string tooLong(120, 's');
  hbaChap_setSecret(const_cast<char*>(tooLong.c_str()));
  EXPECT_EQ(hbaChap_checkSecret(), 100);
  FW_clearParamTbl(ChapParam);
  const std::string longSecret(100, 's');
  hbaChap_setName(const_cast<char*>("textname"));
  hbaChap_setSecret(const_cast<char*>(longSecret.c_str()));
  EXPECT_EQ(hbaChap_checkSecret(), 0);
  hbaChap_setBidi(const_cast<char*>("on"));
  ASSERT_EQ(ParamsToCHAP(ChapParam, 6, kGen2Slot), 0);
  HBACHAPENTRY* e = h->ChapTbl.ct[6];
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ce.ChapSecretLength, 100);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->ce.ChapSecret), 100), longSecret);
  EXPECT_EQ(e->ce.Flags, kChapBidi);

  // The prompt shows a placeholder, never the secret; given back, it keeps it.
  char shown[300] = {};
  ASSERT_NE(ChapParam[1].get, nullptr);
  ChapParam[1].get(e, shown);
  EXPECT_STREQ(shown, "[unchanged]");
  FW_clearParamTbl(ChapParam);
  hbaChap_setSecret(shown);
  hbaChap_setBidi(const_cast<char*>("off"));
  ASSERT_EQ(ParamsToCHAP(ChapParam, 6, kGen2Slot), 0);
  EXPECT_EQ(e->ce.ChapSecretLength, 100);
  EXPECT_EQ(e->ce.ChapSecret[0], 's');
  EXPECT_EQ(e->ce.Flags, kChapLocal);

  // The bounded copy: never past the buffer, the record or the length.
  char small[8];
  EXPECT_EQ(hbaChap_getSecret(e, small, sizeof small), 7);
  EXPECT_STREQ(small, "sssssss");
  e->ce.ChapSecretLength = 200;
  char big[256];
  EXPECT_EQ(hbaChap_getSecret(e, big, sizeof big), 100);
  EXPECT_EQ(ParamsToCHAP(ChapParam, 6, 31), 103);
}

// ---- The port save ------------------------------------------------------------

class TargetPortSave : public ChapTargets {
 protected:
  // Targets in the adapter, each with a session, and the port loaded.
  hbaEntry_t* with_targets(const std::vector<int>& ids, std::uint16_t link = 0xFFFF, std::uint32_t state = 4) {
    host();
    for (int id : ids)
      IscsiSessions::set_entry(kG0, static_cast<std::uint32_t>(id),
                               DdbEntry()
                                   .address("10.0.0." + std::to_string(id))
                                   .name("iqn.t" + std::to_string(id))
                                   .link(link)
                                   .port(3260)
                                   .bytes(),
                               state);
    return loaded();
  }
  struct Logout {
    int target;
    int options;
    std::uint32_t param;
  };
  static std::vector<Logout> logouts() {
    std::vector<Logout> out;
    for (const auto& l : IscsiSessions::logouts(kG0)) {
      std::uint32_t param = 0;
      std::memcpy(&param, l.data() + 8, 4);
      out.push_back({l[0] | (l[1] << 8), l[4] | (l[5] << 8), param});
    }
    return out;
  }
  static std::string ram_name(int id) {
    const auto e = IscsiSessions::entry(kG0, static_cast<std::uint32_t>(id));
    if (e.empty()) return "<none>";
    // The firmware's record keeps the name at 192.
    return std::string(reinterpret_cast<const char*>(e.data() + 192), strnlen(reinterpret_cast<const char*>(e.data() + 192), 224));
  }
  static std::uint32_t flash_ddb_address(int id) { return 0x8E180000u + static_cast<std::uint32_t>(id) * 0x200u; }
};

TEST_F(TargetPortSave, DeletedEntryIsLoggedOutThenWrittenAway) {
  hbaEntry_t* h = with_targets({3, 4});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(HBATGT_ReIndexTgt(kGen2Slot, 8, -1, 2), 100);  // no entry there
  ASSERT_EQ(HBATGT_ReIndexTgt(kGen2Slot, 3, -1, 2), 0);
  EXPECT_EQ(h->TgtTbl[3].dev->DeviceState, 0u);
  EXPECT_EQ(h->TgtTbl[3].logout, 1);
  EXPECT_EQ(hbaTgt_checkChanges(kGen2Slot), 1);
  const auto settles = IscsiDriver::calls(0x10, 1);
  EXPECT_EQ(hbaTgt_saveToFlashByInst(kGen2Slot) , hbaTgtDisco_saveSendTargets(h));
  const auto lo = logouts();
  ASSERT_EQ(lo.size(), 1u);
  EXPECT_EQ(lo[0].target, 3);
  EXPECT_EQ(lo[0].param, 0xFFFFu);
  EXPECT_EQ(h->TgtTbl[3].modified, 0);
  EXPECT_EQ(h->TgtTbl[4].modified, 0);
  // Only the logout waits; the delete write has nothing to settle. The
  // logout's checks stop at the first settled state.
  EXPECT_LT(IscsiDriver::calls(0x10, 1) - settles, 10u);
  ASSERT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
  EXPECT_EQ(h->TgtTbl[3].dev, nullptr);
  ASSERT_NE(h->TgtTbl[4].dev, nullptr);
}

TEST_F(TargetPortSave, MovedEntryLogsOutWithItsNewIdAndIsWrittenThere) {
  hbaEntry_t* h = with_targets({9});
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(HBATGT_ReIndexTgt(kGen2Slot, 9, -1, 1), 0);
  EXPECT_NE(h->TgtTbl[9].ActionFlags & 0x200, 0u);
  EXPECT_EQ(h->TgtTbl[9].newTgtId, 2);
  ASSERT_NE(h->TgtTbl[2].dev, nullptr);
  EXPECT_EQ(h->TgtTbl[2].dev->TargetID, 2u);
  EXPECT_EQ(h->TgtTbl[2].dev->DDBLink, 0xFFFF);
  EXPECT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kGen2Slot), 0);
  bool moved_logout = false;
  for (const Logout& l : logouts())
    if (l.target == 9) {
      moved_logout = true;
      // The new ID rides with the logout only for a moved entry.
      EXPECT_EQ(l.param, 2u);
    }
  EXPECT_TRUE(moved_logout);
  EXPECT_EQ(ram_name(2), "iqn.t9");
}

TEST_F(TargetPortSave, FlashOnlyEntryIsNeitherLoggedOutNorLetThroughAPortLogout) {
  hbaEntry_t* h = with_targets({4});
  ASSERT_NE(h, nullptr);
  h->TgtTbl[4].ActionFlags = 0x100;
  h->TgtTbl[4].modified = 1;
  h->TgtTbl[4].logout = 1;
  int n = -1;
  EXPECT_EQ(hbaTgt_countLoggedTargetEntries(h, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(hbaTgt_logoutTgtsByHBA(h, h->device), 143);
  const auto writes = IscsiDriver::calls(0x11, 1);
  EXPECT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kGen2Slot), 0);
  EXPECT_TRUE(logouts().empty());
  EXPECT_EQ(h->TgtTbl[4].modified, 0);
  EXPECT_GT(IscsiDriver::calls(0x11, 1), writes);
}

// A flash-only save of an entry kept in RAM only has nothing to write: the
// save goes through and the entry is no longer pending.
TEST_F(TargetPortSave, AFlashOnlySaveOfARamOnlyEntryWritesNothingAndIsDone) {
  hbaEntry_t* h = with_targets({4});
  ASSERT_NE(h, nullptr);
  h->TgtTbl[4].ActionFlags = 0x100;
  h->TgtTbl[4].modified = 1;
  h->TgtTbl[4].dev->SetDDBRAMOnlyFlag = 1;
  IscsiDriver::clear_requests();
  EXPECT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kGen2Slot), 0);
  EXPECT_EQ(h->TgtTbl[4].modified, 0);
  for (const auto& r : IscsiDriver::requests())
    EXPECT_FALSE(r.request == 0x11 && ((r.address >> 24) == 0x8E || (r.address >> 24) == 0x8A)) << std::hex << r.address;
}

TEST_F(TargetPortSave, AFailedWriteIsReportedAlthoughALaterOneSucceeds) {
  hbaEntry_t* h = with_targets({3, 4});
  ASSERT_NE(h, nullptr);
  h->TgtTbl[3].modified = 1;
  h->TgtTbl[4].modified = 1;
  h->BootcodeInfo.modified = 1;
  IscsiDriver::set_fault(0x11, 1, {.ioctl_errno = 5, .address = flash_ddb_address(3)});
  EXPECT_EQ(hbaTgt_saveToFlashByInst(kGen2Slot), 122);
  EXPECT_EQ(h->TgtTbl[3].modified, 1);
  EXPECT_EQ(h->TgtTbl[4].modified, 0);
  // The boot settings wait for a save whose targets went through.
  EXPECT_EQ(h->BootcodeInfo.modified, 1);
}

TEST_F(TargetPortSave, AFailedChapSaveEndsThePortSaveBeforeTheRest) {
  hbaEntry_t* h = with_targets({3});
  ASSERT_NE(h, nullptr);
  put(h, 5, "five", "s5");
  h->BootcodeInfo.modified = 1;
  IscsiDriver::set_fault(0x11, 1, {.ioctl_errno = 5, .times = 1});
  EXPECT_EQ(hbaTgt_saveToFlashByInst(kGen2Slot), 121);
  EXPECT_EQ(h->BootcodeInfo.modified, 1);
  EXPECT_EQ(h->ChapTbl.ct[5]->modified, 1);
  EXPECT_EQ(hbaTgt_saveToFlashByInst(31), 103);
}

// The target set of an import replaces the port's targets: the old ones are
// logged out and written away at once, the file's ones wait in memory for
// the port save, and a slot the file leaves empty ends empty.
TEST_F(TargetPortSave, ImportedTargetSetReplacesThePortsTargets) {
  struct Case {
    const char* what;
    std::vector<int> source;  // IDs the file's record holds
  } cases[] = {
      {"one old ID taken over, one new", {3, 7}},
      {"an empty record", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiSessions::reset();
    hbaEntry_t* h = with_targets({3, 4});
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->TgtTbl[3].dev, nullptr);
    ASSERT_NE(h->TgtTbl[4].dev, nullptr);
    ASSERT_NE(h->TgtTbl[4].CurrentIPInfo, nullptr);
    // A LUN table the reload gave the old entry goes with it.
    h->TgtTbl[4].LunTbl = static_cast<HBATgtLunEntry_t*>(tcix_CoreZMalloc(sizeof(HBATgtLunEntry_t)));
    h->TgtTbl[4].NumberOfLuns = 1;

    std::vector<HBATgtEntry_t> from(kTgtSlots);
    std::vector<DEVICEENTRYISCSI> records(c.source.size());
    hbaEntry_t src{};
    src.TgtTbl = from.data();
    for (std::size_t k = 0; k < c.source.size(); ++k) {
      DEVICEENTRYISCSI& d = records[k];
      const int id = c.source[k];
      d.TargetID = static_cast<std::uint32_t>(id);
      d.DeviceState = 4;
      d.DDBLink = 0xFFFF;
      std::snprintf(reinterpret_cast<char*>(d.EntryInfo.iSCSIName), 256, "iqn.imported%d", id);
      d.EntryInfo.IPAddr.IPAddress[0] = 10;
      d.EntryInfo.IPAddr.IPAddress[3] = static_cast<std::uint8_t>(100 + id);
      d.DeviceInfo.portNumber = 3260;
      from[static_cast<std::size_t>(id)].dev = &d;
    }
    IscsiDriver::clear_requests();
    int rc = -1;
    output_of([&] { rc = hbaImport_setTargetSettings(h, &src, nullptr); });
    EXPECT_EQ(rc, 0);

    // The old targets were logged out, and only they.
    std::vector<int> out;
    for (const Logout& l : logouts()) out.push_back(l.target);
    EXPECT_EQ(out, (std::vector<int>{3, 4}));
    // Each was written with no session, which takes it off the adapter.
    std::vector<std::uint32_t> flash;
    for (const auto& r : IscsiDriver::requests())
      if (r.request == 0x11 && (r.address >> 24) == 0x8E) flash.push_back(r.address);
    EXPECT_EQ(flash, (std::vector<std::uint32_t>{flash_ddb_address(3), flash_ddb_address(4)}));
    EXPECT_EQ(IscsiSessions::state(kG0, 3), 0u);
    EXPECT_EQ(IscsiSessions::state(kG0, 4), 0u);

    // The file's targets wait in memory, marked for the port save.
    for (int id = 0; id < kTgtSlots; ++id) {
      const HBATgtEntry_t& e = h->TgtTbl[id];
      const bool imported = std::find(c.source.begin(), c.source.end(), id) != c.source.end();
      ASSERT_EQ(e.dev != nullptr, imported) << id;
      EXPECT_EQ(e.modified, imported ? 1 : 0) << id;
      EXPECT_EQ(e.logout, 0) << id;
      EXPECT_EQ(e.LunTbl, nullptr) << id;
      // The old sessions' addresses went with them.
      EXPECT_EQ(e.CurrentIPInfo, nullptr) << id;
      if (imported) EXPECT_STREQ(reinterpret_cast<const char*>(e.dev->EntryInfo.iSCSIName),
                                 ("iqn.imported" + std::to_string(id)).c_str());
    }

    // The port save writes them; the adapter then holds the file's targets.
    IscsiSessions::set_login(kG0, true);
    EXPECT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kGen2Slot), 0);
    EXPECT_EQ(logouts().size(), 2 + c.source.size());
    ASSERT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
    for (int id : {3, 4, 7}) {
      const bool imported = std::find(c.source.begin(), c.source.end(), id) != c.source.end();
      EXPECT_EQ(h->TgtTbl[id].dev != nullptr, imported) << id;
      if (imported) EXPECT_EQ(ram_name(id), "iqn.imported" + std::to_string(id));
    }
    HBA_cleanHBATable();
  }
}

TEST_F(TargetPortSave, EachChangedEntryCostsOneLogoutAndOneWrite) {
  std::vector<int> ids;
  for (int id = 2; id < 22; ++id) ids.push_back(id);
  hbaEntry_t* h = with_targets(ids);
  ASSERT_NE(h, nullptr);
  for (int id : ids) h->TgtTbl[id].modified = 1;
  // Sessions come back at once, so each write settles at its first check.
  IscsiSessions::set_login(kG0, true);
  IscsiDriver::clear_requests();
  EXPECT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kGen2Slot), 0);
  std::size_t writes = 0;
  for (const auto& r : IscsiDriver::requests()) writes += r.request == 0x11 && (r.address >> 24) == 0x8E ? 1 : 0;
  EXPECT_EQ(writes, ids.size());
  EXPECT_EQ(logouts().size(), ids.size());
}

TEST_F(TargetPortSave, DisableAndEnableFollowTheSessionState) {
  hbaEntry_t* h = with_targets({3, 4});
  ASSERT_NE(h, nullptr);
  std::string out = output_of([] { EXPECT_EQ(hbaTgt_logoutTgtByInstance(kGen2Slot, 3), 0); });
  EXPECT_NE(out.find("Target disable complete.\n"), std::string::npos) << out;
  // The first logout is the disable (the driver's option 2); the write of
  // the disabled entry may log out again on its own.
  ASSERT_FALSE(logouts().empty());
  EXPECT_EQ(logouts().front().target, 3);
  EXPECT_EQ(logouts().front().options, 2);
  const auto ram = IscsiSessions::entry(kG0, 3);
  ASSERT_EQ(ram.size(), 512u);
  EXPECT_NE(ram[0] & 0x8, 0);
  ASSERT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
  ASSERT_NE(h->TgtTbl[3].dev, nullptr);
  EXPECT_EQ(h->TgtTbl[3].dev->DeviceState, 1u);

  out = output_of([] { EXPECT_EQ(hbaTgt_logoutTgtByInstance(kGen2Slot, 3), -1); });
  EXPECT_NE(out.find("Target is not in enabled state.\n"), std::string::npos) << out;
  out = output_of([] { EXPECT_EQ(hbaTgt_enableTgtByInstance(kGen2Slot, 4), -1); });
  EXPECT_NE(out.find("Target is not in disabled stated.\n"), std::string::npos) << out;
  out = output_of([] { EXPECT_EQ(hbaTgt_enableTgtByInstance(kGen2Slot, 3), 0); });
  EXPECT_NE(out.find("Target enable complete.\n"), std::string::npos) << out;
  EXPECT_EQ(IscsiSessions::entry(kG0, 3)[0] & 0x8, 0);

  out = output_of([] { EXPECT_EQ(hbaTgt_enableTgtByInstance(kGen2Slot, 9), 100); });
  EXPECT_NE(out.find("Invalid Target.\n"), std::string::npos);
  out = output_of([] { EXPECT_EQ(hbaTgt_enableTgtByInstance(31, 3), 103); });
  EXPECT_NE(out.find("Invalid HBA.\n"), std::string::npos);
}

TEST_F(TargetPortSave, TheMenuSaveReportsTheSavesOwnResult) {
  hbaEntry_t* h = with_targets({3});
  ASSERT_NE(h, nullptr);
  h->TgtTbl[3].modified = 1;
  IscsiDriver::set_fault(0x11, 1, {.ioctl_errno = 5, .address = flash_ddb_address(3)});
  const std::string out = output_of([] { EXPECT_EQ(hbaTgt_saveToFlash(), 122); });
  EXPECT_EQ(out.find("Save Target/CHAP complete"), std::string::npos) << out;
}

TEST_F(TargetPortSave, BindingKeepsADiscoveredTargetsIdAndMovesAnyOther) {
  hbaEntry_t* h = with_targets({6}, 0xFFFD, 3);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(tcix::tgt_dynamic(h->TgtTbl[6]));
  ASSERT_EQ(HBATGT_ReIndexTgt(kGen2Slot, 6, 6, 1), 0);
  EXPECT_EQ(h->TgtTbl[6].dev->DDBLink, 0xFFFF);
  EXPECT_EQ(h->TgtTbl[6].ActionFlags & 0x200, 0u);
  EXPECT_EQ(h->TgtTbl[2].dev, nullptr);
}

TEST_F(TargetPortSave, RemovingAllSparesTheBootTargetsAndSaysSo) {
  hbaEntry_t* h = with_targets({2, 3});
  ASSERT_NE(h, nullptr);
  h->BootcodeInfo.BootcodeData.FCBootPorts = 1;  // boot enabled, target 3 the primary, no secondary set
  h->BootcodeInfo.BootcodeData.PriID = 0x83;
  std::string out = output_of([] { EXPECT_EQ(HBATGT_RemoveAllTgts(kGen2Slot), 0); });
  // An ID without a target is not named, the unset secondary's ID 0 included.
  EXPECT_EQ(out.find("Could not Unbind target 0\n"), std::string::npos) << out;
  std::size_t named = 0;
  for (std::size_t at = out.find("Could not Unbind target"); at != std::string::npos;
       at = out.find("Could not Unbind target", at + 1))
    ++named;
  EXPECT_EQ(named, 1u) << out;
  EXPECT_NE(out.find("Could not Unbind target 3\n"), std::string::npos);
  EXPECT_EQ(out.find("Could not Unbind target 2\n"), std::string::npos);
  EXPECT_EQ(h->TgtTbl[2].dev->DeviceState, 0u);
  EXPECT_EQ(h->TgtTbl[3].dev->DeviceState, 4u);
}
// ---- Adding targets from the command line ------------------------------------

class TargetAdd : public TargetPortSave {
 protected:
  void TearDown() override {
    FW_clearParamTbl(TgtParam);
    FW_clearParam(paramTable, kOptIP);
    TargetPortSave::TearDown();
  }
  // The values the add-target command stores before its call.
  static void typed(const char* address, const char* name) {
    FW_clearParam(paramTable, kOptIP);
    ASSERT_EQ(FW_SetParam(address, 1, &paramTable[kOptIP].value), 0);
    tgt_setTGTIPADD(const_cast<char*>(address));
    ASSERT_EQ(tgt_setTGTINAME(const_cast<char*>(name)), 0);
  }
  static void port_address(hbaEntry_t* h, std::uint8_t last) {
    ASSERT_NE(h->IFW, nullptr);
    std::uint8_t* a = h->IFW->IFW_image.IPAddr.IPAddress;
    a[0] = 10, a[1] = 0, a[2] = 0, a[3] = last;
  }
};

TEST_F(TargetAdd, TheFirstTargetOfAnEmptyPortGetsIdTwo) {
  hbaEntry_t* h = with_targets({});
  ASSERT_NE(h, nullptr);
  port_address(h, 1);
  typed("10.0.0.60", "iqn.new");
  ASSERT_EQ(HBATGT_addTarget(0), 0);
  ASSERT_NE(h->TgtTbl[2].dev, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(h->TgtTbl[2].dev->EntryInfo.iSCSIName), "iqn.new");
  EXPECT_EQ(h->TgtTbl[2].dev->TargetID, 2u);
  EXPECT_EQ(h->TgtTbl[2].dev->DDBLink, 0xFFFF);
  EXPECT_EQ(h->TgtTbl[2].modified, 1);
  EXPECT_EQ(TgtParam[TGTP_iSCSI_Name].value, nullptr);  // values cleared after use
  EXPECT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kGen2Slot), 0);
  EXPECT_EQ(ram_name(2), "iqn.new");
}

TEST_F(TargetAdd, RefusalsLeaveNoEntryBehind) {
  hbaEntry_t* h = with_targets({3});
  ASSERT_NE(h, nullptr);
  // An IPv4 target needs the port's own address first.
  port_address(h, 0);
  h->IFW->IFW_image.IPAddr.IPAddress[0] = 0;
  typed("10.0.0.61", "iqn.fresh");
  const std::string out = output_of([] { EXPECT_EQ(HBATGT_addTarget(0), 100); });
  EXPECT_NE(out.find("IP settings must be configured prior to adding a target.\n"), std::string::npos) << out;
  EXPECT_EQ(h->TgtTbl[2].dev, nullptr);

  // The name of a target in use, blanks around it or not.
  port_address(h, 1);
  typed("10.0.0.62", "  iqn.t3 ");
  const std::string dup = output_of([] { EXPECT_EQ(HBATGT_addTarget(0), 100); });
  EXPECT_NE(dup.find("ALREADY exists.\n"), std::string::npos) << dup;
  EXPECT_EQ(h->TgtTbl[2].dev, nullptr);
  EXPECT_EQ(h->TgtTbl[2].modified, 0);
  // Listing and saving after the refusal touch no freed block (ASan).
  output_of([] { HBATGT_displayTgts(); });
  EXPECT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kGen2Slot), 0);

  // An address that is neither form.
  typed("10.0.0", "iqn.other");
  EXPECT_EQ(HBATGT_addTarget(0), 100);
  EXPECT_EQ(h->TgtTbl[2].dev, nullptr);
}

// A deletion waiting for the save keeps its ID while an addition looks for
// one: a refused addition leaves it to the save, an accepted one takes the
// ID only after the old session was logged out.
TEST_F(TargetAdd, ADeletionWaitingAtTheFreeIdOutlivesARefusedAddition) {
  hbaEntry_t* h = with_targets({2, 3});
  ASSERT_NE(h, nullptr);
  port_address(h, 1);
  ASSERT_EQ(HBATGT_ReIndexTgt(kGen2Slot, 2, -1, 2), 0);
  typed("10.0.0.62", "iqn.t3");
  output_of([] { EXPECT_EQ(HBATGT_addTarget(0), 100); });
  ASSERT_NE(h->TgtTbl[2].dev, nullptr);
  EXPECT_EQ(h->TgtTbl[2].dev->DeviceState, 0u);
  EXPECT_EQ(h->TgtTbl[2].modified, 1);
  EXPECT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kGen2Slot), 0);
  ASSERT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
  EXPECT_EQ(h->TgtTbl[2].dev, nullptr);
  EXPECT_NE(h->TgtTbl[3].dev, nullptr);

  ASSERT_EQ(HBATGT_ReIndexTgt(kGen2Slot, 3, -1, 2), 0);
  typed("10.0.0.63", "iqn.new");
  ASSERT_EQ(HBATGT_addTarget(0), 0);
  // ID 2 is empty now, so the addition goes there and 3 stays deleted.
  EXPECT_EQ(h->TgtTbl[3].dev->DeviceState, 0u);
  EXPECT_EQ(h->TgtTbl[3].modified, 1);
  EXPECT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kGen2Slot), 0);
  EXPECT_EQ(ram_name(2), "iqn.new");
  ASSERT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
  EXPECT_EQ(h->TgtTbl[3].dev, nullptr);
}

TEST_F(TargetAdd, AFirstGenerationPortHasNoIdAfterSixtyTwoTargets) {
  host();
  hbaEntry_t* h = loaded(0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(tcix::tgt_persistent_limit(0), 64);
  port_address(h, 1);
  for (int id = 2; id < 64; ++id)
    if (h->TgtTbl[id].dev == nullptr) add_target(h, id, 1);
  typed("10.0.0.63", "iqn.one-too-many");
  EXPECT_EQ(HBATGT_addTarget(0), 111);
  EXPECT_EQ(h->TgtTbl[64].dev, nullptr);
}

// ---- The target menu's exit --------------------------------------------------

class TargetMenuExit : public TargetPortSave {
 protected:
  // Writes into flash (Set Data of type 0x8E); reloads read only.
  static std::size_t flash_writes() {
    std::size_t n = 0;
    for (const auto& r : IscsiDriver::requests()) n += r.request == 0x11 && (r.address >> 24) == 0x8E ? 1 : 0;
    return n;
  }
};

TEST_F(TargetMenuExit, TheAnswerDecidesWhatHappensToPendingChanges) {
  struct Case {
    std::string typed;
    bool saved;     // written to the adapter
    bool pending;   // still marked in memory afterwards
    bool refused;   // "Invalid input." said
  };
  // An answer longer than the question takes is refused, not read as the
  // empty answer (yes) nor dropped without a word.
  for (const Case& c : {Case{"NO\n", false, true, false}, Case{"r\n", false, false, false},
                        Case{"", false, true, false}, Case{"\n", true, false, false},
                        Case{std::string(200, 'Y') + "\n", false, true, true}}) {
    SCOPED_TRACE(c.typed.substr(0, 8));
    IscsiSessions::reset();
    hbaEntry_t* h = with_targets({3});
    ASSERT_NE(h, nullptr);
    h->TgtTbl[3].dev->DeviceInfo.portNumber = 3270;
    h->TgtTbl[3].modified = 1;
    const auto writes = flash_writes();
    hbaTgtTbl.active = 1;
    {
      zvtest::ScriptedConsole console(c.typed);
      testing::internal::CaptureStderr();
      EXPECT_EQ(HBATGT_ExitMenu(), 0);
      const std::string errors = testing::internal::GetCapturedStderr();
      EXPECT_NE(console.output().find("Would you like to save the target changes, not save changes, or refresh"),
                std::string::npos);
      EXPECT_EQ((console.output() + errors).find("Invalid input.\n") != std::string::npos, c.refused);
    }
    EXPECT_EQ(hbaTgtTbl.active, 0);
    h = HBA_getHBA(kGen2Slot);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(flash_writes() > writes, c.saved);
    EXPECT_EQ(hbaTgt_checkChanges(kGen2Slot) == 1, c.pending);
    HBA_cleanHBATable();
  }
  // Nothing pending: no question.
  hbaEntry_t* h = with_targets({3});
  ASSERT_NE(h, nullptr);
  zvtest::ScriptedConsole console("");
  EXPECT_EQ(HBATGT_ExitMenu(), 0);
  EXPECT_EQ(console.output().find("pending target changes"), std::string::npos);
}

// Both roads to a port in one process: the low-level library serves the
// second-generation board's first port; it does not serve the second, which
// the device library reaches through the driver's node.
class DisableByRoad : public ChapTargets {
 protected:
  void SetUp() override {
    ChapTargets::SetUp();
    zv::set_clock(&clock_);
    fx::HostDescription h;
    h.add(gen2("ZVG0000003", 0, 1, 0x0801, [](int k, fx::Function& f) {
      if (k == 1) f.set("ild_served", false);
    }));
    use(h);
    for (const std::string& fn : {kG0, kG1})
      for (int id : {3, 4})
        IscsiSessions::set_entry(fn, static_cast<std::uint32_t>(id),
                                 DdbEntry()
                                     .address("10.0.0." + std::to_string(id))
                                     .name("iqn.t" + std::to_string(id))
                                     .port(3260)
                                     .bytes(),
                                 4);
    // The library is found in the installation directory and asked for.
    ASSERT_TRUE(library_asked::ask(dir_.file("exe"), "0x00000004"));
    ASSERT_EQ(load(), 0);
  }
  void TearDown() override {
    library_asked::leave();
    zv::set_clock(nullptr);
    ChapTargets::TearDown();
  }
  static tcix_trace_cfg_t& cfg() { return library_asked::cfg(); }
  // The option words of the port's logouts, in order (2: the disable's own).
  static std::vector<int> logout_options(const std::string& fn) {
    std::vector<int> out;
    for (const auto& l : IscsiSessions::logouts(fn)) out.push_back(l[4] | l[5] << 8);
    return out;
  }
  const std::string kG1 = "ZVG0000003/1";
  zvtest::PauseClock clock_;
};

// A driver reached by ext-ioctl gets the logout first and then the disabled
// entry (whose write logs out once more); through the library the disabled
// entry is written first, so the session cannot come back, and the disable's
// logout follows. Either way the entry ends disabled after a one-second wait.
TEST_F(DisableByRoad, TheDriverTypeOrdersTheLogoutAndTheWrite) {
  ASSERT_EQ(HBA_getHBA(0)->DriverInfo.LibraryMode, 1u);
  ASSERT_EQ(HBA_getHBA(1)->DriverInfo.LibraryMode, 0u);
  struct Case {
    const char* what;
    int slot;
    std::string fn;
    std::vector<int> options;
  } cases[] = {
      {"through the driver's node", 1, kG1, {2, 4}},
      {"through the low-level library", 0, kG0, {4, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock_.slept_ms = 0;
    std::string out = output_of([&] { EXPECT_EQ(hbaTgt_logoutTgtByInstance(c.slot, 3), 0); });
    EXPECT_NE(out.find("Target disable complete.\n"), std::string::npos) << out;
    EXPECT_EQ(logout_options(c.fn), c.options);
    EXPECT_NE(IscsiSessions::entry(c.fn, 3)[0] & 0x8, 0);
    EXPECT_GE(clock_.slept_ms, 1000u);
  }
  // A driver type the engine does not know: refused, nothing sent.
  HBA_getHBA(1)->DriverInfo.LibraryMode = 2;
  const std::size_t before = IscsiSessions::logouts(kG1).size();
  std::string out = output_of([] { EXPECT_EQ(hbaTgt_logoutTgtByInstance(1, 4), -1); });
  EXPECT_EQ(out.find("Target disable complete."), std::string::npos) << out;
  EXPECT_EQ(IscsiSessions::logouts(kG1).size(), before);
  EXPECT_EQ(IscsiSessions::entry(kG1, 4)[0] & 0x8, 0);
}

// The entry a disable writes is dumped at the memory-dump level only.
TEST_F(DisableByRoad, TheWrittenEntryIsDumpedAtTheDumpLevel) {
  tcix_trace_cfg_t& c = cfg();
  c.buffered.value = 1;
  for (int level : {TCIX_LVL_TRACE, TCIX_LVL_MEMORY}) {
    SCOPED_TRACE(level);
    c.trace_level.value = level;
    const int id = level == TCIX_LVL_TRACE ? 3 : 4;
    const std::string out = output_of([&] { EXPECT_EQ(hbaTgt_logoutTgtByInstance(1, id), 0); });
    const bool dumped = level == TCIX_LVL_MEMORY;
    EXPECT_EQ(out.find("Dump after call SDSetDDBEntry") != std::string::npos, dumped) << out;
    EXPECT_EQ(out.find("target Id: 0x4 (4)") != std::string::npos, dumped) << out;
  }
}

}  // namespace chaptgt
