// Firmware: the host-side image checks against images built from readable
// parts, and loads on simulated switches (FTP store or code load, the unpack
// by revision, its outcome), fall-back and the TFTP install. Loads that may
// use FTP run in a network namespace of their own (port 21).
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../platform/switch/netns.h"
#include "zsw_api.h"
#include "zsw_swfirmware.h"
#include "zsw_trace.h"
#include "zvsim/ftp_peer.h"
#include "zvsim/switch_images.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

namespace img = zvsim::swimages;

// Byte i is i * 37 + 11 cut to 8 bits, so the data starts 11, 48, 85. As 37 is odd, 256 different
// values pass before the pattern repeats, and a lost, doubled or shifted byte shows when images
// are compared. n = 0 gives an empty payload.
std::vector<std::uint8_t> payload(std::size_t n) {
  std::vector<std::uint8_t> p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return p;
}

// The library takes image lengths as int while vectors count in size_t, so the narrowing is done
// here once for the calls below.
int size(const std::vector<std::uint8_t>& v) { return static_cast<int>(v.size()); }

// ---- Image checks --------------------------------------------------------------------

TEST(FirmwareImages, CrcIsTheTableDrivenMsbFirstCrc) {
  // The nine digits are the customary check input for CRC routines, so the expected value does not
  // depend on the simulator's own implementation.
  const std::string check = "123456789";
  EXPECT_EQ(zsw_fwCrc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x0376E6E7u);
  // With no bytes the start value comes out unchanged, all ones: nothing is inverted at the end.
  EXPECT_EQ(zsw_fwCrc32(nullptr, 0), 0xFFFFFFFFu);
  // 4099 leaves 3 over a multiple of 4, so a routine that works in larger steps must get its tail
  // right too. Here the simulator's CRC is the reference.
  const auto bytes = payload(4099);
  EXPECT_EQ(zsw_fwCrc32(bytes.data(), bytes.size()), img::crc32(bytes, 0, bytes.size()));
}

TEST(FirmwareImages, WendalAndParvisHeadersLengthsAndCrcs) {
  const auto empty = img::wendal({});
  ASSERT_EQ(empty.size(), 232u);
  // Without a payload the stored CRC, the last four of the 232 bytes, is that of zero bytes, the
  // 0xFFFFFFFF of the previous test. All four bytes are alike, so this does not pin their order.
  EXPECT_EQ(std::vector<std::uint8_t>(empty.begin() + 228, empty.end()), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(zsw_ValidateWendalChecksum(size(empty), empty.data()), ZSW_SUCCESS);

  // The image comes in by value: the changed copy goes into a row and the good image stays whole
  // for the next one.
  auto spoil = [](std::vector<std::uint8_t> v, std::size_t at, std::uint8_t value) {
    v[at] = value;
    return v;
  };
  // Overwrites the four length bytes at offset 16. For 1001, which is 0x3E9, the little-endian
  // form writes E9 03 00 00 and the big-endian form 00 00 03 E9. The Wendal rows use the first,
  // the Parvis row the second.
  auto withLength = [](std::vector<std::uint8_t> v, std::uint32_t length, bool big) {
    for (int i = 0; i < 4; ++i) v[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (big ? 24 - 8 * i : 8 * i));
    return v;
  };
  const auto w = img::wendal(payload(1000));
  // The length 0xFFFFFFF0 plus the 232 header bytes wraps to 216 in 32 bits, which is below the
  // image size, so a check that adds before it compares would let it through and read far outside
  // the buffer. 1001 is the smallest length that no longer fits the 1000 payload bytes.
  struct Row {
    const char* name;
    std::vector<std::uint8_t> image;
    ZSW_RESULT_T rc;
  } wendalRows[] = {
      {"whole", w, 0},
      {"payload byte changed", spoil(w, 500, static_cast<std::uint8_t>(w[500] ^ 1)), 130},
      {"magic", spoil(w, 0, 0x0E), 130},
      {"length far past the image", withLength(w, 0xFFFFFFF0u, false), 130},
      {"length one past", withLength(w, 1001, false), 130},
      {"one byte short of a header", std::vector<std::uint8_t>(w.begin(), w.begin() + 231), 130},
      {"a Parvis image", img::parvis(img::kMagicParvis, payload(10)), 130},
  };
  for (const Row& row : wendalRows) {
    EXPECT_EQ(zsw_ValidateWendalChecksum(size(row.image), row.image.data()), row.rc) << row.name;
  }

  const auto vesk = img::parvis(img::kMagicSorrel, payload(3000));
  const auto hacp = img::parvis(img::kMagicHalder, payload(1));
  const auto dead = img::parvis(img::kMagicParvis, payload(0));
  // The caller names the magic that is due, so a whole image with a good CRC still fails when it
  // carries another platform's magic. The CRC row flips the top bit of the last byte and leaves
  // the rest alone.
  struct PRow {
    const char* name;
    std::vector<std::uint8_t> image;
    std::uint32_t magic;
    ZSW_RESULT_T rc;
  } parvisRows[] = {
      {"Vesk", vesk, ZSW_FW_MAGIC_VESK, 0},
      {"HaCP", hacp, ZSW_FW_MAGIC_HACP, 0},
      {"DEADF00F", dead, ZSW_FW_MAGIC, 0},
      // That magic belongs to one platform only.
      {"DEADF00F where Vesk is due", dead, ZSW_FW_MAGIC_VESK, 130},
      {"CRC byte", spoil(vesk, vesk.size() - 1, static_cast<std::uint8_t>(vesk.back() ^ 0x80)), ZSW_FW_MAGIC_VESK, 130},
      {"length far past the image", withLength(vesk, 0xFFFFFFF0u, true), ZSW_FW_MAGIC_VESK, 130},
      {"short", std::vector<std::uint8_t>(607, 0), ZSW_FW_MAGIC, 130},
  };
  for (const PRow& row : parvisRows) {
    EXPECT_EQ(zsw_ValidateParvisChecksum(size(row.image), row.image.data(), row.magic), row.rc) << row.name;
  }
}

TEST(FirmwareImages, OlderPlatformSumByPortCount) {
  // The sizes cover an empty payload, odd and even lengths and a larger block. Whether the switch
  // has eight ports goes into the image when it is built: an image made for eight must pass as
  // such and fail when the flag says otherwise.
  for (std::size_t n : {0u, 1u, 2u, 999u, 4096u}) {
    const auto eight = img::t71(payload(n), true);
    const auto other = img::t71(payload(n), false);
    EXPECT_EQ(zsw_fwT71Sum(eight.data(), eight.size()), img::t71_sum(eight)) << n;
    EXPECT_TRUE(zsw_fwT71SumAccepted(zsw_fwT71Sum(eight.data(), eight.size()), true)) << n;
    EXPECT_FALSE(zsw_fwT71SumAccepted(zsw_fwT71Sum(eight.data(), eight.size()), false)) << n;
    EXPECT_TRUE(zsw_fwT71SumAccepted(zsw_fwT71Sum(other.data(), other.size()), false)) << n;
  }
  // An odd last byte counts as the low byte of a word.
  const std::vector<std::uint8_t> odd{0x34, 0x12, 0x07};
  EXPECT_EQ(zsw_fwT71Sum(odd.data(), odd.size()), img::t71_sum(odd));
}

// ---- Loads ----------------------------------------------------------------------------------

struct Handle {
  // Null until zsw_IPConnect fills it. Declare a Handle after the simulated switch: it is then
  // destroyed first and disconnects while the switch still exists, also when CHECK_OR_RETURN
  // leaves early.
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ~Handle() {
    if (h != nullptr) zsw_Disconnect(h);
  }
};

zvsim::SwitchProfile sml(std::uint32_t revision) {
  zvsim::SwitchProfile p;
  p.chassis_type = 8;
  p.flash_revision = revision;
  return p;
}

// Keeps the order of sending and cuts the four characters of "set " off. The load tests depend on
// that order when they look at the first, last and last but one entry.
std::vector<std::string> sets(const zvsim::SwitchPeer& peer) {
  std::vector<std::string> out;
  for (const auto& e : zvswtest::requests_since(peer.log(), 0))
    if (e.rfind("set ", 0) == 0) out.push_back(e.substr(4));
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& e) { return std::find(v.begin(), v.end(), e) != v.end(); }

// For bodies that return std::string: the first mismatch leaves the body with a text that
// expectRan reports, and the destructors of the connection and the simulators still run. Both
// arguments are evaluated once, and must be comparable and printable, so vectors are compared
// first and the bool is checked against true. The do/while makes it a single statement, which the
// brace-less for loops below need.
#define CHECK_OR_RETURN(a, b)                                                  \
  do {                                                                         \
    auto va = (a);                                                             \
    auto vb = (b);                                                             \
    if (!(va == vb)) {                                                         \
      std::ostringstream os;                                                   \
      os << __LINE__ << ": " #a " is " << va << ", expected " << vb;           \
      return os.str();                                                         \
    }                                                                          \
  } while (0)

// GTEST_SKIP returns from this helper and not from the test that calls it, so keep the call as the
// last statement of a test.
void expectRan(const zvtest::NamespaceRun& r) {
  if (r.skipped) GTEST_SKIP() << "no private network namespace here: " << r.message;
  EXPECT_EQ(r.message, "");
}

// The progress callback gets no context pointer, so what it sees and whether it cancels go through
// these globals. They outlive a test: clear g_progress and set g_cancel before a load that uses
// the callback.
std::vector<int> g_progress;
bool g_cancel = false;
int g_otherThreadLevel = -1;
int g_ownLevel = -1;
// Writes the cancel flag when g_cancel is set and otherwise leaves it as the loader passed it. The
// trace level is read on the loading thread and on a fresh one; the join ends that thread before
// the callback returns, so the test can read g_otherThreadLevel without a race.
void progress(int percent, ZSW_BOOLEAN_T* cancel) {
  g_progress.push_back(percent);
  if (g_cancel) *cancel = ZSW_TRUE;
  g_ownLevel = zsw_traceLevel();
  std::thread other([] { g_otherThreadLevel = zsw_traceLevel(); });
  other.join();
}

void onEvent(ZSW_SWITCH_HANDLE_T, ZSW_EVENT_T*, void*) {}

// The switch and its FTP server on one address of a private network.
struct Site {
  // Must stay declared before sw: members are built in this order, and the switch takes its host
  // number from the FTP server's address. The text after the last dot is used, so an address
  // ending in ".7" gives 7 and both listen on the same address.
  zvsim::FtpPeer ftp;
  zvsim::SwitchPeer sw;
  Site(std::uint32_t revision, zvsim::FtpKnobs knobs)
      : ftp(knobs), sw(sml(revision), {}, std::stoi(ftp.address().substr(ftp.address().rfind('.') + 1))) {}
};

// The load call takes no FTP credentials from its caller, so the server has to know the account
// the library logs in with. With refuse set the password is rejected, which drives the load to its
// second way.
zvsim::FtpKnobs account(bool refuse = false) {
  zvsim::FtpKnobs k;
  k.user = "kelvon";
  k.password = "kelvon";
  k.refuse_pass = refuse;
  return k;
}

TEST(FirmwareLoad, DirectSwitchStoresByFtpAndUnpacksByRevision) {
  expectRan(zvtest::in_private_network([]() -> std::string {
    // A damaged image: on a directly reached switch the switch judges it.
    auto image = img::wendal(payload(5000));
    // Spoils the magic. zsw_ValidateWendalChecksum answers 130 to such an image, yet the load
    // below must return 0 and store the bytes unchanged.
    image[0] ^= 0xFF;
    struct Row {
      std::uint32_t revision;
      const char* unpack;
    } rows[] = {{0x07000000, "Cmd.Switch.UnpackImage.firmware"},
                {0x05FFFFFF, "Cmd.Switch.UnpackImage.//wendal//conf//images//firmware"}};
    for (const Row& row : rows) {
      Site site(row.revision, account());
      Handle c;
      CHECK_OR_RETURN(zsw_IPConnect(site.sw.address().c_str(), "admin", "password", &c.h), 0);
      // Drops what connecting sent, so that the first set request looked at below is the load's
      // own.
      site.sw.clear_log();
      g_progress.clear();
      g_cancel = false;
      CHECK_OR_RETURN(zsw_swFirmwareLoadImage(c.h, size(image), image.data(), progress), 0);
      CHECK_OR_RETURN(site.ftp.files().at("firmware") == image, true);
      CHECK_OR_RETURN(g_progress.back(), 100);
      const auto s = sets(site.sw);
      CHECK_OR_RETURN(has(s, row.unpack), true);
      CHECK_OR_RETURN(s.front(), std::string("Cmd.Switch.ReqAdmin"));
      CHECK_OR_RETURN(s.back(), std::string("Cmd.Switch.RelAdmin"));
      // The image must not travel a second time by code load once FTP has stored it.
      CHECK_OR_RETURN(site.sw.code_loaded().empty(), true);
    }
    return "";
  }));
}

TEST(FirmwareLoad, RefusedFtpLoginFallsBackToCodeLoad) {
  expectRan(zvtest::in_private_network([]() -> std::string {
    Site site(0x07000000, account(true));
    Handle c;
    CHECK_OR_RETURN(zsw_IPConnect(site.sw.address().c_str(), "admin", "password", &c.h), 0);
    zsw_traceSetLevel(ZSW_TRACE_INFO);
    // Two blocks: 1442 bytes, then one byte and zeros.
    const auto image = payload(1443);
    g_progress.clear();
    g_cancel = false;
    g_otherThreadLevel = g_ownLevel = -1;
    CHECK_OR_RETURN(zsw_swFirmwareLoadImage(c.h, size(image), image.data(), progress), 0);
    zsw_traceSetLevel(ZSW_TRACE_NONE);
    CHECK_OR_RETURN(site.sw.code_loaded() == image, true);
    CHECK_OR_RETURN(g_progress.size(), 2u);
    // After the first block 1442 of 1443 bytes are over, 99.9 percent, cut to 99; 100 comes with
    // the last byte.
    CHECK_OR_RETURN(g_progress[0], 99);
    CHECK_OR_RETURN(g_progress[1], 100);
    // The loading thread is quiet; another keeps the level it had.
    CHECK_OR_RETURN(g_ownLevel, static_cast<int>(ZSW_TRACE_NONE));
    CHECK_OR_RETURN(g_otherThreadLevel, static_cast<int>(ZSW_TRACE_INFO));
    CHECK_OR_RETURN(has(sets(site.sw), "Cmd.Switch.UnpackImage.zlvr_inband_fw_img"), true);
    return "";
  }));
}

TEST(FirmwareLoad, CancelFailedUnpackAndUnrelatedEvents) {
  expectRan(zvtest::in_private_network([]() -> std::string {
    const auto image = payload(5000);
    {
      // Cancelled code load: reported, never unpacked, the partial image discarded.
      Site site(0x07000000, account(true));
      Handle c;
      CHECK_OR_RETURN(zsw_IPConnect(site.sw.address().c_str(), "admin", "password", &c.h), 0);
      g_progress.clear();
      g_cancel = true;
      CHECK_OR_RETURN(zsw_swFirmwareLoadImage(c.h, size(image), image.data(), progress), 71);
      g_cancel = false;
      // 5000 bytes are four blocks of 1442 or less, so a load that went on after the cancel would
      // report again.
      CHECK_OR_RETURN(g_progress.size(), 1u);
      const auto s = sets(site.sw);
      for (const auto& e : s) CHECK_OR_RETURN(e.find("UnpackImage"), std::string::npos);
      CHECK_OR_RETURN(std::count(s.begin(), s.end(), "Cmd.Switch.CleanupImage"), 2);
      CHECK_OR_RETURN(s.back(), std::string("Cmd.Switch.RelAdmin"));
    }
    {
      // Cancelled FTP upload: the same, and the image never goes by code
      // load instead; the switch keeps the firmware it has.
      Site site(0x07000000, account());
      Handle c;
      CHECK_OR_RETURN(zsw_IPConnect(site.sw.address().c_str(), "admin", "password", &c.h), 0);
      site.sw.clear_log();
      g_progress.clear();
      g_cancel = true;
      CHECK_OR_RETURN(zsw_swFirmwareLoadImage(c.h, size(image), image.data(), progress), 71);
      g_cancel = false;
      CHECK_OR_RETURN(g_progress.size(), 1u);
      CHECK_OR_RETURN(site.sw.code_loaded().empty(), true);
      // Looks through the whole log and not just the set requests, so no request of either kind
      // may name the unpack.
      for (const auto& e : site.sw.log()) CHECK_OR_RETURN(e.find("UnpackImage"), std::string::npos);
      const auto s = sets(site.sw);
      CHECK_OR_RETURN(s[s.size() - 2], std::string("Cmd.Switch.CleanupImage"));
      CHECK_OR_RETURN(s.back(), std::string("Cmd.Switch.RelAdmin"));
    }
    {
      Site site(0x07000000, account());
      site.sw.update_knobs([](zvsim::SwitchKnobs& k) { k.unpack_text = "Failed"; });
      Handle c;
      CHECK_OR_RETURN(zsw_IPConnect(site.sw.address().c_str(), "admin", "password", &c.h), 0);
      // The image itself arrives; the outcome text the switch reports afterwards decides the
      // result. A null progress callback is allowed.
      CHECK_OR_RETURN(zsw_swFirmwareLoadImage(c.h, size(image), image.data(), nullptr), 1);
      const auto s = sets(site.sw);
      CHECK_OR_RETURN(s[s.size() - 2], std::string("Cmd.Switch.CleanupImage"));
      CHECK_OR_RETURN(s.back(), std::string("Cmd.Switch.RelAdmin"));
    }
    {
      Site site(0x07000000, account());
      // Two unrelated events come first, and with a handler registered they must not be taken for
      // the outcome of the unpack.
      site.sw.update_knobs([](zvsim::SwitchKnobs& k) { k.unrelated_first = 2; });
      Handle c;
      CHECK_OR_RETURN(zsw_IPConnect(site.sw.address().c_str(), "admin", "password", &c.h), 0);
      CHECK_OR_RETURN(zsw_enRegisterForEvents(c.h, onEvent, nullptr), 0);
      CHECK_OR_RETURN(zsw_swFirmwareLoadImage(c.h, size(image), image.data(), nullptr), 0);
    }
    return "";
  }));
}

TEST(FirmwareLoad, OlderPlatformChecksTheSumThenLoads) {
  for (std::uint8_t ports : {8, 16}) {
    zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
    p.ports = ports;
    zvsim::SwitchPeer peer(p);
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    // Both images differ just in the port count they are built for, so the refusal below can come
    // from the sum alone. The wrong one goes first, while nothing has been loaded yet.
    const auto right = img::t71(payload(1000), ports == 8);
    const auto wrong = img::t71(payload(1000), ports != 8);
    EXPECT_EQ(zsw_swFirmwareLoadImage(c.h, size(wrong), wrong.data(), nullptr), ZSW_ERR_INVALID_FIRMWARE_IMAGE);
    EXPECT_TRUE(peer.code_loaded().empty());
    EXPECT_EQ(zsw_swFirmwareLoadImage(c.h, size(right), right.data(), nullptr), ZSW_SUCCESS);
    EXPECT_EQ(peer.code_loaded(), right);
    EXPECT_TRUE(sets(peer).empty()) << "no admin request, unpack or wait";
  }
}

TEST(FirmwareLoad, FrontEndArguments) {
  // The buffer holds two bytes though the length says 10, so the handle has to be refused before
  // the data is touched.
  EXPECT_EQ(zsw_swFirmwareLoadImage(nullptr, 10, reinterpret_cast<const std::uint8_t*>("x"), nullptr),
            ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swFirmwareFallBack(nullptr), ZSW_ERR_INVALID_PARAMETER);
  zvsim::SwitchPeer peer(sml(0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  EXPECT_EQ(zsw_swFirmwareLoadImage(c.h, 10, nullptr, nullptr), ZSW_ERR_INVALID_PARAMETER);
  peer.clear_log();
  // Without the fall-back feature nothing is sent.
  EXPECT_EQ(zsw_swFirmwareFallBack(c.h), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_TRUE(sets(peer).empty());
}

TEST(FirmwareLoad, FetchFromTftpServer) {
  zvsim::SwitchPeer peer(sml(0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  auto info = [](std::uint16_t port) {
    ZSW_FIRMWARE_SERVER_INFO i{};
    i.ServerType = ZSW_FST_TFTP;
    std::snprintf(i.FWImageName, sizeof i.FWImageName, "fw-7.0.bin");
    std::snprintf(i.Server.TFTP.IPAddress, sizeof i.Server.TFTP.IPAddress, "10.0.0.5");
    i.Server.TFTP.Port = port;
    return i;
  };
  for (std::uint16_t port : {0, 0xFFFF}) {
    peer.clear_log();
    ASSERT_EQ(zsw_swFetchAndInstallFirmware(c.h, info(port)), ZSW_SUCCESS);
    const auto s = sets(peer);
    EXPECT_TRUE(has(s, "Cmd.Switch.TFTPSetup.RemotePort.69"));
    EXPECT_TRUE(has(s, "Cmd.Switch.TFTPSetup.RemoteIPAddress.0a000005"));
    EXPECT_TRUE(has(s, "Cmd.Switch.TFTPSetup.RemoteFileName.fw-7.0.bin"));
    // The long path is used here even at 0x07000000, where a load by FTP unpacks under the short
    // name.
    EXPECT_TRUE(has(s, "Cmd.Switch.UnpackImage.//wendal//conf//images//firmware"));
  }
  auto longName = info(69);
  std::memset(longName.FWImageName, 'a', 216);
  EXPECT_EQ(zsw_swFetchAndInstallFirmware(c.h, longName), ZSW_ERR_STRING_TOO_LARGE);
  auto otherType = info(69);
  otherType.ServerType = static_cast<ZSW_FIRMWARE_SERVER_TYPE_T>(2);
  EXPECT_EQ(zsw_swFetchAndInstallFirmware(c.h, otherType), ZSW_ERR_INVALID_VALUE);
  auto badAddress = info(69);
  std::snprintf(badAddress.Server.TFTP.IPAddress, sizeof badAddress.Server.TFTP.IPAddress, "10.0.0");
  // Three parts are no address. The exact error is left open, so a change of code would not fail
  // here.
  EXPECT_NE(zsw_swFetchAndInstallFirmware(c.h, badAddress), ZSW_SUCCESS);

  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.unpack_text = "Failed"; });
  peer.clear_log();
  EXPECT_EQ(zsw_swFetchAndInstallFirmware(c.h, info(69)), ZSW_ERR_FAILED);
  EXPECT_TRUE(has(sets(peer), "Cmd.Switch.CleanupImage"));

  // A name that would split the command is refused before anything is sent:
  // after ";" the switch would run what follows as a command of its own.
  for (const char* name : {"fw.bin;Cmd.Switch.DeleteUser.oper", "fw#1.bin", "fw\r\n.bin", "fw\x01.bin",
                           "fw\xC2\xA7x\xC2\xA7.bin"}) {
    SCOPED_TRACE(name);
    auto injected = info(69);
    std::snprintf(injected.FWImageName, sizeof injected.FWImageName, "%s", name);
    peer.clear_log();
    EXPECT_EQ(zsw_swFetchAndInstallFirmware(c.h, injected), ZSW_ERR_INVALID_VALUE);
    EXPECT_TRUE(sets(peer).empty());
  }

  // The last revision below 0x06000000, against 0x07000000 above where the same call succeeds.
  zvsim::SwitchPeer older(sml(0x05FFFFFF));
  Handle o;
  ASSERT_EQ(zsw_IPConnect(older.address().c_str(), "admin", "password", &o.h), ZSW_SUCCESS);
  EXPECT_EQ(zsw_swFetchAndInstallFirmware(o.h, info(69)), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

}  // namespace
