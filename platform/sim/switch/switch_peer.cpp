// The simulated switch: one thread per peer runs a poll loop over its three
// endpoints and its clients, so every reply, fault and notification happens
// in the order a test set it up.
#include "zvsim/switch_peer.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "certs.h"
#include "device_peer.h"
#include "ops_peer.h"
#include "frame.h"
#include "sml_store.h"
#include "zv/clock.h"

namespace zvsim {

using swframe::Frame;

namespace {

// The TCP listener and the datagram socket are both bound to this number on the peer's address;
// the TLS listener has its own port.
constexpr std::uint16_t kPortManagement = 5000;
constexpr std::uint16_t kPortTls = 5002;
// The kFlag values go into the flags field of a reply frame. A request that succeeded is answered
// with 0 there.
constexpr std::uint16_t kFlagUnknownMsg = 0x0100;
constexpr std::uint16_t kFlagSessionLimit = 0x0500;
constexpr std::uint16_t kFlagRouting = 0x0C00;
constexpr std::uint16_t kFlagNotLoggedIn = 0x0E00;
constexpr std::uint16_t kFlagUnableToOpen = 0x1100;
// Login record: user name and secret, 64 bytes each.
constexpr std::size_t kLoginUser = 28 - swframe::kHeader;
// Record offsets are counted from the start of the frame, so the header is taken off to index the
// payload. The secret starts 92 - 28 = 64 bytes after the user name, which is exactly one field
// length.
constexpr std::size_t kLoginSecret = 92 - swframe::kHeader;
constexpr std::size_t kLoginField = 64;
// Indexes the 12-byte login reply built in login(), so it must stay below 12.
constexpr std::size_t kLoginReason = 21 - swframe::kHeader;
// Version record (88 bytes with header and trailer), payload offsets.
constexpr std::size_t kVerPayload = 88 - swframe::kHeader - swframe::kTrailer;
// Offsets for version_record(), again frame offsets less the header. A field not listed here goes
// out as zero.
constexpr std::size_t kVerFlashRevision = 20 - swframe::kHeader;
constexpr std::size_t kVerChassisType = 40 - swframe::kHeader;
constexpr std::size_t kVerChassisNumber = 44 - swframe::kHeader;
constexpr std::size_t kVerModuleAddr = 56 - swframe::kHeader;
constexpr std::size_t kVerWwn = 60 - swframe::kHeader;
constexpr std::size_t kVerPromSw = 28 - swframe::kHeader;
constexpr std::size_t kVerPromHw = 24 - swframe::kHeader;
constexpr std::size_t kVerMac = 72 - swframe::kHeader;
// Used until a client sets another period with Cmd.Switch.PingTimer.
constexpr std::uint64_t kPingPeriodMs = 5000;
// An SML reply's text stays within the 1470 bytes of the largest frame.
constexpr std::size_t kSmlTextMax = swframe::kMaxFrame - swframe::kHeader - swframe::kTrailer;

// Put on both sides of an SML value that itself holds ';' or '#', since those two characters
// separate items and error codes in a reply.
const char* const kSection = "\xC2\xA7";

// Applies the global sleep scale to a time in milliseconds. A positive result below 1 is raised to
// 1, so a short wait never vanishes: 5 ms at scale 0.1 gives 0.5 and becomes 1. A scale of 0 gives
// 0.
std::uint64_t scaled(std::uint64_t ms) {
  double v = static_cast<double>(ms) * zv::sleep_scale();
  return v <= 0.0 ? 0 : static_cast<std::uint64_t>(v < 1.0 ? 1.0 : v);
}

// Two digits for each byte, leading zero kept, so 0x0A becomes "0A" and the length of the text is
// twice that of the input. The third character of the buffer is the terminator.
std::string hex_upper(std::span<const std::uint8_t> b) {
  std::string s;
  char two[3];
  for (std::uint8_t x : b) {
    std::snprintf(two, sizeof two, "%02X", x);
    s += two;
  }
  return s;
}

// Reads a fixed-width, zero-padded field. It stops at the first zero byte, at the field's end or
// at the payload's end, so a short payload gives a shorter or empty text and is never read past
// its end.
std::string field_text(const std::vector<std::uint8_t>& p, std::size_t off, std::size_t len) {
  std::string s;
  for (std::size_t i = off; i < off + len && i < p.size() && p[i] != 0; ++i) s += static_cast<char>(p[i]);
  return s;
}

// Keeps empty parts: "a;;b" gives "a", "" and "b", and an empty text gives one empty part. Callers
// that walk commands therefore skip empty ones themselves.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    // At the last part at is npos; the count is then larger than what is left and substr stops at
    // the end of the text.
    out.push_back(text.substr(start, at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

// The loop accepts and reads while it holds the peer's lock, so a call that finds nothing must
// return instead of waiting.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Returns a bound, non-blocking descriptor that the caller owns, or -1. The address and port are
// in host order. Stream sockets are not listening yet; sync_endpoints() decides on that.
int bind_socket(int type, std::uint32_t addr, std::uint16_t port) {
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A closed session of an earlier peer on this address lingers in TIME_WAIT
  // for a minute: without this, a burst of peers used up every address. The
  // datagram port, bound without it, still keeps the address this peer's.
  if (type == SOCK_STREAM) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  set_nonblocking(fd);
  return fd;
}

// Whether a client's socket is one of this process. Test processes share the
// loopback addresses, and a client of another one (a test that connects
// where its own switch was a moment ago) must not reach this switch. The
// kernel's table ("/proc/net/tcp" or "/proc/net/udp") gives the socket at the
// client's end (for TCP the one talking to self; a UDP socket may be bound to
// any address), this process's descriptors tell whether it is ours. What
// cannot be told counts as this process's; a sender whose socket is gone
// (missing) waits for no answer.
bool own_socket(const char* table_path, const sockaddr_in& client, const sockaddr_in* self, bool missing_is_own) {
  // The "e" opens the file close-on-exec, as the sockets are, so a child process of the test does
  // not inherit it.
  std::FILE* table = std::fopen(table_path, "re");
  if (table == nullptr) return true;
  // 0 stands for no match. The kernel also prints inode 0 for a TCP connection that no process
  // holds any more, such as one in TIME_WAIT, so both cases end in missing_is_own.
  unsigned long inode = 0;
  char line[512];
  while (std::fgets(line, sizeof line, table) != nullptr) {
    // "sl: local:port remote:port state queues timer retransmits uid timeout inode"; addresses
    // as the kernel holds them, ports in host order.
    unsigned local = 0, local_port = 0, remote = 0, remote_port = 0;
    unsigned long ino = 0;
    // The heading line of the table does not yield five values and is skipped here. Addresses are
    // read as the kernel prints its own word, so they compare with s_addr without swapping bytes,
    // while ports need ntohs.
    if (std::sscanf(line, " %*u: %8X:%4X %8X:%4X %*x %*x:%*x %*x:%*x %*x %*u %*u %lu", &local, &local_port, &remote,
                    &remote_port, &ino) != 5)
      continue;
    if (local_port != ntohs(client.sin_port)) continue;
    // Both ends of a loopback connection have a row in the TCP table. Matching the client's
    // address and port as local and ours as remote picks the row of the client's end. For UDP
    // there is no remote to compare, and local address 0 means bound to any address.
    if (self != nullptr) {
      if (local != client.sin_addr.s_addr || remote != self->sin_addr.s_addr || remote_port != ntohs(self->sin_port))
        continue;
    } else if (local != client.sin_addr.s_addr && local != 0) {
      continue;
    }
    inode = ino;
    break;
  }
  std::fclose(table);
  if (inode == 0) return missing_is_own;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return true;
  // The kernel shows a socket in /proc/self/fd as a link with this text, so an equal text means
  // that this process holds the socket.
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  bool own = false;
  while (const dirent* e = ::readdir(fds)) {
    char path[64];
    char target[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%s", e->d_name);
    // readlink writes no terminator, hence the byte kept free here and set below. The entries "."
    // and ".." are not links and are skipped by the failed call.
    const ssize_t k = ::readlink(path, target, sizeof target - 1);
    if (k <= 0) continue;
    target[k] = '\0';
    if (wanted == target) {
      own = true;
      break;
    }
  }
  ::closedir(fds);
  return own;
}

// The same for the client end of an accepted TCP connection.
bool own_client(int fd) {
  // Needs both ends of the connection, because client port alone could match another row. If
  // either end cannot be read, the client counts as this process's own.
  sockaddr_in client{}, self{};
  socklen_t n = sizeof client;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&client), &n) != 0 || client.sin_family != AF_INET) return true;
  n = sizeof self;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &n) != 0) return true;
  // A TCP client missing from the table is still accepted: it may have connected, sent its bytes
  // and closed already. read_udp() passes false for the same question.
  return own_socket("/proc/net/tcp", client, &self, true);
}

}  // namespace

// Starts from the default profile, which is what "sml" means, and changes the fields in which the
// other kinds differ. An unknown name gives no profile.
std::optional<SwitchProfile> SwitchProfile::named(const std::string& name) {
  SwitchProfile p;
  if (name == "sml") return p;
  if (name == "torvik") {
    p.chassis_type = 0;
    p.flash_revision = 0x0103000A;
    p.module_addr = 0x00010100;
    // With an empty type, defaults() does not set Oper.UserPort.0.0.AsicType from the profile.
    p.asic_type = "";
    return p;
  }
  if (name == "unsupported") {
    p.chassis_type = 3;
    return p;
  }
  return std::nullopt;
}

// One connection, or one UDP sender. Handlers hold references to it while they work, so ending a
// client just sets closing; reap() frees the socket and the entry at the end of the loop's pass.
struct Client {
  int id = 0;
  int fd = -1;
  // For a UDP client fd is the peer's shared datagram socket, so neither reap() nor the destructor
  // closes it through the client. The sender's address in from tells such clients apart.
  bool udp = false;
  sockaddr_in from{};
  SSL* ssl = nullptr;
  // While this is set, read_client() goes on with the handshake and no frame is read.
  bool handshaking = false;
  bool mute = false;  // a TLS port that never speaks TLS
  bool logged_in = false;
  bool pings = false;
  // A time on the monotonic clock in milliseconds, with meaning while pings is set.
  std::uint64_t next_ping = 0;
  // Replies sent to this client so far, compared with the hang_up_after knob in emit().
  int replies = 0;
  // Bytes received that do not make a whole frame yet; they stay for the next read.
  std::vector<std::uint8_t> in;
  std::vector<std::uint8_t> held;  // a reply waiting for its partner in one write
  bool closing = false;
};

// The writes of a reply that reply_delay_ms holds back. The client is named by id and not by
// reference, because it may be gone when the time comes; tick() then drops the entry.
struct Delayed {
  std::uint64_t due;
  int client;
  std::vector<std::vector<std::uint8_t>> writes;
  bool close_after;
};

// A notification the switch sends some time after a command.
struct Timed {
  // Monotonic milliseconds. tick() looks just at the front of the queue, so entries leave in the
  // order they were queued, even if a later one has an earlier time.
  std::uint64_t due;
  int client;
  std::string tag;
  std::string text;
};

// Shared by the loop thread and the public methods, which meet at the mutex. run() takes the lock
// twice in each pass, and the handlers it calls take none and rely on it being held. Locking again
// inside one of them would deadlock, as the mutex is not recursive.
struct SwitchPeer::State {
  SwitchProfile profile;
  SwitchKnobs knobs;
  mutable std::mutex mutex;
  // note() signals it for each new log line and wait_for() sleeps on it. It is mutable, as the
  // mutex is, because the waiting and reading methods are const.
  mutable std::condition_variable logged;
  std::vector<std::string> log;
  swsml::Store store;
  // The key is command and sub-command. A sub-command of -1 is the entry for whatever sub-command
  // has no entry of its own.
  std::map<std::pair<std::uint16_t, std::int64_t>, UtilityHandler> utility;
  // Shared with the zoning handlers set up in defaults(), so what set_um_zoning() puts in is what
  // they work on.
  std::shared_ptr<swdevice::UmZoningState> um_zoning = std::make_shared<swdevice::UmZoningState>();
  // A map keeps its elements in place when others are added, so a Client reference stays valid
  // until reap() erases that client.
  std::map<int, Client> clients;
  std::deque<Delayed> delayed;
  std::deque<Timed> timed;
  std::shared_ptr<std::vector<std::uint8_t>> code_load = std::make_shared<std::vector<std::uint8_t>>();
  std::shared_ptr<bool> um_tests_held = std::make_shared<bool>(false);
  std::vector<std::function<void()>> tasks;  // from other threads, run by the loop
  // One entry for each client a notification went to, so a tag can occur several times. sml_set()
  // takes one entry off for each acknowledgement. Pings sent by tick() are not entered.
  std::vector<std::string> unacked;  // tags of notifications sent
  // Ids are counted up and not reused, so a queued entry for a client that is gone cannot reach a
  // newer one.
  int next_client = 1;
  std::uint32_t notify_sequence = 1;
  std::uint64_t ping_period_ms = kPingPeriodMs;
  // 0 means that no address is bound yet; the constructor's search runs until this is set.
  int index = 0;
  std::uint32_t addr = 0;
  int tcp = -1, udp = -1, tls = -1;
  bool tcp_listening = false, tls_listening = false;
  int tls_filler = -1;  // our own connection that fills TLS 5002's queue
  SSL_CTX* tls_ctx = nullptr;
  // The knob values that tls_ctx was built with. sync_endpoints() compares them with the present
  // knobs to see whether a new certificate is needed.
  bool tls_ctx_other_ca = false, tls_ctx_other_addr = false;
  // A pipe that ends the loop's poll early: run() polls the first end and wakeup() writes to the
  // second.
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};
  std::thread thread;

  std::string address_text(int n) const { return "127.0.0." + std::to_string(n); }
  std::array<std::uint8_t, 3> own_address() const { return {profile.domain, 0, 0}; }

  // Switches of the fabric behind this one, answered in band.
  struct Remote {
    // Logins and ping registrations here are sets of this switch's client ids, so one connection
    // can be logged in to several switches behind it, each independently.
    SwitchProfile profile;
    swsml::Store store;
    std::set<int> logged_in;
    std::set<int> pings;
  };
  std::vector<std::unique_ptr<Remote>> remotes;
  Remote* remote_for(const std::array<std::uint8_t, 3>& dest);
  void handle_remote(Client& c, Remote& r, const Frame& f);
  std::vector<std::uint8_t> version_record(const SwitchProfile& p) const;
  bool secret_ok(const Client& c, const SwitchProfile& p, const std::string& secret) const;

  // The caller holds the mutex. A waiting wait_for() looks at the log again after each line.
  void note(std::string text) {
    log.push_back(std::move(text));
    logged.notify_all();
  }
  // May be called without the lock. The pipe does not block: if it is full the byte is lost, but
  // the unread ones already wake the loop.
  void wakeup() const {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wake[1], &c, 1);
  }

  void defaults();
  void sync_endpoints();
  void run();
  void accept_on(int listener, bool tls);
  void take_client(int fd, bool tls);
  void hold_tls_connects(bool held);
  void read_udp();
  void read_client(Client& c);
  void handle(Client& c, const Frame& f);
  void reply(Client& c, const Frame& req, const std::vector<std::uint8_t>& payload, std::uint16_t flags,
             const std::array<std::uint8_t, 3>* from = nullptr);
  void emit(Client& c, std::vector<std::uint8_t> frame, bool is_reply);
  void deliver(Client& c, const std::vector<std::vector<std::uint8_t>>& writes, bool close_after);
  bool write_raw(Client& c, const std::vector<std::uint8_t>& bytes);
  void close_client(Client& c, const char* why);
  // Queues the completion of a command: unrelated notifications first when
  // the knob asks, then the awaited one.
  void complete_later(Client& c, const std::string& tag, const std::string& text);
  void complete_later(Client& c, const std::string& tag, const std::vector<std::string>& texts);
  void login(Client& c, const Frame& f);
  void sml(Client& c, const Frame& f, bool set);
  int sml_set(Client& c, const std::string& command);
  void send_notification(Client& c, const std::string& tag, const std::string& text, int chassis, int blade, int port,
                         const std::array<std::uint8_t, 3>* from = nullptr);
  void tick();
  void reap();
};

namespace {

// The default values of the switches a process built last, by profile
// (without the attributes and lists a test adds, which are set after them)
// and address: a test builds many peers of few profiles.
struct DefaultsCache {
  // The address belongs to the key because some of the default values contain it, such as
  // Config.System.IPAddress.
  struct Entry {
    SwitchProfile profile;
    std::uint32_t addr;
    std::shared_ptr<const swsml::Store::Values> values;
  };
  // When full, the entry added first is dropped, however often it was used.
  static constexpr std::size_t kEntries = 8;
  std::mutex mutex;
  std::deque<Entry> entries;

  // Profiles that differ just in a test's attributes and lists share one entry. This holds because
  // defaults() freezes the values before it applies those two.
  static SwitchProfile key(const SwitchProfile& p) {
    SwitchProfile k = p;
    k.attributes.clear();
    k.first_next_lists.clear();
    return k;
  }
  // The returned pointer shares ownership, so the values outlive a later removal of the entry.
  // Null means that nothing fits.
  std::shared_ptr<const swsml::Store::Values> find(const SwitchProfile& p, std::uint32_t addr) {
    const SwitchProfile k = key(p);
    std::lock_guard<std::mutex> lock(mutex);
    for (const Entry& e : entries) {
      if (e.addr == addr && e.profile == k) return e.values;
    }
    return nullptr;
  }
  // Does not look for an equal entry: two peers built at the same time may both add one, and
  // find() then returns the older.
  void add(const SwitchProfile& p, std::uint32_t addr, std::shared_ptr<const swsml::Store::Values> values) {
    Entry e{key(p), addr, std::move(values)};
    std::lock_guard<std::mutex> lock(mutex);
    if (entries.size() == kEntries) entries.pop_front();
    entries.push_back(std::move(e));
  }
};

DefaultsCache& defaults_cache() {
  // Kept for the whole process (peers may outlive static destruction order).
  static DefaultsCache* c = new DefaultsCache;
  return *c;
}

// The gateway ports' values, the same on every switch: built once per process.
std::shared_ptr<const swsml::Store::Values> gateway_values() {
  // The initialiser of a static runs once even if several threads arrive together, so peers built
  // in parallel share one set. The pointer is left allocated for the whole process.
  static const auto* values = [] {
    swsml::Store scratch;
    swdevice::sml_iports(scratch);
    return new std::shared_ptr<const swsml::Store::Values>(scratch.freeze());
  }();
  return *values;
}

}  // namespace

// Runs in the constructor before the loop thread exists, so no lock is taken. The address must be
// chosen already, since values, handlers and the cache key use it.
void SwitchPeer::State::defaults() {
  // The values are taken from an earlier peer of the same profile when there
  // is one; the handlers, which hold this peer's own state, are always made.
  std::shared_ptr<const swsml::Store::Values> built = defaults_cache().find(profile, addr);
  // The same set and handler calls below run with or without cached values; replay_done() further
  // down closes what is opened here.
  if (built != nullptr) store.replay_over(built);
  store.share(gateway_values());
  static const char* const kFeatures[] = {
      "Oper.Switch.ZoningFeature", "Oper.Switch.SecurityFeature", "Oper.Switch.NDCLAFeature",
      "Oper.Switch.NSFeature", "Oper.Switch.FDMIFeature", "Oper.Switch.ThresholdFeature",
      "Oper.Switch.EmbeddedGUIFeature", "Oper.Switch.SSLFeature", "Oper.Switch.SSHFeature",
      "Oper.Switch.SNMPFeature", "Oper.Switch.NTPClientFeature", "Oper.Switch.CIMFeature",
      "Oper.Switch.MSFeature", "Oper.Switch.SymNamesFeature", "Oper.Switch.IPFCFeature",
      "Oper.Switch.RadiusFeature", "Oper.Switch.TempConfigFeature", "Oper.Switch.TwoImageFeature",
      "Oper.Switch.BBCreditRFeature", "Oper.Switch.AutoIOSGFeature", "Oper.Switch.BladedFeature",
      "Oper.Switch.TwoDirFanFeature", "Oper.Switch.ServicesFeature", "Oper.Switch.Interop_2Feature",
      "Oper.Switch.DefaultZoneFeature", "Oper.Switch.ExtCreditFeature", "Oper.Switch.TransparentFeature",
      "Oper.Switch.FCPingFeature", "Oper.Switch.FCTraceRouteFeature", "Oper.Switch.DeleteOrphanZonesFeature",
      "Oper.Switch.PortBindingFeature", "Oper.Switch.MediaDDMFeature", "Oper.Switch.McDATA239Feature",
      "Oper.Switch.GatewayTolmFeature", "Oper.Switch.FTFeature", "Oper.Switch.ICCFeature",
      "Oper.Switch.EnhFaultMonFeature"};
  static const char* const kOn[] = {"Oper.Switch.ZoningFeature",      "Oper.Switch.NSFeature",
                                    "Oper.Switch.FDMIFeature",        "Oper.Switch.ThresholdFeature",
                                    "Oper.Switch.SSLFeature",         "Oper.Switch.SNMPFeature",
                                    "Oper.Switch.MSFeature",          "Oper.Switch.SymNamesFeature",
                                    "Oper.Switch.BBCreditRFeature",   "Oper.Switch.ExtCreditFeature",
                                    "Oper.Switch.FCPingFeature",      "Oper.Switch.FCTraceRouteFeature"};
  // Each feature starts as "False" and the second loop overwrites those of kOn.
  // Oper.Switch.SSHFeature stays "False", for example, while Oper.Switch.SSLFeature ends as
  // "True".
  for (const char* f : kFeatures) store.set(f, "False");
  for (const char* f : kOn) store.set(f, "True");
  store.set("Oper.Switch.DomainID", std::to_string(profile.domain));
  if (!profile.asic_type.empty()) store.set("Oper.UserPort.0.0.AsicType", profile.asic_type);
  store.set("Config.Zoning.MergeMode", "SW2");
  store.set("Config.Switch.NonSW2Legacy", "False");
  store.set("Config.Switch.TransparentMode", "False");
  store.set("Oper.Switch.FTFailovers", "0");
  store.set("Oper.Switch.Nop", "");
  char ip[9];
  std::snprintf(ip, sizeof ip, "%8.8x", addr);
  store.set("Config.System.IPAddress", ip);
  swdevice::sml_defaults(store, profile);
  // The handlers get the knobs through a function that returns a reference, so a change made later
  // by update_knobs() reaches them. They must run with the lock held.
  swdevice::sml_accounts(store, profile, [this]() -> SwitchKnobs& { return knobs; });
  swdevice::sml_network(store, profile, addr);
  swdevice::sml_setup(store, profile);
  swdevice::sml_ports(store, profile);
  swdevice::sml_blades(store);
  // (The gateway ports' values are the shared layer above.)
  swdevice::sml_port_config(store, profile);
  swdevice::um_ports(utility, profile);
  swdevice::um_handlers(utility, profile, [this]() -> SwitchKnobs& { return knobs; }, addr);
  swdevice::um_port_config(utility, profile);
  swdevice::um_fabric(utility, profile, [this]() -> SwitchKnobs& { return knobs; });
  swdevice::um_zoning(utility, um_zoning, [this]() -> SwitchKnobs& { return knobs; },
                      [this](const std::string& line) { note(line); });
  swdevice::sml_operations(store, profile.ports, [this](const std::string& line) { note(line); });
  // The probes take their commands; their answers are timed notifications.
  auto probe = [this](const std::string& c) {
    // The probe itself just logs and succeeds; sml() sees the command's text and queues the
    // answers with complete_later().
    note("did " + c);
    return 0;
  };
  store.set_handler("Cmd.Switch.FCPing.", probe);
  store.set_handler("Cmd.Switch.FCTraceRoute.", probe);
  for (int port = 0; port < 32; ++port) store.set_handler("Cmd.IPort.0." + std::to_string(port) + ".IPPing.", probe);
  // The code_load and um_tests_held objects are shared with these handlers; code_loaded() reads
  // the first and hold_port_tests() sets the second.
  swdevice::um_operations(utility, [this](const std::string& line) { note(line); }, code_load, um_tests_held);
  if (built != nullptr)
    store.replay_done();
  else
    defaults_cache().add(profile, addr, store.freeze());
  // Comes after freeze(), so a test's own values do not get into the cache, and after the
  // defaults, so they win over them.
  for (const auto& [path, value] : profile.attributes) store.set(path, value);
  for (const auto& [first, list] : profile.first_next_lists) store.first_next(first, list.first, list.second);
}

// Listeners follow the knobs: a refused port is bound but not listening, so
// the address stays this peer's and a connect is refused at once.
void SwitchPeer::State::sync_endpoints() {
  // Acts on a change alone, so it can be called in each pass of the loop. The flag is the record
  // of what the socket does now.
  auto follow = [](int fd, bool& listening, bool want) {
    if (want && !listening) {
      // If listen fails the flag stays false and the next pass tries again.
      listening = ::listen(fd, 16) == 0;
    } else if (!want && listening) {
      // Stops listening and keeps the binding.
      ::shutdown(fd, SHUT_RDWR);
      listening = false;
    }
  };
  // The refuse_tcp knob closes the management port alone; udp_only closes the TLS port as well.
  follow(tcp, tcp_listening, !knobs.refuse_tcp && !knobs.udp_only);
  follow(tls, tls_listening, !knobs.udp_only);
  // Comes after the listeners are settled, because holding connects needs a TLS socket that
  // listens. If it does not, the filler connection is given up.
  hold_tls_connects(knobs.tls_connect_held && tls_listening);
  // Building a certificate context in each pass would be a waste, so it is done at the start and
  // when one of the two certificate knobs has changed.
  if (tls_ctx == nullptr || tls_ctx_other_ca != knobs.cert_other_ca || tls_ctx_other_addr != knobs.cert_other_address) {
    int named = knobs.cert_other_address ? (index == 254 ? 253 : index + 1) : index;
    SSL_CTX* ctx = swcerts::server_context(address_text(named), knobs.cert_other_ca);
    if (ctx != nullptr) {
      // Sessions made earlier hold their own reference to the old context and go on. If no new
      // context could be built, the old one and its flags stay, and the next pass tries again.
      SSL_CTX_free(tls_ctx);
      tls_ctx = ctx;
      tls_ctx_other_ca = knobs.cert_other_ca;
      tls_ctx_other_addr = knobs.cert_other_address;
    }
  }
}

// Sends all the bytes or returns false. On a stream it waits for room for about 5 seconds at most,
// and since the loop holds the lock meanwhile, the peer's other clients and the test's calls wait
// too.
bool SwitchPeer::State::write_raw(Client& c, const std::vector<std::uint8_t>& bytes) {
  // Nothing to write counts as done as long as there is a socket.
  if (c.fd < 0 || bytes.empty()) return c.fd >= 0;
  if (c.udp) {
    // A datagram goes out in one piece, so any other count than the full size is a failure.
    return ::sendto(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&c.from),
                    sizeof c.from) == static_cast<ssize_t>(bytes.size());
  }
  std::size_t done = 0;
  // One deadline for the whole text, not renewed when a part has gone out.
  const std::uint64_t deadline = zv::monotonic_ms() + 5000;
  while (done < bytes.size()) {
    ssize_t n;
    bool want_read = false;
    if (c.ssl != nullptr) {
      // After a WANT result OpenSSL expects the call to be repeated with the same arguments. The
      // count in done has not moved then, so the next round passes the same pointer and length.
      int r = SSL_write(c.ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
      n = r;
      if (r <= 0) {
        int err = SSL_get_error(c.ssl, r);
        if (err != SSL_ERROR_WANT_WRITE && err != SSL_ERROR_WANT_READ) return false;
        // TLS may need to receive before it can send. Waiting for POLLOUT would then return at
        // once, again and again, without progress.
        want_read = err == SSL_ERROR_WANT_READ;
        n = -1;
        // Makes the TLS case look like a full socket, so the shared code below handles both.
        errno = EAGAIN;
      }
    } else {
      n = ::send(c.fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    }
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (zv::monotonic_ms() >= deadline) return false;
    // Waits 100 ms at most, so the deadline is looked at again even when the socket stays full.
    pollfd p{c.fd, static_cast<short>(want_read ? POLLIN : POLLOUT), 0};
    ::poll(&p, 1, 100);
  }
  return true;
}

// Marks and logs, no more: callers up the stack still use the client, and reap() frees it later.
// The first reason is the one logged; later calls do nothing.
void SwitchPeer::State::close_client(Client& c, const char* why) {
  if (c.closing) return;
  note(std::string("closed ") + why);
  c.closing = true;
}

// Sends the pieces as separate writes and stops at the first that fails. A planned hang-up comes
// after the last piece, so the client gets all the bytes meant for it.
void SwitchPeer::State::deliver(Client& c, const std::vector<std::vector<std::uint8_t>>& writes, bool close_after) {
  for (const auto& w : writes) {
    if (!write_raw(c, w)) {
      close_client(c, "write failed");
      return;
    }
  }
  if (close_after) close_client(c, "hang-up");
}

// Every fault of the link is applied here, on the way out.
void SwitchPeer::State::emit(Client& c, std::vector<std::uint8_t> frame, bool is_reply) {
  if (c.closing) return;
  std::vector<std::vector<std::uint8_t>> writes;
  bool close_after = false;
  // Notifications bypass the faults, so the counts in the knobs are used up by replies alone. The
  // faults are tried in a fixed order and can add up on one reply; each count falls by one for a
  // reply it touched.
  if (is_reply) {
    SwitchKnobs& k = knobs;
    // A dropped reply does not count in c.replies and leaves the other faults for the next one.
    if (k.drop_replies > 0) {
      --k.drop_replies;
      note("dropped reply");
      return;
    }
    // A negative value turns this off. With 2, the client gets two replies and the third brings
    // the hang-up, either instead of the reply or after the first half of its frame. The count is
    // per client.
    if (k.hang_up_after >= 0 && c.replies >= k.hang_up_after) {
      if (!k.hang_up_mid_frame) {
        close_client(c, "hang-up");
        return;
      }
      frame.resize(frame.size() / 2);
      close_after = true;
    }
    ++c.replies;
    if (k.bad_checksum > 0) {
      --k.bad_checksum;
      // The checksum is in the last four bytes; flipping bits in the last one makes it differ from
      // the right sum for certain.
      frame.back() ^= 0x5A;
    }
    if (k.oversize_length > 0) {
      --k.oversize_length;
      // The frame is padded with zeros to fit the length it announces, and the sum is made anew
      // over all but the last four bytes, so the length is what the reader has to object to.
      const std::size_t body = 1472;
      frame.resize(swframe::kHeader + body, 0);
      swframe::put_be16(frame, swframe::kOffLength, static_cast<std::uint16_t>(body));
      swframe::put_be32(frame, frame.size() - 4,
                        swframe::byte_sum(std::span<const std::uint8_t>(frame).first(frame.size() - 4)));
    }
    if (k.zero_length > 0) {
      --k.zero_length;
      // Leaves the bare header, announcing a length of 0.
      frame.resize(swframe::kHeader);
      swframe::put_be16(frame, swframe::kOffLength, 0);
    }
    if (k.truncated > 0) {
      --k.truncated;
      // The length field still announces the full size, so the reader waits for bytes that do not
      // come with this frame.
      frame.resize(frame.size() / 2);
    }
    if (k.garbage_before > 0) {
      --k.garbage_before;
      // Six bytes in front of the frame, in the same write, which the reader has to skip to find
      // the frame's start.
      static const std::uint8_t junk[] = {0xDE, 0xAD, 0x11, 0x42, 0x00, 0x07};
      frame.insert(frame.begin(), std::begin(junk), std::end(junk));
    }
    if (k.flood_before > 0) {
      // Magic words with a length no frame has, so every one is a candidate
      // the reader must turn down.
      std::vector<std::uint8_t> flood(k.flood_before, 0);
      // Records of 12 bytes, each with 0x05DC = 1500 in its last two. A flood of 30 bytes holds
      // two records and ends in six zero bytes.
      for (std::size_t i = 0; i + 12 <= flood.size(); i += 12) {
        flood[i] = 0x11;
        flood[i + 10] = 0x05;
        flood[i + 11] = 0xDC;
      }
      // This knob is a size and not a count, so it is cleared after one use.
      k.flood_before = 0;
      writes.push_back(std::move(flood));
    }
    if (k.split_three > 0 && frame.size() > 2) {
      --k.split_three;
      // The last piece takes the remainder: 50 bytes go out as 16, 16 and 18. The size check above
      // keeps each piece from being empty.
      const std::size_t third = frame.size() / 3;
      writes.emplace_back(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(third));
      writes.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(third),
                          frame.begin() + static_cast<std::ptrdiff_t>(2 * third));
      writes.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(2 * third), frame.end());
    } else if (k.split_writes > 0 && frame.size() > 1) {
      --k.split_writes;
      const std::size_t half = frame.size() / 2;
      writes.emplace_back(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(half));
      writes.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(half), frame.end());
    } else if (k.coalesce > 0 && !c.udp) {
      // The first reply of a pair is kept and nothing is sent until the same client's next reply
      // comes; both then leave in one write, and the knob counts the pair once. Datagrams are
      // exempt, as each holds one frame.
      if (c.held.empty()) {
        c.held = std::move(frame);
        return;
      }
      --k.coalesce;
      std::vector<std::uint8_t> both = std::move(c.held);
      c.held.clear();
      both.insert(both.end(), frame.begin(), frame.end());
      writes.push_back(std::move(both));
    } else {
      writes.push_back(std::move(frame));
    }
    if (k.reply_delay_ms > 0) {
      // The faults are already applied at this point. tick() hands the finished writes straight to
      // deliver(), so they are not applied a second time.
      delayed.push_back(Delayed{zv::monotonic_ms() + scaled(k.reply_delay_ms), c.id, std::move(writes), close_after});
      return;
    }
  } else {
    writes.push_back(std::move(frame));
  }
  deliver(c, writes, close_after);
}

// Repeats the request's command and sequence number, by which the client can match the answer.
// Without a from address the reply comes from this switch; handle_remote() passes that of the
// switch behind it.
void SwitchPeer::State::reply(Client& c, const Frame& req, const std::vector<std::uint8_t>& payload,
                              std::uint16_t flags, const std::array<std::uint8_t, 3>* from) {
  emit(c, swframe::build(req.command, req.sequence, payload, flags, from != nullptr ? *from : own_address()), true);
}

bool SwitchPeer::State::secret_ok(const Client& c, const SwitchProfile& p, const std::string& secret) const {
  // Inside TLS the login record holds the password itself, so it is compared directly.
  if (c.ssl != nullptr) return secret == p.password;
  // The clear links carry the md5-crypt text; the system's crypt(3) is the
  // independent judge of what it must be.
  crypt_data data{};
  // The reentrant call keeps its working state in data, because several peers in one process can
  // check logins at the same time. The result points into data and is used before that goes away.
  const char* want = crypt_r(p.password.c_str(), "$1$PaKeRoWi$", &data);
  return want != nullptr && secret == want;
}

// Used for this switch and for those behind it. The buffer is zeroed and has the full length
// first, so each put lands inside it.
std::vector<std::uint8_t> SwitchPeer::State::version_record(const SwitchProfile& p) const {
  std::vector<std::uint8_t> ver(kVerPayload, 0);
  swframe::put_be32(ver, kVerFlashRevision, p.flash_revision);
  swframe::put_be32(ver, kVerChassisType, p.chassis_type);
  swframe::put_be32(ver, kVerChassisNumber, p.chassis_number);
  swframe::put_be32(ver, kVerModuleAddr, p.module_addr);
  std::copy(p.wwn.begin(), p.wwn.end(), ver.begin() + kVerWwn);
  swframe::put_be32(ver, kVerPromSw, p.prom_sw_version);
  swframe::put_be32(ver, kVerPromHw, p.prom_hw_version);
  std::copy(p.mac.begin(), p.mac.end(), ver.begin() + kVerMac);
  return ver;
}

// Null means that this switch answers itself: for domain 0xFF, for its own domain and for a domain
// nobody added. The remotes are held by pointer, so a result stays good when more are added.
SwitchPeer::State::Remote* SwitchPeer::State::remote_for(const std::array<std::uint8_t, 3>& dest) {
  if (dest[0] == 0xFF || dest[0] == profile.domain) return nullptr;
  for (auto& r : remotes) {
    if (r->profile.domain == dest[0]) return r.get();
  }
  return nullptr;
}

// Answers for a switch behind this one, with that switch's domain as the sender. Identify, login
// and logout work without a login there; beyond these, SML get and set alone are known. handle()
// calls it for clients already logged in to this switch.
void SwitchPeer::State::handle_remote(Client& c, Remote& r, const Frame& f) {
  const std::array<std::uint8_t, 3> from{r.profile.domain, 0, 0};
  const std::string who = "inband " + std::to_string(r.profile.domain) + " ";
  const std::uint32_t sub = swframe::get_be32(f.payload, 0);
  if (f.command == swframe::kCmdNoop) {
    note(who + "identify");
    reply(c, f, version_record(r.profile), 0, &from);
    return;
  }
  if (f.command == swframe::kCmdConfig && sub == swframe::kSubLogin) {
    const std::string user = field_text(f.payload, kLoginUser, kLoginField);
    const bool ok = user == r.profile.user && secret_ok(c, r.profile, field_text(f.payload, kLoginSecret, kLoginField));
    // A refused login leaves an earlier one to this remote in place, whereas login() clears it.
    if (ok) r.logged_in.insert(c.id);
    note(who + "login " + user + (ok ? " ok" : " refused"));
    std::vector<std::uint8_t> out(12, 0);
    swframe::put_be32(out, 0, swframe::kSubLogin);
    reply(c, f, out, ok ? 0 : kFlagNotLoggedIn, &from);
    return;
  }
  if (f.command == swframe::kCmdConfig && sub == swframe::kSubLogout) {
    note(who + "logout");
    r.logged_in.erase(c.id);
    reply(c, f, {}, 0, &from);
    return;
  }
  if (r.logged_in.count(c.id) == 0) {
    note(who + "not logged in: command " + std::to_string(f.command));
    reply(c, f, {}, kFlagNotLoggedIn, &from);
    return;
  }
  if (f.command != swframe::kCmdSmlGet && f.command != swframe::kCmdSmlSet) {
    reply(c, f, {}, kFlagUnknownMsg, &from);
    return;
  }
  const bool set = f.command == swframe::kCmdSmlSet;
  std::string text;
  // The command text ends at the first zero byte, or at the payload's end if there is none.
  for (std::uint8_t b : f.payload) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  std::string out;
  for (const std::string& command : split(text, ';')) {
    if (command.empty()) continue;
    int error = 0;
    std::string value;
    if (set) {
      int unused = 0;
      // Registering this remote's ping is kept per client and read by tick(); a command that ends
      // in "True" turns it on, any other turns it off. Other "Cmd.Switch." and "Notify." commands
      // are accepted without effect, and the rest goes to the remote's store.
      if (command.rfind("Notify.Switch.Ping.PING_" + hex_upper(r.profile.wwn), 0) == 0) {
        if (command.size() > 4 && command.compare(command.size() - 4, 4, "True") == 0) r.pings.insert(c.id);
        else r.pings.erase(c.id);
      } else if (command.rfind("Cmd.Switch.", 0) != 0 && command.rfind("Notify.", 0) != 0) {
        error = r.store.set_command(c.id, command, unused);
      }
    } else {
      swsml::Value v = r.store.get(c.id, command, knobs.sml_lists_repeat);
      error = v.error;
      value = v.text;
    }
    note(who + (set ? "set " : "get ") + command);
    char code[16];
    // Each item is its value followed by "#" and the error in hex. A get of two attributes where
    // the second fails with 4 gives "abc#0;#4", since a failed item has no value.
    std::snprintf(code, sizeof code, "#%X", static_cast<unsigned>(error));
    if (!out.empty()) out += ";";
    out += (error != 0 ? std::string() : value) + code;
  }
  reply(c, f, std::vector<std::uint8_t>(out.begin(), out.end()), 0, &from);
}

void SwitchPeer::State::login(Client& c, const Frame& f) {
  const std::string user = field_text(f.payload, kLoginUser, kLoginField);
  const std::string secret = field_text(f.payload, kLoginSecret, kLoginField);
  std::vector<std::uint8_t> out(12, 0);
  swframe::put_be32(out, 0, swframe::kSubLogin);
  // The two fault knobs come before the check of the name and secret, so they refuse a correct
  // login too. Each refusal uses up one count.
  if (knobs.session_limit > 0) {
    --knobs.session_limit;
    note("login " + user + " session-limit");
    reply(c, f, out, kFlagSessionLimit);
    return;
  }
  if (knobs.unable_to_open > 0) {
    --knobs.unable_to_open;
    out[kLoginReason] = knobs.unable_reason;
    note("login " + user + " unable-to-open");
    reply(c, f, out, kFlagUnableToOpen);
    return;
  }
  // Demands that both 64-byte fields are there in full. field_text() alone would accept a payload
  // that ends early.
  const bool ok = user == profile.user && f.payload.size() >= kLoginSecret + kLoginField && secret_ok(c, profile, secret);
  // A refused login also ends an earlier one on this connection.
  c.logged_in = ok;
  if (ok) knobs.pings_held = false;
  note("login " + user + (ok ? " ok" : " refused"));
  reply(c, f, out, ok ? 0 : kFlagNotLoggedIn);
}

// Carries out one set command and returns its SML error, 0 for success. Session, timer and
// notification commands are dealt with here because they change the client or the loop; all others
// go to the store.
int SwitchPeer::State::sml_set(Client& c, const std::string& command) {
  const std::string magic = "Cmd.Switch.SessionMagic.";
  const std::string timer = "Cmd.Switch.PingTimer.";
  if (command.rfind(magic, 0) == 0 || command == "Cmd.Switch.CloseSession") return 0;
  if (command.rfind(timer, 0) == 0) {
    // "Cmd.Switch.PingTimer.30" gives 30000 ms. Text that is no positive number is accepted and
    // leaves the period as it was. The period is one for the whole switch, not per client.
    long seconds = std::strtol(command.c_str() + timer.size(), nullptr, 10);
    if (seconds > 0) ping_period_ms = static_cast<std::uint64_t>(seconds) * 1000;
    return 0;
  }
  if (command.rfind("Notify.", 0) == 0) {
    // <cmd>.<tag>.Ack.<True|False>.Reg.<True|False>
    const std::size_t ack = command.rfind(".Ack.");
    const std::size_t reg = command.rfind(".Reg.");
    // Both markers must be there and in this order, or the pieces cut out below would make no
    // sense.
    if (ack == std::string::npos || reg == std::string::npos || reg < ack) return swsml::kAttributeNotFound;
    const std::string head = command.substr(0, ack);
    // The tag is the last dotted part before ".Ack.":
    // "Notify.Switch.Ping.PING_X.Ack.True.Reg.True" gives "PING_X".
    const std::string tag = head.substr(head.rfind('.') + 1);
    const bool on = command.substr(reg + 5) == "True";
    // An acknowledgement and a registration have the same form. If the tag was sent and is still
    // open, a command with Reg "True" is taken as its acknowledgement; otherwise it is a
    // registration.
    auto sent = std::find(unacked.begin(), unacked.end(), tag);
    if (sent != unacked.end() && on) {
      unacked.erase(sent);
      note("ack " + tag);
      return 0;
    }
    note(std::string(on ? "register " : "deregister ") + tag);
    if (tag == "PING_" + hex_upper(profile.wwn)) {
      c.pings = on;
      // The first ping comes one full period after the registration, not at once.
      c.next_ping = zv::monotonic_ms() + scaled(ping_period_ms);
    }
    return 0;
  }
  return store.set_command(c.id, command, knobs.admin_held);
}

// Runs the commands of one frame, joins their results with ";" and replies once. Notifications
// that a command sets off are queued before the reply, but they leave from tick(), after this
// method has returned.
void SwitchPeer::State::sml(Client& c, const Frame& f, bool set) {
  std::string text;
  for (std::uint8_t b : f.payload) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  std::string out;
  // Needs a ";" in the text, so the count is kept for a request that can have a second item.
  const bool emptySecond = knobs.sml_empty_element > 0 && text.find(';') != std::string::npos;
  if (emptySecond) --knobs.sml_empty_element;
  int items = 0;
  for (const std::string& command : split(text, ';')) {
    if (command.empty()) continue;
    std::string item;
    if (set) {
      int error = sml_set(c, command);
      char code[16];
      std::snprintf(code, sizeof code, "#%X", static_cast<unsigned>(error));
      item = code;
    } else {
      swsml::Value v = store.get(c.id, command, knobs.sml_lists_repeat);
      std::string value = v.text;
      // Without the marks, a ";" or "#" inside the value would look like the end of the item or
      // the start of its code.
      if (value.find_first_of(";#") != std::string::npos) value = kSection + value + kSection;
      char code[16];
      std::snprintf(code, sizeof code, "#%X", static_cast<unsigned>(v.error));
      item = (v.error != 0 ? std::string() : value) + code;
    }
    // Items are counted from 0, so 1 is the second. It is emptied whole, including its error code.
    if (emptySecond && items == 1) item.clear();
    // A reply holds what fits; the client sends the rest again.
    if (out.size() + (out.empty() ? 0 : 1) + item.size() > kSmlTextMax) break;
    note(std::string(set ? "set " : "get ") + command);
    if (items++ > 0) out += ";";
    out += item;
  }
  if (set && knobs.move_on_address_change && text.find("Cmd.System.ActSetup") != std::string::npos) {
    char own[9];
    std::snprintf(own, sizeof own, "%8.8x", addr);
    const std::string now = store.value("Config.System.IPAddress").value_or(own);
    // Both texts are eight hex digits, so setting the address the peer already has is no move and
    // gets a normal reply.
    if (now != own) {
      // The switch has left this address: nothing answers here any more.
      note("moved to " + now);
      // Closes the port to new connects and leaves the commands of clients still connected
      // unanswered. The ports are brought in line here, so the next connect is refused without
      // waiting for the loop.
      knobs.refuse_tcp = true;
      knobs.silent = true;
      sync_endpoints();
      close_client(c, "address changed");
      return;
    }
  }
  if (set && knobs.hot_start_drops_link && text.find("Cmd.Switch.HotStart") != std::string::npos) {
    note("hot start: link dropped");
    if (knobs.hot_start_restarts) {
      // The port stays closed until a test clears the knob with update_knobs().
      knobs.refuse_tcp = true;
      sync_endpoints();
    }
    close_client(c, "hot start");
    return;
  }
  if (set && text.find("Cmd.Switch.DumpSupport") != std::string::npos) {
    complete_later(c, "54_" + hex_upper(profile.wwn), knobs.support_text);
  }
  // A test the switch refused never completes.
  if (set && text.rfind("Cmd.UserPort.", 0) == 0 &&
      (text.find(".TestInternal") != std::string::npos || text.find(".TestExternal") != std::string::npos) &&
      out.find('#') != std::string::npos && out.substr(out.find('#')) == "#0") {
    // The check above holds for a single command that succeeded: with two, the text from the first
    // "#" on would be "#0;#0" and not "#0".
    complete_later(c, "LOOPBACKDONE_" + hex_upper(profile.wwn), knobs.loopback_text);
  }
  if (set && text.rfind("Cmd.Switch.FCPing.", 0) == 0 && out.find('#') != std::string::npos &&
      out.substr(out.find('#')) == "#0") {
    std::vector<std::string> answers = knobs.fcping_answers;
    if (answers.empty()) {
      // Cmd.Switch.FCPing.<wwn>.<count>.<timeout>
      const std::vector<std::string> parts = split(text, '.');
      // The count is the part before the last. For "Cmd.Switch.FCPing.W.3.1000" the parts end in
      // "3" and "1000", so count is 3.
      const int count = parts.size() >= 2 ? std::atoi(parts[parts.size() - 2].c_str()) : 0;
      // Made-up answers when the test gave none: a count of 3 yields "Passed,100,1",
      // "Passed,200,2" and "Passed,300,3". More than 64 are not made, whatever the client asks
      // for.
      for (int n = 1; n <= count && n <= 64; ++n)
        answers.push_back("Passed," + std::to_string(100 * n) + "," + std::to_string(n));
    }
    complete_later(c, "58_" + hex_upper(profile.wwn), answers);
  }
  if (set && text.rfind("Cmd.Switch.FCTraceRoute.", 0) == 0) {
    complete_later(c, "59_" + hex_upper(profile.wwn), knobs.trace_text);
  }
  if (set && text.rfind("Cmd.IPort.", 0) == 0 && text.find(".IPPing.") != std::string::npos) {
    complete_later(c, "65_" + hex_upper(profile.wwn), knobs.ip_ping_text);
  }
  if (set && text.find("Cmd.Switch.UnpackImage.") != std::string::npos) {
    complete_later(c, "DOWNLOADCOMPLETE_" + hex_upper(profile.wwn), knobs.unpack_text);
  }
  // By now the command has been carried out and logged; just the reply is withheld, as for a reply
  // lost on the way.
  if (set && knobs.act_config_silent > 0 && text.find("Cmd.Switch.ActConfig") != std::string::npos) {
    --knobs.act_config_silent;
    note("no reply to Cmd.Switch.ActConfig");
    return;
  }
  // The knob is a prefix of the command text. An empty one would fit each command, so it is turned
  // down first.
  if (set && knobs.unanswered_count > 0 && !knobs.unanswered_set.empty() && text.rfind(knobs.unanswered_set, 0) == 0) {
    --knobs.unanswered_count;
    note("no reply to " + text);
    return;
  }
  reply(c, f, std::vector<std::uint8_t>(out.begin(), out.end()), 0);
}

// Takes one whole frame and decides who answers. The fault knobs come first so that they hit any
// command, even a login; then switches behind this one, then what works without a login, and last
// what needs one.
void SwitchPeer::State::handle(Client& c, const Frame& f) {
  if (knobs.silent) {
    note("silent to command " + std::to_string(f.command));
    return;
  }
  if (knobs.routing_error && f.sequence != 2) {
    note("routing error to command " + std::to_string(f.command));
    reply(c, f, {}, kFlagRouting);
    return;
  }
  const std::uint32_t sub = swframe::get_be32(f.payload, 0);
  // A command of 0 in the knob fits each command, and a negative sub-command fits each sub-command
  // of the one given.
  const bool flagged = knobs.error_flag_command == 0 ||
                       (f.command == knobs.error_flag_command &&
                        (knobs.error_flag_sub < 0 || sub == static_cast<std::uint32_t>(knobs.error_flag_sub)));
  if (knobs.error_flag_count > 0 && flagged) {
    --knobs.error_flag_count;
    char line[64];
    std::snprintf(line, sizeof line, "flag %04X to command %u", knobs.error_flag, f.command);
    note(line);
    reply(c, f, {}, knobs.error_flag);
    return;
  }
  // In band: the proxy passes it on to the switch of that domain.
  if (Remote* r = remote_for(f.dest); r != nullptr && c.logged_in) {
    // A client not yet logged in here does not get this far: its frame for another domain is
    // handled below as if meant for this switch.
    handle_remote(c, *r, f);
    return;
  }
  if (f.command == swframe::kCmdNoop) {
    note("identify");
    reply(c, f, version_record(profile), 0);
    return;
  }
  if (f.command == swframe::kCmdConfig && sub == swframe::kSubLogin) {
    login(c, f);
    return;
  }
  if (f.command == swframe::kCmdConfig && sub == swframe::kSubLogout) {
    note("logout");
    c.logged_in = false;
    // The store keeps state by client id, so a logout lets go of it just as reap() does when the
    // connection ends.
    store.drop_client(c.id);
    std::vector<std::uint8_t> out(4, 0);
    swframe::put_be32(out, 0, swframe::kSubLogout);
    reply(c, f, out, 0);
    return;
  }
  if (!c.logged_in) {
    note("not logged in: command " + std::to_string(f.command));
    reply(c, f, {}, kFlagNotLoggedIn);
    return;
  }
  if (f.command == swframe::kCmdSmlGet || f.command == swframe::kCmdSmlSet) {
    sml(c, f, f.command == swframe::kCmdSmlSet);
    return;
  }
  // An exact entry goes before the one for -1. The key is 64 bits wide, so a sub-command of
  // 0xFFFFFFFF stays 4294967295 and is not mistaken for -1.
  auto it = utility.find({f.command, static_cast<std::int64_t>(sub)});
  if (it == utility.end()) it = utility.find({f.command, -1});
  char line[64];
  std::snprintf(line, sizeof line, "utility %u/%u", f.command, sub);
  note(line);
  // Skips the eight characters of "utility ", so the knob is compared with the bare "command/sub"
  // text, such as "5/3".
  if (knobs.unanswered_utility_count > 0 && knobs.unanswered_utility == line + 8) {
    --knobs.unanswered_utility_count;
    note(std::string("no reply to ") + line);
    return;
  }
  if (it == utility.end()) {
    reply(c, f, {}, kFlagUnknownMsg);
    return;
  }
  std::uint16_t flag = 0;
  // The handler returns the payload and may set flag, which goes into the reply's flags field.
  std::vector<std::uint8_t> out = it->second(f.payload, flag);
  reply(c, f, out, flag);
}

// The sequence number appears in the frame's header and again in the text, and the count is shared
// by all clients. The text has the form "tag;7;0;0;0;text", where 7 is that number. Being no
// reply, the frame bypasses the link faults.
void SwitchPeer::State::send_notification(Client& c, const std::string& tag, const std::string& text, int chassis,
                                          int blade, int port, const std::array<std::uint8_t, 3>* from) {
  const std::uint32_t seq = notify_sequence++;
  std::string body =
      tag + ";" + std::to_string(seq) + ";" + std::to_string(chassis) + ";" + std::to_string(blade) + ";" +
      std::to_string(port) + ";" + text;
  emit(c, swframe::build(swframe::kCmdNotify, seq, std::vector<std::uint8_t>(body.begin(), body.end()), 0,
                         from != nullptr ? *from : own_address()),
       false);
}

// A listener whose queue holds one connection nobody takes drops every
// further SYN: the client's connect stays pending (its next SYN comes a
// second later) until the queue has room again.
void SwitchPeer::State::hold_tls_connects(bool held) {
  // The filler's descriptor is itself the record of whether connects are held, so repeated calls
  // with the same wish do nothing.
  if (held == (tls_filler >= 0)) return;
  sockaddr_in own{};
  own.sin_family = AF_INET;
  own.sin_port = htons(kPortTls);
  own.sin_addr.s_addr = htonl(addr);
  if (held) {
    ::listen(tls, 0);
    // Not blocking: the caller holds the peer's lock.
    tls_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A non-blocking connect normally reports EINPROGRESS. After any other error the filler is
    // given up, and the next call of sync_endpoints() tries again.
    if (tls_filler >= 0 && ::connect(tls_filler, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 &&
        errno != EINPROGRESS) {
      ::close(tls_filler);
      tls_filler = -1;
    }
    return;
  }
  // The filler goes unlogged; a client that slipped in is served as ever.
  sockaddr_in filler{};
  // The filler's own port and address are how it is recognised among the connections taken from
  // the queue.
  socklen_t length = sizeof filler;
  ::getsockname(tls_filler, reinterpret_cast<sockaddr*>(&filler), &length);
  // Clients may stand in the queue before the filler. They are taken as usual until the filler
  // turns up or the queue is empty.
  for (;;) {
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const int fd = ::accept4(tls, reinterpret_cast<sockaddr*>(&from), &n, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    if (from.sin_port == filler.sin_port && from.sin_addr.s_addr == filler.sin_addr.s_addr) {
      ::close(fd);
      break;
    }
    take_client(fd, true);
  }
  ::close(tls_filler);
  tls_filler = -1;
  ::listen(tls, 16);
}

void SwitchPeer::State::accept_on(int listener, bool tls) {
  int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  // The client may have gone between the poll and this call; then there is nothing to take.
  if (fd < 0) return;
  take_client(fd, tls);
}

// Takes over the descriptor: on each path it is either closed here or stored with a client, which
// reap() closes later.
void SwitchPeer::State::take_client(int fd, bool tls) {
  // Left out of the log: it is no traffic of this process's tests.
  if (!knobs.any_process && !own_client(fd)) {
    // Reset, not closed: a close from this end would hold the address in
    // TIME_WAIT, where no new switch can bind it.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    return;
  }
  Client c;
  c.id = next_client++;
  c.fd = fd;
  if (tls) {
    if (knobs.tls_never_speaks) {
      // The connection is accepted but gets no TLS session; read_client() then throws away
      // whatever arrives.
      c.mute = true;
    } else {
      c.ssl = SSL_new(tls_ctx);
      if (c.ssl == nullptr || SSL_set_fd(c.ssl, fd) != 1) {
        // SSL_free accepts null and does not close the socket, because SSL_set_fd leaves that to
        // the caller.
        SSL_free(c.ssl);
        ::close(fd);
        return;
      }
      SSL_set_accept_state(c.ssl);
      // The handshake goes on in read_client() as bytes arrive, so a slow client does not hold up
      // the loop.
      c.handshaking = true;
    }
  }
  note(tls ? "connect tls" : "connect tcp");
  const int id = c.id;
  // The local client is moved into the map, so the write below has to use the stored one.
  Client& stored = clients[id];
  stored = std::move(c);
  if (!tls && knobs.send_first) {
    static const std::string hello = "220 not a switch\r\n";
    // Written directly, since this greeting is no frame and must not use up the fault counts of
    // emit().
    write_raw(stored, std::vector<std::uint8_t>(hello.begin(), hello.end()));
  }
}

// Handles one datagram for each call. If more are waiting, the next poll returns at once.
void SwitchPeer::State::read_udp() {
  // Larger than any UDP datagram, so none is cut short.
  std::vector<std::uint8_t> buf(65536);
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n = ::recvfrom(udp, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n <= 0) return;
  buf.resize(static_cast<std::size_t>(n));
  Client* c = nullptr;
  for (auto& [id, cl] : clients) {
    // UDP has no connections, so the sender's address and port make up a client; its login lasts
    // from one datagram to the next.
    if (cl.udp && cl.from.sin_port == from.sin_port && cl.from.sin_addr.s_addr == from.sin_addr.s_addr) c = &cl;
  }
  if (c == nullptr) {
    // A stranger's datagram is dropped unlogged, as its TCP connection is.
    if (!knobs.any_process && !own_socket("/proc/net/udp", from, nullptr, false)) return;
    Client fresh;
    fresh.id = next_client++;
    fresh.fd = udp;
    fresh.udp = true;
    fresh.from = from;
    c = &(clients[fresh.id] = fresh);
  }
  // One frame per datagram.
  Frame f;
  std::size_t skipped = 0;
  swframe::Cut cut = swframe::cut(buf, f, skipped);
  if (cut == swframe::Cut::frame) {
    // Whatever is left in the buffer after this frame is thrown away with it; UDP clients do not
    // use Client::in.
    handle(*c, f);
  } else {
    note("udp: refused datagram");
  }
}

// Called when poll reports anything for a stream client. It finishes the handshake if need be,
// reads all there is, then handles each whole frame in order.
void SwitchPeer::State::read_client(Client& c) {
  // Nothing is answered here, but the bytes are still read, so that the client's hang-up is
  // noticed and poll does not report the same bytes for ever.
  if (c.mute || (knobs.silent && c.handshaking)) {
    char sink[4096];
    ssize_t n = ::recv(c.fd, sink, sizeof sink, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) close_client(c, "by client");
    return;
  }
  if (c.handshaking) {
    int r = SSL_do_handshake(c.ssl);
    if (r == 1) {
      // Goes on to read without returning: the client's first data may already be inside the TLS
      // session, where poll does not see it.
      c.handshaking = false;
      note("tls ready");
    } else {
      int err = SSL_get_error(c.ssl, r);
      if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
        // OpenSSL's error queue belongs to the thread, and all clients share the loop's thread. An
        // error left there could spoil the next SSL_get_error of another client.
        ERR_clear_error();
        close_client(c, "tls handshake failed");
      }
      return;
    }
  }
  std::uint8_t buf[8192];
  // Reads until nothing is left. For TLS this is required, since bytes already decrypted and kept
  // in the session would not wake poll.
  for (;;) {
    ssize_t n;
    if (c.ssl != nullptr) {
      int r = SSL_read(c.ssl, buf, sizeof buf);
      if (r <= 0) {
        int err = SSL_get_error(c.ssl, r);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) break;
        ERR_clear_error();
        close_client(c, "by client");
        return;
      }
      n = r;
    } else {
      n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
      if (n <= 0) {
        close_client(c, "by client");
        return;
      }
    }
    c.in.insert(c.in.end(), buf, buf + n);
  }
  // One read can bring several frames or part of one. The two continue paths rely on cut() having
  // taken the refused bytes off c.in; need_more leaves the rest for the next read.
  for (;;) {
    Frame f;
    std::size_t skipped = 0;
    swframe::Cut cut = swframe::cut(c.in, f, skipped);
    if (skipped > 0) note("skipped " + std::to_string(skipped) + " bytes");
    if (cut == swframe::Cut::need_more) break;
    if (cut == swframe::Cut::bad_header) {
      note("refused frame: bad length");
      continue;
    }
    if (cut == swframe::Cut::bad_checksum) {
      note("refused frame: bad checksum");
      continue;
    }
    handle(c, f);
    // A reply may have ended the connection, and then the frames behind it are not handled.
    if (c.closing) break;
  }
}

void SwitchPeer::State::complete_later(Client& c, const std::string& tag, const std::string& text) {
  complete_later(c, tag, std::vector<std::string>{text});
}

void SwitchPeer::State::complete_later(Client& c, const std::string& tag, const std::vector<std::string>& texts) {
  // At least 1 ms ahead, even when the delay scales to 0. A negative knob counts as 0, because
  // turned into an unsigned value it would be a huge delay.
  const std::uint64_t due = zv::monotonic_ms() + std::max<std::uint64_t>(1, scaled(static_cast<std::uint64_t>(
                                                                             std::max(0, knobs.event_delay_ms))));
  for (int n = 0; n < knobs.unrelated_first; ++n) {
    timed.push_back(Timed{due, c.id, "1_" + hex_upper(profile.wwn), "Online"});
    timed.push_back(Timed{due, c.id, "PING_" + hex_upper(profile.wwn), knobs.ping_state});
  }
  // The awaited texts follow the unrelated ones, 1 ms apart: with a due time of 1100, unrelated
  // ones are due at 1100 and the texts at 1101, 1102 and so on.
  std::uint64_t at = due + 1;
  for (const std::string& text : texts) timed.push_back(Timed{at++, c.id, tag, text});
}

// Does what is due by time: queued notifications, delayed replies, then pings. Both queues are
// read from the front and stop at the first entry not yet due.
void SwitchPeer::State::tick() {
  const std::uint64_t now = zv::monotonic_ms();
  while (!timed.empty() && timed.front().due <= now) {
    Timed t = std::move(timed.front());
    timed.pop_front();
    auto it = clients.find(t.client);
    // A notification for a client that has left or logged out is dropped without a log line.
    if (it != clients.end() && it->second.logged_in) {
      // Entered so that the client's next command for this tag is understood as its
      // acknowledgement.
      unacked.push_back(t.tag);
      send_notification(it->second, t.tag, t.text, 0, 0, 0);
      note("notify " + t.tag);
    }
  }
  while (!delayed.empty() && delayed.front().due <= now) {
    Delayed d = std::move(delayed.front());
    delayed.pop_front();
    auto it = clients.find(d.client);
    if (it != clients.end()) deliver(it->second, d.writes, d.close_after);
  }
  // The silent knob stops the pings; notifications and replies already queued have gone out above.
  if (knobs.silent) return;
  const std::string tag = "PING_" + hex_upper(profile.wwn);
  for (auto& [id, c] : clients) {
    if (c.pings && c.logged_in && now >= c.next_ping) {
      // Counted from now and not from the time missed, so a late pass does not lead to a run of
      // pings to catch up.
      c.next_ping = now + std::max<std::uint64_t>(1, scaled(ping_period_ms));
      // The next time has already moved on, so when pings are released there is no backlog.
      if (knobs.pings_held) continue;
      // A burst of 0 still sends the one regular ping; 3 sends three in a row. The knob is cleared
      // after that, so the burst goes to the first client whose ping is due.
      for (int n = std::max(1, knobs.ping_burst); n > 0; --n) send_notification(c, tag, knobs.ping_state, 0, 0, 0);
      knobs.ping_burst = 0;
      // Switches behind this one ping the same client through it.
      for (auto& r : remotes) {
        // These pings have no timer of their own: they go with this switch's ping, so the client
        // must be registered for that one too.
        if (r->pings.count(c.id) == 0) continue;
        const std::array<std::uint8_t, 3> from{r->profile.domain, 0, 0};
        send_notification(c, "PING_" + hex_upper(r->profile.wwn), knobs.ping_state, 0, 0, 0, &from);
      }
    }
  }
}

// The one place where a client leaves the map while the loop runs. It comes at the end of a pass,
// when no handler holds a reference any more. The TLS session is freed before its socket is
// closed, and the shared UDP socket is left open.
void SwitchPeer::State::reap() {
  for (auto it = clients.begin(); it != clients.end();) {
    Client& c = it->second;
    if (!c.closing) {
      ++it;
      continue;
    }
    store.drop_client(c.id);
    if (c.ssl != nullptr) SSL_free(c.ssl);
    if (!c.udp && c.fd >= 0) ::close(c.fd);
    it = clients.erase(it);
  }
}

void SwitchPeer::State::run() {
  // Writes to a client that went away answer EPIPE here instead of a signal
  // to the whole test process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  // Each pass has two locked parts: one builds the poll list, the other does the work. The lock is
  // free during the poll, which is when the test's calls get in.
  while (!stop.load()) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    int timeout = 200;
    {
      std::lock_guard<std::mutex> lock(mutex);
      sync_endpoints();
      // The first four places are fixed: wake pipe, UDP, TCP and TLS, with clients from the fifth
      // on. A listener that is not in use is entered as -1, which poll ignores, so the places do
      // not shift.
      fds.push_back({wake[0], POLLIN, 0});
      fds.push_back({udp, POLLIN, 0});
      fds.push_back({tcp_listening ? tcp : -1, POLLIN, 0});
      fds.push_back({tls_listening && tls_filler < 0 ? tls : -1, POLLIN, 0});
      for (auto& [id, c] : clients) {
        if (c.udp) continue;
        fds.push_back({c.fd, POLLIN, 0});
        // Grows together with fds, so ids[i] belongs to fds[4 + i].
        ids.push_back(id);
      }
      const std::uint64_t now = zv::monotonic_ms();
      // Sleeps 200 ms at most and less if a reply, a notification or a ping falls due earlier.
      std::uint64_t next = now + 200;
      if (!delayed.empty()) next = std::min(next, delayed.front().due);
      if (!timed.empty()) next = std::min(next, timed.front().due);
      for (auto& [id, c] : clients) {
        if (c.pings) next = std::min(next, c.next_ping);
      }
      timeout = static_cast<int>(next > now ? next - now : 0);
    }
    ::poll(fds.data(), fds.size(), timeout);
    std::lock_guard<std::mutex> lock(mutex);
    if (fds[0].revents != 0) {
      char drain[64];
      // Emptied before the tasks run. Were it the other way round, a wakeup could be swallowed
      // together with its news.
      while (::read(wake[0], drain, sizeof drain) > 0) {
      }
    }
    // Runs with the lock held, so a task must not call a public method that locks.
    for (auto& task : tasks) task();
    tasks.clear();
    if (fds[1].revents != 0) read_udp();
    // The knobs may have changed during the poll, so the listener's state is checked again.
    if (fds[2].revents != 0 && tcp_listening) accept_on(tcp, false);
    if (fds[3].revents != 0 && tls_listening && tls_filler < 0) accept_on(tls, true);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto it = clients.find(ids[i]);
      // Any event counts, not POLLIN alone, because a hang-up or error shows when reading. A
      // client that came in during this pass is not in ids and has its turn in the next.
      if (it != clients.end() && fds[4 + i].revents != 0 && !it->second.closing) read_client(it->second);
    }
    // Before reap(), so a client that a failed write closes here is freed in the same pass.
    tick();
    reap();
  }
}

SwitchPeer::SwitchPeer(SwitchProfile profile, SwitchKnobs knobs, int index) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.profile = std::move(profile);
  s.knobs = std::move(knobs);
  if (index != 0 && (index < 2 || index > 254)) throw std::runtime_error("switch peer: address index out of 2..254");
  // For a given index the range has one value. The search ends as soon as s.index is set.
  for (int n = index != 0 ? index : 2; n <= (index != 0 ? index : 254) && s.index == 0; ++n) {
    // In host order: index 2 gives 0x7F000002, which is 127.0.0.2.
    const std::uint32_t addr = (127u << 24) | static_cast<std::uint32_t>(n);
    int tcp = bind_socket(SOCK_STREAM, addr, kPortManagement);
    if (tcp < 0) continue;
    int udp = bind_socket(SOCK_DGRAM, addr, kPortManagement);
    int tls = bind_socket(SOCK_STREAM, addr, kPortTls);
    // An address is taken with all three sockets or not at all, so no two peers share one.
    if (udp < 0 || tls < 0) {
      ::close(tcp);
      if (udp >= 0) ::close(udp);
      if (tls >= 0) ::close(tls);
      continue;
    }
    s.index = n;
    s.addr = addr;
    s.tcp = tcp;
    s.udp = udp;
    s.tls = tls;
  }
  if (s.index == 0) {
    throw std::runtime_error(index != 0 ? "switch peer: 127.0.0." + std::to_string(index) + " is taken"
                                        : "switch peer: no free loopback address from 127.0.0.2 to 127.0.0.254");
  }
  if (::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("switch peer: pipe failed");
  s.defaults();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sync_endpoints();
  }
  // sync_endpoints() keeps quiet about a failed context, so the result is checked here.
  if (s.tls_ctx == nullptr) throw std::runtime_error("switch peer: no TLS certificate");
  // State lives on the heap behind state_, so the reference stays good; the destructor joins the
  // thread before State goes away.
  s.thread = std::thread([&s] { s.run(); });
}

SwitchPeer::~SwitchPeer() {
  State& s = *state_;
  // The order matters: set the flag, wake the loop so that it sees it without waiting for the poll
  // to time out, and join. After the join no other thread uses the clients, so they are freed
  // without the lock.
  s.stop.store(true);
  s.wakeup();
  if (s.thread.joinable()) s.thread.join();
  for (auto& [id, c] : s.clients) {
    if (c.ssl != nullptr) SSL_free(c.ssl);
    if (!c.udp && c.fd >= 0) ::close(c.fd);
  }
  SSL_CTX_free(s.tls_ctx);
  for (int fd : {s.tcp, s.udp, s.tls, s.tls_filler, s.wake[0], s.wake[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string SwitchPeer::address() const { return state_->address_text(state_->index); }
int SwitchPeer::index() const { return state_->index; }
std::string SwitchPeer::tls_ca_file() const { return swcerts::ca_file(); }
std::string SwitchPeer::other_ca_file() const { return swcerts::other_ca_file(); }

// The change runs with the lock held and must not call this peer's locking methods. The loop is
// woken so that it polls with the new state and new delays.
void SwitchPeer::update_knobs(const std::function<void(SwitchKnobs&)>& change) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    change(state_->knobs);
    // Ports follow at once: the next connect already sees the change.
    state_->sync_endpoints();
  }
  state_->wakeup();
}

// A copy, so later changes do not show in it.
SwitchKnobs SwitchPeer::knobs() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->knobs;
}

void SwitchPeer::set_attribute(const std::string& path, const std::string& value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->store.set(path, value);
}

void SwitchPeer::set_attribute_error(const std::string& path, int sml_error) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->store.set_error(path, sml_error);
}

std::optional<std::string> SwitchPeer::attribute(const std::string& path) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->store.value(path);
}

void SwitchPeer::set_first_next_list(const std::string& first_path, const std::string& next_prefix,
                                     const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->store.first_next(first_path, next_prefix, names);
}

void SwitchPeer::set_paged_list(const std::string& path, const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->store.paged(path, names);
}

// Answers member lists in pages. The path after the base is a count, optionally followed by "."
// and the entry after which the page goes on.
void SwitchPeer::set_zone_members(const std::string& zone, bool active, const std::vector<std::string>& entries) {
  const std::string base = std::string("Oper.Zoning.") + (active ? "ActiveZone." : "Zone.") + zone + ".ZoneMemberList.";
  std::lock_guard<std::mutex> lock(state_->mutex);
  // The resolver is called long after this method has returned, so it holds its own copies of base
  // and entries.
  state_->store.resolver(base, [base, entries](const std::string& path, int& error) -> std::optional<std::string> {
    const std::string rest = path.substr(base.size());
    const std::size_t dot = rest.find('.');
    const std::size_t count = std::strtoul(rest.substr(0, dot).c_str(), nullptr, 10);
    std::size_t start = 0;
    if (dot != std::string::npos) {
      // A page goes on after the entry named without its first two characters.
      const std::string after = rest.substr(dot + 1);
      auto it = std::find_if(entries.begin(), entries.end(),
                             [&](const std::string& e) { return e.size() > 2 && e.compare(2, std::string::npos, after) == 0; });
      if (it == entries.end()) {
        // An entry to go on from that is not in the list ends in an error and no value, so it
        // cannot pass for an empty last page.
        error = 4;
        return std::nullopt;
      }
      start = static_cast<std::size_t>(it - entries.begin()) + 1;
    }
    std::string page;
    // With entries "02a", "02b" and "02c", the path end "2" gives "02a,02b" and "2.b" gives "02c".
    // Going on after the last entry gives an empty page, which is how the list ends.
    for (std::size_t i = start; i < entries.size() && i < start + count; ++i) page += (page.empty() ? "" : ",") + entries[i];
    return page;
  });
}

// The resolver is used while the lock is held, so it must not call this peer's locking methods;
// the same goes for the handlers of on_sml_set() and on_utility().
void SwitchPeer::on_sml_get(const std::string& prefix, SmlResolver resolver) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->store.resolver(prefix, std::move(resolver));
}

void SwitchPeer::hold_port_tests(bool held) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  *state_->um_tests_held = held;
}

// A copy taken under the lock, as a handler on the loop thread may still be adding to the
// original.
std::vector<std::uint8_t> SwitchPeer::code_loaded() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return *state_->code_load;
}

void SwitchPeer::on_sml_set(const std::string& prefix, std::function<int(const std::string& command)> handler) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->store.set_handler(prefix, std::move(handler));
}

// The remote gets its domain and the target's own attributes and lists, but none of what
// defaults() sets up. An attribute a test wants to read from it has to be in the profile.
void SwitchPeer::add_inband(const SwitchProfile& target) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto r = std::make_unique<State::Remote>();
  r->profile = target;
  r->store.set("Oper.Switch.DomainID", std::to_string(target.domain));
  for (const auto& [path, value] : target.attributes) r->store.set(path, value);
  for (const auto& [first, list] : target.first_next_lists) r->store.first_next(first, list.first, list.second);
  state_->remotes.push_back(std::move(r));
}

void SwitchPeer::set_um_zoning(const UmZoning& db) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->um_zoning->db = db;
  state_->um_zoning->commit();
}

UmZoning SwitchPeer::um_zoning() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->um_zoning->db;
}

void SwitchPeer::on_utility(std::uint16_t command, std::int64_t sub_command, UtilityHandler handler) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Replaces a handler already there for the same pair, including one from defaults(). A
  // sub-command of -1 serves those without an entry of their own.
  state_->utility[{command, sub_command}] = std::move(handler);
}

void SwitchPeer::notify(int code, const std::string& text, int chassis, int blade, int port) {
  // The tag is the code, an underscore and the switch's name in hex, the same form that sml() uses
  // for completions.
  notify_tag(std::to_string(code) + "_" + hex_upper(state_->profile.wwn), text, chassis, blade, port);
}

// Hands the sending to the loop thread and returns at once. A test that needs to know when it has
// happened can wait for the "notify" log line.
void SwitchPeer::notify_tag(const std::string& tag, const std::string& text, int chassis, int blade, int port) {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The arguments are copied, since they may be gone when the task runs. The clients are looked
    // up at that time, so one that logs in before then is included.
    s.tasks.push_back([&s, tag, text, chassis, blade, port] {
      for (auto& [id, c] : s.clients) {
        if (!c.logged_in) continue;
        s.unacked.push_back(tag);
        s.send_notification(c, tag, text, chassis, blade, port);
      }
      // Logged once for the whole round, even if no client was logged in.
      s.note("notify " + tag);
    });
  }
  s.wakeup();
}

std::vector<std::string> SwitchPeer::log() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->log;
}

std::vector<std::string> SwitchPeer::sml_log() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::vector<std::string> out;
  for (const std::string& e : state_->log) {
    // Entries of switches behind this one start with "inband" and are left out, as are logins,
    // faults and the like.
    if (e.rfind("get ", 0) == 0 || e.rfind("set ", 0) == 0) out.push_back(e);
  }
  return out;
}

void SwitchPeer::clear_log() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // A later wait_for() then sees just what is logged from here on.
  state_->log.clear();
}

// Looks through the log first, so a line that is already there returns at once. While it waits the
// lock is released, and the loop can go on and log. The timeout is in real milliseconds, without
// the sleep scale.
bool SwitchPeer::wait_for(const std::string& text, int timeout_ms, bool prefix) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  auto seen = [&] {
    for (const std::string& e : state_->log) {
      if (e == text || (prefix && e.rfind(text, 0) == 0)) return true;
    }
    return false;
  };
  return state_->logged.wait_for(lock, std::chrono::milliseconds(timeout_ms), seen);
}

bool SwitchPeer::pings_on() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (const auto& [id, c] : state_->clients) {
    if (c.pings) return true;
  }
  return false;
}

int SwitchPeer::logged_in_sessions() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  int n = 0;
  // Counts connections and UDP senders logged in to this switch itself, not logins to the switches
  // behind it.
  for (const auto& [id, c] : state_->clients) n += c.logged_in ? 1 : 0;
  return n;
}

}  // namespace zvsim
