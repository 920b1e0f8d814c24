#pragma once
// The MPI tests' host: two boards of the chip with the MPI configuration
// table (the first with two ports), a K7X and a Birch board, each with its
// composed flash; the MPI and DCB templates laid into the installation
// directory; a virtual clock for the waits of the region writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../fcmodel/engine_hosts.h"
#include "built.h"
#include "core/print.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/mpi/template.h"
#include "optrom/regionio.h"
#include "sim_hosts.h"
#include "zv/clock.h"
#include "zvsim/faults.h"
#include "zvsim/images.h"
#include "zvsim/log.h"

namespace mpitest {

using namespace enginetest;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kChip15a0 = "21:00:02:5a:1e:61:00:00";
inline constexpr const char* kChip15a1 = "21:00:02:5a:1e:61:00:01";
inline constexpr const char* kChip15b0 = "21:00:02:5a:1e:62:00:00";
inline constexpr const char* kK7x0 = "21:00:02:5a:1e:63:00:00";
inline constexpr const char* kK7x1 = "21:00:02:5a:1e:63:00:01";
inline constexpr const char* kBirch0 = "21:00:02:5a:1e:64:00:00";

class MpiHost : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
    const std::vector<zvtest::SimBoard> boards = {
        {"ZV61000001", "ZV8242", 0x8001, 0x0242, "converged", "0000:61:00", {kChip15a0, kChip15a1}},
        {"ZV62000001", "ZV8242", 0x8001, 0x0242, "converged", "0000:62:00", {kChip15b0}},
        {"ZV63000001", "ZV8262", 0x8021, 0x0262, "k7x", "0000:63:00", {kK7x0, kK7x1}},
        {"ZV64000001", "ZV8362", 0x8031, 0x0362, "birch", "0000:64:00", {kBirch0}},
    };
    zvsim::fixtures::HostDescription d;
    const std::string rows = zvtest::add_boards(d, boards, 60);
    use(d);
    properties(rows);
    for (const char* name : {"mpicfg1.dat", "k7xcfg1.dat", "birchcfg1.dat"}) lay_template(name);
    rebuild();
  }
  void TearDown() override {
    zvsim::Faults::reset();
    FreeMpiCfgVersion();
    bXmlOutPut = 0;
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }
  // The fixture template of that name, or the given text, as the
  // installation's template.
  void lay_template(const std::string& name, const std::optional<std::string>& text = std::nullopt) {
    zvtest::make_dirs(dir_.file("install") + "/nvramdefs");
    install_file("nvramdefs/" + name, text.value_or(zvtest::read_file(std::string(ZV_NVRAMDEFS) + "/" + name)));
  }
  static Bytes region(SDMDevice* port, std::uint32_t code) {
    std::uint32_t size = 0;
    if (GetOptionROMRegionSize(port, code, &size) != 0) return {};
    Bytes b(size, 0);
    if (getHBAOptionROMInfos(port, b.data(), code) != 0) return {};
    return b;
  }
  static std::size_t flash_writes() {
    std::size_t n = 0;
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash()) n += c.write ? 1 : 0;
    return n;
  }
  std::uint64_t seconds_waited() { return clock_.monotonic_ms() / 1000; }

  zv::VirtualClock clock_;
  // The simulator composes a board's flash once per state directory it has
  // seen in the process: each test's host gets a directory of its own name.
  static inline int states_ = 0;
  zvsim::fixtures::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("state" + std::to_string(++states_))};
};

// A saved data file's text with one line's value replaced (the first line
// that starts with the name).
inline std::string with_value(std::string text, const std::string& name, const std::string& value) {
  const std::size_t at = text.find("\n" + name);
  if (at == std::string::npos) return text;
  const std::size_t eq = text.find('=', at);
  const std::size_t end = text.find('\r', eq);
  return text.replace(eq + 2, end - eq - 2, value);
}

inline std::string without_line(std::string text, const std::string& name) {
  const std::size_t at = text.find(name);
  if (at == std::string::npos) return text;
  return text.erase(at, text.find('\n', at) + 1 - at);
}

}  // namespace mpitest
