// A port's target table loaded from the simulated adapter: the entries in
// use, the current-IP records, the iSNS-discovered targets merged in with
// their duplicate and session-ID rules, and the LUN lists behind the targets
// as the main library's inventory loads them.
#include <cstring>
#include <string>
#include <vector>

#include "port_table_fixture.h"
#include "targets/tgt_ops.h"
#include "zvsim/iscsi_blocks.h"

namespace {

using namespace porttabletest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;
using zvsim::fixtures::DdbEntry;

const std::string kG0 = "ZVG0000003/0";
constexpr int kGen2Slot = 2;  // after the older board's two ports

std::vector<std::uint8_t> ddb(const std::string& addr, const std::string& name, std::uint16_t link = 0xFFFF) {
  return DdbEntry().address(addr).name(name).link(link).port(3260).bytes();
}

IscsiSessions::IsnsTextTarget isns(const std::string& name, std::vector<std::uint8_t> last_octets) {
  IscsiSessions::IsnsTextTarget t;
  t.name = name;
  t.alias = "al-" + name;
  for (std::uint8_t o : last_octets) t.portals.push_back({{10, 1, 0, o}, 3260});
  return t;
}

class TargetLoad : public PortTable {
 protected:
  void host() {
    fx::HostDescription h;
    h.add(older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1)).add(gen2("ZVG0000003", 4, 5));
    use(h);
    // The second-generation port carries an address control block.
    IscsiSessions::set_acb(kG0, std::vector<std::uint8_t>(768, 0));
  }
  hbaEntry_t* loaded(int slot) {
    EXPECT_EQ(load(), 0);
    hbaEntry_t* h = HBA_getHBA(slot);
    EXPECT_NE(h, nullptr);
    return h;
  }
  static int present(const hbaEntry_t* h) {
    int n = 0;
    for (int i = 0; i < kTgtSlots; ++i) n += h->TgtTbl[i].dev != nullptr ? 1 : 0;
    return n;
  }
};

TEST_F(TargetLoad, EntriesInUseAreCopiedWithTheirCurrentAddress) {
  host();
  IscsiSessions::set_entry(kG0, 0, ddb("10.0.0.1", "iqn.t0"), 4);
  IscsiSessions::set_entry(kG0, 5, ddb("10.0.0.5", "iqn.t5", 0xFFFD), 3);
  hbaEntry_t* h = loaded(kGen2Slot);
  ASSERT_EQ(h->hbaModel, 0x8242u);
  ASSERT_NE(h->TgtTbl, nullptr);
  EXPECT_EQ(present(h), 2);
  const HBATgtEntry_t& t0 = h->TgtTbl[0];
  ASSERT_NE(t0.dev, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(t0.dev->EntryInfo.iSCSIName), "iqn.t0");
  EXPECT_EQ(t0.dev->DeviceState, 4u);
  ASSERT_NE(t0.CurrentIPInfo, nullptr);
  ASSERT_NE(h->TgtTbl[5].dev, nullptr);
  EXPECT_EQ(h->TgtTbl[5].dev->DDBLink, 0xFFFD);
  EXPECT_STREQ(HBATGT_stateText(h->TgtTbl[5].dev), "Not Saved");
  // A reload clears what an edit left and loads afresh.
  h->TgtTbl[0].modified = 1;
  EXPECT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
  EXPECT_EQ(h->TgtTbl[0].modified, 0);
  EXPECT_EQ(present(h), 2);
  EXPECT_EQ(HBA_LoadDDBs(31, 'r'), 103);
}

TEST_F(TargetLoad, CurrentAddressSubCodeUnknownToTheFirmwareIsNoFailure) {
  host();
  IscsiSessions::set_entry(kG0, 0, ddb("10.0.0.1", "iqn.t0"), 4);
  hbaEntry_t* h = loaded(kGen2Slot);
  ASSERT_NE(h->IFW, nullptr);
  ASSERT_EQ(h->IFW->acbSupported, 1);
  // Query sub-code 10 (the current address) answered "bad sub-code".
  IscsiDriver::set_fault(0x00, 10, {.status = 12});
  EXPECT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
  EXPECT_NE(h->TgtTbl[0].CurrentIPInfo, nullptr);
  // Any other failure of it is the load's status.
  IscsiDriver::set_fault(0x00, 10, {.status = 6});
  EXPECT_NE(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
  EXPECT_NE(h->TgtTbl[0].dev, nullptr);
}

TEST_F(TargetLoad, TheWalkStopsOnceEveryValidEntryIsFound) {
  host();
  hbaEntry_t* h = loaded(kGen2Slot);
  // Each entry read is one mailbox write (request 0x10), besides the port's other mailbox commands.
  auto entry_reads = [] {
    std::size_t n = 0;
    for (const auto& r : IscsiDriver::requests()) n += r.request == 0x10 ? 1 : 0;
    return n;
  };
  IscsiDriver::clear_requests();
  EXPECT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
  EXPECT_EQ(present(h), 0);
  const std::size_t none = entry_reads();  // no valid entries: index 0 and no further
  IscsiSessions::set_entry(kG0, 40, ddb("10.0.0.9", "iqn.t40"), 4);
  IscsiDriver::clear_requests();
  EXPECT_EQ(HBA_LoadDDBs(kGen2Slot, 'r'), 0);
  EXPECT_EQ(present(h), 1);
  EXPECT_EQ(entry_reads() - none, 40u) << "indexes 1 to 40 more, none after";
  // A DDB whose session state is 0 is read but not loaded.
  IscsiSessions::set_entry(kG0, 40, ddb("10.0.0.9", "iqn.t40"), 0);
  HBA_LoadDDBs(kGen2Slot, 'r');
  EXPECT_EQ(present(h), 0);
}

TEST_F(TargetLoad, IsnsTargetsMergeAsUnsavedEntriesWithUniqueSessionIds) {
  host();
  // A DDB the server also reports: same name and address, not added again.
  IscsiSessions::set_entry(kG0, 0, ddb("10.1.0.1", "iqn.same"), 4);
  std::vector<std::uint8_t> nine(9);
  for (int i = 0; i < 9; ++i) nine[i] = static_cast<std::uint8_t>(20 + i);
  IscsiSessions::set_isns_texts(kG0, {IscsiSessions::isns_query_answer(isns("iqn.same", {1})),
                                      IscsiSessions::isns_query_answer(isns("iqn.multi", nine))});
  std::string out;
  ASSERT_EQ(load(&out), 0);
  hbaEntry_t* h = HBA_getHBA(kGen2Slot);
  ASSERT_NE(h, nullptr);
  std::vector<const DEVICEENTRYISCSI*> multi;
  int same = 0;
  for (int i = 0; i < kTgtSlots; ++i) {
    const DEVICEENTRYISCSI* d = h->TgtTbl[i].dev;
    if (d == nullptr) continue;
    const std::string name = reinterpret_cast<const char*>(d->EntryInfo.iSCSIName);
    if (name == "iqn.same") ++same;
    if (name != "iqn.multi") continue;
    multi.push_back(d);
    EXPECT_EQ(d->DDBLink, 0xFFFD);
    EXPECT_EQ(d->DeviceState, 3u);
    EXPECT_EQ(d->TargetID, static_cast<std::uint32_t>(i));
    EXPECT_GE(i, 2) << "IDs 0 and 1 are never given out";
    EXPECT_EQ(h->TgtTbl[i].CurrentIPInfo, nullptr);
  }
  EXPECT_EQ(same, 1);
  // Eight portals fit the eight session-ID variants; the ninth is dropped.
  ASSERT_EQ(multi.size(), 8u);
  std::vector<int> top;
  for (const DEVICEENTRYISCSI* d : multi) top.push_back(d->InitiatorSessID[3] >> 5);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_NE(out.find("There are too many iSNS discovered target portals for:\niqn.multi\n"), std::string::npos);
}

TEST_F(TargetLoad, IsnsListFormKeepsToItsBufferAndToTheAddressFamily) {
  host();
  // The server form refused: the list form answers.
  IscsiDriver::set_fault(0x03, 15, {.status = 9});
  auto record = [](int i, bool v6) {
    DRVR_ISNS_TARGET_ISCSI t{};
    t.PortalCount = 1;
    t.Portal[0].IPAddr.IPAddress[0] = v6 ? 0xFE : 10;
    t.Portal[0].IPAddr.IPAddress[15] = static_cast<std::uint8_t>(i);
    t.Portal[0].IPAddr.IPAddress[3] = static_cast<std::uint8_t>(i);
    t.Portal[0].IPAddr.Type = v6 ? 1 : 0;
    t.Portal[0].PortNumber = 3260;
    // A name that fills its field: the copy must stop at the cut.
    std::memset(t.iSCSIName, 'n', sizeof t.iSCSIName);
    std::snprintf(t.iSCSIName, 32, "iqn.list:%d", i);
    t.iSCSIName[std::strlen(t.iSCSIName)] = 'x';
    const auto* b = reinterpret_cast<const std::uint8_t*>(&t);
    return std::vector<std::uint8_t>(b, b + sizeof t);
  };
  {
    // An IPv6 portal on a port whose IPv6 is off is not taken.
    IscsiSessions::set_isns_targets(kG0, {record(1, true), record(2, false)});
    hbaEntry_t* h = loaded(kGen2Slot);
    ASSERT_EQ(HBA_isIPv6Enabled(kGen2Slot), 0);
    EXPECT_EQ(present(h), 1);
    const HBATgtEntry_t& e = h->TgtTbl[2];
    ASSERT_NE(e.dev, nullptr);
    EXPECT_EQ(e.dev->EntryInfo.IPAddr.Type, 0);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(e.dev->EntryInfo.iSCSIName)), 224u);
  }
  // 600 portals: the buffer holds 512 and the table what it has room for.
  IscsiDriver::reset_faults();
  globalDevice[HBA_getHBA(kGen2Slot)->device].iSNS_V2_Supported = -1;
  std::vector<std::vector<std::uint8_t>> texts;
  std::vector<std::uint8_t> ten(10);
  for (int k = 0; k < 10; ++k) ten[k] = static_cast<std::uint8_t>(100 + k);
  for (int t = 0; t < 60; ++t) texts.push_back(IscsiSessions::isns_query_answer(isns("iqn.many:" + std::to_string(t), ten)));
  IscsiSessions::set_isns_texts(kG0, texts);
  hbaEntry_t* h = HBA_getHBA(kGen2Slot);
  HBA_LoadDDBs(kGen2Slot, 'r');
  // 51 names at ten portals and two of a 52nd: eight session-ID variants each.
  EXPECT_EQ(present(h), 51 * 8 + 2);
}

// ---- LUN lists -------------------------------------------------------------

class TargetLuns : public TargetLoad {
 protected:
  hbaEntry_t* with_target(int id, std::uint32_t state = 4) {
    host();
    IscsiSessions::set_entry(kG0, static_cast<std::uint32_t>(id), ddb("10.0.0.7", "iqn.luns"), state);
    return loaded(kGen2Slot);
  }
};

TEST_F(TargetLuns, InventoryLoadFillsOneRecordPerLun) {
  IscsiSessions::set_target_luns(kG0, 7, {0, 3, 0x4005});
  IscsiSessions::set_inquiry_text(kG0, 7, "ZELVORT", "SIMDISK", "1.0");
  std::vector<std::uint8_t> id(40);
  for (int i = 0; i < 40; ++i) id[i] = static_cast<std::uint8_t>(0xA0 + i);
  IscsiSessions::set_vpd83(kG0, 7, id);
  IscsiSessions::set_capacity10(kG0, 0x1FFFFF, 512);  // 1 GB
  hbaEntry_t* h = with_target(7);
  HBATgtEntry_t& e = h->TgtTbl[7];
  ASSERT_EQ(e.LunTbl, nullptr);
  EXPECT_EQ(HBATGT_LoadTgtLunInfo(kGen2Slot, 7, 1), 0);
  ASSERT_EQ(e.NumberOfLuns, 3u);
  ASSERT_NE(e.LunTbl, nullptr);
  EXPECT_EQ(e.LunTbl[1].LunNum, 3);
  EXPECT_EQ(e.LunTbl[2].LunNum, 0x4005) << "the address-method bits stay in the number";
  EXPECT_STREQ(e.LunTbl[0].Vendor, "ZELVORT ");
  EXPECT_STREQ(e.LunTbl[0].ProdID, "SIMDISK         ");
  EXPECT_STREQ(e.LunTbl[0].ProdRv, "1.0 ");
  EXPECT_FLOAT_EQ(e.LunTbl[0].LunSize, 1.0f);
  EXPECT_EQ(e.LunTbl[0].WWULNSize, 40);
  EXPECT_EQ(std::memcmp(e.LunTbl[0].WWULN, id.data(), 32), 0);
  std::string text = HBATGT_GetWWULNStr(e.LunTbl[0].WWULN, e.LunTbl[0].WWULNSize);
  EXPECT_EQ(text.size(), 32u * 3 - 1);
  EXPECT_EQ(text.substr(0, 8), "A0-A1-A2");
}

TEST_F(TargetLuns, TargetsThatRefuseOrHaveNothing) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> luns;
    std::uint8_t refuse_key;
    std::uint32_t state;
    int rc;
    std::uint32_t count;
  } cases[] = {
      {"REPORT LUNS refused: the library probes", {0, 2}, 5, 4, 0, 0},
      {"no LUNs", {}, 0, 4, 99, 0},
      {"no session: sent to FFFF/FFFF/FFFF and failing", {0}, 0, 3, 99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiSessions::reset();
    IscsiSessions::set_target_luns(kG0, 7, c.luns, c.refuse_key);
    hbaEntry_t* h = with_target(7, c.state);
    CORE_setExtErrStr("");
    int rc = -1;
    auto o = tcixtest::capture([&] { rc = HBATGT_LoadTgtLunInfo(kGen2Slot, 7, 1); });
    EXPECT_EQ(rc, c.rc);
    if (c.refuse_key != 0) {
      EXPECT_GE(h->TgtTbl[7].NumberOfLuns, 1u);
    } else {
      EXPECT_EQ(h->TgtTbl[7].NumberOfLuns, c.count);
      EXPECT_EQ(h->TgtTbl[7].LunTbl, nullptr);
    }
    // Quiet mode: a refused or failed REPORT LUNS is no error-level line.
    EXPECT_EQ((o.out + o.err).find("SDSendScsiReportLunsCmdiSCSI"), std::string::npos);
    EXPECT_EQ((o.out + o.err).find("errMsg="), std::string::npos);
    HBA_cleanHBATable();
  }
}

TEST_F(TargetLuns, MenuSaysWhenATargetHasNoLuns) {
  IscsiSessions::set_target_luns(kG0, 7, {});
  hbaEntry_t* h = with_target(7);
  std::string out = tcixtest::capture([&] { EXPECT_EQ(HBATGT_DisplayLUN(h, 7), 0); }).out;
  EXPECT_NE(out.find("Cannot obtain Lun Information for this target.\n"), std::string::npos);
}

}  // namespace
