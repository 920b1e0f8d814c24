// The send-target and discovered-target files: per-port blocks of
// key=value lines, each port's lines keyed by its MAC address. A rewrite
// replaces only the port's own block and keeps every other line, including
// blocks of ports that are not present now.
#include "sendtarget_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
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
  for (std::string line : lines_of(text)) {
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    const std::size_t first = line.find('=');
    if (first == std::string::npos) continue;
    Entry e{trim(line.substr(0, first)), trim(line.substr(line.rfind('=') + 1))};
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
template <typename Writer>
int rewrite_block(hbaEntry_t* hba, const char* name, Writer write) {
  tcix::TargetFilesLock lock;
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

long number(const char* text) { return std::strtol(text, nullptr, 10); }

void parse_isid(const char* text, std::uint8_t* isid) {
  for (int i = 0; i < 6; ++i) {
    const char pair[3] = {text[0], text[0] != 0 ? text[1] : '\0', '\0'};
    if (pair[0] == 0 || pair[1] == 0) return;
    char* end = nullptr;
    const unsigned long v = std::strtoul(pair, &end, 16);
    if (end != pair + 2) return;
    isid[i] = static_cast<std::uint8_t>(v);
    text += 2;
  }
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

void reload_target_lists(hbaEntry_t* hba) {
  if (hba == nullptr) return;
  // A file there but not readable whole leaves the lists as loaded: the
  // save that follows meets it too, and says so.
  std::string sends;
  std::string discos;
  if (!read_quietly(config_path(kSendFile), &sends) || !read_quietly(config_path(kDiscoFile), &discos)) return;
  freeDiscoTargets(hba);
  freeSendTargets(hba);
  read_send_targets_text(hba, sends);
  read_disco_targets_text(hba, discos);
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

void read_send_targets_text(hbaEntry_t* hba, const std::string& text) {
  const std::string key = port_key(hba);
  bool inBlock = false;
  for (const Entry& e : entries_of(text)) {
    if (e.name.find(key) == std::string::npos) {
      if (inBlock) break;
      continue;
    }
    inBlock = true;
    const Fields f(e.value);
    if (!fields_present(f, 3)) return;
    ISCSIIPADDR address{};
    if (!parse_address(f.parts[0], &address)) continue;
    auto* s = static_cast<sendTarget_t*>(tcix_CoreZMalloc(sizeof(sendTarget_t)));
    if (s == nullptr) return;
    s->IPAddr = address;
    s->chapIndex = static_cast<std::uint16_t>(number(f.at(1)));
    s->bidiChap = static_cast<std::int32_t>(number(f.at(2)));
    send_target_append(hba, s);
  }
}

void read_disco_targets_text(hbaEntry_t* hba, const std::string& text) {
  const std::string key = port_key(hba);
  const std::vector<Entry> all = entries_of(text);
  bool inBlock = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Entry& e = all[i];
    if (e.name.find(key) == std::string::npos) {
      if (inBlock) break;
      continue;
    }
    inBlock = true;
    // A record where a header belongs: the block is not one we wrote.
    if (e.name.find("TargetCount") == std::string::npos) return;
    const long count = number(e.value.c_str());
    if (count < 1 || count > kDiscoGroupMax) {
      // Its records are passed over with it.
      const std::size_t skip = count > 0 ? static_cast<std::size_t>(count) : 0;
      i += skip < all.size() - i ? skip : all.size() - i - 1;
      continue;
    }
    auto* g = static_cast<discoTargetGroup_t*>(tcix_CoreZMalloc(sizeof(discoTargetGroup_t)));
    auto* records = static_cast<DISCTARGETISCSI*>(
        tcix_CoreZMalloc(static_cast<std::uint32_t>(count) * sizeof(DISCTARGETISCSI)));
    if (g == nullptr || records == nullptr) {
      if (g != nullptr) tcix_CoreFree(g);
      if (records != nullptr) tcix_CoreFree(records);
      return;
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
    // Only the records read whole count: a block that stops early or a
    // record without an address leaves no empty record to list or log in.
    bool ended = false;
    for (long r = 0; r < count; ++r) {
      if (i + 1 >= all.size() || all[i + 1].name.find(key) == std::string::npos) {
        ended = true;
        break;
      }
      const Entry& rec = all[++i];
      const Fields f(rec.value);
      if (!fields_present(f, 7)) {
        ended = true;
        break;
      }
      DISCTARGETISCSI& t = records[g->numTargets];
      t = DISCTARGETISCSI{};
      if (!parse_address(f.parts[0], &t.IPAddr)) continue;
      t.portNumber = static_cast<std::uint16_t>(number(f.at(1)));
      t.TargetPortalGroupID = static_cast<std::uint16_t>(number(f.at(2)));
      std::snprintf(t.iSCSIName, sizeof t.iSCSIName, "%s", f.at(3));
      t.CHAPTableIndex = static_cast<std::uint16_t>(number(f.at(4)));
      t.bidiChap = static_cast<std::int32_t>(number(f.at(5)));
      parse_isid(f.at(6), t.InitiatorSessID);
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
    if (ended) return;
  }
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
  tcix::read_send_targets_text(hba, text);
  return TCIX_OK;
}

ZV_API int set_disco_target_info(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  freeDiscoTargets(hba);
  std::string text;
  if (read_file(config_path(kDiscoFile), &text) != zv::FileStatus::ok) {
    TCIX_LOG(TCIX_LVL_CONFIG, "Unable to open %s\n", kDiscoFile);
    return TCIX_ERR_BAD_FILE;
  }
  tcix::read_disco_targets_text(hba, text);
  return TCIX_OK;
}

}  // extern "C"
