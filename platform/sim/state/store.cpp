#include "store.h"

#include <fstream>
#include <sstream>

namespace zvsim::detail {

Store::Store() : path_(state_dir() + "/store.json"), lock_(state_dir() + "/store.lock", true) {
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

nlohmann::json& Store::of(const std::string& id) {
  nlohmann::json& j = data_[id];
  if (!j.is_object()) j = nlohmann::json::object();
  return j;
}

void Store::save() {
  const std::string text = data_.dump(1);
  replace_file(path_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zvsim::detail
