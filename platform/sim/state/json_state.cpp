#include "json_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <span>

namespace zvsim::detail {

using json = nlohmann::json;

namespace {

// The text this process last read or wrote of each state file and what it
// parsed to: most calls of a simulated driver read a state file that nobody
// changed since, and comparing its bytes costs far less than parsing them.
struct Parsed {
  std::string text;
  json data;
};

std::mutex g_parsed_mutex;
std::map<std::string, Parsed>& parsed() {
  static auto* m = new std::map<std::string, Parsed>;  // outlives every static user
  return *m;
}

}  // namespace

JsonState::JsonState(const std::string& name)
    : dir_(state_dir()), name_(name), lock_(dir_ + "/" + name + ".lock", true) {
  const std::string file = path();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;  // nothing recorded yet
    throw StateError(file + ": cannot open the simulator state: " + std::strerror(errno));
  }
  struct stat st{};
  std::string text;
  bool read_whole = ::fstat(fd, &st) == 0;
  if (read_whole) {
    text.resize(static_cast<std::size_t>(st.st_size));
    read_whole = text.empty() || ::pread(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
  }
  ::close(fd);
  if (!read_whole) throw StateError(file + ": cannot read the simulator state");
  {
    std::lock_guard<std::mutex> g(g_parsed_mutex);
    auto it = parsed().find(file);
    if (it != parsed().end() && it->second.text == text) {
      data_ = it->second.data;
      return;
    }
  }
  try {
    data_ = json::parse(text);
  } catch (const json::exception& e) {
    throw StateError(file + ": unreadable simulator state: " + e.what());
  }
  if (!data_.is_object()) throw StateError(file + ": unreadable simulator state: not an object");
  std::lock_guard<std::mutex> g(g_parsed_mutex);
  parsed()[file] = {std::move(text), data_};
}

void JsonState::save() {
  const std::string file = path();
  std::string text = data_.dump(1);
  replace_file(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::lock_guard<std::mutex> g(g_parsed_mutex);
  parsed()[file] = {std::move(text), data_};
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
