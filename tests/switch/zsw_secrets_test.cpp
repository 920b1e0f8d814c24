// What the library gives back to the heap holds no password, hash or shared
// secret: every block freed while it connects, changes a password, reads
// and writes the RADIUS servers and disconnects is searched for them before
// it goes. The switch runs in a child process, so every block searched is
// this process's own. Under the address sanitizer its free hook does the
// search; elsewhere free() and realloc() of this program do it.
#include <gtest/gtest.h>
#include <crypt.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "freed_blocks.h"
#include "zsw_api.h"
#include "zvsim/switch_peer.h"

namespace {

// What the search looks for; set before it starts, read without locks by
// whichever thread frees.
constexpr int kMaxNeedles = 16;
struct Needle {
  char bytes[64];
  std::size_t length;
};
Needle g_needles[kMaxNeedles];
int g_needleCount = 0;
std::atomic<bool> g_searching{false};
std::atomic<int> g_found[kMaxNeedles];

void search(const void* block, std::size_t size) {
  if (block == nullptr || !g_searching.load(std::memory_order_acquire)) return;
  for (int i = 0; i < g_needleCount; ++i)
    if (memmem(block, size, g_needles[i].bytes, g_needles[i].length) != nullptr) g_found[i].fetch_add(1);
}

}  // namespace


namespace {

void look_for(const std::string& what) {
  ASSERT_LT(g_needleCount, kMaxNeedles);
  ASSERT_LE(what.size(), sizeof g_needles[0].bytes);
  std::memcpy(g_needles[g_needleCount].bytes, what.data(), what.size());
  g_needles[g_needleCount].length = what.size();
  g_found[g_needleCount] = 0;
  ++g_needleCount;
}

std::string md5Text(const char* password) {
  crypt_data data{};
  const char* out = crypt_r(password, "$1$PaKeRoWi$", &data);
  return out != nullptr ? out : "";
}

// The switch in a child process, until this goes.
class SwitchProcess {
 public:
  explicit SwitchProcess(const zvsim::SwitchProfile& profile) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      std::string line = "\n";
      try {
        zvsim::SwitchKnobs knobs;
        knobs.any_process = true;  // its client is the parent
        zvsim::SwitchPeer peer(profile, knobs);
        line = peer.address() + "\n";
        [[maybe_unused]] ssize_t n = ::write(up[1], line.data(), line.size());
        char c;
        while (::read(down[0], &c, 1) > 0) {
        }
      } catch (...) {
        [[maybe_unused]] ssize_t n = ::write(up[1], line.data(), line.size());
      }
      ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    stop_ = down[1];
    char c;
    while (::read(up[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(up[0]);
  }
  ~SwitchProcess() {
    if (stop_ >= 0) ::close(stop_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  SwitchProcess(const SwitchProcess&) = delete;
  SwitchProcess& operator=(const SwitchProcess&) = delete;
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  std::string address_;
};

TEST(SwitchSecrets, NoFreedBlockHoldsAPasswordHashOrSecret) {
  static const char kLogin[] = "Zq7-Login-Pw", kOld[] = "Zq7-Old-Pw12", kNew[] = "Zq7-New-Pw34";
  static const char kReadSecret[] = "C0FFEE00112233445566778899AABBCC";
  const std::uint8_t written[16] = {0x5E, 0xC2, 0xE7, 0x01, 0x02, 0x03, 0x04, 0x05,
                                    0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0xD4};
  zvsim::SwitchProfile p;
  p.password = kLogin;
  p.accounts = {std::string("admin:") + kLogin + ":True", std::string("bob:") + kOld + ":False"};
  p.attributes["Oper.Switch.RadiusFeature"] = "True";
  p.attributes["Config.Radius.Servers"] = "1";
  p.attributes["Config.Radius.Server.0.IPAddr"] = "0a000005";
  p.attributes["Config.Radius.Server.0.SignPackets"] = "True";
  p.attributes["Config.Radius.Server.0.Secret"] = kReadSecret;
  SwitchProcess sw(p);
  ASSERT_FALSE(sw.address().empty());

  g_needleCount = 0;
  for (const char* password : {kLogin, kOld, kNew}) {
    look_for(password);
    look_for(md5Text(password));
  }
  look_for(kReadSecret);
  look_for("5EC2E70102030405060708090A0B0CD4");
  look_for(std::string(reinterpret_cast<const char*>(written), sizeof written));

  ASSERT_TRUE(zvtest::watch_freed_blocks(search));
  // The search sees what this process frees: a block of its own first.
  g_searching = true;
  ASSERT_TRUE(zvtest::free_a_copy(kLogin, sizeof kLogin));
  ASSERT_EQ(g_found[0].load(), 1) << "the search does not see freed blocks";
  g_found[0] = 0;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ZSW_RESULT_T connected = zsw_IPConnect(sw.address().c_str(), "admin", kLogin, &h);
  ZSW_RESULT_T changed = ZSW_ERR_FAILED, failedChange = ZSW_SUCCESS, read = ZSW_ERR_FAILED, write = ZSW_ERR_FAILED;
  ZSW_RADIUS_CONFIG_T radius{};
  if (connected == ZSW_SUCCESS) {
    char bob[] = "bob", old[sizeof kOld], fresh[sizeof kNew];
    std::memcpy(old, kOld, sizeof kOld);
    std::memcpy(fresh, kNew, sizeof kNew);
    // Once with the wrong old password (refused by the switch), then right.
    failedChange = zsw_swUserChangePW(h, bob, fresh, old);
    changed = zsw_swUserChangePW(h, bob, old, fresh);
    read = zsw_swGetRadiusServerConfig(h, &radius);
    ZSW_RADIUS_CONFIG_T out{};
    std::snprintf(out.RadiusServers[0].ServerIPAddress, sizeof out.RadiusServers[0].ServerIPAddress, "10.0.0.9");
    out.RadiusServers[0].SignPackets = ZSW_TRUE;
    std::memcpy(out.RadiusServers[0].Secret, written, sizeof written);
    write = zsw_swSetRadiusServerConfig(h, out);
    zsw_Disconnect(h);
  }
  g_searching = false;

  ASSERT_EQ(connected, ZSW_SUCCESS);
  EXPECT_NE(failedChange, ZSW_SUCCESS);
  EXPECT_EQ(changed, ZSW_SUCCESS);
  EXPECT_EQ(read, ZSW_SUCCESS);
  EXPECT_EQ(radius.RadiusServers[0].Secret[0], 0xC0) << "the secret was read";
  EXPECT_EQ(write, ZSW_SUCCESS);
  const char* const names[] = {"login password", "login hash",   "old password",       "old hash",
                               "new password",   "new hash",     "secret read",        "secret written",
                               "secret written, raw"};
  for (int i = 0; i < g_needleCount; ++i) EXPECT_EQ(g_found[i].load(), 0) << names[i] << " left in freed blocks";
}

}  // namespace
