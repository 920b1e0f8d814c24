// A signal at many moments of a command through the outside program on the
// demo host: whenever it comes, the program ends by that signal and leaves
// neither the safe writer's temporary file nor a file that looks like a
// dump; a dump whole before the signal came may stay. The simulated driver
// raises the signal at a chosen request, so each moment is the same on
// every run.
#include <dirent.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zvitcli_run.h"
#include "zvsim/iscsi.h"

namespace interrupt_cases {

using zvsim::IscsiDriver;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(InterruptedCommands, EndByTheSignalAndLeaveNoPartOfTheirFile) {
  struct Command {
    const char* what;
    std::vector<std::string> words;  // the file's path follows
    int result;                      // uninterrupted
  } commands[] = {
      {"flash and NVRAM dump", {"-dumpnvram", "3"}, 0},
      // The port has no dump: the run's last request asks for one, into the
      // file the command made for it.
      {"mini dump", {"-minidump", "4"}, 102},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.what);
    zvtest::TempDir dir("interrupted");
    std::vector<std::string> words = c.words;
    words.push_back(dir.file("dump.bin"));
    // Uninterrupted: the file, and how many requests the whole run makes.
    IscsiDriver::reset_faults();
    IscsiDriver::clear_requests();
    std::string out;
    ASSERT_EQ(zvitcli::run(words, &out), c.result) << out;
    const std::uint64_t requests = IscsiDriver::requests().size();
    ASSERT_GT(requests, 16u);
    std::string whole;
    if (c.result == 0) {
      ASSERT_EQ(names_in(dir.path()), std::vector<std::string>{"dump.bin"});
      whole = zvtest::read_file(words.back());
      ASSERT_EQ(std::remove(words.back().c_str()), 0);
    }
    ASSERT_EQ(names_in(dir.path()), std::vector<std::string>{});
    // Moments spread over the run, the loading of the ports first, and its
    // last requests.
    std::vector<std::uint64_t> moments;
    for (std::uint64_t k = 1; k < requests; k += requests / 8) moments.push_back(k);
    moments.push_back(requests - 1);
    moments.push_back(requests);
    for (std::size_t i = 0; i < moments.size(); ++i) {
      const int signal = i % 2 == 0 ? SIGINT : SIGTERM;
      IscsiDriver::reset_faults();
      IscsiDriver::signal_at(moments[i], signal);
      EXPECT_EQ(zvitcli::run(words, &out), 128 + signal) << "request " << moments[i] << "\n" << out;
      for (const std::string& name : names_in(dir.path())) {
        EXPECT_EQ(name, "dump.bin") << "request " << moments[i];
        EXPECT_TRUE(name == "dump.bin" && !whole.empty() && zvtest::read_file(dir.file(name)) == whole)
            << "a part of a dump at request " << moments[i];
        std::remove(dir.file(name).c_str());
      }
    }
  }
  IscsiDriver::reset_faults();
}

// A ping or loopback with a long count ends at the signal between two of its
// requests, not after the count: the driver sees no more than the request
// the signal came at and the one under way.
TEST(InterruptedCommands, LongCountsEndAtTheSignal) {
  const struct {
    const char* what;
    std::vector<std::string> once, many;  // a count of one, and a long count
  } cases[] = {
      {"ping", {"-ping", "1", "10.0.0.1", "1"}, {"-ping", "1", "10.0.0.1", "1000"}},
      {"loopback", {"-lb", "1", "-CNT", "1"}, {"-lb", "1", "-CNT", "1000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiDriver::reset_faults();
    IscsiDriver::clear_requests();
    std::string out;
    ASSERT_EQ(zvitcli::run(c.once, &out), 0) << out;
    // The signal comes at the first test request of the long count.
    const std::uint64_t at = IscsiDriver::requests().size();
    for (int signal : {SIGINT, SIGTERM}) {
      IscsiDriver::reset_faults();
      IscsiDriver::clear_requests();
      IscsiDriver::signal_at(at, signal);
      EXPECT_EQ(zvitcli::run(c.many, &out), 128 + signal) << out;
      EXPECT_LE(IscsiDriver::requests().size(), at + 1) << out;
    }
  }
  IscsiDriver::reset_faults();
}

// A change that is made keeps its result: a signal that comes once the
// command line has changed the port (a target saved, the port's settings
// saved and the port reset, a CHAP entry stored) lets it end with its own
// result and what it said, so nobody runs it again (which would add the
// target a second time). One that comes before any change ends it by the
// signal.
TEST(InterruptedCommands, AChangeMadeKeepsItsResult) {
  const struct {
    const char* what;
    std::vector<std::string> words;  // a run's number follows the last word
    const char* said;
  } cases[] = {
      {"a target", {"-pa", "0", "192.168.40.7"}, "Done with saving modified target entries."},
      {"a port setting", {"-n", "0", "KATO", "7"}, "Resetting HBA."},
      {"a CHAP entry", {"-addchap", "0", "front-door-secret-7", "front-door-"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int runs = 0;
    const auto words = [&] {
      std::vector<std::string> w = c.words;
      w.back() += std::to_string(++runs);
      if (w[0] == "-addchap") std::swap(w[2], w[3]);
      return w;
    };
    IscsiDriver::reset_faults();
    IscsiDriver::clear_requests();
    std::string out;
    ASSERT_EQ(zvitcli::run(words(), &out), 0) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    const std::uint64_t requests = IscsiDriver::requests().size();
    const struct {
      std::uint64_t at;
      int signal;
      int result;
    } moments[] = {{requests, SIGTERM, 0}, {1, SIGINT, 128 + SIGINT}};
    for (const auto& m : moments) {
      IscsiDriver::reset_faults();
      IscsiDriver::clear_requests();
      IscsiDriver::signal_at(m.at, m.signal);
      EXPECT_EQ(zvitcli::run(words(), &out), m.result) << "request " << m.at << " of " << requests << "\n" << out;
      if (m.result == 0) EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
  }
  IscsiDriver::reset_faults();
}

}  // namespace interrupt_cases
