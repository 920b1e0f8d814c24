// Who may change adapter settings: the superuser, or a member of the "adm" or
// "root" group by primary or supplementary group. A user name alone never
// grants it.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "support/osdep/users.h"
#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

namespace tcix {
namespace {

// Decides whether the calling user is privileged and reports that user's name.
// OSD_is_privileged_usr accepts effective user 0 at once; otherwise it turns the real user id into
// a name and tests it against two groups through member_of. Look-ups go through user_db(), which
// yields this class over the system databases unless set_user_db has installed another table. The
// membership functions return 0 for a member, whereas OSD_is_privileged_usr returns 1 for a
// privileged user.
class SystemUserDb final : public UserDb {
 public:
  uid_t effective_uid() override { return ::geteuid(); }
  uid_t real_uid() override { return ::getuid(); }

  bool user_by_uid(uid_t uid, std::string& name, gid_t& primary) override {
    std::vector<char> buf(4096);
    struct passwd pw{};
    struct passwd* found = nullptr;
    // ERANGE means the entry's strings did not fit, so the buffer doubles from 4096 bytes up to 1
    // MiB. The strings live in buf, which is why the name is copied out before returning.
    while (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
      buf.resize(buf.size() * 2);
    // Covers both a user who does not exist and a look-up that failed.
    if (found == nullptr) return false;
    name = found->pw_name != nullptr ? found->pw_name : "";
    primary = found->pw_gid;
    return true;
  }

  bool user_by_name(const std::string& user, gid_t& primary) override {
    std::vector<char> buf(4096);
    struct passwd pw{};
    struct passwd* found = nullptr;
    while (::getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
      buf.resize(buf.size() * 2);
    if (found == nullptr) return false;
    primary = found->pw_gid;
    return true;
  }

  bool group_by_name(const std::string& group, gid_t& gid) override {
    std::vector<char> buf(4096);
    struct group gr{};
    struct group* found = nullptr;
    // A group entry carries its member list in the buffer, so the limit here is 16 MiB instead of
    // the 1 MiB for users.
    while (::getgrnam_r(group.c_str(), &gr, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 24))
      buf.resize(buf.size() * 2);
    if (found == nullptr) return false;
    gid = found->gr_gid;
    return true;
  }

  std::vector<gid_t> groups_of(const std::string& user, gid_t primary) override {
    int n = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    while (::getgrouplist(user.c_str(), primary, groups.data(), &n) < 0 && n < (1 << 16))
      groups.resize(static_cast<std::size_t>(n));
    // After a successful call n is the number of groups filled in, so a user in 3 groups shrinks
    // the list from 64 to 3 and no unused zero entry is taken for group id 0.
    groups.resize(static_cast<std::size_t>(std::max(n, 0)));
    return groups;
  }
};

SystemUserDb g_system;
// Null selects g_system. The table is borrowed and never deleted here, so it must outlive its use.
UserDb* g_db = nullptr;

}  // namespace

UserDb& user_db() { return g_db != nullptr ? *g_db : g_system; }
void set_user_db(UserDb* db) { g_db = db; }

}  // namespace tcix

namespace {

// 0 when the user belongs to the group; the messages at the given level.
int member_of(const char* user, const char* group, int level) {
  tcix::UserDb& db = tcix::user_db();
  gid_t gid = 0;
  // The group is resolved first: if it does not exist, the user is not looked up at all.
  if (group == nullptr || !db.group_by_name(group, gid)) {
    TCIX_LOG(level, "ERROR - Admin Group does not exist");
    return -1;
  }
  gid_t primary = 0;
  if (user != nullptr && db.user_by_name(user, primary)) {
    std::vector<gid_t> groups = db.groups_of(user, primary);
    // Membership is a match of numeric ids in a list built from the primary group too, so it does
    // not depend on the group entry naming the user. A null or unknown user falls through to the
    // refusal.
    if (std::find(groups.begin(), groups.end(), gid) != groups.end()) return 0;
  }
  TCIX_LOG(level, "ERROR - User is not of the Admin group");
  return -1;
}

}  // namespace

ZV_API int ValidateSystemUser(const char* user, const char* group) { return member_of(user, group, TCIX_LVL_LOW); }

ZV_API int ValidateSystemUserIsAdmin(const char* user) { return member_of(user, "adm", TCIX_LVL_ERROR); }

ZV_API int OSD_is_privileged_usr(void) {
  tcix::UserDb& db = tcix::user_db();
  // The effective id decides here, but the group test below uses the real id, that is, whoever
  // started the program.
  if (db.effective_uid() == 0) return 1;
  std::string name;
  gid_t primary = 0;
  // Without a name there is nothing to look up in the groups, so the answer is no.
  if (!db.user_by_uid(db.real_uid(), name, primary) || name.empty()) return 0;
  // ValidateSystemUser logs at the low level, so missing "adm" before matching "root" is not
  // reported as an error.
  if (ValidateSystemUser(name.c_str(), "adm") == 0) return 1;
  if (ValidateSystemUser(name.c_str(), "root") == 0) return 1;
  return 0;
}

ZV_API int OS_get_usr_name(char* out, int* size) {
  if (out == nullptr || size == nullptr) return -1;
  tcix::UserDb& db = tcix::user_db();
  std::string name;
  gid_t primary = 0;
  if (!db.user_by_uid(db.real_uid(), name, primary)) return -1;
  // The lowest size has no room below it to take the two off.
  const int room = *size > 2 ? *size - 2 : 0;
  std::size_t n = std::min(name.size(), static_cast<std::size_t>(room));
  if (*size > 0) {
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
  }
  return 0;
}
