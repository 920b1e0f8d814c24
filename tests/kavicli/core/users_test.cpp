// System-user checks against the C library's shadow and group databases. The
// harness runs this program in a private mount namespace where /etc/shadow and
// /etc/group are covered by the files named in ZV_USERS_SHADOW and
// ZV_USERS_GROUP; the tests write only those files, and skip when they do not
// cover the system's names (outside the harness).
#include <gtest/gtest.h>

#include <shadow.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/ossimpl.h"

namespace {

std::string hash(const char* password) {
  char out[256];
  EXPECT_TRUE(zvcore::crypt_text(password, "$6$coretestsalt$", out, sizeof out));
  return out;
}

// The private file given by the harness, when it is the one seen at the
// system's name; empty otherwise.
std::string covering(const char* variable, const char* system_name) {
  const char* path = std::getenv(variable);
  struct stat given{};
  struct stat seen{};
  if (path == nullptr || stat(path, &given) != 0 || stat(system_name, &seen) != 0) return {};
  if (given.st_dev != seen.st_dev || given.st_ino != seen.st_ino) return {};
  return path;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

class SystemUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shadow_ = covering("ZV_USERS_SHADOW", "/etc/shadow");
    group_ = covering("ZV_USERS_GROUP", "/etc/group");
    if (shadow_.empty() || group_.empty()) GTEST_SKIP() << "not in the harness's mount namespace";
    write_shadow("root:" + hash("rootpw") + ":19000:0:99999:7:::\n" +
                 "alice:" + hash("alicepw") + ":19000:0:99999:7:::\n" +
                 "bob:" + hash("bobpw") + ":19000:0:99999:7:::\n" +
                 "carol::19000:0:99999:7:::\n"
                 "dave:" + hash("davepw") + ":19000:0:99999:7:::\n"
                 "erin:!:19000:0:99999:7:::\n");
    write_group("root:x:0:dave\nadm:x:4:syslog,alice\nusers:x:100:bob\n");
  }
  void TearDown() override {
    if (!shadow_.empty()) write_file(shadow_, "");
    if (!group_.empty()) write_file(group_, "");
  }
  void write_shadow(const std::string& content) { write_file(shadow_, content); }
  void write_group(const std::string& content) { write_file(group_, content); }

  std::string shadow_;
  std::string group_;
};

TEST_F(SystemUserTest, PasswordAndGroupDecide) {
  struct Case {
    const char* user;
    const char* password;
    int result;
    const char* why;
  };
  const Case cases[] = {
      {"root", "rootpw", 0, "root passes without a group"},
      {"root", "wrong", -1, "wrong password"},
      {"alice", "alicepw", 0, "member of adm"},
      {"alice", "ALICEPW", -1, "letter case counts"},
      {"dave", "davepw", 0, "member of root"},
      {"bob", "bobpw", -1, "in neither group"},
      {"carol", "", -1, "an empty stored password never matches"},
      {"carol", "anything", -1, "an empty stored password never matches"},
      {"erin", "!", -1, "a locked account never matches"},
      {"nobody", "x", -1, "no such user"},
  };
  for (const Case& c : cases) EXPECT_EQ(OSSValidateSystemUser(c.user, c.password), c.result) << c.why;
}

TEST_F(SystemUserTest, EmptyDatabasesRefuse) {
  write_shadow("");
  write_group("");
  EXPECT_EQ(OSSValidateSystemUser("root", "rootpw"), -1) << "no shadow entries";
  write_shadow("alice:" + hash("alicepw") + ":19000:0:99999:7:::\n");
  EXPECT_EQ(OSSValidateSystemUser("alice", "alicepw"), -1) << "no groups";
}

TEST_F(SystemUserTest, GroupMembershipIsTheListedMembersOnly) {
  struct spwd alice{};
  alice.sp_namp = const_cast<char*>("alice");
  EXPECT_EQ(ValidateSystemUserGroupType(&alice, "adm"), 0);
  EXPECT_EQ(ValidateSystemUserGroupType(&alice, "root"), -1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ValidateSystemUserGroupType(&alice, "wheel"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: ERROR - wheel group  does not exist\n");
  EXPECT_EQ(ValidateSystemUserGroupType(nullptr, "adm"), -1);
  EXPECT_EQ(ValidateSystemUserGroupType(&alice, nullptr), -1);
}

TEST_F(SystemUserTest, PrimaryGroupIsNotMembership) {
  // erin's primary group would be adm, but the group lists no members.
  write_group("adm:x:4:\n");
  struct spwd erin{};
  erin.sp_namp = const_cast<char*>("erin");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ValidateSystemUserGroupType(&erin, "adm"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: ERROR - User is not of the adm group\n");
}

TEST_F(SystemUserTest, LongMemberListsAreReadWhole) {
  // A member list far longer than a first lookup buffer, the user at its end.
  std::string members;
  for (int i = 0; i < 3000; ++i) members += "member" + std::to_string(i) + ",";
  write_group("adm:x:4:" + members + "alice\n");
  EXPECT_EQ(OSSValidateSystemUser("alice", "alicepw"), 0);
}

}  // namespace
