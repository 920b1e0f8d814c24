#pragma once
// A simulated Fibre Channel switch on a loopback address of its own, for the
// switch library's tests and the demo.
//
// The peer binds 127.0.0.N (the first N from 2 to 254 whose TCP port 5000 is
// free, so parallel tests never meet) and serves the switch's management
// endpoints there: TCP 5000, the UDP 5000 probe (and whole sessions over
// datagrams, one frame per datagram) and TLS 5002 with a certificate for its
// address made at start (tls_ca_file() is what a client trusts, e.g. through
// SSL_CERT_FILE). It speaks framed utility messages (16-byte big-endian
// header with 0x1100, payload padded to 4, byte-sum trailer; replies echo the
// command and sequence number): login (command 0x30, 0x502), logout (0x503),
// identification (command 7, the 88-byte version record of the profile),
// SML gets and sets (0x400, 0x401; responses "value#hex" joined by ";", a
// value holding ";" or "#" between section signs) and notifications (0x402).
//
// What a test can rely on:
// - log(): every login, SML get and set, utility request, acknowledgement,
//   registration and refused frame, in the order the peer saw them (e.g.
//   "get Oper.Switch.Nop", "set Cmd.Switch.ReqAdmin", "login admin ok").
//   wait_for() waits for an entry with a bound, so no test sleeps.
// - The SML store: path -> value or SML error number, with the paging
//   helpers the library walks (First/Next lists and ".20" pages), the
//   administrative session (ReqAdmin, RelAdmin, CancelAdmin) and the
//   configuration edit (EditConfig, SaveConfig, ActConfig, CancelConfig).
//   Config sets outside an edit answer SML error 30, Oper sets error 8, an
//   edit without the administrative session error 1, an unknown path error 4.
// - on_utility(): handlers by command and sub-command for the utility
//   messages later features serve; an unhandled command answers flag 0x0100.
// - Knobs (update_knobs, any time while running): the faults a real link
//   shows, from a slow or silent switch to broken frames and certificates.
//
// The peer keeps its own byte offsets; it never includes the library's
// headers, so a wrong layout in either shows as a failing test.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zvsim {

// The fabric as the older platform's topology and name-server replies
// report it.
struct UmLsdbLink {
  std::uint8_t neighbor = 0;
  std::uint8_t local_port = 0;
  std::uint8_t remote_port = 0;
  std::uint16_t cost = 1;
  bool operator==(const UmLsdbLink&) const = default;
};
struct UmLsdbDomain {
  std::array<std::uint8_t, 8> wwn{};
  std::uint8_t domain = 0;
  std::uint8_t hops = 1;  // 255: unreachable
  std::uint16_t age = 0;
  std::vector<UmLsdbLink> links;
  bool operator==(const UmLsdbDomain&) const = default;
};
struct UmNsEntry {
  std::uint8_t port_type = 2;
  std::uint32_t address = 0;  // 24-bit Fibre Channel address
  std::array<std::uint8_t, 8> port_name{};
  std::array<std::uint8_t, 8> node_name{};
  std::string sym_port;
  std::string sym_node;
  std::array<std::uint32_t, 4> ip{};
  std::uint32_t class_of_service = 8;
  std::array<std::uint8_t, 32> fc4{};
  bool operator==(const UmNsEntry&) const = default;
};

// What identification and the feature query report.
struct SwitchProfile {
  std::uint32_t chassis_type = 8;  // an SML platform
  std::uint32_t flash_revision = 0x07000000;
  std::uint32_t chassis_number = 1;
  std::uint32_t module_addr = 0x00010000;
  std::array<std::uint8_t, 8> wwn{0x10, 0x00, 0x00, 0xC0, 0xDD, 0x00, 0x00, 0x01};
  std::uint8_t domain = 1;
  std::string asic_type = "Wendal";
  std::string user = "admin";
  std::string password = "password";
  // The hardware as identification and the utility-message reads report it.
  std::array<std::uint8_t, 6> mac{0x00, 0xC0, 0xDD, 0x00, 0x00, 0x01};
  std::uint32_t prom_sw_version = 0x0203;
  std::uint32_t prom_hw_version = 0x1a2;
  std::uint8_t ports = 16;
  // The port count the older platform's switch configuration body claims
  // (none: ports), for a switch whose two counts disagree.
  std::optional<std::uint8_t> um_config_ports;
  std::uint8_t um_model = 2;       // chassis model byte
  std::uint8_t um_oper_mode = 1;   // operational chassis mode (1 online .. 4 downed)
  std::uint8_t um_admin_mode = 1;  // administrative chassis mode
  std::uint8_t um_asics = 4;
  std::uint32_t resets = 3;             // switch resets both protocols report
  std::uint32_t um_rate_interval = 5;   // seconds over which the older platform computes rates
  // Port counters of the older platform fixed by their index in the reply
  // (0 frames in .. 37); the others read (port byte << 32) | (index + 1).
  std::map<int, std::uint64_t> um_port_counters;
  // Media codes of the older platform's ports (7 none).
  std::vector<std::uint8_t> um_media{1, 1, 7, 1};
  // The older platform's sensor table: (type, status byte) per entry, 12 at
  // most (types 0-1 power supplies, 2-4 fans); the count it claims (-1: the
  // entries given); the three temperatures in degrees Fahrenheit.
  std::vector<std::pair<std::uint16_t, std::uint8_t>> um_sensors{{0, 1}, {3, 1}, {7, 1}};
  int um_num_sensors = -1;
  // Raw port types of the older platform (6 donor; ports not given 1) and
  // the ports whose link is down.
  std::vector<std::uint8_t> um_port_types;
  std::set<int> um_links_down;
  std::array<std::uint32_t, 3> um_temps{0, 212, 0};
  std::uint8_t um_heat_status = 0;  // board heat of the chassis information (0 normal .. 2 overheating)
  bool um_principal = true;        // the topology names this switch principal
  // The older platform's fabric: the link-state database its topology
  // replies carry (domains per reply, 0: as many as fit), the chassis
  // routes every port's steering reply holds (chassis index -> out port),
  // the entries of its own name server (request code 2) and those the
  // fabric adds (code 28 walks both, own first).
  std::vector<UmLsdbDomain> um_lsdb;
  int um_lsdb_per_reply = 0;
  std::map<int, int> um_steering;
  std::vector<UmNsEntry> um_name_server;
  std::vector<UmNsEntry> um_fabric_name_server;
  // Accounts: "name:password:level" on the older platform (level 3 is
  // super user); on SML switches "name:password:admin" with admin True or
  // False, and the logged-in "user@host" entries.
  std::vector<std::string> accounts{"admin:password:3", "oper:operpass:1"};
  std::vector<std::string> logged_in{"admin@127.0.0.1", "oper@10.1.2.3"};
  // Attribute values beyond the defaults (feature items, names, ...); the
  // switch's own attributes (model, versions, counts, fail-over state) have
  // defaults that follow the profile's revision and WWN.
  std::map<std::string, std::string> attributes;
  // First/Next lists as set_first_next_list makes them, keyed by the first
  // path: (next prefix, names); in-band switches have no other way to get one.
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> first_next_lists;

  // The profiles of the demo fabric by name ("sml", "torvik", "unsupported");
  // nullopt for an unknown name.
  static std::optional<SwitchProfile> named(const std::string& name);
  bool operator==(const SwitchProfile&) const = default;
};

// The zoning database of an older-platform switch as its zoning
// sub-commands of command 48 see it. Zones exist through the zonesets that
// hold them; a zone's members are shared by every zoneset holding it. Changes
// to the active zoneset's zones and members are staged: commit (807) makes
// them the running configuration, discard (810) restores the last one.
struct UmZoning {
  // A member as it travels: type at 0, identifier at 4 to 11.
  using Member = std::array<std::uint8_t, 12>;
  struct Zoneset {
    std::string name;
    std::vector<std::string> zones;
  };
  std::vector<Zoneset> zonesets;
  std::map<std::string, std::vector<Member>> members;  // by zone name
  std::string active;                                  // "" when none

  static Member port_name(std::uint64_t wwn);
  static Member domain_port(std::uint8_t domain, std::uint16_t port);
  static Member port_address(std::uint32_t address);
};

// Faults and behaviours a test switches on; counters count down as the peer
// uses them.
struct SwitchKnobs {
  std::uint32_t reply_delay_ms = 0;  // scaled by ZV_SLEEP_SCALE
  int drop_replies = 0;              // the next N replies are never sent
  int bad_checksum = 0;              // the next N replies carry a wrong trailer
  int truncated = 0;                 // the next N replies stop halfway
  int oversize_length = 0;           // the next N replies claim a length above 1470
  int zero_length = 0;               // the next N replies claim length 0
  int garbage_before = 0;            // the next N replies follow a few stray bytes
  int split_writes = 0;              // the next N replies go out in two writes
  int split_three = 0;               // the next N replies go out in three writes
  std::size_t flood_before = 0;      // bytes that hold no frame before the next reply
  int coalesce = 0;                  // the next N pairs of replies go out in one write
  int hang_up_after = -1;            // close a connection after this many replies
  bool hang_up_mid_frame = false;    // ... halfway through the next one instead
  bool refuse_tcp = false;           // TCP 5000 refuses connections
  bool send_first = false;           // speak before the client does (not a switch)
  bool silent = false;               // accept and read, never answer, on every port
  bool udp_only = false;             // TCP 5000 and TLS 5002 refuse connections
  bool tls_never_speaks = false;     // TLS 5002 accepts and stays silent
  bool tls_connect_held = false;     // TLS 5002 completes no connect until cleared (its queue is full)
  bool cert_other_ca = false;        // the TLS certificate comes from another CA
  bool cert_other_address = false;   // the TLS certificate names another address
  int session_limit = 0;             // the next K logins answer flag 0x0500
  int unable_to_open = 0;            // the next K logins answer flag 0x1100 ...
  std::uint8_t unable_reason = 0;    // ... with this reason byte at offset 21
  int admin_held = 0;                // the next K ReqAdmin answer SML error 21
  bool routing_error = false;        // every request answers 0x0C00 once
  int error_flag_count = 0;          // the next N requests answer ...
  std::uint16_t error_flag = 0;      // ... with this header flag
  // With a command set, only its requests (of this sub-command unless -1)
  // count: the link's keep-alives and a session opened again come at any time.
  std::uint16_t error_flag_command = 0;
  std::int64_t error_flag_sub = -1;
  std::string ping_state = "None";   // text of the ping notifications
  int ping_burst = 0;                // the next ping goes out this many times at once
  bool pings_held = false;           // no pings until the next login (the client's session times out)
  bool any_process = false;          // clients of other processes are answered too (else only this
                                     // process's: tests share the loopback addresses)
  int act_config_silent = 0;         // the next N frames setting Cmd.Switch.ActConfig get no reply
  std::string unanswered_set;        // the next unanswered_count frames setting a command that
  int unanswered_count = 0;          // starts with this text get no reply (the command is carried out)
  std::string unanswered_utility;    // the next unanswered_utility_count utility requests logged as
  int unanswered_utility_count = 0;  // "utility <this>" ("48/91") get no reply (and are not carried out)
  int sml_empty_element = 0;         // the next N SML replies of several items leave their second empty
  // Switch operations: the support dump's completion (notification 54 with
  // this text, event_delay_ms after the command), unrelated notifications (a
  // port state change and a ping) before every awaited one, and a hot start
  // that drops the link instead of answering.
  std::string support_text = "Passed";
  int event_delay_ms = 2000;
  int unrelated_first = 0;
  bool hot_start_drops_link = false;
  bool hot_start_restarts = false;   // ... and takes no connection until refuse_tcp is cleared
  std::string unpack_text = "Passed";  // the outcome DOWNLOADCOMPLETE_<WWN> reports
  std::string loopback_text = "Passed";  // the outcome LOOPBACKDONE_<WWN> reports
                                     // (the activation still takes effect)
  bool move_on_address_change = false;  // activating a new System address leaves this one: the
                                        // link drops, nothing answers here afterwards
  bool um_list_never_ends = false;   // account lists of the older platform never set endOfData
  bool sml_lists_repeat = false;     // SML lists never end: the account and logged-in lists and every
                                     // First/Next list give their first name after the last, a paged
                                     // list its first page past its end
  int um_logins_this_msg = 0;        // above 0: the count every account list reply claims
  int um_add_fails = 0;              // the next N account adds answer status 1 (after a remove too)
  // Zoning lists of the older platform (zonesets, zones, members):
  bool um_zoning_never_ends = false;     // no batch sets endOfData; past the end the list starts over
  int um_zoning_count_over = 0;          // above 0: the count every list batch claims
  int um_zoning_name_length = 0;         // above 0: the length byte of every name sent
  std::uint8_t um_zoning_status = 0;     // the status every zoning reply carries (0: the model's own)
  // The older platform's fabric reads:
  int um_incarnation_changes = 0;  // the next N topology replies after a pass's first carry a new incarnation
  bool um_lsdb_cut_mid_record = false;  // the last topology reply's length ends inside its last record
  bool um_ns_repeat = false;       // past its last entry the name server starts over instead of ending
  std::uint8_t um_ns_reject = 0;   // nonzero: every name-server request is rejected with this explanation
  bool um_ns_long_names = false;   // name-server replies claim 255 bytes for every symbolic name
  // Probes of SML switches, answered by notification after event_delay_ms:
  // the ping's answers (58; empty: "Passed,<100 n>,<n>" for each of the n
  // requested), the trace route's completion (59) and the IP ping's count (65).
  std::vector<std::string> fcping_answers;
  std::string trace_text = "0";
  std::string ip_ping_text = "3";
};

class SwitchPeer {
 public:
  // Answers the request frame's payload (the bytes between header and
  // trailer) with a reply payload; set flag for a header error flag.
  using UtilityHandler = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& payload,
                                                                 std::uint16_t& flag)>;
  // Answers an SML get for a path the store does not hold: the value, or
  // nullopt with error set to the SML error number.
  using SmlResolver = std::function<std::optional<std::string>(const std::string& path, int& error)>;

  // index 0 takes the first free 127.0.0.N; 2 to 254 asks for that one
  // (std::runtime_error when it is taken).
  explicit SwitchPeer(SwitchProfile profile = {}, SwitchKnobs knobs = {}, int index = 0);
  ~SwitchPeer();
  SwitchPeer(const SwitchPeer&) = delete;
  SwitchPeer& operator=(const SwitchPeer&) = delete;

  // "127.0.0.N" and N.
  std::string address() const;
  int index() const;
  // The CA certificate a client trusts (PEM), made in the test's system root.
  std::string tls_ca_file() const;
  // A CA certificate that signed nothing of this peer.
  std::string other_ca_file() const;

  void update_knobs(const std::function<void(SwitchKnobs&)>& change);
  SwitchKnobs knobs() const;

  // The store.
  void set_attribute(const std::string& path, const std::string& value);
  void set_attribute_error(const std::string& path, int sml_error);
  std::optional<std::string> attribute(const std::string& path) const;
  // First/Next list: first_path answers the first name, next_prefix + "." +
  // name the one after it, SML error 24 past the end.
  void set_first_next_list(const std::string& first_path, const std::string& next_prefix,
                           const std::vector<std::string>& names);
  // Paged list: path + ".<n>" answers the first n names joined by ",",
  // path + ".<n>.<name>" the n after that name, "" past the end.
  void set_paged_list(const std::string& path, const std::vector<std::string>& names);
  // Members of a zone (configured, or of the active zoneset) in the member
  // texts given: "Oper.Zoning.[Active]Zone.<zone>.ZoneMemberList.<n>" answers
  // the first n joined by ",", "...<n>.<entry>" the n after the entry named
  // without its first two characters, "" past the end.
  void set_zone_members(const std::string& zone, bool active, const std::vector<std::string>& entries);
  void on_sml_get(const std::string& prefix, SmlResolver resolver);
  // A set command (path prefix) the store does not know: the handler answers
  // the SML error number (0 accepts).
  void on_sml_set(const std::string& prefix, std::function<int(const std::string& command)> handler);
  // The image assembled from the last code load (command 14).
  std::vector<std::uint8_t> code_loaded() const;
  // Older platform: running port tests stop counting loops (they have ended).
  void hold_port_tests(bool held);

  // A switch of the fabric behind this one: requests of a logged-in client
  // whose destination address carries its domain are answered as that
  // switch (its identification, login and attribute store; its sets of
  // Cmd.Switch and Notify texts are taken), logged as "inband <domain> ...".
  void add_inband(const SwitchProfile& target);

  // The zoning database of the older platform: replaced, and read back
  // (the configured state, staged changes included).
  void set_um_zoning(const UmZoning& db);
  UmZoning um_zoning() const;

  // Utility messages: command, and for commands that carry one (48, 49, 51)
  // the 32-bit sub-command at offset 16; -1 matches any sub-command.
  void on_utility(std::uint16_t command, std::int64_t sub_command, UtilityHandler handler);

  // Sends 0x402 "tag;seq;chassis;blade;port;text" to every logged-in client;
  // the tag of a code is "<code>_<WWN>".
  void notify(int code, const std::string& text, int chassis = 0, int blade = 0, int port = 0);
  void notify_tag(const std::string& tag, const std::string& text, int chassis = 0, int blade = 0, int port = 0);

  std::vector<std::string> log() const;
  // Only the "get ..." and "set ..." entries.
  std::vector<std::string> sml_log() const;
  void clear_log();
  // Waits (bounded, real time) until an entry equal to text, or beginning
  // with it when prefix is set, is in the log; true when it came.
  bool wait_for(const std::string& text, int timeout_ms = 5000, bool prefix = false) const;
  // Whether the peer currently sends ping notifications.
  bool pings_on() const;
  int logged_in_sessions() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace zvsim
