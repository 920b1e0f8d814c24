#pragma once
// The FTP server of a simulated switch on 127.0.0.N:21, active mode only, as
// the switch library's FTP client uses it: greeting (multi-line), USER, PASS,
// ACCT, PORT, TYPE I, STOR (keeps the bytes), SIZE and RETR (serves a file
// the test put), QUIT. One control connection at a time.
//
// Port 21 is privileged: tests run the peer inside a network namespace of
// their own (see tests/platform/switch/netns.h). PORT is obeyed only for
// loopback addresses; anything else is answered 501 and never dialled.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zvsim {

struct FtpKnobs {
  std::string user = "admin";
  std::string password = "password";
  bool need_account = false;            // PASS answers 332, ACCT logs in
  bool reply_125 = false;               // 125 in place of 150 before a transfer
  bool refuse_pass = false;             // PASS answers 530
  bool close_after_greeting = false;
  bool no_completion = false;           // no 226 after a transfer
  bool byte_per_write = false;          // replies go out one byte per write
  std::string size_text;                // SIZE answers "213 <this>" when set
  bool data_from_other_address = false; // the data connection comes from 127.0.0.M
  bool user_logs_in = false;            // USER answers 230 at once
  bool data_before_reply = false;       // the data connection is made before the 150 reply
  bool stray_data_first = false;        // a connection from 127.0.0.M comes before the real one
  bool close_mid_reply = false;         // STOR and RETR get half a reply, then the control connection closes
  bool close_mid_transfer = false;      // RETR sends half the file, then closes both connections
  bool completion_250 = false;          // transfers end with 250 in place of 226
  bool pass_again = false;              // PASS is answered 331 again, however often it comes
  bool start_and_end_together = false;  // RETR: the data first, then its 150 and 226 in one segment
};

class FtpPeer {
 public:
  explicit FtpPeer(FtpKnobs knobs = {});
  ~FtpPeer();
  FtpPeer(const FtpPeer&) = delete;
  FtpPeer& operator=(const FtpPeer&) = delete;

  std::string address() const;
  void update_knobs(const std::function<void(FtpKnobs&)>& change);
  // Files the peer serves and what STOR left.
  void put_file(const std::string& name, std::vector<std::uint8_t> bytes);
  std::map<std::string, std::vector<std::uint8_t>> files() const;
  // Commands as received (the password masked) and what the peer did.
  std::vector<std::string> log() const;
  bool wait_for(const std::string& entry, int timeout_ms = 5000) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace zvsim
