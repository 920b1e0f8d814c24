#pragma once
// Every command line of a list, run through the built launcher on the
// simulated demo host the way a user types them, one after the other.
#include <string>
#include <vector>

namespace zvtest {

// Runs the rows of $ZV_SMOKE_LIST (those of slice $ZV_SMOKE_SLICE, "k/n",
// when it is set) for one launcher ("zvfccli" or "zvitcli",
// found at launcher), with the installation directory's files of
// $ZV_SMOKE_INSTALLATION laid, and adds a failure for each row that crashed,
// answered "not served" where a routine serves it, ended with another exit
// code than its row gives, or printed XML that is not one well-formed
// document; for zvfccli also each XML document that says something against
// itself or its exit code (xml_document_fault), and each run of consecutive
// rows of one command in its forms (text, -x, -x2) whose exit codes differ
// or whose documents leave out a port the text names.
void run_command_lines(const std::string& program, const char* launcher);

struct LauncherRun {
  int status = 0;  // as waitpid gives it; -1 when it could not be run
  std::string out;
  std::string err;
};

// Runs the launcher once with the words, no input, its standard output and
// error apart.
LauncherRun run_launcher(const char* launcher, const std::vector<std::string>& words);

// run_launcher with typed on the launcher's standard input.
LauncherRun run_launcher(const char* launcher, const std::vector<std::string>& words, const std::string& typed);

// run_launcher with the launcher's standard input closed.
LauncherRun run_launcher_input_closed(const char* launcher, const std::vector<std::string>& words);

// Writes the installation's preference file (tfcli.properties) with text.
void install_preferences(const std::string& text);

// Lays the installation directory's files of $ZV_SMOKE_INSTALLATION, as the
// rows of the list find them.
void install_installation_files();

// The words of the XML lines $ZV_SMOKE_LIST holds for a program, in order.
std::vector<std::vector<std::string>> listed_xml_lines(const std::string& program);

}  // namespace zvtest
