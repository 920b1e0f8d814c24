// The driver log: one line per call appended to a text file in the state
// directory under its lock, so lines of concurrent processes never mix.
#include "zvsim/log.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "json_state.h"
#include "state_util.h"
#include "zvsim/state.h"

namespace zvsim {
namespace {

using detail::hex;

std::string log_path() { return state_dir() + "/driver.log"; }

// The end of line and the lock on the log come from append_line(), so callers pass the bare text
// of one line.
void append(const std::string& line) { detail::append_line(log_path(), line); }

// Every line of the given kind, split into its words.
std::vector<std::vector<std::string>> lines_of(const std::string& kind) {
  const std::string path = log_path();
  // Takes the same lock file as the appends, but shared: readers can overlap each other, while a
  // writer holding it exclusively keeps half a line from being read.
  FileLock lock(path + ".lock", false);
  std::ifstream in(path);
  std::vector<std::vector<std::string>> out;
  std::string line;
  // With no log file yet the stream fails to open, the loop never runs and the result is an empty
  // list.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    // Splitting at white space makes a word's position its field number: word 0 is the kind, so
    // the first field is word 1.
    for (std::string s; words >> s;) w.push_back(s);
    if (!w.empty() && w[0] == kind) out.push_back(std::move(w));
  }
  return out;
}

// Base 0 lets the prefix choose the notation, as add() writes both: "0x1f" gives 31 and "12" gives
// 12. A line cut short throws StateError, a word that is no number throws from std::stoull.
std::uint64_t num(const std::vector<std::string>& w, std::size_t i) {
  if (i >= w.size()) throw StateError(log_path() + ": a line is missing a field");
  return std::stoull(w[i], nullptr, 0);
}


}  // namespace

std::vector<FlashCall> DriverLog::flash() {
  std::vector<FlashCall> out;
  for (const auto& w : lines_of("flash")) {
    FlashCall c;
    // Any word but "write" counts as a read.
    c.write = w.size() > 1 && w[1] == "write";
    c.adapter = w.size() > 2 ? w[2] : "";
    c.host_no = num(w, 3);
    c.region_len = num(w, 4);
    c.start = num(w, 5);
    c.offset = num(w, 6);
    c.length = num(w, 7);
    out.push_back(c);
  }
  return out;
}

std::vector<ResetCall> DriverLog::resets() {
  std::vector<ResetCall> out;
  for (const auto& w : lines_of("reset"))
    out.push_back({num(w, 1), static_cast<std::uint32_t>(num(w, 2))});
  return out;
}

std::vector<CapsCall> DriverLog::caps() {
  std::vector<CapsCall> out;
  for (const auto& w : lines_of("caps"))
    out.push_back({num(w, 1), static_cast<std::uint32_t>(num(w, 2)), num(w, 3), static_cast<std::uint32_t>(num(w, 4))});
  return out;
}

void DriverLog::clear() {
  const std::string path = log_path();
  FileLock lock(path + ".lock", true);
  // Opening with trunc does the emptying; the file itself stays.
  std::ofstream out(path, std::ios::trunc);
}

void DriverLog::add(const FlashCall& c) {
  // The order of the words is the format flash() reads by index, so both must change together: a
  // read of 16 bytes at offset 0 on host 3 ends in "3", the region length, the start, "0x0" and
  // "0x10".
  append("flash " + std::string(c.write ? "write " : "read ") + c.adapter + " " + std::to_string(c.host_no) + " " +
         hex(c.region_len) + " " + hex(c.start) + " " + hex(c.offset) + " " + hex(c.length));
}

void DriverLog::add(const ResetCall& c) {
  append("reset " + std::to_string(c.host_no) + " " + std::to_string(c.sub_code));
}

void DriverLog::add(const CapsCall& c) {
  // Only the capabilities are in hex; caps() reads them back as word 3 and the outage as word 4.
  append("caps " + std::to_string(c.host_no) + " " + std::to_string(c.sub_code) + " " + hex(c.capabilities) + " " +
         std::to_string(c.outage));
}

}  // namespace zvsim
