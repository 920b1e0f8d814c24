#include "diag/monitor/monitorloop.h"

#include <cstdio>
#include <cstring>

#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/worker.h"
#include "zv/interrupt.h"
#include "zv/safefile.h"

namespace zvmonitor {

std::string log_file_name(const char* value) {
  if (value == nullptr) return {};
  // The value whole but for the blanks around it: cut at a blank inside, or
  // its extension taken from a folder's name, it would name a file the user
  // did not name, and the run would empty that file.
  const char* p = value;
  while (*p == ' ' || *p == '\t') ++p;
  std::string word = p;
  while (!word.empty() && std::strchr(" \t\r\n", word.back()) != nullptr) word.pop_back();
  if (word.empty() || striscmp(word.c_str(), "N/A") == 0) return {};
  const char* dot = zvcore::extension_dot(word.c_str());
  if (dot != nullptr && striscmp(dot + 1, "csv") == 0) return word;
  return word + (dot != nullptr ? "csv" : ".csv");
}

std::FILE* open_log_file(const std::string& name) {
  if (name.empty()) return nullptr;
  // The engine may run as root: a link planted at the user's name must not
  // turn the log into a write to another file. Each run starts the file anew.
  return zv::fopen_regular(name.c_str(), "w");
}

bool RunLog::open(const char* setting) {
  name = log_file_name(setting);
  if (name.empty()) return true;
  file = open_log_file(name);
  if (file != nullptr) return true;
  char message[320];
  std::snprintf(message, sizeof message, "Unable to open log file (%s)!", name.c_str());
  tcfxPrint(message);
  return false;
}

bool RunLog::close() {
  if (file == nullptr) return true;
  // A row lost to a failed write earlier in the run counts as a failed close.
  const bool written = std::ferror(file) == 0;
  const bool closed = std::fclose(file) == 0 && written;
  file = nullptr;
  if (closed) return true;
  char message[320];
  std::snprintf(message, sizeof message, "The log file (%s) was not successfully closed!", name.c_str());
  tcfxPrint(message);
  return false;
}

void report_missing_port(int header, int footer) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, "Unable to locate the specified HBA!", 0, header, footer);
  else
    tcfxPrint("Unable to locate the specified HBA!");
}

void finish_document(bool failed) {
  if (bXmlOutPut == 0 || bAllInformation != 0) return;
  zvcli::xml_emitters().hba_header_footer(nullptr, 0, 1);
  zvcli::xml_emitters().status_message(failed ? 1 : 0, nullptr, 0, 0, 1);
}

int samples_setting(int value) { return value < 0 ? 10 : value; }
int rate_setting(int value) { return value < 0 ? 5 : value; }

int run_samples(const Loop& loop) {
  const bool unending = loop.count == 0;
  const int count = loop.count > 256 ? 256 : loop.count;
  int taken = 0;
  for (int n = 1; unending || n <= count; ++n) {
    loop.sample(n);
    ++taken;
    // Each sample's rows reach the file before the wait: an interrupted run
    // keeps what it showed.
    if (loop.log != nullptr) std::fflush(loop.log);
    bool last = !unending && loop.stop != nullptr && *loop.stop != 0;
    bool aborted = false;
    const int key = zvdiag::next_key();
    if (key >= 0) {
      if (loop.key) loop.key(key);
      if (key == loop.abort_key) {
        if (loop.stop != nullptr) *loop.stop = 1;
        aborted = last = true;
      }
    } else if (loop.waits_after(n)) {
      zvdiag::pause_between_passes(loop.rate);
    }
    // A termination signal ends the samples as the abort key does.
    if (zv::interrupt_pending() != 0) {
      if (loop.stop != nullptr) *loop.stop = 1;
      aborted = last = true;
    }
    if (loop.done) loop.done(n, aborted);
    if (last) break;
  }
  return taken;
}

}  // namespace zvmonitor
