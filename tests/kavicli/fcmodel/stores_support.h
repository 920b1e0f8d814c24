#pragma once
// What the configuration store tests share: a system root with an empty
// /etc and /lib/modules for each test, instance records the test fills, an
// in-process command runner that records what the stores run, and slots with
// their lists.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fcmodel/stores/conftext.h"
#include "sdmapi.h"
#include "tempdir.h"
#include "zv/paths.h"
#include "zv/runner.h"

namespace storestest {

using Wwn = std::array<std::uint8_t, 8>;

inline Wwn wwn(std::uint64_t v) {
  Wwn w{};
  for (int i = 0; i < 8; ++i) w[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
  return w;
}

inline std::vector<std::vector<std::string>> g_runs;
inline int g_runResult = 0;

inline int recording_runner(const std::vector<std::string>& argv, std::string*) {
  g_runs.push_back(argv);
  return g_runResult;
}

// All 32 slots with their lists, freed at the end.
struct Slots {
  FOPERSISTHBALIST list{};
  Slots() { EXPECT_EQ(zvapi_alloc_hbalist_databufs(&list, ZV_PERSIST_HBA_COUNT), 0); }
  ~Slots() { zvapi_free_hbalist_databufs(&list, ZV_PERSIST_HBA_COUNT); }
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  FOPERSISTHBA& operator[](int i) { return list.Hba[i]; }
  // Empties every slot in place: far cheaper than new lists, whose first
  // touch of 33 MB is what a parse costs.
  Slots& reset() {
    for (FOPERSISTHBA& h : list.Hba) {
      std::memset(h.PortName, 0, sizeof h.PortName);
      std::memset(h.TargetList, 0, sizeof *h.TargetList);
      std::memset(h.LunList, 0, sizeof *h.LunList);
    }
    return *this;
  }
};

// One target of a slot, in both lists at entry k.
inline void put_target(FOPERSISTHBA& h, int k, std::uint8_t tid, std::uint8_t path, const Wwn& node, const Wwn& port,
                       std::array<std::uint8_t, 3> pid, std::uint8_t control) {
  FOPORTSUMMARYENTRY& t = h.TargetList->Entry[k];
  FOEXTERNALLUNDATAENTRY& l = h.LunList->DataEntry[k];
  t.TargetId = l.TargetId = tid;
  t.PathId = l.Dev_No = path;
  std::memcpy(t.NodeName, node.data(), 8);
  std::memcpy(l.NodeName, node.data(), 8);
  std::memcpy(t.PortName, port.data(), 8);
  std::memcpy(l.PortName, port.data(), 8);
  std::memcpy(t.PortId, pid.data(), 3);
  t.MultipathControl = control;
}

class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = zv::sysroot();
    ASSERT_FALSE(root_.empty()) << "the harness gives every test a system root";
    std::filesystem::remove_all(root_ + "/etc");
    std::filesystem::remove_all(root_ + "/lib");
    std::filesystem::remove_all(root_ + "/tmp");
    zvtest::make_dirs(root_ + "/etc");
    zvtest::make_dirs(root_ + "/tmp");
    std::memset(api_priv_data, 0, sizeof api_priv_data);
    g_runs.clear();
    g_runResult = 0;
    previous_ = zv::set_command_runner(recording_runner);
  }
  void TearDown() override {
    zv::set_command_runner(previous_);
    std::memset(api_priv_data, 0, sizeof api_priv_data);
  }
  std::string etc(const std::string& name) const { return root_ + "/etc/" + name; }
  bool exists(const std::string& path) const { return std::filesystem::exists(std::filesystem::symlink_status(path)); }
  // An instance record in use, of a module, with its driver's own number.
  void instance(int i, const char* model, std::uint16_t drvrInst, std::uint32_t attr = 1) {
    zvapi_priv_db_t& r = api_priv_data[i];
    std::snprintf(r.phys_path, sizeof r.phys_path, "/dev/zv%d", i);
    std::snprintf(r.model, sizeof r.model, "%s", model);
    r.drvr_inst = drvrInst;
    r.drvr_attr = attr;
  }

  std::string root_;
  zv::CommandRunner previous_ = nullptr;
};

}  // namespace storestest
