#pragma once
// A small JSON file of the state directory that every process rewrites
// whole under its own file lock, so changes from concurrent processes add up.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "zvsim/state.h"

namespace zvsim::detail {

// j[key] as a 32-bit unsigned number, if it is one.
inline std::optional<std::uint32_t> u32_of(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

class JsonState {
 public:
  // Reads <state dir>/<name>.json under <name>.lock; a missing file is empty.
  // What this process last read or wrote is kept parsed, keyed by the file's
  // identity and change stamp, so a call pays for what it reads, not for the
  // size of the whole state.
  explicit JsonState(const std::string& name);

  // The state as it stands, for a reader that changes nothing: without a
  // lock when this process holds the parse of the file as it stands (its
  // identity and change stamp, one stat), else read under the lock. Every
  // write replaces the file whole, so what a stat names is always complete.
  static std::shared_ptr<const nlohmann::json> peek(const std::string& name);

  // The state to change: the first call copies the shared parse.
  nlohmann::json& data();
  // The state to read, without a copy.
  const nlohmann::json& view() const { return own_ ? *own_ : *base_; }
  // Writes the state back; nothing is written when data() was never asked
  // for or the state is as it was read.
  void save();

  // data[section][key], or nullptr.
  const nlohmann::json* at(const char* section, const std::string& key) const;

 private:
  std::string path() const { return dir_ + "/" + name_ + ".json"; }

  std::string dir_;
  std::string name_;
  FileLock lock_;
  // The file's change stamp as read (0 when there was no file).
  std::int64_t read_stamp_ = 0;
  std::shared_ptr<const nlohmann::json> base_;
  std::unique_ptr<nlohmann::json> own_;
};

// Call counters in <state dir>/<file>: 64-byte slots (16-bit key length,
// the key, and at 56 the 64-bit count), which every process maps shared. A
// count is one atomic add in that memory, seen by every other process at
// once however this one ends; each process finds a key's slot once. A new
// key's slot is appended under the file's lock, and clearing zeroes the
// counts but keeps the slots, so the file never shrinks under a mapping.
// A key longer than a slot holds is kept by its start and a hash of it.
class CallCounts {
 public:
  explicit CallCounts(const std::string& file);

  // key's count; 0 when never counted.
  std::uint64_t get(const std::string& key) const;
  // One more call of key: its new count.
  std::uint64_t bump(const std::string& key);
  // Every count back to 0.
  void clear();
  // Every key counted since the last clear, with its count.
  std::map<std::string, std::uint64_t> counted() const;

 private:
  std::string path_;
};

// Appends one line (the end of line added) to a log file under <path>.lock.
void append_line(const std::string& path, const std::string& text);

// A log of JSON records, one per line of <state dir>/<name>.jsonl, appended
// under <name>.lock: a record costs the same however long the log grows,
// where rewriting a whole JSON file per record grew with the square.
class JsonLines {
 public:
  static void append(const std::string& name, const nlohmann::json& record);
  // The log's file, for a writer that formats its records itself.
  static std::string path(const std::string& name);
  // Every record in order; a missing file is an empty log.
  static std::vector<nlohmann::json> read(const std::string& name);
  static void clear(const std::string& name);
};

}  // namespace zvsim::detail
