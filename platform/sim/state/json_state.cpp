#include "json_state.h"

#include <fstream>
#include <span>
#include <sstream>

namespace zvsim::detail {

using json = nlohmann::json;

JsonState::JsonState(const std::string& name)
    : dir_(state_dir()), name_(name), lock_(dir_ + "/" + name + ".lock", true) {
  std::ifstream in(path());
  if (!in) return;  // nothing recorded yet
  std::ostringstream s;
  s << in.rdbuf();
  try {
    data_ = json::parse(s.str());
  } catch (const json::exception& e) {
    throw StateError(path() + ": unreadable simulator state: " + e.what());
  }
  if (!data_.is_object()) throw StateError(path() + ": unreadable simulator state: not an object");
}

void JsonState::save() {
  std::string text = data_.dump(1);
  replace_file(path(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

const json* JsonState::at(const char* section, const std::string& key) const {
  auto s = data_.find(section);
  if (s == data_.end() || !s->is_object()) return nullptr;
  auto it = s->find(key);
  return it == s->end() ? nullptr : &*it;
}

std::uint64_t JsonState::count(const char* section, const std::string& key) const {
  const json* c = at(section, key);
  return c != nullptr && c->is_number_unsigned() ? c->get<std::uint64_t>() : 0;
}

namespace {
std::string lines_path(const std::string& name) { return state_dir() + "/" + name + ".jsonl"; }
}  // namespace

void JsonLines::append(const std::string& name, const json& record) {
  const std::string path = lines_path(name);
  FileLock lock(path + ".lock", true);
  std::ofstream out(path, std::ios::app);
  out << record.dump() << '\n';
  out.flush();
  if (!out) throw StateError(path + ": cannot append to the log");
}

std::vector<json> JsonLines::read(const std::string& name) {
  const std::string path = lines_path(name);
  FileLock lock(path + ".lock", false);
  std::ifstream in(path);
  std::vector<json> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    try {
      out.push_back(json::parse(line));
    } catch (const json::exception& e) {
      throw StateError(path + ": unreadable simulator log: " + e.what());
    }
  }
  return out;
}

void JsonLines::clear(const std::string& name) {
  const std::string path = lines_path(name);
  FileLock lock(path + ".lock", true);
  std::ofstream out(path, std::ios::trunc);
  if (!out) throw StateError(path + ": cannot empty the log");
}

}  // namespace zvsim::detail
