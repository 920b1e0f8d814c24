// The converged channel's DCBX block, laid out as the engine decodes it:
// three TLVs, each with local, remote and current copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tempdir.h"
#include "zvsim/board.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"

namespace {

using namespace zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian 16-bit value. The bytes 0x30 0x04 give 0x0430, which is 2 << 9 | 48. There
// is no bounds check, so callers assert the block's size first.
std::uint16_t word(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

TEST(Dcbx, TheBlockCarriesTheDescribedSettingsInEachCopy) {
  zvtest::TempDir dir("dcbx");
  HostDescription d;
  Function f = Function::fc("c0", "20:00:02:5a:1e:00:0c:00", "21:00:02:5a:1e:00:0c:00").device(0x8021);
  // The values differ enough that a swapped field or a wrong nibble order shows up. `remote_valid`
  // affects one copy only: the settings still appear in the remote copy, but its valid bit is
  // clear.
  f.set("cna", {{"dcbx", {{"pg_ids", {0, 1, 2, 3, 4, 5, 6, 7}},
                          {"pg_percent", {10, 20, 30, 40, 0, 0, 0, 0}},
                          {"pfc", "0x05"},
                          {"applications", {{{"protocol", "0x8906"}, {"priorities", 8}}}},
                          {"remote_valid", false}}}});
  d.add(Adapter("SN-C", "ZV8262").pci("0000:09:00").add(f)).fc_port("c0");
  const zvsim::Host h = zvsim::load_host_file(d.write(dir.file("host.json")));
  const Bytes b = zvsim::dcbx_bytes(h.adapters[0].functions[0]);
  // Fatal on purpose, because the reads below index the block without checks.
  ASSERT_EQ(b.size(), 4096u);

  // Type above length: priority groups 2/48, PFC 3/12, applications 4/54.
  EXPECT_EQ(word(b, 0), 2 << 9 | 48);
  // A TLV's length leaves out its own two-byte header, so the next one starts at offset + 2 +
  // length: 0 + 2 + 48 = 50, 50 + 2 + 12 = 64.
  EXPECT_EQ(word(b, 50), 3 << 9 | 12);
  EXPECT_EQ(word(b, 64), 4 << 9 | 54);
  // Where the local, remote and current copies start within each TLV. The steps are a third of the
  // TLV's length: 16 bytes for priority groups, 4 for PFC, 18 for applications.
  struct Copy {
    std::size_t pg, pfc, app;
    // 0x08 is kind 0 and valid, 0x01 is kind 1 and not valid, 0x0A is kind 2 and valid.
    std::uint16_t info;  // kind in bits 0-1, valid in bit 3
  } copies[] = {{2, 52, 66, 0x08}, {18, 56, 84, 0x01}, {34, 60, 102, 0x0A}};
  for (const Copy& c : copies) {
    SCOPED_TRACE(c.pg);
    EXPECT_EQ(word(b, c.pg), c.info);
    // Priority 1's group in the low nibble, priority 0's above it.
    EXPECT_EQ(Bytes(b.begin() + c.pg + 2, b.begin() + c.pg + 6), (Bytes{0x01, 0x23, 0x45, 0x67}));
    // One byte per group, in group order, right after the four bytes that pack eight group ids.
    EXPECT_EQ(Bytes(b.begin() + c.pg + 6, b.begin() + c.pg + 10), (Bytes{10, 20, 30, 40}));
    EXPECT_EQ(b[c.pg + 14], 8);
    EXPECT_EQ(word(b, c.pfc), c.info);
    EXPECT_EQ(b[c.pfc + 2], 0x05) << "PFC on priorities 0 and 2";
    EXPECT_EQ(word(b, c.app), c.info);
    EXPECT_EQ(word(b, c.app + 2), 0x8906);
    EXPECT_EQ(b[c.app + 4], 0x08);
    // Entries are four bytes apart, so this is the protocol of a second application, which stays
    // zero when one is described.
    EXPECT_EQ(word(b, c.app + 6), 0) << "one application";
  }
  // 64 + 2 + 54 = 120, the place where a fourth TLV's header would begin.
  EXPECT_EQ(b[120], 0) << "nothing after the application TLV";
}

// Reads a little-endian 64-bit counter. Each byte is widened before the shift, since it would
// otherwise be promoted to int, and shifting that by 32 or more is undefined.
std::uint64_t counter(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return v;
}

TEST(Xgmac, TheBlockCarriesDescribedCountersOverConsistentDefaults) {
  zvtest::TempDir dir("xgmac");
  HostDescription d;
  Function f = Function::fc("c0", "20:00:02:5a:1e:00:0c:00", "21:00:02:5a:1e:00:0c:00").device(0x8021);
  // Described counters replace single defaults and leave the others alone. The eight bytes of the
  // TransmitPackets value all differ, so a truncated or byte-swapped counter cannot pass.
  f.set("cna", {{"counters", {{"ReceiveCBFCPauseFrames3", 42}, {"ReceivePacketsDiscardedPriority7", 7},
                              {"TransmitPackets", 0x1122334455667788ull}}}});
  d.add(Adapter("SN-C", "ZV8262").pci("0000:09:00").add(f)).fc_port("c0");
  const zvsim::Host h = zvsim::load_host_file(d.write(dir.file("host.json")));
  const Bytes b = zvsim::xgmac_bytes(h.adapters[0].functions[0]);
  ASSERT_EQ(b.size(), 4096u);

  // Offsets where each run of the block starts and ends.
  struct Case {
    const char* name;
    // Written out by hand rather than taken from the table, so that the table itself is tested.
    // 336 + 8 * 13 is 440 and 520 + 8 * 3 is 544.
    std::size_t at;
    std::uint64_t value;
  } cases[] = {
      {"TransmitPackets", 0, 0x1122334455667788ull},  // described
      {"ReceiveUndersizeFCSErrorPackets", 208, 0},
      {"ReceiveControlPackets", 256, 0},
      {"ReceivePackets1519toMaxOctets", 320, 0},
      {"ReceiveCBFCPauseFrames3", 336 + 8 * 13, 42},  // described
      {"ReceiveMgmtPackets", 488, 0},
      {"ReceivePacketsPriority3", 520 + 8 * 3, 1490000},
      {"ReceivePacketsDiscardedPriority7", 704, 7},  // described
  };
  const auto& table = zvsim::xgmac_counters();
  // The runs 0-216, 256-328, 336-496 and 520-712 hold 27, 9, 20 and 24 eight-byte counters, 80
  // together.
  ASSERT_EQ(table.size(), 80u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto it = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.name == c.name; });
    // Stops before the iterator is dereferenced when a name is not in the table.
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->offset, c.at);
    EXPECT_EQ(counter(b, c.at), c.value);
  }
  // Gaps between the runs and the rest of the block stay zero.
  for (std::size_t at : {216u, 248u, 328u, 496u, 512u, 712u, 4088u}) EXPECT_EQ(counter(b, at), 0u) << at;

  // The defaults agree with themselves: totals are the sums of their parts.
  const Bytes plain = zvsim::xgmac_bytes(zvsim::load_host_file(
      HostDescription().add(Adapter("SN-D", "ZV8262").pci("0000:0a:00").add(
          Function::fc("c1", "20:00:02:5a:1e:00:0d:00", "21:00:02:5a:1e:00:0d:00").device(0x8021)))
          .fc_port("c1").write(dir.file("plain.json"))).adapters[0].functions[0]);
  // Looks a counter up by name in the block of a port with no described counters, since a
  // described total would break the sums. An unknown name is reported with ADD_FAILURE because
  // ASSERT macros cannot be used in a function that returns a value. Both returns must have the
  // same type for the lambda's type to be deduced.
  const auto at = [&](const char* name) {
    for (const auto& e : table)
      if (e.name == name) return counter(plain, e.offset);
    ADD_FAILURE() << name;
    return std::uint64_t{0};
  };
  EXPECT_EQ(at("TransmitPackets"),
            at("TransmitUnicastPackets") + at("TransmitMulticastPackets") + at("TransmitBroadcastPackets"));
  EXPECT_EQ(at("ReceivePackets"),
            at("ReceiveUnicastPackets") + at("ReceiveMulticastPackets") + at("ReceiveBroadcastPackets"));
  // Holds while the defaults put transmitted packets in these two size ranges only; a default for
  // another range has to be added to this sum.
  EXPECT_EQ(at("TransmitPackets"), at("TransmitPackets64Octets") + at("TransmitPackets1024to1518Octets"));
  EXPECT_EQ(at("ReceivePackets"), at("ReceivePacketsPriority0") + at("ReceivePacketsPriority3"));
  EXPECT_EQ(at("TransmitFCoEPackets"), at("TransmitPacketsPriority3"));
}

TEST(Xgmac, UnknownOrNegativeCountersAreRefused) {
  zvtest::TempDir dir("xgmac_bad");
  // One case each for a misspelled name (the final "s" is missing), a negative value and a list
  // where an object is expected.
  for (const Json& counters : {Json{{"TransmitPacket", 1}}, Json{{"TransmitPackets", -1}}, Json::array()}) {
    SCOPED_TRACE(counters.dump());
    HostDescription d;
    Function f = Function::fc("c0", "20:00:02:5a:1e:00:0c:00", "21:00:02:5a:1e:00:0c:00").device(0x8021);
    f.set("cna", {{"counters", counters}});
    d.add(Adapter("SN-C", "ZV8262").pci("0000:09:00").add(f)).fc_port("c0");
    // The test above loads the same adapter with good counters, so the counters are what makes
    // this load fail.
    EXPECT_THROW(zvsim::load_host_file(d.write(dir.file("host.json"))), std::exception);
  }
}

TEST(Xgmac, GrowthStepsMustNameACounterAndBeWholeNumbers) {
  zvtest::TempDir dir("xgmac_grow");
  // A fractional step is refused here, as are an unknown counter name and a list in place of an
  // object.
  for (const Json& grow : {Json{{"TransmitPacket", 1}}, Json{{"TransmitPackets", 1.5}}, Json::array()}) {
    SCOPED_TRACE(grow.dump());
    HostDescription d;
    Function f = Function::fc("c0", "20:00:02:5a:1e:00:0c:00", "21:00:02:5a:1e:00:0c:00").device(0x8021);
    f.set("cna", {{"counters_grow", grow}});
    d.add(Adapter("SN-C", "ZV8262").pci("0000:09:00").add(f)).fc_port("c0");
    EXPECT_THROW(zvsim::load_host_file(d.write(dir.file("host.json"))), std::exception);
  }
}

}  // namespace
