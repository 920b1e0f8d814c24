// The send-target and discovered-target files: per-port blocks of
// key=value lines, each port's lines keyed by its MAC address. A rewrite
// replaces only the port's own block and keeps every other line, including
// blocks of ports that are not present now.
#include "sendtarget_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "tgt_ops.h"
#include "zv/export.h"
#include "zv/safefile.h"

namespace {

constexpr const char* kSendFile = "sendTargets.cfg";
constexpr const char* kDiscoFile = "discoTargets.cfg";
// Far beyond 32 ports of 512 records; a larger file is not one of ours.
constexpr std::size_t kFileLimit = 64u << 20;
constexpr int kTextSize = 80;

struct Entry {
  std::string name;
  std::string value;
  int line = 0;  // in the file, from 1
};

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The configuration syntax on whole lines: text from '#' is a comment, the
// name ends at the first '=', the value starts after the last one.
std::vector<Entry> entries_of(const std::string& text) {
  std::vector<Entry> out;
  int number = 0;
  for (std::string line : lines_of(text)) {
    ++number;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    const std::size_t first = line.find('=');
    if (first == std::string::npos) continue;
    Entry e{trim(line.substr(0, first)), trim(line.substr(line.rfind('=') + 1)), number};
    if (!e.name.empty()) out.push_back(std::move(e));
  }
  return out;
}

std::string config_path(const char* name) {
  char path[TCIX_PATH_SIZE] = {};
  OSS_get_config_file_path(get_itcli_path(), name, path);
  return path;
}

// The file's text, read whole or not at all: a read error or a file past
// the limit is never taken for a short file.
zv::FileStatus read_file(const std::string& path, std::string* text) {
  return zv::read_file(path.c_str(), kFileLimit, *text);
}

// The file's text whole, or nothing when there is no file yet; false when
// it is there but cannot be read whole (why says how).
bool read_quietly(const std::string& path, std::string* text, zv::FileStatus* why = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    text->clear();
    return true;
  }
  const zv::FileStatus s = read_file(path, text);
  if (why != nullptr) *why = s;
  return s == zv::FileStatus::ok;
}

// The text a port's block is put into. False, said, when the file is there
// but cannot be read whole: rewriting it would lose the other ports' blocks.
bool read_for_rewrite(const std::string& path, std::string* text) {
  zv::FileStatus why = zv::FileStatus::ok;
  if (read_quietly(path, text, &why)) return true;
  TCIX_LOG(TCIX_LVL_ERROR, "%s %s; it is left as it was.\n", path.c_str(), zv::file_status_text(why));
  return false;
}

// Replaces the file by `text` through a new file in the same folder, synced
// before it takes the name: a reader never sees half a file, and a link or
// device at the name is refused, not followed.
bool replace_file(const std::string& path, const std::string& text) {
  const zv::FileStatus s = zv::write_file(path.c_str(), text);
  if (s == zv::FileStatus::ok) return true;
  TCIX_LOG(TCIX_LVL_ERROR, "%s %s; it is left as it was.\n", path.c_str(), zv::file_status_text(s));
  return false;
}

// A FILE on a growing text, for the block writers that take a FILE.
struct TextFile {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* f = nullptr;
  TextFile() { f = ::open_memstream(&data, &size); }
  ~TextFile() {
    if (f != nullptr) std::fclose(f);
    std::free(data);
  }
  std::string take() {
    std::fflush(f);
    return std::string(data != nullptr ? data : "", size);
  }
};

// The port's block put in place of its old lines (or at the end).
std::string rewritten(const std::string& old, const std::string& key, const std::string& block) {
  std::string out;
  bool placed = false;
  for (const std::string& line : lines_of(old)) {
    if (line.find(key) != std::string::npos) {
      if (!placed) out += block;
      placed = true;
      continue;
    }
    out += line;
    out += '\n';
  }
  if (!placed) out += block;
  return out;
}

// The port's block of `name` rewritten by `write`, every other line kept:
// 0, 101 when the block cannot be built, 125 when the file cannot be read
// whole or replaced (the reason is already reported).
// The ports whose block of a file was refused at its last read, by file
// name and port key: a rewrite from what was taken would drop the lines the
// read refused, so none is made until a read takes the block whole.
std::set<std::pair<std::string, std::string>> g_refusedBlocks;

void note_block(const char* name, const std::string& key, bool whole) {
  if (whole) g_refusedBlocks.erase({name, key});
  else g_refusedBlocks.insert({name, key});
}

bool block_refused(const char* name, const std::string& key) { return g_refusedBlocks.count({name, key}) != 0; }

bool said_refused(const char* name, const std::string& key) {
  if (!block_refused(name, key)) return false;
  TCIX_LOG(TCIX_LVL_ERROR, "%s holds a line of this port that could not be taken (see above); it is left as it was.\n",
           name);
  return true;
}

template <typename Writer>
int rewrite_block(hbaEntry_t* hba, const char* name, Writer write) {
  tcix::TargetFilesLock lock;
  if (said_refused(name, tcix::port_key(hba))) return TCIX_ERR_BAD_FILE;
  const std::string path = config_path(name);
  std::string old;
  if (!read_for_rewrite(path, &old)) return TCIX_ERR_WRITE;
  TextFile block;
  if (block.f == nullptr) return TCIX_ERR_NO_MEMORY;
  write(block.f);
  return replace_file(path, rewritten(old, tcix::port_key(hba), block.take())) ? TCIX_OK : TCIX_ERR_WRITE;
}

// What a failed save leaves: the lists in memory hold what the file lacks.
void not_saved(const char* what, const hbaEntry_t* hba) {
  TCIX_LOG(TCIX_LVL_ERROR, "The %s of hba inst %d were not saved.\n", what, hba->tableInst);
}

bool parse_address(const std::string& text, ISCSIIPADDR* out) {
  int kind = -1;
  ISCSIIPADDR a{};
  if (IPaddStrToUintWithProtType(text.c_str(), a.IPAddress, 0, &kind) != 0) return false;
  if (kind == 6) a.Type = 1;
  else if (kind == 4) a.Type = 0;
  else return false;
  *out = a;
  return true;
}

// Comma-separated fields; an absent one ends the record (and the reading).
struct Fields {
  std::vector<std::string> parts;
  explicit Fields(const std::string& value) {
    std::size_t at = 0;
    for (;;) {
      const std::size_t c = value.find(',', at);
      parts.push_back(value.substr(at, c == std::string::npos ? std::string::npos : c - at));
      if (c == std::string::npos) break;
      at = c + 1;
    }
  }
  const char* at(std::size_t i) const { return i < parts.size() ? parts[i].c_str() : nullptr; }
};

bool fields_present(const Fields& f, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (verifyToken(f.at(i), ",") != 0) return false;
  return true;
}

// A decimal number of the field's range, blanks around it allowed; nothing
// else: a value is never cut to the field's bits or read as 0.
bool number_in(const std::string& text, long long min, long long max, long long* out) {
  const std::string t = trim(text);
  std::size_t at = 0;
  const bool negative = at < t.size() && t[at] == '-';
  if (at < t.size() && (t[at] == '-' || t[at] == '+')) ++at;
  if (at >= t.size()) return false;
  long long v = 0;
  for (; at < t.size(); ++at) {
    if (t[at] < '0' || t[at] > '9') return false;
    v = v * 10 + (t[at] - '0');
    if (v > (1LL << 40)) return false;
  }
  if (negative) v = -v;
  if (v < min || v > max) return false;
  *out = v;
  return true;
}

// Twelve hexadecimal digits, the six ISID bytes: a shorter or longer text
// does not fill the field.
bool parse_isid(const std::string& text, std::uint8_t* isid) {
  const std::string t = trim(text);
  if (t.size() != 12) return false;
  std::uint8_t bytes[6];
  for (int i = 0; i < 6; ++i) {
    const std::string pair = t.substr(static_cast<std::size_t>(2 * i), 2);
    char* end = nullptr;
    const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2 || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    bytes[i] = static_cast<std::uint8_t>(v);
  }
  std::memcpy(isid, bytes, 6);
  return true;
}

// One refused line, said once with the file, its line and why.
void refuse_line(const char* name, int line, const char* why) {
  TCIX_LOG(TCIX_LVL_ERROR, "%s line %d: %s; the port's lines of it are not taken.\n", name, line, why);
}

// A numeric field of a record, checked against its range: false, said,
// when it does not fit.
bool field_number(const char* name, const Entry& e, const Fields& f, std::size_t i, const char* what,
                  long long min, long long max, long long* out) {
  if (number_in(f.parts[i], min, max, out)) return true;
  char why[160];
  std::snprintf(why, sizeof why, "the %s \"%.40s\" is not a number from %lld to %lld", what, f.parts[i].c_str(), min,
                max);
  refuse_line(name, e.line, why);
  return false;
}

bool same_record(const DISCTARGETISCSI& a, const DISCTARGETISCSI& b) {
  char ta[kTextSize], tb[kTextSize];
  makeIPString(&a.IPAddr, ta);
  makeIPString(&b.IPAddr, tb);
  return std::strncmp(a.iSCSIName, b.iSCSIName, sizeof a.iSCSIName) == 0 && std::strcmp(ta, tb) == 0 &&
         std::memcmp(a.InitiatorSessID, b.InitiatorSessID, 6) == 0;
}

bool visible_flags(const DISCTARGETISCSI& r) { return (r.flags & (kDiscoLoggedIn | kDiscoRemoved)) == 0; }

// A character the file's line syntax gives a meaning (the name and value
// separators, the comment mark, line ends) or no text holds. An iSCSI name
// never needs one; a name holding one would end its record early, or plant
// a line in another port's block.
bool reserved(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '=' || c == ',' || c == '#' || u < 0x20 || u == 0x7f;
}

bool writable_name(const char* name, std::size_t size) {
  for (std::size_t i = 0; i < size && name[i] != '\0'; ++i)
    if (reserved(name[i])) return false;
  return true;
}

// The name as the trace shows it: what the syntax reserves as \xNN.
std::string shown_name(const char* name, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size && name[i] != '\0'; ++i) {
    if (!reserved(name[i])) {
      out += name[i];
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(name[i]));
    out += hex;
  }
  return out;
}

}  // namespace

namespace tcix {

namespace {
// The folder of the two files, locked by the outermost holder of this
// process; the depth lets the holders nest.
int g_filesLockFd = -1;
int g_filesLockDepth = 0;
}  // namespace

TargetFilesLock::TargetFilesLock() {
  if (g_filesLockDepth++ > 0) return;
  std::string folder = config_path(kSendFile);
  const std::size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "The folder %s could not be locked: %s\n", folder.c_str(), std::strerror(errno));
    return;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "The folder %s could not be locked: %s\n", folder.c_str(), std::strerror(errno));
    ::close(fd);
    return;
  }
  g_filesLockFd = fd;
}

TargetFilesLock::~TargetFilesLock() {
  if (--g_filesLockDepth > 0 || g_filesLockFd < 0) return;
  ::flock(g_filesLockFd, LOCK_UN);
  ::close(g_filesLockFd);
  g_filesLockFd = -1;
}

bool reload_target_lists(hbaEntry_t* hba) {
  if (hba == nullptr) return true;
  // A file there but not readable whole leaves the lists as loaded: the
  // save that follows meets it too, and says so.
  std::string sends;
  std::string discos;
  if (!read_quietly(config_path(kSendFile), &sends) || !read_quietly(config_path(kDiscoFile), &discos)) return true;
  freeDiscoTargets(hba);
  freeSendTargets(hba);
  const bool sent = read_send_targets_text(hba, sends);
  const bool found = read_disco_targets_text(hba, discos);
  return sent && found;
}

std::string port_key(const hbaEntry_t* hba) {
  char key[32];
  const std::uint8_t* m = hba->PortalInfo.MacAddr;
  std::snprintf(key, sizeof key, "MAC.%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return key;
}

void send_target_append(hbaEntry_t* hba, sendTarget_t* node) {
  node->next = nullptr;
  sendTarget_t* head = hba->sendTgtList;
  if (head == nullptr) {
    node->prev = nullptr;
    hba->sendTgtList = node;
    return;
  }
  sendTarget_t* last = head->prev != nullptr ? head->prev : head;
  last->next = node;
  node->prev = last;
  head->prev = node;
}

void disco_group_append(hbaEntry_t* hba, discoTargetGroup_t* group) {
  group->next = nullptr;
  discoTargetGroup_t* head = hba->discoTgtList;
  if (head == nullptr) {
    group->prev = nullptr;
    hba->discoTgtList = group;
    return;
  }
  discoTargetGroup_t* last = head->prev != nullptr ? head->prev : head;
  last->next = group;
  group->prev = last;
  head->prev = group;
}

bool read_send_targets_text(hbaEntry_t* hba, const std::string& text) {
  const std::string key = port_key(hba);
  bool inBlock = false;
  bool whole = true;
  for (const Entry& e : entries_of(text)) {
    if (e.name.find(key) == std::string::npos) {
      if (inBlock) break;
      continue;
    }
    inBlock = true;
    const Fields f(e.value);
    if (!fields_present(f, 3)) {
      refuse_line(kSendFile, e.line, "a send target needs its address, CHAP index and bidirectional flag");
      whole = false;
      break;
    }
    ISCSIIPADDR address{};
    if (!parse_address(f.parts[0], &address)) {
      refuse_line(kSendFile, e.line, "the send target's address is no IPv4 or IPv6 address");
      whole = false;
      break;
    }
    long long chap = 0;
    long long bidi = 0;
    if (!field_number(kSendFile, e, f, 1, "CHAP index", 0, UINT16_MAX, &chap) ||
        !field_number(kSendFile, e, f, 2, "bidirectional flag", INT32_MIN, INT32_MAX, &bidi)) {
      whole = false;
      break;
    }
    auto* s = static_cast<sendTarget_t*>(tcix_CoreZMalloc(sizeof(sendTarget_t)));
    if (s == nullptr) return false;
    s->IPAddr = address;
    s->chapIndex = static_cast<std::uint16_t>(chap);
    s->bidiChap = static_cast<std::int32_t>(bidi);
    send_target_append(hba, s);
  }
  // Nothing of a refused block is kept: a send target without the one
  // refused beside it is not what the file holds.
  if (!whole) freeSendTargets(hba);
  note_block(kSendFile, key, whole);
  return whole;
}

bool read_disco_targets_text(hbaEntry_t* hba, const std::string& text) {
  const std::string key = port_key(hba);
  const std::vector<Entry> all = entries_of(text);
  bool inBlock = false;
  bool whole = true;
  for (std::size_t i = 0; i < all.size() && whole; ++i) {
    const Entry& e = all[i];
    if (e.name.find(key) == std::string::npos) {
      if (inBlock) break;
      continue;
    }
    inBlock = true;
    // A record where a header belongs: the block is not one we wrote.
    if (e.name.find("TargetCount") == std::string::npos) {
      refuse_line(kDiscoFile, e.line, "a discovered target where a group's TargetCount line belongs");
      whole = false;
      break;
    }
    long long count = 0;
    if (!number_in(e.value, 1, kDiscoGroupMax, &count)) {
      char why[96];
      std::snprintf(why, sizeof why, "the TargetCount \"%.20s\" is not a number from 1 to %d", e.value.c_str(),
                    kDiscoGroupMax);
      refuse_line(kDiscoFile, e.line, why);
      whole = false;
      break;
    }
    auto* g = static_cast<discoTargetGroup_t*>(tcix_CoreZMalloc(sizeof(discoTargetGroup_t)));
    auto* records = static_cast<DISCTARGETISCSI*>(
        tcix_CoreZMalloc(static_cast<std::uint32_t>(count) * sizeof(DISCTARGETISCSI)));
    if (g == nullptr || records == nullptr) {
      if (g != nullptr) tcix_CoreFree(g);
      if (records != nullptr) tcix_CoreFree(records);
      return false;
    }
    g->targets = records;
    // The header's name: key, send-target address, group index.
    const Fields head(e.name);
    ISCSIIPADDR sendAddr{};
    if (head.at(1) != nullptr && parse_address(head.parts[1], &sendAddr))
      for (sendTarget_t* s = hba->sendTgtList; s != nullptr; s = s->next)
        if (std::memcmp(s->IPAddr.IPAddress, sendAddr.IPAddress, 16) == 0) {
          g->sendTarget = s;
          break;
        }
    for (long long r = 0; r < count && whole; ++r) {
      if (i + 1 >= all.size() || all[i + 1].name.find(key) == std::string::npos) {
        refuse_line(kDiscoFile, e.line, "the group holds fewer targets than its TargetCount");
        whole = false;
        break;
      }
      const Entry& rec = all[++i];
      const Fields f(rec.value);
      DISCTARGETISCSI& t = records[g->numTargets];
      t = DISCTARGETISCSI{};
      long long port = 0, tpgt = 0, chap = 0, bidi = 0;
      if (!fields_present(f, 7)) {
        refuse_line(kDiscoFile, rec.line, "a discovered target needs its seven fields");
        whole = false;
      } else if (!parse_address(f.parts[0], &t.IPAddr)) {
        refuse_line(kDiscoFile, rec.line, "the target's address is no IPv4 or IPv6 address");
        whole = false;
      } else if (!field_number(kDiscoFile, rec, f, 1, "port", 0, UINT16_MAX, &port) ||
                 !field_number(kDiscoFile, rec, f, 2, "portal group", 0, UINT16_MAX, &tpgt) ||
                 !field_number(kDiscoFile, rec, f, 4, "CHAP index", 0, UINT16_MAX, &chap) ||
                 !field_number(kDiscoFile, rec, f, 5, "bidirectional flag", INT32_MIN, INT32_MAX, &bidi)) {
        whole = false;
      } else if (f.parts[3].size() >= sizeof t.iSCSIName) {
        char why[96];
        std::snprintf(why, sizeof why, "the iSCSI name of %zu characters is longer than the %zu its field holds",
                      f.parts[3].size(), sizeof t.iSCSIName - 1);
        refuse_line(kDiscoFile, rec.line, why);
        whole = false;
      } else if (!parse_isid(f.parts[6], t.InitiatorSessID)) {
        refuse_line(kDiscoFile, rec.line, "the ISID is not twelve hexadecimal digits");
        whole = false;
      }
      if (!whole) break;
      t.portNumber = static_cast<std::uint16_t>(port);
      t.TargetPortalGroupID = static_cast<std::uint16_t>(tpgt);
      std::memcpy(t.iSCSIName, f.parts[3].data(), f.parts[3].size());
      t.CHAPTableIndex = static_cast<std::uint16_t>(chap);
      t.bidiChap = static_cast<std::int32_t>(bidi);
      t.flags |= static_cast<std::uint32_t>(isLoggedIn(hba, &t));
      ++g->numTargets;
      if ((t.flags & kDiscoLoggedIn) == 0) ++g->numActive;
    }
    if (g->numTargets > 0) {
      disco_group_append(hba, g);
    } else {
      tcix_CoreFree(records);
      tcix_CoreFree(g);
    }
  }
  if (!whole) freeDiscoTargets(hba);
  note_block(kDiscoFile, key, whole);
  return whole;
}

bool target_files_refused(const hbaEntry_t* hba) {
  if (hba == nullptr) return false;
  const std::string key = port_key(hba);
  return said_refused(kSendFile, key) || said_refused(kDiscoFile, key);
}

}  // namespace tcix

extern "C" {

ZV_API void makeIPString(const ISCSIIPADDR* address, char* text) {
  if (address == nullptr || text == nullptr) return;
  const std::uint8_t* a = address->IPAddress;
  if (address->Type == 0) {
    std::snprintf(text, kTextSize, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return;
  }
  std::snprintf(text, kTextSize,
                "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", a[0], a[1], a[2], a[3],
                a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
}

ZV_API int verifyToken(const char* text, const char*) {
  if (text != nullptr) return 0;
  TCIX_LOG(TCIX_LVL_ERROR, "Target Discovery file %s is corrupt.\nPlease remove this file and refresh\n", kDiscoFile);
  return 1;
}

ZV_API int isLoggedIn(hbaEntry_t* hba, const DISCTARGETISCSI* record) {
  if (hba == nullptr || record == nullptr || hba->TgtTbl == nullptr) return 0;
  static const std::uint8_t kNoIsid[6] = {};
  const bool anyIsid = std::memcmp(record->InitiatorSessID, kNoIsid, 6) == 0;
  for (int id = 0; id < kTgtSlots; ++id) {
    const DEVICEENTRYISCSI* d = hba->TgtTbl[id].dev;
    if (d == nullptr) continue;
    if (std::strncmp(reinterpret_cast<const char*>(d->EntryInfo.iSCSIName), record->iSCSIName, 256) != 0) continue;
    if (std::memcmp(&d->EntryInfo.IPAddr, &record->IPAddr, sizeof record->IPAddr) != 0) continue;
    if (anyIsid || std::memcmp(d->InitiatorSessID, record->InitiatorSessID, 6) == 0) return 1;
  }
  return 0;
}

ZV_API void freeDiscoTarget(discoTargetGroup_t* group, hbaEntry_t* hba) {
  if (group == nullptr || hba == nullptr) return;
  discoTargetGroup_t*& head = hba->discoTgtList;
  if (group == head) {
    head = group->next;
    if (head != nullptr) head->prev = group->prev == head ? nullptr : group->prev;
  } else {
    group->prev->next = group->next;
    if (group->next != nullptr) {
      group->next->prev = group->prev;
    } else {
      head->prev = group->prev == head ? nullptr : group->prev;
    }
  }
  tcix::tgt_free(group->targets);
  tcix_CoreFree(group);
}

ZV_API void freeDiscoTargets(hbaEntry_t* hba) {
  if (hba == nullptr) return;
  discoTargetGroup_t* g = hba->discoTgtList;
  while (g != nullptr) {
    discoTargetGroup_t* next = g->next;
    tcix::tgt_free(g->targets);
    tcix_CoreFree(g);
    g = next;
  }
  hba->discoTgtList = nullptr;
}

ZV_API void freeSendTargets(hbaEntry_t* hba) {
  if (hba == nullptr) return;
  sendTarget_t* s = hba->sendTgtList;
  while (s != nullptr) {
    sendTarget_t* next = s->next;
    tcix_CoreFree(s);
    s = next;
  }
  hba->sendTgtList = nullptr;
}

ZV_API void save_send_target_info(hbaEntry_t* hba, std::FILE* file) {
  if (hba == nullptr || file == nullptr) return;
  const std::string key = tcix::port_key(hba);
  int index = 0;
  for (const sendTarget_t* s = hba->sendTgtList; s != nullptr; s = s->next) {
    char address[kTextSize];
    makeIPString(&s->IPAddr, address);
    std::fprintf(file, "%s.%d=%s,%d,%d\n", key.c_str(), index++, address, s->chapIndex, s->bidiChap);
  }
}

// The header counts the record lines that follow it, and a group never
// writes more than the reader takes.
ZV_API int save_disco_target_info(hbaEntry_t* hba, std::FILE* file) {
  if (hba == nullptr || file == nullptr) return 0;
  const std::string key = tcix::port_key(hba);
  int dropped = 0;
  int g = 0;
  int r = 0;
  for (const discoTargetGroup_t* G = hba->discoTgtList; G != nullptr; G = G->next, ++g) {
    char sendAddr[kTextSize] = "0.0.0.0";
    if (G->sendTarget != nullptr) makeIPString(&G->sendTarget->IPAddr, sendAddr);
    std::vector<int> write;
    for (int i = 0; G->targets != nullptr && i < G->numTargets; ++i) {
      const DISCTARGETISCSI& rec = G->targets[i];
      if (!visible_flags(rec)) continue;
      if (!writable_name(rec.iSCSIName, sizeof rec.iSCSIName)) {
        TCIX_LOG(TCIX_LVL_TRACE, "Discovered target \"%s\" at %s is not kept: its name holds a character the file "
                 "reserves.\n", shown_name(rec.iSCSIName, sizeof rec.iSCSIName).c_str(), sendAddr);
        dropped = 1;
        continue;
      }
      bool duplicate = false;
      for (const discoTargetGroup_t* H = G->next; H != nullptr && !duplicate; H = H->next)
        for (int j = 0; H->targets != nullptr && j < H->numActive && j < H->numTargets; ++j)
          if (same_record(rec, H->targets[j])) {
            duplicate = true;
            break;
          }
      if (duplicate) {
        dropped = 1;
        continue;
      }
      write.push_back(i);
    }
    if (write.size() > static_cast<std::size_t>(kDiscoGroupMax)) {
      TCIX_LOG(TCIX_LVL_ERROR, "Only %d of the %d targets found through %s are kept.\n", kDiscoGroupMax,
               static_cast<int>(write.size()), sendAddr);
      write.resize(kDiscoGroupMax);
      dropped = 1;
    }
    if (write.empty()) continue;
    std::fprintf(file, "%s,%s,%d,TargetCount=%d\n", key.c_str(), sendAddr, g, static_cast<int>(write.size()));
    for (int i : write) {
      const DISCTARGETISCSI& t = G->targets[i];
      char address[kTextSize];
      makeIPString(&t.IPAddr, address);
      char name[257] = {};
      std::memcpy(name, t.iSCSIName, 256);
      const std::uint8_t* s = t.InitiatorSessID;
      std::fprintf(file, "%s,%d,%d=%s,%d,%d,%s,%d,%d,%02x%02x%02x%02x%02x%02x\n", key.c_str(), r++, g, address,
                   t.portNumber, t.TargetPortalGroupID, name, t.CHAPTableIndex, t.bidiChap, s[0], s[1], s[2], s[3],
                   s[4], s[5]);
    }
  }
  return dropped;
}

ZV_API int saveSendTargetByHBA(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int rc = rewrite_block(hba, kSendFile, [hba](std::FILE* f) { save_send_target_info(hba, f); });
  if (rc != TCIX_OK) not_saved("send targets", hba);
  return rc;
}

ZV_API int saveDiscoTargetByHBA(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  int dropped = 0;
  const int rc =
      rewrite_block(hba, kDiscoFile, [hba, &dropped](std::FILE* f) { dropped = save_disco_target_info(hba, f); });
  if (rc != TCIX_OK) {
    not_saved("discovered targets", hba);
    return rc;
  }
  return dropped;
}

ZV_API int saveAllHBASendTargets(void) {
  tcix::TargetFilesLock lock;
  for (int i = 0; i < kHbaTableSlots; ++i)
    if (HBA_hbaTable[i] != nullptr && said_refused(kSendFile, tcix::port_key(HBA_hbaTable[i]))) return TCIX_ERR_BAD_FILE;
  TextFile all;
  if (all.f == nullptr) return TCIX_ERR_NO_MEMORY;
  for (int i = 0; i < kHbaTableSlots; ++i)
    if (HBA_hbaTable[i] != nullptr) save_send_target_info(HBA_hbaTable[i], all.f);
  return replace_file(config_path(kSendFile), all.take()) ? TCIX_OK : TCIX_ERR_WRITE;
}

ZV_API int set_send_target_info(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  std::string text;
  if (read_file(config_path(kSendFile), &text) != zv::FileStatus::ok) {
    TCIX_LOG(TCIX_LVL_CONFIG, "Unable to open %s\n", kSendFile);
    return TCIX_ERR_BAD_FILE;
  }
  return tcix::read_send_targets_text(hba, text) ? TCIX_OK : TCIX_ERR_BAD_FILE;
}

ZV_API int set_disco_target_info(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  freeDiscoTargets(hba);
  std::string text;
  if (read_file(config_path(kDiscoFile), &text) != zv::FileStatus::ok) {
    TCIX_LOG(TCIX_LVL_CONFIG, "Unable to open %s\n", kDiscoFile);
    return TCIX_ERR_BAD_FILE;
  }
  return tcix::read_disco_targets_text(hba, text) ? TCIX_OK : TCIX_ERR_BAD_FILE;
}

}  // extern "C"
