#pragma once
// What the simulated Fibre Channel driver remembers between calls, and
// between processes: counters as they stood at a reset, the beacon, SerDes
// registers written, a D-Port test started. One JSON object per port or
// function in one file of the state directory, changed under its lock.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "zvsim/state.h"

namespace zvsim::detail {

class DriverMemory {
 public:
  // Takes the lock and reads the file.
  DriverMemory();
  DriverMemory(const DriverMemory&) = delete;
  DriverMemory& operator=(const DriverMemory&) = delete;

  // What is kept of a port instance or of a PCI function, created empty.
  nlohmann::json& port(std::uint64_t host_no);
  nlohmann::json& function(const std::string& id);
  void save();

 private:
  std::string path_;
  FileLock lock_;
  nlohmann::json data_ = nlohmann::json::object();
};

}  // namespace zvsim::detail
