// The simulated switch's FTP server, in a network namespace of the test's
// own: a store and a retrieve round trip in active mode, and the knobs a
// client's error paths need.
#include <gtest/gtest.h>

#include <sstream>

#include "netns.h"
#include "wire.h"
#include "zvsim/ftp_peer.h"

namespace {

// A small active-mode client; every read bounded.
struct Ftp {
  wire::Client c;
  // Bytes received but not yet used. One read may end inside a reply or run into the next, so the
  // remainder is kept between calls.
  std::string pending;
  explicit Ftp(const std::string& address) : c(address, 21) {}
  // One whole reply (multi-line ones to their last line): its code.
  int reply(std::string* last = nullptr) {
    // Every round scans pending again from its start, because nothing is erased until the reply's
    // last line has arrived. The round limit stops a peer that keeps sending without finishing.
    for (int rounds = 0; rounds < 200; ++rounds) {
      std::size_t start = 0, eol;
      std::string code;
      while ((eol = pending.find("\r\n", start)) != std::string::npos) {
        const std::string line = pending.substr(start, eol - start);
        start = eol + 2;
        if (code.empty() && line.size() >= 3) code = line.substr(0, 3);
        // The last line repeats the first line's code followed by a space. For "230-Hi" and then
        // "230 Done", the first line only sets the code, and the second returns 230 with "Done" in
        // last.
        if (line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' ') {
          pending.erase(0, start);
          if (last != nullptr) *last = line.substr(4);
          return std::atoi(code.c_str());
        }
      }
      wire::Bytes more = c.read_some(5000);
      // Nothing more came, as when the peer has closed the connection; callers see -1 in place of
      // a code.
      if (more.empty()) return -1;
      pending.append(more.begin(), more.end());
    }
    return -1;
  }
  int command(const std::string& line, std::string* last = nullptr) {
    c.send(wire::text(line + "\r\n"));
    return reply(last);
  }
};

// A data listener on 127.0.0.1 and the PORT text for it.
struct Listener {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  std::string port_text;
  Listener() {
    // Port 0 lets the kernel choose a free port, which getsockname() below reads back for the PORT
    // text.
    sockaddr_in sa = wire::endpoint("127.0.0.1", 0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd, 1);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    const unsigned port = ntohs(sa.sin_port);
    // PORT carries the port as high and low byte: 5001 becomes 19,137, since 19 * 256 + 137 =
    // 5001.
    port_text = "PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
  }
  ~Listener() { ::close(fd); }
  // The peer's data connection and the address it came from.
  int accept(std::string* from) {
    // Waits at most five seconds, so a peer that never connects gives -1 and not a hang. The
    // caller closes the returned descriptor.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return -1;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int d = ::accept(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    if (from != nullptr) *from = text;
    return d;
  }
};

// Makes the enclosing function return the failure as text, so it fits only functions returning
// std::string. Each argument is evaluated exactly once, which matters because many of them send a
// command.
#define CHECK_EQ_OR_RETURN(a, b)                                               \
  do {                                                                         \
    auto va = (a);                                                             \
    auto vb = (b);                                                             \
    if (!(va == vb)) {                                                         \
      std::ostringstream os;                                                   \
      os << __LINE__ << ": " #a " is " << va << ", expected " << vb;           \
      return os.str();                                                         \
    }                                                                          \
  } while (0)

// An empty message means that the body ran to its end. The skip returns from this helper before
// the message is compared.
void expect_ran(const zvtest::NamespaceRun& r) {
  if (r.skipped) GTEST_SKIP() << "no private network namespace here: " << r.message;
  EXPECT_EQ(r.message, "");
}

TEST(FtpPeer, StoreThenRetrieveRoundTrip) {
  expect_ran(zvtest::in_private_network([]() -> std::string {
    zvsim::FtpPeer peer;
    Ftp ftp(peer.address());
    CHECK_EQ_OR_RETURN(ftp.c.connected(), true);
    CHECK_EQ_OR_RETURN(ftp.reply(), 220);
    CHECK_EQ_OR_RETURN(ftp.command("USER admin"), 331);
    CHECK_EQ_OR_RETURN(ftp.command("PASS password"), 230);
    CHECK_EQ_OR_RETURN(ftp.command("TYPE I"), 200);

    std::string image(100000, '\0');
    // The byte pattern repeats only every 256 bytes, so lost or shifted data shows. The image is
    // also much larger than the 8192-byte receive buffer, so the retrieve takes several reads.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31 + 7);
    {
      Listener l;
      // The listener is already bound and listening when PORT announces it, so the peer can
      // connect as soon as it handles STOR.
      CHECK_EQ_OR_RETURN(ftp.command(l.port_text), 200);
      CHECK_EQ_OR_RETURN(ftp.command("STOR fw.bin"), 150);
      std::string from;
      int d = l.accept(&from);
      CHECK_EQ_OR_RETURN(d >= 0, true);
      // In active mode the server opens the data connection; it must come from the address the
      // control connection uses.
      CHECK_EQ_OR_RETURN(from, peer.address());
      CHECK_EQ_OR_RETURN(::send(d, image.data(), image.size(), MSG_NOSIGNAL), static_cast<ssize_t>(image.size()));
      ::close(d);
      // Closing the data socket is what marks the end of the file, so the 226 can be expected only
      // after the close above.
      CHECK_EQ_OR_RETURN(ftp.reply(), 226);
    }
    CHECK_EQ_OR_RETURN(peer.files().at("fw.bin").size(), image.size());

    std::string size;
    CHECK_EQ_OR_RETURN(ftp.command("SIZE fw.bin", &size), 213);
    CHECK_EQ_OR_RETURN(size, std::to_string(image.size()));
    {
      Listener l;
      CHECK_EQ_OR_RETURN(ftp.command(l.port_text), 200);
      CHECK_EQ_OR_RETURN(ftp.command("RETR fw.bin"), 150);
      int d = l.accept(nullptr);
      CHECK_EQ_OR_RETURN(d >= 0, true);
      std::string back;
      char buf[8192];
      ssize_t n;
      while ((n = ::recv(d, buf, sizeof buf, 0)) > 0) back.append(buf, static_cast<std::size_t>(n));
      ::close(d);
      // The receive loop ends when the peer closes its side, so this compares everything that was
      // sent.
      CHECK_EQ_OR_RETURN(back == image, true);
      CHECK_EQ_OR_RETURN(ftp.reply(), 226);
    }
    CHECK_EQ_OR_RETURN(ftp.command("QUIT"), 221);
    // The peer's record of the commands shows the password masked, not as it was typed.
    CHECK_EQ_OR_RETURN(peer.wait_for("PASS ****"), true);
    return "";
  }));
}

TEST(FtpPeer, KnobsForTheClientsErrorPaths) {
  expect_ran(zvtest::in_private_network([]() -> std::string {
    zvsim::FtpPeer peer;
    peer.put_file("support.tgz", std::vector<std::uint8_t>(10, 1));
    {
      // Set before the client connects, so the whole session runs under the knob.
      peer.update_knobs([](zvsim::FtpKnobs& k) { k.refuse_pass = true; });
      Ftp ftp(peer.address());
      CHECK_EQ_OR_RETURN(ftp.reply(), 220);
      CHECK_EQ_OR_RETURN(ftp.command("USER admin"), 331);
      CHECK_EQ_OR_RETURN(ftp.command("PASS password"), 530);
    }
    {
      // The peer and its knobs outlive each block, so refuse_pass has to be cleared here or the
      // login would fail again.
      peer.update_knobs([](zvsim::FtpKnobs& k) {
        k.refuse_pass = false;
        k.need_account = true;
        k.byte_per_write = true;
        k.size_text = "-5";
        k.reply_125 = true;
        k.data_from_other_address = true;
      });
      Ftp ftp(peer.address());
      CHECK_EQ_OR_RETURN(ftp.reply(), 220);
      CHECK_EQ_OR_RETURN(ftp.command("USER admin"), 331);
      CHECK_EQ_OR_RETURN(ftp.command("PASS password"), 332);
      CHECK_EQ_OR_RETURN(ftp.command("ACCT dept"), 230);
      std::string size;
      CHECK_EQ_OR_RETURN(ftp.command("SIZE support.tgz", &size), 213);
      // The knob's text replaces the real size, which is 10.
      CHECK_EQ_OR_RETURN(size, "-5");
      Listener l;
      CHECK_EQ_OR_RETURN(ftp.command(l.port_text), 200);
      CHECK_EQ_OR_RETURN(ftp.command("RETR support.tgz"), 125);
      std::string from;
      int d = l.accept(&from);
      CHECK_EQ_OR_RETURN(d >= 0, true);
      CHECK_EQ_OR_RETURN(from != peer.address(), true);
      ::close(d);
      // The data connection was closed without reading the file, and the peer still has to finish
      // with 226.
      CHECK_EQ_OR_RETURN(ftp.reply(), 226);
      CHECK_EQ_OR_RETURN(ftp.command("PORT 10,0,0,5,19,137"), 501);
    }
    {
      peer.update_knobs([](zvsim::FtpKnobs& k) { k.close_after_greeting = true; });
      Ftp ftp(peer.address());
      CHECK_EQ_OR_RETURN(ftp.reply(), 220);
      // The peer hangs up after its 220, so reply() finds nothing to read and gives -1.
      CHECK_EQ_OR_RETURN(ftp.command("USER admin"), -1);
    }
    return "";
  }));
}

}  // namespace
