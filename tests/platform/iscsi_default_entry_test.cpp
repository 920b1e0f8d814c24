// The default target entry of the simulated iSCSI firmware, which new
// targets start from: the standard TCP port and the usual session settings
// for IPv4 and IPv6 alike, whichever way it is asked for (the driver's
// request, the mailbox, the low-level library); an entry a test sets wins
// for its own family.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zvsim/fixtures.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

namespace {

using zvsim::IscsiSessions;
using zvsim::fixtures::ScopedEnv;

// The demo host's first iSCSI port, a 4032 chip, which has IPv6 targets.
const std::string kPort = "ZV40E50005/0";

enum class Way { request, mailbox, library };

std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// The first 464 bytes of the entry the firmware answers, as the mailbox
// carries them.
std::vector<std::uint8_t> default_entry(Way way, bool ipv6) {
  std::vector<std::uint8_t> b(552, 0);
  std::size_t at = 40;
  if (way == Way::mailbox) {
    b.assign(528, 0);
    b[0] = 0x6B;
    b[4] = ipv6 ? 1 : 0;
    b[8] = 1;
    zvsim::sessions::mailbox(kPort, b.data(), static_cast<std::uint32_t>(b.size()));
    at = 64;
  } else {
    b[16] = ipv6 ? 1 : 0;
    std::uint32_t length = static_cast<std::uint32_t>(b.size());
    const std::uint32_t status = way == Way::library
                                     ? zvsim::sessions::ild_default_ddb(kPort, b.data())
                                     : zvsim::sessions::request(kPort, 0x1f, 0, nullptr, 0, b.data(), &length).value();
    EXPECT_EQ(status, 0u);
  }
  return std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                                   b.begin() + static_cast<std::ptrdiff_t>(at + 464));
}

const char* name(Way w) { return w == Way::request ? "request" : w == Way::mailbox ? "mailbox" : "library"; }

class DefaultTargetEntry : public testing::Test {
 protected:
  zvtest::TempDir dir_{"iscsi_default_entry"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  ScopedEnv host_{"ZV_SIM_HOST", std::nullopt};
};

TEST_F(DefaultTargetEntry, TheFirmwareAnswersTheStandardPortAndUsualSettingsForBothFamilies) {
  for (Way way : {Way::request, Way::mailbox, Way::library})
    for (bool ipv6 : {false, true}) {
      SCOPED_TRACE(std::string(name(way)) + (ipv6 ? " IPv6" : " IPv4"));
      const std::vector<std::uint8_t> e = default_entry(way, ipv6);
      // The IPv6 template is an IPv6 entry: its port at 40 is the IPv6 one.
      EXPECT_EQ(u16(e, 0), ipv6 ? 0x100 : 0);
      EXPECT_EQ(u16(e, 40), 3260);
      EXPECT_EQ(u16(e, 24), 2) << "time to wait";
      EXPECT_EQ(u16(e, 26), 20) << "time to retain";
      EXPECT_EQ(u16(e, 28), 1) << "outstanding R2Ts";
      EXPECT_NE(u16(e, 22), 0) << "first burst";
      EXPECT_NE(u16(e, 42), 0) << "maximum burst";
      EXPECT_NE(u16(e, 14), 0) << "receive segment";
      // A default ISID (kept reversed at 32) whose fourth byte, at 34,
      // leaves its top bits for the variants of duplicate sessions.
      EXPECT_NE(std::vector<std::uint8_t>(e.begin() + 32, e.begin() + 38), std::vector<std::uint8_t>(6, 0));
      EXPECT_EQ(e[34] & 0xE0, 0);
      // No target of its own.
      EXPECT_EQ(std::vector<std::uint8_t>(e.begin() + 48, e.begin() + 64), std::vector<std::uint8_t>(16, 0));
      EXPECT_EQ(e[192], 0);
    }
}

TEST_F(DefaultTargetEntry, AnEntryATestSetsWinsForItsFamilyOnly) {
  IscsiSessions::set_default_ddb(kPort, false, zvsim::fixtures::DdbEntry().port(3261).bytes());
  for (Way way : {Way::request, Way::mailbox, Way::library}) {
    SCOPED_TRACE(name(way));
    const std::vector<std::uint8_t> v4 = default_entry(way, false);
    EXPECT_EQ(u16(v4, 40), 3261);
    EXPECT_EQ(u16(v4, 24), 0) << "the set entry whole, not laid over the firmware's";
    EXPECT_EQ(u16(default_entry(way, true), 40), 3260);
  }
}

}  // namespace
