// The device database through the API: the RAM walk, the chunked scan of a
// Gen2 port's flash slots, the merge of a RAM entry with its flash copy,
// the target-ID map, the template entries, and the writes with their
// combined outcome, their flash routes and the library's delete.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "roads.h"
#include "targets.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;
using zvsim::fixtures::DdbEntry;

class TargetsApi : public Roads {
 protected:
  // Slots with a valid cookie at the given indexes of a Gen2 port's area.
  void valid_slots(std::uint32_t base, std::initializer_list<std::uint32_t> at) {
    for (std::uint32_t i : at) put_flash("ZVGEN2", base + i * 512, valid_slot(static_cast<std::uint8_t>(i % 250), "iqn.s" + std::to_string(i)));
  }
  void all_slots_valid(std::uint32_t base, std::uint32_t n) {
    std::vector<std::uint8_t> area(static_cast<std::size_t>(n) * 512, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
      area[i * 512 + 508] = 0x34;
      area[i * 512 + 509] = 0x90;
      area[i * 512 + 48] = 10;
      area[i * 512 + 51] = static_cast<std::uint8_t>(i);
    }
    put_flash("ZVGEN2", base, area);
  }
  static std::vector<zvsim::IscsiRequestSeen> raw_reads() {
    std::vector<zvsim::IscsiRequestSeen> out;
    // The slot areas' reads (the layout table is read raw too).
    for (const auto& r : requests(0x10, 1))
      if (r.address >> 24 == 0x8E && (r.address & 0xFFFFFF) >= kGen2Ddb && (r.address & 0xFFFFFF) < kGen2Chap)
        out.push_back(r);
    return out;
  }
};

std::vector<std::uint8_t> ram_entry(std::uint8_t last_octet, const char* name, std::uint16_t link = 0xFFFF) {
  return DdbEntry().address("10.0.0." + std::to_string(last_octet)).name(name).link(link).port(3260).bytes();
}

// ---- Reads ------------------------------------------------------------------

TEST_F(TargetsApi, RamWalkAlongNextValid) {
  // A fault on the second read of each road: the entry at TID 5.
  auto fail_second_read = [](Road r) {
    if (r == Road::mailbox) IscsiDriver::set_fault(0x10, 1, {.after = 1, .status = 9});
    if (r == Road::hybrid) IscsiDriver::set_fault(0x1c, 0, {.after = 1, .status = 9});
    if (r == Road::library) zvsim::Faults::set(zvsim::Request{"ild", "ILDGetRamDDB"}, {.status = 9, .after = 1});
  };
  for (Road r : {Road::mailbox, Road::hybrid, Road::library}) {
    SCOPED_TRACE(name_of(r));
    IscsiSessions::reset();
    IscsiSessions::set_entry(kGen2Fn, 0, ram_entry(1, "iqn.t0"), 4);
    IscsiSessions::set_entry(kGen2Fn, 5, ram_entry(5, "iqn.t5"), 4);
    IscsiSessions::set_entry(kGen2Fn, 9, ram_entry(9, "iqn.t9"), 2);
    road(kGen2, r);
    std::vector<DEVICEENTRYISCSI> list(4);
    std::uint32_t count = 0;
    ASSERT_EQ(SDGetRamDDBs(kGen2, &count, 4 * sizeof(DEVICEENTRYISCSI), list.data()), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[1].TargetID, 5u);
    EXPECT_EQ(list[2].EntryInfo.IPAddr.IPAddress[3], 9);
    EXPECT_EQ(list[2].DeviceState, 2u);
    std::uint32_t valid = 0;
    ASSERT_EQ(SDGetDDBEntryNum(kGen2, &valid), 0u);
    EXPECT_EQ(valid, 3u);
    // Room for one entry and a little more: one entry.
    count = 0;
    ASSERT_EQ(SDGetRamDDBs(kGen2, &count, sizeof(DEVICEENTRYISCSI) + 100, list.data()), 0u);
    EXPECT_EQ(count, 1u);
    // A read failing at TID 5 keeps entry 0 and answers the failure.
    fail_second_read(r);
    count = 0;
    EXPECT_NE(SDGetRamDDBs(kGen2, &count, 4 * sizeof(DEVICEENTRYISCSI), list.data()), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(list[0].EntryInfo.IPAddr.IPAddress[3], 1);
    IscsiDriver::reset_faults();
    zvsim::Faults::reset();
  }
  std::uint32_t count = 0;
  EXPECT_EQ(SDGetRamDDBs(kGen2, &count, sizeof(DEVICEENTRYISCSI) - 1, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(TargetsApi, FlashScanOfAGen2Port) {
  struct Case {
    const char* what;
    SDMGT_HANDLE device;
    std::uint32_t base;
    std::int32_t slots;  // the port's maxFlashDDBs
    std::uint32_t filled;     // valid slots from 0
    std::uint32_t room;       // entries the caller's list holds
    std::uint32_t mask2;
    SDMGT_STATUS rc;
    std::uint32_t count, stored;
    std::size_t reads, sleeps;
  } cases[] = {
      {"64 slots, all valid", kGen2, kGen2Ddb, 64, 64, 100, 0, 0, 64, 64, 2, 1},
      {"512 slots, all valid", kGen2, kGen2Ddb, 512, 512, 600, 0, 0, 512, 512, 16, 15},
      {"port 1: its own half", kGen2b, kGen2bDdb, 512, 512, 600, 0x40, 0, 512, 512, 16, 0},
      // A short list: the count of every valid slot tells it; the status is the last read's.
      {"room for 10", kGen2, kGen2Ddb, 512, 512, 10, 0x40, 0, 512, 10, 16, 0},
      {"40 slots read to the last", kGen2, kGen2Ddb, 40, 40, 100, 0, 0, 40, 40, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_flash("ZVGEN2", kGen2Ddb, std::vector<std::uint8_t>(2 * 512 * 512, 0));
    all_slots_valid(c.base, c.filled);
    globalDevice[c.device].maxFlashDDBs = c.slots;
    road(c.device, Road::mailbox);
    g_ISDApiFeatures.FeatureMask2 = c.mask2;
    std::vector<DEVICEENTRYISCSI> list(c.room);
    std::uint32_t count = 0;
    EXPECT_EQ(SDGetFlashDDBs(c.device, &count, c.room * static_cast<std::uint32_t>(sizeof(DEVICEENTRYISCSI)),
                             list.data()),
              c.rc);
    EXPECT_EQ(count, c.count);
    const std::uint32_t last = c.stored - 1;
    EXPECT_EQ(list[last].TargetID, last);
    EXPECT_EQ(list[last].EntryInfo.IPAddr.IPAddress[3], static_cast<std::uint8_t>(last));
    const auto reads = raw_reads();
    ASSERT_EQ(reads.size(), c.reads);
    EXPECT_EQ(reads[0].address, 0x8E000000u | c.base);
    EXPECT_EQ(reads[1].address, 0x8E000000u | (c.base + 0x4000));
    EXPECT_EQ(reads.back().data_length, (c.slots - 32 * (static_cast<std::uint32_t>(c.reads) - 1)) * 512);
    EXPECT_EQ(clock_.sleeps.size(), c.sleeps);
    for (auto ms : clock_.sleeps) EXPECT_EQ(ms, 100u);
    g_ISDApiFeatures.FeatureMask2 = 0;
  }
  globalDevice[kGen2].maxFlashDDBs = 512;
}

TEST_F(TargetsApi, FlashScanStopsAndFails) {
  // Slots 0 and 70: the second chunk is empty.
  put_flash("ZVGEN2", kGen2Ddb, std::vector<std::uint8_t>(512 * 512, 0));
  valid_slots(kGen2Ddb, {0, 70});
  std::vector<DEVICEENTRYISCSI> list(8);
  for (std::uint32_t mask2 : {0x40u, 0x60u}) {
    SCOPED_TRACE(mask2);
    road(kGen2, Road::mailbox);
    g_ISDApiFeatures.FeatureMask2 = mask2;
    std::uint32_t count = 0;
    ASSERT_EQ(SDGetFlashDDBs(kGen2, &count, 8 * sizeof(DEVICEENTRYISCSI), list.data()), 0u);
    EXPECT_EQ(count, mask2 == 0x40 ? 1u : 2u);
    EXPECT_EQ(raw_reads().size(), mask2 == 0x40 ? 2u : 16u);
  }
  EXPECT_EQ(list[1].TargetID, 70u);
  // A failing third chunk: its status, the first 64 entries kept.
  all_slots_valid(kGen2Ddb, 512);
  road(kGen2, Road::mailbox);
  IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = 0x8E000000u | (kGen2Ddb + 2 * 0x4000)});
  list.assign(512, DEVICEENTRYISCSI{});
  std::uint32_t count = 0;
  EXPECT_EQ(SDGetFlashDDBs(kGen2, &count, 512 * sizeof(DEVICEENTRYISCSI), list.data()), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(count, 64u);
  EXPECT_EQ(list[63].TargetID, 63u);
  EXPECT_EQ(raw_reads().size(), 3u);
  IscsiDriver::reset_faults();
  // Only the Gen2 chips keep their slots so.
  EXPECT_EQ(SDGetFlashDDBs(kOlder, &count, 512 * sizeof(DEVICEENTRYISCSI), list.data()),
            SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(SDGetFlashDDBs(kGen2, &count, 10, list.data()), SDMGT_INVALID_PARAMETER);
}

TEST_F(TargetsApi, FlashListThroughTheLibrary) {
  put_flash("ZVGEN2", kGen2Ddb, std::vector<std::uint8_t>(512 * 512, 0));
  valid_slots(kGen2Ddb, {3, 300, 511});
  road(kGen2, Road::library, 0x2);
  std::vector<DEVICEENTRYISCSI> list(2);
  std::uint32_t count = 0;
  // The walk ends at a full list.
  EXPECT_EQ(SDGetFlashDDBs(kGen2, &count, 2 * sizeof(DEVICEENTRYISCSI), list.data()), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(list[0].TargetID, 3u);
  EXPECT_EQ(list[1].TargetID, 300u);
  EXPECT_STREQ(reinterpret_cast<const char*>(list[1].EntryInfo.iSCSIName), "iqn.s300");
  EXPECT_EQ(ild_calls("ILDGetTargetList").size(), 1u);
  const auto reads = ild_calls("ILDGetPersistDDB");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].args[1], 1u);  // flash mode 1 without the selector bit
  // A slot whose read fails is not listed, and the list is no success.
  struct Failing {
    std::uint32_t after;
    std::uint32_t listed;
  } failing[] = {{0, 0}, {1, 1}};
  for (const Failing& f : failing) {
    SCOPED_TRACE(f.after);
    zvsim::Faults::set(zvsim::Request{"ild", "ILDGetPersistDDB"}, {.status = 9, .after = f.after});
    list.assign(4, DEVICEENTRYISCSI{});
    count = 0;
    EXPECT_NE(SDGetFlashDDBs(kGen2, &count, 4 * sizeof(DEVICEENTRYISCSI), list.data()), 0u);
    EXPECT_EQ(count, f.listed);
    if (f.listed == 1) {
      EXPECT_EQ(list[0].TargetID, 3u);
    }
    zvsim::Faults::reset();
  }
  // The list refused: the slots are scanned instead.
  zvsim::Faults::set(zvsim::Request{"ild", "ILDGetTargetList"}, {.status = 9});
  clear_logs();
  list.assign(4, DEVICEENTRYISCSI{});
  count = 0;
  EXPECT_EQ(SDGetFlashDDBs(kGen2, &count, 4 * sizeof(DEVICEENTRYISCSI), list.data()), 0u);
  EXPECT_EQ(count, 1u);  // the scan stops after the first chunk without a valid slot
  EXPECT_TRUE(ild_calls("ILDGetPersistDDB").empty());
  zvsim::Faults::reset();
}

TEST_F(TargetsApi, InitialEntryMergesItsFlashCopy) {
  // RAM entry 2 links flash slot 7; the slot's settings win, the RAM
  // entry's identity stays.
  auto ram = DdbEntry().address("10.0.0.2").name("iqn.ram").link(7).port(3260).bytes();
  ram[32] = 0x11;  // a session id byte
  auto slot = DdbEntry().address("10.9.9.9").name("iqn.flash").link(7).port(3261).slot().bytes();
  slot[22] = 0x44;  // firstBurstSize
  struct Case {
    const char* what;
    SDMGT_HANDLE device;
    std::string fn;
    std::uint32_t slot_at;
    std::uint32_t mask1;
  } cases[] = {
      {"4022 by the pass-through", kOlder, kOlderFn, kOlderDdb + 7 * 512, 0},
      {"Gen2 by the pass-through", kGen2, kGen2Fn, kGen2Ddb + 7 * 512, 0x8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiSessions::set_entry(c.fn, 2, ram, 4);
    put_flash(c.device == kOlder ? "ZV4022" : "ZVGEN2", c.slot_at, slot);
    road(c.device, Road::mailbox, c.mask1);
    DEVICEENTRYISCSI d{};
    ASSERT_EQ(SDGetInitialDDBEntry(c.device, &d, 2), 0u);
    EXPECT_EQ(d.DeviceInfo.firstBurstSize, 0x44);
    EXPECT_EQ(d.DeviceInfo.portNumber, 3261);
    EXPECT_EQ(d.EntryInfo.IPAddr.IPAddress[3], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.EntryInfo.iSCSIName), "iqn.ram");
    EXPECT_EQ(d.InitiatorSessID[5], 0x11);
    EXPECT_EQ(d.TargetID, 2u);
    const auto reads = requests(0x10, 1);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().address, 0x8A000000u + 7 * 512);
  }
  // A Gen2 port reads the slot raw and takes it whole, its index as TID.
  IscsiSessions::set_entry(kGen2bFn, 2, ram, 4);
  put_flash("ZVGEN2", kGen2bDdb + 7 * 512, slot);
  road(kGen2b, Road::mailbox);
  DEVICEENTRYISCSI d{};
  ASSERT_EQ(SDGetInitialDDBEntry(kGen2b, &d, 2), 0u);
  EXPECT_EQ(d.EntryInfo.IPAddr.IPAddress[1], 9);
  EXPECT_STREQ(reinterpret_cast<const char*>(d.EntryInfo.iSCSIName), "iqn.flash");
  EXPECT_EQ(d.TargetID, 7u);
  EXPECT_EQ(requests(0x10, 1).back().address, 0x8E000000u | (kGen2bDdb + 7 * 512));
  // The library's persistent entry, when it serves them: read by TID, in
  // the selector's flash mode, and taken whole.
  for (std::uint32_t mask1 : {0x2u, 0x3u}) {
    SCOPED_TRACE(mask1);
    put_flash("ZVGEN2", kGen2bDdb + 2 * 512, slot);
    road(kGen2b, Road::library, mask1);
    DEVICEENTRYISCSI lib{};
    ASSERT_EQ(SDGetInitialDDBEntry(kGen2b, &lib, 2), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(lib.EntryInfo.iSCSIName), "iqn.flash");
    const auto calls = ild_calls("ILDGetPersistDDB");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], 2u);
    EXPECT_EQ(calls[0].args[1], mask1 == 0x3 ? 3u : 1u);
  }
  // A link past the port's slots.
  road(kGen2b, Road::mailbox);
  globalDevice[kGen2b].maxFlashDDBs = 7;
  EXPECT_EQ(SDGetInitialDDBEntry(kGen2b, &d, 2), SDMGT_INVALID_PARAMETER);
}

// An entry in memory whose flash slot holds nothing has no persistent copy:
// the answer says unassigned, never the memory entry as if it were stored.
TEST_F(TargetsApi, InitialEntryWithoutAFlashCopyIsUnassigned) {
  const auto ram = DdbEntry().address("10.0.0.2").name("iqn.memory.only").port(3260).bytes();
  struct Case {
    const char* what;
    SDMGT_HANDLE device;
    std::string fn;
    const char* board;
    std::uint32_t slot_at;
    std::uint32_t mask1;
  } cases[] = {
      {"4022 by the pass-through", kOlder, kOlderFn, "ZV4022", kOlderDdb + 2 * 512, 0},
      {"Gen2 by the pass-through", kGen2, kGen2Fn, "ZVGEN2", kGen2Ddb + 2 * 512, 0x8},
      {"Gen2 raw", kGen2b, kGen2bFn, "ZVGEN2", kGen2bDdb + 2 * 512, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiSessions::set_entry(c.fn, 2, ram, 4);
    put_flash(c.board, c.slot_at, std::vector<std::uint8_t>(512, 0xFF));
    road(c.device, Road::mailbox, c.mask1);
    DEVICEENTRYISCSI d{};
    ASSERT_EQ(SDGetInitialDDBEntry(c.device, &d, 2), 0u);
    EXPECT_EQ(d.DeviceState, 0u);
    // The entry in memory is still there as it is.
    DEVICEENTRYISCSI live{};
    ASSERT_EQ(SDGetDDBEntry(c.device, &live, 2), 0u);
    EXPECT_NE(live.DeviceState, 0u);
  }
}

TEST_F(TargetsApi, InitialEntryFromLists) {
  std::vector<DEVICEENTRYISCSI> ram(3), flash(2);
  ram[0].TargetID = 4, ram[0].DeviceState = 0;
  ram[1].TargetID = 6, ram[1].DeviceState = 4, ram[1].DDBLink = 0xFFFF;
  ram[1].EntryInfo.IPAddr.IPAddress[3] = 6;
  std::memset(ram[1].EntryInfo.IPAddr.IPAddress + 4, 0x77, 12);  // stale IPv6 bytes of an IPv4 entry
  ram[2].TargetID = 8, ram[2].DeviceState = 0;
  flash[0].TargetID = 6, flash[0].DeviceInfo.firstBurstSize = 0x1234;
  std::strcpy(reinterpret_cast<char*>(flash[0].EntryInfo.iSCSIName), "iqn.f6");
  DEVICEENTRYISCSI copy{}, merged{};
  std::uint32_t tid = 4;  // unassigned: the next entry is taken
  ASSERT_EQ(SDGetInitialDDBEntryV2(kGen2, &copy, &merged, &tid, 3, 2, ram.data(), flash.data()), 0u);
  EXPECT_EQ(tid, 6u);
  EXPECT_EQ(copy.EntryInfo.IPAddr.IPAddress[3], 6);
  EXPECT_EQ(copy.EntryInfo.IPAddr.IPAddress[4], 0);
  EXPECT_EQ(merged.DeviceInfo.firstBurstSize, 0x1234);
  EXPECT_STREQ(reinterpret_cast<const char*>(merged.EntryInfo.iSCSIName), "iqn.f6");
  tid = 8;  // the last entry, unassigned
  EXPECT_EQ(SDGetInitialDDBEntryV2(kGen2, &copy, &merged, &tid, 3, 2, ram.data(), flash.data()), SDMGT_DEV_NOT_FOUND);
  tid = 5;
  EXPECT_EQ(SDGetInitialDDBEntryV2(kGen2, &copy, &merged, &tid, 3, 2, ram.data(), flash.data()), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(SDGetInitialDDBEntryV2(kGen2, &copy, &merged, &tid, 0, 2, ram.data(), flash.data()),
            SDMGT_INVALID_PARAMETER);
}

TEST_F(TargetsApi, TargetIdMapMarksThisPortOnly) {
  IscsiSessions::set_entry(kGen2Fn, 0, ram_entry(1, "iqn.r0"), 4);
  IscsiSessions::set_entry(kGen2Fn, 3, ram_entry(3, "iqn.r3"), 4);
  put_flash("ZVGEN2", kGen2Ddb, std::vector<std::uint8_t>(2 * 512 * 512, 0));
  globalDevice[kGen2].maxFlashDDBs = 64;  // this port's area ends at slot 63
  all_slots_valid(kGen2Ddb, 64);
  valid_slots(kGen2Ddb, {64, 65, 66});  // past its area: another port's slots
  road(kGen2, Road::mailbox);
  g_ISDApiFeatures.FeatureMask2 = 0x60;
  std::vector<std::uint8_t> buf(52 + 100, 0xEE);
  auto* map = reinterpret_cast<TARGETIDMAPISCSI*>(buf.data());
  map->len = 100;
  ASSERT_EQ(SDGetTargetIDList(kGen2, map), 0u);
  EXPECT_EQ(buf[52 + 0], 0x05);
  EXPECT_EQ(buf[52 + 3], 0x05);
  EXPECT_EQ(buf[52 + 1], 0x01);
  EXPECT_EQ(buf[52 + 63], 0x01);
  for (int t = 64; t < 100; ++t) EXPECT_EQ(buf[52 + static_cast<std::size_t>(t)], 0) << t;
  EXPECT_EQ(buf[4], 0xEE);  // the reserved area is left alone
  EXPECT_EQ(raw_reads().size(), 2u);
  map->len = 0;
  EXPECT_EQ(SDGetTargetIDList(kGen2, map), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetTargetIDList(kOlder, map), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  std::uint32_t r = 0, f = 0, chap = 0, reserved = 9;
  ASSERT_EQ(SDGetMaxDDBsCHAP(kOlder, &r, &f, &chap, &reserved), 0u);
  EXPECT_EQ(r, 256u);
  EXPECT_EQ(f, 64u);
  EXPECT_EQ(chap, 128u);
  EXPECT_EQ(reserved, 0u);
  EXPECT_EQ(SDGetMaxDDBsCHAP(kOlder, nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST_F(TargetsApi, TemplateEntriesByFamily) {
  for (const std::string& fn : {kGen2Fn, kOlderFn}) {
    IscsiSessions::set_default_ddb(fn, false, DdbEntry().port(3260).bytes());
    IscsiSessions::set_default_ddb(fn, true, DdbEntry().options(0x100).port(3261).bytes());
  }
  for (Road r : {Road::mailbox, Road::hybrid, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kGen2, r);
    for (std::uint32_t v6 : {0u, 1u}) {
      DEVICEENTRYISCSI d{};
      ASSERT_EQ(SDGetDefaultDDBEntry(kGen2, &d, v6), 0u);
      EXPECT_EQ(v6 != 0 ? d.DeviceInfo.IPv6PortNumber : d.DeviceInfo.portNumber, v6 != 0 ? 3261 : 3260);
    }
    if (r == Road::mailbox) {
      const auto log = IscsiSessions::mailbox_log(kGen2Fn);
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[1][0], 0x6Bu);
      EXPECT_EQ(log[1][1] & 0xFF, 1u);
      EXPECT_EQ(log[1][2], 1u);
    }
    if (r == Road::hybrid) EXPECT_EQ(requests(0x1f).size(), 2u);
  }
  // An IPv6 template needs a 4032 or newer port; a refused mailbox is an
  // unknown failure.
  road(kOlder, Road::mailbox);
  DEVICEENTRYISCSI d{};
  EXPECT_EQ(SDGetDefaultDDBEntry(kOlder, &d, 1), SDMGT_INVALID_PARAMETER);
  IscsiSessions::set_mailbox_answer(kOlderFn, 0x6B, 0x4005);
  EXPECT_EQ(SDGetDefaultDDBEntry(kOlder, &d, 0), SDMGT_UNKNOWN);
  EXPECT_EQ(d.DeviceInfo.portNumber, 3260);  // converted all the same
}

// ---- Writes -----------------------------------------------------------------

DEVICEENTRYISCSI entry_to_write(std::uint16_t options, std::uint32_t state, std::uint8_t last_octet) {
  DEVICEENTRYISCSI d{};
  d.Options = options;
  d.DeviceState = state;
  d.EntryInfo.IPAddr.IPAddress[0] = 10, d.EntryInfo.IPAddr.IPAddress[3] = last_octet;
  std::strcpy(reinterpret_cast<char*>(d.EntryInfo.iSCSIName), "iqn.written");
  d.DeviceInfo.portNumber = 3260;
  d.DDBLink = 0xFFFF;  // its own slot
  return d;
}

TEST_F(TargetsApi, WriteOutcomeOfTheThreeHalves) {
  constexpr std::uint32_t kTid = 6;
  const std::uint32_t slot_word = 0x8A000000u | kTid << 9;
  struct Case {
    bool logout, ram, flash;  // which half fails
    SDMGT_STATUS rc;
  } cases[] = {
      {false, false, false, 0},
      {true, false, false, SDMGT_SETDDB_LOGO_FAIL},
      {false, true, false, SDMGT_SETDDB_RAM_FAIL},
      {true, true, false, SDMGT_SETDDB_LOGO_RAMFAIL},
      {false, false, true, SDMGT_SETDDB_FLASH_FAIL},
      {true, false, true, SDMGT_SETDDB_LOGO_FLASHFAIL},
      {false, true, true, SDMGT_SETDDB_RF_FAIL},
      {true, true, true, SDMGT_SETDDB_LOGO_RFFAIL},
  };
  for (Road r : {Road::hybrid, Road::mailbox}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << name_of(r) << " logout " << c.logout << " ram " << c.ram << " flash "
                                      << c.flash);
      IscsiSessions::reset();
      IscsiDriver::reset_faults();
      IscsiSessions::set_entry(kOlderFn, kTid, ram_entry(6, "iqn.old"), 4);
      // A refused logout whose session never ends; a refused RAM write; a
      // failed slot write.
      IscsiSessions::set_logout_lag(kOlderFn, c.logout ? IscsiSessions::kForever : 0);
      if (c.logout) IscsiDriver::set_fault(0x16, 0, {.status = 9});
      if (c.ram && r == Road::hybrid) IscsiDriver::set_fault(0x1d, 0, {.status = 9});
      if (c.ram && r == Road::mailbox) IscsiSessions::set_mailbox_answer(kOlderFn, 0x63, 0x4005);
      if (c.flash) IscsiDriver::set_fault(0x11, 1, {.status = 9, .address = slot_word});
      road(kOlder, r);
      DEVICEENTRYISCSI d = entry_to_write(0x0008, 1, 66);
      EXPECT_EQ(SDSetDDBEntry(kOlder, &d, kTid), c.rc);
      EXPECT_EQ(SDGetErrorStringiSCSI(c.rc) != nullptr, true);
      // The halves that worked did their work.
      const auto kept = IscsiSessions::entry(kOlderFn, kTid);
      EXPECT_EQ(kept[51], c.ram ? 6 : 66);
      EXPECT_EQ(flash("ZV4022", kOlderDdb + kTid * 512 + 51, 1)[0], c.flash ? 0 : 66);
      put_flash("ZV4022", kOlderDdb + kTid * 512, std::vector<std::uint8_t>(512, 0));
    }
  }
  EXPECT_STREQ(SDGetErrorStringiSCSI(SDMGT_SETDDB_LOGO_RAMFAIL), "Unused Error code");
  EXPECT_STREQ(SDGetErrorStringiSCSI(SDMGT_SETDDB_LOGO_RFFAIL), "Unused Error Code");
}

TEST_F(TargetsApi, WrittenEntriesGetASession) {
  for (Road r : {Road::mailbox, Road::hybrid, Road::library}) {
    for (bool login : {false, true}) {
      SCOPED_TRACE(testing::Message() << name_of(r) << (login ? " login" : " pending"));
      IscsiSessions::reset();
      IscsiSessions::set_login(kGen2Fn, login);
      road(kGen2, r);
      DEVICEENTRYISCSI d = entry_to_write(0, 1, 44);
      ASSERT_EQ(SDSetDDBEntry(kGen2, &d, 12), 0u);
      DEVICEENTRYISCSI back{};
      ASSERT_EQ(SDGetDDBEntry(kGen2, &back, 12), 0u);
      EXPECT_EQ(back.DeviceState, login ? 2u : 1u);
      EXPECT_EQ(back.EntryInfo.IPAddr.IPAddress[3], 44);
      EXPECT_STREQ(reinterpret_cast<const char*>(back.EntryInfo.iSCSIName), "iqn.written");
      // The flash copy of a Gen2 port lies raw in its area.
      DEVICEENTRYISCSI initial{};
      ASSERT_EQ(SDGetInitialDDBEntry(kGen2, &initial, 12), 0u);
      EXPECT_EQ(initial.TargetID, 12u);
      EXPECT_EQ(flash("ZVGEN2", kGen2Ddb + 12 * 512 + 508, 2), (std::vector<std::uint8_t>{0x34, 0x90}));
      put_flash("ZVGEN2", kGen2Ddb + 12 * 512, std::vector<std::uint8_t>(512, 0));
    }
  }
  // A second process reads what this one wrote.
  road(kGen2, Road::mailbox);
  DEVICEENTRYISCSI d = entry_to_write(0, 1, 45);
  ASSERT_EQ(SDSetDDBEntry(kGen2, &d, 13), 0u);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DEVICEENTRYISCSI back{};
    const bool ok = SDGetInitialDDBEntry(kGen2, &back, 13) == 0 && back.EntryInfo.IPAddr.IPAddress[3] == 45;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(TargetsApi, FlashRoutesOfAWrite) {
  struct Case {
    const char* what;
    SDMGT_HANDLE device;
    std::uint32_t mask1;
    std::uint32_t type_byte;
    std::vector<std::uint32_t> options;
    std::uint32_t address;
  } cases[] = {
      {"older chip: first and last piece", kOlder, 0, 0x8A, {1, 2}, 0x8A000000u | 9 << 9},
      {"Gen2 by slot", kGen2, 0x8, 0x8A, {3}, 0x8A000000u | 9 << 9},
      {"Gen2 raw in port 1's area", kGen2b, 0, 0x8E, {3}, 0x8E000000u | (kGen2bDdb + 9 * 512)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(c.device, Road::hybrid, c.mask1);
    DEVICEENTRYISCSI d = entry_to_write(0, 1, 99);
    ASSERT_EQ(SDSetDDBEntryFlashOnly(c.device, &d, 9), 0u);
    const auto writes = writes_of(c.type_byte);
    ASSERT_EQ(writes.size(), c.options.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].options, c.options[i]);
      EXPECT_EQ(writes[i].address, c.address);
      EXPECT_EQ(writes[i].data_length, 512u);
    }
    EXPECT_TRUE(requests(0x1d).empty());
  }
  // Slots the write may not touch: past the area, or a RAM-only entry.
  road(kGen2, Road::hybrid);
  DEVICEENTRYISCSI d = entry_to_write(0, 1, 99);
  EXPECT_EQ(SDSetDDBEntryFlashOnly(kGen2, &d, 512), SDMGT_INVALID_PARAMETER);
  d.SetDDBRAMOnlyFlag = 1;
  EXPECT_EQ(SDSetDDBEntryFlashOnly(kGen2, &d, 512), SDMGT_INVALID_PARAMETER);
  // A RAM-only entry has nothing to write to flash: done, and nothing written.
  EXPECT_EQ(SDSetDDBEntryFlashOnly(kGen2, &d, 3), 0u);
  EXPECT_TRUE(requests(0x10).empty());
  EXPECT_TRUE(requests(0x11).empty());
  // A RAM-only entry still goes to RAM, and that is the result.
  EXPECT_EQ(SDSetDDBEntry(kGen2, &d, 3), 0u);
  EXPECT_EQ(requests(0x1d).size(), 1u);
  EXPECT_TRUE(requests(0x11).empty());
}

// The driver's and the library's requests carry 16 bits of a target id: a
// longer one is refused before either half is written, so 0x10005 never
// lands on entry 5.
TEST_F(TargetsApi, ATargetIdPast16BitsIsRefused) {
  for (Road r : {Road::mailbox, Road::hybrid, Road::library}) {
    for (std::uint32_t tid : {0x10005u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << name_of(r) << " " << std::hex << tid);
      IscsiSessions::reset();
      IscsiSessions::set_entry(kGen2Fn, 5, ram_entry(5, "iqn.five"), 4);
      road(kGen2, r, 0x1);
      for (std::uint16_t state : {1, 0}) {
        DEVICEENTRYISCSI d = entry_to_write(0, state, 77);
        EXPECT_EQ(SDSetDDBEntry(kGen2, &d, tid), SDMGT_INVALID_PARAMETER);
      }
      EXPECT_TRUE(IscsiDriver::requests().empty());
      EXPECT_TRUE(zvsim::IldLibrary::calls().empty());
      EXPECT_EQ(IscsiSessions::entry(kGen2Fn, 5)[51], 5);
    }
  }
}

// A port said to hold more flash slots than the region has room for: the
// raw write of a slot past the region's end is refused.
TEST_F(TargetsApi, TheRawSlotWriteStaysInTheRegion) {
  road(kGen2b, Road::hybrid);
  sizes(kGen2b, 512, 1024, 512);
  DEVICEENTRYISCSI d = entry_to_write(0, 1, 88);
  EXPECT_EQ(SDSetDDBEntryFlashOnly(kGen2b, &d, 1000), SDMGT_SETDDB_FLASH_FAIL);
  EXPECT_TRUE(writes_of(0x8E).empty());
}

TEST_F(TargetsApi, DisablingAnEmptySlotWritesNothing) {
  put_flash("ZV4022", kOlderDdb + 4 * 512, std::vector<std::uint8_t>(512, 0));
  road(kOlder, Road::mailbox);
  DEVICEENTRYISCSI d = entry_to_write(0x0008, 0, 1);
  EXPECT_EQ(SDSetDDBEntry(kOlder, &d, 4), 0u);
  EXPECT_TRUE(writes_of(0x8A).empty());
  EXPECT_TRUE(writes_of(0x83).empty());  // no RAM write for an unassigned entry
  // A valid slot is cleared.
  put_flash("ZV4022", kOlderDdb + 4 * 512, valid_slot(4, "iqn.s4"));
  EXPECT_EQ(SDSetDDBEntry(kOlder, &d, 4), 0u);
  EXPECT_EQ(flash("ZV4022", kOlderDdb + 4 * 512 + 508, 2), (std::vector<std::uint8_t>{0, 0}));
}

TEST_F(TargetsApi, LibraryWritesAndDeletes) {
  struct Case {
    std::uint32_t mask1;
    std::uint32_t mode;  // the flash mode of the delete and the persistent write
    bool persistent;
  } cases[] = {{0, 0, false}, {0x1, 0, true}, {0x2, 1, true}, {0x3, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask1);
    road(kGen2, Road::library, c.mask1);
    DEVICEENTRYISCSI d = entry_to_write(0, 0, 7);
    EXPECT_EQ(SDSetDDBEntry(kGen2, &d, 21), 0u);
    const auto deletes = ild_calls("ILDDeleteDDB");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].args, (std::vector<std::uint64_t>{21, c.mode}));
    const auto persists = ild_calls("ILDSetPersistDDB");
    ASSERT_EQ(persists.size(), c.persistent ? 1u : 0u);
    if (c.persistent) EXPECT_EQ(persists[0].args[1], c.mode);
    EXPECT_TRUE(ild_calls("ILDSetRamDDB").empty());
  }
  EXPECT_EQ(IscsiSessions::deletes(kGen2Fn).size(), 4u);
  // A written entry reaches RAM through the library with its state.
  road(kGen2, Road::library, 0x2);
  DEVICEENTRYISCSI d = entry_to_write(0x100, 1, 8);
  EXPECT_EQ(SDSetDDBEntry(kGen2, &d, 22), 0u);
  EXPECT_EQ(ild_calls("ILDSetRamDDB").size(), 1u);
  EXPECT_TRUE(ild_calls("ILDDeleteDDB").empty());
  EXPECT_EQ(IscsiSessions::state(kGen2Fn, 22), 1u);
}

TEST_F(TargetsApi, ReservingATargetId) {
  road(kGen2, Road::hybrid);
  DEVICEENTRYISCSI named = entry_to_write(0, 1, 5);
  EXPECT_EQ(SDSetRsvTIDDDBEntry(kGen2, &named, 30), 0u);
  EXPECT_TRUE(IscsiDriver::requests().empty());
  DEVICEENTRYISCSI blank{};
  blank.DeviceState = 1;
  blank.Options = 0x0040;
  ASSERT_EQ(SDSetRsvTIDDDBEntry(kGen2, &blank, 30), 0u);
  EXPECT_EQ(blank.Options, 0x0040);
  // Written disabled: the stored entry carries bit 3.
  EXPECT_EQ(IscsiSessions::entry(kGen2Fn, 30)[0], 0x48);
  EXPECT_EQ(flash("ZVGEN2", kGen2Ddb + 30 * 512, 1)[0], 0x48);
  // Only Gen2 ports reserve so.
  clear_logs();
  EXPECT_EQ(SDSetRsvTIDDDBEntry(kOlder, &blank, 30), 0u);
  EXPECT_TRUE(IscsiDriver::requests().empty());
}

}  // namespace
