/*
 * Keeps one JSON object in a file for as long as a DriverMemory lives. The constructor loads it,
 * port and function hand out references for changing entries in place, and save writes the whole
 * object back. Changes without a later save are lost. lock_ is built before the file is read, so
 * load, change and save fall under one lock.
 */
#include "driver_memory.h"

#include <fstream>
#include <sstream>

namespace zvsim::detail {

DriverMemory::DriverMemory()
    : path_(state_dir() + "/driver_memory.json"), lock_(state_dir() + "/driver_memory.lock", true) {
  std::ifstream in(path_);
  if (!in) return;  // nothing remembered yet
  std::ostringstream text;
  text << in.rdbuf();
  try {
    data_ = nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::exception& e) {
    throw StateError(path_ + ": unreadable simulator state: " + e.what());
  }
  if (!data_.is_object()) throw StateError(path_ + ": unreadable simulator state: not an object");
}

nlohmann::json& DriverMemory::port(std::uint64_t host_no) { return data_["port " + std::to_string(host_no)]; }

nlohmann::json& DriverMemory::function(const std::string& id) { return data_["function " + id]; }

void DriverMemory::save() {
  const std::string text = data_.dump(1);
  replace_file(path_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zvsim::detail
