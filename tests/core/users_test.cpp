// System-user checks against the test's own shadow and group files below the
// system root: the real ones are never read.
#include <gtest/gtest.h>

#include <shadow.h>

#include <cstdio>
#include <string>

#include "core/ossimpl.h"
#include "core_test_support.h"

namespace {

// The $6$ prefix selects SHA-512 in crypt's notation. The salt is fixed, so equal passwords give
// equal text.
std::string hash(const char* password) {
  char out[256];
  EXPECT_TRUE(zvcore::crypt_text(password, "$6$coretestsalt$", out, sizeof out));
  return out;
}

class SystemUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second field is the stored password: carol's is empty and erin's is a lone "!", which no
    // password hashes to. The other four hold real hashes.
    std::string shadow = "root:" + hash("rootpw") + ":19000:0:99999:7:::\n" +
                         "alice:" + hash("alicepw") + ":19000:0:99999:7:::\n" +
                         "bob:" + hash("bobpw") + ":19000:0:99999:7:::\n" +
                         "carol::19000:0:99999:7:::\n"
                         "dave:" + hash("davepw") + ":19000:0:99999:7:::\n"
                         "erin:!:19000:0:99999:7:::\n";
    coretest::write_root_file("/etc/shadow", shadow);
    coretest::write_root_file("/etc/group", "root:x:0:dave\nadm:x:4:syslog,alice\nusers:x:100:bob\n");
  }
  // MissingFilesRefuse also calls this early; the second run then ignores that a file is already
  // gone.
  void TearDown() override {
    std::remove(coretest::under_root("/etc/shadow").c_str());
    std::remove(coretest::under_root("/etc/group").c_str());
  }
};

TEST_F(SystemUserTest, PasswordAndGroupDecide) {
  struct Case {
    const char* user;
    const char* password;
    int result;
    const char* why;
  };
  // For users other than root both must hold, the right password and a listing in adm or root. bob
  // has the password but sits only in users, so he gets -1.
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

TEST_F(SystemUserTest, MissingFilesRefuse) {
  // With both files gone even root is refused; with shadow back and group still missing, alice's
  // right password is not enough.
  TearDown();
  EXPECT_EQ(OSSValidateSystemUser("root", "rootpw"), -1);
  coretest::write_root_file("/etc/shadow", "alice:" + hash("alicepw") + ":19000:0:99999:7:::\n");
  EXPECT_EQ(OSSValidateSystemUser("alice", "alicepw"), -1) << "no group file";
}

TEST_F(SystemUserTest, GroupMembershipIsTheListedMembersOnly) {
  // Only the name is set, so the group check cannot lean on a password or any other field.
  struct spwd alice{};
  alice.sp_namp = const_cast<char*>("alice");
  EXPECT_EQ(ValidateSystemUserGroupType(&alice, "adm"), 0);
  EXPECT_EQ(ValidateSystemUserGroupType(&alice, "root"), -1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ValidateSystemUserGroupType(&alice, "wheel"), -1);
  // Both spaces after "group" belong to the message, as the text is compared whole.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: ERROR - wheel group  does not exist\n");
  EXPECT_EQ(ValidateSystemUserGroupType(nullptr, "adm"), -1);
  EXPECT_EQ(ValidateSystemUserGroupType(&alice, nullptr), -1);
}

}  // namespace
