// The NIC driver's statistics of one interface through the ethtool requests
// on its device node: the driver's order and length, display names from the
// table, unknown names passed on, and each refused request its own code with
// the device closed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "tempdir.h"
#include "uapi/nic/nic_ops.h"
#include "uapi/nic/nic_stats.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/nic.h"
#include "zv/devnode.h"

namespace {

using namespace zvsim::fixtures;

// Drives GetNICStatisticsInfo and its exported wrapper against a simulated host. The fixture
// writes kCounters into the host description of vmnic10 and gives vmnic11 an empty list, so the
// tests can compare order, names and values with one table. Failures come from faults set on
// single ethtool requests, or from a hand-written device node backend for a count the simulator is
// not asked to give. A list handed out on success belongs to the caller, who releases it with
// CoreFree.
struct Counter {
  const char* name;
  std::uint64_t value;
};

class NicStats : public ::testing::Test {
 protected:
  // Runs after the members below are constructed, so ZV_SIM_STATE already points into the
  // temporary directory when the host is built. The resets come first so that faults and NIC state
  // from an earlier test do not carry over.
  void SetUp() override {
    zvsim::Faults::reset();
    zvsim::nic::reset();
    Json stats = Json::array();
    for (const Counter& c : kCounters) stats.push_back({{"name", c.name}, {"value", c.value}});
    HostDescription h;
    h.add(Adapter("STATSN1", "ZV8262")
              .device(0x8020)
              .pci("0000:21:00")
              .add(Function::nic("02:5a:1e:aa:00:10").interface("vmnic10").set("ethtool", {{"stats", stats}}))
              .add(Function::nic("02:5a:1e:aa:00:11").interface("vmnic11").set("ethtool", {{"stats", Json::array()}})));
    host_.emplace(h, dir_.file("host.json"));
  }

  // "rx_bytes" and "rx bytes" share one display name, which shows that entries are not merged. The
  // last value needs 40 bits, so a counter cut to 32 bits would fail the comparison.
  static constexpr Counter kCounters[] = {
      {"rx_bytes", 1000}, {"tx_pkts", 7},          {"rx bytes", 2000},          {"zv_queue0_drops", 3},
      {"polled", 0},      {"tx_128_to_255_pkts", 5}, {"rx_len_err_pkts", 0xFFFFFFFFFFull},
  };
  // Declaration order matters: state_ takes its path from dir_, and destruction runs in reverse,
  // so the host goes before the variable and the directory.
  zvtest::TempDir dir_{"nicstats"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::optional<ScopedHost> host_;
};

TEST_F(NicStats, DriverOrderWithDisplayNames) {
  ZUAPI_NICStatistic* list = nullptr;
  std::uint32_t count = 0;
  // Fatal on failure, because the loop below indexes list by count.
  ASSERT_EQ(nic::GetNICStatisticsInfo("vmnic10", &list, &count), 0);
  ASSERT_EQ(count, std::size(kCounters));
  const char* expected[] = {"Receive Bytes",     "Transmit Packets",       "Receive Bytes",
                            "zv_queue0_drops",   "Polled",                 "Transmit128To255Packets",
                            "Receive Length Error Packets"};
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(list[i].StatName, expected[i]) << i;
    EXPECT_EQ(list[i].StatValue, kCounters[i].value) << i;
  }
  CoreFree(list);
}

TEST_F(NicStats, RefusalsHaveTheirOwnCodes) {
  // Each row refuses one request number and leaves the others working, so the code returned tells
  // which step failed.
  struct Case {
    const char* request;
    int expected;
  } cases[] = {{"ethtool/3", 71}, {"ethtool/27", 96}, {"ethtool/29", 97}};
  for (const Case& c : cases) {
    const zvsim::Request r{"nic", c.request};
    zvsim::CallbackFault f;
    f.status = 5;  // EIO
    zvsim::Faults::set(r, f);
    // Both outputs start with junk, a non-null pointer and 9, so the checks below prove that a
    // failing call clears them.
    ZUAPI_NICStatistic* list = reinterpret_cast<ZUAPI_NICStatistic*>(this);
    std::uint32_t count = 9;
    EXPECT_EQ(nic::GetNICStatisticsInfo("vmnic10", &list, &count), c.expected) << c.request;
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
    // Without this the fault on request 3, the first one sent, would still stand in the later rows
    // and they would answer 71 as well.
    zvsim::Faults::clear(r);
  }
  ZUAPI_NICStatistic* list = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(nic::GetNICStatisticsInfo("vmnic11", &list, &count), 94) << "no counters";
  EXPECT_EQ(nic::GetNICStatisticsInfo("vmnic77", &list, &count), 251) << "no such node";
  EXPECT_EQ(nic::GetNICStatisticsInfo("../x", &list, &count), 251) << "never a path";
  EXPECT_EQ(list, nullptr);
}

// A driver that reports more counters than a list can hold: 95, with no
// wrapped size and no further request (a backend of the test's own).
int g_requests = 0;
std::int32_t huge_open(std::int32_t, const char*, std::int32_t) { return 7; }
std::int32_t huge_close(std::int32_t) { return 0; }
// Reads the record's address from byte 16 of the argument, after the interface name, then the
// command from the record's first four bytes. Only command 3 is answered, with the count stored at
// byte 180.
std::int32_t huge_ioctl(std::int32_t, unsigned long, void* arg) {
  ++g_requests;
  void* record = nullptr;
  std::memcpy(&record, static_cast<char*>(arg) + 16, sizeof record);
  std::uint32_t cmd = 0;
  std::memcpy(&cmd, record, sizeof cmd);
  if (cmd != 3) return -22;
  // Even at 8 bytes a counter this needs 0x7FFFFFF80 bytes, which no longer fits in 32 bits.
  const std::uint32_t n = 0xFFFFFFF0u;
  std::memcpy(static_cast<char*>(record) + 180, &n, sizeof n);
  return 0;
}

TEST_F(NicStats, CountTooLargeToAllocate) {
  zv_devnode_backend backend{};
  backend.size = sizeof backend;
  backend.open = huge_open;
  backend.close = huge_close;
  backend.ioctl = huge_ioctl;
  const zv_devnode_backend* before = zv::set_devnode_backend(&backend);
  ZUAPI_NICStatistic* list = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(nic::GetNICStatisticsInfo("vmnic10", &list, &count), 95);
  // One request means the count was rejected before names or values were asked for.
  EXPECT_EQ(g_requests, 1);
  EXPECT_EQ(list, nullptr);
  // The backend lives on this test's stack, so the previous one must be back before the function
  // returns. The checks above are non-fatal, so this line is still reached when one fails.
  zv::set_devnode_backend(before);
}

TEST_F(NicStats, ThroughTheOperation) {
  ZUAPI_NICStatistic* list = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(NIC_GetNICStatistics(nullptr, "vmnic10", &list, &count), 2);
  // A zeroed entry is enough for success; the null entry above is refused with 2.
  ZUAPI_AdapterEntry entry{};
  ASSERT_EQ(NIC_GetNICStatistics(&entry, "vmnic10", &list, &count), 0);
  EXPECT_EQ(count, std::size(kCounters));
  CoreFree(list);
}

}  // namespace
