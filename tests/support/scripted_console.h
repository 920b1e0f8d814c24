#pragma once
// The console of a menu or prompt test: a script of input put on standard
// input and standard output captured, both restored when the object goes;
// and a pseudo-terminal child for what needs a real terminal.
#include <functional>
#include <string>

namespace zvtest {

class ScriptedConsole {
 public:
  // input is what the user types, newlines included.
  explicit ScriptedConsole(const std::string& input);
  ~ScriptedConsole();
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;
  // Puts another script in place of what is left of the current one.
  void feed(const std::string& input);
  // Standard output so far.
  std::string output();

 private:
  int saved_in_ = -1;
  int saved_out_ = -1;
  std::string out_path_;
};

// Runs body in a child whose standard input and output are a new
// pseudo-terminal; keys are typed one at a time, each once the child's
// terminal has left line mode (how a key reader waits). Returns the child's
// exit status, or -1 when it did not end within timeout_ms; output gets what
// it printed.
int run_in_pty(const std::function<int()>& body, const std::string& keys, std::string* output,
               int timeout_ms = 10000);
// The same, with text written in one piece once the child's terminal has
// left line mode, as a terminal hands on a paste.
int paste_in_pty(const std::function<int()>& body, const std::string& text, std::string* output,
                 int timeout_ms = 10000);

}  // namespace zvtest
