#pragma once
// Compares a port settings table with the rows the main library drives by
// index: each row's index, name, value type and acb. Shared by the contract
// test here and the tests of the table itself.
#include <cstring>
#include <string>

#include "tcix/engine_abi.h"

namespace tcixtest {

// Empty when every contract row matches; else the first mismatch, named by
// the contract row.
inline std::string contract_mismatch(const paramEntry_t* table, int slots) {
  for (const HbaParamContractRow& c : kHbaParamContract) {
    const std::string who = std::string(c.name) + " (row " + std::to_string(c.index) + ")";
    if (c.index >= slots) return who + ": past the table";
    const paramEntry_t& r = table[c.index];
    if (r.id != c.index) return who + ": id " + std::to_string(r.id);
    if (r.name == nullptr || std::strcmp(r.name, c.name) != 0) return who + ": name " + (r.name ? r.name : "(null)");
    if (r.type != c.type) return who + ": type " + std::to_string(r.type);
    if (r.acb != c.acb) return who + ": acb " + std::to_string(r.acb);
  }
  return {};
}

}  // namespace tcixtest
