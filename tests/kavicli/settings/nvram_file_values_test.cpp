// An NVRAM file a user edited, through the outside command line on the demo
// host: an item whose value its field cannot hold (a text of another length,
// a text field past what a field holds, a number past its range or negative)
// is refused with the file's line and why, in text and XML, and the port's
// NVRAM stays as it was. The installation's templates and adapter list are
// the ones the build writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "built.h"
#include "program.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "zv/paths.h"
#include "zvsim/host.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

class NvramFileValues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zvtest::remove_fc_semaphores_at_exit();
    const std::string install = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
    zvtest::make_dirs(install);
    zvtest::write_file(install + "/tfcli.properties", "node.app.core.messages.disable=1\n");
    fs::copy_file(ZV_INSTALLED_ADAPTERS, install + "/adapters_adapter_provider.properties",
                  fs::copy_options::overwrite_existing);
    fs::copy(ZV_INSTALLED_NVRAMDEFS, install + "/nvramdefs",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  static int fccli(const std::vector<std::string>& words, std::string* out) {
    return zvtest::run_program(ZVFCCLI, words, out);
  }
};

TEST_F(NvramFileValues, AnItemBeyondItsFieldIsRefusedWithItsLineAndNothingWritten) {
  constexpr std::uint64_t kHostNo = 2;  // instance 0
  zvtest::TempDir dir("nvramvalues");
  const std::string saved = dir.file("saved.dat");
  std::string out;
  ASSERT_EQ(fccli({"-r", "0", "save", saved}, &out), 0) << out;
  const std::string text = zvtest::read_file(saved);
  const std::string identifier = "Identifier [\"4\"] = \"KXC \"";
  const std::string throttle = "Execution throttle               [0-65535] = 16";
  const struct {
    const char* what;
    std::string from;
    std::string to;
    const char* said;
  } cases[] = {
      {"text one past its field", identifier, "Identifier [\"4\"] = \"KXC  \"",
       "a text of 5 characters for a field of 4"},
      {"text one short of its field", identifier, "Identifier [\"4\"] = \"KXC\"",
       "a text of 3 characters for a field of 4"},
      {"text without its quotes", identifier, "Identifier [\"4\"] = KXC ",
       "a text field of 4 characters without its text between quotes"},
      {"text field past what a field holds", identifier,
       "Identifier [\"81\"] = \"" + std::string(81, 'K') + "\"", "a text field of 81 characters, more than the 80"},
      {"number past its range", throttle, "Execution throttle               [0-65535] = 65536",
       "no number that fits the field's range"},
      {"negative number", throttle, "Execution throttle               [0-65535] = -1",
       "no number that fits the field's range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << text;
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    const std::string edited = text.substr(0, at) + c.to + text.substr(at + c.from.size());
    const std::string file = dir.file("edited.dat");
    zvtest::write_file(file, edited);
    const std::vector<std::uint8_t> before = zvsim::read_memory(kHostNo, zvsim::Memory::nvram);
    const std::string said = "Selected file (" + file + ") appears to have invalid data! Line " +
                             std::to_string(line) + ": " + c.said;
    EXPECT_EQ(fccli({"-r", "0", file}, &out), 15) << out;
    EXPECT_THAT(out, HasSubstr(said)) << out;
    EXPECT_THAT(out, Not(HasSubstr("update complete")));
    EXPECT_EQ(fccli({"-x", "-r", "0", file}, &out), 15) << out;
    EXPECT_THAT(out, HasSubstr("<Status> 1 </Status>"));
    EXPECT_THAT(out, HasSubstr(said)) << out;
    EXPECT_EQ(zvsim::read_memory(kHostNo, zvsim::Memory::nvram), before) << "the NVRAM changed";
    EXPECT_EQ(zvtest::read_file(file), edited);
  }
  // The file as saved still loads.
  EXPECT_EQ(fccli({"-r", "0", saved}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA Parameters update complete."));
}

// The whole flash of every adapter of the demo host that has one.
std::vector<std::vector<std::uint8_t>> every_flash() {
  std::vector<std::vector<std::uint8_t>> images;
  for (const zvsim::Adapter& a : zvsim::current_host()->adapters)
    if (a.profile) images.push_back(zvsim::flash_image(a));
  return images;
}

// An item of an installed template edited past its field: the line taken
// out, the line put in, and why it is refused.
struct TemplateEdit {
  const char* what;
  std::string from;
  std::string to;
  const char* said;
};
std::vector<TemplateEdit> template_edits() {
  const std::string identifier = "Identifier [\"4\"] = \"KXC \"";
  const std::string throttle = "Execution throttle               [0-65535] = 16";
  return {
      {"text one past its field", identifier, "Identifier [\"4\"] = \"KXC  \"",
       "a text of 5 characters for a field of 4"},
      {"text one short of its field", identifier, "Identifier [\"4\"] = \"KXC\"",
       "a text of 3 characters for a field of 4"},
      {"text field past what a field holds", identifier,
       "Identifier [\"81\"] = \"" + std::string(81, 'K') + "\"", "a text field of 81 characters, more than the 80"},
      {"number past its range", throttle, "Execution throttle               [0-65535] = 65536",
       "no number that fits the field's range"},
      {"negative number", throttle, "Execution throttle               [0-65535] = -1",
       "no number that fits the field's range"},
  };
}

// Each edit of the file `installed`, named `shown` by the program, refuses
// the command with the file's line and why, in text and XML, with 15, and
// the port's NVRAM and every flash stay; the file as it stood is then taken, which the
// program says with `taken`.
void refused_over_file(const std::string& installed, const std::string& shown, const std::vector<std::string>& words,
                       const std::string& taken = "HBA Parameters update complete.") {
  constexpr std::uint64_t kHostNo = 2;  // instance 0, a 2532 port
  const std::string text = zvtest::read_file(installed);
  std::string out;
  for (const TemplateEdit& c : template_edits()) {
    SCOPED_TRACE(c.what);
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << text;
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    const std::string edited = text.substr(0, at) + c.to + text.substr(at + c.from.size());
    zvtest::write_file(installed, edited);
    const std::vector<std::uint8_t> before = zvsim::read_memory(kHostNo, zvsim::Memory::nvram);
    const std::vector<std::vector<std::uint8_t>> flashes = every_flash();
    const std::string said = "Selected file (" + shown + ") appears to have invalid data! Line " +
                             std::to_string(line) + ": " + c.said;
    out.clear();
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, words, &out), 15) << out;
    EXPECT_THAT(out, HasSubstr(said)) << out;
    EXPECT_THAT(out, Not(HasSubstr("update complete")));
    std::vector<std::string> xml_words = words;
    xml_words.insert(xml_words.begin(), "-x");
    out.clear();
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, xml_words, &out), 15) << out;
    EXPECT_THAT(out, HasSubstr("<Status> 1 </Status>"));
    // XML writes the apostrophe as an entity.
    std::string xml_said = said;
    for (std::size_t q = xml_said.find('\''); q != std::string::npos; q = xml_said.find('\'', q))
      xml_said.replace(q, 1, "&apos;");
    EXPECT_THAT(out, HasSubstr("<ErrorMsg> " + xml_said)) << out;
    EXPECT_EQ(zvsim::read_memory(kHostNo, zvsim::Memory::nvram), before) << "the NVRAM changed";
    EXPECT_TRUE(every_flash() == flashes) << "a flash changed";
    EXPECT_EQ(zvtest::read_file(installed), edited);
  }
  zvtest::write_file(installed, text);
  out.clear();
  EXPECT_EQ(zvtest::run_program(ZVFCCLI, words, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr(taken));
}

// The installed template `shown` (as the program names it), edited.
void refused_over_template(const std::string& shown, const std::vector<std::string>& words) {
  refused_over_file(zv::sys_path(shown), shown, words);
}

// An OEM template the installation holds is a file a user or tool edits as
// well: the load of a port's parameters from it refuses an item beyond its
// field with the template's line.
TEST_F(NvramFileValues, AnOemTemplateItemBeyondItsFieldIsRefusedWithItsLine) {
  refused_over_template("/opt/Zelvor_Corporation/MeridaneCLI/nvramdefs/templates/KXC2532/HP2532.dat",
                        {"-n", "0", "HP"});
}

// So does the programming of a port's NVRAM from its adapter's installed
// defaults template.
TEST_F(NvramFileValues, ADefaultsTemplateItemBeyondItsFieldRefusesTheProgrammingWithItsLine) {
  const std::string prefs = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI") + "/tfcli.properties";
  const std::string kept = zvtest::read_file(prefs);
  zvtest::write_file(prefs, kept + "node.hba.nvram.program.enable=1\n");
  refused_over_template("/opt/Zelvor_Corporation/MeridaneCLI/nvramdefs/x0101/nvram25.dat",
                        {"-pn", "0", "SN", "ABC0600u00042"});
  zvtest::write_file(prefs, kept);
}

// The global NVRAM of a port loads from a file of the same form: it refuses
// the same items with the file's line.
TEST_F(NvramFileValues, AGlobalNvramItemBeyondItsFieldIsRefusedWithItsLine) {
  zvtest::TempDir dir("globalvalues");
  const std::string saved = dir.file("saved.dat");
  std::string out;
  ASSERT_EQ(fccli({"-r", "0", "save", saved}, &out), 0) << out;
  refused_over_file(saved, saved, {"-gnvl", "0", saved}, "update complete");
}

}  // namespace
