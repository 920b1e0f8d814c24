// A port's network tables: the address text, the printers over hand-made
// device records, the boot-time lines, and the reads against a simulated
// port (ARP table sizes and faults, models without IPv6).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "diag/nettables/nettables.h"
#include "sim_port.h"
#include "zvsim/iscsi.h"

namespace nettables_cases {

using simport::count;
using zvsim::IscsiDriver;
using Bytes = std::vector<std::uint8_t>;

// Copies the value in the host's byte order, and memcpy needs no alignment at the offset. Nothing
// checks the range, so the record must already hold four bytes from `at` onwards.
void put32(Bytes& r, std::size_t at, std::uint32_t v) { std::memcpy(r.data() + at, &v, 4); }
void put16(Bytes& r, std::size_t at, std::uint16_t v) { std::memcpy(r.data() + at, &v, 2); }

// Builds the 16 address bytes in network order, whatever the host's own order: 0xfe80 becomes the
// bytes fe, 80. Groups left out stay zero, so an empty list is the all-zero address. More than
// eight groups would write past the end of the vector.
Bytes address(std::initializer_list<std::uint16_t> groups) {
  Bytes a(16, 0);
  std::size_t i = 0;
  for (std::uint16_t g : groups) {
    a[2 * i] = static_cast<std::uint8_t>(g >> 8);
    a[2 * i + 1] = static_cast<std::uint8_t>(g);
    ++i;
  }
  return a;
}

// Each group keeps its four digits, so 1 prints as 0001, and a run of zero groups folds to "::" at
// the start, in the middle or at the end.
TEST(NetTablesText, IPv6Address) {
  struct Case {
    Bytes address;
    const char* text;
  } cases[] = {
      {address({}), "::"},
      {address({0, 0, 0, 0, 0, 0, 0, 1}), "::0001"},
      {address({0x2001, 0xdb8, 1, 2, 3, 4, 5, 6}), "2001:0db8:0001:0002:0003:0004:0005:0006"},
      {address({0xfe80, 0, 0, 0, 0x211, 0x22ff, 0xfe33, 0x4455}), "fe80::0211:22ff:fe33:4455"},
      {address({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0}), "2001:0db8::"},
      // Only the first zero run folds.
      {address({0x2001, 0, 0, 1, 0, 0, 0, 1}), "2001::0001:0000:0000:0000:0001"},
  };
  for (const Case& c : cases) {
    // Forty bytes are just enough for an address without a fold: eight groups of four digits,
    // seven colons and the terminator, 32 + 7 + 1.
    char out[40];
    // With the buffer full of 'x', a terminator the formatter failed to write would show up as
    // trailing characters in the comparison.
    std::memset(out, 'x', sizeof out);
    EXPECT_STREQ(formatIPv6IP(c.address.data(), out), c.text);
  }
}

class NetTables : public simport::SimPort {
 protected:
  // Prepares the simulated port and gives its entry a fresh interface record, in which only the
  // address control block flag is set. The optional edit changes the simulated function's
  // description. A test may call this again to replace its port.
  hbaEntry_t& port(std::uint16_t device, std::uint32_t model, bool acb,
                   const std::function<void(simport::fx::Function&)>& edit = {}) {
    hbaEntry_t& h = use(device, model, edit);
    ifw_ = hbaIFW_t{};
    ifw_.acbSupported = acb ? 1 : 0;
    // The entry keeps a pointer, not a copy, so the record has to be a fixture member that
    // outlives this call. Every port made in a test shares that one record.
    h.IFW = &ifw_;
    return h;
  }
  // Joins the two streams with standard output first, so a test can look for a message without
  // knowing which stream carries it. The order between lines of different streams is lost.
  static std::string both(const std::function<void()>& fn) {
    const auto o = tcixtest::capture(fn);
    return o.out + o.err;
  }
  // The text settings are process-wide. A code set by one test would still be in force in the next
  // one if it were not emptied here.
  static void clear_codes() {
    for (auto& t : cfg_get_trace_cfg_values()->config_text) t = tcix_cfg_text_t{};
  }
  void TearDown() override {
    clear_codes();
    SimPort::TearDown();
  }
  hbaIFW_t ifw_{};
};

// The raw seconds and milliseconds are printed for each record; the breakdown is an extra line. It
// starts at the largest unit that is not zero and then lists all the smaller ones. 3661 s gives 1
// hour 1 min 1 sec, 120 s starts at 2 mins, 86400 s gives 1 day with zero hours, and 59 s gets no
// breakdown at all.
TEST_F(NetTables, NeighbourPrinterAndTheUpdateBreakdown) {
  port(0x8242, 0x8242, false);
  struct Case {
    std::uint8_t state;
    std::uint32_t secs, mills;
    const char* state_line;
    const char* breakdown;  // nullptr: none
  } cases[] = {
      {5, 59, 0, "\tState = Reachable (0x5)\n", nullptr},
      {7, 3661, 500, "\tState = Unknown (0x7)\n", "\tUpdate time (from FW boot) = ( 1 hours 1 mins 1 secs 500 msecs )\n"},
      {0, 86400, 0, "\tState = Invalid (0x0)\n",
       "\tUpdate time (from FW boot) = ( 1 days 0 hours 0 mins 0 secs 0 msecs )\n"},
      {2, 120, 7, "\tState = Stale (0x2)\n", "\tUpdate time (from FW boot) = ( 2 mins 0 secs 7 msecs )\n"},
  };
  for (const Case& c : cases) {
    // Layout as filled here: address in bytes 0 to 15, MAC address in 16 to 21, state in 22,
    // seconds at 24 and milliseconds at 28.
    Bytes r(kNeighborRecord, 0);
    const Bytes a = address({0xfe80, 0, 0, 0, 0, 0, 0, 9});
    std::copy(a.begin(), a.end(), r.begin());
    const std::uint8_t mac[6] = {0x02, 0x5a, 0x1e, 0xab, 0xcd, 0xef};
    std::memcpy(r.data() + 16, mac, 6);
    r[22] = c.state;
    put32(r, 24, c.secs);
    put32(r, 28, c.mills);
    std::string out;
    out = simport::output_of([&] { EXPECT_EQ(displayNeighborCacheForUsers(simport::kDevice, r.data(), 1, 0), 1); });
    EXPECT_NE(out.find("\n\nNeighbor Cache Entry number 0\n--------------------------------\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(c.state_line), std::string::npos) << out;
    EXPECT_NE(out.find("\tMAC Address = 02-5A-1E-AB-CD-EF\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\tIP Address = fe80::0009\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\tUpdate time (from FW boot) = " + std::to_string(c.secs) + " secs, " +
                       std::to_string(c.mills) + " millisecs\n"),
              std::string::npos);
    // The text "= (" occurs only in the breakdown line, so its absence shows that the line was
    // left out, not merely that its numbers differ.
    if (c.breakdown == nullptr)
      EXPECT_EQ(out.find("= ("), std::string::npos) << out;
    else
      EXPECT_NE(out.find(c.breakdown), std::string::npos) << out;
    // Without address control blocks there is no wall-clock time.
    EXPECT_EQ(out.find("FW Boot time"), std::string::npos);
  }
}

// Byte 34 of a record holds its flags, and bit 0x01 is what gets an entry shown. With 0x02 and
// 0x04 both records are passed over, and the result is the same message as for an empty table.
TEST_F(NetTables, DestinationsShownByFlag) {
  port(0x8242, 0x8242, false);
  Bytes two(2 * kDestinationRecord, 0);
  two[34] = 0x02;  // in use, not selected
  two[kDestinationRecord + 34] = 0x04;
  std::string out = simport::output_of([&] { displayDestinationCacheForUsers(simport::kDevice, two.data(), 2, 0); });
  EXPECT_EQ(out, "\nNo Destination Cache entries to display\n");

  // Only the second record becomes visible; the first keeps 0x02. Its destination, bytes 0 to 15,
  // stays zero and so prints as "::", while the next hop comes from byte 16 and the path MTU from
  // byte 32.
  two[kDestinationRecord + 34] = 0x01;
  put16(two, kDestinationRecord + 32, 1500);
  const Bytes hop = address({0xfe80, 0, 0, 0, 0, 0, 0, 1});
  std::copy(hop.begin(), hop.end(), two.begin() + kDestinationRecord + 16);
  out = simport::output_of([&] { displayDestinationCacheForUsers(simport::kDevice, two.data(), 2, 0); });
  // The array index stays the entry number.
  EXPECT_NE(out.find("\n\nDestination Cache Entry number 1\n-----------------------------------\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("Entry number 0"), std::string::npos);
  EXPECT_NE(out.find("\tPath MTU = 1500\n\tDest IP Address = ::\n\tNext Hop IP Address = fe80::0001\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("No Destination"), std::string::npos);
}

// The prefix length is rounded up to whole 16-bit groups: 48 bits print three groups and 56 bits
// print four. The record holds only eight prefix bytes, so 128 bits also stop at four groups, and
// a length of 0 leaves the text empty.
TEST_F(NetTables, PrefixesAndRouters) {
  port(0x8242, 0x8242, false);
  struct Case {
    std::uint16_t bits;
    const char* text;
  } cases[] = {
      {0, "\tPrefix = \n"},
      {56, "\tPrefix = 2001:0db8:0102:0304\n"},
      {64, "\tPrefix = 2001:0db8:0102:0304\n"},
      {48, "\tPrefix = 2001:0db8:0102\n"},
      {128, "\tPrefix = 2001:0db8:0102:0304\n"},
  };
  for (const Case& c : cases) {
    Bytes r(kPrefixRecord, 0);
    const std::uint8_t p[8] = {0x20, 0x01, 0x0d, 0xb8, 0x01, 0x02, 0x03, 0x04};
    std::memcpy(r.data(), p, 8);
    put16(r, 8, 1);
    put16(r, 10, c.bits);
    // The valid lifetime is at offset 12 and the preferred one at 16, but the printer shows the
    // preferred one first. Two different values make a swap visible.
    put32(r, 12, 2592000);
    put32(r, 16, 604800);
    const std::string out =
        simport::output_of([&] { displayLocalPrefixListForUsers(simport::kDevice, r.data(), 1, 0); });
    EXPECT_NE(out.find(c.text), std::string::npos) << c.bits << out;
    EXPECT_NE(out.find("\tPreferred Lifetime (secs) = 604800\n\tValid Lifetime (secs) = 2592000\n"),
              std::string::npos);
  }
  // The address bytes stay zero, so the router prints as "::". The lifetime is the 16-bit value at
  // offset 18.
  Bytes router(kRouterRecord, 0);
  put16(router, 16, 1);
  put16(router, 18, 1800);
  const std::string out =
      simport::output_of([&] { displayDefaultRouterListForUsers(simport::kDevice, router.data(), 1, 0); });
  EXPECT_NE(out.find("\n\nDefault Router Entry number 0\n--------------------------------\n"
                     "\tRouter Lifetime (secs) = 1800\n\tRouter IP Address = ::\n"),
            std::string::npos)
      << out;
}

// Covers the four results of the call: 0 with both wall-clock lines, 1 when the boot time read
// fails, 131 for a port without address control blocks and 103 when the instance has no entry.
TEST_F(NetTables, BootTimeLines) {
  port(0x8242, 0x8242, true);
  std::string out = both([&] { EXPECT_EQ(displayBootTime(simport::kDevice, 5, 0, 0), 0); });
  EXPECT_NE(out.find("\tUpdate time                = "), std::string::npos) << out;
  EXPECT_NE(out.find("\tFW Boot time               = "), std::string::npos) << out;

  // The boot time cannot be read: a warning, no wall-clock lines.
  IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = 0x83000000u});
  // Starts at a value the function is not expected to return, so the check below cannot pass on a
  // leftover. The code returned is also the one printed in the warning.
  int rc = -1;
  out = both([&] { rc = displayBootTime(simport::kDevice, 5, 0, 0); });
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("Warning: Unable to determin real boot time rc=(0x1)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("FW Boot time"), std::string::npos);
  // Takes the fault away so that it cannot reach the reads of the following steps.
  IscsiDriver::reset_faults();

  port(0x8242, 0x8242, false);
  EXPECT_EQ(displayBootTime(simport::kDevice, 5, 0, 0), 131);
  // Empties the slot of instance 0, so the lookup of the port fails before its interface record
  // matters.
  HBA_hbaTable[0] = nullptr;
  out = both([&] { EXPECT_EQ(displayBootTime(simport::kDevice, 5, 0, 0), 103); });
  EXPECT_NE(out.find("No HBAs Detected in system"), std::string::npos);
}

// The number of entries goes back through the pointer while the return value carries only the
// status, so an empty table is still a success with a count of 0.
TEST_F(NetTables, ArpTable) {
  using simport::fx::Json;
  struct Case {
    const char* what;
    std::uint16_t device;
    Json described;
    std::uint32_t generated;
    int shown;
  } cases[] = {
      {"three", 0x8242,
       Json::array({{{"address", "10.0.0.1"}, {"mac", "025a1e000001"}},
                    {{"address", "10.0.0.2"}, {"mac", "025a1e000002"}},
                    {{"address", "10.0.0.3"}, {"mac", "025a1e000003"}}}),
       0, 3},
      {"300 on a second-generation chip", 0x8242, Json::array(), 300, 300},
      {"none", 0x8242, Json::array(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets only the keys a case uses. The "none" case sets neither, which leaves the port with an
    // empty table.
    port(c.device, 0x8242, false, [&](simport::fx::Function& f) {
      if (!c.described.empty()) f.set("arp", c.described);
      if (c.generated != 0) f.set("arp_generated", c.generated);
    });
    int shown = -1;
    const std::string out =
        simport::output_of([&] { EXPECT_EQ(hbaDiag_displayArpTableByInstance(0, &shown), 0); });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(count(out, "ARP Table Entry number"), c.shown);
    // Compares two truth values, so the message must appear for an empty table and must also be
    // missing when entries were printed.
    EXPECT_EQ(out.find("No ARP Table entries to display") != std::string::npos, c.shown == 0);
    if (c.shown == 3) {
      EXPECT_NE(out.find("\n\nARP Table Entry number 2\n-------------------------------\n\tIPAddress = 10.0.0.3\n"
                         "\tMAC Address = 02-5A-1E-00-00-03\n"),
                std::string::npos)
          << out;
    }
  }
  // The count pointer is required; null is refused with 100.
  EXPECT_EQ(hbaDiag_displayArpTableByInstance(0, nullptr), 100);

  // The read fails.
  port(0x8242, 0x8242, false, [](simport::fx::Function& f) { f.set("arp_generated", 4); });
  IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = 0x89000000u});
  int shown = -1;
  std::string out = both([&] { EXPECT_EQ(hbaDiag_displayArpTableByInstance(0, &shown), 166); });
  EXPECT_NE(out.find("Unable to get ARP Table entries\n"), std::string::npos) << out;
  // The count is set to 0 even though the read failed; it does not keep the caller's -1.
  EXPECT_EQ(shown, 0);
  IscsiDriver::reset_faults();

  // Code 7 on a second-generation port: the menu item says so.
  tcix_cfg_text_t& t = cfg_get_trace_cfg_values()->config_text[7 - 5];
  std::snprintf(t.value, sizeof t.value, "l");
  t.is_set = 1;
  out = both([&] { EXPECT_EQ(hbaDiag_displayArpTable(), 0); });
  EXPECT_NE(out.find("Display ARP Table feature not supported for this release.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ARP Table Entry"), std::string::npos);
}

TEST_F(NetTables, Ipv6ListsOnAModelWithoutIpv6) {
  port(0x4022, 0x4022, false);
  // The four list functions share one signature, so one loop can hold them all to the same
  // refusal. Each returns 131 and prints the message itself.
  for (int (*list)(int) : {hbaDiag_displayNeighCacheByInst, hbaDiag_displayDestCacheByInst,
                           hbaDiag_displayDefaultRouterListByInst, hbaDiag_displayLocalPrefixListByInst}) {
    int rc = -1;
    const std::string out = both([&] { rc = list(0); });
    EXPECT_EQ(rc, 131);
    EXPECT_NE(out.find("This operation is only supported for IPv6 HBAs.\n"), std::string::npos) << out;
  }
}

TEST_F(NetTables, Ipv6ListsOfASimulatedPort) {
  using simport::fx::Json;
  port(0x8242, 0x8242, false, [](simport::fx::Function& f) {
    // Two neighbour elements and one router element give the counts expected below. The prefix and
    // destination tables are left out, and their lists then report nothing to display but still
    // return 0.
    f.set("ipv6_tables", {{"neighbor", Json::array({0, 5})}, {"router", Json::array({1})}});
  });
  std::string out = simport::output_of([] { EXPECT_EQ(hbaDiag_displayNeighCacheByInst(0), 0); });
  EXPECT_EQ(count(out, "Neighbor Cache Entry number"), 2) << out;
  out = simport::output_of([] { EXPECT_EQ(hbaDiag_displayDefaultRouterListByInst(0), 0); });
  EXPECT_EQ(count(out, "Default Router Entry number"), 1) << out;
  out = simport::output_of([] { EXPECT_EQ(hbaDiag_displayLocalPrefixListByInst(0), 0); });
  EXPECT_NE(out.find("\nNo Prefix List entries to display\n"), std::string::npos) << out;
  out = simport::output_of([] { EXPECT_EQ(hbaDiag_displayDestCacheByInst(0), 0); });
  EXPECT_NE(out.find("\nNo Destination Cache entries to display\n"), std::string::npos) << out;
}

}  // namespace nettables_cases
