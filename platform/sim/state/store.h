#pragma once
// What the simulated drivers remember between calls, and between processes,
// in one store keyed by the id of what it belongs to: a PCI function's id,
// or a Fibre Channel port's (its function's id, with a virtual port's name).
// One JSON object per id in one file of the state directory, changed under
// its lock; each driver keeps its own keys inside the object.
#include <string>

#include <nlohmann/json.hpp>

#include "json_state.h"

namespace zvsim::detail {

class Store {
 public:
  // Takes the lock and reads the file (a parse kept from an earlier call
  // while the file is unchanged).
  Store() : state_("store") {}
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // What is kept for this id, created empty.
  nlohmann::json& of(const std::string& id);
  // Every id's object, to forget something of all of them.
  nlohmann::json& all() { return state_.data(); }
  void save() { state_.save(); }

 private:
  JsonState state_;
};

}  // namespace zvsim::detail
