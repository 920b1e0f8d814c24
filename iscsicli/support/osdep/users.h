#pragma once
// The user and group look-ups of the privilege check behind one interface:
// the system's databases in production, a table in tests.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tcix {

class UserDb {
 public:
  virtual ~UserDb() = default;
  virtual uid_t effective_uid() = 0;
  virtual uid_t real_uid() = 0;
  // The password entry of a user id: its name and primary group.
  virtual bool user_by_uid(uid_t uid, std::string& name, gid_t& primary) = 0;
  virtual bool user_by_name(const std::string& name, gid_t& primary) = 0;
  virtual bool group_by_name(const std::string& group, gid_t& gid) = 0;
  // Every group of the user: the primary one and the supplementary ones.
  virtual std::vector<gid_t> groups_of(const std::string& name, gid_t primary) = 0;
};

UserDb& user_db();
// Installs a table for tests; nullptr puts the system's databases back.
void set_user_db(UserDb* db);

}  // namespace tcix
