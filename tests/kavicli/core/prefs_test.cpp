// Preference files: the token rules of the reader, the writer through an open
// handle, the agent file's string accessors and the merge of agent files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <latch>
#include <string>
#include <thread>

#include "core/core.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "core/prefs.h"
#include "core_test_support.h"
#include "tempdir.h"

namespace {

using coretest::read_root_file;
using coretest::under_root;
using coretest::write_root_file;

class PrefFileTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file("prefs"); }
  std::string content() const { return zvtest::read_file(path()); }
  zvtest::TempDir dir_;
};

TEST_F(PrefFileTest, TokenRulesOfTheReader) {
  const std::string long_line = std::string(520, 'v') + "=later\n";
  struct Case {
    std::string file;
    const char* key;
    const char* value;  // null: absent
  };
  const Case cases[] = {
      {"a=1=2\n", "a", "1"},
      {"a=b\nb=5\n", "b", "5"},  // a value equal to the key is no match
      {"x=\nx=7\n", "x", nullptr},   // the first x line has no value token
      {"x = 7\n", "x", nullptr},
      {"x = 7\n", "x ", " 7"},
      {"k=v\r\n", "k", "v\r"},
      {"#k=1\n", "k", nullptr},
      {"#k=1\n", "#k", "1"},
      {"p=q\nq=2\n", "q", "2"},
      {"=k=1\nk=2\n", "k", "2"},  // a line without a key matches none
      {"one=1\ntwo=2\n", "two", "2"},
      {"Key=1\n", "key", nullptr},
      {"", "a", nullptr},
      {"novalue\n", "novalue", nullptr},
      {long_line, "later", nullptr},
      // The rest of a line longer than a read is dropped: its tail is no
      // line of its own.
      {std::string(511, 'w') + "k=9\n", "k", nullptr},
      {"#" + std::string(510, 'w') + "k=9\nk=1\n", "k", "1"},
  };
  for (const Case& c : cases) {
    zvtest::write_file(path(), c.file);
    FILE* f = PrefOpenPreferenceFile(path().c_str());
    ASSERT_NE(f, nullptr);
    const char* v = PrefGetProperty(f, c.key);
    if (c.value == nullptr)
      EXPECT_EQ(v, nullptr) << c.file.substr(0, 40) << " key " << c.key;
    else
      EXPECT_STREQ(v, c.value) << c.file.substr(0, 40) << " key " << c.key;
    EXPECT_EQ(PrefClosePreferenceFile(f), 0);
  }
  EXPECT_EQ(PrefOpenPreferenceFile(dir_.file("absent").c_str()), nullptr);
  EXPECT_EQ(PrefClosePreferenceFile(nullptr), 0);
}

// The reader's result lives in a per-thread buffer: a read on another thread
// leaves this thread's result as it was.
TEST_F(PrefFileTest, ReadersOnTwoThreadsKeepTheirOwnResults) {
  zvtest::write_file(path(), "k=mine\n");
  std::string other_path = dir_.file("other");
  zvtest::write_file(other_path, "k=theirs\n");
  FILE* f = PrefOpenPreferenceFile(path().c_str());
  ASSERT_NE(f, nullptr);
  const char* mine = PrefGetProperty(f, "k");
  ASSERT_STREQ(mine, "mine");
  std::string theirs;
  std::thread other([&] {
    FILE* g = PrefOpenPreferenceFile(other_path.c_str());
    if (g == nullptr) return;
    const char* v = PrefGetProperty(g, "k");
    theirs = v != nullptr ? v : "(null)";
    PrefClosePreferenceFile(g);
  });
  other.join();
  EXPECT_EQ(theirs, "theirs");
  EXPECT_STREQ(mine, "mine");
  PrefClosePreferenceFile(f);
}

TEST_F(PrefFileTest, WriterRewritesEveryMatchingLineAndKeepsTheRest) {
  struct Case {
    std::string before;
    const char* key;
    const char* value;
    std::string after;
    const char* read_back;  // what the reader then finds
  };
  const Case cases[] = {
      {"a=1\n", "b", "2", "a=1\nb=2\n", "2"},
      {"k=1\n# note\n\nk=2\nz=9\n", "k", "5", "k=5\n# note\n\nk=5\nz=9\n", "5"},
      {"k=a-much-longer-value\nend=1\n", "k", "v", "k=v\nend=1\n", "v"},
      {"", "k", "v", "k=v\n", "v"},
      // A line matches by its key only: a value equal to the key is left.
      {"x=k=1\n", "k", "v", "x=k=1\nk=v\n", "v"},
      {"x=k\n", "k", "v", "x=k\nk=v\n", "v"},
      // Lines go over whole: a zero byte does not glue the next line on, and
      // the tail of a line longer than a read is neither a line nor a key.
      {std::string("zz=a\0b\nnext=3\n", 14), "next", "4", std::string("zz=a\0b\nnext=4\n", 14), "4"},
      {"x=" + std::string(509, 'y') + "k=1\nz=1\n", "k", "v", "x=" + std::string(509, 'y') + "k=1\nz=1\nk=v\n",
       "v"},
      // A last line without its end is ended before the new line.
      {"a=1\nnode.app.b=2", "node.app.c", "3", "a=1\nnode.app.b=2\nnode.app.c=3\n", "3"},
      {"node.app.b=2", "node.app.b", "5", "node.app.b=5\n", "5"},
  };
  for (const Case& c : cases) {
    zvtest::write_file(path(), c.before);
    FILE* f = PrefOpenPreferenceFile(path().c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(PrefSetProperty(f, c.key, c.value), 0);
    // The caller keeps its handle and reads through it.
    const char* read = PrefGetProperty(f, c.key);
    EXPECT_STREQ(read != nullptr ? read : "(null)", c.read_back != nullptr ? c.read_back : "(null)") << c.before;
    PrefClosePreferenceFile(f);
    EXPECT_EQ(content(), c.after) << c.before;
  }
}

TEST_F(PrefFileTest, WriteModeTruncates) {
  zvtest::write_file(path(), "old=1\n");
  FILE* f = PrefOpenPreferenceFileWriteMode(path().c_str());
  ASSERT_NE(f, nullptr);
  PrefClosePreferenceFile(f);
  EXPECT_EQ(content(), "");
  EXPECT_EQ(PrefOpenPreferenceFileWriteMode(nullptr), nullptr);
}

TEST_F(PrefFileTest, NullHandleUsesAgentPropertiesOfTheWorkingDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(PrefGetProperty(nullptr, "k"), nullptr);
  EXPECT_EQ(PrefSetProperty(nullptr, "k", "1"), -1) << "nothing to open yet";
  zvtest::write_file(dir_.file("agent.properties"), "k=0\n");
  EXPECT_EQ(PrefSetProperty(nullptr, "k", "1"), 0);
  EXPECT_STREQ(PrefGetProperty(nullptr, "k"), "1");
  ASSERT_EQ(chdir(cwd), 0);
}

// The agent configuration file is the built-in /etc/agent.properties,
// opened below the system root.
class AgentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(g_configurationFileName, sizeof g_configurationFileName, "%s", "/etc/agent.properties");
    zvtest::make_dirs(under_root("/etc"));
  }
  void TearDown() override {
    g_configurationFileName[0] = '\0';
    for (const char* f : {"/etc/agent.properties", "/etc/agent.properties.orig", "/etc/agent.properties.temp"})
      std::remove(under_root(f).c_str());
  }
  static std::string agent() { return read_root_file("/etc/agent.properties"); }
};

TEST_F(AgentFileTest, SetWritesBackOnlyTheSettingLines) {
  struct Case {
    std::string before;
    const char* setting;
    std::string after;
  };
  const Case cases[] = {
      {"# header\n\nk1=v1\n# mid\nk2=v2\n", "k2=new", "k1=v1\nk2=new\n"},
      {"k1=v1\n", "k3=v3\r\n", "k1=v1\nk3=v3\n"},
      {"k1=v1\nk2=v2\n", "k1=", "k2=v2\n"},
      {"k1=v1\nk2=v2\n", "k1", "k2=v2\n"},
      {"k=1\nother=2\nk=3\n", "k=9", "k=9\nother=2\nk=3\n"},
      {"bad line\n=novalue\nnokey=\nk=1\r\n", "z=1", "k=1\nz=1\n"},
      {"# only\n# comments\n", "k=v", "k=v\n"},
      {"# only\n", "k=", ""},
  };
  for (const Case& c : cases) {
    write_root_file("/etc/agent.properties", c.before);
    EXPECT_EQ(CoreSetStringIntoPropertiesFile(c.setting, "note"), 0) << c.setting;
    EXPECT_EQ(agent(), c.after) << c.before << " + " << c.setting;
  }
  EXPECT_EQ(CoreSetStringIntoPropertiesFile("=v", ""), -1);
}

// A setting that would not stand as one line of its own is refused and the
// file stays as it was: no line planted, none glued to the next.
TEST_F(AgentFileTest, SetRefusesASettingThatIsNoLineOfItsOwn) {
  const std::string before = "k1=v1\nk2=v2\n";
  const std::string longest = "k=" + std::string(252, 'v');  // with its line end, 255 characters
  const std::string refused[] = {
      "k1\nk2=planted",
      "k\r=v",
      "#k1=v",
      longest + "v",
  };
  for (const std::string& setting : refused) {
    write_root_file("/etc/agent.properties", before);
    EXPECT_EQ(CoreSetStringIntoPropertiesFile(setting.c_str(), nullptr), -1) << setting;
    EXPECT_EQ(agent(), before) << setting;
  }
  write_root_file("/etc/agent.properties", before);
  EXPECT_EQ(CoreSetStringIntoPropertiesFile(longest.c_str(), nullptr), 0);
  EXPECT_EQ(agent(), before + longest + "\n");
  char out[256] = "";
  EXPECT_EQ(CoreGetStringValueFromPropertiesFile("k", out), 0);
  EXPECT_EQ(std::string(out), longest.substr(2));
}

// A kept line longer than a read piece is carried over whole, its line end
// with it: the next setting stays a line of its own.
TEST_F(AgentFileTest, SetCarriesLongKeptLinesOverWhole) {
  for (const std::size_t length : {253u, 254u, 600u}) {
    const std::string kept = "k=" + std::string(length, 'v') + "\n";
    const std::string before = "# " + std::string(length, 'c') + "=x\n" + kept + "other=1\n";
    write_root_file("/etc/agent.properties", before);
    ASSERT_EQ(CoreSetStringIntoPropertiesFile("z=2", nullptr), 0) << length;
    EXPECT_EQ(agent(), kept + "other=1\nz=2\n") << length;
    char out[256] = "";
    EXPECT_EQ(CoreGetStringValueFromPropertiesFile("other", out), 0);
    EXPECT_STREQ(out, "1") << length;
  }
}

// A zero byte ends neither a line nor its value: a kept line goes over as it
// is, up to its line end, and the next line is still a line of its own.
TEST_F(AgentFileTest, SetReadsLinesWithZeroBytesToTheirLineEnd) {
  using namespace std::string_literals;
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"\0k=1\nother=1\n"s, "\0k=1\nother=1\nz=2\n"s},
      {"k=1\0tail=9\nother=1\n"s, "k=1\0tail=9\nother=1\nz=2\n"s},
      {"k=" + std::string(600, 'v') + "\0\nother=1\n"s, "k=" + std::string(600, 'v') + "\0\nother=1\nz=2\n"s},
      {"zz=a\0b\r\nnext=3\n"s, "zz=a\0b\nnext=3\nz=2\n"s},
  };
  for (const auto& c : cases) {
    write_root_file("/etc/agent.properties", c.before);
    ASSERT_EQ(CoreSetStringIntoPropertiesFile("z=2", nullptr), 0);
    EXPECT_EQ(agent(), c.after);
  }
}

TEST_F(AgentFileTest, SetKeepsModeAndOwnerAndLeavesNoTemporaryFile) {
  write_root_file("/etc/agent.properties", "k=1\n");
  std::string file = under_root("/etc/agent.properties");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(chown(file.c_str(), 0, 4), 0);
  ASSERT_EQ(CoreSetStringIntoPropertiesFile("k=2", nullptr), 0);
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_gid, 4u);
  EXPECT_EQ(agent(), "k=2\n");
  DIR* etc = opendir(under_root("/etc").c_str());
  ASSERT_NE(etc, nullptr);
  while (dirent* e = readdir(etc))
    EXPECT_EQ(std::string(e->d_name).rfind("agent.properties.", 0), std::string::npos) << e->d_name;
  closedir(etc);
}

TEST_F(AgentFileTest, MissingFileOrNameFails) {
  EXPECT_EQ(CoreSetStringIntoPropertiesFile("k=v", nullptr), -1);
  char out[256] = "untouched";
  EXPECT_EQ(CoreGetStringValueFromPropertiesFile("k", out), -1);
  g_configurationFileName[0] = '\0';
  EXPECT_EQ(CoreGetStringValueFromPropertiesFile("k", out), -1);
  EXPECT_STREQ(out, "untouched");
}

TEST_F(AgentFileTest, GetReadsTheKeyBeforeTheFirstEquals) {
  // The tail of a commented line longer than a read is no setting.
  write_root_file("/etc/agent.properties", "#k=commented\nempty=\nk=v=w\r\nlong=" + std::string(300, 'x') + "\n#" +
                                               std::string(254, 'c') + "tail=1\n");
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {{"k", "v=w"},          {"empty", "untouched"}, {"absent", "untouched"},
                        {"#k", "untouched"},  {"", "untouched"},      {"tail", "untouched"}};
  for (const Case& c : cases) {
    char out[256] = "untouched";
    EXPECT_EQ(CoreGetStringValueFromPropertiesFile(c.key, out), 0);
    EXPECT_STREQ(out, c.value) << c.key;
  }
  char out[256] = "";
  EXPECT_EQ(CoreGetStringValueFromPropertiesFile("long", out), 0);
  EXPECT_EQ(std::string(out), std::string(250, 'x')) << "the first 255 characters of the line";
}

// Two writers of one file at once, each adding keys of its own, in a loop:
// whichever of the writers meet, the file ends with every key of both. A
// writer that read the file before the other's rename would write it back
// without the other's key.
TEST_F(AgentFileTest, TwoWritersAtOnceKeepEveryChange) {
  using Writer = std::function<bool(const std::string&)>;
  const Writer engine = [](const std::string& key) {
    return TCLIPrefSetProperty("/etc/agent.properties", key.c_str(), "1", 1) == 0;
  };
  const Writer agent_value = [](const std::string& key) { return CoreSetTargetBeaconState(key.c_str(), 1) == 0; };
  const Writer agent_setting = [](const std::string& key) {
    return CoreSetStringIntoPropertiesFile((key + "=1").c_str(), "") == 0;
  };
  struct Case {
    const char* name;
    Writer first;
    Writer second;
  };
  const Case cases[] = {
      {"two rewrites by path", engine, engine},
      {"a rewrite by path and one through a handle", engine, agent_value},
      {"the agent's setting rewrite and one through a handle", agent_setting, agent_value},
  };
  constexpr int kRounds = 100;
  for (const Case& c : cases) {
    write_root_file("/etc/agent.properties", "start=1\n");
    std::latch ready{2};
    const auto run = [&](const Writer& write, const std::string& prefix, int* failed) {
      // Both start together, so their rewrites overlap from the first.
      ready.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i)
        if (!write(prefix + std::to_string(i))) ++*failed;
    };
    int failed_a = 0;
    int failed_b = 0;
    std::thread a(run, std::cref(c.first), "node.a.", &failed_a);
    std::thread b(run, std::cref(c.second), "node.b.", &failed_b);
    a.join();
    b.join();
    EXPECT_EQ(failed_a + failed_b, 0) << c.name;
    const std::string text = "\n" + agent();
    int lost = 0;
    for (const char* prefix : {"node.a.", "node.b."})
      for (int i = 0; i < kRounds; ++i)
        if (text.find("\n" + std::string(prefix) + std::to_string(i) + "=1\n") == std::string::npos) ++lost;
    EXPECT_EQ(lost, 0) << c.name;
    EXPECT_NE(text.find("\nstart=1\n"), std::string::npos) << c.name;
  }
}

// The debug lines of the agent file's writers name what they read and write,
// but never the password entry's value: neither its hash nor an old plain
// password, in a first line, a comment, a written setting or a merged line.
TEST_F(AgentFileTest, DebugLinesNeverShowThePasswordEntry) {
  const std::string hash = "$6$salt$0123456789abcdefhash";
  const coretest::ChildResult set = coretest::run_in_child([&] {
    write_root_file("/etc/agent.properties", "#node.agent.security.password=plainsecret\n"
                                             "node.agent.security.password=" + hash + "\nk=1\n");
    if (CoreSetStringIntoPropertiesFile("k=2", "") != 0) return 1;
    if (CoreSetStringIntoPropertiesFile("node.agent.security.password=newsecret", "") != 0) return 2;
    write_root_file("/etc/agent.properties", "node.agent.security.password=anothersecret\nz=1\n");
    write_root_file("/etc/agent.properties.orig", "k=1\n");
    if (MergePropertiesFiles() != 0) return 3;
    // The engine's writer logs into the unified message file.
    zvtest::make_dirs(under_root("/var/log"));
    std::snprintf(messagesfile, sizeof messagesfile, "%s", "/var/log/zuapi.log");
    SetCoreEnableDebugMessage(1);
    return TCLIPrefSetProperty(under_root("/etc/agent.properties").c_str(), "node.agent.security.password",
                               "yetanothersecret", 1);
  });
  ASSERT_TRUE(set.exited);
  EXPECT_EQ(set.code, 0) << set.out;
  const std::string logged = read_root_file("/var/log/zuapi.log");
  EXPECT_NE(logged.find("prefKey=node.agent.security.password (value not shown)"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("yetanothersecret"), std::string::npos) << logged;
  EXPECT_NE(set.out.find("Using line: node.agent.security.password (value not shown)"), std::string::npos) << set.out;
  for (const std::string& secret :
       {std::string("plainsecret"), hash, std::string("newsecret"), std::string("anothersecret"),
        std::string("yetanothersecret")})
    EXPECT_EQ(set.out.find(secret), std::string::npos) << secret << " shown in\n" << set.out;
}

// A key counts as the previous file's only where a line of it sets that
// key: its text in a comment, in a value or as the start of a longer key
// does not drop the new setting.
TEST_F(AgentFileTest, MergeKeepsPreviousValuesAndAddsOnlyUnknownKeys) {
  write_root_file("/etc/agent.properties", "k=2\nk2=3\nnewkey=4\nalias=5\nnode.a=6\n# shipped\n");
  write_root_file("/etc/agent.properties.orig",
                  "k=1\n# mentions k2 here\nname=alias\nnode.a.b=7\n# shipped\nlast=1");
  EXPECT_EQ(MergePropertiesFiles(), 0);
  EXPECT_EQ(agent(), "k=1\n# mentions k2 here\nname=alias\nnode.a.b=7\n# shipped\nlast=1\n"
                     "k2=3\nnewkey=4\nalias=5\nnode.a=6\n");
  EXPECT_FALSE(coretest::exists(under_root("/etc/agent.properties.orig")));
  EXPECT_FALSE(coretest::exists(under_root("/etc/agent.properties.temp")));
}

// Lines longer than a read are merged whole: a kept line is not cut, and the
// tail of a new one is no setting of its own.
TEST_F(AgentFileTest, MergeTakesLongLinesWhole) {
  const std::string old_long = "alias=" + std::string(600, 'o') + "\n";
  const std::string new_long = "k=" + std::string(509, 'n') + "tail=1\n";
  write_root_file("/etc/agent.properties", new_long + "fresh=2\n");
  write_root_file("/etc/agent.properties.orig", old_long + "k=1\n");
  EXPECT_EQ(MergePropertiesFiles(), 0);
  EXPECT_EQ(agent(), old_long + "k=1\nfresh=2\n");
}

TEST_F(AgentFileTest, MergedFileIsPrivateAndKeepsItsOwner) {
  write_root_file("/etc/agent.properties", "k=2\n");
  write_root_file("/etc/agent.properties.orig", "node.agent.security.password=$6$salt$hash\n");
  std::string file = under_root("/etc/agent.properties");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(chown(file.c_str(), 0, 4), 0);
  ASSERT_EQ(MergePropertiesFiles(), 0);
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the old file's password hash must not become world-readable";
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 4u);
}

TEST_F(AgentFileTest, MergeWithoutThePreviousFileChangesNothing) {
  write_root_file("/etc/agent.properties", "k=2\n");
  EXPECT_EQ(MergePropertiesFiles(), -1);
  EXPECT_EQ(agent(), "k=2\n");
  std::remove(under_root("/etc/agent.properties").c_str());
  EXPECT_EQ(MergePropertiesFiles(), -1);
}

}  // namespace
