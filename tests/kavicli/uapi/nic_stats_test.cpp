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
#include "semaphores.h"
#include "uapi/nic/nic_inventory.h"
#include "uapi/nic/nic_ops.h"
#include "uapi/nic/nic_params.h"
#include "uapi/zuapi.h"
#include "uapi/nic/nic_stats.h"
#include "uapi/exports/nic_exports.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/nic.h"
#include "zv/devnode.h"

namespace {

using namespace zvsim::fixtures;

// Registering here runs during static initialisation, before the tests start. The framework takes
// ownership of the environment, so the pointer is kept only to have something to initialise and
// must not be deleted.
const auto* const kRemove = ::testing::AddGlobalTestEnvironment(new uapitest::RemoveSemaphores);

// One row serves as both input and expectation: SetUp turns it into a simulated counter, and the
// tests compare the returned value with the same row.
struct Counter {
  const char* name;
  std::uint64_t value;
};

// Four interfaces cover the cases: vmnic10 with the full table, vmnic11 with an empty counter
// list, vmnic12 on a K7 adapter, and one whose name has the greatest length a request can hold.
class NicStats : public ::testing::Test {
 protected:
  // Faults and simulator state are cleared before the new host is described, so request counts and
  // injected errors from an earlier test do not reach this one. The host is created last, once the
  // description is complete.
  void SetUp() override {
    zvsim::Faults::reset();
    zvsim::nic::reset();
    Json stats = Json::array();
    // The rows are pushed in table order, and the tests compare by index, so this order is part of
    // the expectation.
    for (const Counter& c : kCounters) stats.push_back({{"name", c.name}, {"value", c.value}});
    HostDescription h;
    h.add(Adapter("STATSN1", "ZV8262")
              .device(0x8020)
              .pci("0000:21:00")
              .add(Function::nic("02:5a:1e:aa:00:10").interface("vmnic10").set("ethtool", {{"stats", stats}}))
              .add(Function::nic("02:5a:1e:aa:00:11").interface("vmnic11").set("ethtool", {{"stats", Json::array()}})));
    h.add(Adapter("K7SN2", "ZV3010")
              .device(0x0100)
              .pci("0000:22:00")
              .add(Function::nic("02:5a:1e:bb:00:00").interface("vmnic12")));
    // The longest name an interface request carries whole.
    h.add(Adapter("LONGNM3", "ZV8262")
              .device(0x8020)
              .pci("0000:23:00")
              .add(Function::nic("02:5a:1e:cc:00:00")
                       .interface(kLongest)
                       .set("ethtool", {{"stats", Json::array({{{"name", "rx_bytes"}, {"value", 4242}}})}})));
    host_.emplace(h, dir_.file("host.json"));
  }

  // Fifteen characters, which with the terminator fill a 16-byte name field exactly. Changing its
  // length would defeat the overlong-name tests, which append to it.
  static constexpr const char* kLongest = "vmnic123456789a";
  // Two driver names, "rx_bytes" and "rx bytes", lead to one display name but carry 1000 and 2000,
  // so merged or swapped entries show. The zero must still be listed, and the last value needs 40
  // bits, so a 32-bit copy would fail.
  static constexpr Counter kCounters[] = {
      {"rx_bytes", 1000}, {"tx_pkts", 7},          {"rx bytes", 2000},          {"zv_queue0_drops", 3},
      {"polled", 0},      {"tx_128_to_255_pkts", 5}, {"rx_len_err_pkts", 0xFFFFFFFFFFull},
  };
  // Members are destroyed in reverse order: the host goes first, then the environment setting,
  // then this directory, so the files outlive what refers to them.
  zvtest::TempDir dir_{"nicstats"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::optional<ScopedHost> host_;
};

TEST_F(NicStats, DriverOrderWithDisplayNames) {
  ZUAPI_NICStatistic* list = nullptr;
  std::uint32_t count = 0;
  ASSERT_EQ(nic::GetNICStatisticsInfo("vmnic10", &list, &count), 0);
  ASSERT_EQ(count, std::size(kCounters));
  const char* expected[] = {"Receive Bytes",     "Transmit Packets",       "Receive Bytes",
                            "zv_queue0_drops",   "Polled",                 "Transmit128To255Packets",
                            "Receive Length Error Packets"};
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(list[i].StatName, expected[i]) << i;
    EXPECT_EQ(list[i].StatValue, kCounters[i].value) << i;
  }
  // The list belongs to the caller after a successful call and is released with CoreFree.
  CoreFree(list);
}

TEST_F(NicStats, RefusalsHaveTheirOwnCodes) {
  struct Case {
    const char* request;
    int expected;
  } cases[] = {{"ethtool/3", 71}, {"ethtool/27", 96}, {"ethtool/29", 97}};
  for (const Case& c : cases) {
    const zvsim::Request r{"nic", c.request};
    zvsim::CallbackFault f;
    f.status = 5;  // EIO
    zvsim::Faults::set(r, f);
    // A non-null pointer and a count of 9 go in, so the checks below prove that a failed call
    // clears both outputs. The pointer is only a marker and is not followed here.
    ZUAPI_NICStatistic* list = reinterpret_cast<ZUAPI_NICStatistic*>(this);
    std::uint32_t count = 9;
    EXPECT_EQ(nic::GetNICStatisticsInfo("vmnic10", &list, &count), c.expected) << c.request;
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
    // The fault is lifted before the next row. Left in place, the refused first request would end
    // the later rows with 71 before their own request was reached.
    zvsim::Faults::clear(r);
  }
  ZUAPI_NICStatistic* list = nullptr;
  std::uint32_t count = 0;
  // An interface that opens but has no counters is an error with its own code, not a success with
  // a count of 0.
  EXPECT_EQ(nic::GetNICStatisticsInfo("vmnic11", &list, &count), 94) << "no counters";
  EXPECT_EQ(nic::GetNICStatisticsInfo("vmnic77", &list, &count), 251) << "no such node";
  EXPECT_EQ(nic::GetNICStatisticsInfo("../x", &list, &count), 251) << "never a path";
  EXPECT_EQ(list, nullptr);
}

// A driver that reports more counters than a list can hold: 95, with no
// wrapped size and no further request (a backend of the test's own).
int g_requests = 0;
// The descriptor 7 is made up, so it has meaning only for the two functions below, which ignore
// it.
std::int32_t huge_open(std::int32_t, const char*, std::int32_t) { return 7; }
std::int32_t huge_close(std::int32_t) { return 0; }
// The argument holds a 16-byte interface name followed by a pointer to the record, and the record
// starts with its 32-bit command. Every request is counted before it is judged, so even a refused
// one raises g_requests.
std::int32_t huge_ioctl(std::int32_t, unsigned long, void* arg) {
  ++g_requests;
  void* record = nullptr;
  std::memcpy(&record, static_cast<char*>(arg) + 16, sizeof record);
  std::uint32_t cmd = 0;
  std::memcpy(&cmd, record, sizeof cmd);
  if (cmd != 3) return -22;
  // This is 4294967280, 16 short of 2^32, so multiplying it by an entry size in 32 bits would
  // wrap. It is stored at byte 180 of the record, where the driver reports its number of counters.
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
  // The earlier backend is put back at the end, because this one is a local variable. The checks
  // in between are EXPECT, not ASSERT, so a failure cannot return before the restore.
  const zv_devnode_backend* before = zv::set_devnode_backend(&backend);
  ZUAPI_NICStatistic* list = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(nic::GetNICStatisticsInfo("vmnic10", &list, &count), 95);
  EXPECT_EQ(g_requests, 1);
  EXPECT_EQ(list, nullptr);
  zv::set_devnode_backend(before);
}

TEST_F(NicStats, ThroughTheOperation) {
  ZUAPI_NICStatistic* list = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(NIC_GetNICStatistics(nullptr, "vmnic10", &list, &count), 2);
  // An empty entry is enough: the operation refuses a null one with 2, while the interface is
  // chosen by name.
  ZUAPI_AdapterEntry entry{};
  ASSERT_EQ(NIC_GetNICStatistics(&entry, "vmnic10", &list, &count), 0);
  EXPECT_EQ(count, std::size(kCounters));
  CoreFree(list);
}

// A name longer than the request carries is refused as a device that
// cannot be opened, never cut to the 15-character interface's counters.
TEST_F(NicStats, AnOverlongNameIsRefusedNotCut) {
  ZUAPI_AdapterEntry entry{};
  // The names have 16 and 18 characters, and both begin with an interface that exists. A cut name
  // would therefore succeed with its counter instead of giving 251.
  for (const std::string& name : {std::string(kLongest) + "b", std::string(kLongest) + "XYZ"}) {
    SCOPED_TRACE(name);
    ZUAPI_NICStatistic* list = nullptr;
    std::uint32_t count = 9;
    EXPECT_EQ(ZUAPI_GetNICStatistics(&entry, name.c_str(), &list, &count), 251);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
  }
  ZUAPI_NICStatistic* list = nullptr;
  std::uint32_t count = 0;
  ASSERT_EQ(ZUAPI_GetNICStatistics(&entry, kLongest, &list, &count), 0) << "its own name reaches it";
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(list[0].StatName, "Receive Bytes");
  EXPECT_EQ(list[0].StatValue, 4242u);
  CoreFree(list);
}

// ---- ring, offload and coalescing parameters ----

// The inventory tells a K7 interface; it is built as initialisation does.
class NicParams : public NicStats {
 protected:
  // The simulated host must exist before the library loads and the list is built from it. The list
  // is then published through gpAdapterList, with the old pointer saved for TearDown.
  void SetUp() override {
    NicStats::SetUp();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    list_ = core_CreateAdapterEntryList();
    BuildAdapterInfoForNIC(list_);
    saved_ = gpAdapterList;
    gpAdapterList = list_;
  }
  // The global pointer is restored before the list is freed, so it does not point at released
  // memory, and the library is unloaded last.
  void TearDown() override {
    gpAdapterList = saved_;
    core_FreeAdapterList(list_);
    cnaFreeLibrary();
  }
  // Adds up the simulator's counts for ten parameter requests. The counts are cumulative, so a
  // test compares the sum before and after a call.
  static std::uint64_t ethtool_calls() {
    std::uint64_t n = 0;
    for (int cmd : {14, 15, 16, 17, 20, 21, 22, 23, 30, 31}) n += zvsim::Faults::calls({"nic", "ethtool/" + std::to_string(cmd)});
    return n;
  }
  ZUAPI_AdapterEntryList* list_ = nullptr;
  ZUAPI_AdapterEntryList* saved_ = nullptr;
};

TEST_F(NicParams, TransmitRingIsAMultipleOf64) {
  std::uint32_t rx = 0, jumbo = 0, tx = 0;
  ASSERT_EQ(nic::GetRxBuffers("vmnic10", &rx), 0);
  ASSERT_EQ(nic::GetMaxJumboBuffers("vmnic10", &jumbo), 0);
  // A value that is not a multiple of 64 becomes 4096, not the nearest multiple: 1000 is 15 * 64 +
  // 40, and 65 gives 4096, not 128. Multiples are written as they are.
  struct Case {
    std::uint32_t value, written;
  } cases[] = {{1000, 4096}, {1024, 1024}, {64, 64}, {65, 4096}};
  for (const Case& c : cases) {
    ASSERT_EQ(nic::SetTxBuffers("vmnic10", c.value), 0) << c.value;
    ASSERT_EQ(nic::GetTxBuffers("vmnic10", &tx), 0);
    EXPECT_EQ(tx, c.written) << c.value;
  }
  std::uint32_t after = 0;
  ASSERT_EQ(nic::GetRxBuffers("vmnic10", &after), 0);
  EXPECT_EQ(after, rx) << "the rest of the ring record is written back unchanged";
  ASSERT_EQ(nic::GetMaxJumboBuffers("vmnic10", &after), 0);
  EXPECT_EQ(after, jumbo);
}

TEST_F(NicParams, EveryGroupRoundTrips) {
  ZUAPI_NicParams p{};
  p.max_jumbo_buffers = 512;
  p.rx_buffers = 2048;
  // 2048 is 32 * 64, so the transmit rule leaves it unchanged and it can be read back exactly.
  p.tx_buffers = 2048;
  p.tso = 0;
  p.tx_checksumming = 0;
  p.rx_checksumming = 1;
  p.rx_coalesce_usecs = 11;
  p.rate_sample_interval = 5;
  p.flags = 0x7F;
  ASSERT_EQ(NIC_SetParams("vmnic10", p), 0);
  // The flags start at 0 here, so the 0x7F checked below is the call's own report of which groups
  // it read.
  ZUAPI_NicParams got{};
  ASSERT_EQ(NIC_GetParams("vmnic10", &got), 0);
  EXPECT_EQ(got.flags, 0x7Fu);
  EXPECT_EQ(got.max_jumbo_buffers, 512u);
  EXPECT_EQ(got.rx_buffers, 2048u);
  EXPECT_EQ(got.tx_buffers, 2048u);
  EXPECT_EQ(got.tso, 0u);
  EXPECT_EQ(got.tx_checksumming, 0u);
  EXPECT_EQ(got.rx_checksumming, 1u);
  EXPECT_EQ(got.rx_coalesce_usecs, 11u);
  EXPECT_EQ(got.rate_sample_interval, 5u);
  EXPECT_EQ(NIC_GetParams("vmnic10", nullptr), -1);
}

// A K7 interface takes only the checksum and coalescing groups.
TEST_F(NicParams, K7InterfaceSkipsRingsAndSegmentation) {
  ASSERT_EQ(nic::isK7Nic("vmnic12"), 1);
  ASSERT_EQ(nic::isK7Nic("vmnic10"), 0);
  ASSERT_EQ(nic::isK7Nic("vmnic99"), 0);
  ZUAPI_NicParams p{};
  // 128 is a multiple of 64 and would be stored unchanged if the ring were written, which is what
  // makes the later comparison with 128 meaningful.
  p.tx_buffers = 128;
  p.tso = 0;
  p.tx_checksumming = 0;
  p.rx_coalesce_usecs = 17;
  p.flags = 0x7F;
  ASSERT_EQ(NIC_SetParams("vmnic12", p), 0);
  // The write reports success although groups were skipped, so only the request counts show it:
  // none for the ring write (17) or segmentation (31), one each for transmit checksum (23) and
  // coalescing (15).
  EXPECT_EQ(zvsim::Faults::calls({"nic", "ethtool/17"}), 0u);
  EXPECT_EQ(zvsim::Faults::calls({"nic", "ethtool/31"}), 0u);
  EXPECT_EQ(zvsim::Faults::calls({"nic", "ethtool/23"}), 1u);
  EXPECT_EQ(zvsim::Faults::calls({"nic", "ethtool/15"}), 1u);
  ZUAPI_NicParams got{};
  ASSERT_EQ(NIC_GetParams("vmnic12", &got), 0);
  // 0x77 is 0x7F without the bit 0x08, so a read of a K7 interface leaves out a single flag.
  EXPECT_EQ(got.flags, 0x77u);
  EXPECT_NE(got.tx_buffers, 128u);
  EXPECT_EQ(got.tx_checksumming, 0u);
  EXPECT_EQ(got.rx_coalesce_usecs, 17u);
}

TEST_F(NicParams, NothingFlaggedNothingAsked) {
  ZUAPI_NicParams p{};
  p.tx_buffers = 1000;
  // Setup may already have sent requests, so the count is compared with this starting value and
  // not with zero.
  const std::uint64_t before = ethtool_calls();
  EXPECT_EQ(NIC_SetParams("vmnic10", p), 0);
  EXPECT_EQ(ethtool_calls(), before);
}

TEST_F(NicParams, FailuresEndTheCallWithTheirCode) {
  zvsim::CallbackFault f;
  f.status = 5;
  zvsim::Faults::set({"nic", "ethtool/16"}, f);
  ZUAPI_NicParams got{};
  got.flags = 0x7F;
  EXPECT_EQ(NIC_GetParams("vmnic10", &got), 26);
  EXPECT_EQ(got.flags, 0u) << "a jumbo failure ends the read before any group";
  EXPECT_EQ(nic::SetRxBuffers("vmnic10", 512), 27) << "the ring read refused";
  EXPECT_EQ(nic::GetTxBuffers("vmnic10", nullptr), 27);
  // The ring read has to work again here: a ring setter reads the record before writing it, and a
  // refusal there would give 27 instead of the 28 expected from the write.
  zvsim::Faults::clear({"nic", "ethtool/16"});
  zvsim::Faults::set({"nic", "ethtool/17"}, f);
  ZUAPI_NicParams p{};
  p.rx_buffers = 512;
  p.tx_checksumming = 1;
  // Two groups are flagged and the ring comes first, so its refused write must keep the checksum
  // request from being sent.
  p.flags = nic::kParamRx | nic::kParamTxChecksum;
  const std::uint64_t before = zvsim::Faults::calls({"nic", "ethtool/23"});
  EXPECT_EQ(NIC_SetParams("vmnic10", p), 28);
  EXPECT_EQ(zvsim::Faults::calls({"nic", "ethtool/23"}), before) << "nothing after the first failure";
  zvsim::Faults::clear({"nic", "ethtool/17"});
  std::uint32_t v = 0;
  for (const char* bad : {"../x", "vmnic99", "a-name-too-long-for-a-node"}) {
    EXPECT_EQ(nic::GetRxBuffers(bad, &v), 26) << bad;
    EXPECT_EQ(nic::SetTSO(bad, 1), 26) << bad;
    EXPECT_EQ(nic::GetCoalesce(bad, &got), 26) << bad;
  }
}

// A name of 16 characters does not fit the request: it is refused as a
// device that cannot be opened, never cut to the 15-character interface.
TEST_F(NicParams, AnOverlongNameIsRefusedNotCut) {
  const std::string name = std::string(kLongest) + "b";
  ASSERT_EQ(name.size(), 16u);
  std::uint32_t before = 0;
  ASSERT_EQ(nic::GetRxBuffers(kLongest, &before), 0);
  ZUAPI_NicParams p{};
  // Chosen to differ from the current size, 1024 when that is 512 and otherwise 512, so a write
  // that reached the shorter-named interface would change the value read afterwards.
  p.rx_buffers = before == 512 ? 1024 : 512;
  p.flags = nic::kParamRx;
  EXPECT_EQ(ZUAPI_SetNicParams(name.c_str(), p), 26);
  ZUAPI_NicParams got{};
  EXPECT_EQ(ZUAPI_GetNicParams(name.c_str(), &got), 26);
  EXPECT_EQ(got.flags, 0u);
  std::uint32_t after = 0;
  ASSERT_EQ(nic::GetRxBuffers(kLongest, &after), 0);
  EXPECT_EQ(after, before) << "the 15-character interface was not written";
  // The same parameters are accepted under the 15-character name, which shows that the name alone
  // caused the refusal. It comes last because it does change the ring.
  EXPECT_EQ(ZUAPI_SetNicParams(kLongest, p), 0) << "its own name reaches it";
}

}  // namespace
