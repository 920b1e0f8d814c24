/*
 * Finds the JSON object kept for an id, making it when missing.
 */
#include "store.h"

namespace zvsim::detail {

nlohmann::json& Store::of(const std::string& id) {
  nlohmann::json& j = state_.data()[id];
  // A new id starts as null; callers get an object either way.
  if (!j.is_object()) j = nlohmann::json::object();
  return j;
}

}  // namespace zvsim::detail
