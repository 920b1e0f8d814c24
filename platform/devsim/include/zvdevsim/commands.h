#pragma once
// The simulated commands: what they recorded and the faults they answer with.
// Both live in the state directory, so a test reads and scripts what another
// process ran. The format is in platform/devsim/README.md.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvdevsim {

// What a simulated command answers in place of its own behaviour.
struct CommandFault {
  std::optional<int> exit = {};            // exit status, 0 to 255
  std::optional<std::string> output = {};  // written to standard output as it stands
  std::optional<int> signal = {};          // the program is killed by this signal
  bool missing = false;                    // as if there were no such program: 127, no output
  bool operator==(const CommandFault&) const = default;
};

// One run as the simulated program recorded it.
struct CommandRun {
  std::string program;            // the name it was called under
  std::vector<std::string> argv;  // exactly as it arrived, argv[0] included
  std::string result;             // "exit N", "signal N", "missing" or "pass <real program>"
  bool operator==(const CommandRun&) const = default;
};

// "<state directory>/commands.log" and "<state directory>/command_faults.json".
std::string commands_log_path();
std::string command_faults_path();

// Reads the faults file's text and gives the fault set for program, or none.
// False with a message when the text is not a valid faults file.
bool parse_command_fault(std::string_view text, std::string_view program, std::optional<CommandFault>* fault,
                         std::string* error);

// One log line (without its line end) and back.
std::string format_run(const CommandRun& run);
bool parse_run(std::string_view line, CommandRun* run);

// The test's side. Faults take effect from the next run of that program.
void set_command_fault(const std::string& program, const CommandFault& fault);
void clear_command_faults();
// Every run recorded since the log was last cleared, in order.
std::vector<CommandRun> command_runs();
void clear_command_runs();

}  // namespace zvdevsim
