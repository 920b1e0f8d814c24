// Adapter-wide settings: boot targets in the Gen2 parameters region, the
// library's NVRAM image or through the firmware's NVRAM write; the boot
// code's DHCP options; the boot-code dump file; alias, TCP window and
// configuration and link words.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "roads.h"
#include "sdsettings.h"
#include "tempdir.h"
#include "zv/paths.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kParams = 0x100000;  // region 0x65 of the test host

// A parameters area of known bytes with a valid checksum.
Bytes params_area(std::uint8_t seed) {
  Bytes a(2048);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(seed + i * 13);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 2046; i += 2) sum = static_cast<std::uint16_t>(sum + (a[i] | a[i + 1] << 8));
  a[2046] = static_cast<std::uint8_t>(0u - sum), a[2047] = static_cast<std::uint8_t>((0u - sum) >> 8);
  return a;
}

std::uint16_t word_sum(const Bytes& a) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i + 1 < a.size(); i += 2) sum = static_cast<std::uint16_t>(sum + (a[i] | a[i + 1] << 8));
  return sum;
}

BOOTCODEINFOISCSI boot_targets(std::uint16_t flags) {
  BOOTCODEINFOISCSI b{};
  b.Flags = flags;
  b.PriID = 3;
  b.PriLUN[0] = 0x01020304;
  b.SecID = 9;
  b.SecLUN[1] = 0x0A0B0C0D;
  return b;
}

Bytes block_of(const BOOTCODEINFOISCSI& b) {
  Bytes out(20, 0);
  out[0] = static_cast<std::uint8_t>(b.Flags), out[1] = static_cast<std::uint8_t>(b.Flags >> 8);
  out[2] = b.PriID;
  std::memcpy(&out[3], b.PriLUN, 8);
  out[11] = b.SecID;
  std::memcpy(&out[12], b.SecLUN, 8);
  return out;
}

class Settings : public Roads {
 protected:
  void SetUp() override {
    Roads::SetUp();
    put_flash("ZVGEN2", kParams, params_area(7));
  }
  static Bytes region() { return flash("ZVGEN2", kParams, 2048); }
  static Bytes nvram(SDMGT_HANDLE d, std::uint32_t at, std::uint32_t n) {
    Bytes b(n, 0);
    EXPECT_EQ(zvutil_GetHBA_NVRAM(d, b.data(), n, at), 0u);
    return b;
  }
  static Bytes library_nvram(SDMGT_HANDLE d) {
    Bytes b(2048, 0);
    std::uint32_t got = 0;
    EXPECT_EQ(IFILDGet4xxxNVRamData(static_cast<ILD_HANDLE>(globalDevice[d].ILDHandle), 0, 0, 2048, &got, b.data()),
              0u);
    return b;
  }
  // NVRAM writes by the firmware's mailbox (command 0x79: 64-byte head and data).
  static std::vector<std::uint32_t> nvram_write_lengths() {
    std::vector<std::uint32_t> out;
    for (const auto& r : requests(0x11, 1))
      if (r.address == 0x83000000 && r.data_length > 64) out.push_back(r.data_length - 64);
    return out;
  }
};

TEST_F(Settings, BootTargetsInTheGen2Region) {
  road(kGen2b, Road::mailbox);  // physical port 1
  const Bytes before = region();
  const BOOTCODEINFOISCSI b = boot_targets(0x0183);
  BOOTCODEINFOISCSI arg = b;
  ASSERT_EQ(SDSetBootcodeInfo(kGen2b, &arg), 0u);
  Bytes want = before;
  const Bytes block = block_of(b);
  std::copy(block.begin(), block.end(), want.begin() + 1968);
  const Bytes after = region();
  // Only the block and the checksum changed, and the area still sums to 0.
  EXPECT_NE(Bytes(after.begin() + 2046, after.end()), Bytes(before.begin() + 2046, before.end()));
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 2046), Bytes(want.begin(), want.begin() + 2046));
  EXPECT_EQ(word_sum(after), 0);
  EXPECT_EQ(writes_of(0x8E).size(), 1u);

  // The same settings again: read back equal, nothing written.
  BOOTCODEINFOISCSI now{};
  ASSERT_EQ(SDGetBootcodeInfo(kGen2b, &now), 0u);
  EXPECT_EQ(now.Flags, 0x0183);
  EXPECT_EQ(now.SecLUN[1], 0x0A0B0C0Du);
  clear_logs();
  EXPECT_EQ(SDSetBootcodeInfo(kGen2b, &now), 0u);
  EXPECT_TRUE(writes_of(0x8E).empty());

  // A port whose physical number is not known is refused.
  for (std::int32_t bad : {-1, 2}) {
    SCOPED_TRACE(bad);
    globalDevice[kGen2b].physicalPortNum = bad;
    arg = boot_targets(0x0001);
    EXPECT_EQ(SDSetBootcodeInfo(kGen2b, &arg), SDMGT_INVALID_PARAMETER);
  }
  EXPECT_EQ(region(), after);
  EXPECT_EQ(SDSetBootcodeInfo(kGen2b, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(Settings, BootTargetsThroughTheNvramWrite) {
  struct Case {
    std::int32_t model;
    std::uint32_t at;
  } cases[] = {{isdm::kModel4022, 0x81B0}, {isdm::kModel4010, 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    road(kOlder, Road::mailbox);
    IscsiSessions::reset();
    globalDevice[kOlder].hbaModel = c.model;
    BOOTCODEINFOISCSI b = boot_targets(0x0281);
    ASSERT_EQ(SDSetBootcodeInfo(kOlder, &b), 0u);
    EXPECT_EQ(nvram_write_lengths(), std::vector<std::uint32_t>{20});
    EXPECT_EQ(nvram(kOlder, c.at, 20), block_of(b));
    BOOTCODEINFOISCSI now{};
    ASSERT_EQ(SDGetBootcodeInfo(kOlder, &now), 0u);
    EXPECT_EQ(now.PriLUN[0], 0x01020304u);
  }
  // A refused write is the firmware's failure.
  globalDevice[kOlder].hbaModel = isdm::kModel4022;
  IscsiSessions::set_mailbox_answer(kOlderFn, 0x79, 0x4005);
  BOOTCODEINFOISCSI b = boot_targets(0x0099);
  EXPECT_EQ(SDSetBootcodeInfo(kOlder, &b), SDMGT_FW_MAILBOX);
}

TEST_F(Settings, TheLibraryWritesTheNvramImage) {
  road(kOlder, Road::library);  // physical port 1
  const Bytes before = library_nvram(kOlder);
  EXPECT_EQ(word_sum(before), 0);
  BOOTCODEINFOISCSI b = boot_targets(0x0181);
  ASSERT_EQ(SDSetBootcodeInfo(kOlder, &b), 0u);
  Bytes after = library_nvram(kOlder);
  EXPECT_EQ(Bytes(after.begin() + 1968, after.begin() + 1988), block_of(b));
  EXPECT_EQ(word_sum(after), 0);
  std::copy(before.begin() + 1968, before.begin() + 1988, after.begin() + 1968);
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 2046), Bytes(before.begin(), before.begin() + 2046));

  // Alias, window and configuration of a 0x4032 in one image write.
  globalDevice[kOlder].hbaModel = isdm::kModel4032;
  HBALEVELPARAMSISCSI p{};
  p.TCPMaxWindowSize = 0x4000;
  p.FragReassTimeout = 0x1E;
  p.ReservedTCPConfig = 0x11223344;
  std::snprintf(p.Alias, sizeof p.Alias, "lib-alias");
  ASSERT_EQ(SDSetHBALevelParams(kOlder, &p), 0u);
  after = library_nvram(kOlder);
  EXPECT_EQ(Bytes(after.begin() + 148, after.begin() + 158), (Bytes{0x1E, 0, 0, 0x40, 0, 0, 0x22, 0x11, 0x44, 0x33}));
  EXPECT_STREQ(reinterpret_cast<const char*>(after.data() + 160), "lib-alias");
  EXPECT_EQ(word_sum(after), 0);
  // The word cleared is written as 0.
  p.ReservedTCPConfig = 0;
  ASSERT_EQ(SDSetHBALevelParams(kOlder, &p), 0u);
  after = library_nvram(kOlder);
  EXPECT_EQ(Bytes(after.begin() + 154, after.begin() + 158), Bytes(4, 0));
  EXPECT_EQ(word_sum(after), 0);
}

// A read the driver answers with an underrun and fewer bytes than asked
// for fails the update before anything is written: the bytes that never
// came would otherwise go back to flash as zeros.
TEST_F(Settings, AShortReadWritesNothing) {
  road(kGen2b, Road::mailbox);
  road(kOlder, Road::mailbox);
  globalDevice[kOlder].hbaModel = isdm::kModel4032;
  INITFWISCSI fw{};
  fw.IPAddr.IPAddress[0] = 192, fw.IPAddr.IPAddress[3] = 77;
  std::memcpy(fw.Alias, "short-read", 10);
  struct Case {
    const char* what;
    std::uint32_t read;  // the address word of the read cut short
    std::uint32_t got;   // data bytes it brings
    std::function<SDMGT_STATUS()> update;
    SDMGT_STATUS status;
  } const cases[] = {
      {"boot targets in the Gen2 region", 0x8E000000 | kParams, 1000,
       [] {
         BOOTCODEINFOISCSI b = boot_targets(0x0183);
         return SDSetBootcodeInfo(kGen2b, &b);
       },
       SDMGT_DATA_UNDERRUN},
      {"nothing at all", 0x8E000000 | kParams, 0,
       [] {
         BOOTCODEINFOISCSI b = boot_targets(0x0042);
         return SDSetBootcodeInfo(kGen2b, &b);
       },
       SDMGT_DATA_UNDERRUN},
      {"initiator block", 0x04000000, 700, [&] { return SDSetInitFW(kOlder, &fw); }, 1},
      {"boot code DHCP options", 0x04000000, 767,
       [] {
         BOOTCODEDHCPISCSI d{};
         std::memcpy(d.VendorID, "short", 5);
         d.VendorIDLength = 5;
         return SDSetBootcodeDhcp(kOlder, &d);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes area = region();
    const Bytes block = flash("ZV4022", kOlderInitBlock, 768);
    clear_logs();
    IscsiDriver::set_fault(0x10, 1, {.status = 8, .with_answer = true, .response_len = 12 + c.got, .address = c.read});
    EXPECT_EQ(c.update(), c.status);
    IscsiDriver::reset_faults();
    EXPECT_TRUE(requests(0x11, 1).empty()) << "nothing is written";
    EXPECT_EQ(region(), area);
    EXPECT_EQ(flash("ZV4022", kOlderInitBlock, 768), block);
  }
  // The whole answer with the same status is a read like any other.
  IscsiDriver::set_fault(0x10, 1, {.status = 8, .with_answer = true, .address = 0x8E000000 | kParams});
  BOOTCODEINFOISCSI b = boot_targets(0x0183);
  EXPECT_EQ(SDSetBootcodeInfo(kGen2b, &b), 0u);
  IscsiDriver::reset_faults();
  EXPECT_EQ(writes_of(0x8E).size(), 1u);
}

TEST_F(Settings, BootDhcpRoundTrip) {
  struct Case {
    SDMGT_HANDLE device;
    std::int32_t model;
  } cases[] = {{kOlder, isdm::kModel4032}, {kGen2, isdm::kModel8242}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    road(c.device, Road::mailbox);
    globalDevice[c.device].hbaModel = c.model;
    BOOTCODEDHCPISCSI d{};
    std::memcpy(d.VendorID, "zv-vendor", 9);
    d.VendorIDLength = 9;
    std::memcpy(d.AltClientID, "client-7", 8);
    d.AltClientIDLength = 8;
    d.UseRequireVIDLearnIQN = 0x0300;
    ASSERT_EQ(SDSetBootcodeDhcp(c.device, &d), 0u);
    BOOTCODEDHCPISCSI got;
    std::memset(&got, 0xEE, sizeof got);
    ASSERT_EQ(SDGetBootcodeDhcp(c.device, &got), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.VendorID)), "zv-vendor");
    EXPECT_EQ(got.VendorIDLength, 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.AltClientID)), "client-7");
    EXPECT_EQ(got.AltClientIDLength, 8);
    EXPECT_EQ(got.UseRequireVIDLearnIQN, 0x0300);
  }
  // A 4010-class port has no such options: refused before any request.
  road(kOlder, Road::mailbox);
  globalDevice[kOlder].hbaModel = isdm::kModel4010;
  BOOTCODEDHCPISCSI d{};
  EXPECT_EQ(SDSetBootcodeDhcp(kOlder, &d), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_TRUE(IscsiDriver::requests().empty());
  // The block that cannot be read is not written.
  globalDevice[kOlder].hbaModel = isdm::kModel4032;
  IscsiDriver::set_fault(0x10, 1, {.status = 9});
  EXPECT_EQ(SDSetBootcodeDhcp(kOlder, &d), 1u);
  IscsiDriver::reset_faults();
  EXPECT_TRUE(requests(0x11, 1).empty());
  EXPECT_EQ(SDGetBootcodeDhcp(kOlder, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(Settings, BootCodeDumpFile) {
  road(kGen2, Road::mailbox);
  const std::string dir = zv::sys_path("/tmp/zvdump");
  const std::string path = dir + "/bootcode.dl0.dl";
  zvtest::make_dirs(zv::sys_path("/tmp"));
  unlink(path.c_str());
  ASSERT_EQ(SDdumpBootcode(kGen2), 0u);
  Bytes want;
  for (std::uint32_t i = 0; i < 8; ++i) {
    Bytes piece(0x4000);
    ASSERT_EQ(SDGetDataPassthru(kGen2, 0x0D000000, 0x4000, 0, i * 0x4000, piece.data()), 0u);
    want.insert(want.end(), piece.begin(), piece.end());
  }
  const std::string got = zvtest::read_file(path);
  EXPECT_EQ(Bytes(got.begin(), got.end()), want);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted at the name is not followed.
  zvtest::TempDir other("elsewhere");
  const std::string victim = other.file("victim");
  zvtest::write_file(victim, "keep");
  unlink(path.c_str());
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  EXPECT_EQ(SDdumpBootcode(kGen2), 1u);
  EXPECT_EQ(zvtest::read_file(victim), "keep");
  unlink(path.c_str());
}

TEST_F(Settings, AliasWindowAndConfiguration) {
  // A long alias on Gen2: its first 65 bytes at 159, nothing after them touched.
  road(kGen2, Road::mailbox);
  const Bytes before = region();
  const std::string alias(70, 'a');
  ASSERT_EQ(SDSetHBAAlias(kGen2, alias.c_str()), 0u);
  const Bytes after = region();
  EXPECT_EQ(Bytes(after.begin() + 159, after.begin() + 224), Bytes(65, 'a'));
  EXPECT_EQ(Bytes(after.begin() + 224, after.begin() + 2046), Bytes(before.begin() + 224, before.begin() + 2046));
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 159), Bytes(before.begin(), before.begin() + 159));
  EXPECT_EQ(word_sum(after), 0);

  // Window and level writes are not for Gen2 ports: refused before the lock.
  HBALEVELPARAMSISCSI p{};
  EXPECT_EQ(SDSetHBALevelParams(kGen2, &p), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(SDSetTCPMaxWindowSize(kGen2, 0x2000), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(SDSetAutoNegFlowCntlLinkSpd(kGen2, 1), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);

  struct Case {
    const char* what;
    std::int32_t model;
    std::uint32_t config;
    std::vector<std::uint32_t> lengths;
    std::uint32_t held = 0;  // the word the NVRAM holds before the call
  } cases[] = {
      {"4022: window, alias", isdm::kModel4022, 0x11223344, {2, 65}},
      {"4032 without configuration", isdm::kModel4032, 0, {2, 2, 65}},
      {"4032 with configuration", isdm::kModel4032, 0x11223344, {2, 2, 4, 65}},
      // A word held, cleared: the 0 is written.
      {"4032 clearing its configuration", isdm::kModel4032, 0, {2, 2, 4, 65}, 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(kOlder, Road::mailbox);
    IscsiSessions::reset();
    globalDevice[kOlder].hbaModel = c.model;
    if (c.held != 0) {
      p = {};
      p.ReservedTCPConfig = c.held;
      ASSERT_EQ(SDSetHBALevelParams(kOlder, &p), 0u);
      ASSERT_NE(nvram(kOlder, 154, 4), Bytes(4, 0));
      IscsiDriver::clear_requests();
    }
    p = {};
    p.TCPMaxWindowSize = 0x3000;
    p.FragReassTimeout = 0x2D;
    p.ReservedTCPConfig = c.config;
    std::snprintf(p.Alias, sizeof p.Alias, "older");
    const HBALEVELPARAMSISCSI copy = p;
    ASSERT_EQ(SDSetHBALevelParams(kOlder, &p), 0u);
    EXPECT_EQ(std::memcmp(&p, &copy, sizeof p), 0);  // the caller's record as it was
    EXPECT_EQ(nvram_write_lengths(), c.lengths);
    EXPECT_EQ(nvram(kOlder, 150, 2), (Bytes{0x00, 0x30}));
    EXPECT_STREQ(reinterpret_cast<const char*>(nvram(kOlder, 160, 65).data()), "older");
    const bool config = c.model == isdm::kModel4032 && c.config != 0;
    EXPECT_EQ(nvram(kOlder, 154, 4), config ? (Bytes{0x22, 0x11, 0x44, 0x33}) : Bytes(4, 0));
  }
  // The window write failing: the failure is the result, and the fields
  // after it keep what they held rather than being reported with it.
  globalDevice[kOlder].hbaModel = isdm::kModel4022;
  const Bytes alias_before = nvram(kOlder, 160, 65);
  std::snprintf(p.Alias, sizeof p.Alias, "after");
  IscsiDriver::set_fault(0x11, 1, {.status = 9, .times = 1});
  EXPECT_NE(SDSetHBALevelParams(kOlder, &p), 0u);
  IscsiDriver::reset_faults();
  EXPECT_EQ(nvram(kOlder, 160, 65), alias_before);
  // A refused NVRAM write is a failure of each call that makes one.
  IscsiSessions::set_mailbox_answer(kOlderFn, 0x79, 0x4005);
  EXPECT_EQ(SDSetHBAAlias(kOlder, "x"), SDMGT_FW_MAILBOX);
  EXPECT_EQ(SDSetTCPMaxWindowSize(kOlder, 0x2000), SDMGT_FW_MAILBOX);
  EXPECT_EQ(SDSetAutoNegFlowCntlLinkSpd(kOlder, 0x55), SDMGT_FW_MAILBOX);
}

// One NVRAM write per field: a failed one is the result whichever field it
// was, the fields before it and the failed one (whose status may be all that
// failed) put back as they were read first and those after it left as they
// were, so the call that fails changes nothing.
TEST_F(Settings, AFailedFieldWriteIsTheResultAndLeavesEveryField) {
  road(kOlder, Road::mailbox);
  globalDevice[kOlder].hbaModel = isdm::kModel4032;
  HBALEVELPARAMSISCSI old{};
  old.TCPMaxWindowSize = 0x1000;
  old.FragReassTimeout = 0x11;
  old.ReservedTCPConfig = 0x01020304;
  std::snprintf(old.Alias, sizeof old.Alias, "old");
  const Bytes old_values[] = {{0x00, 0x10}, {0x11, 0x00}, {0x02, 0x01, 0x04, 0x03}, {'o', 'l', 'd', 0}};
  const std::uint32_t at[] = {150, 148, 154, 160};
  const std::vector<std::uint32_t> lengths = {2, 2, 4, 65};
  for (std::uint32_t failing = 0; failing < 4; ++failing) {
    SCOPED_TRACE(failing);
    IscsiDriver::reset_faults();
    HBALEVELPARAMSISCSI p = old;
    clear_logs();
    ASSERT_EQ(SDSetHBALevelParams(kOlder, &p), 0u);
    // The mailbox requests of the call before its first field write: the
    // reads of what each field holds.
    std::uint32_t reads = 0;
    for (const auto& r : requests(0x11, 1))
      if (r.address == 0x83000000 && r.data_length <= 64) ++reads;
    clear_logs();
    IscsiDriver::set_fault(0x11, 1, {.after = reads + failing, .status = 9, .address = 0x83000000u, .times = 1});
    p.TCPMaxWindowSize = 0x3000;
    p.FragReassTimeout = 0x2D;
    p.ReservedTCPConfig = 0x11223344;
    std::snprintf(p.Alias, sizeof p.Alias, "new");
    EXPECT_EQ(SDSetHBALevelParams(kOlder, &p), SDMGT_DEV_NOT_FOUND);
    IscsiDriver::reset_faults();
    // The writes up to the failed one, then it and the fields before it put
    // back.
    std::vector<std::uint32_t> written(lengths.begin(), lengths.begin() + failing + 1);
    for (std::uint32_t f = failing + 1; f-- > 0;) written.push_back(lengths[f]);
    EXPECT_EQ(nvram_write_lengths(), written);
    for (std::uint32_t f = 0; f < 4; ++f)
      EXPECT_EQ(nvram(kOlder, at[f], static_cast<std::uint32_t>(old_values[f].size())), old_values[f]) << "field " << f;
  }
  // The fields cannot be read first: nothing is written.
  clear_logs();
  IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = 0x83000000u, .times = 1});
  HBALEVELPARAMSISCSI p = old;
  p.TCPMaxWindowSize = 0x3000;
  EXPECT_NE(SDSetHBALevelParams(kOlder, &p), 0u);
  IscsiDriver::reset_faults();
  EXPECT_EQ(nvram_write_lengths(), std::vector<std::uint32_t>{});
  EXPECT_EQ(nvram(kOlder, 150, 2), old_values[0]);
}

TEST_F(Settings, LinkWordOfEachPort) {
  // The older adapter's NVRAM keeps its first port's MAC at 1006.
  older_ports_ = {port("02:5a:1e:00:40:00", 0, "zva4022"),
                  port("02:5a:1e:00:40:01", 1, "zva4022")
                      .set("nvram", Json::array({{{"at", 1006}, {"hex", "025a1e004000"}}}))};
  use_host(port("02:5a:1e:00:82:00", 0), port("02:5a:1e:00:82:01", 1));
  road(kOlder, Road::mailbox);
  globalDevice[kOlder].hbaModel = isdm::kModel4032;
  const std::uint8_t first[6] = {0x02, 0x5a, 0x1e, 0x00, 0x40, 0x00};
  const std::uint8_t second[6] = {0x02, 0x5a, 0x1e, 0x00, 0x40, 0x01};
  globalDevice[kOlder].physicalPortNum = -1;
  struct Case {
    const std::uint8_t* mac;
    std::uint32_t at;
    std::uint16_t word;
  } cases[] = {{second, 80, 0x0A05}, {first, 48, 0x0B06}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    std::memcpy(globalDevice[kOlder].mac_addr, c.mac, 6);
    ASSERT_EQ(SDSetAutoNegFlowCntlLinkSpd(kOlder, c.word), 0u);
    const Bytes word = {static_cast<std::uint8_t>(c.word), static_cast<std::uint8_t>(c.word >> 8)};
    EXPECT_EQ(nvram(kOlder, c.at, 2), word);
    std::uint16_t got = 0;
    ASSERT_EQ(SDGetAutoNegFlowCntlLinkSpd(kOlder, &got), 0u);
    EXPECT_EQ(got, c.word);
  }
  // A known port number decides the write without the MAC.
  globalDevice[kOlder].physicalPortNum = 1;
  ASSERT_EQ(SDSetAutoNegFlowCntlLinkSpd(kOlder, 0x0C07), 0u);
  EXPECT_EQ(nvram(kOlder, 80, 2), (Bytes{0x07, 0x0C}));
  globalDevice[kOlder].hbaModel = isdm::kModel4010;
  std::uint16_t got = 0;
  EXPECT_EQ(SDGetAutoNegFlowCntlLinkSpd(kOlder, &got), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
}

}  // namespace
