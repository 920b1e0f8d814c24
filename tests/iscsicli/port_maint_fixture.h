#pragma once
// Hand-made ports whose device answers come from a script: each call of the
// maintenance operations' device table takes the next status, and every
// sleep of the engine lands on a counting virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "peers.h"
#include "port_maint.h"
#include "port_ops.h"
#include "zv/clock.h"

namespace maint {

struct Script {
  std::deque<SDMGT_STATUS> statuses;  // once used up: `fallback`
  SDMGT_STATUS fallback = 0;
  std::vector<SDMGT_HANDLE> devices;  // the device of every call
  std::vector<std::string> paths;
  ISDM_IMAGE_MODEL image{};
  SDMGT_STATUS image_status = 0;
  SDMGT_STATUS next(SDMGT_HANDLE device, const char* path) {
    devices.push_back(device);
    paths.emplace_back(path != nullptr ? path : "");
    if (statuses.empty()) return fallback;
    const SDMGT_STATUS s = statuses.front();
    statuses.pop_front();
    return s;
  }
};
inline Script script;

class CountingClock final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return now; }
  std::int64_t wall_seconds() override { return 1700000000 + static_cast<std::int64_t>(now / 1000); }
  void sleep_ms(std::uint64_t ms) override {
    now += ms;
    sleeps.push_back(ms);
  }
  std::uint64_t now = 0;
  std::vector<std::uint64_t> sleeps;
};

class MaintPorts : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    script = Script{};
    tcix_maint_calls.update = [](SDMGT_HANDLE d, const char* p, std::uint32_t, ZVFU_UPDATE_STATUS_HANDLER) {
      return script.next(d, p);
    };
    tcix_maint_calls.image_model = [](SDMGT_HANDLE, const char*, ISDM_IMAGE_MODEL* out) {
      *out = script.image;
      return script.image_status;
    };
    tcix_maint_calls.dump_nvram_flash = [](SDMGT_HANDLE d, const char* p) { return script.next(d, p); };
    tcix_maint_calls.core_dump = [](SDMGT_HANDLE d, std::uint64_t, const char* p) { return script.next(d, p); };
    tcix_maint_calls.ping = [](SDMGT_HANDLE d, const PINGTARGETISCSI*, std::uint16_t) { return script.next(d, ""); };
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    zv::set_clock(nullptr);
    tcix_maint_calls_reset();
    // What a reload after an update allocated for the hand-made ports.
    for (hbaEntry_t& e : entries_) {
      if (e.IFW != nullptr) tcix_CoreFree(e.IFW);
      if (e.hbaParms != nullptr) tcix_CoreFree(e.hbaParms);
    }
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
    tcixtest::icli_on = 0;
    tcixtest::reset_trace();
  }
  // A port in `slot` of an adapter; its device handle is 10 + slot.
  hbaEntry_t& port(int slot, std::uint32_t model, hbaParent_t* adapter = nullptr) {
    hbaEntry_t& e = entries_[slot];
    e = hbaEntry_t{};
    e.tableInst = slot;
    e.device = static_cast<SDMGT_HANDLE>(10 + slot);
    e.hbaModel = model;
    std::snprintf(e.modelName, sizeof e.modelName, "ZVTEST%x", model);
    e.parent = adapter;
    if (adapter != nullptr) {
      if (adapter->port0 == nullptr)
        adapter->port0 = &e;
      else
        adapter->port1 = &e;
    }
    HBA_hbaTable[slot] = &e;
    HBA_setCurrentInstance(slot);
    return e;
  }
  static hbaParent_t adapter(const char* serial) {
    hbaParent_t a{};
    std::snprintf(a.serialNum, sizeof a.serialNum, "%s", serial);
    return a;
  }

  hbaEntry_t entries_[kHbaTableSlots]{};
  CountingClock clock_;
};

inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace maint
