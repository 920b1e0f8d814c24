// The switch operations of the engine with every trace at its highest
// level: a login, a password change and a firmware load over FTP leave no
// password anywhere in the run's system root (traces, logs, settings the
// library rewrote) nor in what the run printed. The switch and its FTP
// server share one address of a private network, as a directly reached
// switch does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../platform/switch/netns.h"
#include "core/logmessage.h"
#include "fabric/switch_ops.h"
#include "fabric/topology.h"
#include "zsw_api.h"
#include "zvsim/ftp_peer.h"
#include "zvsim/switch_images.h"
#include "zvsim/switch_peer.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(char* to, std::size_t size, const std::string& text) { std::snprintf(to, size, "%s", text.c_str()); }

// Standard output and error go to files of the run's root while it lasts.
class Captured {
 public:
  explicit Captured(const std::string& folder) {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = dup(1);
    err_ = dup(2);
    const int o = open((folder + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int e = open((folder + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    close(o);
    close(e);
  }
  ~Captured() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;

 private:
  int out_ = -1, err_ = -1;
};

// What the run leaves: every secret not found, and a trace that ran.
std::string scan_run(const fs::path& root) {
  const std::string login = "Lgn7secretA1";   // the administrator's login
  const std::string current = "Cur7secretB2";  // the account's password before the change
  const std::string fresh = "New7secretC3";    // ... and after it
  const std::string ftp = "Ftp7secretD4";      // the switch's FTP account, from the library's settings

  // The library's settings hold the FTP account, as an installation keeps
  // them: a private file of root.
  const fs::path settings = root / "etc/zsw/zsw.properties";
  fs::create_directories(settings.parent_path());
  {
    std::ofstream(settings) << "zsw.ftp.user = kelvon\nzsw.ftp.password = " << ftp << "\n";
  }
  if (chmod(settings.c_str(), 0600) != 0) return "cannot make the settings private";

  zvsim::FtpKnobs account;
  account.user = "kelvon";
  account.password = ftp;
  zvsim::FtpPeer server(account);
  zvsim::SwitchProfile p;
  p.password = login;
  p.accounts = {"admin:" + login + ":True", "oper:" + current + ":False"};
  p.attributes = {{"Oper.Switch.NDCLAFeature", "True"}, {"Oper.Switch.PendingVer", "7.1.0"}};
  zvsim::SwitchPeer sw(p, {}, std::stoi(server.address().substr(server.address().rfind('.') + 1)));

  const fs::path work = root / "run";
  fs::create_directories(work);
  char cwd[4096] = {};
  if (getcwd(cwd, sizeof cwd) == nullptr || chdir(work.c_str()) != 0) return "cannot enter the run's folder";
  std::string failed;
  {
    Captured captured(work.string());
    SetCoreEnableDebugMessage(1);
    zsw_traceSetLevel(ZSW_TRACE_MSGS);
    zsw_traceSetFile("zsw.trace");

    SwitchCommandInfo command{};
    put(command.IPAddress, sizeof command.IPAddress, sw.address());
    put(command.UserName, sizeof command.UserName, "admin");
    put(command.Password, sizeof command.Password, login);
    put(command.PwdUserName, sizeof command.PwdUserName, "oper");
    put(command.CurrentPassword, sizeof command.CurrentPassword, current);
    put(command.NewPassword, sizeof command.NewPassword, fresh);
    if (const int rc = SwitchChangeUserPassword(&command); rc != 0)
      failed += "password change " + std::to_string(rc) + " ";

    SwitchLoginInfo l{};
    put(l.IPAddress, sizeof l.IPAddress, sw.address());
    std::memcpy(l.UserName, "admin", 5);
    std::memcpy(l.Password, login.data(), login.size());
    std::vector<std::uint8_t> payload(3000);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const auto image = zvsim::swimages::wendal(payload);
    if (const int rc = LoadFirmwareImage(l, static_cast<int>(image.size()), image.data(), nullptr, 0); rc != 0)
      failed += "firmware load " + std::to_string(rc) + " ";

    zsw_traceSetFile(nullptr);
    zsw_traceSetLevel(ZSW_TRACE_NONE);
    SetCoreEnableDebugMessage(0);
  }
  if (chdir(cwd) != 0) failed += "cannot leave the run's folder ";
  if (server.files().empty()) failed += "nothing reached the FTP server ";

  if (read_all(work / "zsw.trace").find("Trace File Opened") == std::string::npos) failed += "no trace file ";
  if (read_all(work / "stdout").find("changed successfully") == std::string::npos) failed += "output not captured ";
  // The settings file itself holds the FTP password: the one file skipped.
  int searched = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file() || it->is_symlink() || it->path() == settings) continue;
    ++searched;
    const std::string text = read_all(it->path());
    for (const std::string& secret : {login, current, fresh, ftp})
      if (text.find(secret) != std::string::npos)
        failed += secret + " in " + fs::relative(it->path(), root).string() + " ";
  }
  if (searched < 3) failed += "only " + std::to_string(searched) + " files searched ";
  return failed;
}

TEST(SwitchSecretScan, LoginPasswordChangeAndFirmwareLoadLeaveNoSecretBehind) {
  const char* root = std::getenv("ZV_SYSROOT");
  ASSERT_NE(root, nullptr);
  const zvtest::NamespaceRun r = zvtest::in_private_network([&] { return scan_run(root); });
  if (r.skipped) GTEST_SKIP() << "no private network namespace here: " << r.message;
  EXPECT_EQ(r.message, "");
}

}  // namespace
