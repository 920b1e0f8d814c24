#pragma once
// The failure matrix of a command line on the simulated demo host: each row
// (a command line in its text form) runs once as the program runs it and the
// driver requests it makes beyond loading the host are counted; then, for
// each request, the row runs again with that request failing from its first
// call on, and again with each of its calls failing alone: every call of a
// row that changes the host, the first, the last and three spread between
// of a row that only reads. A row marked to do so runs too with each call of
// each request the loading makes failing alone, each run from a host loaded
// with that fault. A run holds when it tells the truth:
// - it ends with 0 only when it did all the baseline run did: the same
//   output and the same host state read back (flash, memories, the driver's
//   store, the files it writes), unless the request is one whose failure is
//   tolerated (its table names each with its reason);
// - any other end gives its reason: a line the baseline run never printed,
//   and, where the program's form check says so, its XML document or code
//   list agrees; a change reported failed was not carried out, or the row's
//   table of partial changes names the words that say what was;
// - a change lands on the adapter the row names or nowhere: a failed load
//   leaves every other adapter as the run without a fault did, and a
//   loading that left a port out says so.
// Made every time: each request failing from its first call on and at its
// last call alone, and a change row's writes and the reads they rest on
// failing from their first call and at each of their calls (the reads:
// every request but a write that a run with one of the row's writes failing
// from its first call makes; a program may make only their first, last and
// three spread between every time); a row of a change table may make only
// its writes' and their reads' runs every time, or be wholly in rotation.
// The rest of the cross (the other calls, the load requests) is made a
// slice at a time, the commit choosing the slice, or
// whole on demand (ZV_MATRIX_CROSS: "all", or "k/n" for slice k of n).
// Every run of a row starts from the same loaded host: a child forked from
// the test loads the host once (a command line that parses its words first
// loads once per row) and forks each run from there, the state directory
// put back between runs.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zvtest::matrix {

// One row: where it comes from, its words, and whether it changes the host.
struct Row {
  std::string where;
  std::vector<std::string> words;
  // The row changes the host (a row whose run without a fault changed it
  // counts as one too).
  bool change = false;
  // Each call of each request the loading makes fails alone too.
  bool load = false;
  // Made every time: only the runs that fail its writes and the reads they
  // rest on (a row of a change table); the row whole in rotation: all of it
  // is the rest of the cross.
  enum class Share { usual, writes, rotating };
  Share share = Share::usual;
};

// The text rows of a program in $ZV_SMOKE_LIST, @ROOT@ made `root`; the
// rows that only print what the program itself knows (help, version, the
// code list) are left out, as are the program's own check rows listed in
// `skip` by their words.
std::vector<Row> listed_rows(const std::string& program, const std::string& root,
                             const std::vector<std::vector<std::string>>& skip = {});

// What one run gave.
struct Outcome {
  int status = -1;  // as waitpid gives it
  int result = -1;  // the entry's result whole; -1 when it gave none
  std::string out;  // standard output and error, the loading's first
  bool exited() const;
  int code() const;  // the exit code, -1 when it did not exit
};

// A program's entry as the program runs it, in a child of the test: it loads
// the host and calls `loaded`, which returns, in each run's child, the words
// of that run; the entry's result is that run's. An entry that parses its
// words before loading gets them as `words` and runs only those.
using Loaded = std::function<std::vector<std::string>()>;
using Entry = std::function<int(const std::vector<std::string>& words, const Loaded& loaded)>;

// The host loaded in a child of the test, forking a run for each ask.
class LoadedHost {
 public:
  LoadedHost(const Entry& entry, const std::vector<std::string>& words);
  ~LoadedHost();
  LoadedHost(const LoadedHost&) = delete;
  LoadedHost& operator=(const LoadedHost&) = delete;
  // False when the entry ended without loading a host (help, a parse
  // error): its one outcome is `unloaded()`.
  bool loaded() const { return loaded_; }
  const Outcome& unloaded() const { return unloaded_; }
  // One run of words from the loaded host; with leak_check its end checks
  // for blocks nothing points to any more, as the program's end does.
  Outcome run(const std::vector<std::string>& words, bool leak_check = true, const std::string& input = "");

 private:
  int pid_ = -1;
  int ask_ = -1, answer_ = -1;
  bool loaded_ = false;
  Outcome unloaded_;
  std::string prefix_;  // what the loading printed
  std::string scratch_;
  int runs_ = 0;
};

// A driver request a run made: the fault table it belongs to and its key.
struct Request {
  bool iscsi = false;                    // the iSCSI driver's table, else the callbacks'
  std::string key;                       // "fc:60", "fc-flash:write/0x76", "0x11/1"
  std::optional<std::uint32_t> address;  // an iSCSI flash request's address word
  std::optional<std::uint32_t> mailbox;  // at the mailbox's address: the command
  std::uint64_t calls = 0;
  std::string name() const;
  // A request's name without its mailbox command: a table entry by address
  // holds for every command sent there.
  std::string address_name() const;
  // Whether a table entry names this request: by key, by name, or by
  // address.
  bool named(const std::string& entry) const {
    return entry == key || entry == name() || entry == address_name();
  }
};

// The requests made since the counters were last reset, faultable ones
// only (a target's SCSI commands are counted, not answered, by key).
std::vector<Request> requests_made();
// The next run's fault: request r fails at its call number `call` (1 the
// first) and, unless `alone`, at every later one.
void fail_at(const Request& r, std::uint64_t call, bool alone);
// Every fault and counter of both tables forgotten.
void reset_faults();

// The host state the matrix reads back: every file of the state directory
// but the counters, fault tables, locks and logs, by path, as its size and
// a hash of its bytes.
struct FileState {
  std::size_t size = 0;
  std::size_t hash = 0;
  bool operator==(const FileState&) const = default;
};
using State = std::map<std::string, FileState>;
State read_state(const std::string& dir);
// Makes the state directory dir hold what from holds, copying only the
// files that differ (each a new file in place of the old one).
void put_back(const std::string& dir, const std::string& from);
// How two states differ, by file; empty when they are the same. Where the
// directories that hold them are given, a changed file's first changed byte
// too.
std::string state_difference(const State& before, const State& after, const std::string& before_dir = "",
                             const std::string& after_dir = "");

// A request whose failure a row may survive with exit 0 and output of its
// own (an optional read shown as N/A, the event poll), or with a host that
// differs from the run without a fault only in what the reason names: the
// row's words that it holds for (a prefix; empty for every row), the
// request's key or its full name with the address ("iscsi:0x10/1@0x0d000000",
// a mailbox command after it: "iscsi:0x11/1@0x83000000#0x79"), and why.
struct Tolerated {
  std::vector<std::string> words;
  std::string request;
  std::string reason;
  // Whether the host may end otherwise than the run without the fault (a
  // write made again, read back): a tolerated display read never may.
  bool host_may_differ = false;
};

// A change that a failed run may leave partly done: the row's words, the
// request (its key or full name), and the words its message says what was
// done with.
struct Partial {
  std::vector<std::string> words;
  std::string request;
  std::string said;
};

// A row known to fail here and mended elsewhere, so the run stays green
// meanwhile: the row's words and the request (its key or full name; empty
// for any), and whether only its load runs; its runs are tried and their
// faults printed, not failed.
struct Known {
  std::vector<std::string> words;
  std::string request;
  bool load = false;
};

// What a program's matrix knows of it.
struct Program {
  std::string name;  // "zvfccli"
  Entry entry;
  // The entry parses its words before loading: one loaded host per row.
  bool parses_first = false;
  // A failed run's second look (the XML form, the code list); empty when
  // it holds, else what is wrong. Given the row, the failed text run and the
  // request failed as it was.
  std::function<std::string(const Row&, const Outcome&, const std::function<Outcome(const std::vector<std::string>&)>&)>
      failure_form;
  // The requests that write: a change row's runs that fail them at each
  // call are made every time.
  std::function<bool(const Request&)> writes;
  // What a row types at the prompts it asks, the same in each of its runs
  // (none given, or empty: the input ends at once).
  std::function<std::string(const Row&)> typed;
  std::vector<Tolerated> tolerated;
  std::vector<Partial> partial;
  std::vector<Known> known;
  // Files the program keeps outside the state directory that are part of
  // the host's state (a command line's lists in its installation folder):
  // each is kept in the state directory as "outside/<its name>", put in
  // its place before the loading and each run (none there: no file) and
  // read back after them.
  std::vector<std::string> outside;
};

// The outside files in their places from the state directory dir, and back.
void place_outside(const std::vector<std::string>& outside, const std::string& dir);
void gather_outside(const std::vector<std::string>& outside, const std::string& dir);

// How many rows, requests and runs one matrix tried.
struct Tried {
  int rows = 0, requests = 0, runs = 0;
  // Of the runs: those that failed a load request, and the runs of the
  // cross left to other slices.
  int load_runs = 0, left = 0;
  // The runs made every time and those of the rotating cross made here
  // (each with the row's run without a fault and its failures' second
  // looks); the requests that are reads a change row's writes rest on.
  int always = 0, rotating = 0, rested = 0;
};

// Which share of the rotating runs this run makes: slice `k` of `of`, or
// all of them when `of` is 1.
struct Rotation {
  int k = 0, of = 1;
  std::string why;  // how it was chosen, printed
};
// From ZV_MATRIX_CROSS ("all", "k/n"), else slice (commit mod n) of n, the
// commit from ZV_MATRIX_COMMIT.
Rotation rotation(int n);

// Runs the rows on the host of the state directory `state` (the test's
// ZV_SIM_STATE, composed), each from a copy of it; adds a failure for each
// run that does not hold, and answers what it tried.
Tried run_matrix(const Program& program, const std::vector<Row>& rows, const std::string& state,
                 const Rotation& turn = {});

// Runs words once on the host of the state directory `state`, to lay a
// file the rows read; adds a failure when it does not end with 0.
void lay(const Entry& entry, const std::vector<std::string>& words, const std::string& state);

// The folder of the run's files under the state directory `state`: what
// the commands write there is part of the host's state.
std::string run_files(const std::string& state);

// Rows whose index modulo `of` is `slice`: a share of them for one test.
std::vector<Row> slice(const std::vector<Row>& rows, int slice, int of);

}  // namespace zvtest::matrix
