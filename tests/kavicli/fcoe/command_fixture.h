#pragma once
// A command on an engine port behind the test engine: the console captured,
// the preference file written per test, the port an engine copy of a known
// model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli_fixture.h"
#include "core/prefs.h"
#include "core/print.h"
#include "test_engine.h"

namespace fcoetest {

class EngineCommandTest : public clitest::CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    g_engine = &engine_;
    const zvfcoe::EngineCalls calls{engine_mgt, engine_property};
    zvfcoe::set_engine_calls(&calls);
    OSSInitCriticalSection();
    std::memset(&port_, 0, sizeof port_);
    port_.DeviceNumber = 2;
    port_.DeviceHandle = 9;
    port_.DeviceNodeProperty.InterfaceType = 4;
    std::memcpy(port_.DeviceNodeProperty.Model, "ZV8152", 6);
    preferences("");
  }
  void TearDown() override {
    bXmlOutPut = 0;
    zvfcoe::set_engine_calls(nullptr);
    FreeAlderManageStatus();
    g_engine = nullptr;
    OSSDeleteCriticalSection();
    CommandLineTest::TearDown();
  }
  static void preferences(const std::string& lines) {
    install_file("tfcli.properties", lines);
    SetTCLIPath();
  }
  // What the console got since the last take.
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  Engine engine_;
  SDMDevice port_;
  std::size_t seen_ = 0;
};

}  // namespace fcoetest
