// Port statistics against the simulated iSCSI driver and the simulating
// low-level library: each counter of each record must be its block's
// counter at the right offset with its bytes reversed, what the record does
// not carry keeps the caller's bytes, and failures leave the record alone.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "built.h"
#include "iscsi_host.h"
#include "sdstats.h"
#include "zvsim/iscsi_stats.h"

namespace {

namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;
using fx::Json;

// A byte still equal to this after a call counts as untouched. The value differs from zero on
// purpose of the checks, so a record that was cleared can be told from one that was never written.
constexpr std::uint8_t kCanary = 0xFF;

// One port of each chip class, each on its own driver's node.
struct Port {
  // Indexes globalDevice and is also the handle passed to the calls under test. The four ports use
  // 0 to 3, so all of them can be open at once.
  SDMGT_HANDLE device;
  const char* driver;
  // Copied into the entry's hbaModel by open(), independently of the simulated adapter's device
  // id: the 8242 port is described to the host as device 0x8022 but carries model 0x8242 here.
  std::int32_t model;
  const char* function;
};
constexpr Port k4010{0, "zva4010", 0x4010, "ZV4010/0"};
constexpr Port k4022{1, "zva4022", 0x4022, "ZV4022/0"};
constexpr Port k4032{2, "zva4032", 0x4032, "ZV4032/0"};
constexpr Port k8242{3, "zva4xxx", 0x8242, "ZV8242/0"};

// The counter at block offset `at` as the record must hold it.
Bytes reversed(const Bytes& block, std::size_t at, std::size_t width) {
  // Reverse iterators walk from byte at + width - 1 down to byte at. With a 288-byte block, at
  // 0x110 (272) and width 8, the iterators start 8 and end 16 from the back, giving bytes 279 down
  // to 272. at + width must not exceed the block size, or the unsigned subtraction wraps.
  return Bytes(block.rbegin() + static_cast<std::ptrdiff_t>(block.size() - at - width),
               block.rbegin() + static_cast<std::ptrdiff_t>(block.size() - at));
}

template <typename Record>
Bytes field(const Record& r, std::size_t at, std::size_t width) {
  // Reads the record as raw bytes, so a check depends on offsets and not on how a member is typed.
  // The caller keeps at + width within sizeof(Record).
  const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
  return Bytes(p + at, p + at + width);
}

template <typename Record>
void fill_canary(Record* r) {
  std::memset(r, kCanary, sizeof *r);
}

// Checks the half-open range from..to, so to may be sizeof r, and an empty range passes.
template <typename Record>
bool all_canary(const Record& r, std::size_t from, std::size_t to) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
  for (std::size_t i = from; i < to; ++i)
    if (p[i] != kCanary) return false;
  return true;
}

struct Field {
  const char* name;
  // The initializers rely on this order: offset in the caller's record, offset in the driver's
  // block, then width. The two offsets have the same type, so swapping them still compiles.
  std::size_t record, block, width;
};

class Stats : public testing::Test {
 protected:
  void SetUp() override {
    fx::HostDescription h;
    auto adapter = [](const char* serial, const char* model, std::uint16_t device, const char* pci, const char* driver,
                      const char* mac, const Json& extra) {
      fx::Function f = fx::Function::iscsi(mac).set("iscsi_driver", driver).set("instance", 0);
      // Extras are set last, so a key such as stats_length is added on top of the defaults for
      // every adapter in the host.
      for (auto& [k, v] : extra.items()) f.set(k, v);
      fx::Adapter a(serial, model);
      a.device(device).pci(pci).add(f);
      return a;
    };
    h.add(adapter("ZV4010", "ZVA4010C", 0x4010, "0000:0a:00", "zva4010", "02:5a:1e:00:10:00", extra_));
    h.add(adapter("ZV4022", "ZVA4022C", 0x4022, "0000:0b:00", "zva4022", "02:5a:1e:00:22:00", extra_));
    h.add(adapter("ZV4032", "ZVA4032C", 0x4032, "0000:0c:00", "zva4032", "02:5a:1e:00:32:00", extra_));
    h.add(adapter("ZV8242", "ZVE8242", 0x8022, "0000:0d:00", "zva4xxx", "02:5a:1e:00:82:00", extra_));
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    // The path must be in the environment before current_host() is called. The counter gives each
    // SetUp its own file name, because rewrite_host() runs SetUp a second time within one test and
    // the directory stays the same.
    setenv("ZV_SIM_HOST", h.write(dir_.file("host" + std::to_string(++hosts_) + ".json")).c_str(), 1);
    zvsim::current_host();
    // Faults and recorded requests are static state of the simulated driver and outlive a fixture.
    // Clearing them here lets a test compare absolute request counts, and also drops a fault set
    // before rewrite_host().
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiDriver::clear_requests();
    g_AccessMutexHandle = CreateiSDMAccessMutex(g_AccessMutexKey);
    ASSERT_GE(g_AccessMutexHandle, 0);
    for (const Port& p : {k4010, k4022, k4032, k8242}) open(p);
  }
  void TearDown() override {
    SDEnableDebugTraceiSCSI(nullptr, nullptr, 0, 0);
    // A System V semaphore set outlives its creator until it is removed, so skipping this would
    // leave one behind for each SetUp.
    semctl(g_AccessMutexHandle, 0, IPC_RMID);
    g_AccessMutexHandle = -1;
    for (auto& e : globalDevice) {
      // Entries that were not opened hold no positive handle and are not closed. Resetting the
      // whole entry also drops the model and library settings a test put there.
      if (e.handle > 0) zv::dev_close(e.handle);
      e = SDMGT_DEVICE_ENTRY{};
    }
  }
  void rewrite_host(const Json& extra) {
    // The full TearDown comes first so that the old semaphore and device handles are released
    // before SetUp overwrites their only record. The faults and requests gathered so far are gone
    // afterwards.
    TearDown();
    extra_ = extra;
    SetUp();
  }
  void open(const Port& p) {
    SDMGT_DEVICE_ENTRY& e = globalDevice[p.device];
    e.handle = zv::dev_open(zv::DevDir::kDev, p.driver, O_RDWR);
    ASSERT_GT(e.handle, 0) << p.driver;
    e.drvr_inst = 0;
    e.hbaModel = p.model;
  }
  // The expected data comes straight from the simulator, in the block's own byte order. The length
  // n is the size of the block the test expects for that port.
  static Bytes block(const Port& p, std::size_t n) { return zvsim::iscsi_stats_block(p.function, n); }
  static std::size_t requests() { return zvsim::IscsiDriver::requests().size(); }
  std::string trace_file() { return dir_.file("trace.log"); }

  zvtest::TempDir dir_{"stats"};
  int hosts_ = 0;
  Json extra_ = Json::object();
};

TEST_F(Stats, The4010RecordCarriesTheBlockCountersReversed) {
  STATISTICSISCSI s;
  fill_canary(&s);
  ASSERT_EQ(SDGetStatisticsiSCSI(k4010.device, &s), SDMGT_NONE);
  const Bytes b = block(k4010, 288);
  // The 4010 block has the record's layout: each counter at its own offset.
  for (std::size_t at = 0; at <= 0x110; at += 8) {
    // The loop visits 35 offsets, 0 to 0x110 in steps of 8, and leaves out this one, so 34
    // counters are compared. The skipped bytes are checked for the canary below.
    if (at == offsetof(STATISTICSISCSI, Reserved0)) continue;
    EXPECT_EQ(field(s, at, 8), reversed(b, at, 8)) << std::hex << at;
  }
  EXPECT_TRUE(all_canary(s, 0x068, 0x070)) << "Reserved0";
  EXPECT_TRUE(all_canary(s, offsetof(STATISTICSISCSI, Reserved), sizeof s));
  const auto r = zvsim::IscsiDriver::requests();
  // Exactly one driver request serves the whole record; a second fetch or a retry would fail here.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].request, 0x03u);
  EXPECT_EQ(r[0].sub_code, 2u);
}

TEST_F(Stats, The4022GeneralRecordPicksAndSumsItsCounters) {
  STATISTICSISCSI s;
  fill_canary(&s);
  ASSERT_EQ(SDGetStatisticsiSCSI(k4022.device, &s), SDMGT_NONE);
  const Bytes b = block(k4022, 936);
  const Field picked[] = {
      {"MACTxFramesCount", offsetof(STATISTICSISCSI, MACTxFramesCount), 0x000, 8},
      {"MACRxFramesCount", offsetof(STATISTICSISCSI, MACRxFramesCount), 0x078, 8},
      {"MACCRCErrorCount", offsetof(STATISTICSISCSI, MACCRCErrorCount), 0x0c8, 8},
      {"IPRxPacketErrorCount", offsetof(STATISTICSISCSI, IPRxPacketErrorCount), 0x138, 8},
      {"TCPRxBytesCount", offsetof(STATISTICSISCSI, TCPRxBytesCount), 0x170, 8},
      {"iSCSITxPDUCount", offsetof(STATISTICSISCSI, iSCSITxPDUCount), 0x1d0, 8},
      {"iSCSISeqErrorCount", offsetof(STATISTICSISCSI, iSCSISeqErrorCount), 0x218, 8},
  };
  for (const Field& f : picked) EXPECT_EQ(field(s, f.record, 8), reversed(b, f.block, 8)) << f.name;
  // A combined counter is the sum of the finer ones, most significant byte first.
  auto number = [&](std::size_t at) {
    std::uint64_t v = 0;
    // The block holds its counters least significant byte first, so the loop starts at the highest
    // address. Bytes 01 02 followed by six zeros give 0x0201, which big_endian() turns into six
    // zeros followed by 02 01.
    for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
  };
  auto big_endian = [](std::uint64_t v) {
    Bytes out(8);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * (7 - i)));
    return out;
  };
  // The sum has to be taken on decoded numbers and reversed afterwards. Adding the reversed bytes
  // would carry in the wrong direction.
  EXPECT_EQ(field(s, offsetof(STATISTICSISCSI, IPReassemblyErrorCount), 8),
            big_endian(number(0x140) + number(0x148) + number(0x150)));
  EXPECT_EQ(field(s, offsetof(STATISTICSISCSI, TCPWindowProbeUpdateCount), 8),
            big_endian(number(0x1b8) + number(0x1c0)));
  EXPECT_TRUE(all_canary(s, 0x068, 0x070));
  EXPECT_TRUE(all_canary(s, offsetof(STATISTICSISCSI, Reserved), sizeof s));
}

TEST_F(Stats, The4022ExtendedRecordHasTheBlockLayout) {
  STATISTICSISCSIEXT s;
  fill_canary(&s);
  ASSERT_EQ(SDGetStatisticsiSCSIExtend(k4022.device, &s), SDMGT_NONE);
  const Bytes b = block(k4022, 936);
  // Covers 68 counters by raw offset, 0 up to 0x218. It would not notice a member that moved
  // within the struct, which is why one member is also checked by name afterwards.
  for (std::size_t at = 0; at < 0x220; at += 8) EXPECT_EQ(field(s, at, 8), reversed(b, at, 8)) << std::hex << at;
  EXPECT_EQ(field(s, offsetof(STATISTICSISCSIEXT, IPv6RxPacketsCount), 8), reversed(b, 0x130, 8));
  EXPECT_TRUE(all_canary(s, offsetof(STATISTICSISCSIEXT, Reserved), sizeof s));
}

TEST_F(Stats, The4032RecordKeepsItsTail) {
  STATISTICSISCSI4032 s;
  fill_canary(&s);
  ASSERT_EQ(SDGetStatisticsiSCSI4032(k4032.device, &s), SDMGT_NONE);
  const Bytes b = block(k4032, 656);
  // 82 counters of 8 bytes make up the 656-byte block; the record is longer, and what follows must
  // stay as the caller left it.
  for (std::size_t k = 0; k < 82; ++k) EXPECT_EQ(field(s, 8 * k, 8), reversed(b, 8 * k, 8)) << k;
  EXPECT_TRUE(all_canary(s, 656, sizeof s)) << "the last 392 bytes";
  const auto r = zvsim::IscsiDriver::requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].sub_code, 14u);
}

TEST_F(Stats, TheGen2RecordReversesEachCounterAtItsOwnWidth) {
  STATISTICSISCSI8242 s;
  fill_canary(&s);
  ASSERT_EQ(SDGetStatisticsiSCSI8242(k8242.device, &s), SDMGT_NONE);
  const Bytes b = block(k8242, 1040);
  // The samples sit at the edges where the width changes. Four 4-byte counters run from 0x290 to
  // 0x2a0, two 8-byte ones to 0x2b0, and 88 4-byte ones to 0x410, which is 1040 bytes. Reversing 8
  // bytes across a pair of 4-byte counters would swap the neighbours.
  const Field fields[] = {
      {"MACTxFramesCount", offsetof(STATISTICSISCSI8242, MACTxFramesCount), 0x000, 8},
      {"iSCSISeqErrorCount", offsetof(STATISTICSISCSI8242, iSCSISeqErrorCount), 0x288, 8},
      {"ExtraCount32A[0]", offsetof(STATISTICSISCSI8242, ExtraCount32A), 0x290, 4},
      {"ExtraCount32A[3]", offsetof(STATISTICSISCSI8242, ExtraCount32A) + 12, 0x29c, 4},
      {"ExtraCount64[0]", offsetof(STATISTICSISCSI8242, ExtraCount64), 0x2a0, 8},
      {"ExtraCount64[1]", offsetof(STATISTICSISCSI8242, ExtraCount64) + 8, 0x2a8, 8},
      {"ExtraCount32B[0]", offsetof(STATISTICSISCSI8242, ExtraCount32B), 0x2b0, 4},
      {"ExtraCount32B[87]", offsetof(STATISTICSISCSI8242, ExtraCount32B) + 4 * 87, 0x40c, 4},
  };
  for (const Field& f : fields) EXPECT_EQ(field(s, f.record, f.width), reversed(b, f.block, f.width)) << f.name;
}

TEST_F(Stats, ThePassthroughSendsTheStatisticsCommandAndReadsByModel) {
  struct Case {
    Port port;
    std::size_t length;
  } cases[] = {{k4022, 936}, {k8242, 1048}};
  for (const Case& c : cases) {
    Bytes out(1100, 0xEE);
    ASSERT_EQ(zvutil_GetStatisticsPassthru(c.port.device, 0, out.data()), SDMGT_NONE) << c.port.function;
    const Bytes b = block(c.port, c.length);
    // The passthrough hands back the block unreversed, unlike the record calls. For the 8242 it
    // delivers 1048 bytes, 8 more than the 1040 compared in the record test.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.length)), b) << c.port.function;
    EXPECT_EQ(out[c.length], 0xEE) << "nothing past the block";
  }
}

// A statistics command the driver refused leaves the previous command's
// reply in the mailbox: no read follows, the caller's record keeps its bytes
// and the refusal is the result.
TEST_F(Stats, ARefusedStatisticsCommandReadsNothing) {
  STATISTICSISCSI g;
  STATISTICSISCSIEXT x;
  Bytes raw(1100, kCanary);
  fill_canary(&g);
  fill_canary(&x);
  struct Case {
    const char* call;
    // The calls are wrapped in functions so that each runs inside the loop, after its fault is
    // set, and not while the array is being built.
    std::function<SDMGT_STATUS()> run;
  } const cases[] = {
      {"the passthrough", [&] { return zvutil_GetStatisticsPassthru(k4022.device, 0, raw.data()); }},
      {"general", [&] { return SDGetStatisticsiSCSI(k4022.device, &g); }},
      {"extended", [&] { return SDGetStatisticsiSCSIExtend(k4022.device, &x); }},
  };
  for (const Case& c : cases) {
    // An earlier command, whose reply stays in the mailbox.
    Bytes other(1100, 0);
    ASSERT_EQ(zvutil_GetStatisticsPassthru(k4022.device, 0, other.data()), SDMGT_NONE) << c.call;
    // The seeding command must come before the fault, which would otherwise hit it, and its own
    // requests must be cleared, or its read would be taken for one made after the refusal.
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiDriver::clear_requests();
    zvsim::IscsiDriver::set_fault(0x11, 1, {.status = 9, .address = 0x83000000u, .times = 1});
    EXPECT_EQ(c.run(), SDMGT_DEV_NOT_FOUND) << c.call;
    zvsim::IscsiDriver::reset_faults();
    for (const auto& r : zvsim::IscsiDriver::requests()) EXPECT_NE(r.request, 0x10u) << c.call << ": a read after it";
  }
  EXPECT_EQ(raw, Bytes(1100, kCanary));
  EXPECT_TRUE(all_canary(g, 0, sizeof g));
  EXPECT_TRUE(all_canary(x, 0, sizeof x));
}

TEST_F(Stats, RefusalsLeaveTheRecordAndSendNothing) {
  struct Case {
    const char* call;
    SDMGT_STATUS rc;
  };
  STATISTICSISCSI g;
  STATISTICSISCSIEXT x;
  STATISTICSISCSI4032 f;
  STATISTICSISCSI8242 e;
  fill_canary(&g);
  fill_canary(&x);
  fill_canary(&f);
  fill_canary(&e);
  // All five calls run while this array is initialized, before any check. The canary checks after
  // the loop therefore cover both calls that share g.
  const Case cases[] = {
      {"general on a 4032", SDGetStatisticsiSCSI(k4032.device, &g)},
      {"general on a Gen2", SDGetStatisticsiSCSI(k8242.device, &g)},
      {"extended on a 4010", SDGetStatisticsiSCSIExtend(k4010.device, &x)},
      {"4032 on a 4022", SDGetStatisticsiSCSI4032(k4022.device, &f)},
      {"Gen2 on a 4032", SDGetStatisticsiSCSI8242(k4032.device, &e)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rc, SDMGT_COMMAND_NOT_SUPPORTED) << c.call;
  EXPECT_TRUE(all_canary(g, 0, sizeof g));
  EXPECT_TRUE(all_canary(x, 0, sizeof x));
  EXPECT_TRUE(all_canary(f, 0, sizeof f));
  EXPECT_TRUE(all_canary(e, 0, sizeof e));
  // Each null is given to a port whose model the call accepts, so the answer can only be about the
  // pointer and not about the model.
  const SDMGT_STATUS nulls[] = {SDGetStatisticsiSCSI(k4010.device, nullptr),
                                SDGetStatisticsiSCSIExtend(k4022.device, nullptr),
                                SDGetStatisticsiSCSI4032(k4032.device, nullptr),
                                SDGetStatisticsiSCSI8242(k8242.device, nullptr)};
  for (SDMGT_STATUS rc : nulls) EXPECT_EQ(rc, SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(requests(), 0u);
}

TEST_F(Stats, AFailedFetchLeavesTheRecordAndPassesItsStatus) {
  // The driver refuses the Get Data request (status 6 reads as a bad parameter).
  zvsim::IscsiDriver::set_fault(0x03, 14, {.status = 6});
  STATISTICSISCSI8242 e;
  fill_canary(&e);
  const SDMGT_STATUS rc = SDGetStatisticsiSCSI8242(k8242.device, &e);
  EXPECT_NE(rc, SDMGT_NONE);
  EXPECT_TRUE(all_canary(e, 0, sizeof e));
  // A failed mailbox status in the passthrough's header.
  rewrite_host({{"mailbox_status", 0x4005}});
  STATISTICSISCSIEXT x;
  fill_canary(&x);
  EXPECT_EQ(SDGetStatisticsiSCSIExtend(k4022.device, &x), SDMGT_UNKNOWN);
  EXPECT_TRUE(all_canary(x, 0, sizeof x));
}

TEST_F(Stats, AShortAnswerLeavesZeros) {
  // 16 bytes hold just the first two counters. Everything checked beyond them must be zero and not
  // 0xFF, which shows that a successful short fetch still writes the rest of the record.
  rewrite_host({{"stats_length", 16}});
  STATISTICSISCSI8242 e;
  fill_canary(&e);
  ASSERT_EQ(SDGetStatisticsiSCSI8242(k8242.device, &e), SDMGT_NONE);
  const Bytes b = block(k8242, 16);
  EXPECT_EQ(field(e, 8, 8), reversed(b, 8, 8));
  EXPECT_EQ(field(e, 16, 8), Bytes(8, 0));
  EXPECT_EQ(field(e, 0x40c, 4), Bytes(4, 0));
}

TEST_F(Stats, AFailedLockAnswersWithoutATraceLine) {
  ASSERT_EQ(SDEnableDebugTraceiSCSI(trace_file().c_str(), nullptr, 0, 2048), 0);
  const std::int32_t kept = g_AccessMutexHandle;
  // The handle variable keeps its number while the semaphore behind it is gone, so taking the lock
  // fails inside the call.
  semctl(kept, 0, IPC_RMID);
  STATISTICSISCSI8242 e;
  fill_canary(&e);
  EXPECT_EQ(SDGetStatisticsiSCSI8242(k8242.device, &e), SDMGT_CANNOT_RESERVE_MUTEX);
  EXPECT_TRUE(all_canary(e, 0, sizeof e));
  // Tracing is switched off before the file is read back.
  SDEnableDebugTraceiSCSI(nullptr, nullptr, 0, 0);
  EXPECT_EQ(zvtest::read_file(trace_file()).find("SDGetStatisticsiSCSI8242"), std::string::npos);
  // TearDown removes whatever g_AccessMutexHandle names, so a live semaphore is put back for it.
  g_AccessMutexHandle = CreateiSDMAccessMutex(g_AccessMutexKey);
}

}  // namespace

namespace {

class StatsByLibrary : public Stats {
 protected:
  void TearDown() override {
    // The library is closed and its globals are put back before the base class clears the device
    // entries, so a later test starts without a library.
    closeDRVAPILibrary();
    g_DRVAPILibInitStatus = 0;
    g_ISDApiFeatures = {0, 0};
    std::memset(g_ISDMInstallDirectory, 0, sizeof g_ISDMInstallDirectory);
    Stats::TearDown();
  }
  // The library loaded from dir; the port served by it under its handle.
  void use_library(const char* dir, const Port& p, std::int32_t handle) {
    closeDRVAPILibrary();
    g_DRVAPILibInitStatus = 0;
    // Set before SDRARADADInit() runs, since the library is loaded from the directory passed to it
    // and these globals are part of the state it starts with.
    g_ISDApiFeatures = {0x4, 0};
    SDRARADAD_INIT init{};
    std::snprintf(init.InstallDirPath, sizeof init.InstallDirPath, "%s", dir);
    ASSERT_EQ(SDRARADADInit(&init), 0u);
    ILD_INIT_PARAMS params{};
    IFILDInit(&params);  // the partial library has no ILDInit but serves the rest
    // Only this one port is switched over to the library; the others keep using their driver's
    // node.
    globalDevice[p.device].isDRVAPIMode = 1;
    globalDevice[p.device].ILDHandle = handle;
  }
};

TEST_F(StatsByLibrary, TheLibraryServesThe4010BlockAndTheGen2Block) {
  use_library(ILDSIM_DIR, k4010, 0);
  // The second port is switched by hand, because another use_library() call would close and reload
  // the library.
  globalDevice[k8242.device].isDRVAPIMode = 1;
  globalDevice[k8242.device].ILDHandle = 3;
  STATISTICSISCSI s;
  fill_canary(&s);
  ASSERT_EQ(SDGetStatisticsiSCSI(k4010.device, &s), SDMGT_NONE);
  const Bytes b = block(k4010, 288);
  EXPECT_EQ(field(s, 0x110, 8), reversed(b, 0x110, 8));
  EXPECT_TRUE(all_canary(s, offsetof(STATISTICSISCSI, Reserved), sizeof s));
  STATISTICSISCSI8242 e;
  fill_canary(&e);
  ASSERT_EQ(SDGetStatisticsiSCSI8242(k8242.device, &e), SDMGT_NONE);
  EXPECT_EQ(field(e, 0x40c, 4), reversed(block(k8242, 1040), 0x40c, 4));
  // SetUp cleared the request list, so zero here covers both fetches.
  EXPECT_EQ(requests(), 0u) << "the driver's node is not used";
}

TEST_F(StatsByLibrary, ALibraryWithoutItsStatisticsEntryIsNotSupported) {
  use_library(ILDSIM_PARTIAL_DIR, k4032, 2);
  STATISTICSISCSI4032 f;
  fill_canary(&f);
  EXPECT_EQ(SDGetStatisticsiSCSI4032(k4032.device, &f), isdm::kIldNotSupported);
  // The missing entry must be reported without touching the record, and the zero request count
  // below shows there is no fallback to the driver's node.
  EXPECT_TRUE(all_canary(f, 0, sizeof f));
  EXPECT_EQ(requests(), 0u);
}

}  // namespace
