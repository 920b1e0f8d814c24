// The driver and discovered-target properties, the model and table limits,
// the host utilities, and the network tables: IPv6 tables, the ARP table
// and the connection-error ring, on the driver's road and the library's.
#include <cstring>

#include "roads.h"
#include "sdprops.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;

// Checks what the SD* property, limit and table calls return for simulated ports, mostly by
// running the same assertions over the driver's mailbox and then over the library. A test that
// needs special data edits a port description, calls describe() to install it, then picks the way
// in with road(), which also empties the request logs. The calls read the port's state from
// globalDevice, which tests change directly to stage a closed port or another model. Output is
// often prefilled with a pattern, so a field the call leaves unwritten shows up.
class Props : public Roads {
 protected:
  // The base class opens the ports and sets their limits first; describe() then replaces the host
  // description behind them without opening them again.
  void SetUp() override {
    Roads::SetUp();
    describe();
  }
  // older_ is copied into the port list here, so a later change to it has no effect until this is
  // called again. The sessions are reset as well, so device database entries have to be set after
  // it. older_ goes second in the list because kOlder is function 1 of its board.
  void describe() {
    older_ports_ = {port("02:5a:1e:00:40:00", 0, "zva4022"), older_};
    use_host(gen2_, port("02:5a:1e:00:82:01", 1));
    zvsim::IscsiSessions::reset();
  }
  fx::Function older_ = port("02:5a:1e:00:40:01", 1, "zva4022").set("driver_version", "5.03.09");
  fx::Function gen2_ = port("02:5a:1e:00:82:00", 0);
};

TEST_F(Props, DriverProperty) {
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    DRIVERINFO d;
    // The 0xEE fill makes the Reserved check mean something: those bytes read zero only if the
    // call clears them itself.
    std::memset(&d, 0xEE, sizeof d);
    ASSERT_EQ(SDGetHbaDeviceDriverPropertyiSCSI(kOlder, &d), 0u);
    EXPECT_STREQ(d.Version, "5.03.09");
    // The record also tells the caller which road answered: 1 for the library, 0 for the driver.
    EXPECT_EQ(d.LibraryMode, r == Road::library ? 1u : 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(d.Reserved, d.Reserved + sizeof d.Reserved),
              std::vector<std::uint8_t>(sizeof d.Reserved, 0));
  }
  // A port that is not open answers nothing.
  road(kOlder, Road::mailbox);
  // The handle is put back after the check, so the null-pointer call below is refused for its
  // pointer and not for a closed port.
  const std::int32_t handle = globalDevice[kOlder].handle;
  globalDevice[kOlder].handle = 0;
  DRIVERINFO d{};
  EXPECT_EQ(SDGetHbaDeviceDriverPropertyiSCSI(kOlder, &d), SDMGT_INVALID_HANDLE);
  globalDevice[kOlder].handle = handle;
  EXPECT_EQ(SDGetHbaDeviceDriverPropertyiSCSI(kOlder, nullptr), SDMGT_INVALID_PARAMETER);
}

// A discovered target's name and address come from its device database
// entry; its SCSI address only while its session is up.
TEST_F(Props, DiscoveredTargets) {
  const auto entry = zvsim::fixtures::DdbEntry().address("10.0.0.7").name("iqn.2026-01.com.example:t7").port(3260).bytes();
  // State 4 stands for a session that is up and state 1 for one that is not; each is tried on both
  // roads.
  struct Case {
    Road road;
    std::uint32_t state;
    bool addressed;
  } cases[] = {{Road::mailbox, 1, false}, {Road::library, 1, false}, {Road::mailbox, 4, true}, {Road::library, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name_of(c.road)) + " state " + std::to_string(c.state));
    road(kOlder, c.road);
    // The entry index, 7, is also the target number passed to the calls and the one expected back
    // in Addr.Target.
    zvsim::IscsiSessions::set_entry(kOlderFn, 7, entry, c.state);
    DISCNODEISCSI n;
    std::memset(&n, 0xEE, sizeof n);
    ASSERT_EQ(SDGetDiscNodePropertyiSCSI(kOlder, 0, 7, 0, &n), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(n.NodeInfoISCSI.iSCSIName), "iqn.2026-01.com.example:t7");
    EXPECT_EQ(n.NodeInfoISCSI.IPAddr.IPAddress[3], 7);
    if (c.addressed) {
      EXPECT_EQ(n.Addr.Bus, 0);
      EXPECT_EQ(n.Addr.Target, 7);
      EXPECT_EQ(n.Addr.Lun, 0);
    } else {
      // With no session, all three parts read 0xFFFF. That differs from the 0xEE fill, so the call
      // has to write them and not just skip them.
      EXPECT_EQ(n.Addr.Bus, 0xFFFF);
      EXPECT_EQ(n.Addr.Target, 0xFFFF);
      EXPECT_EQ(n.Addr.Lun, 0xFFFF);
    }
    DISCPORTALISCSI p;
    std::memset(&p, 0xEE, sizeof p);
    ASSERT_EQ(SDGetDiscPortalPropertyiSCSI(kOlder, 0, 7, 0, &p), 0u);
    const std::uint8_t ip[4] = {10, 0, 0, 7};
    EXPECT_EQ(std::memcmp(p.IPAddress, ip, 4), 0);
    EXPECT_EQ(p.Word150, 3260);
  }
  // The device database read failing: a partial record and its status.
  road(kOlder, Road::library);
  // The name's first byte must be 0 and the target 0xFFFF even though the read fails, so the
  // record has to be prepared before the device database is asked.
  zvsim::Faults::set(zvsim::Request{"ild", "ILDGetRamDDB"}, {.status = 9});
  DISCNODEISCSI n;
  std::memset(&n, 0xEE, sizeof n);
  const SDMGT_STATUS rc = SDGetDiscNodePropertyiSCSI(kOlder, 0, 7, 0, &n);
  EXPECT_NE(rc, 0u);
  EXPECT_EQ(n.NodeInfoISCSI.iSCSIName[0], 0);
  EXPECT_EQ(n.Addr.Target, 0xFFFF);
  // Dropped before the next step, so that the device database read works again and only the
  // driver's answer fails.
  zvsim::Faults::reset();
  // The driver not answering for a target with its session up: the entry's
  // name still, no SCSI address, and the driver's failure.
  zvsim::IscsiSessions::set_entry(kOlderFn, 7, entry, 4);
  zvsim::Faults::set(zvsim::Request{"ild", "ILDGetISCSIDiscNode"}, {.status = 9});
  // Filled again, because the failed call above already left 0xFFFF in the address and would hide
  // a call that writes nothing.
  std::memset(&n, 0xEE, sizeof n);
  EXPECT_NE(SDGetDiscNodePropertyiSCSI(kOlder, 0, 7, 0, &n), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(n.NodeInfoISCSI.iSCSIName), "iqn.2026-01.com.example:t7");
  EXPECT_EQ(n.Addr.Bus, 0xFFFF);
  EXPECT_EQ(n.Addr.Target, 0xFFFF);
  EXPECT_EQ(n.Addr.Lun, 0xFFFF);
  zvsim::Faults::reset();
}

TEST_F(Props, ModelAndLimits) {
  std::int32_t model = 0;
  ASSERT_EQ(SDGetHBAModel(kOlder, &model), 0u);
  EXPECT_EQ(model, isdm::kModel4022);
  // A model of -1 marks a slot without a known adapter, and it gives the same status as the device
  // number 40 below.
  globalDevice[10].hbaModel = -1;
  EXPECT_EQ(SDGetHBAModel(10, &model), SDMGT_INVALID_HANDLE);
  EXPECT_EQ(SDGetHBAModel(40, &model), SDMGT_INVALID_HANDLE);

  // The two counts are reported from the port's globalDevice entry. The other limits match what
  // the base class sets for this port: 256 RAM entries, 64 flash slots and 128 CHAP entries.
  globalDevice[kOlder].PhysPortCount = 2;
  globalDevice[kOlder].NumIscsiPciFuncs = 2;
  DEVICELIMITSISCSI l{};
  ASSERT_EQ(SDGetiDeviceLimits(kOlder, &l), 0u);
  EXPECT_EQ(l.MaxFlashDDBsPerPort, 64u);
  EXPECT_EQ(l.MaxRAMDDBsPerPort, 256u);
  EXPECT_EQ(l.MaxCHAPPerPort, 128u);
  EXPECT_EQ(l.NumPhysPorts, 2u);
  EXPECT_EQ(l.NumIscsiPciFunctions, 2u);
  // An unusable device number is an invalid parameter here, while SDGetHBAModel calls it an
  // invalid handle.
  EXPECT_EQ(SDGetiDeviceLimits(33, &l), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetiDeviceLimits(kOlder, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(Props, HostUtilities) {
  // The time text is cut to the buffer and always terminated.
  struct Case {
    // The length includes the terminator. The full text has 24 characters, so 25 is the smallest
    // length that holds it; 10 leaves 9 characters and 1 leaves an empty string.
    std::int32_t length;
    std::size_t chars;
  } cases[] = {{30, 24}, {25, 24}, {10, 9}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    char buffer[40];
    std::memset(buffer, 'x', sizeof buffer);
    std::int64_t now = 0;
    ASSERT_EQ(GetLocalTimeStrAndAbsTime(buffer, c.length, &now), 0u);
    EXPECT_EQ(now, zv::wall_seconds());
    EXPECT_EQ(std::strlen(buffer), c.chars);
    // The byte just past the given length must keep its fill, which shows that the call stays
    // inside the length it was told.
    EXPECT_EQ(buffer[c.length], 'x');
    if (c.chars == 24) EXPECT_EQ(std::string(buffer).find('\n'), std::string::npos);
  }
  // Not the hypervisor: the buffer is left alone.
  SDSetIsVMwareOS(0);
  char name[64];
  std::memset(name, 'k', sizeof name);
  // The status is success although nothing is written, so a caller cannot learn from it whether a
  // name was found.
  EXPECT_EQ(SDGetVMWareOSDevName(kOlder, name), 0u);
  EXPECT_EQ(name[0], 'k');
}

TEST_F(Props, Ipv6TablesByModel) {
  // Each list names the slots that hold a valid entry, so the neighbour table has two, in slots 5
  // and 90, and the router table one, in slot 2.
  older_.set("ipv6_tables", Json{{"neighbor", {5, 90}}, {"destination", {0}}, {"router", {2}}, {"prefix", {0, 4}}});
  describe();
  // Room for 128 entries of 56 bytes, the largest entry size among the four tables.
  std::vector<std::uint8_t> array(128 * 56);
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    std::uint32_t count = 99;
    // Support is decided by the model in globalDevice. It is set back to the 4022 on each pass
    // because the previous one ended with the 4032.
    globalDevice[kOlder].hbaModel = isdm::kModel4022;
    EXPECT_EQ(SDGetNeighborCacheSize(kOlder, &count), SDMGT_UNSUPPORTED_VERSION);
    EXPECT_EQ(SDGetDestinationCacheSize(kOlder, &count), SDMGT_UNSUPPORTED_VERSION);
    count = 128;
    EXPECT_EQ(SDGetNeighborCache(kOlder, 0, array.data(), &count), SDMGT_UNSUPPORTED_VERSION);
    EXPECT_EQ(SDGetDestinationCache(kOlder, 0, array.data(), &count), SDMGT_UNSUPPORTED_VERSION);
    EXPECT_EQ(SDGetDefaultRouterList(kOlder, array.data(), &count), SDMGT_UNSUPPORTED_VERSION);
    EXPECT_EQ(SDGetLocalPrefixList(kOlder, array.data(), &count), SDMGT_UNSUPPORTED_VERSION);

    globalDevice[kOlder].hbaModel = isdm::kModel4032;
    ASSERT_EQ(SDGetNeighborCacheSize(kOlder, &count), 0u);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(SDGetDestinationCacheSize(kOlder, &count), 0u);
    EXPECT_EQ(count, 1u);
    struct List {
      const char* what;
      // The neighbour and destination calls take one more argument. Lambdas that capture nothing
      // pass 0 for it and convert to a plain function pointer, so one loop can drive all four
      // calls.
      SDMGT_STATUS (*call)(SDMGT_HANDLE, void*, std::uint32_t*);
      std::uint32_t entry_size, valid;
      std::uint8_t first_slot;
    } lists[] = {
        {"neighbour", [](SDMGT_HANDLE d, void* a, std::uint32_t* c) { return SDGetNeighborCache(d, 0, a, c); }, 40, 2, 5},
        {"destination", [](SDMGT_HANDLE d, void* a, std::uint32_t* c) { return SDGetDestinationCache(d, 0, a, c); }, 56, 1, 0},
        {"router", SDGetDefaultRouterList, 40, 1, 2},
        {"prefix", SDGetLocalPrefixList, 32, 2, 0},
    };
    for (const List& l : lists) {
      SCOPED_TRACE(l.what);
      std::fill(array.begin(), array.end(), 0);
      // The count goes in as the number of entries the array can hold and comes back as the number
      // copied, so it must be set again before each call.
      count = 128;
      ASSERT_EQ(l.call(kOlder, array.data(), &count), 0u);
      EXPECT_EQ(count, l.valid);
      // The entry is copied whole: the simulator's pattern starts at its slot.
      EXPECT_EQ(array[0], l.first_slot);
      EXPECT_EQ(array[l.entry_size], l.valid > 1 ? array[l.entry_size] : 0);
    }
    // A full array stops the copy: no count, the entries before the stop kept.
    std::fill(array.begin(), array.end(), 0);
    // Two neighbours are valid but there is room for one. Slot 5 fills the first 40 bytes, slot 90
    // finds no room, and byte 40, where it would start, stays zero.
    count = 1;
    EXPECT_EQ(SDGetNeighborCache(kOlder, 0, array.data(), &count), SDMGT_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(array[0], 5);
    EXPECT_EQ(array[22], 1);
    EXPECT_EQ(array[40], 0);
  }
}

TEST_F(Props, ConnectionErrorRing) {
  struct Case {
    // The recorded count keeps growing while the ring holds 100 entries. Up to 100, reading starts
    // at slot 0; beyond that it starts at the oldest entry, count modulo 100. So 230 starts at
    // slot 30, and 4294967295 at slot 95.
    std::uint32_t recorded, want_count, first_slot;
  } cases[] = {{57, 57, 0}, {230, 100, 30}, {0, 0, 0}, {100, 100, 0}, {0xFFFFFFFF, 100, 95}};
  for (const Case& c : cases) {
    Json entries = Json::array();
    // Each entry carries its own slot number, so the output shows which slot it came from.
    for (std::uint32_t i = 0; i < 100; ++i) entries.push_back({{"w0", i}, {"w4", 1000 + i}, {"w14", i}});
    older_.set("conn_errors", Json{{"count", c.recorded}, {"entries", entries}});
    describe();
    for (Road r : {Road::mailbox, Road::library}) {
      SCOPED_TRACE(std::to_string(c.recorded) + " " + name_of(r));
      road(kOlder, r);
      std::vector<CONNERRORISCSI> out(100);
      // The count is output only here: 7 going in does not limit the 57 or 100 entries coming
      // back, and it must be overwritten even when the ring is empty.
      std::uint32_t count = 7;
      ASSERT_EQ(SDGetLogs(kOlder, 1, &count, out.data()), 0u);
      ASSERT_EQ(count, c.want_count);
      for (std::uint32_t i = 0; i < count; ++i) {
        // For 230 recorded, out[69] comes from slot 99 and out[70] wraps to slot 0.
        EXPECT_EQ(out[i].Word0, (c.first_slot + i) % 100);
        EXPECT_EQ(out[i].Word4, 1000 + (c.first_slot + i) % 100);
      }
    }
  }
  std::uint32_t count = 0;
  // Sized for a full ring, since the last case above left 100 entries to be copied by the final
  // call.
  CONNERRORISCSI one[100];
  EXPECT_EQ(SDGetLogs(kOlder, 1, nullptr, one), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetLogs(kOlder, 1, &count, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetLogs(kOlder, 3, &count, one), SDMGT_INVALID_PARAMETER);
  // Only the low 16 bits of the type count.
  EXPECT_EQ(SDGetLogs(kOlder, 0x10001, &count, one), 0u);
}

TEST_F(Props, ArpTable) {
  // The second entry is marked invalid and is left out, so the third one moves up to out[1] and
  // the count is 2.
  older_.set("arp", Json::array({{{"address", "192.168.0.1"}, {"mac", "02:a0:00:00:00:01"}, {"state", 3}},
                                 {{"address", "192.168.0.9"}, {"valid", false}},
                                 {{"address", "10.0.0.2"}}}));
  describe();
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    std::vector<ARPENTRYISCSI> out(128);
    // Zero going in still yields two entries, so the caller must provide enough room by itself.
    std::uint32_t count = 0;
    ASSERT_EQ(SDGetLogs(kOlder, 2, &count, out.data()), 0u);
    ASSERT_EQ(count, 2u);
    const std::uint8_t ip[4] = {192, 168, 0, 1};
    EXPECT_EQ(std::memcmp(out[0].IPAddr.IPAddress, ip, 4), 0);
    EXPECT_EQ(out[0].IPAddr.Type, 0);
    EXPECT_EQ(out[0].MacAddr[5], 1);
    EXPECT_EQ(out[0].Valid, 1);
    EXPECT_EQ(out[0].State, 3);
    EXPECT_EQ(out[1].IPAddr.IPAddress[0], 10);
  }
}

// A full Gen2 table with the more flag is read completely and exactly once.
TEST_F(Props, ArpTableInChunks) {
  gen2_.set("arp_generated", 512);
  describe();
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kGen2, r);
    std::vector<ARPENTRYISCSI> out(512);
    std::uint32_t count = 0;
    ASSERT_EQ(SDGetLogs(kGen2, 2, &count, out.data()), 0u);
    EXPECT_EQ(count, 512u);
    // The generated addresses carry the index in their last two bytes: 1 * 256 + 255 = 511, the
    // last entry.
    EXPECT_EQ(out[511].IPAddr.IPAddress[2], 1);
    EXPECT_EQ(out[511].IPAddr.IPAddress[3], 255);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
    if (r == Road::library) {
      // The library is given the first entry and a length in bytes; dividing by 12, the size of
      // one entry, gives the number of entries.
      for (const auto& c : ild_calls("ILDGetARPTable"))
        reads.emplace_back(static_cast<std::uint32_t>(c.args[0]), static_cast<std::uint32_t>(c.args[1]) / 12);
    } else {
      // On the mailbox road the low 24 bits of the address hold the first entry, and the top byte
      // picks out the ARP reads among the other data requests.
      for (const auto& q : requests(0x10, 1))
        if (q.address >> 24 == 0x89) reads.emplace_back(q.address & 0xFFFFFF, q.data_length / 12);
    }
    // Three reads of 150 entries reach 450 and the last takes the remaining 62, which makes 512
    // without a gap or an overlap.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> want = {{0, 150}, {150, 150}, {300, 150}, {450, 62}};
    EXPECT_EQ(reads, want);
  }
}

}  // namespace
