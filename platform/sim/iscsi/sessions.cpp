// The simulated iSCSI firmware's sessions, targets and blocks: RAM
// device-database entries, logout and forced logout, SCSI commands to the
// LUNs behind a port, and the blocks read whole (ACB, RAM init-firmware
// block, firmware defaults). State lives in "iscsi_sessions".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "json_state.h"
#include "zv/bytes.h"
#include "zvsim/host.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"
#include "zvsim/state.h"
#include "portal.h"
#include "state_util.h"
#include "running_block.h"
#include "iscsi_stats_internal.h"

namespace zvsim {
namespace sessions_detail {

using json = nlohmann::json;

// Answered when the port has nothing behind a request it knows: no core dump set, no ACB served,
// no crash record. A request number the dispatcher does not handle gives nullopt instead.
constexpr std::uint32_t kBadSubCode = 12;
// The buffer is missing or shorter than the fixed size of the request. request() checks this ahead
// of reading or writing the buffer.
constexpr std::uint32_t kBufferTooSmall = 3;
// What ild_scsi returns whenever sense is present, whether a refusal or a sense set for the port.
// The driver road in request() tells the two apart: kScsiError for a refusal, 0 for a port-wide
// sense.
constexpr std::uint32_t kCheckCondition = 0x20000040;
// The driver's SCSI-error status; the driver adds the check-condition detail.
constexpr std::uint32_t kScsiError = 15;
// A command the transport lost (neither answered nor refused by the target).
constexpr std::uint32_t kTransportFailed = 9;
// Length of a SCSI request ahead of its data. The CDB lies at 18 and the sense at 50 with room for
// 256 bytes, so 50 + 256 = 306 is where the data begin, written data and data-in alike.
constexpr std::size_t kHead = 306;
constexpr std::size_t kEchoBuffer = 64;
// The SCSI commands seen, a log of their own: kept in the state they made
// every later command rewrite all earlier ones.
constexpr const char* kScsiLog = "iscsi_scsi";
// Likewise the mailbox commands and loopback tests seen.
constexpr const char* kMailboxLog = "iscsi_mailbox";
constexpr const char* kLoopbackLog = "iscsi_loopback";

// State is JSON, so blocks are kept as hex text; from_hex below turns it back into bytes.
std::string to_hex(const std::uint8_t* p, std::size_t n) { return detail::hex_text(p, n); }
std::vector<std::uint8_t> from_hex(const std::string& s) { return detail::hex_bytes(s); }

// Gives the port's object for writing and creates an empty one when the function is not in the
// state yet. The reference points into `st`, so it must not outlive it. Code that just looks can
// use port_view, which adds nothing.
json& port(detail::JsonState& st, const std::string& function) {
  json& p = st.data()[function];
  if (!p.is_object()) p = json::object();
  return p;
}

// The stored entry of an index, or null.
const json* entry_of(const json& p, std::uint32_t index) {
  // Looked up with find because operator[] on a const object needs the key to be there.
  auto it = p.find("entries");
  if (it == p.end()) return nullptr;
  auto e = it->find(std::to_string(index));
  // Having the key is not enough. Lookups through operator[], as in ram_record and ild_delete_ddb,
  // leave a null under an index that was not written, and that null must read as no entry.
  return e != it->end() && e->is_object() ? &*e : nullptr;
}

// The port's state to read only, without copying the state.
const json& port_view(const detail::JsonState& st, const std::string& function) {
  // Static so that the reference returned for an unknown port stays valid after the call.
  static const json none = json::object();
  auto it = st.view().find(function);
  return it != st.view().end() && it->is_object() ? *it : none;
}

// A key that is missing or not a string reads as no bytes. default_entry and isns_record take an
// empty result as "nothing stored" and fall back to their own answer.
std::vector<std::uint8_t> bytes_of(const json& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && it->is_string() ? from_hex(it->get<std::string>()) : std::vector<std::uint8_t>();
}

// One read of an entry: a logout still under way counts down.
std::uint32_t read_state(json& p, std::uint32_t index) {
  // Reading has a side effect: it moves a pending login and a pending logout on by one step, so
  // the caller has to save the state afterwards or the step is lost. An unknown index answers 0.
  auto it = p.find("entries");
  if (it == p.end() || !it->contains(std::to_string(index))) return 0;
  json& e = (*it)[std::to_string(index)];
  if (!e.is_object()) return 0;
  std::uint32_t state = e.value("state", 0u);
  // With login_in at 2, two reads still answer 1 while it drops to 1 and then 0; the third read
  // finds 0, answers 2 and removes the counter. kForever is left alone, so that login stays
  // pending.
  if (state == 1 && e.contains("login_in")) {  // a session logging in
    const std::uint32_t in = e["login_in"].get<std::uint32_t>();
    if (in == 0) {
      state = 2;
      e["state"] = 2;
      e.erase("login_in");
    } else if (in != IscsiSessions::kForever) {
      e["login_in"] = in - 1;
    }
  }
  // A logout counts the same way: with left at 1 the next read still answers the old state and the
  // one after it answers 0. This runs after the login step, so when both end in one read the
  // session reads as gone.
  if (e.contains("left")) {
    const std::uint32_t left = e["left"].get<std::uint32_t>();
    if (left != IscsiSessions::kForever) {
      if (left == 0) {
        state = 0;
        e["state"] = 0;
        e.erase("left");
      } else {
        e["left"] = left - 1;
      }
    }
  }
  return state;
}

// Counts the entries in use and finds the lowest used index above `index`; 0xFFFF means there is
// none. With entries 1, 4 and 9 in use, index 4 gives valid 3 and next 9, while index 9 gives
// valid 3 and next 0xFFFF.
void counts(const json& p, std::uint32_t index, std::uint32_t* valid, std::uint32_t* next) {
  *valid = 0;
  *next = 0xFFFF;
  auto it = p.find("entries");
  if (it == p.end()) return;
  for (const auto& item : it->items()) {
    // Null placeholders and entries in state 0 count as free.
    if (!item.value().is_object() || item.value().value("state", 0u) == 0) continue;
    ++*valid;
    // Keys are index numbers as text and iterate in text order, "10" before "9", so the first
    // match need not be the nearest; the comparison below keeps the smallest.
    const std::uint32_t i = static_cast<std::uint32_t>(std::stoul(item.key()));
    if (i > index && i < *next) *next = i;
  }
}

// The request is logged before its entry is looked up, so a logout of an index that holds nothing
// still shows in logouts().
void logout(json& p, const std::uint8_t* req) {
  p["logouts"].push_back(to_hex(req, 12));
  std::uint16_t tid = 0;
  zv::read_u16_le(std::span<const std::uint8_t>(req, 12), 0, tid);
  auto it = p.find("entries");
  if (it == p.end() || !it->contains(std::to_string(tid))) return;
  json& e = (*it)[std::to_string(tid)];
  if (!e.is_object()) return;
  // Without a lag the session ends here. With one, the entry keeps its state and read_state ends
  // it after that many further reads; a lag of kForever leaves it logged in for good.
  const std::uint32_t lag = p.value("lag", 0u);
  if (lag == 0) {
    e["state"] = 0;
  } else {
    e["left"] = lag;
  }
}

// A described target behind the port (by its number), or null.
const json* target_of(const json& p, std::uint16_t target) {
  // A target counts as described once a setter has created its object under "targets"; scsi_data
  // and refusal both decide on this.
  auto t = p.find("targets");
  if (t == p.end()) return nullptr;
  auto it = t->find(std::to_string(target));
  return it != t->end() && it->is_object() ? &*it : nullptr;
}

// The target must have its "luns" list, which set_target_luns writes, since operator[] on a const
// object requires the key.
bool listed(const json& t, std::uint16_t lun) {
  for (const json& l : t["luns"])
    if (l.get<std::uint32_t>() == lun) return true;
  return false;
}

// The data-in answer of a command to a LUN; false for a command the targets
// do not answer. A described target answers REPORT LUNS, INQUIRY (a LUN
// not in its list answers "no device", 0x7F) and READ CAPACITY(10).
bool scsi_data(const json& p, const std::uint8_t* head, std::vector<std::uint8_t>* data) {
  // Within the head the target number is at 2, the LUN at 4 and the CDB at 18.
  const std::uint8_t* cdb = head + 18;
  {
    // A session to a described portal's target: its LUNs answer.
    std::uint16_t target = 0;
    zv::read_u16_le(std::span<const std::uint8_t>(head, 6), 2, target);
    // A described target takes precedence. For other numbers the entry stored under the target's
    // index goes to the portal, and when that does not answer the command the general answers
    // below get their turn.
    if (target_of(p, target) == nullptr)
      if (const json* e = entry_of(p, target)) {
        const std::vector<std::uint8_t> entry = from_hex(e->value("hex", std::string()));
        if (portal::scsi(entry.data(), entry.size(), head, data)) return true;
      }
  }
  // READ CAPACITY(16) is service action 0x10 of opcode 0x9E, held in the low five bits of CDB byte
  // 1. It is answered ahead of the described-target check, so a port's capacity applies to targets
  // nobody described as well.
  if (cdb[0] == 0x9E && (cdb[1] & 0x1F) == 0x10) {
    // The last block's address, not the block count: the default 0x1FFFFF with 512-byte blocks
    // makes 0x200000 blocks, which is 1 GiB.
    const std::uint64_t last = p.value("last_lba", std::uint64_t{0x1FFFFF});
    const std::uint32_t block = p.value("block_length", 512u);
    data->assign(32, 0);
    zv::write_be<std::uint64_t>(*data, 0, last);
    zv::write_be<std::uint32_t>(*data, 8, block);
    return true;
  }
  std::uint16_t target = 0, lun = 0;
  zv::read_u16_le(std::span<const std::uint8_t>(head, 6), 2, target);
  zv::read_u16_le(std::span<const std::uint8_t>(head, 6), 4, lun);
  // From here on a target must be described. For others the function returns false with no data,
  // which scsi() still completes as good.
  const json* t = target_of(p, target);
  if (t == nullptr) return false;
  // REPORT LUNS: the length field counts the 8-byte entries but not the 8-byte header before them.
  // Three LUNs give 32 bytes of answer and a length of 24.
  if (cdb[0] == 0xA0) {
    const std::size_t n = (*t)["luns"].size();
    data->assign(8 + 8 * n, 0);
    zv::write_be<std::uint32_t>(*data, 0, static_cast<std::uint32_t>(8 * n));
    // Each entry's first two bytes: the LUN with its address-method bits.
    for (std::size_t i = 0; i < n; ++i)
      zv::write_be<std::uint16_t>(*data, 8 + 8 * i, static_cast<std::uint16_t>((*t)["luns"][i].get<std::uint32_t>()));
    return true;
  }
  // Has to come before the plain INQUIRY below, which would match the same opcode.
  if (cdb[0] == 0x12 && (cdb[1] & 0x01) != 0 && cdb[2] == 0x83) {
    // The device-identification page: one designator (refused without one).
    const std::vector<std::uint8_t> id = from_hex(t->value("vpd83", std::string()));
    // Four bytes of page header and four of designator header precede the identifier, and the page
    // length leaves out the page header. A 16-byte identifier gives 24 bytes in all and a page
    // length of 20.
    data->assign(8 + id.size(), 0);
    (*data)[1] = 0x83;
    zv::write_be<std::uint16_t>(*data, 2, static_cast<std::uint16_t>(4 + id.size()));
    (*data)[4] = 0x01;
    (*data)[5] = 0x03;
    (*data)[7] = static_cast<std::uint8_t>(id.size());
    std::copy(id.begin(), id.end(), data->begin() + 8);
    return true;
  }
  // The 36-byte standard answer; vital-product requests for pages other than 0x83 get it too.
  if (cdb[0] == 0x12) {
    data->assign(36, 0);
    (*data)[0] = listed(*t, lun) ? 0x00 : 0x7F;
    auto x = t->find("inquiry_text");
    if (x != t->end()) {
      // Vendor, product and revision, blank-padded as a device answers them.
      const std::array<std::pair<const char*, std::size_t>, 3> fields = {{{"vendor", 8}, {"product", 16}, {"revision", 4}}};
      // The three fields fill the rest of the answer exactly: vendor at 8, product at 16, revision
      // at 32, ending at 36.
      std::size_t at = 8;
      for (const auto& [key, width] : fields) {
        std::string v = x->value(key, std::string());
        // Resizing pads a short text with blanks and cuts a long one, so no field can run into its
        // neighbour.
        v.resize(width, ' ');
        std::copy(v.begin(), v.end(), data->begin() + static_cast<std::ptrdiff_t>(at));
        at += width;
      }
    }
    // Runs after the listing check so that a byte 0 set for this LUN replaces the 0x00 or 0x7F
    // chosen above.
    auto q = t->find("inquiry");
    if (q != t->end() && q->contains(std::to_string(lun))) {
      const json& b = (*q)[std::to_string(lun)];
      (*data)[0] = static_cast<std::uint8_t>(b[0].get<std::uint32_t>());
      (*data)[1] = static_cast<std::uint8_t>(b[1].get<std::uint32_t>());
    }
    return true;
  }
  // READ CAPACITY(10) has its own pair of values, so a test can make the short and the long
  // command disagree. set_capacity does not change these; set_capacity10 does.
  if (cdb[0] == 0x25) {
    data->assign(8, 0);
    zv::write_be<std::uint32_t>(*data, 0, p.value("rc10_last", 0x1FFFFFu));
    zv::write_be<std::uint32_t>(*data, 4, p.value("rc10_block", 512u));
    return true;
  }
  return false;
}

// The fixed-format sense a target's refusal of REPORT LUNS carries; empty
// when it answers.
std::vector<std::uint8_t> refusal(const json& p, const std::uint8_t* head) {
  // scsi() asks this before scsi_data. That is how an identification request to a target without a
  // designator ends here with sense and does not reach the page-building branch.
  std::uint16_t target = 0;
  zv::read_u16_le(std::span<const std::uint8_t>(head, 6), 2, target);
  const json* t = target_of(p, target);
  if (t == nullptr) return {};
  const std::uint8_t* cdb = head + 18;
  if (cdb[0] == 0x12 && (cdb[1] & 0x01) != 0 && cdb[2] == 0x83 && !t->contains("vpd83")) {
    // No identification page: ILLEGAL REQUEST, invalid field in CDB.
    std::vector<std::uint8_t> sense(18, 0);
    // 0x70 marks current fixed-format sense. Byte 7 counts the bytes after it: 8 + 10 gives the 18
    // allocated.
    sense[0] = 0x70;
    sense[2] = 0x05;
    sense[7] = 10;
    sense[12] = 0x24;
    return sense;
  }
  // A refuse_key of 0 means the target lists its LUNs. Commands other than REPORT LUNS are not
  // affected by the key.
  if (head[18] != 0xA0 || t->value("refuse_key", 0u) == 0) return {};
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  // The sense key is the low four bits of byte 2; the mask keeps a larger setting out of the flag
  // bits above it.
  sense[2] = static_cast<std::uint8_t>(t->value("refuse_key", 0u) & 0x0F);
  sense[7] = 10;
  return sense;
}

// Tells whether the list stored under `key` holds `n`. A missing list holds nothing, so a target
// without fault settings has no faults.
bool numbered(const json& t, const char* key, std::uint32_t n) {
  auto it = t.find(key);
  if (it == t.end() || !it->is_array()) return false;
  for (const json& v : *it)
    if (v.get<std::uint32_t>() == n) return true;
  return false;
}

// WRITE BUFFER and READ BUFFER in data mode on a target's 64-byte echo
// buffer: the transfer length is CDB byte 8, the written data follow the
// head. Writes and reads are counted per target from 1, so a test names the
// one that fails (a lost write) or comes back with its first bit flipped.
// False when the write is lost.
bool rw_buffer(json& p, const std::uint8_t* head, std::uint32_t length, std::vector<std::uint8_t>* data) {
  std::uint16_t target = 0;
  zv::read_u16_le(std::span<const std::uint8_t>(head, 6), 2, target);
  // The same object set_rw_faults writes its lists to, so faults and counters of a target live
  // together. It is created on the first buffer command when no faults were set.
  json& t = p["rw"][std::to_string(target)];
  if (!t.is_object()) t = json::object();
  const std::uint8_t* cdb = head + 18;
  // CDB byte 8 is the low byte of the transfer length; more than the 64-byte buffer holds is cut
  // down to 64.
  const std::size_t n = std::min<std::size_t>(cdb[8], kEchoBuffer);
  std::vector<std::uint8_t> echo = from_hex(t.value("echo", std::string()));
  // Brings a buffer not written so far to 64 zero bytes, so reads and partial writes have a full
  // buffer to work on.
  echo.resize(kEchoBuffer, 0);
  if (cdb[0] == 0x3B) {
    // Counted before the fault check, so a lost write uses up its number. With fail_writes {2} the
    // first write lands, the second is lost with the buffer unchanged, and the third lands.
    const std::uint32_t nth = t.value("writes", 0u) + 1;
    t["writes"] = nth;
    if (numbered(t, "fail_writes", nth)) return false;
    // Copies no more than the request really carries. A request of 326 bytes asking for 64 brings
    // 326 - 306 = 20, and the other 44 bytes of the buffer keep their content.
    const std::size_t given = length > kHead ? std::min<std::size_t>(n, length - kHead) : 0;
    std::copy(head + kHead, head + kHead + given, echo.begin());
    t["echo"] = to_hex(echo.data(), echo.size());
    return true;
  }
  const std::uint32_t nth = t.value("reads", 0u) + 1;
  t["reads"] = nth;
  data->assign(echo.begin(), echo.begin() + static_cast<std::ptrdiff_t>(n));
  // The flip is made in the answer alone. The stored buffer stays intact, so a later read that is
  // not listed returns the data as written.
  if (numbered(t, "corrupt_reads", nth) && !data->empty()) (*data)[0] ^= 0x01;
  return true;
}

// The state an entry write gives a session it asks for.
std::uint32_t written_state(const json& p, std::uint32_t asked, const std::uint8_t* entry, std::size_t n) {
  // Asking for state 0 stores the entry as free. Otherwise a login result set by a test wins over
  // the portal: true gives 2, logged in, and false gives 1, still pending. With neither a setting
  // nor a portal's answer the session stays at 1.
  if (asked == 0) return 0;
  if (p.contains("login")) return p.value("login", false) ? 2u : 1u;
  // A described portal answers the sessions to it at once.
  return portal::login(entry, n).value_or(1u);
}

// Assigning a new object drops whatever countdown the previous entry under this index had, so an
// old logout cannot end the new session.
void store_entry(json& p, std::uint32_t index, const std::uint8_t* entry, std::size_t n, std::uint32_t state) {
  json& e = p["entries"][std::to_string(index)];
  e = {{"hex", to_hex(entry, std::min<std::size_t>(n, 512))}, {"state", state}};
  // With a login delay a pending session reads logged in after that many reads.
  if (state == 1 && p.contains("login_reads")) e["login_in"] = p["login_reads"];
}

// Turns a stored log of hex strings back into blocks, oldest first; a log not yet started reads as
// empty.
std::vector<std::vector<std::uint8_t>> logged(const json& p, const char* key) {
  std::vector<std::vector<std::uint8_t>> out;
  auto it = p.find(key);
  if (it != p.end() && it->is_array())
    for (const json& l : *it) out.push_back(from_hex(l.get<std::string>()));
  return out;
}

// The answer of a RAM entry read into a 552-byte record.
void ram_record(json& p, std::uint32_t index, std::uint8_t* record) {
  std::span<std::uint8_t> r(record, 552);
  std::memset(record, 0, 552);
  // The state is read first because this step may end a login or logout. The counts taken next
  // then agree with it: a session whose logout completes on this read is no longer counted as
  // valid.
  const std::uint32_t state = read_state(p, index);
  std::uint32_t valid = 0, next = 0;
  counts(p, index, &valid, &next);
  zv::write_le<std::uint16_t>(r, 0, static_cast<std::uint16_t>(index));
  zv::write_le<std::uint32_t>(r, 4, valid);
  zv::write_le<std::uint32_t>(r, 8, next);
  zv::write_le<std::uint32_t>(r, 12, state);
  // On an index without an entry this leaves a null placeholder in the state, which the object
  // checks elsewhere pass over. The record then carries the counts, state 0 and a zero entry.
  const json& e = p["entries"][std::to_string(index)];
  if (e.is_object()) {
    const std::vector<std::uint8_t> entry = from_hex(e.value("hex", std::string()));
    // The entry has bytes 40 to 551, so 40 + 512 uses up the 552-byte record.
    std::memcpy(record + 40, entry.data(), std::min<std::size_t>(entry.size(), 512));
  }
}

// A 552-byte set request: TargetID at 0, DeviceState at 12 (the library's
// form; the driver's request always asks for a session), the entry at 40.
void set_record(json& p, const std::uint8_t* record, bool by_driver) {
  std::span<const std::uint8_t> r(record, 552);
  std::uint16_t tid = 0;
  std::uint32_t state = 0;
  zv::read_u16_le(r, 0, tid);
  zv::read_u32_le(r, 12, state);
  // For the driver the state asked for is fixed at 1; the library's own word at 12 may be 0, which
  // stores the entry without a session.
  store_entry(p, tid, record + 40, 512, written_state(p, by_driver ? 1 : state, record + 40, 512));
}

// The template entry of a family into `out`: the one a test
// set, else the firmware's own, which carries the standard TCP port, the
// port's usual session settings and the adapter's ISID (random form), and
// marks the IPv6 template as an IPv6 entry.
void default_entry(const json& p, bool ipv6, std::uint8_t* out, std::size_t n) {
  std::vector<std::uint8_t> e = bytes_of(p, ipv6 ? "default6" : "default4");
  if (e.empty())
    e = fixtures::DdbEntry()
            .options(ipv6 ? 0x100 : 0)
            .limits(fixtures::SessionLimits{})
            .isid({0x80, 0x5A, 0x1E, 0x00, 0x00, 0x00})
            .bytes();
  // Bytes past a shorter template keep what the caller had there, which is why the record readers
  // clear all 512 bytes first.
  std::memcpy(out, e.data(), std::min(n, e.size()));
}


// Diagnostic requests: each is logged by kind; loopback (0x75) and beacon
// (0x125) answer the port's completion and detail knobs, and a beacon keeps
// its state (word 4: 14 on, 13 off).
void log_request(json& p, const char* kind, const std::uint8_t* req, std::size_t n) {
  // The list is created on the first request of its kind; diag_requests() returns it under the
  // same name.
  p["diag_log"][kind].push_back(to_hex(req, n));
  // A reset loads the countdown that not_ready_poll works through. A setting of 3 makes the next
  // three polls report not ready; a second reset meanwhile starts the count afresh.
  if (std::strcmp(kind, "reset") == 0) p["not_ready_left"] = p.value("not_ready_after_reset", 0u);
}

void diag_answer(json& p, std::uint8_t* req) {
  // Logged before the answer words are written, so the log shows the request as it was sent.
  log_request(p, "diag", req, 128);
  std::span<std::uint8_t> w(req, 128);
  std::uint32_t command = 0, beacon = 0;
  zv::read_u32_le(w, 0, command);
  zv::read_u32_le(w, 16, beacon);
  const std::uint32_t completion = p.value("diag_completion", 0x4000u);
  // The beacon changes state just when the test completes with 0x4000. With another completion set
  // through set_diag the request is logged and refused, and beacon() keeps its former value.
  if (command == 0x125 && completion == 0x4000 && (beacon == 14 || beacon == 13)) p["beacon"] = beacon == 14 ? 1 : 0;
  // Completion at 32 and detail at 36 are written into the request itself; the remaining bytes go
  // back as they came.
  zv::write_le<std::uint32_t>(w, 32, completion);
  zv::write_le<std::uint32_t>(w, 36, p.value("diag_detail", 0u));
}

// Seven counters derived by hashing the function's name. They need no stored state and come out
// the same in every process.
std::array<std::uint64_t, 7> general_counters(const std::string& function) {
  std::uint64_t seed = 1469598103934665603ull;
  for (unsigned char c : function) seed = (seed ^ c) * 1099511628211ull;
  std::array<std::uint64_t, 7> out{};
  // The seven values are consecutive, so a counter taken from the wrong position shows up.
  // Shifting out the low eight bits keeps them below 2^56 plus a little, with room for the step
  // that general statistics adds.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (seed >> 8) + i;
  return out;
}

// The iSNS record: a write keeps it (and is logged), a read answers it; both
// carry the port's response flags at byte 27.
// Until a write, a port whose description gives its iSNS settings answers
// them: discovery on or off, the server's IPv4 address and port, the
// port's own iSCSI name.
std::optional<IscsiFunction::Isns> described_isns(const std::string& function, std::uint8_t* rec) {
  // Held in a variable because `f` and `d` point into this host description.
  const std::shared_ptr<const Host> host = current_host();
  const PciFunction* f = host->function_by_id(function);
  if (f == nullptr || !f->iscsi || !f->iscsi->isns) return std::nullopt;
  const IscsiFunction::Isns& d = *f->iscsi->isns;
  rec[0] = d.enabled ? 1 : 0;
  std::memcpy(rec + 4, d.server.data(), 4);
  rec[24] = static_cast<std::uint8_t>(d.port);
  rec[25] = static_cast<std::uint8_t>(d.port >> 8);
  // At most 223 bytes from 28, ending at 251 of the 288-byte record. The caller has zeroed the
  // record, so the name is followed by a zero.
  std::memcpy(rec + 28, f->iscsi->iscsi_name.data(), std::min<std::size_t>(f->iscsi->iscsi_name.size(), 223));
  return d;
}

void isns_record(json& p, const std::string& function, bool set, std::uint8_t* rec) {
  // Where the flags come from, in order: the value set by set_isns_response_flags, else the port's
  // description, else 0. On a read the description counts only while no record has been written.
  std::uint8_t flags = static_cast<std::uint8_t>(p.value("isns_response_flags", 0u));
  if (set) {
    // Kept and logged before byte 27 is overwritten below, so both hold the record as the caller
    // sent it.
    p["isns"] = to_hex(rec, 288);
    p["diag_log"]["isns_set"].push_back(to_hex(rec, 288));
    if (!p.contains("isns_response_flags"))
      if (const PciFunction* f = current_host()->function_by_id(function); f && f->iscsi && f->iscsi->isns)
        flags = f->iscsi->isns->response_flags;
  } else {
    const std::vector<std::uint8_t> b = bytes_of(p, "isns");
    std::memset(rec, 0, 288);
    std::memcpy(rec, b.data(), std::min<std::size_t>(b.size(), 288));
    // No stored record means the port's description speaks, written over the zeros set above.
    if (b.empty())
      if (const auto d = described_isns(function, rec); d && !p.contains("isns_response_flags")) flags = d->response_flags;
  }
  rec[27] = flags;
}

// The iSNS list answer (12552 bytes): from the start index the request
// carries at 0, up to 32 of the port's 392-byte target records, their
// number at 4.
void isns_list(const json& p, std::uint8_t* buffer) {
  // The size is one full page: 8 bytes of header and 32 records of 392, 8 + 12544 = 12552.
  std::span<std::uint8_t> b(buffer, 12552);
  std::uint32_t start = 0;
  zv::read_u32_le(b, 0, start);
  // Clearing starts at 4 so that the start index stays in the answer. With 40 targets and a start
  // of 32 the loop copies records 32 to 39 and the count is 8; a start past the end gives a count
  // of 0.
  std::memset(buffer + 4, 0, 12552 - 4);
  std::uint32_t n = 0;
  auto it = p.find("isns_targets");
  if (it != p.end())
    for (std::size_t i = start; i < it->size() && n < 32; ++i, ++n) {
      const std::vector<std::uint8_t> rec = from_hex((*it)[i].get<std::string>());
      std::memcpy(buffer + 8 + 392 * n, rec.data(), std::min<std::size_t>(rec.size(), 392));
    }
  // A claimed count replaces the number really copied, which lets a test answer a count that does
  // not match the records.
  zv::write_le<std::uint32_t>(b, 4, p.value("isns_count_claim", n));
}

// ---- SendTargets through a temporary session ----
// The exchange runs on pass-through 0x8d: a 64-byte block with the probe
// cookie at 20 asks whether the exchange is there; any other block is a
// Text Request (IOCB at 64, PDU at 128) whose Text Response is read back
// once the mailbox status says it completed.

constexpr std::uint32_t kProbeCookie = 0xABCDDCBA;
// The IOCB begins at 64 and the PDU at 128; the PDU's text follows its 48-byte header, at 176.
constexpr std::size_t kPduAt = 128;
constexpr std::size_t kPduHead = 48;

std::uint32_t le32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before it is shifted, as a byte of 0x80 or more shifted by
  // 24 would reach the sign bit of an int.
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

// Builds the SendTargets text as iSCSI carries it: key=value strings that each end in a zero byte,
// a TargetName followed by its TargetAddress. The ",1" is the portal group tag.
std::vector<std::uint8_t> targets_text(const std::vector<IscsiFunction::SendTarget>& targets) {
  std::vector<std::uint8_t> out;
  auto add = [&](const std::string& t) {
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
  };
  for (const auto& t : targets) {
    add("TargetName=" + t.name);
    char a[64];
    std::snprintf(a, sizeof a, "TargetAddress=%u.%u.%u.%u:%u,1", t.address[0], t.address[1], t.address[2],
                  t.address[3], t.port);
    add(a);
  }
  return out;
}

// The targets the portal of the request's session offers: its address is in
// the entry the request's IOCB names (target ID at 8 of the IOCB at 64),
// at 48 of the entry.
std::vector<IscsiFunction::SendTarget> at_portal(const json& p, const std::vector<IscsiFunction::SendTarget>& targets,
                                                 const std::uint8_t* data) {
  // A temporary function object that carries the offered targets, so that the selection by address
  // is the one send_targets_at makes.
  IscsiFunction f;
  f.send_targets = targets;
  const std::uint32_t tid = static_cast<std::uint32_t>(data[72] | data[73] << 8);
  std::vector<std::uint8_t> entry;
  auto e = p.find("entries");
  if (e != p.end() && e->contains(std::to_string(tid)))
    entry = from_hex((*e)[std::to_string(tid)].value("hex", std::string()));
  // The IPv4 address takes bytes 48 to 51, so an entry needs at least 52 bytes to have one.
  // Without it a null address is passed.
  return f.send_targets_at(entry.size() >= 52 ? entry.data() + 48 : nullptr);
}

std::uint32_t text_request(json& p, const std::vector<IscsiFunction::SendTarget>& targets, const std::uint8_t* data,
                           std::uint32_t length) {
  // A probe must be exactly 64 bytes with the cookie in place. It is counted and answered without
  // touching an exchange under way.
  if (length == 64 && le32(data + 20) == kProbeCookie) {
    p["st_probes"] = p.value("st_probes", 0u) + 1;
    return p.value("st_probe_status", 0u);
  }
  if (length < kPduAt + kPduHead) return kBufferTooSmall;
  // The first requests are kept whole; past them only counted, as a state
  // file rewritten per request would grow with the square of a long exchange.
  const std::uint32_t seen = p.value("st_request_count", 0u);
  p["st_request_count"] = seen + 1;
  if (seen < 16) p["st_requests"].push_back(to_hex(data, length));
  const std::uint8_t* pdu = data + kPduAt;
  // The target transfer tag tells a new exchange from a continued one: 0xFFFFFFFF starts at round
  // 0, another value asks for the round after the last one answered.
  const std::uint32_t ttt = le32(pdu + 20);
  std::vector<std::uint8_t> text = targets_text(at_portal(p, targets, data));
  // A round size counts only together with an exchange that does not end; otherwise the text is
  // divided by the number of rounds.
  const std::uint32_t round_bytes = p.value("st_never_final", false) ? p.value("st_round_bytes", 0u) : 0u;
  if (round_bytes > 0) {
    // The texts again and again, a round's worth each time.
    std::vector<std::uint8_t> again;
    while (!text.empty() && again.size() < round_bytes) again.insert(again.end(), text.begin(), text.end());
    // Cuts the repeated text to the exact round size. When no target is offered the loop adds
    // nothing and the round is all zeros.
    again.resize(round_bytes, 0);
    text = std::move(again);
  }
  const std::uint32_t rounds = std::max(1u, p.value("st_rounds", 1u));
  const std::uint32_t round = ttt == 0xFFFFFFFF ? 0 : p.value("st_round", 0u) + 1;
  p["st_round"] = round;
  // Rounded up so that the last round takes the remainder. A text of 100 bytes in 3 rounds gives
  // 34 per round: bytes 0 to 33, 34 to 67 and 68 to 99, after which nothing is left and the answer
  // is final.
  const std::size_t per = round_bytes > 0 ? text.size() : (text.size() + rounds - 1) / rounds;
  // The minimum keeps a round asked for past the end at an empty slice instead of reading beyond
  // the text.
  const std::size_t from = round_bytes > 0 ? 0 : std::min<std::size_t>(text.size(), per * round);
  const std::size_t to = std::min(text.size(), from + per);
  const bool more = to < text.size() || p.value("st_never_final", false);
  std::vector<std::uint8_t> answer(kPduHead + (to - from), 0);
  // Opcode 0x24 is a Text Response. Byte 1 carries the final bit 0x80 on the last answer and the
  // continue bit 0x40 on the others.
  answer[0] = 0x24;
  answer[1] = more ? 0x40 : 0x80;
  const std::size_t n = to - from;
  // The data segment length is a 24-bit big-endian number in bytes 5 to 7.
  answer[5] = static_cast<std::uint8_t>(n >> 16), answer[6] = static_cast<std::uint8_t>(n >> 8),
  answer[7] = static_cast<std::uint8_t>(n);
  std::memcpy(answer.data() + 16, pdu + 16, 4);  // the initiator task tag echoed
  // An unfinished answer hands out a tag the initiator has to send back, 0x5A000100 for round 0
  // and 0x5A000101 for round 1. The reserved value 0xFFFFFFFF says there is nothing more to ask
  // for.
  const std::uint32_t next = more ? 0x5A000100u + round : 0xFFFFFFFFu;
  zv::write_le<std::uint32_t>(answer, 20, next);
  std::copy(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to),
            answer.begin() + kPduHead);
  // The answer is just stored here. text_status reports when it is complete and how long it is,
  // and text_passthru hands it over and ends the wait.
  p["st_answer"] = to_hex(answer.data(), answer.size());
  p["st_busy"] = p.value("st_busy_polls", 0u);
  p["st_pending"] = true;
  return 0;
}

// The status block while a Text Request is out: busy for the described
// polls, then complete with the answer's length at word 48.
void text_status(json& p, std::uint8_t* block, std::uint32_t length) {
  // Leaves the block alone when nothing is pending or when it is too short for the length word,
  // which ends at 52.
  if (!p.value("st_pending", false) || length < 52) return;
  std::span<std::uint8_t> b(block, length);
  const std::uint32_t busy = p.value("st_busy", 0u);
  // With two busy polls the first two reads answer 0x1000 and the third 0x4000. kForever is not
  // counted down, so that exchange stays busy.
  if (busy > 0) {
    if (busy != IscsiSessions::kForever) p["st_busy"] = busy - 1;
    zv::write_le<std::uint32_t>(b, 32, 0x1000);
    return;
  }
  zv::write_le<std::uint32_t>(b, 32, 0x4000);
  zv::write_le<std::uint32_t>(b, 36, 1);
  // st_pending stays set here, so polling again gives the same completion until the answer is read
  // back or a mailbox command takes over the block.
  zv::write_le<std::uint32_t>(b, 48, static_cast<std::uint32_t>(bytes_of(p, "st_answer").size()));
}

// ---- iSNS answers in the server's own form ----

void put_be32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// One iSNS attribute: tag and length as big-endian words, then the value. The length is that of
// the value as given, so texts have to come padded from text_value. A one-word value makes 12
// bytes.
void put_attr(std::vector<std::uint8_t>& b, std::uint32_t tag, const std::vector<std::uint8_t>& value) {
  put_be32(b, tag);
  put_be32(b, static_cast<std::uint32_t>(value.size()));
  b.insert(b.end(), value.begin(), value.end());
}

// iSNS texts end in a zero and fill up to a multiple of four: "disk" is 5 bytes with its zero and
// becomes 8, "iqn" is 4 already.
std::vector<std::uint8_t> text_value(const std::string& t) {
  std::vector<std::uint8_t> v(t.begin(), t.end());
  v.push_back(0);
  while (v.size() % 4 != 0) v.push_back(0);
  return v;
}

std::vector<std::uint8_t> word_value(std::uint32_t w) {
  std::vector<std::uint8_t> v;
  put_be32(v, w);
  return v;
}

// The next iSNS text of the port into a 16672-byte answer (the PDU at 288);
// after the last one (of the last pass) an empty answer, and the next read
// starts over.
void isns_text(json& p, std::uint8_t* out) {
  constexpr std::size_t kSize = 16672, kAt = 288;
  std::memset(out, 0, kSize);
  auto it = p.find("isns_texts");
  const std::uint32_t at = p.value("isns_text_at", 0u);
  const std::size_t pdus = it == p.end() ? 0 : it->size();
  // The position runs over all passes together. Two texts in two passes give 0, 1, 0, 1, then the
  // fifth read is empty and rewinds, and the sixth starts with text 0 again. A pass count of 0
  // works as 1.
  if (pdus == 0 || at >= pdus * std::max(1u, p.value("isns_text_passes", 1u))) {
    p["isns_text_at"] = 0;
    return;
  }
  // The remainder maps the running position back to a text within the current pass.
  const std::vector<std::uint8_t> pdu = from_hex((*it)[at % pdus].get<std::string>());
  std::memcpy(out + kAt, pdu.data(), std::min(pdu.size(), kSize - kAt));
  p["isns_text_at"] = at + 1;
}

// The 16-byte mini-dump configuration: a set keeps words 0 and 1 (and logs
// the request), a get answers them in place.
void minidump_config(json& p, bool set, std::uint8_t* request) {
  std::span<std::uint8_t> r(request, 16);
  if (set) {
    std::uint32_t state = 0, mask = 0;
    zv::read_u32_le(r, 0, state);
    zv::read_u32_le(r, 4, mask);
    // Two numbers in braces become a JSON array, which is why the read below takes them by
    // position.
    p["minidump"] = {state, mask};
    p["diag_log"]["minidump_set"].push_back(to_hex(request, 16));
    return;
  }
  // Words 2 and 3 answer as zero, and so do words 0 and 1 until something has been set.
  std::memset(request, 0, 16);
  if (p.contains("minidump")) {
    zv::write_le<std::uint32_t>(r, 0, p["minidump"][0].get<std::uint32_t>());
    zv::write_le<std::uint32_t>(r, 4, p["minidump"][1].get<std::uint32_t>());
  }
}

}  // namespace sessions_detail

namespace sd = sessions_detail;

// Replaces the description of the dump the port answers; request() serves it under 0x10, sub-code
// 2. The offsets logged so far are kept in a separate list and stay.
void IscsiSessions::set_core_dump(const std::string& function, const CoreDump& d) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["core_dump"] = {{"cookie", d.cookie},         {"timestamp", d.timestamp},
                                         {"total", d.total_size},      {"returned", d.returned},
                                         {"zero_blocks", d.zero_blocks}, {"last", d.last_block},
                                         {"fail_at", d.fail_at}};
  st.save();
}

std::vector<std::uint32_t> IscsiSessions::core_dump_offsets(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  return sd::port(st, function).value("core_dump_offsets", std::vector<std::uint32_t>());
}

// Content worked out from the block's index and size alone, so a test can rebuild what it should
// have read. The lowest bit is set in every byte, so none is zero and the block differs from a
// zero block: block 1 starts with 31, then 39.
std::vector<std::uint8_t> IscsiSessions::core_dump_block(std::uint32_t index, std::uint32_t size) {
  std::vector<std::uint8_t> b(size);
  for (std::uint32_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((index * 31 + i * 7) | 1);
  return b;
}

void IscsiSessions::set_crash_record(const std::string& function, const std::vector<std::uint8_t>& record) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["crash_record"] = sd::to_hex(record.data(), record.size());
  st.save();
}

std::vector<std::uint8_t> IscsiSessions::isns_query_answer(const IsnsTextTarget& target) {
  std::vector<std::uint8_t> body;
  sd::put_be32(body, 0);  // the query's status
  sd::put_attr(body, 32, sd::text_value("iqn.2026-12.sim:initiator"));
  // The empty attribute with tag 0 is the delimiter between the query's key before it and the
  // attributes found after it.
  sd::put_attr(body, 0, {});
  sd::put_attr(body, 32, sd::text_value(target.name));
  sd::put_attr(body, 33, sd::word_value(target.node_type));
  // A target without an alias leaves the attribute out instead of sending an empty one.
  if (!target.alias.empty()) sd::put_attr(body, 34, sd::text_value(target.alias));
  for (const auto& [address, port] : target.portals) {
    std::vector<std::uint8_t> mapped(16, 0);
    // Portal addresses are 16 bytes in iSNS; an IPv4 address goes in mapped form, ten zeros, FF
    // FF, then its four bytes.
    mapped[10] = mapped[11] = 0xFF;
    std::copy(address.begin(), address.end(), mapped.begin() + 12);
    sd::put_attr(body, 16, mapped);
    sd::put_attr(body, 17, sd::word_value(port));
  }
  // The 12-byte header: version 1, function 0x8002 (the response to an attribute query), body
  // length, flags, transaction 1, sequence 0. The length has two bytes, so a body must stay below
  // 65536 bytes.
  std::vector<std::uint8_t> pdu = {0x00, 0x01, 0x80, 0x02, static_cast<std::uint8_t>(body.size() >> 8),
                                   static_cast<std::uint8_t>(body.size()), 0, 0, 0, 1, 0, 0};
  pdu.insert(pdu.end(), body.begin(), body.end());
  return pdu;
}

void IscsiSessions::set_isns_texts(const std::string& function, const std::vector<std::vector<std::uint8_t>>& pdus,
                                   std::uint32_t passes) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  p["isns_texts"] = sd::json::array();
  for (const auto& b : pdus) p["isns_texts"].push_back(sd::to_hex(b.data(), b.size()));
  // Rewinds, so the next read starts with the first of the new texts even if an earlier set was
  // half read.
  p["isns_text_at"] = 0;
  p["isns_text_passes"] = passes;
  st.save();
}

// Takes effect on entries written afterwards, when store_entry copies it into a pending one.
// Entries already stored keep the countdown they have.
void IscsiSessions::set_login_reads(const std::string& function, std::uint32_t reads) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["login_reads"] = reads;
  st.save();
}

// Armed by the next reset request, not at once: log_request copies it into the count that
// not_ready_poll uses up.
void IscsiSessions::set_not_ready_after_reset(const std::string& function, std::uint32_t polls) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["not_ready_after_reset"] = polls;
  st.save();
}

// Sets how later requests are answered. An answer already stored, with its busy count, is not
// recomputed.
void IscsiSessions::set_send_targets_exchange(const std::string& function, const SendTargetsExchange& x) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  p["st_probe_status"] = x.probe_status;
  p["st_rounds"] = x.rounds;
  p["st_busy_polls"] = x.busy_polls;
  p["st_never_final"] = x.never_final;
  p["st_round_bytes"] = x.round_bytes;
  st.save();
}

std::vector<std::vector<std::uint8_t>> IscsiSessions::send_targets_requests(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  return sd::logged(sd::port(st, function), "st_requests");
}

// Counts every Text Request long enough to be accepted, so it can exceed the number that
// send_targets_requests() returns, which stops at 16.
std::uint32_t IscsiSessions::send_targets_request_count(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  return sd::port(st, function).value("st_request_count", 0u);
}

std::uint32_t IscsiSessions::send_targets_probes(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  return sd::port(st, function).value("st_probes", 0u);
}

// Stores the state as given and starts no login countdown, unlike an entry written through the
// driver or the library: state 1 set here stays 1 until something else changes it.
void IscsiSessions::set_entry(const std::string& function, std::uint32_t index, const std::vector<std::uint8_t>& entry,
                              std::uint32_t state) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["entries"][std::to_string(index)] = {{"hex", sd::to_hex(entry.data(), std::min<std::size_t>(entry.size(), 512))},
                                                          {"state", state}};
  st.save();
}

// Looks without counting down, so a test can check a session without moving its login or logout
// on.
std::uint32_t IscsiSessions::state(const std::string& function, std::uint32_t index) {
  detail::JsonState st("iscsi_sessions");
  const sd::json& e = sd::port(st, function)["entries"][std::to_string(index)];
  return e.is_object() ? e.value("state", 0u) : 0;
}

void IscsiSessions::set_logout_lag(const std::string& function, std::uint32_t reads) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["lag"] = reads;
  st.save();
}

// The key is the command number in decimal, so 0x79 is kept under "121"; knob() looks it up the
// same way and answers 0x4000 for commands without a setting.
void IscsiSessions::set_mailbox_answer(const std::string& function, std::uint32_t command, std::uint32_t status) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["mailbox"][std::to_string(command)] = status;
  st.save();
}

std::vector<std::array<std::uint32_t, 4>> IscsiSessions::mailbox_log(const std::string& function) {
  std::vector<std::array<std::uint32_t, 4>> out;
  for (const sd::json& r : detail::JsonLines::read(sd::kMailboxLog))
    if (r.value("function", std::string()) == function) out.push_back(r["words"].get<std::array<std::uint32_t, 4>>());
  return out;
}

// The first 12 bytes of each logout request, in the order they came, from the driver and the
// library alike.
std::vector<std::vector<std::uint8_t>> IscsiSessions::logouts(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  std::vector<std::vector<std::uint8_t>> out;
  const sd::json& p = sd::port(st, function);
  if (p.contains("logouts"))
    for (const sd::json& l : p["logouts"]) out.push_back(sd::from_hex(l.get<std::string>()));
  return out;
}

namespace {
void set_bytes(const std::string& function, const char* key, const std::vector<std::uint8_t>& b) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)[key] = sd::to_hex(b.data(), b.size());
  st.save();
}
}  // namespace

// Storing a block also makes the port serve ACB requests, whatever its description says. A block
// set here leaves the disabled mark as it is; one written by the driver or the library removes it.
void IscsiSessions::set_acb(const std::string& function, const std::vector<std::uint8_t>& block) {
  set_bytes(function, "acb", block);
}
std::vector<std::uint8_t> IscsiSessions::acb(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  return sd::bytes_of(sd::port(st, function), "acb");
}
bool IscsiSessions::acb_disabled(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  return sd::port(st, function).value("acb_disabled", false);
}
std::vector<std::vector<std::uint8_t>> IscsiSessions::restores(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  return sd::logged(sd::port(st, function), "restores");
}
// Overrides what a described portal would answer and holds for entries written from then on;
// sessions already stored keep their state.
void IscsiSessions::set_login(const std::string& function, bool succeeds) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["login"] = succeeds;
  st.save();
}
std::vector<std::uint8_t> IscsiSessions::entry(const std::string& function, std::uint32_t index) {
  detail::JsonState st("iscsi_sessions");
  const sd::json& e = sd::port(st, function)["entries"][std::to_string(index)];
  return e.is_object() ? sd::from_hex(e.value("hex", std::string())) : std::vector<std::uint8_t>();
}
void IscsiSessions::set_default_ddb(const std::string& function, bool ipv6, const std::vector<std::uint8_t>& entry) {
  set_bytes(function, ipv6 ? "default6" : "default4", entry);
}
std::vector<std::vector<std::uint8_t>> IscsiSessions::deletes(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  return sd::logged(sd::port(st, function), "deletes");
}
void IscsiSessions::set_ram_initfw(const std::string& function, const std::vector<std::uint8_t>& block) {
  set_bytes(function, "ram_initfw", block);
}
void IscsiSessions::set_fw_defaults(const std::string& function, const std::vector<std::uint8_t>& record) {
  set_bytes(function, "defaults", record);
}
// While set, this sense goes with every SCSI command of the port, ahead of a target's own refusal.
// Setting no bytes removes it, as scsi() tests for an empty sense.
void IscsiSessions::set_sense(const std::string& function, const std::vector<std::uint8_t>& sense) {
  set_bytes(function, "sense", sense);
}

// Other settings of the target, such as its inquiry text or designator, stay. A refuse_key other
// than 0 becomes the sense key that REPORT LUNS is refused with.
void IscsiSessions::set_target_luns(const std::string& function, std::uint16_t target,
                                    const std::vector<std::uint16_t>& luns, std::uint8_t refuse_key) {
  detail::JsonState st("iscsi_sessions");
  sd::json& t = sd::port(st, function)["targets"][std::to_string(target)];
  t["luns"] = luns;
  t["refuse_key"] = refuse_key;
  st.save();
}

// Replaces the first two bytes of this one LUN's standard INQUIRY answer, in place of the value
// derived from the LUN list.
void IscsiSessions::set_inquiry(const std::string& function, std::uint16_t target, std::uint16_t lun,
                                std::uint8_t peripheral, std::uint8_t byte1) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["targets"][std::to_string(target)]["inquiry"][std::to_string(lun)] = {peripheral, byte1};
  st.save();
}

void IscsiSessions::set_inquiry_text(const std::string& function, std::uint16_t target, const std::string& vendor,
                                     const std::string& product, const std::string& revision) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["targets"][std::to_string(target)]["inquiry_text"] = {
      {"vendor", vendor}, {"product", product}, {"revision", revision}};
  st.save();
}

void IscsiSessions::set_vpd83(const std::string& function, std::uint16_t target,
                              const std::vector<std::uint8_t>& designator) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["targets"][std::to_string(target)]["vpd83"] = sd::to_hex(designator.data(), designator.size());
  st.save();
}

void IscsiSessions::set_capacity10(const std::string& function, std::uint32_t last_lba, std::uint32_t block_length) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  p["rc10_last"] = last_lba;
  p["rc10_block"] = block_length;
  st.save();
}

void IscsiSessions::set_capacity(const std::string& function, std::uint64_t last_lba, std::uint32_t block_length) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  p["last_lba"] = last_lba;
  p["block_length"] = block_length;
  st.save();
}

// Holds every SCSI command that reached scsi(), refused and lost ones included. The head is kept
// but not the data after it; `length` is that of the whole request.
std::vector<ScsiRequestSeen> IscsiSessions::scsi_requests(const std::string& function) {
  std::vector<ScsiRequestSeen> out;
  for (const sd::json& s : detail::JsonLines::read(sd::kScsiLog))
    if (s.value("function", std::string()) == function)
      out.push_back({sd::from_hex(s.value("head", std::string())), s.value("length", 0u)});
  return out;
}

// The detail word is answered with a good completion too. A completion other than 0x4000 also
// keeps beacon requests from taking effect.
void IscsiSessions::set_diag(const std::string& function, std::uint32_t completion, std::uint32_t detail) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  p["diag_completion"] = completion;
  p["diag_detail"] = detail;
  st.save();
}

// 1 for on, 0 for off, and -1 while no beacon request has been carried out.
int IscsiSessions::beacon(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  return sd::port(st, function).value("beacon", -1);
}

// Kinds are the names the requests were logged under: diag, ping, reset, solicit, reset_stats,
// isns_set and minidump_set. An unknown kind gives an empty list.
std::vector<std::vector<std::uint8_t>> IscsiSessions::diag_requests(const std::string& function,
                                                                      const std::string& kind) {
  detail::JsonState st("iscsi_sessions");
  const sd::json& p = sd::port(st, function);
  std::vector<std::vector<std::uint8_t>> out;
  if (p.contains("diag_log") && p["diag_log"].contains(kind))
    for (const sd::json& l : p["diag_log"][kind]) out.push_back(sd::from_hex(l.get<std::string>()));
  return out;
}

std::vector<std::array<std::uint32_t, 2>> IscsiSessions::loopback_log(const std::string& function) {
  std::vector<std::array<std::uint32_t, 2>> out;
  for (const sd::json& r : detail::JsonLines::read(sd::kLoopbackLog))
    if (r.value("function", std::string()) == function)
      out.push_back({r["words"][0].get<std::uint32_t>(), r["words"][1].get<std::uint32_t>()});
  return out;
}

std::array<std::uint64_t, 7> IscsiSessions::general_counters(const std::string& function) {
  return sd::general_counters(function);
}

void IscsiSessions::set_gen_stats_step(const std::string& function, std::uint64_t step) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  p["gen_stats_step"] = step;
  // Starts the growth over: the next read answers the base counters plus one step, the one after
  // it plus two.
  p["gen_stats_reads"] = 0;
  st.save();
}

// The counters are not set back, so the numbers refer to all writes or reads of the target so far.
// After three writes, fail_writes {4} hits the next one.
void IscsiSessions::set_rw_faults(const std::string& function, std::uint16_t target,
                                  const std::vector<std::uint32_t>& corrupt_reads,
                                  const std::vector<std::uint32_t>& fail_writes) {
  detail::JsonState st("iscsi_sessions");
  sd::json& t = sd::port(st, function)["rw"][std::to_string(target)];
  t["corrupt_reads"] = corrupt_reads;
  t["fail_writes"] = fail_writes;
  st.save();
}

// Empty until a write has reached the target, which tells an untouched buffer from one that holds
// zeros.
std::vector<std::uint8_t> IscsiSessions::echo_buffer(const std::string& function, std::uint16_t target) {
  detail::JsonState st("iscsi_sessions");
  const sd::json& p = sd::port(st, function);
  if (!p.contains("rw") || !p["rw"].contains(std::to_string(target))) return {};
  return sd::from_hex(p["rw"][std::to_string(target)].value("echo", std::string()));
}

void IscsiSessions::set_isns_response_flags(const std::string& function, std::uint8_t flags) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["isns_response_flags"] = flags;
  st.save();
}

// Acts like a record the port was given, so the described settings no longer answer, but it does
// not show in the log of writes.
void IscsiSessions::set_isns(const std::string& function, const std::vector<std::uint8_t>& record) {
  set_bytes(function, "isns", record);
}

void IscsiSessions::set_isns_targets(const std::string& function,
                                     const std::vector<std::vector<std::uint8_t>>& records,
                                     std::optional<std::uint32_t> count_claim) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  p["isns_targets"] = sd::json::array();
  for (const auto& r : records) p["isns_targets"].push_back(sd::to_hex(r.data(), r.size()));
  if (count_claim)
    p["isns_count_claim"] = *count_claim;
  else
    p.erase("isns_count_claim");
  st.save();
}

// The reset is one of the whole chip, so every iSCSI port of the function's adapter loads its
// flash block again.
void IscsiSessions::restart_adapter(const std::string& function) { running_block::reset(function, true); }

// Clears the state of all functions, not of one. The three logs are stored apart from it and have
// to be cleared on their own, or a new test would see commands of the last one.
void IscsiSessions::reset() {
  detail::JsonState st("iscsi_sessions");
  st.data() = sd::json::object();
  st.save();
  detail::JsonLines::clear(sd::kScsiLog);
  detail::JsonLines::clear(sd::kMailboxLog);
  detail::JsonLines::clear(sd::kLoopbackLog);
}

namespace sessions {

namespace {

// Copies a stored block into the answer: the block's bytes, zeros after.
std::uint32_t block_answer(const sd::json& p, const char* key, std::size_t size, std::uint8_t* out) {
  // Succeeds even with nothing stored, in which case the answer is all zeros. `out` must have room
  // for `size` bytes.
  const std::vector<std::uint8_t> b = sd::bytes_of(p, key);
  std::memset(out, 0, size);
  std::memcpy(out, b.data(), std::min(size, b.size()));
  return 0;
}

// The described driver that serves ACB requests, or a block a test set.
bool acb_served(const sd::json& p, const std::string& function) {
  if (p.contains("acb")) return true;
  const PciFunction* f = current_host()->function_by_id(function);
  return f != nullptr && f->iscsi && f->iscsi->acb;
}

// The port's ACB: the one written, else its init-firmware block in flash.
void acb_answer(const sd::json& p, const std::string& function, std::uint8_t* out) {
  // A written block hides the flash until it is replaced or the state is reset.
  if (p.contains("acb")) {
    block_answer(p, "acb", 768, out);
    return;
  }
  std::memset(out, 0, 768);
  const std::shared_ptr<const Host> host = current_host();
  // Flash belongs to the adapter, so the search needs the adapter together with its function.
  for (const Adapter& a : host->adapters) {
    for (const PciFunction& f : a.functions) {
      if (f.id != function || !f.iscsi) continue;
      // Without a known place for the block in flash the answer stays the zeros set above.
      if (const std::optional<std::uint32_t> at = init_block_base(a, f.device_id, f.iscsi->port_number)) {
        const std::vector<std::uint8_t> b = read_flash(a, *at, 768);
        std::memcpy(out, b.data(), std::min<std::size_t>(768, b.size()));
      }
      return;
    }
  }
}

// The pass-through record as both roads carry it: the command's data-in
// answer, or its sense. A sense set for the port answers every command (its
// status is a fault's business); a target's refusal is a check condition.
// The buffer commands are refused outright by a target with a sense set,
// and a lost write is a transport failure.
enum class Scsi { good, port_sense, check, lost };
// Only the buffer commands change the state; the others answer from it, and
// leaving it unwritten keeps a command's cost off the state's size.
bool writes_state(const std::uint8_t* head) { return head[18] == 0x3B || head[18] == 0x3C; }
Scsi scsi(const std::string& function, detail::JsonState& st, const std::uint8_t* head, std::uint32_t length,
          std::vector<std::uint8_t>* data, std::vector<std::uint8_t>* sense) {
  // Logged first, so commands that end refused or lost are on record as well.
  detail::JsonLines::append(sd::kScsiLog,
                            {{"function", function}, {"head", sd::to_hex(head, sd::kHead)}, {"length", length}});
  const bool buffer = writes_state(head);
  const sd::json& p = sd::port_view(st, function);
  *sense = sd::bytes_of(p, "sense");
  // The two results carry the same sense but differ for the driver: port_sense completes with
  // status 0 and leaves the sense to be found in the request, check returns kScsiError.
  if (!sense->empty()) return buffer ? Scsi::check : Scsi::port_sense;
  // rw_buffer needs the writable object, so this path goes through port(); the caller then has to
  // save.
  if (buffer) return sd::rw_buffer(sd::port(st, function), head, length, data) ? Scsi::good : Scsi::lost;
  *sense = sd::refusal(p, head);
  if (!sense->empty()) return Scsi::check;
  // The result is not looked at: a command the targets do not answer completes as good without
  // data.
  sd::scsi_data(p, head, data);
  return Scsi::good;
}

}  // namespace

// The driver's road into the simulated firmware: picks by request number and sub-code, checks the
// buffers, then works on the port's state and saves it where it changed. The value is the status
// to answer; nullopt says the request is not one of these. Some requests, the mini-dump read and
// SCSI among them, are answered inside `in`.
std::optional<std::uint32_t> request(const std::string& function, std::uint32_t req, std::uint32_t sub_code,
                                     std::uint8_t* in, std::uint32_t in_length, std::uint8_t* out,
                                     std::uint32_t* out_length) {
  if ((req == 0x03 && sub_code == 7) || (req == 0x04 && sub_code == 5)) {  // the iSNS record
    const bool set = req == 0x04;
    // A write brings the record in `in`; a read builds it in `out`. Either way isns_record puts
    // the response flags into the buffer it is given.
    std::uint8_t* rec = set ? in : out;
    if (rec == nullptr || (set ? in_length : *out_length) < 288) return sd::kBufferTooSmall;
    detail::JsonState st("iscsi_sessions");
    sd::isns_record(sd::port(st, function), function, set, rec);
    st.save();
    if (!set) *out_length = 288;
    return 0;
  }
  if (req == 0x03 && sub_code == 8) {  // the iSNS target list
    if (out == nullptr || *out_length < 12552) return sd::kBufferTooSmall;
    // isns_list reads the start index from the answer buffer, so it has to be copied there when
    // the request came in a buffer of its own.
    if (in != nullptr && in != out && in_length >= 4) std::memcpy(out, in, 4);
    detail::JsonState st("iscsi_sessions");
    sd::isns_list(sd::port(st, function), out);
    *out_length = 12552;
    return 0;
  }
  if (req == 0x03 && sub_code == 15) {  // the iSNS targets as the server answered them
    if (out == nullptr || *out_length < 16672) return sd::kBufferTooSmall;
    detail::JsonState st("iscsi_sessions");
    sd::isns_text(sd::port(st, function), out);
    // Saved although it is a read, because the position in the texts has moved.
    st.save();
    *out_length = 16672;
    return 0;
  }
  if (req == 0x10 && sub_code == 2) {  // the core dump: its header, then its blocks
    detail::JsonState st("iscsi_sessions");
    sd::json& p = sd::port(st, function);
    // Tested before the buffer, so a port without a dump reports the sub-code as unknown whatever
    // size was offered.
    if (!p.contains("core_dump")) return sd::kBadSubCode;
    if (out == nullptr || *out_length < 256) return sd::kBufferTooSmall;
    const sd::json& d = p["core_dump"];
    std::span<std::uint8_t> o(out, *out_length);
    // The size picks the answer: exactly 256 bytes asks for the header, more than that for a
    // block.
    if (*out_length == 256) {
      std::memset(out, 0, 256);
      const std::string cookie = d.value("cookie", std::string());
      std::memcpy(out, cookie.data(), std::min<std::size_t>(cookie.size(), 4));
      zv::write_le<std::uint64_t>(o, 16, d.value("timestamp", std::uint64_t{0}));
      zv::write_le<std::uint32_t>(o, 24, d.value("total", 0u));
      *out_length = d.value("returned", 0u);
      return 0;
    }
    std::uint32_t length = 0, offset = 0;
    zv::read_u32_le(o, 0, length);
    zv::read_u32_le(o, 4, offset);
    // A block begins 19 bytes into the buffer, after the request words, and is cut to the room
    // behind them. The buffer is larger than 256 here, so the subtraction cannot wrap.
    const std::uint32_t size = std::min<std::uint32_t>(length, *out_length - 19);
    // The block number follows from the offset: at 4096 bytes a block, offset 8192 is block 2. A
    // size of 0 is kept from dividing and counts as block 0.
    const std::uint32_t index = size == 0 ? 0 : offset / size;
    // Recorded and saved before the failure check, so core_dump_offsets() shows the read that
    // failed too.
    p["core_dump_offsets"].push_back(offset);
    st.save();
    if (index == d.value("fail_at", 0xFFFFFFFFu)) return 9;
    std::memset(out + 19, 0, size);
    // Blocks below zero_blocks keep the zeros; later ones carry the pattern of core_dump_block.
    if (index >= d.value("zero_blocks", 0u)) {
      const std::vector<std::uint8_t> b = IscsiSessions::core_dump_block(index, size);
      std::memcpy(out + 19, b.data(), size);
    }
    // Byte 8 tells the reader whether this was the last block.
    out[8] = index == d.value("last", 0xFFFFFFFFu) ? 1 : 0;
    return 0;
  }
  if ((req == 0x10 && sub_code == 3) || (req == 0x2b && sub_code == 0)) {  // the mini-dump configuration
    if (in == nullptr || in_length < 16) return sd::kBufferTooSmall;
    detail::JsonState st("iscsi_sessions");
    sd::minidump_config(sd::port(st, function), req == 0x2b, in);
    st.save();
    return 0;
  }
  if (req == 0x1b && sub_code == 0) {  // diagnostic test, 128 bytes both ways
    if (in == nullptr || in_length < 128 || out == nullptr || *out_length < 128) return sd::kBufferTooSmall;
    // Worked on as a copy, since diag_answer writes its result into the request; the answer then
    // goes to `out` alone.
    std::uint8_t block[128];
    std::memcpy(block, in, sizeof block);
    detail::JsonState st("iscsi_sessions");
    sd::diag_answer(sd::port(st, function), block);
    st.save();
    std::memcpy(out, block, sizeof block);
    *out_length = 128;
    return 0;
  }
  if ((req == 0x12 || req == 0x14 || req == 0x08) && sub_code == 0) {  // ping, port reset, router solicitation
    // The fixed size of each request: 24 bytes for a ping, 8 for a port reset, 32 for a router
    // solicitation. Just that much is logged.
    const std::uint32_t size = req == 0x12 ? 24 : req == 0x14 ? 8 : 32;
    if (in == nullptr || in_length < size) return sd::kBufferTooSmall;
    detail::JsonState st("iscsi_sessions");
    sd::log_request(sd::port(st, function), req == 0x12 ? "ping" : req == 0x14 ? "reset" : "solicit", in, size);
    st.save();
    // The firmware starts again from its flash block (a chip reset: every port's).
    if (req == 0x14) running_block::reset(function, sd::le32(in) == 1);
    return 0;
  }
  if (req == 0x03 && sub_code == 1) {  // general statistics
    if (out == nullptr || *out_length < 64) return sd::kBufferTooSmall;
    std::memset(out, 0, 64);
    const auto counters = sd::general_counters(function);
    // With a step set the counters grow by it at every read.
    detail::JsonState st("iscsi_sessions");
    sd::json& p = sd::port(st, function);
    // With a step of 5 the first read adds 5 to each counter and the second 10. Without a step the
    // read changes nothing and the state is not written.
    const std::uint64_t step = p.value("gen_stats_step", std::uint64_t{0});
    const std::uint64_t reads = p.value("gen_stats_reads", std::uint64_t{0}) + 1;
    if (step != 0) {
      p["gen_stats_reads"] = reads;
      st.save();
    }
    for (std::size_t i = 0; i < counters.size(); ++i)
      zv::write_le<std::uint64_t>(std::span<std::uint8_t>(out, 64), 8 * i, counters[i] + (step != 0 ? step * reads : 0));
    *out_length = 64;
    return 0;
  }
  if (req == 0x04 && (sub_code == 1 || sub_code == 2)) {  // statistics resets: sub-code and length kept
    // The note is five bytes: the sub-code, then the request's length in little-endian order, with
    // 0 for a request without a buffer.
    std::uint8_t note[5] = {static_cast<std::uint8_t>(sub_code)};
    zv::write_le<std::uint32_t>(std::span<std::uint8_t>(note), 1, in == nullptr ? 0 : in_length);
    detail::JsonState st("iscsi_sessions");
    sd::log_request(sd::port(st, function), "reset_stats", note, sizeof note);
    st.save();
    return 0;
  }
  if (req == 0x03 && (sub_code == 5 || sub_code == 9)) {
    detail::JsonState st("iscsi_sessions");
    const sd::json& p = sd::port(st, function);
    const std::size_t size = sub_code == 5 ? 576 : 768;
    // Comes before the size check, so a port that serves no ACB says so even to a buffer that is
    // too small.
    if (sub_code == 9 && !acb_served(p, function)) return sd::kBadSubCode;  // a driver without ACB requests
    if (out == nullptr || *out_length < size) return sd::kBufferTooSmall;
    if (sub_code == 9) {
      acb_answer(p, function, out);
    } else {
      block_answer(p, "defaults", size, out);
    }
    *out_length = static_cast<std::uint32_t>(size);
    return 0;
  }
  if (req == 0x04 && sub_code == 6) {  // Set Data: the operational ACB
    detail::JsonState st("iscsi_sessions");
    sd::json& p = sd::port(st, function);
    if (!acb_served(p, function)) return sd::kBadSubCode;
    if (in == nullptr || in_length < 768) return sd::kBufferTooSmall;
    // From now on this block is what ACB reads return in place of the one in flash.
    p["acb"] = sd::to_hex(in, 768);
    p.erase("acb_disabled");  // a written block is the running one again
    st.save();
    return 0;
  }
  if (req == 0x21 && sub_code == 0) {  // the operational init-firmware block
    if (out == nullptr || *out_length < 768) return sd::kBufferTooSmall;
    detail::JsonState st("iscsi_sessions");
    block_answer(sd::port(st, function), "ram_initfw", 768, out);
    *out_length = 768;
    return 0;
  }
  if (req == 0x07 && sub_code == 0) {
    detail::JsonState st("iscsi_sessions");
    // Just a mark that acb_disabled() reports; a stored block stays and can still be read.
    sd::port(st, function)["acb_disabled"] = true;
    st.save();
    return 0;
  }
  if (req == 0x19 && sub_code == 0) {  // restore defaults: kept, no answer
    if (in == nullptr || in_length < 32) return sd::kBufferTooSmall;
    detail::JsonState st("iscsi_sessions");
    // This road records the request and does no more; ild_restore also applies the restore.
    sd::port(st, function)["restores"].push_back(sd::to_hex(in, 32));
    st.save();
    return 0;
  }
  if (req == 0x1c || req == 0x1d || req == 0x1f) {  // RAM entries by record
    // A set brings its record in `in`. The two reads use `out` in both directions, with the index
    // or the address family already in it.
    std::uint8_t* rec = req == 0x1d ? in : out;
    const std::uint32_t room = req == 0x1d ? in_length : *out_length;
    if (rec == nullptr || room < 552) return sd::kBufferTooSmall;
    detail::JsonState st("iscsi_sessions");
    sd::json& p = sd::port(st, function);
    if (req == 0x1d) {
      sd::set_record(p, rec, true);
    } else if (req == 0x1c) {
      std::uint32_t index = 0;
      // Taken out before ram_record runs, which clears the whole record.
      zv::read_u32_le(std::span<const std::uint8_t>(rec, 552), 0, index);
      sd::ram_record(p, index, rec);
      *out_length = 552;
    } else {
      // Byte 16 of the request picks the template. The first 40 bytes go back as they were sent.
      const bool ipv6 = rec[16] != 0;
      std::memset(rec + 40, 0, 512);
      sd::default_entry(p, ipv6, rec + 40, 512);
      *out_length = 552;
    }
    // Saved after reads too, as reading an entry may have moved a login or logout on.
    st.save();
    return 0;
  }
  if (req == 0x16) {
    if (in == nullptr || in_length < 12) return sd::kBufferTooSmall;
    detail::JsonState st("iscsi_sessions");
    sd::logout(sd::port(st, function), in);
    st.save();
    return 0;
  }
  if (req == 0x05) {
    if (in == nullptr || in_length < sd::kHead) return sd::kBufferTooSmall;
    detail::JsonState st("iscsi_sessions");
    std::vector<std::uint8_t> data, sense;
    // The request serves as its own answer buffer: sense or data are written back into `in`.
    const Scsi done = scsi(function, st, in, in_length, &data, &sense);
    if (done == Scsi::lost) {
      // The lost write has been counted, and without this save the count would be gone and the
      // same write would fail again.
      st.save();
      return sd::kTransportFailed;
    }
    if (done != Scsi::good) {
      // At most 256 bytes from 50, so the sense stops at 306 where the data begin.
      std::memcpy(in + 50, sense.data(), std::min<std::size_t>(sense.size(), 256));
    } else {
      // Data-in follows the head, cut to the room the request has left. A request of just 306
      // bytes gets none.
      std::memcpy(in + sd::kHead, data.data(), std::min<std::size_t>(data.size(), in_length - sd::kHead));
    }
    // The bytes written above lie past the CDB, so its opcode can still be tested here.
    if (writes_state(in)) st.save();
    if (done == Scsi::check) return sd::kScsiError;
    if (out_length != nullptr) *out_length = in_length;
    return 0;
  }
  return std::nullopt;
}

namespace {
// Whether a Text Request is out on the port, without taking the lock.
bool pending_text(const std::string& function) {
  // The result can be out of date by the time it is used, so callers that go on check again with
  // the state open.
  const std::shared_ptr<const sd::json> st = detail::JsonState::peek("iscsi_sessions");
  auto it = st->find(function);
  return it != st->end() && it->is_object() && it->value("st_pending", false);
}
}  // namespace

std::optional<std::uint32_t> init_block_base(const Adapter& adapter, std::uint16_t device_id,
                                             std::uint32_t port_number) {
  // Gives a place only for these three device IDs, and only on an adapter whose flash layout is
  // described.
  if ((device_id != 0x8022 && device_id != 0x8032 && device_id != 0x8042) || !adapter.flash_layout) return std::nullopt;
  for (const FlashLayoutRegion& r : adapter.flash_layout->regions)
    if (r.code == 0x69) return r.start + (port_number != 0 ? 0x8000u : 0u);
  return std::nullopt;
}

namespace {
// The status a command is answered with: the one set_mailbox_answer stored, else 0x4000.
std::uint32_t knob(const sd::json& p, std::uint32_t command) {
  auto it = p.find("mailbox");
  if (it == p.end()) return 0x4000;
  auto m = it->find(std::to_string(command));
  return m != it->end() && m->is_number() ? m->get<std::uint32_t>() : 0x4000u;
}
}  // namespace

std::optional<std::uint32_t> gen2_table_base(const Adapter& adapter, std::uint16_t device_id, std::uint8_t code,
                                             std::uint32_t port_number) {
  if ((device_id != 0x8022 && device_id != 0x8032 && device_id != 0x8042) || !adapter.flash_layout) return std::nullopt;
  // How far the second port's table lies behind the first: 512 * 512 = 0x40000 bytes for region
  // 0x6A, 512 * 364 = 0x2D800 for other codes.
  const std::uint32_t per_port = code == 0x6A ? 512u * 512u : 512u * 364u;
  for (const FlashLayoutRegion& r : adapter.flash_layout->regions)
    if (r.code == code) return r.start + (port_number != 0 ? per_port : 0u);
  return std::nullopt;
}

void mailbox_sent(const std::string& function, const std::uint8_t* data, std::uint32_t length) {
  // The first 64 bytes are the mailbox words; what a command carries follows them.
  if (length < 64) return;
  std::span<const std::uint8_t> d(data, length);
  std::uint32_t command = 0, index = 0;
  zv::read_u32_le(d, 0, command);
  zv::read_u32_le(d, 4, index);
  // Every mailbox command passes here: a look without the lock answers most.
  if (command != 0x63 && !pending_text(function)) return;
  detail::JsonState st("iscsi_sessions");
  // A mailbox command takes the status block over from a Text Request.
  if (sd::port_view(st, function).value("st_pending", false)) {
    // The exchange is dropped for good: text_status then leaves the status block to the mailbox
    // command.
    sd::port(st, function)["st_pending"] = false;
    st.save();
  }
  if (command != 0x63) return;
  sd::json& p = sd::port(st, function);
  const std::uint32_t status = knob(p, command);
  // The entry is taken when the command is answered 0x4000 or 0x1000; another status set by a test
  // refuses it and the old entry stays.
  if ((status == 0x4000 || status == 0x1000) && length > 64) {
    std::vector<std::uint8_t> entry(512, 0);
    // The mailbox has room for 464 bytes of the entry; the rest of the 512 is kept as zeros.
    std::memcpy(entry.data(), data + 64, std::min<std::size_t>(length - 64u, 464));
    sd::store_entry(p, index, entry.data(), entry.size(), sd::written_state(p, 1, entry.data(), entry.size()));
  }
  st.save();
}

void mailbox(const std::string& function, std::uint8_t* data, std::uint32_t length) {
  if (length < 64) return;
  std::span<std::uint8_t> d(data, length);
  std::uint32_t w[4] = {};
  for (int i = 0; i < 4; ++i) zv::read_u32_le(d, 4 * static_cast<std::size_t>(i), w[i]);
  if (w[0] == 0x79) {  // the NVRAM write answers its own knob only when one is set
    detail::JsonState st("iscsi_sessions");
    const sd::json& p = sd::port(st, function);
    // "121" is 0x79 in decimal, the form set_mailbox_answer stores. Without it the status already
    // in the block stands.
    if (p.contains("mailbox") && p["mailbox"].contains("121")) zv::write_le<std::uint32_t>(d, 32, knob(p, 0x79));
    return;
  }
  // Commands other than these are neither logged nor answered here.
  if (w[0] != 0x64 && w[0] != 0x56 && w[0] != 0x31 && w[0] != 0x63 && w[0] != 0x6B && w[0] != 0x75) return;
  detail::JsonLines::append(sd::kMailboxLog, {{"function", function}, {"words", {w[0], w[1], w[2], w[3]}}});
  if (w[0] == 0x75) {  // loopback of the older ports: the test and its wide-external word
    std::uint32_t w7 = 0;
    zv::read_u32_le(d, 28, w7);
    // Loopback goes into both logs; this one keeps word 1 and word 7, which the four words of the
    // mailbox log do not reach.
    detail::JsonLines::append(sd::kLoopbackLog, {{"function", function}, {"words", {w[1], w7}}});
  }
  detail::JsonState st("iscsi_sessions");
  if (w[0] == 0x64) {
    // An entry read changes the state only while a login or logout counts down.
    const sd::json* seen = sd::entry_of(sd::port_view(st, function), w[1]);
    const bool counting = seen != nullptr && (seen->contains("login_in") || seen->contains("left"));
    // read_state needs the writable object and a save, so it runs just for an entry that counts; a
    // settled one answers its stored state.
    const std::uint32_t state = counting ? sd::read_state(sd::port(st, function), w[1])
                                : seen != nullptr ? seen->value("state", 0u)
                                                  : 0u;
    // Looked up again because the step above may have changed the state, and the counts and the
    // entry must show it as it is now.
    const sd::json& p = sd::port_view(st, function);
    std::uint32_t valid = 0, next = 0;
    sd::counts(p, w[1], &valid, &next);
    // Valid count at 40, next index at 44, state at 48. The command returns before the knob is
    // applied, so a status set for 0x64 does not change this answer.
    zv::write_le<std::uint32_t>(d, 40, valid);
    zv::write_le<std::uint32_t>(d, 44, next);
    zv::write_le<std::uint32_t>(d, 48, state);
    const sd::json* e = sd::entry_of(p, w[1]);
    if (e != nullptr && length > 64) {
      const std::vector<std::uint8_t> entry = sd::from_hex(e->value("hex", std::string()));
      // Limited three ways: by the stored entry, by the 464 bytes the mailbox has for it, and by
      // the caller's buffer.
      std::memcpy(data + 64, entry.data(), std::min<std::size_t>({entry.size(), 464, length - 64u}));
    }
    if (counting) st.save();
    return;
  }
  const sd::json& p = sd::port_view(st, function);
  zv::write_le<std::uint32_t>(d, 32, knob(p, w[0]));
  // The template entry of the family byte 4 names follows the registers.
  if (w[0] == 0x6B && length > 64) sd::default_entry(p, (w[1] & 0xFF) != 0, data + 64, std::min(length - 64u, 464u));
}

std::uint32_t ild_ram_ddb(const std::string& function, std::uint32_t index, std::uint8_t* record) {
  // The library functions answer 6 to a missing buffer, where the driver's requests use
  // kBufferTooSmall.
  if (record == nullptr) return 6;
  detail::JsonState st("iscsi_sessions");
  sd::ram_record(sd::port(st, function), index, record);
  // A library read counts a login or logout down just like the driver's, so it has to be saved.
  st.save();
  return 0;
}

std::uint32_t ild_set_ram_ddb(const std::string& function, std::uint32_t index, const std::uint8_t* record) {
  if (record == nullptr) return 6;
  // A copy, because the index has to be put where set_record reads it and the caller's record is
  // const. The record must have its full 552 bytes.
  std::vector<std::uint8_t> r(record, record + 552);
  zv::write_le<std::uint16_t>(r, 0, static_cast<std::uint16_t>(index));
  detail::JsonState st("iscsi_sessions");
  // Passing false honours the state at 12 of the record: 0 there stores the entry as free.
  sd::set_record(sd::port(st, function), r.data(), false);
  st.save();
  return 0;
}

std::uint32_t ild_default_ddb(const std::string& function, std::uint8_t* record) {
  if (record == nullptr) return 6;
  detail::JsonState st("iscsi_sessions");
  // Byte 16 chooses the IPv6 template. Just the entry part of the record is rewritten and nothing
  // is saved.
  const bool ipv6 = record[16] != 0;
  std::memset(record + 40, 0, 512);
  sd::default_entry(sd::port(st, function), ipv6, record + 40, 512);
  return 0;
}

std::uint32_t ild_delete_ddb(const std::string& function, const std::uint8_t* request) {
  if (request == nullptr) return 6;
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  // Kept before the index is looked at, so deleting an empty index is on record too.
  p["deletes"].push_back(sd::to_hex(request, 24));
  std::uint32_t tid = 0;
  zv::read_u32_le(std::span<const std::uint8_t>(request, 24), 0, tid);
  sd::json& e = p["entries"][std::to_string(tid)];
  // The session ends at once, without the lag a logout has. The entry's bytes are kept and can
  // still be read, but counts() treats it as free.
  if (e.is_object()) e["state"] = 0;
  st.save();
  return 0;
}

// Works like the driver's Set Data, but without asking whether the port serves ACB requests; after
// it the port does, as a block is now stored.
std::uint32_t ild_set_acb(const std::string& function, const std::uint8_t* block) {
  if (block == nullptr) return 6;
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  p["acb"] = sd::to_hex(block, 768);
  p.erase("acb_disabled");
  st.save();
  return 0;
}

std::uint32_t ild_disable_acb(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  sd::port(st, function)["acb_disabled"] = true;
  st.save();
  return 0;
}

std::uint32_t ild_restore(const std::string& function, const std::uint8_t* request) {
  if (request == nullptr) return 6;
  {
    // The state is released at the end of this scope, before the restore is applied, so that
    // functions which open the same state, such as restore_acb, do not meet it still held.
    detail::JsonState st("iscsi_sessions");
    sd::port(st, function)["restores"].push_back(sd::to_hex(request, 32));
    st.save();
  }
  iscsi_restore::apply(function, request);
  return 0;
}

void restore_acb(const std::string& function,
                 const std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)>& restored) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  // Without a written block there is nothing to change, as ACB reads then come from flash.
  if (!p.contains("acb")) return;
  // The callback runs while the state is open, so it should confine itself to the bytes it is
  // given.
  const std::vector<std::uint8_t> block = restored(sd::bytes_of(p, "acb"));
  p["acb"] = sd::to_hex(block.data(), block.size());
  st.save();
}

namespace {
// Nothing is written when the key is not there, so forgetting twice costs no second save.
void forget(const std::string& function, const char* key) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  if (!p.contains(key)) return;
  p.erase(key);
  st.save();
}
}  // namespace

// Removes the entries of every index, with their pending logins and logouts; the logs of logouts
// and deletes stay.
void forget_entries(const std::string& function) { forget(function, "entries"); }
// Takes the overlay away, so nvram_overlay leaves the image underneath as it is.
void forget_nvram_writes(const std::string& function) { forget(function, "nvram_writes"); }

std::uint32_t ild_logout(const std::string& function, const std::uint8_t* req) {
  if (req == nullptr) return 6;
  detail::JsonState st("iscsi_sessions");
  sd::logout(sd::port(st, function), req);
  st.save();
  return 0;
}

bool ram_initfw(const std::string& function, std::uint8_t* out, std::uint32_t length) {
  detail::JsonState st("iscsi_sessions");
  const sd::json& p = sd::port(st, function);
  // False leaves `out` untouched, so the caller can answer from elsewhere. The driver's request
  // 0x21 answers zeros in this case.
  if (!p.contains("ram_initfw")) return false;
  const std::vector<std::uint8_t> b = sd::bytes_of(p, "ram_initfw");
  std::memset(out, 0, length);
  std::memcpy(out, b.data(), std::min<std::size_t>(length, b.size()));
  return true;
}

std::uint32_t ild_block(const std::string& function, const char* which, std::uint8_t* out) {
  if (out == nullptr) return 6;
  detail::JsonState st("iscsi_sessions");
  const sd::json& p = sd::port(st, function);
  // Other names are taken as keys of the port's state. An ACB the port does not serve takes that
  // road too and reads as zeros.
  if (std::string_view(which) == "acb" && acb_served(p, function)) {
    acb_answer(p, function, out);
    return 0;
  }
  return block_answer(p, which, 768, out);
}

bool not_ready_poll(const std::string& function) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  // Returns true while the port is still not ready. With a count of 2, two polls say so and the
  // third and later ones return false without writing the state.
  const std::uint32_t left = p.value("not_ready_left", 0u);
  if (left == 0) return false;
  p["not_ready_left"] = left - 1;
  st.save();
  return true;
}

std::uint32_t ild_diag(const std::string& function, const char* kind, std::uint8_t* request) {
  if (request == nullptr) return 6;
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  const std::string k = kind;
  if (k == "diag")
    sd::diag_answer(p, request);
  else
    sd::log_request(p, kind, request, k == "ping" ? 24 : 8);
  st.save();
  // Word 0 equal to 1 asks for a chip reset, which reloads every iSCSI port of the adapter; other
  // values reload this port.
  if (k == "reset") running_block::reset(function, sd::le32(request) == 1);
  return 0;
}

std::uint32_t ild_isns(const std::string& function, bool set, std::uint8_t* record) {
  if (record == nullptr) return 6;
  detail::JsonState st("iscsi_sessions");
  sd::isns_record(sd::port(st, function), function, set, record);
  st.save();
  return 0;
}

std::uint32_t ild_isns_list(const std::string& function, std::uint32_t size, std::uint8_t* buffer,
                            std::uint32_t* returned) {
  if (buffer == nullptr || size < 12552) return 6;
  detail::JsonState st("iscsi_sessions");
  // The caller's buffer must hold the start index at 0 on entry, as this function takes no
  // separate request.
  sd::isns_list(sd::port(st, function), buffer);
  if (returned != nullptr) *returned = 12552;
  return 0;
}

void nvram_overlay(const std::string& function, std::vector<std::uint8_t>& nv) {
  // Reads a shared snapshot without the lock, since nothing is changed here.
  const std::shared_ptr<const sd::json> st = detail::JsonState::peek("iscsi_sessions");
  auto found = st->find(function);
  if (found == st->end() || !found->is_object()) return;
  const sd::json& p = *found;
  auto it = p.find("nvram_writes");
  if (it == p.end()) return;
  for (const sd::json& w : *it) {
    const std::size_t at = w.value("at", 0u);
    const std::vector<std::uint8_t> b = sd::from_hex(w.value("hex", std::string()));
    // A write past the end makes the image longer: 4 bytes at 300 over a 256-byte image give 304,
    // with zeros in the gap.
    if (at + b.size() > nv.size()) nv.resize(at + b.size(), 0);
    std::copy(b.begin(), b.end(), nv.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

void nvram_write(const std::string& function, std::uint32_t at, const std::vector<std::uint8_t>& bytes,
                 const NvramImage& image) {
  // The writes are kept as the bytes that differ from the image they lie
  // over, in runs: a write that puts back what was there leaves the port's
  // state as it found it, as the firmware's NVRAM would be.
  const std::vector<std::uint8_t> under = image();
  // Opened after the image has been fetched, so the callback runs without the state held. The
  // image must not have earlier writes laid over it; if it did, a repeated write would compare
  // equal below and be dropped.
  detail::JsonState st("iscsi_sessions");
  sd::json& root = st.data();
  // Noted before port() creates the object, to know later whether this call was what added it.
  const bool had_port = root.contains(function);
  sd::json& p = sd::port(st, function);
  // Byte by byte and sorted by offset: the stored writes go in first and the new ones replace them
  // where they overlap.
  std::map<std::uint32_t, std::uint8_t> over;
  if (auto it = p.find("nvram_writes"); it != p.end())
    for (const sd::json& w : *it) {
      const std::uint32_t from = w.value("at", 0u);
      const std::vector<std::uint8_t> b = sd::from_hex(w.value("hex", std::string()));
      for (std::size_t k = 0; k < b.size(); ++k) over[from + static_cast<std::uint32_t>(k)] = b[k];
    }
  for (std::size_t k = 0; k < bytes.size(); ++k) over[at + static_cast<std::uint32_t>(k)] = bytes[k];
  sd::json runs = sd::json::array();
  std::vector<std::uint8_t> run;
  std::uint32_t run_at = 0;
  // Puts the bytes gathered so far out as one write; with none gathered it adds nothing.
  const auto close_run = [&] {
    if (!run.empty()) runs.push_back({{"at", run_at}, {"hex", sd::to_hex(run.data(), run.size())}});
    run.clear();
  };
  for (const auto& [where, value] : over) {
    // A byte past the image grows it, so it stays whatever it holds.
    if (where < under.size() && under[where] == value) {
      // A byte equal to the image splits the run. Four bytes written at 16 with the third
      // unchanged become two writes, two bytes at 16 and one at 19.
      close_run();
      continue;
    }
    // A gap in the offsets ends the run as well, since a run stores just its start and its bytes.
    if (!run.empty() && run_at + run.size() != where) close_run();
    if (run.empty()) run_at = where;
    run.push_back(value);
  }
  close_run();
  if (!runs.empty()) {
    p["nvram_writes"] = std::move(runs);
  } else {
    p.erase("nvram_writes");
    // Takes away a port this call created and left empty, so a write without effect adds no trace
    // of it. An object that existed before is kept.
    if (p.empty() && !had_port) root.erase(function);
  }
  st.save();
}

// Mailbox 0x79: length bytes from 64 into the NVRAM at the offset at 12,
// unless the firmware refuses commands or this one.
void nvram_command(const std::string& function, const std::uint8_t* data, std::uint32_t length,
                   std::uint32_t firmware_status, const NvramImage& image) {
  if (length < 64) return;
  std::span<const std::uint8_t> d(data, length);
  std::uint32_t command = 0, at = 0, count = 0;
  zv::read_u32_le(d, 0, command);
  zv::read_u32_le(d, 12, at);
  zv::read_u32_le(d, 16, count);
  if (command != 0x79 || (firmware_status != 0x4000 && firmware_status != 0x1000)) return;
  {
    // A scope of its own so that the state is released before nvram_write opens it again.
    detail::JsonState st("iscsi_sessions");
    const std::uint32_t status = knob(sd::port(st, function), command);
    if (status != 0x4000 && status != 0x1000) return;
  }
  // No more than the buffer carries: with a length of 80 and a count of 100, 16 bytes are written.
  count = std::min(count, length - 64);
  nvram_write(function, at, std::vector<std::uint8_t>(data + 64, data + 64 + count), image);
}

std::uint32_t text_passthru(const std::string& function, const std::vector<IscsiFunction::SendTarget>& targets,
                            bool set, std::uint8_t* data, std::uint32_t length) {
  detail::JsonState st("iscsi_sessions");
  sd::json& p = sd::port(st, function);
  if (set) {
    // The port's described targets plus those of the described portals; at_portal then picks the
    // ones at the session's address.
    std::vector<IscsiFunction::SendTarget> offered = targets;
    for (IscsiFunction::SendTarget& t : portal::send_targets()) offered.push_back(std::move(t));
    const std::uint32_t rc = sd::text_request(p, offered, data, length);
    // Saved on a refusal as well, as probes and requests are counted whatever the status.
    st.save();
    return rc;
  }
  // Reading back: the stored answer with zeros after it. This ends the pending state, while the
  // round number stays for a request that continues the exchange.
  const std::vector<std::uint8_t> answer = sd::bytes_of(p, "st_answer");
  std::memset(data, 0, length);
  std::memcpy(data, answer.data(), std::min<std::size_t>(answer.size(), length));
  p["st_pending"] = false;
  st.save();
  return 0;
}

void text_status(const std::string& function, std::uint8_t* block, std::uint32_t length) {
  // Every mailbox read asks: a look without the lock answers most of them.
  if (!pending_text(function)) return;
  detail::JsonState st("iscsi_sessions");
  // Asked again now that the state is open, as a mailbox command or a read of the answer may have
  // come in between.
  if (!sd::port_view(st, function).value("st_pending", false)) return;
  sd::text_status(sd::port(st, function), block, length);
  st.save();
}

std::optional<std::uint32_t> crash_record(const std::string& function, std::uint8_t* out, std::uint32_t length) {
  detail::JsonState st("iscsi_sessions");
  const sd::json& p = sd::port(st, function);
  // "None kept" is a status of its own, so a caller can tell it from a record of zeros. In that
  // case `out` is not touched.
  if (!p.contains("crash_record")) return sd::kBadSubCode;  // the firmware keeps none
  const std::vector<std::uint8_t> b = sd::bytes_of(p, "crash_record");
  std::memset(out, 0, length);
  std::memcpy(out, b.data(), std::min<std::size_t>(b.size(), length));
  return 0;
}

std::uint32_t ild_minidump_config(const std::string& function, bool set, std::uint8_t* request) {
  if (request == nullptr) return 6;
  detail::JsonState st("iscsi_sessions");
  sd::minidump_config(sd::port(st, function), set, request);
  st.save();
  return 0;
}

std::uint32_t ild_isns_text(const std::string& function, std::uint32_t size, std::uint8_t* buffer,
                            std::uint32_t* returned) {
  if (buffer == nullptr || size < 16672) return 6;
  detail::JsonState st("iscsi_sessions");
  sd::isns_text(sd::port(st, function), buffer);
  // The read moved the position on, so without saving the same text would come back each time.
  st.save();
  if (returned != nullptr) *returned = 16672;
  return 0;
}

std::uint32_t ild_scsi(const std::string& function, std::uint8_t* req, std::uint32_t size, std::uint8_t* data_in,
                       std::uint32_t data_in_length, std::uint32_t* returned) {
  // The library's road to the same commands. Unlike the driver's request it takes data-in through
  // a buffer of its own; the request carries written data in and sense out.
  if (req == nullptr || size < sd::kHead) return 6;
  detail::JsonState st("iscsi_sessions");
  std::vector<std::uint8_t> data, sense;
  const Scsi done = scsi(function, st, req, size, &data, &sense);
  const bool good = done == Scsi::good;
  // Comes before the lost check so that a lost write keeps its number, as on the driver's road.
  if (writes_state(req)) st.save();
  if (done == Scsi::lost) return sd::kTransportFailed;
  if (!good) {
    std::memcpy(req + 50, sense.data(), std::min<std::size_t>(sense.size(), 256));
    // A sense set for the port is reported like a target's refusal here; both come back as a check
    // condition.
    return sd::kCheckCondition;
  }
  // Cut to the caller's buffer, and `returned` gives the cut length, not the length the target had
  // to offer.
  const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), data_in_length));
  if (data_in != nullptr) std::memcpy(data_in, data.data(), n);
  if (returned != nullptr) *returned = n;
  return 0;
}

}  // namespace sessions
}  // namespace zvsim
