// Host FEC and BB-credit recovery in the FC board configuration region of
// the 32 Gb adapters: the record layouts, the region read and written whole
// once, only the selected ports' bits changed, both checksums sealed, the
// live state merged, and the walks over ports and adapters.
#include "settings/fecbbcr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "optrom/regionio.h"
#include "portsettings_hosts.h"
#include "zvsim/faults.h"

namespace {

using namespace portsettingstest;
using zvsim::Channel;
using zvsim::Faults;
using ::testing::Not;

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kWriteFlash = 22, kBbcrData = 59;

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t sum(const Bytes& b, std::size_t from, std::size_t to) {
  std::uint32_t s = 0;
  for (std::size_t i = from; i + 4 <= to; i += 4) s += le32(&b[i]);
  return s;
}

// The board checksum rule, standing in for the board configuration's own.
std::uint32_t stamp(std::uint8_t* image, std::uint32_t, std::uint32_t boardAt, std::uint32_t boardLength,
                    std::uint32_t serdesAt, std::uint32_t serdesEnd) {
  auto seal = [image](std::uint32_t at, std::uint32_t from, std::uint32_t to) {
    std::memset(image + at, 0, 4);
    std::uint32_t s = 0;
    for (std::uint32_t i = from; i + 4 <= to; i += 4) s += le32(image + i);
    const std::uint32_t v = 0u - s;
    for (int k = 0; k < 4; ++k) image[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    return v;
  };
  seal(boardAt, 0, boardLength);
  return seal(serdesAt, boardLength, serdesEnd);
}

// A host FEC coder that records what it was given and flips the 32 Gb
// chip's port 1-4 bits (bit 0 of 818 + 960 (n - 1)).
struct FecCalls {
  int calls = 0;
  AdapterFECInfo last{};
  std::uint32_t size = 0;
};
FecCalls g_fec;
int fec_coder(SDMDevice*, AdapterFECInfo* info, std::uint8_t* region, std::uint32_t size, std::uint32_t code) {
  ++g_fec.calls;
  g_fec.size = size;
  if (code != 0xBA) return 99;
  std::uint8_t* ports[4] = {&info->FECPort1, &info->FECPort2, &info->FECPort3, &info->FECPort4};
  for (int n = 1; n <= 4; ++n) {
    if (info->PortNumber != 0 && info->PortNumber != n) continue;
    std::uint8_t& b = region[818 + 960 * (n - 1)];
    if (info->CmdType == 0) {
      *ports[n - 1] = b & 1;
    } else {
      b = static_cast<std::uint8_t>(*ports[n - 1] != 0 ? b | 1 : b & ~1);
    }
  }
  std::memcpy(&g_fec.last, info, sizeof *info);
  return 0;
}

class BoardSettings : public PortSettingsHost {
 protected:
  void SetUp() override {
    PortSettingsHost::SetUp();
    build();
    g_fec = FecCalls{};
    saved_coder_ = zvportset::set_fec_coder(fec_coder);
    saved_stamp_ = zvportset::set_board_checksum(stamp);
    Faults::reset();
  }
  void TearDown() override {
    zvportset::set_fec_coder(saved_coder_);
    zvportset::set_board_checksum(saved_stamp_);
    PortSettingsHost::TearDown();
  }
  Bytes region(SDMDevice* d) {
    std::uint32_t size = 0;
    EXPECT_EQ(GetOptionROMRegionSize(d, 0xBA, &size), 0);
    Bytes b(size, 0);
    EXPECT_EQ(GetOptionROMRegionData(d, b.data(), 0xBA, &size), 0);
    return b;
  }
  zvportset::FecCoder saved_coder_ = nullptr;
  zvportset::BoardChecksum saved_stamp_ = nullptr;
};

TEST(BoardRecords, LayoutsCrossTheApiUnchanged) {
  // The layout is pinned by the header; these are the values a host sees.
  AdapterFECInfo f{};
  f.FECPort1 = 1;
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&f)[13], 1);
  AdapterBBCreditsInfo b{};
  b.Port[1].ConfiguredBBSCN = 7;
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&b)[82 + 7 + 2], 7);
}

TEST(BoardRecords, OfflineReasonTexts) {
  char text[32];
  const std::pair<std::uint32_t, const char*> rows[] = {
      {0, "Unknown"},   {1, "Unsupported Port Speed"}, {4, "Login Reject"}, {8, "ID Not Found"},
      {9, "Error"},     {0x105, "Link Down"},          {0xFF, "Error"},
  };
  for (const auto& [code, want] : rows) {
    ASSERT_EQ(GetBBCreditOfflineReasonCodeString(code, text, sizeof text), text);
    EXPECT_STREQ(text, want) << code;
  }
  char small[5];
  GetBBCreditOfflineReasonCodeString(5, small, sizeof small);
  EXPECT_STREQ(small, "Link");
  EXPECT_EQ(GetBBCreditOfflineReasonCodeString(5, nullptr, 10), nullptr);
  EXPECT_EQ(GetBBCreditOfflineReasonCodeString(5, text, 0), nullptr);
}

TEST_F(BoardSettings, SimulatedRegionIsSealed) {
  const Bytes b = region(gen7(0));
  ASSERT_GE(b.size(), 0xEE00u);
  EXPECT_EQ(le32(&b[0]), 0x27464243u);
  EXPECT_EQ(sum(b, 0, 0x1200), 0u);
  EXPECT_EQ(sum(b, 0x1200, 0xEE00), 0u);
  EXPECT_EQ(b[818], 0x3D);  // BB_SC_N 3, enabled, bit 2, host FEC
  EXPECT_EQ(b[822] & 2, 2);
}

TEST_F(BoardSettings, HostFecWriteReadsOnceAndWritesTheWholeRegionOnce) {
  SDMDevice* d = gen7(1);
  const Bytes before = region(d);
  Faults::reset();
  Capture out;
  EXPECT_EQ(ConfigureAdapterHostFECSupport(d, 2, 0), 0);
  EXPECT_THAT(out.take(), HasSubstr("Successful, please reboot for the change to take effect."));
  EXPECT_EQ(g_fec.calls, 1);
  EXPECT_EQ(g_fec.size, before.size());
  EXPECT_EQ(g_fec.last.CmdType, 1);
  const int n = g_fec.last.PortNumber;
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 4);
  const std::uint8_t* values = &g_fec.last.FECPort1;
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(values[k - 1], k == n ? 2 : 254) << k;
  EXPECT_EQ(std::memcmp(g_fec.last.WWPN, d->DevicePortProperty.WWN, 8), 0);
  EXPECT_STREQ(g_fec.last.SerialNumber, "SN-G7-1");
  EXPECT_GE(Faults::calls(Channel::fc, kWriteFlash), 1u);
  // Only that port's bit changed.
  const Bytes after = region(d);
  for (std::size_t i = 0; i < after.size(); ++i)
    if (i != 818 + 960 * static_cast<std::size_t>(n - 1)) ASSERT_EQ(after[i], before[i]) << i;
}

TEST_F(BoardSettings, FailedCoderWritesNothing) {
  zvportset::set_fec_coder(nullptr);  // the firmware-area walk: not built yet
  Capture out;
  EXPECT_EQ(ConfigureAdapterHostFECSupport(gen7(0), 2, 1), 311);
  EXPECT_THAT(out.take(), HasSubstr("Unable to update settings of HBA"));
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 0u);
}

TEST_F(BoardSettings, HostFecDisplays) {
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterHostFECSupportInfo(gen7(0), 1, 1, 1), 0);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("ZV2774 (SN SN-G7-1) \nLink Speed: "));
    EXPECT_THAT(text, HasSubstr("FEC: Enabled"));
    EXPECT_THAT(text, HasSubstr("FEC: Disabled"));
  }
  // A port the coder leaves unread: no line in text, "Disabled" in XML.
  zvportset::set_fec_coder([](SDMDevice*, AdapterFECInfo*, std::uint8_t*, std::uint32_t, std::uint32_t) { return 0; });
  {
    Capture out;
    EXPECT_EQ(DisplayAdapterHostFECSupportInfo(gen7(0), 1, 1, 1), 0);
    EXPECT_EQ(out.take().find("FEC:"), std::string::npos);
  }
  bXmlOutPut = 1;
  Capture out;
  EXPECT_EQ(DisplayAdapterHostFECSupportInfo(gen7(0), 1, 1, 1), 0);
  const std::string xml = out.take();
  EXPECT_THAT(xml, HasSubstr("<FEC>Disabled</FEC>"));
  EXPECT_THAT(xml, HasSubstr("<SerialNumber>SN-G7-1</SerialNumber>"));
}

TEST_F(BoardSettings, HostFecRefusals) {
  Capture out;
  EXPECT_EQ(DisplayAdapterHostFECSupportInfo(edc(), 0, 1, 1), 7);
  EXPECT_EQ(ConfigureAdapterHostFECSupport(edc(), 2, 0), 7);
  EXPECT_EQ(ConfigureAdapterHostFECSupport(nullptr, 2, 0), 0);
  AdapterFECInfo info{};
  EXPECT_EQ(GetAdapterFECSupportInfo(edc(), &info), 121);
  EXPECT_EQ(GetAdapterFECSupportInfo(nullptr, &info), 8);
  EXPECT_EQ(g_fec.calls, 0);
}

TEST_F(BoardSettings, AllAdaptersFecReportTheLastFailure) {
  // Every adapter once, through its first port: the four-port, the
  // mezzanine 16 Gb and the two-port adapters.
  Faults::set(Channel::fc, kWriteFlash, {.status = 0x4});
  Capture out;
  const int rc = ConfigureAllAdaptersHostFECSupport(2, 1);
  const std::string text = out.take();
  EXPECT_EQ(rc, 311);
  EXPECT_EQ(g_fec.calls, 3);
  EXPECT_THAT(text, HasSubstr("Unable to update settings of HBA"));
}

TEST_F(BoardSettings, BbcrWriteChangesOnlyItsBits) {
  SDMDevice* d = gen7(1);
  const Bytes before = region(d);
  AdapterBBCreditsInfo info{};
  info.CmdType = 1;
  info.PortNumber = 2;
  info.Port[1].Enable = 1;
  // BB_SC_N has four bits: 18 is refused, not kept as its low bits (2).
  info.Port[1].ConfiguredBBSCN = 18;
  EXPECT_EQ(ConfigureAdapterBBCR(d, &info), 249);
  EXPECT_EQ(region(d), before);
  info.Port[1].ConfiguredBBSCN = 2;
  ASSERT_EQ(ConfigureAdapterBBCR(d, &info), 0);
  const Bytes after = region(d);
  EXPECT_EQ(after[1778], (2 << 4) | 0x08 | (before[1778] & 0x07));
  EXPECT_EQ(sum(after, 0, 0x1200), 0u);
  EXPECT_EQ(sum(after, 0x1200, 0xEE00), 0u);
  for (std::size_t i = 0; i < after.size(); ++i)
    if (i != 1778 && i != 8 && i != 9 && i != 10 && i != 11) ASSERT_EQ(after[i], before[i]) << i;
  // Disabling keeps the number.
  Capture out;
  ASSERT_EQ(ConfigureAdapterBBCRSCN(gen7(0), 0, 5, 1), 0);
  const Bytes off = region(d);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(off[818 + 960 * n] & 0xF8, 0x50) << n;
  EXPECT_EQ(off[818] & 0x07, before[818] & 0x07);
}

// The board configuration's own stamp seals the region written; a stamp that
// leaves it unsealed gets nothing written.
TEST_F(BoardSettings, BbscnPastFourBitsIsRefusedUnwritten) {
  SDMDevice* d = gen7(0);
  {
    Capture out;
    ASSERT_EQ(ConfigureAdapterBBCRSCN(d, 1, 5, 1), 0);
  }
  const Bytes before = region(d);
  for (const std::uint8_t scn : {std::uint8_t{0xFF}, std::uint8_t{16}, std::uint8_t{0x80}, std::uint8_t{0xFE}}) {
    for (const int all : {0, 1}) {
      SCOPED_TRACE(std::to_string(scn) + (all != 0 ? " every port" : " one port"));
      Faults::reset();
      Capture out;
      EXPECT_NE(ConfigureAdapterBBCRSCN(d, 1, scn, all), 0);
      EXPECT_THAT(out.take(), Not(HasSubstr("uccess")));
      EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 0u);
      EXPECT_EQ(region(d), before);
    }
  }
}

TEST_F(BoardSettings, OnlySealedRegionsAreWritten) {
  zvportset::set_board_checksum(nullptr);
  {
    Capture out;
    ASSERT_EQ(ConfigureAdapterBBCRSCN(gen7(0), 1, 4, 0), 0);
  }
  const Bytes after = region(gen7(0));
  EXPECT_EQ(sum(after, 0, 0x1200), 0u);
  EXPECT_EQ(sum(after, 0x1200, 0xEE00), 0u);
  zvportset::set_board_checksum([](std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                   std::uint32_t) -> std::uint32_t { return 0; });
  Faults::reset();
  Capture out;
  EXPECT_NE(ConfigureAdapterBBCRSCN(gen7(0), 1, 5, 0), 0);
  EXPECT_THAT(out.take(), HasSubstr("Unable to update settings of HBA"));
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 0u);
}

TEST_F(BoardSettings, TwoPortAdapterNeverTouchesPortsThreeAndFour) {
  SDMDevice* d = pair(0);
  Bytes before = region(d);
  Capture out;
  ASSERT_EQ(ConfigureAdapterBBCRSCN(d, 1, 7, 1), 0);
  const Bytes after = region(d);
  EXPECT_EQ(after[818] >> 4, 7);
  EXPECT_EQ(after[1778] >> 4, 7);
  EXPECT_EQ(after[2738], before[2738]);
  EXPECT_EQ(after[3698], before[3698]);
  // Reading leaves their blocks as they were.
  AdapterBBCreditsInfo info{};
  info.Port[2].ConfiguredBBSCN = 0xAB;
  std::uint8_t region_copy[0xEE00];
  std::memcpy(region_copy, after.data(), sizeof region_copy);
  ASSERT_EQ(AccessAdapterBBCRConfigData(d, &info, region_copy, sizeof region_copy, 0xBA), 0);
  EXPECT_EQ(info.Port[2].ConfiguredBBSCN, 0xAB);
  EXPECT_EQ(info.Port[0].ConfiguredBBSCN, 7);
  EXPECT_EQ(info.Port[0].OfflineReasonCode, 1);
}

TEST_F(BoardSettings, BbcrRegionChecks) {
  Bytes b = region(gen7(0));
  AdapterBBCreditsInfo info{};
  // Wrong signature, short region, no buffer.
  Bytes wrong = b;
  wrong[0] ^= 1;
  EXPECT_EQ(AccessAdapterBBCRConfigData(gen7(0), &info, wrong.data(), static_cast<std::uint32_t>(wrong.size()), 0xBA), 249);
  EXPECT_EQ(AccessAdapterBBCRConfigData(gen7(0), &info, b.data(), 0x1000, 0xBA), 249);
  EXPECT_EQ(AccessAdapterBBCRConfigData(gen7(0), &info, nullptr, 0xEE00, 0xBA), 249);
  // The 16 Gb chip passes the reader's test and is refused by the decoder.
  EXPECT_EQ(AccessAdapterBBCRConfigData(mezz(), &info, b.data(), static_cast<std::uint32_t>(b.size()), 0xBA), 7);
  Capture out;
  EXPECT_EQ(ConfigureAdapterBBCRSCN(edc(), 1, 2, 0), 7);
  EXPECT_EQ(ConfigureAdapterBBCRSCN(nullptr, 1, 2, 0), 249);
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 0u);
}

TEST_F(BoardSettings, LiveStateIsMergedForOnlineAndOfflinePorts) {
  AdapterBBCreditsInfo info{};
  ASSERT_EQ(GetAdapterBBCRInfo(pair(0), &info, 1), 0);
  // Both ports are enabled in the region and answer live.
  int online = 0, offline = 0;
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(info.Port[n].Enable, 1) << n;
    EXPECT_EQ(info.Port[n].ConfiguredBBSCN, 2) << n;
    if (info.Port[n].State == 1) {
      ++online;
      EXPECT_EQ(info.Port[n].NegotiatedBBSCN, 2);
    } else {
      ++offline;
      EXPECT_EQ(info.Port[n].OfflineReasonCode, 4);
    }
  }
  EXPECT_EQ(online, 1);
  EXPECT_EQ(offline, 1);
  // A port not enabled keeps what the region says, with reason 1.
  AdapterBBCreditsInfo four{};
  ASSERT_EQ(GetAdapterBBCRInfo(gen7(0), &four, 0), 0);
  EXPECT_EQ(four.Port[3].Enable, 0);
  EXPECT_EQ(four.Port[3].ConfiguredBBSCN, 9);
  EXPECT_EQ(four.Port[3].OfflineReasonCode, 1);
  EXPECT_EQ(four.Port[0].State, 1);
}

TEST_F(BoardSettings, FailedLiveReadKeepsTheRegionData) {
  Faults::set(Channel::fc, kBbcrData, {.status = 0x4});
  AdapterBBCreditsInfo info{};
  const int rc = GetAdapterBBCRInfo(gen7(0), &info, 0);
  EXPECT_TRUE(rc == 247 || rc == 248) << rc;
  EXPECT_EQ(info.Port[0].ConfiguredBBSCN, 3);
  EXPECT_EQ(info.Port[0].State, 0);
  BBCRDATA data{};
  EXPECT_EQ(GetAdapterBBCreditInfo(mezz(), &data), 8);
  EXPECT_EQ(CopyBBCreditData(gen7(0), nullptr, &info), 8);
}

// The walk over an adapter's ports: a port whose state could not be read is
// not made good by the port answered after it.
TEST_F(BoardSettings, AWalkKeepsAPortThatCouldNotBeRead) {
  // The second port is asked first, then the walk asks the first and the
  // second: the first port's answer fails.
  Faults::set(Channel::fc, kBbcrData, {.status = 0x4, .after = 1, .times = 1});
  AdapterBBCreditsInfo info{};
  EXPECT_EQ(GetAdapterBBCRInfo(pair(1), &info, 1), 247);
  EXPECT_EQ(Faults::calls(Channel::fc, kBbcrData), 3u);
  EXPECT_EQ(info.Port[0].State, 0);
  EXPECT_EQ(info.Port[0].OfflineReasonCode, 1);  // as the region left it
  EXPECT_EQ(info.Port[1].OfflineReasonCode, 4);  // the second port answered
}

}  // namespace
