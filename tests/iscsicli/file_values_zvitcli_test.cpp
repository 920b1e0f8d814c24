// Files a user edits, through the outside program on the demo host: a value
// its field cannot hold (too long, too many bytes, past a table, negative, a
// number a 16-bit field would wrap) is refused with the file's line and why,
// the command fails, and neither the simulated adapters nor the file change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zv/paths.h"
#include "zvitcli_run.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// What the simulated adapters keep: their state records and flash images
// (the request logs and counters grow with every run and are left out).
std::map<std::string, std::string> adapters() {
  const char* given = std::getenv("ZV_SIM_STATE");
  const std::string dir = given != nullptr && *given != '\0' ? given : zv::sys_path("/var/tmp/zvsim");
  // A fresh root has no adapters laid out yet: a first run lays them.
  if (!fs::exists(dir)) {
    std::string out;
    zvitcli::run({"-i"}, &out);
  }
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().string();
    if (e.is_regular_file() && (e.path().extension() == ".bin" || e.path().extension() == ".json"))
      out[name] = zvtest::read_file(name);
  }
  return out;
}

int line_of(const std::string& text, std::size_t at) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// The text with the value of its first `leaf` element put as `value`; the
// line the element stands on.
std::string edited(const std::string& text, const std::string& leaf, const std::string& value, int* line) {
  const std::size_t at = text.find("<" + leaf + ">");
  const std::size_t end = at == std::string::npos ? at : text.find("</" + leaf + ">", at);
  EXPECT_NE(end, std::string::npos) << leaf;
  if (end == std::string::npos) return text;
  *line = line_of(text, at);
  const std::size_t from = at + leaf.size() + 2;
  return text.substr(0, from) + value + text.substr(end);
}

TEST(FileValuesProgram, AHostConfigurationLeafBeyondItsFieldImportsNothing) {
  zvtest::TempDir dir("hostfile");
  std::string out;
  ASSERT_EQ(zvitcli::run({"-addchap", "0", "kept-entry", "kept-entry-secret"}, &out), 0) << out;
  const std::string saved = dir.file("host.xml");
  ASSERT_EQ(zvitcli::run({"-save", saved}, &out), 0) << out;
  const std::string text = zvtest::read_file(saved);
  const struct {
    const char* what;
    const char* leaf;
    std::string value;
    const char* said;
  } cases[] = {
      {"CHAP index 512, which would delete the port's entry", "bChapTableIndex", "02,00",
       "is past the table's 512 entries"},
      {"three-byte CHAP index", "bChapTableIndex", "01,00,05", "has more bytes than its field of 2"},
      {"keep-alive with a high byte", "bkeepAliveTimeout", "01,00,2d", "has more bytes than its field of 2"},
      {"secret length of 256, which would be an empty secret", "bChapSecretLength", "01,00",
       "has more bytes than its field of 1"},
      {"a byte above ff", "bkeepAliveTimeout", "00,11e", "has a byte above ff"},
      {"400-character iSCSI name", "siSCSIName", std::string(400, 'n'), "is longer than its field of 223 characters"},
      {"33-character alias", "sAlias", std::string(33, 'a'), "is longer than its field of 32 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int line = 0;
    const std::string changed = edited(text, c.leaf, c.value, &line);
    const std::string file = dir.file("edited.xml");
    zvtest::write_file(file, changed);
    const auto before = adapters();
    EXPECT_EQ(zvitcli::run({"-import", "0", "0", "A", file}, &out), 110) << out;
    EXPECT_THAT(out, HasSubstr("Line " + std::to_string(line) + " of " + file + ": <" + c.leaf + "> " + c.said))
        << out;
    EXPECT_THAT(out, Not(HasSubstr("Successful import")));
    EXPECT_THAT(out, Not(HasSubstr("kept-entry-secret")));
    EXPECT_EQ(adapters(), before) << "an adapter changed";
    EXPECT_EQ(zvtest::read_file(file), changed);
  }
  // The file as saved imports, and the CHAP entry is still there.
  EXPECT_EQ(zvitcli::run({"-import", "0", "0", "A", saved}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Successful import"));
  ASSERT_EQ(zvitcli::run({"-dspchap", "0"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("kept-entry"));
}

TEST(FileValuesProgram, ASendTargetFileValueBeyondItsFieldIsRefusedAndKept) {
  // The outside program names the main library's installation as the files' folder.
  const std::string folder = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
  fs::create_directories(folder);
  const std::string sends = folder + "/sendTargets.cfg";
  const std::string discos = folder + "/discoTargets.cfg";
  const std::string key = "MAC.02-5a-1e-e5-00-00";
  const std::string other = "MAC.02-5a-1e-00-00-09.0=10.9.9.9,0,0\n";
  const std::string head = key + ",0.0.0.0,0,TargetCount=1\n" + key + ",0,0=";
  const struct {
    const char* what;
    bool send;
    std::string line;  // the port's one line (or record)
    std::vector<std::string> words;  // a command that would read, use or rewrite it
    const char* said;
  } cases[] = {
      {"CHAP index 65537, which would log in with entry 1", true, key + ".0=127.0.0.1,65537,0", {"-strd", "0", "1"},
       "the CHAP index \"65537\" is not a number from 0 to 65535"},
      {"CHAP index 65536, which would log in without CHAP", true, key + ".0=127.0.0.1,65536,0", {"-stdsp", "0"},
       "CHAP index \"65536\""},
      {"negative CHAP index", true, key + ".0=127.0.0.1,-1,0", {"-strema", "0"}, "CHAP index \"-1\""},
      {"bidirectional flag past 32 bits", true, key + ".0=127.0.0.1,0,4294967296", {"-strem", "0", "1"},
       "bidirectional flag"},
      {"port 68796, which would be 3260", false, "127.0.0.1,68796,1,iqn.t,0,0,000000000000", {"-dtdsp", "0"},
       "the port \"68796\" is not a number from 0 to 65535"},
      {"port -1, which would be 65535", false, "127.0.0.1,-1,1,iqn.t,0,0,000000000000", {"-dtrema", "0"},
       "port \"-1\""},
      {"iSCSI name of 256 characters", false, "127.0.0.1,3260,1," + std::string(256, 'n') + ",0,0,000000000000",
       {"-dtdsp", "0"}, "longer than the 255 its field holds"},
      {"ISID of five bytes", false, "127.0.0.1,3260,1,iqn.t,0,0,0000000000", {"-dtrema", "0"},
       "twelve hexadecimal digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.send ? sends : discos;
    const std::string text = "# edited by hand\n" + (c.send ? c.line : head + c.line) + "\n" + other;
    const int line = c.send ? 2 : 3;
    fs::remove(sends);
    fs::remove(discos);
    zvtest::write_file(path, text);
    const std::string file = c.send ? "sendTargets.cfg" : "discoTargets.cfg";
    const auto before = adapters();
    std::string out;
    EXPECT_EQ(zvitcli::run(c.words, &out), 110) << out;
    EXPECT_THAT(out, HasSubstr(file + " line " + std::to_string(line) + ": ")) << out;
    EXPECT_THAT(out, HasSubstr(c.said)) << out;
    EXPECT_EQ(zvtest::read_file(path), text);
    EXPECT_EQ(adapters(), before) << "an adapter changed";
  }
  fs::remove(sends);
  fs::remove(discos);
}

// An alias one past its 32 characters is refused like a name too long,
// never stored cut: the port keeps its alias.
TEST(FileValuesProgram, AnAliasPastItsFieldIsRefused) {
  std::string out;
  const auto before = adapters();
  EXPECT_EQ(zvitcli::run({"-n", "1", "iSCSI_Alias", std::string(40, 'a')}, &out), 100) << out;
  EXPECT_EQ(adapters(), before) << "an adapter changed";
  ASSERT_EQ(zvitcli::run({"-n", "1", "iSCSI_Alias", std::string(32, 'b')}, &out), 0) << out;
  ASSERT_EQ(zvitcli::run({"-c", "1"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr(std::string(32, 'b')));
  EXPECT_THAT(out, Not(HasSubstr(std::string(33, 'b'))));
}

}  // namespace
