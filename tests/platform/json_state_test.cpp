// The state files a process keeps parsed between calls: another process's
// change is always seen, however small and however soon, and a read writes
// nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tempdir.h"
#include "zvsim/fixtures.h"
#include "zvsim/ild.h"
#include "zvsim/iscsi_sessions.h"
#include "zvsim/state.h"

namespace {

using zvsim::IscsiSessions;
using zvsim::fixtures::ScopedEnv;

const std::string kPort = "SN-JSON/0";

class JsonStateFiles : public testing::Test {
 protected:
  zvtest::TempDir dir_{"json_state"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  ScopedEnv host_{"ZV_SIM_HOST", std::nullopt};

  std::string file() const { return zvsim::state_dir() + "/iscsi_sessions.json"; }
};

std::vector<std::uint8_t> entry_bytes(std::uint8_t fill) { return std::vector<std::uint8_t>(512, fill); }

int wait_for(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child rewrites the file to the same size right after the parent read it
// (its session state 1 <-> 2): the parent must read the child's value every
// round, not the parse it kept, even within one tick of a coarse clock.
TEST_F(JsonStateFiles, AnotherProcesssSameSizeRewriteIsSeenAtOnce) {
  IscsiSessions::set_entry(kPort, 7, entry_bytes(0xAB), 1);
  for (std::uint32_t round = 0; round < 20; ++round) {
    const std::uint32_t mine = 1 + round % 2, theirs = 2 - round % 2;
    IscsiSessions::set_entry(kPort, 7, entry_bytes(0xAB), mine);
    ASSERT_EQ(IscsiSessions::state(kPort, 7), mine);
    struct stat before{};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child starts with the parent's parse of the file.
      const bool saw = IscsiSessions::state(kPort, 7) == mine;
      IscsiSessions::set_entry(kPort, 7, entry_bytes(0xAB), theirs);
      ::_exit(saw ? 0 : 1);
    }
    ASSERT_EQ(wait_for(pid), 0) << "round " << round;
    struct stat after{};
    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size) << "the rewrite must keep the size for this test to mean anything";
    EXPECT_EQ(IscsiSessions::state(kPort, 7), theirs) << "round " << round;
  }
}

// Processes and threads that change the state at once keep every change:
// each one's kept parse is stale as soon as another writes.
TEST_F(JsonStateFiles, ConcurrentWritersInProcessesAndThreadsLoseNothing) {
  IscsiSessions::reset();
  constexpr int kChildren = 3, kThreads = 2, kWrites = 15;
  auto write_some = [](int writer) {
    for (int i = 0; i < kWrites; ++i) {
      const auto index = static_cast<std::uint32_t>(writer * kWrites + i);
      IscsiSessions::set_entry(kPort, index, entry_bytes(static_cast<std::uint8_t>(index)), 2);
      // A read between writes keeps a parse in this process that the others make stale.
      if (IscsiSessions::state(kPort, index) != 2) return false;
    }
    return true;
  };
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok[kThreads] = {};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { ok[t] = write_some(c * kThreads + t); });
      for (auto& t : threads) t.join();
      ::_exit(ok[0] && ok[1] ? 0 : 1);
    }
    pids.push_back(pid);
  }
  const bool parent_ok = write_some(kChildren * kThreads);
  for (pid_t pid : pids) EXPECT_EQ(wait_for(pid), 0);
  EXPECT_TRUE(parent_ok);
  for (int writer = 0; writer <= kChildren * kThreads; ++writer)
    for (int i = 0; i < kWrites; ++i) {
      const auto index = static_cast<std::uint32_t>(writer * kWrites + i);
      EXPECT_EQ(IscsiSessions::entry(kPort, index), entry_bytes(static_cast<std::uint8_t>(index))) << index;
      EXPECT_EQ(IscsiSessions::state(kPort, index), 2u) << index;
    }
}

// Reads leave the file as it is (no rewrite, so no new inode or time), and a
// file removed behind the process's back reads empty, not as it was kept.
TEST_F(JsonStateFiles, ReadsWriteNothingAndARemovedFileReadsEmpty) {
  IscsiSessions::set_entry(kPort, 3, entry_bytes(0x11), 2);
  IscsiSessions::set_acb(kPort, std::vector<std::uint8_t>(768, 0x5A));
  struct stat before{};
  ASSERT_EQ(::stat(file().c_str(), &before), 0);
  EXPECT_EQ(IscsiSessions::state(kPort, 3), 2u);
  EXPECT_EQ(IscsiSessions::state(kPort, 4), 0u);
  EXPECT_EQ(IscsiSessions::entry(kPort, 3), entry_bytes(0x11));
  EXPECT_EQ(IscsiSessions::acb(kPort), std::vector<std::uint8_t>(768, 0x5A));
  EXPECT_TRUE(IscsiSessions::logouts(kPort).empty());
  struct stat after{};
  ASSERT_EQ(::stat(file().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  ASSERT_EQ(::unlink(file().c_str()), 0);
  EXPECT_EQ(IscsiSessions::state(kPort, 3), 0u);
  EXPECT_TRUE(IscsiSessions::entry(kPort, 3).empty());
  EXPECT_TRUE(IscsiSessions::acb(kPort).empty());
}

// The driver's records, appended far past the log's limit: the file stays
// within it, whole lines only, and the newest records are the ones kept.
TEST_F(JsonStateFiles, RequestRecordsStayWithinTheirLimit) {
  constexpr std::uint64_t kLimit = 16 * 1024;
  zvsim::set_log_limit(kLimit);
  zvsim::IldLibrary::clear_calls();
  constexpr std::uint64_t kCalls = 2000;
  std::uint64_t largest = 0;
  const std::string log = zvsim::state_dir() + "/ild_calls.jsonl";
  for (std::uint64_t i = 0; i < kCalls; ++i) {
    zvsim::ild::on_call("ILDGetVersion", 0, {i});
    struct stat st{};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    largest = std::max<std::uint64_t>(largest, static_cast<std::uint64_t>(st.st_size));
  }
  zvsim::set_log_limit(0);
  EXPECT_LE(largest, kLimit + 128) << "one record past the limit at most";
  const std::vector<zvsim::IldCall> calls = zvsim::IldLibrary::calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_LT(calls.size(), kCalls);
  // Every record whole, in order, up to the last one made.
  for (std::size_t k = 0; k < calls.size(); ++k) {
    ASSERT_EQ(calls[k].name, "ILDGetVersion");
    ASSERT_EQ(calls[k].args.size(), 1u);
    EXPECT_EQ(calls[k].args[0], kCalls - calls.size() + k);
  }
}

}  // namespace
