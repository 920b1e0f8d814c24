#pragma once
// The skeleton every port monitor run follows: the abort key, the log file
// named by the LogToFile setting, counted and unending runs of samples with
// the keys read between them, and the terminal put back at the end.
#include <cstdio>
#include <functional>
#include <string>

namespace zvmonitor {

// The log file a LogToFile value names: the value without the blanks around
// it, made to end in "csv" by the extension of the file's own name, whole;
// empty for "N/A" (any case) or no name.
std::string log_file_name(const char* value);

// Opens the named log file for writing, created or truncated. A symbolic
// link at the name is not followed and only a regular file is written;
// null when it cannot be opened.
std::FILE* open_log_file(const std::string& name);

// One run's loop. count 0 runs until the abort key; a counted run is cut
// to 256 samples.
struct Loop {
  int count = 10;
  int rate = 5;
  int abort_key = '\n';
  // Raised by the abort key; a counted run that finds it raised after a
  // sample makes that sample its last.
  int* stop = nullptr;
  // The run's log, flushed after every sample.
  std::FILE* log = nullptr;
  // Takes and shows sample number n (from 1).
  std::function<void(int n)> sample;
  // Every key read after a sample, the abort key too.
  std::function<void(int key)> key;
  // Whether the run waits rate seconds after sample n when no key waits.
  std::function<bool(int n)> waits_after;
  // After the wait or key of sample n; aborted when the abort key ended the
  // run on it.
  std::function<void(int n, bool aborted)> done;
};

// A run's log file, named by its LogToFile setting.
struct RunLog {
  std::string name;
  std::FILE* file = nullptr;
  // Opens the file the setting names, if any; false, after telling the
  // user, when it names one that cannot be opened.
  bool open(const char* setting);
  // Closes the file, if open; false, after telling the user, when the
  // close or an earlier write failed (rows were lost).
  bool close();
};

// Tells the user, in the document or on the terminal, that the port to
// watch cannot be found.
void report_missing_port(int header, int footer);

// Ends a run's own document: the port's footer and the run's status.
void finish_document(bool failed);

// Runs the samples; returns how many were taken.
int run_samples(const Loop& loop);

// Samples per run and seconds between samples as the settings give them:
// a negative count is 10, a negative rate 5.
int samples_setting(int value);
int rate_setting(int value);

}  // namespace zvmonitor
