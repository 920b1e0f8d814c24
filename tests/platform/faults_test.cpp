// Faults keyed by driver kind and request: set in one process, they decide
// the calls of another, counted together; described ones apply from the
// start, and one set at run time takes a described one's place.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zvsim/driver.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"

namespace {

using namespace zvsim::fixtures;
using zvsim::CallbackFault;
using zvsim::Faults;
using zvsim::Request;
using Kind = zvsim::Verdict::Kind;

// Plain values only, because the child writes this struct into the pipe as raw bytes and the
// parent reads it back the same way. A pointer or a string in it would mean nothing in the other
// process.
struct Seen {
  Kind kind;
  std::uint32_t value;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{kind " << static_cast<int>(s.kind) << ", " << s.value << "}";
}

// What a driver of another process would do with n calls of r.
std::vector<Seen> calls_in_child(const Request& r, int n) {
  // The child asks Faults::on_call for each verdict and sends it back through the pipe, so the
  // parent can only have influenced it through state that both processes share. A failed pipe
  // returns no verdicts, which the callers' comparisons report as a mismatch.
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    auto host = zvsim::current_host();
    for (int i = 0; i < n; ++i) {
      const zvsim::Verdict v = Faults::on_call(*host, r);
      const Seen s{v.kind, v.value};
      if (write(fds[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(1);
    }
    // Using _exit ends the child without running exit handlers or flushing output buffers copied
    // from the parent, and keeps it from going on with the remaining tests.
    _exit(0);
  }
  // The parent must close its own write end, or the read loop would never see the end of the pipe
  // once the child is done. Reading to the end before waitpid also keeps a child with a full pipe
  // from blocking for ever.
  close(fds[1]);
  std::vector<Seen> out;
  Seen s{};
  while (read(fds[0], &s, sizeof s) == static_cast<ssize_t>(sizeof s)) out.push_back(s);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

class GenericFaults : public testing::Test {
 protected:
  void SetUp() override {
    HostDescription d;
    d.add(Adapter("SN-F", "ZV8242").device(0x8020).pci("0000:0b:00").add(Function::nic("02:5a:1e:00:00:01")));
    d.set("faults", Json::array({{{"driver", "ild"}, {"request", "ILDGetChipInfo"}, {"after", 1}, {"status", 3}},
                                 {{"driver", "fc"}, {"request", 23}, {"busy", 1}}}));
    // The host can be built only once the description is complete, hence the optional filled in
    // here.
    host_.emplace(d, dir_.file("host.json"));
  }
  zvtest::TempDir dir_{"faults"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::optional<ScopedHost> host_;
};

TEST_F(GenericFaults, ASetFaultDecidesAnotherProcessesCalls) {
  const Request iscsi{"iscsi", "0x03/3"};
  const Seen ok{Kind::answer, 0};
  struct Case {
    const char* what;
    // The values in the table are, in order: busy count, status, invocation result, normal calls
    // to let pass first, and whether the answer is filled in as well. A busy call shows as status
    // 2.
    CallbackFault fault;
    std::vector<Seen> want;
  } cases[] = {
      {"once, in place of the answer", {0, 5, {}, 0, false}, {{Kind::status, 5}, {Kind::status, 5}}},
      {"after two normal answers", {0, 5, {}, 2, false}, {ok, ok, {Kind::status, 5}}},
      {"busy once, then with the answer", {1, 8, {}, 0, true}, {{Kind::status, 2}, {Kind::answer_with_status, 8}}},
      {"the invocation's own result", {0, {}, 0x0BAD0013, 0, false}, {{Kind::invoke_result, 0x0BAD0013}}},
      {"cleared", {}, {ok, ok}},
  };
  std::uint64_t total = 0;
  for (const Case& c : cases) {
    // Setting a fault restarts its own counting but not the call log. The second case still gets
    // its two normal answers although the first already made two calls, while the log grows over
    // all cases to 2+3+2+1+2 = 10.
    Faults::set(iscsi, c.fault);
    EXPECT_EQ(calls_in_child(iscsi, static_cast<int>(c.want.size())), c.want) << c.what;
    total += c.want.size();
  }
  EXPECT_EQ(Faults::calls(iscsi), total) << "both processes count into one log";
  EXPECT_EQ(Faults::calls(Request{"iscsi", "0x03/4"}), 0u) << "another request of the driver is not counted";
}

TEST_F(GenericFaults, DescribedFaultsApplyFromTheStartUntilOneIsSet) {
  const Request ild{"ild", "ILDGetChipInfo"};
  EXPECT_EQ(calls_in_child(ild, 2), (std::vector<Seen>{{Kind::answer, 0}, {Kind::status, 3}}));
  Faults::set(ild, {0, 4, {}, 0, false});
  EXPECT_EQ(calls_in_child(ild, 1), (std::vector<Seen>{{Kind::status, 4}})) << "the set one takes its place";
  // Reset drops the set fault and also restarts the described one's count, so its one normal call
  // comes again before status 3.
  Faults::reset();
  EXPECT_EQ(calls_in_child(ild, 2), (std::vector<Seen>{{Kind::answer, 0}, {Kind::status, 3}})) << "described again";

  // The management channels' callbacks are the same requests as before.
  std::vector<std::uint8_t> rec(4116, 0);
  // The invocation itself succeeds with 0; the busy state is reported inside the record, in the
  // byte at offset 4112.
  EXPECT_EQ(zvsim::invoke(zvsim::Channel::fc, 23, rec, true), 0u);
  EXPECT_EQ(rec[4112], 2) << "busy";
  EXPECT_EQ(Faults::calls(zvsim::Channel::fc, 23), Faults::calls(Request{"fc", "23"}));
  EXPECT_EQ(Faults::calls(Request{"fc", "23"}), 1u);
}

// Counters are rewritten in place: processes counting at the same time over
// keys that appear while they run lose no call, and a reset starts over.
TEST_F(GenericFaults, ConcurrentCountsAddUpOverNewKeys) {
  // The keys differ in driver and length, one of them 300 characters long, so entries of unequal
  // size are added while both children count.
  const std::vector<Request> keys{{"fc", "7"}, {"nic", "ethtool/12"}, {"iscsi", std::string(300, 'k')}};
  auto count_in_child = [&](int rounds) {
    pid_t pid = fork();
    if (pid == 0) {
      auto host = zvsim::current_host();
      for (int i = 0; i < rounds; ++i)
        for (const Request& r : keys) Faults::on_call(*host, r);
      _exit(0);
    }
    return pid;
  };
  // Both children are started before either is waited for, so their counting can overlap. Each key
  // must then reach 150 + 100 = 250.
  const pid_t a = count_in_child(150), b = count_in_child(100);
  for (pid_t pid : {a, b}) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const Request& r : keys) EXPECT_EQ(Faults::calls(r), 250u) << r.key();
  Faults::reset();
  for (const Request& r : keys) EXPECT_EQ(Faults::calls(r), 0u) << r.key();
}

TEST(GenericFaultDescriptions, NameTheirDriverAndRequest) {
  zvtest::TempDir dir("faultdesc");
  auto load = [&](const Json& fault) {
    HostDescription d;
    d.add(Adapter("SN-F", "ZV8242").device(0x8020).pci("0000:0b:00").add(Function::nic("02:5a:1e:00:00:01")));
    d.set("faults", Json::array({fault}));
    return zvsim::load_host_file(d.write(dir.file("host.json")));
  };
  // A request number given as hex text is stored in decimal, so "0x12" becomes "18". The channel
  // and callback form below yields the same kind of request.
  EXPECT_EQ(load({{"driver", "cna"}, {"request", "0x12"}, {"status", 1}}).faults.at(0).request, (Request{"cna", "18"}));
  EXPECT_EQ(load({{"channel", "fc"}, {"callback", 21}}).faults.at(0).request, (Request{"fc", "21"}));
  struct Bad {
    Json fault;
    const char* says;
  } bad[] = {
      {{{"driver", "fc"}, {"request", 99}}, "has no callback 99"},
      {{{"driver", "scsi"}, {"request", "x"}}, "expected one of"},
      {{{"driver", "iscsi"}}, "missing"},
      {{{"driver", "iscsi"}, {"request", "0x03/3"}, {"callback", 3}}, "either"},
  };
  for (const Bad& b : bad) {
    try {
      load(b.fault);
      ADD_FAILURE() << b.fault.dump() << " was accepted";
    } catch (const zvsim::DescriptionError& e) {
      // The message has to name the actual fault, so that a description refused for some other
      // reason does not pass.
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
