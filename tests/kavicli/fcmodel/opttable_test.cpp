// Option tables in driver module files: found across read units, read, and
// their "OPTIONS" entry rewritten in place, and the tables and files that
// are refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fc_hosts.h"
#include "fcmodel/stores/opttable.h"
#include "stores_support.h"
#include "zv/host.h"
#include "zvsim/host_files.h"

namespace {

using storestest::StoreTest;
using ::testing::HasSubstr;

// Built from the iterator range, so the zero bytes that fill a module file are kept and the length
// is the file's.
std::string bytes_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

class OptTable : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    struct utsname u {};
    ASSERT_EQ(zv::host_uname(&u), 0);
    modules_ = root_ + "/lib/modules/" + u.release + "/kernel/drivers/";
  }
  std::string module_path(const std::string& module) const {
    return module == "zva2xxx" ? modules_ + "scsi/zva2xxx/zva2xxx_conf.ko" : modules_ + "scsi/" + module + "_conf.o";
  }
  // A module file whose table starts at at, with these entries.
  std::string lay(const std::string& module, const std::string& identity,
                  const std::vector<zvsim::TableEntry>& entries, std::uint64_t at, std::uint64_t size) {
    // The content is returned as well as written, so a test can compare the file byte for byte
    // after a call that must leave it alone or change only a part.
    zvsim::ModuleFile m;
    m.strings = {"5.03.07-d2"};
    m.table = zvsim::option_table(identity, entries);
    m.table_at = at;
    m.size = size;
    const std::string content = bytes_text(zvsim::module_file(m));
    zvtest::write_file(module_path(module), content);
    return content;
  }
  std::unique_ptr<char[]> text() {
    // One byte more than the longest text leaves room for its NUL.
    auto t = std::make_unique<char[]>(ZV_CONF_TEXT_SIZE + 1);
    t[0] = '\0';
    return t;
  }

  std::string modules_;
};

TEST_F(OptTable, ATableAcrossTwoReadUnitsIsFoundReadAndRewrittenInPlace) {
  // The magic name starts 8 bytes before the end of the first read unit.
  const std::uint64_t at = ZV_TABLE_READ_UNIT - 8;
  const std::string before = lay("zva2300", "zva2300_conf", {{"OTHER", "v", 32}, {"OPTIONS", "old text", 4096}, {"LAST", "w", 16}},
                                 at, ZV_TABLE_READ_UNIT + 65536);
  int fd = -1;
  OptionTable* tables = nullptr;
  ASSERT_EQ(openProgram(module_path("zva2300").c_str(), 0, &fd, &tables), 0);
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->offset, at);
  EXPECT_STREQ(tables->name, "zva2300_conf");
  // Each entry is a 24-byte head plus its value room: 64 for the magic entry, 40 for the identity,
  // 24 + 32 for OTHER, 24 + 4096 for OPTIONS and 24 + 16 for LAST, 4320 in all. The end entry is
  // not counted.
  EXPECT_EQ(tables->length, 64u + 40u + 56u + 4120u + 40u);
  EXPECT_EQ(zvapi_get_total_space(tables), tables->length);
  ASSERT_NE(findEntry(tables, "LAST"), nullptr);
  EXPECT_EQ(findEntry(tables, "NONE"), nullptr);
  closeProgram(fd, tables);

  auto t = text();
  ASSERT_EQ(zvapi_get_opt_vals("zva2300", t.get()), 0);
  EXPECT_STREQ(t.get(), "old text");

  const std::string conf = "scsi-zva0-adapter-port=2100000000000001\\;\n";
  zvtest::write_file(etc("zva2300.conf"), conf);
  // The text argument has no effect: what lands in the table is the content of the module's file
  // in etc, which therefore has to be written first.
  ASSERT_EQ(zvapi_set_opt_vals("zva2300", "not used"), 0);
  const std::string after = zvtest::read_file(module_path("zva2300"));
  // The two scans below use one index for both strings, so equal sizes are a precondition and not
  // just a result.
  ASSERT_EQ(after.size(), before.size());
  // Only the value of the OPTIONS entry changed: its text and its NUL.
  const std::size_t value = at + 64 + 40 + 56 + 24;
  // The scan from the front stops at the first changed byte and the one from the back just behind
  // the last, so together they enclose all that was changed.
  std::size_t first = 0;
  while (first < after.size() && after[first] == before[first]) ++first;
  std::size_t last = after.size();
  while (last > 0 && after[last - 1] == before[last - 1]) --last;
  EXPECT_GE(first, value);
  EXPECT_LE(last, value + conf.size() + 1);
  EXPECT_EQ(after.substr(value, conf.size() + 1), conf + std::string(1, '\0'));
  ASSERT_EQ(zvapi_get_opt_vals("zva2300", t.get()), 0);
  EXPECT_EQ(std::string(t.get()), conf);
}

TEST_F(OptTable, TablesThatAreRefused) {
  // The 16-byte value room marks the border: 15 characters fit with their NUL and 16 are refused.
  // The 200 characters exceed even the whole table, 64 + 40 + 40 = 144 bytes, and get the other
  // message, which names that maximum.
  struct Case {
    const char* what;
    std::vector<zvsim::TableEntry> entries;
    std::string identity;
    std::string conf;
    int result;
    const char* message;
  } cases[] = {
      {"too little room", {{"OPTIONS", "", 16}, {"PAD", "", 400}}, "zva2200_conf", std::string(16, 'x'), 1,
       "Insufficient room in table for specified config values"},
      {"room for the text but not its NUL", {{"OPTIONS", "", 16}, {"PAD", "", 400}}, "zva2200_conf",
       std::string(15, 'x'), 0, ""},
      {"larger than the whole table", {{"OPTIONS", "", 16}}, "zva2200_conf", std::string(200, 'x'), 1,
       "zva_opts: reduce conf file size --  (max=144)!!!"},
      {"no OPTIONS entry", {{"OTHER", "", 400}}, "zva2200_conf", "x", 1, "configuration name \"OPTIONS\" undefined"},
      {"no identity entry", {{"OPTIONS", "", 400}}, "", "x", 1, "Configuration table \"zva2200_conf\" does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = lay("zva2200", c.identity, c.entries, 64, 8192);
    zvtest::write_file(etc("zva2200.conf"), c.conf);
    fcmodeltest::Capture out;
    EXPECT_EQ(zvapi_set_opt_vals("zva2200", nullptr), c.result);
    EXPECT_THAT(out.take(), HasSubstr(c.message));
    if (c.result != 0 || c.identity.empty()) {
      EXPECT_EQ(zvtest::read_file(module_path("zva2200")), before);
    }
  }
  // Without a per-module file there is nothing to write.
  std::filesystem::remove(etc("zva2200.conf"));
  // A table with ample room is laid again, so the failure below can come only from the removed
  // file in etc.
  lay("zva2200", "zva2200_conf", {{"OPTIONS", "", 400}}, 64, 8192);
  fcmodeltest::Capture out;
  EXPECT_EQ(zvapi_set_opt_vals("zva2200", nullptr), 1);
  EXPECT_THAT(out.take(), HasSubstr("zva_opts: unable to load conf file ("));
}

// A table laid byte by byte, to break what the writers never would.
std::string raw_table(std::int32_t optionsNext, const char* endName, std::uint8_t endValue) {
  std::string t;
  // Appends one entry: the name in the first 16 bytes, the distance to the next entry at 16, the
  // value from 24 on, and zeros elsewhere. The distance counts from the entry's own start, so an
  // entry with 40 bytes of room has 64.
  auto entry = [&](const std::string& name, std::int32_t next, const std::string& value, std::size_t room) {
    std::string e(24 + room, '\0');
    e.replace(0, name.size(), name);
    // Stores the distance with its lowest byte first: 64 becomes the bytes 40 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) e[16 + i] = static_cast<char>(static_cast<std::uint32_t>(next) >> (8 * i));
    e.replace(24, value.size(), value);
    t += e;
  };
  entry("\a<CoNfIg\aNaMe>\a", 64, "\a<cOnFiG\avAlUe>\a", 40);
  entry("OPTIONS", optionsNext, "text", 40);
  entry(endName, 0, std::string(1, static_cast<char>(endValue)), 8);
  return t;
}

TEST_F(OptTable, BrokenChainsEndTheRead) {
  struct Case {
    const char* what;
    std::string table;
    const char* message;
  } cases[] = {
      {"bad end", raw_table(64, "\a<EnD\acOnFiG>!", 0), "Bad end of table"},
      {"end with a value", raw_table(64, "\a<EnD\acOnFiG>\a", 'x'), "Bad end of table"},
      {"next past the file", raw_table(0x7FFFFFF0, "\a<EnD\acOnFiG>\a", 0), "Bad end of table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvtest::write_file(module_path("zva2300"), std::string(100, 'z') + c.table);
    auto t = text();
    fcmodeltest::Capture out;
    // The OPTIONS entry itself is whole in every case, yet its text is not handed out: the chain
    // has to be followed to a proper end before either call accepts the table.
    EXPECT_EQ(zvapi_get_opt_vals("zva2300", t.get()), 1);
    EXPECT_EQ(zvapi_set_opt_vals("zva2300", nullptr), 1);
    EXPECT_THAT(out.take(), HasSubstr(c.message));
  }
  zvtest::write_file(module_path("zva2300"), std::string(5000, 'z'));
  auto t = text();
  fcmodeltest::Capture out;
  EXPECT_EQ(zvapi_get_opt_vals("zva2300", t.get()), 1);
  EXPECT_EQ(out.take(), "No configuration tables are present\n");
}

TEST_F(OptTable, AModuleFileThatIsALinkOrNotRootsIsNotWritten) {
  const std::string before = lay("zva2xxx", "zva2xxx_conf", {{"OPTIONS", "old", 400}}, 64, 4096);
  zvtest::write_file(etc("zva2xxx.conf"), "new\n");
  const std::string real = root_ + "/real_module.ko";
  std::filesystem::rename(module_path("zva2xxx"), real);
  // The link stands where the module file is expected and the real file lies elsewhere, so the
  // check that follows can tell whether a write went through it.
  ASSERT_EQ(::symlink(real.c_str(), module_path("zva2xxx").c_str()), 0);
  EXPECT_EQ(zvapi_set_opt_vals("zva2xxx", nullptr), 1);
  EXPECT_EQ(zvtest::read_file(real), before);
  auto t = text();
  EXPECT_EQ(zvapi_get_opt_vals("zva2xxx", t.get()), 0) << "reading through the link is fine";

  std::filesystem::remove(module_path("zva2xxx"));
  std::filesystem::rename(real, module_path("zva2xxx"));
  // Giving the file to another owner needs root rights, so this test has to run as root.
  ASSERT_EQ(::chown(module_path("zva2xxx").c_str(), 1, 1), 0);
  EXPECT_EQ(zvapi_set_opt_vals("zva2xxx", nullptr), 1);
  EXPECT_EQ(zvtest::read_file(module_path("zva2xxx")), before);
  ASSERT_EQ(::chown(module_path("zva2xxx").c_str(), 0, 0), 0);
  // The same file and text are accepted once the owner is root again, which shows that ownership
  // alone caused the refusal above.
  EXPECT_EQ(zvapi_set_opt_vals("zva2xxx", nullptr), 0);
  ASSERT_EQ(zvapi_get_opt_vals("zva2xxx", t.get()), 0);
  EXPECT_STREQ(t.get(), "new\n");
}

TEST_F(OptTable, OtherModulesTryTheAddOnFolderToo) {
  zvsim::ModuleFile m;
  m.table = zvsim::option_table("zva2200_conf", {{"OPTIONS", "from addon", 64}});
  m.table_at = 32;
  zvtest::write_file(modules_ + "addon/zva2200/zva2200_conf.o", bytes_text(zvsim::module_file(m)));
  auto t = text();
  // No file was laid directly under scsi, so success means that the search went on to the addon
  // folder.
  ASSERT_EQ(zvapi_get_opt_vals("zva2200", t.get()), 0);
  EXPECT_STREQ(t.get(), "from addon");
  EXPECT_EQ(zvapi_get_opt_vals("../zva2200", t.get()), 1);
}

}  // namespace
