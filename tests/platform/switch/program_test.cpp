// zvswitchpeer as a child process, and the host description's switches.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "built.h"
#include "wire.h"
#include "zvsim/host.h"

namespace {

// The program with a pipe on each side; closing its input stops it.
struct Child {
  pid_t pid = -1;
  int to = -1;
  FILE* from = nullptr;
  // If either pipe fails, pid stays -1 and from stays null. line() then returns "" and stop()
  // returns -1, which does not count as a normal exit, so the tests fail rather than hang.
  explicit Child(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    std::vector<std::string> argv;
    // With the variable set, the emulator becomes argv[0] and the program its first argument.
    // execv does not search PATH, so whichever comes first has to be a usable path.
    const char* emulator = std::getenv("ZV_TEST_EMULATOR");
    if (emulator != nullptr && *emulator != '\0') argv.emplace_back(emulator);
    argv.emplace_back(SWITCHPEER_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      // The child must drop its copy of in[1] in particular: while it held that write end itself,
      // closing the parent's end would never give it an end of input.
      for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      std::vector<char*> v;
      for (auto& a : argv) v.push_back(a.data());
      v.push_back(nullptr);
      ::execv(v[0], v.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to = in[1];
    from = ::fdopen(out[0], "r");
  }
  // Returns "" for a blank line, at end of output and when the pipes could not be made.
  std::string line() {
    char buf[512];
    if (from == nullptr || std::fgets(buf, sizeof buf, from) == nullptr) return "";
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // The input is closed before the wait, since the child runs until its input ends and waitpid
  // would otherwise block. A second call, such as the destructor's after a test's own, finds pid
  // at -1 and returns -1.
  int stop() {
    if (to >= 0) ::close(to);
    to = -1;
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  ~Child() {
    stop();
    if (from != nullptr) std::fclose(from);
  }
};

TEST(SwitchPeerProgram, ServesItsSwitchesUntilItsInputEnds) {
  Child c({"sml", "torvik"});
  const std::string ca = c.line();
  EXPECT_EQ(ca.rfind("ca /", 0), 0u) << ca;
  const std::string sml = c.line(), torvik = c.line();
  ASSERT_NE(torvik.find(" torvik"), std::string::npos) << torvik;
  ASSERT_NE(sml.find(" sml"), std::string::npos) << sml;
  // Each switch's line is its address, a space and its profile name, in the order of the
  // arguments; the part before the space is what the client connects to.
  wire::Client tcp(torvik.substr(0, torvik.find(' ')), 5000);
  ASSERT_TRUE(tcp.connected());
  tcp.send(wire::frame(7, 3, {}));
  wire::Bytes r = tcp.next_frame(30000);
  ASSERT_EQ(r.size(), 88u);
  EXPECT_EQ(wire::be32(r, 40), 0u) << "the utility-message platform's chassis type";
  const int status = c.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(SwitchPeerProgram, RefusesAnUnknownProfile) {
  Child c({"nonesuch"});
  EXPECT_EQ(c.line(), "");
  // Exit status 2 tells a refusal by the program from a failed execv, which ends with 127.
  const int status = c.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

TEST(SwitchPeerHost, DescribedSwitches) {
  // The empty object in second place shows the defaults: profile "sml" and index 0.
  zvsim::Host h = zvsim::parse_host(R"({"adapters": [], "switches": [{"profile": "torvik", "index": 9}, {}]})",
                                    "t.json", "");
  ASSERT_EQ(h.switches.size(), 2u);
  EXPECT_EQ(h.switches[0].profile, "torvik");
  EXPECT_EQ(h.switches[0].index, 9);
  EXPECT_EQ(h.switches[1].profile, "sml");
  EXPECT_EQ(h.switches[1].index, 0);
  struct Case {
    const char* json;
    const char* message;
  } bad[] = {
      {R"({"adapters": [], "switches": [{"index": 1}]})", "switches[0].index"},
      {R"({"adapters": [], "switches": [{"index": 255}]})", "switches[0].index"},
      {R"({"adapters": [], "switches": [{"profile": "other"}]})", "switches[0].profile"},
      {R"({"adapters": [], "switches": [{"port": 5000}]})", "port"},
  };
  // The error text has to name the offending key, so a rejection for some other reason does not
  // pass.
  for (const Case& c : bad) {
    SCOPED_TRACE(c.json);
    try {
      zvsim::parse_host(c.json, "t.json", "");
      ADD_FAILURE() << "accepted";
    } catch (const zvsim::DescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
