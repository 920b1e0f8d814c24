// Every rehearsal a test program's tests run is watched: one that changes
// the simulated host fails the test it runs in, whatever the test checks.
#include <gtest/gtest.h>

#include <cstdio>

#include "rehearsal_watch.h"

namespace {

class WatchEveryRehearsal : public ::testing::Environment {
 public:
  void SetUp() override { watch_ = new zvtest::RehearsalWatch(zvtest::RehearsalWatch::Report::at_once); }
  void TearDown() override {
    std::printf("Rehearsals watched: %d\n", watch_->rehearsals());
    delete watch_;
    watch_ = nullptr;
  }

 private:
  zvtest::RehearsalWatch* watch_ = nullptr;
};

const auto* const g_watch = ::testing::AddGlobalTestEnvironment(new WatchEveryRehearsal);

}  // namespace
