/*
 * Keeps scripted command faults and recorded runs as JSON files in the simulator's state
 * directory, which lets separate processes share them. A test writes faults through a read, change
 * and replace of one document keyed by program name, and the simulated command parses that text to
 * find its own entry. In the other direction, the command appends one formatted line per run, and
 * the test parses the log back into records in order. A file that does not exist counts as no
 * faults or no runs, while malformed content is reported as an error.
 */
#include "zvdevsim/commands.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "zv/paths.h"

namespace zvdevsim {
namespace {

using nlohmann::json;

bool fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

bool read_int(const json& v, int lo, int hi, int* out) {
  if (!v.is_number_integer()) return false;
  // Compared as a 64-bit number before narrowing, so 4294967296 is refused rather than becoming 0.
  auto n = v.get<long long>();
  if (n < lo || n > hi) return false;
  *out = static_cast<int>(n);
  return true;
}

// Writes only the fields that are set. An absent key parses back to its default, so a fault
// survives the round trip.
json fault_json(const CommandFault& f) {
  json j = json::object();
  if (f.exit) j["exit"] = *f.exit;
  if (f.output) j["output"] = *f.output;
  if (f.signal) j["signal"] = *f.signal;
  if (f.missing) j["missing"] = true;
  return j;
}

// A file that cannot be opened gives an empty string, which the callers take as nothing stored.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The text goes to a sibling file that is then renamed over the target, so a reader sees either
  // the old document or the new one, never half of it. The inner scope closes the stream before
  // the rename.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + tmp);
  }
  std::filesystem::rename(tmp, path);
}

}  // namespace

std::string commands_log_path() { return zv::sim_state_dir() + "/commands.log"; }
std::string command_faults_path() { return zv::sim_state_dir() + "/command_faults.json"; }

// Checks the entries of other programs too, so a mistake in one fails the lookup for another. For
// {"tar":{"exit":2}}, asking for tar gives exit 2, and asking for depmod returns true with no
// fault. Use the fault only when the result is true.
bool parse_command_fault(std::string_view text, std::string_view program, std::optional<CommandFault>* fault,
                         std::string* error) {
  // The last argument turns parse exceptions off; bad text comes back as a discarded value
  // instead.
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return fail(error, "not JSON");
  if (!doc.is_object()) return fail(error, "not an object of programs");
  fault->reset();
  for (const auto& [name, entry] : doc.items()) {
    if (!entry.is_object()) return fail(error, name + ": not an object");
    CommandFault f;
    for (const auto& [key, v] : entry.items()) {
      int n = 0;
      if (key == "exit") {
        if (!read_int(v, 0, 255, &n)) return fail(error, name + ".exit: not a status from 0 to 255");
        f.exit = n;
      } else if (key == "signal") {
        if (!read_int(v, 1, 64, &n)) return fail(error, name + ".signal: not a signal number from 1 to 64");
        f.signal = n;
      } else if (key == "output") {
        if (!v.is_string()) return fail(error, name + ".output: not a text");
        f.output = v.get<std::string>();
      } else if (key == "missing") {
        if (!v.is_boolean()) return fail(error, name + ".missing: not true or false");
        f.missing = v.get<bool>();
      } else {
        return fail(error, name + "." + key + ": unknown key");
      }
    }
    if (name == program) *fault = f;
  }
  return true;
}

std::string format_run(const CommandRun& run) {
  // A byte that is not UTF-8 is written as U+FFFD rather than losing the run.
  json j = {{"program", run.program}, {"argv", run.argv}, {"result", run.result}};
  // The indent of -1 gives compact output, and JSON escapes line breaks inside arguments, so a run
  // always takes exactly one line.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool parse_run(std::string_view line, CommandRun* run) {
  json j = json::parse(line.begin(), line.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto p = j.find("program");
  auto a = j.find("argv");
  auto r = j.find("result");
  if (p == j.end() || a == j.end() || r == j.end() || !p->is_string() || !a->is_array() || !r->is_string())
    return false;
  // Filled separately so that the caller's record stays untouched if an argument turns out not to
  // be a string.
  CommandRun out;
  out.program = p->get<std::string>();
  out.result = r->get<std::string>();
  for (const auto& arg : *a) {
    if (!arg.is_string()) return false;
    out.argv.push_back(arg.get<std::string>());
  }
  *run = std::move(out);
  return true;
}

void set_command_fault(const std::string& program, const CommandFault& fault) {
  json doc = json::object();
  std::string text = read_text(command_faults_path());
  if (!text.empty()) {
    doc = json::parse(text, nullptr, false);
    // Throws instead of starting afresh, which would silently drop the faults already set.
    if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error("malformed " + command_faults_path());
  }
  // Replaces the program's whole entry, not single fields, and leaves other programs alone.
  doc[program] = fault_json(fault);
  write_text(command_faults_path(), doc.dump(2) + "\n");
}

void clear_command_faults() {
  std::error_code ec;
  // The error code overload keeps a file that is already absent from throwing.
  std::filesystem::remove(command_faults_path(), ec);
}

std::vector<CommandRun> command_runs() {
  std::vector<CommandRun> runs;
  std::istringstream in(read_text(commands_log_path()));
  std::string line;
  while (std::getline(in, line)) {
    CommandRun run;
    // One bad line, even a blank one, fails the whole read rather than hiding a lost run.
    if (!parse_run(line, &run)) throw std::runtime_error("malformed line in " + commands_log_path() + ": " + line);
    runs.push_back(std::move(run));
  }
  return runs;
}

void clear_command_runs() {
  std::error_code ec;
  // Deletes the log outright; the next simulated command creates it again.
  std::filesystem::remove(commands_log_path(), ec);
}

}  // namespace zvdevsim
