// What a port sees on its link: discovered ports and targets by index and the
// port database, with the capacity rule of the caller's buffer and the loop
// addresses completed from loop IDs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ports/open_ports.h"
#include "sdmapi.h"
#include "fabric/zv_api_disc.h"

namespace {

using namespace zvsim::fixtures;
using zvtest::OpenPorts;

// Fill byte for every output buffer. Bytes that still hold it after a call were not written, which
// is how the tests check fields and tails that must be left alone.
constexpr std::uint8_t kUntouched = 0xEE;

// Port names 21:00:02:5a:1e:00:00:<n>, node names 20:...
std::string wwn(int kind, int n) {
  // The text is 23 characters plus the terminator. The number n ends up in the last byte, for
  // example 21:00:02:5a:1e:00:01:03 for kind 0x21 and n = 3, so tests recognise a device by
  // PortWWN[7].
  char s[32];
  std::snprintf(s, sizeof s, "%02x:00:02:5a:1e:00:01:%02x", kind, n);
  return s;
}
// Node and port name differ only in the first byte, 0x20 against 0x21, so a query that swapped
// them would be noticed.
RemotePort remote(int n) { return RemotePort(wwn(0x20, n), wwn(0x21, n)); }

// Five devices: a fabric target, loop devices without addresses (one of them
// with the fabric bit, one beyond the loop IDs) and a loop initiator.
HostDescription five_devices() {
  // The order matters: a device's position here is its index in the port queries and its row in
  // kFive. The initiator comes last, so the four targets have the same index in both lists.
  HostDescription d = zvtest::one_port();
  d.remote_port(0, remote(0).port_id(0x010500).loop_id(0x81).set("device_flags", 0x10).set("base_lun", 7))
      .remote_port(0, remote(1).type(0x02).loop_id(1).set("target_id", 9).set("bus", 1))
      .remote_port(0, remote(2).type(0x0A).loop_id(1))
      .remote_port(0, remote(3).type(0x02).loop_id(127))
      .remote_port(0, remote(4).type(0x01).loop_id(125).set("state", 3));
  return d;
}

// The type holds the whole set of role bits: 0x01 is an initiator, 0x02 a target, and 0x0A a
// target with the fabric bit 0x08.
struct Expected {
  std::uint8_t last_name_byte;
  std::uint8_t port_id[3];
  std::uint8_t type;
  std::uint16_t loop_id;
};

// What every query must report for the five devices.
const Expected kFive[] = {
    {0, {0x01, 0x05, 0x00}, 0x0A, 0x81},
    {1, {0, 0, 0xE8}, 0x02, 1},  // the AL_PA of loop ID 1
    {2, {0, 0, 0}, 0x0A, 1},     // a fabric device keeps its address
    {3, {0, 0, 0}, 0x02, 127},   // no AL_PA beyond loop ID 126
    {4, {0, 0, 0x01}, 0x01, 125},
};

// The buffer is at least 4000 bytes whatever size the library is told. A write past the stated
// size therefore lands in memory the test owns and shows up as a changed fill byte.
std::vector<std::uint8_t> database(std::int32_t handle, std::uint32_t size, std::uint16_t mode, SDMGT_STATUS& rc) {
  std::vector<std::uint8_t> buf(std::max<std::uint32_t>(size, 4000), kUntouched);
  rc = SDGetPortDatabase(handle, mode, reinterpret_cast<DEVICEINFO*>(buf.data()), size);
  return buf;
}

// The list starts at byte 8 and an entry takes 292 bytes, so entry 2 begins at 8 + 2 * 292 = 592.
// The index is not checked, and the reference is good only as long as buf lives.
const DEVICEINFOENTRY& entry(const std::vector<std::uint8_t>& buf, std::size_t i) {
  return *reinterpret_cast<const DEVICEINFOENTRY*>(buf.data() + offsetof(DEVICEINFO, EntryList) +
                                                   i * sizeof(DEVICEINFOENTRY));
}

// True for an empty range as well, so a tail of zero length passes.
bool all(const void* p, std::size_t n, std::uint8_t v) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::all_of(b, b + n, [v](std::uint8_t x) { return x == v; });
}

class Discovered : public OpenPorts {};

// A size holds (size - 8) / 292 entries, rounded down: 591 gives 1, 592 gives 2, 883 still 2 and
// 884 all 3. A buffer that is too small is still filled with the whole entries that fit.
TEST_F(Discovered, PortDatabaseFillsWholeEntriesTheCallersSizeHolds) {
  HostDescription d = zvtest::one_port();
  for (int n = 0; n < 3; ++n) d.remote_port(0, remote(n).port_id(0x010500 + n));
  bring_up(d);
  struct Case {
    std::uint32_t size;
    SDMGT_STATUS rc;
    std::uint32_t written;
  } cases[] = {
      {300, SDMGT_BUFFER_TOO_SMALL, 1}, {591, SDMGT_BUFFER_TOO_SMALL, 1}, {592, SDMGT_BUFFER_TOO_SMALL, 2},
      {883, SDMGT_BUFFER_TOO_SMALL, 2}, {884, SDMGT_NONE, 3},             {4000, SDMGT_NONE, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SDMGT_STATUS rc = 0;
    const std::vector<std::uint8_t> buf = database(1, c.size, 0, rc);
    EXPECT_EQ(rc, c.rc);
    const auto* info = reinterpret_cast<const DEVICEINFO*>(buf.data());
    // The total counts the devices present and not those written, so a caller told that its buffer
    // is too small can work out the size it needs.
    EXPECT_EQ(info->TotalDevices, 3u);
    ASSERT_EQ(info->ReturnListEntryCount, c.written);
    for (std::uint32_t i = 0; i < c.written; ++i) {
      EXPECT_EQ(entry(buf, i).PortWWN[7], i);
      EXPECT_TRUE(all(entry(buf, i).Reserved, sizeof entry(buf, i).Reserved, kUntouched)) << "reserved words kept";
      EXPECT_TRUE(all(entry(buf, i).TargetAddress.Reserved, sizeof entry(buf, i).TargetAddress.Reserved, kUntouched));
    }
    // First byte after the entries written. With 591 bytes that is 300, so the 291 bytes left over
    // in the caller's size must stay as they were.
    const std::size_t end = offsetof(DEVICEINFO, EntryList) + c.written * sizeof(DEVICEINFOENTRY);
    EXPECT_TRUE(all(buf.data() + end, buf.size() - end, kUntouched)) << "nothing past the last whole entry";
  }

  // Size 8 would hold the two header counts, yet even those are not written: below 300 bytes the
  // call refuses and leaves the whole buffer alone.
  for (std::uint32_t size : {0u, 8u, 299u}) {
    SCOPED_TRACE(size);
    SDMGT_STATUS rc = 0;
    const std::vector<std::uint8_t> buf = database(1, size, 0, rc);
    EXPECT_EQ(rc, SDMGT_INVALID_PARAMETER) << "less than one declared entry";
    EXPECT_TRUE(all(buf.data(), buf.size(), kUntouched));
  }
  EXPECT_EQ(SDGetPortDatabase(1, 0, nullptr, 884), SDMGT_INVALID_PARAMETER);
}

// The port database, the port query and the target query are all held against the same table
// kFive, so they have to agree on names, addresses and loop IDs.
TEST_F(Discovered, EveryQueryReportsTheDevicesWithLoopAddressesCompleted) {
  bring_up(five_devices());
  SDMGT_STATUS rc = 0;
  // The type mode does not reach the driver: every mode gives every device.
  for (std::uint16_t mode : {0, 0x1, 0x101F, 0xFFFF}) {
    SCOPED_TRACE(mode);
    // 300 + 4 * 292 = 1468 bytes, exactly five entries, so success also shows that the last entry
    // may end flush with the buffer.
    const std::vector<std::uint8_t> buf = database(1, 300 + 4 * 292, mode, rc);
    ASSERT_EQ(rc, SDMGT_NONE);
    ASSERT_EQ(reinterpret_cast<const DEVICEINFO*>(buf.data())->ReturnListEntryCount, 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      const DEVICEINFOENTRY& e = entry(buf, i);
      EXPECT_EQ(e.PortWWN[7], kFive[i].last_name_byte);
      EXPECT_EQ(e.NodeWWN[0], 0x20);
      EXPECT_EQ(std::memcmp(e.PortID, kFive[i].port_id, 3), 0) << i;
      EXPECT_EQ(e.ControlFlags, kFive[i].type);
      EXPECT_EQ(e.LoopID, kFive[i].loop_id);
    }
    // Values set on single devices in five_devices; device 0 carries the flags and base LUN,
    // device 1 the bus and target number.
    EXPECT_EQ(entry(buf, 0).DeviceFlags, 0x10u);
    EXPECT_EQ(entry(buf, 0).BaseLunNumber, 7);
    EXPECT_EQ(entry(buf, 1).TargetAddress.BusNumber, 1);
    EXPECT_EQ(entry(buf, 1).TargetAddress.TargetID, 9);
    EXPECT_EQ(entry(buf, 1).TargetAddress.LUN, 0);
  }

  // The whole struct is filled first, so fields the query does not supply can be told from fields
  // it sets to zero.
  for (std::uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    DISCPORTPROPERTY p;
    std::memset(&p, kUntouched, sizeof p);
    ASSERT_EQ(SDGetDiscPortProperty(1, 0, i, 0, &p), SDMGT_NONE);
    EXPECT_EQ(p.PortWWN[7], kFive[i].last_name_byte);
    EXPECT_EQ(std::memcmp(p.PortID, kFive[i].port_id, 3), 0);
    EXPECT_EQ(p.LoopID, kFive[i].loop_id);
    // Only a plain initiator or target has a port type to report.
    const bool plain = kFive[i].type == 1 || kFive[i].type == 2;
    // For types 1 and 2 the byte holds the type. For 0x0A it keeps the fill value 0xEE, so a
    // caller that needs the full type has to use one of the other two queries.
    EXPECT_EQ(p.PortType, plain ? kFive[i].type : kUntouched);
    EXPECT_EQ(p.Local, kUntouched);
    EXPECT_EQ(p.ReservedByte, kUntouched);
    EXPECT_TRUE(all(p.Reserved, sizeof p.Reserved, kUntouched));
  }

  // Targets are counted among the targets only; the target query reports
  // the whole type.
  const Expected* targets[] = {&kFive[0], &kFive[1], &kFive[2], &kFive[3]};
  // Four and not five: the initiator at port index 4 is no target.
  for (std::uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    DISCTARGETPROPERTY t;
    std::memset(&t, kUntouched, sizeof t);
    ASSERT_EQ(SDGetDiscTargetProperty(1, 0, i, 0, &t), SDMGT_NONE);
    EXPECT_EQ(t.PortWWN[7], targets[i]->last_name_byte);
    EXPECT_EQ(std::memcmp(t.PortID, targets[i]->port_id, 3), 0);
    // Here 0x0A is reported as it is, where the port query leaves the byte alone.
    EXPECT_EQ(t.PortType, targets[i]->type);
    EXPECT_EQ(t.Local, kUntouched);
  }
  DISCTARGETPROPERTY t{};
  EXPECT_EQ(SDGetDiscTargetProperty(1, 0, 1, 0, &t), SDMGT_NONE);
  EXPECT_EQ(t.BusNumber, 1);
  EXPECT_EQ(t.TargetID, 9);
}

// The driver counts in 16 bits: an index past that is past its list, never
// the device its low bits would name, and is answered without asking.
TEST_F(Discovered, AnIndexPastTheDriversListFindsNoDevice) {
  // The first rows tell the two lists apart: index 4 is the initiator for the port query and past
  // the end for the target query.
  bring_up(five_devices());
  // The number of driver calls applies to each of the two queries by itself. It is 0 for an index
  // above 0xFFFF: cut to 16 bits, 0x10001 would become 1 and name a real device.
  struct Case {
    std::uint32_t index;
    SDMGT_STATUS port;
    SDMGT_STATUS target;
    std::uint64_t driver_calls;
  };
  const Case cases[] = {
      {1, SDMGT_NONE, SDMGT_NONE, 1},
      {4, SDMGT_NONE, SDMGT_DEV_NOT_FOUND, 1},  // four targets, five ports
      {5, SDMGT_DEV_NOT_FOUND, SDMGT_DEV_NOT_FOUND, 1},
      {0xFFFF, SDMGT_DEV_NOT_FOUND, SDMGT_DEV_NOT_FOUND, 1},
      {0x10001, SDMGT_DEV_NOT_FOUND, SDMGT_DEV_NOT_FOUND, 0},
      {0x10002, SDMGT_DEV_NOT_FOUND, SDMGT_DEV_NOT_FOUND, 0},
      {0xFFFFFFFF, SDMGT_DEV_NOT_FOUND, SDMGT_DEV_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // The counters only grow, so each case compares the difference across its own call. Command 33
    // belongs to the port query and 34 to the target query.
    const std::uint64_t ports_before = zvsim::Faults::calls(zvsim::Channel::fc, 33);
    const std::uint64_t targets_before = zvsim::Faults::calls(zvsim::Channel::fc, 34);
    DISCPORTPROPERTY p;
    std::memset(&p, kUntouched, sizeof p);
    EXPECT_EQ(SDGetDiscPortProperty(1, 0, c.index, 0, &p), c.port);
    DISCTARGETPROPERTY t;
    std::memset(&t, kUntouched, sizeof t);
    EXPECT_EQ(SDGetDiscTargetProperty(1, 0, c.index, 0, &t), c.target);
    EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 33) - ports_before, c.driver_calls);
    EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 34) - targets_before, c.driver_calls);
    // A query that finds no device must not leave parts of one in the caller's struct.
    if (c.port != SDMGT_NONE) EXPECT_TRUE(all(&p, sizeof p, kUntouched));
    if (c.target != SDMGT_NONE) EXPECT_TRUE(all(&t, sizeof t, kUntouched));
  }
}

// Four targets get the states 0 to 3, so index and state are the same number. Only state 1 is
// refused, and it keeps its place in the list: index 2 still gives the target with state 2.
TEST_F(Discovered, AnOfflineTargetOutsideTheConfigurationIsGone) {
  HostDescription d = zvtest::one_port();
  for (int state = 0; state < 4; ++state) d.remote_port(0, remote(state).set("state", state));
  bring_up(d);
  struct Case {
    std::uint32_t index;
    SDMGT_STATUS rc;
  } cases[] = {{0, SDMGT_NONE}, {1, SDMGT_DEV_NOT_FOUND}, {2, SDMGT_NONE}, {3, SDMGT_NONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    DISCTARGETPROPERTY t;
    std::memset(&t, kUntouched, sizeof t);
    EXPECT_EQ(SDGetDiscTargetProperty(1, 0, c.index, 0, &t), c.rc);
    if (c.rc == SDMGT_NONE) {
      // Shows that the entries after the missing target have not moved up.
      EXPECT_EQ(t.PortState, c.index);
    } else {
      EXPECT_TRUE(all(&t, sizeof t, kUntouched)) << "nothing written for a target that is gone";
    }
  }
}

// Compares the counts in the port's properties with lists walked by hand. The two loops stop at
// the first index that is refused, so they count right only while the list has no gaps.
TEST_F(Discovered, TheDemoHostsCountsMatchItsLists) {
  bring_up();
  zv_hba_port hp{};
  ASSERT_EQ(zvfcapi_query_hbaport(port(zvtest::kDemoFabricPort), &hp), 0u);
  EXPECT_EQ(hp.disc_port_cnt, 3);
  EXPECT_EQ(hp.disc_tgt_cnt, 2);
  std::uint32_t ports = 0, targets = 0;
  // Both loops write into this one struct; its contents are not looked at, only the return codes.
  DISCPORTPROPERTY p{};
  while (SDGetDiscPortProperty(zvtest::kDemoFabricPort, 0, ports, 0, &p) == SDMGT_NONE) ++ports;
  while (SDGetDiscTargetProperty(zvtest::kDemoFabricPort, 0, targets, 0, &p) == SDMGT_NONE) ++targets;
  EXPECT_EQ(ports, hp.disc_port_cnt);
  EXPECT_EQ(targets, hp.disc_tgt_cnt);
  SDMGT_STATUS rc = 0;
  // 4000 bytes have room for 13 entries, so the three devices fit and the call reports success.
  const std::vector<std::uint8_t> buf = database(zvtest::kDemoFabricPort, 4000, 0, rc);
  EXPECT_EQ(rc, SDMGT_NONE);
  EXPECT_EQ(reinterpret_cast<const DEVICEINFO*>(buf.data())->TotalDevices, hp.disc_port_cnt);

  // Its sibling is down and sees nothing.
  const std::vector<std::uint8_t> none = database(zvtest::kDemoDownPort, 300, 0, rc);
  EXPECT_EQ(rc, SDMGT_NONE);
  // A port without devices is a success with both counts at 0 and not a missing device; 300 bytes
  // is the smallest size the call accepts.
  EXPECT_EQ(reinterpret_cast<const DEVICEINFO*>(none.data())->TotalDevices, 0u);
  EXPECT_EQ(reinterpret_cast<const DEVICEINFO*>(none.data())->ReturnListEntryCount, 0u);
}

// The port query reports an invalid handle, while the target query and the port database answer as
// if the device were missing. A caller of those two cannot tell the cases apart by the code.
TEST_F(Discovered, EachEntryPointAnswersItsOwnCodeForAnUnknownHandle) {
  bring_up();
  DISCPORTPROPERTY p{};
  // One full entry, so the size check cannot be what refuses the call.
  std::vector<std::uint8_t> buf(300);
  auto* info = reinterpret_cast<DEVICEINFO*>(buf.data());
  for (std::int32_t handle : {0, 99, -1}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(SDGetDiscPortProperty(handle, 0, 0, 0, &p), SDMGT_INVALID_HANDLE);
    EXPECT_EQ(SDGetDiscTargetProperty(handle, 0, 0, 0, &p), SDMGT_DEV_NOT_FOUND);
    EXPECT_EQ(SDGetPortDatabase(handle, 0, info, 300), SDMGT_DEV_NOT_FOUND);
  }
  // Handle 1 is valid here, so the null pointer is the only thing wrong with these calls.
  EXPECT_EQ(SDGetDiscPortProperty(1, 0, 0, 0, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetDiscTargetProperty(1, 0, 0, 0, nullptr), SDMGT_INVALID_PARAMETER);
}

}  // namespace
