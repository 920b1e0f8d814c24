// MD5-crypt against the system's own crypt(3) with the "$1$" prefix.
#include <crypt.h>
#include <gtest/gtest.h>

#include <string>

#include "md5crypt.h"

namespace {

// Compares md5_crypt with the system's crypt_r for each pairing of the listed passwords and salts,
// then checks is_md5_salt on texts with and without the prefix. The expected hashes are computed
// as the test runs, so the system's crypt must support "$1$".
TEST(SwitchMd5Crypt, MatchesTheSystemsCrypt) {
  const std::string passwords[] = {"", "a", "password", "twenty-characters-pw", std::string(64, 'p'),
                                   "\xC3\xA9t\xC3\xA9\xFF\x01"};
  // Two of these get cut: "LongerThanEight" counts as "LongerTh", and "a$b" ends at its dollar
  // sign.
  const std::string salts[] = {"PaKeRoWi", "ab", "", "LongerThanEight", "a$b"};
  for (const std::string& pw : passwords) {
    for (const std::string& salt : salts) {
      char out[64];
      md5_crypt(pw.c_str(), salt.c_str(), out);
      crypt_data data{};
      const char* want = crypt_r(pw.c_str(), ("$1$" + salt).c_str(), &data);
      ASSERT_NE(want, nullptr);
      EXPECT_STREQ(out, want) << "password of " << pw.size() << " bytes, salt " << salt;
      // With or without the prefix: the same text.
      char prefixed[64];
      EXPECT_STREQ(md5_crypt(pw.c_str(), ("$1$" + salt).c_str(), prefixed), out);
    }
  }
  char out[64];
  // 3 for "$1$", 8 of salt, 1 for the closing "$" and 22 of encoded digest make 34.
  EXPECT_EQ(std::string(md5_crypt("x", "PaKeRoWi", out)).size(), 34u);
}

TEST(SwitchMd5Crypt, SaltPrefix) {
  EXPECT_EQ(is_md5_salt("$1$PaKeRoWi"), 1);
  EXPECT_EQ(is_md5_salt("$1$"), 1);
  EXPECT_EQ(is_md5_salt("$2$x"), 0);
  EXPECT_EQ(is_md5_salt("PaKeRoWi"), 0);
  EXPECT_EQ(is_md5_salt(""), 0);
  EXPECT_EQ(is_md5_salt(nullptr), 0);
}

}  // namespace
