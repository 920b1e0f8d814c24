// The simulated host's files: the description's "files" key laid under the
// system root in the forms the system reads, nothing outside the root, and
// bad paths refused with the field that names them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "built.h"
#include "tempdir.h"
#include "zv/bytes.h"
#include "zv/runner.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/host_files.h"
#include "zvsim/state.h"

namespace {

using zvsim::fixtures::HostDescription;
using zvsim::fixtures::Json;
using zvsim::fixtures::ScopedEnv;
using zvsim::fixtures::ScopedHost;

const std::string kPort = "21:00:02:5a:1e:a1:00:00";
const std::string kTargetNode = "20:00:02:5a:1e:10:00:00";
const std::string kTargetPort = "21:00:02:5a:1e:10:00:00";

// Counts bytes, not digits: each zero byte prints as two characters. A LUN mask is 32 bytes, one
// bit for each of 256 LUNs, so zeros(31) and two more digits spell a whole mask.
std::string zeros(std::size_t bytes) { return std::string(2 * bytes, '0'); }

// A root and a state directory side by side in one folder, so a test can
// check that nothing lands beside them.
struct Tree {
  // Declaration order matters: root, state and description are paths inside outer, and the two
  // ScopedEnv members use root and state as they are built. Destruction runs the other way, so the
  // variables' scopes end before the folder object goes.
  zvtest::TempDir outer{"files"};
  std::string root = outer.file("root");
  std::string state = outer.file("state");
  ScopedEnv root_env{"ZV_SYSROOT", root};
  ScopedEnv state_env{"ZV_SIM_STATE", state};
  std::string description = outer.file("h.json");

  // Every file and link in the folder outside the root and the state.
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(outer.path());
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      const std::string p = it->path().string();
      if (p.rfind(root, 0) == 0 || p.rfind(state, 0) == 0 || p == description) continue;
      // is_directory follows links, so a link to a folder would pass for a folder; the is_symlink
      // test makes such a link count as a stray.
      if (!it->is_directory() || it->is_symlink()) out.push_back(p);
    }
    return out;
  }
};

// The LUNs sit at the edges of 256-LUN blocks. Preferred 0 and 255 are the lowest and highest bit
// of one mask, giving 80, thirty zero bytes and 01. Disabled 1 gives 02 in the first block's last
// byte, while 256 is bit 0 of the next block, which gets an item of its own.
Json binding_of_one_target() {
  return Json::array({{{"slot", 1},
                       {"adapter_port", kPort},
                       {"targets", Json::array({{{"target", 0},
                                                 {"device", 2},
                                                 {"node", kTargetNode},
                                                 {"port", kTargetPort},
                                                 {"port_id", "0x010200"},
                                                 {"control", "0x02"},
                                                 {"preferred", {0, 255}},
                                                 {"disabled", {1, 256}}}})}}});
}

// What the binding above reads as: masks hold the block's highest LUN in the
// first byte's top bit, a block without such a LUN has no item, no
// preferred item for LUNs 256 on.
const std::string kBindingText =
    "scsi-zva1-adapter-port=2100025a1ea10000\\;"
    "scsi-zva1-tgt-0-di-2-node=2000025a1e100000\\;"
    "scsi-zva1-tgt-0-di-2-port=2100025a1e100000\\;"
    "scsi-zva1-tgt-0-di-2-pid=010200\\;"
    "scsi-zva1-tgt-0-di-2-preferred=80" + zeros(30) + "01\\;"
    "scsi-zva1-tgt-0-di-2-lun-disabled=" + zeros(31) + "02\\;"
    "scsi-zva1-tgt-0-di-2-lun_disabled-256=" + zeros(31) + "01\\;"
    "scsi-zva1-tgt-0-di-2-control=02\\;";

HostDescription host_with_files() {
  HostDescription d;
  d.set("identity", {{"sysname", "Linux"}, {"release", "5.10.0-zv"}});
  // A module_options line is either a plain string, copied as it stands, or an object whose
  // options are one string or a list and whose binding is appended as zv2xopts=. In driver_modules
  // the first entry has an option table 64 bytes into the file, the second only strings.
  d.set("files",
        {{"module_options",
          {{{"path", "/etc/modules.conf"},
            {"lines",
             {"# driver settings", {{"module", "zva2xxx"}, {"options", "ConfigRequired=0 Bind=1"}},
              {{"module", "zva2300"}, {"options", {"ConfigRequired=1"}}, {"binding", binding_of_one_target()}}}}}}},
         {"driver_conf", {{{"module", "zva2xxx"}, {"binding", binding_of_one_target()}}}},
         {"driver_modules",
          {{{"module", "zva2xxx"}, {"table", {{"binding", binding_of_one_target()}, {"room", 2048}, {"at", 64}}}},
           {{"module", "zva4xxx"}, {"strings", {"zva4xxx", "5.03.07-d2"}}}}},
         {"release", {{"form", "suse"}, {"line", "Enterprise Linux 11 (x86_64)"}, {"version", "11"},
                      {"patchlevel", "4"}}},
         {"char_devices", {{{"driver", "zva4xxx"}, {"major", 245}}}},
         {"scsi_hosts", {{{"host", 3}}}},
         {"udev_scripts", {{{"name", "zva4xxx_udev.sh"}}}},
         {"dumps", {{{"host", 12}, {"stamp", "20240115_101500"}, {"text", "dump of host 12"}}}},
         {"text", {{{"path", "/etc/modprobe.conf.local"}, {"text", "# nothing here\n"}}}}});
  return d;
}

TEST(HostFiles, ADescriptionLaysEachKindWhereTheSystemReadsIt) {
  Tree t;
  ScopedHost host(host_with_files(), t.description);
  // The returned host is dropped: the call is made because it loads the description and lays the
  // files, so it must come before the checks.
  zvsim::current_host();

  // Whole contents, compared byte for byte. In the module's string, \000 takes exactly three octal
  // digits, so the 5 after it starts the version, and the length 19 (7 + 1 + 10 + 1) keeps both
  // NULs; without it the string would end at the first.
  const std::map<std::string, std::string> text_files = {
      {"/etc/modules.conf",
       "# driver settings\noptions zva2xxx ConfigRequired=0 Bind=1\noptions zva2300 ConfigRequired=1 zv2xopts=" +
           kBindingText + "\n"},
      {"/etc/zva2xxx.conf", kBindingText + "\n"},
      {"/lib/modules/5.10.0-zv/kernel/drivers/scsi/zva4xxx/zva4xxx.ko", std::string("zva4xxx\0005.03.07-d2\0", 19)},
      {"/etc/SuSE-release", "Enterprise Linux 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 4\n"},
      {"/sys/class/zva4xxx/zva4xxx/dev", "245:0\n"},
      {"/sys/class/scsi_host/host3/device/fw_dump", ""},
      {"/etc/modprobe.conf.local", "# nothing here\n"},
  };
  for (const auto& [path, content] : text_files) {
    ASSERT_TRUE(std::filesystem::is_regular_file(t.root + path)) << path;
    EXPECT_EQ(zvtest::read_file(t.root + path), content) << path;
  }
  struct stat st{};
  ASSERT_EQ(::stat((t.root + "/lib/udev/zva4xxx_udev.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "the driver's udev script is executable";
  ASSERT_EQ(::stat((t.root + "/etc/modules.conf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // The folder for temporary files every host has, open to all.
  ASSERT_EQ(::lstat((t.root + "/tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The leading 1 is the sticky bit. mkdir cuts its mode by the umask, so under 022 a bare mkdir
  // would leave 01755 and fail here.
  EXPECT_EQ(st.st_mode & 07777, 01777u);

  // The dump is a gzip file gunzip reads back.
  std::string out;
  // The name is built from the host number and the stamp. Unpacking with the gzip program checks
  // the format independently of the simulator, and its exit status also covers the stored checksum
  // and length.
  EXPECT_EQ(zv::run_command({"gzip", "-dc", t.root + "/opt/Zelvor_Corporation/FW_Dumps/zva4xxx_fw_dump_12_"
                                                      "20240115_101500.bin.gz"},
                            &out),
            0);
  EXPECT_EQ(out, "dump of host 12");

  EXPECT_TRUE(std::filesystem::exists(t.root + "/lib/modules/5.10.0-zv/kernel/drivers/scsi/zva2xxx/zva2xxx_conf.ko"))
      << "driver modules are named by the described release";
  EXPECT_FALSE(std::filesystem::exists(t.root + "/etc/hba.conf"));
  EXPECT_EQ(t.strays(), std::vector<std::string>{}) << "nothing is written beside the system root";
}

// Reads an option table the way the driver's tools walk it: name, next,
// field, value; returns the entries up to the end entry by name.
struct Entry {
  std::string name;
  // Distance in bytes from this entry's start to the next one's, signed so that a negative value
  // ends the walk as zero does.
  std::int32_t next = 0;
  std::uint32_t field = 0;
  std::string value;
};
// Each round reads next at byte 16 of the entry, field at 20 and value from 24, then moves on by
// next. The end entry is part of the result, so counts include it. A value has to end in a NUL
// within b, since it is read as a C string.
std::vector<Entry> walk_table(std::span<const std::uint8_t> b, std::size_t at) {
  std::vector<Entry> out;
  while (true) {
    Entry e;
    std::uint32_t next = 0;
    // Reading these numbers first also proves that the 16 name bytes before them lie in the
    // buffer. A failed read returns the entries found so far, so the test fails with the offset
    // instead of walking on.
    if (!zv::read_u32_le(b, at + 16, next) || !zv::read_u32_le(b, at + 20, e.field)) {
      ADD_FAILURE() << "table runs past the file at " << at;
      return out;
    }
    e.next = static_cast<std::int32_t>(next);
    e.name.assign(reinterpret_cast<const char*>(b.data() + at), strnlen(reinterpret_cast<const char*>(b.data() + at), 16));
    e.value = reinterpret_cast<const char*>(b.data() + at + 24);
    out.push_back(e);
    if (e.next <= 0) return out;
    at += static_cast<std::size_t>(e.next);
  }
}

TEST(HostFiles, ADriverModuleCarriesTheOptionTableTheDriverReads) {
  Tree t;
  ScopedHost host(host_with_files(), t.description);
  zvsim::current_host();
  const std::string text = zvtest::read_file(t.root + "/lib/modules/5.10.0-zv/kernel/drivers/scsi/zva2xxx/zva2xxx_conf.ko");
  std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  ASSERT_GT(b.size(), 64u);
  EXPECT_EQ(std::string(text.data(), 64), std::string(64, '\0')) << "the table starts where \"at\" puts it";

  const std::vector<Entry> e = walk_table(b, 64);
  ASSERT_EQ(e.size(), 4u);
  // Compares the raw 16-byte name field, 15 characters and the closing NUL, which Entry's
  // shortened name would not show.
  EXPECT_EQ(std::string(text.data() + 64, 16), std::string("\a<CoNfIg\aNaMe>\a\0", 16));
  EXPECT_EQ(e[0].next, 64) << "readers search for a magic entry of 64 bytes";
  EXPECT_EQ(e[0].field, 0u);
  EXPECT_EQ(e[0].value, "\a<cOnFiG\avAlUe>\a");
  EXPECT_EQ(e[1].name, "\a<cOnFiG\aiD>\a");
  EXPECT_EQ(e[1].value, "zva2xxx_conf") << "writers find the table by this name";
  EXPECT_EQ(e[2].name, "OPTIONS");
  EXPECT_EQ(e[2].value, kBindingText + "\n") << "the same text as the per-module file";
  // next covers the 24 bytes ahead of the value plus the whole room, 2072 in all, however short
  // the text is.
  EXPECT_EQ(e[2].next, 24 + 2048) << "the described room";
  EXPECT_EQ(e[3].name, "\a<EnD\acOnFiG>\a");
  EXPECT_EQ(e[3].value, "");
}

TEST(HostFiles, TableEntriesAndTheirRoomAreAsDescribed) {
  // No identity entry and no OPTIONS entry: the cases the readers refuse.
  const std::vector<std::uint8_t> t = zvsim::option_table("", {{"OTHER", "x", 2}});
  const std::vector<Entry> e = walk_table(t, 0);
  // An empty identity text drops that entry, leaving the magic entry, OTHER and the end.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1].name, "OTHER");
  // The 24 bytes ahead of the value plus a room of 2, just enough for "x" and its NUL.
  EXPECT_EQ(e[1].next, 26);
  EXPECT_EQ(e[2].name, "\a<EnD\acOnFiG>\a");

  // A table placed across a read unit's end, after the module's strings.
  zvsim::ModuleFile m;
  m.strings = {"5.03.07-d2"};
  m.table = t;
  // The table's first 8 bytes land before the boundary and the rest after it, which splits the
  // magic entry's 16-byte name.
  m.table_at = 3002176 - 8;
  m.size = 3002176 + 4096;
  const std::vector<std::uint8_t> file = zvsim::module_file(m);
  EXPECT_EQ(file.size(), m.size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), "5.03.07-d2");
  EXPECT_TRUE(std::equal(t.begin(), t.end(), file.begin() + static_cast<std::ptrdiff_t>(m.table_at)));
}

TEST(HostFiles, BindingMasksPutTheHighestLunFirst) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> preferred, disabled;
    std::string items;  // after the node and port items, before control
  };
  const std::string item = "scsi-zva0-tgt-3-di-0-";
  // A mask is 32 bytes, highest LUN first, so LUN n sits in its block at byte 31 - (n % 256) / 8,
  // bit n % 8. LUN 300 is number 44 in the block from 256: byte 26, bit 4, hence 26 zero bytes, 10
  // and five more zero bytes. LUN 4095 is the top bit of the block from 3840. The first block's
  // items are spelled preferred and lun-disabled; later ones are lun_preferred- and lun_disabled-,
  // with an underscore and the block's first LUN.
  const Case cases[] = {
      {"LUN 0 is the last byte's low bit", {0}, {}, item + "preferred=" + zeros(31) + "01\\;"},
      {"LUN 4095 is the top bit of the last block", {4095}, {}, item + "lun_preferred-3840=80" + zeros(31) + "\\;"},
      {"LUN 9 in the second byte from the end", {}, {9}, item + "lun-disabled=" + zeros(30) + "0200\\;"},
      {"LUN 300 in the second block; no disabled item", {300}, {}, item + "lun_preferred-256=" + zeros(26) + "1000" + zeros(4) + "\\;"},
      {"nothing preferred or disabled", {}, {}, ""},
  };
  for (const Case& c : cases) {
    // Unset fields show in the text too: node and port come out as eight zero bytes, device and
    // control as 0, and without a port ID there is no pid item.
    zvsim::BoundTarget t;
    t.target = 3;
    t.preferred = c.preferred;
    t.disabled = c.disabled;
    const std::string text = zvsim::binding_text({{0, {}, {t}}});
    const std::string head = "scsi-zva0-adapter-port=" + zeros(8) + "\\;" + item + "node=" + zeros(8) + "\\;" + item +
                             "port=" + zeros(8) + "\\;";
    EXPECT_EQ(text, head + c.items + item + "control=00\\;") << c.what;
  }
}

TEST(HostFiles, GzipDumpsHoldTheirBytes) {
  const std::string check = "123456789";
  // 0xCBF43926 is the standard check value of gzip's CRC-32 for the digits 1 to 9.
  EXPECT_EQ(zvsim::crc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0xCBF43926u);
  // More than one stored block, and none at all.
  zvtest::TempDir dir("gz");
  // A stored block holds at most 65535 bytes, so 70000 bytes take two, of 65535 and 4465.
  for (std::size_t n : {std::size_t{0}, std::size_t{70000}}) {
    std::vector<std::uint8_t> data(n);
    // i * 7 alone repeats every 256 bytes; adding i / 256 makes each run differ (byte 0 is 0, byte
    // 256 is 1), so blocks lost or swapped would change the output.
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    const std::vector<std::uint8_t> gz = zvsim::gzip_stored(data);
    zvtest::write_file(dir.file("d.gz"), std::string(gz.begin(), gz.end()));
    std::string out;
    EXPECT_EQ(zv::run_command({"gzip", "-dc", dir.file("d.gz")}, &out), 0) << n;
    EXPECT_EQ(out, std::string(data.begin(), data.end())) << n;
  }
}

TEST(HostFiles, BadFilesAreRefusedNamingTheField) {
  struct Case {
    Json files;
    // Null leaves the identity key out, and the release is then 2.1.0, as the module path in one
    // message shows.
    Json identity;
    std::string message;  // what follows "h.json: "
  };
  auto text_at = [](const std::string& path) { return Json{{"text", {{{"path", path}}}}}; };
  // Limits behind some cases: "abcd" and its NUL need 5 bytes, one more than the room of 4; "v1"
  // and its NUL fill bytes 0 to 2, so a table at 1 overlaps them; a 16-letter entry name leaves no
  // byte for a NUL in its field. When driver_conf and text claim one path, the text entry is
  // blamed and the other named as owner.
  const Case cases[] = {
      {text_at("etc/x"), nullptr, "files.text[0].path: \"etc/x\": expected a system path"},
      {text_at("/etc/../../outside"), nullptr, "files.text[0].path: \"/etc/../../outside\": a \".\" or \"..\" part"},
      {text_at("/etc/./x"), nullptr, "files.text[0].path: \"/etc/./x\": a \".\" or \"..\" part"},
      {text_at("/etc//x"), nullptr, "files.text[0].path: \"/etc//x\": an empty part"},
      {text_at("/etc/"), nullptr, "files.text[0].path: \"/etc/\": an empty part"},
      {text_at("/etc/a\nb"), nullptr, "files.text[0].path: \"/etc/a\nb\": a control character"},
      {text_at("/etc/hba.conf"), nullptr, "files.text[0].path: \"/etc/hba.conf\": /etc/hba.conf is not laid"},
      {text_at("/var/tmp/zvsim/flash/SN.bin"), nullptr, "files.text[0].path: \"/var/tmp/zvsim/flash/SN.bin\": /var/tmp/zvsim is"},
      {{{"text", {{{"path", "/etc/zva2xxx.conf"}}}}, {"driver_conf", {{{"module", "zva2xxx"}, {"text", ""}}}}},
       nullptr, "files.text[0].path: \"/etc/zva2xxx.conf\" is laid already by files.driver_conf[0].module"},
      {{{"driver_conf", {{{"module", "../passwd"}, {"text", ""}}}}}, nullptr, "files.driver_conf[0].module: use letters"},
      {{{"driver_conf", {{{"module", "zva2xxx"}}}}}, nullptr, "files.driver_conf[0]: give \"text\" or a binding"},
      {{{"driver_modules", {{{"module", "zva2xxx"}, {"file", "../../../etc/passwd"}}}}}, nullptr,
       "files.driver_modules[0].file: \"/lib/modules/2.1.0/../../../etc/passwd\": a \".\" or \"..\" part"},
      {{{"driver_modules", {{{"module", "zva2xxx"}, {"file", "/etc/passwd"}}}}}, nullptr,
       "files.driver_modules[0].file: expected a path under /lib/modules/<release>/"},
      {{{"driver_modules", {{{"module", "zva2xxx"}}}}}, {{"release", "../x"}},
       "files.driver_modules[0].module: the host's release \"../x\" cannot name a folder"},
      {{{"driver_modules", {{{"module", "zva2xxx"}, {"table", {{"options", "abcd"}, {"room", 4}}}}}}}, nullptr,
       "files.driver_modules[0].table.room: smaller than the options text and its NUL (5)"},
      {{{"driver_modules", {{{"module", "zva2xxx"}, {"strings", {"v1"}}, {"table", {{"at", 1}}}}}}}, nullptr,
       "files.driver_modules[0].table.at: inside the module's strings"},
      {{{"driver_modules", {{{"module", "zva2xxx"}, {"table", {{"entries", {{{"name", "SIXTEEN_CHARS_XX"}}}}}}}}}},
       nullptr, "files.driver_modules[0].table.entries[0].name: longer than 15 characters"},
      {{{"udev_scripts", {{{"name", "a/b.sh"}}}}}, nullptr, "files.udev_scripts[0].name: use letters"},
      {{{"dumps", {{{"host", 10001}}}}}, nullptr, "files.dumps[0].host: a host number is 0 to 10000"},
      {{{"dumps", {{{"host", 1}, {"stamp", "../x"}}}}}, nullptr, "files.dumps[0].stamp: use letters"},
      {{{"release", {{"form", "other"}, {"line", "x"}}}}, nullptr, "files.release.form: expected \"redhat\" or \"suse\""},
      {{{"driver_conf", {{{"module", "zva2xxx"}, {"binding", {{{"slot", 32}, {"adapter_port", kPort}}}}}}}}, nullptr,
       "files.driver_conf[0].binding[0].slot: an adapter slot is 0 to 31"},
      {{{"driver_conf",
         {{{"module", "zva2xxx"},
           {"binding", {{{"adapter_port", kPort}, {"targets", {{{"target", 0}, {"port", kTargetPort}, {"preferred", {4096}}}}}}}}}}}},
       nullptr, "files.driver_conf[0].binding[0].targets[0].preferred: a LUN is 0 to 4095"},
      {{{"module_options", {{{"path", "/etc/modules.conf"}, {"lines", {"a\nb"}}}}}}, nullptr,
       "files.module_options[0].lines: line 0 holds a line end or a NUL"},
      {{{"module_options", {{{"path", "/etc/modules.conf"}, {"lines", {{{"module", "zva2xxx"}, {"opts", ""}}}}}}}},
       nullptr, "files.module_options[0].lines[0].opts: unknown field"},
      {{{"bogus", 1}}, nullptr, "files.bogus: unknown field"},
  };
  for (const Case& c : cases) {
    // A missing adapters list is an error of its own, so an empty one is given to leave the case's
    // fault alone.
    Json d = {{"adapters", Json::array()}, {"files", c.files}};
    if (!c.identity.is_null()) d["identity"] = c.identity;
    try {
      zvsim::parse_host(d.dump(), "h.json", "");
      ADD_FAILURE() << "accepted: " << c.files.dump();
    } catch (const zvsim::DescriptionError& e) {
      // A prefix test, so an expected message may stop early, as "use letters" does, and the rest
      // is not checked.
      EXPECT_EQ(std::string(e.what()).rfind("h.json: " + c.message, 0), 0u) << e.what();
    }
  }
}

// A link in the tree, put there by a test or by the system under test, must
// not carry a write outside the root.
TEST(HostFiles, LayingFollowsNoLink) {
  Tree t;
  zvtest::make_dirs(t.root);
  zvtest::make_dirs(t.outer.file("elsewhere"));
  ASSERT_EQ(::symlink(t.outer.file("elsewhere").c_str(), (t.root + "/etc").c_str()), 0);
  ASSERT_EQ(::symlink(t.outer.file("elsewhere").c_str(), (t.root + "/tmp").c_str()), 0);
  struct stat before{};
  // Taken before laying, because setting /tmp to 01777 through the link would change this folder's
  // mode, which the emptiness check cannot see.
  ASSERT_EQ(::stat(t.outer.file("elsewhere").c_str(), &before), 0);
  HostDescription d;
  d.set("files", {{"text", {{{"path", "/etc/modules.conf"}, {"text", "x\n"}}}}});
  d.write(t.description);
  zvsim::Host h = zvsim::load_host_file(t.description);
  try {
    zvsim::lay_host_files(h);
    ADD_FAILURE() << "laid through a link";
  } catch (const zvsim::StateError& e) {
    EXPECT_NE(std::string(e.what()).find(t.root + "/etc: cannot open the folder"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_empty(t.outer.file("elsewhere")));
  struct stat after{};
  ASSERT_EQ(::stat(t.outer.file("elsewhere").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << "a link at the temporary folder's name is left as it is";

  // A link at the file's own name is replaced, its target left alone.
  std::filesystem::remove(t.root + "/etc");
  zvtest::make_dirs(t.root + "/etc");
  zvtest::write_file(t.outer.file("target"), "keep\n");
  ASSERT_EQ(::symlink(t.outer.file("target").c_str(), (t.root + "/etc/modules.conf").c_str()), 0);
  // The same host is laid again after the refusal, so a failed attempt must not count as laid. The
  // link at /tmp is still there and does not stop the laying.
  zvsim::lay_host_files(h);
  EXPECT_FALSE(std::filesystem::is_symlink(t.root + "/etc/modules.conf"));
  EXPECT_EQ(zvtest::read_file(t.root + "/etc/modules.conf"), "x\n");
  EXPECT_EQ(zvtest::read_file(t.outer.file("target")), "keep\n");
}

// Laid once per state directory: a second process keeps what the system
// wrote meanwhile; a changed description replaces what the previous laid.
TEST(HostFiles, LaidOncePerStateAndReplacedWithTheDescription) {
  Tree t;
  HostDescription d;
  d.set("files", {{"text", {{{"path", "/etc/modules.conf"}, {"text", "one\n"}},
                            {{"path", "/etc/modprobe.conf"}, {"text", "two\n"}}}}});
  d.write(t.description);
  const zvsim::Host first = zvsim::load_host_file(t.description);
  zvsim::lay_host_files(first);
  zvtest::write_file(t.root + "/etc/modules.conf", "changed by the system\n");
  // State, root and description are the same, so this call must write nothing; laying again would
  // bring back "one".
  zvsim::lay_host_files(first);
  EXPECT_EQ(zvtest::read_file(t.root + "/etc/modules.conf"), "changed by the system\n");

  d.set("files", {{"text", {{{"path", "/etc/modules.conf"}, {"text", "three\n"}}}}});
  d.write(t.description);
  zvsim::lay_host_files(zvsim::load_host_file(t.description));
  EXPECT_EQ(zvtest::read_file(t.root + "/etc/modules.conf"), "three\n");
  EXPECT_FALSE(std::filesystem::exists(t.root + "/etc/modprobe.conf")) << "no longer described";

  // Another system root is laid again.
  ScopedEnv other_root("ZV_SYSROOT", t.outer.file("root2"));
  // State and description are unchanged and only the root differs, so what counts as laid has to
  // depend on the root too.
  zvsim::lay_host_files(zvsim::load_host_file(t.description));
  EXPECT_EQ(zvtest::read_file(t.outer.file("root2") + "/etc/modules.conf"), "three\n");
}

TEST(HostFiles, NothingIsLaidWithoutASystemRoot) {
  Tree t;
  ScopedEnv no_root("ZV_SYSROOT", std::nullopt);
  HostDescription d;
  // Without a root this path would mean the machine's real /etc, so the name must be one that does
  // not exist there, or the check below fails for another reason.
  d.set("files", {{"text", {{{"path", "/etc/zv-never-laid.conf"}, {"text", "x\n"}}}}});
  d.write(t.description);
  zvsim::lay_host_files(zvsim::load_host_file(t.description));
  EXPECT_FALSE(std::filesystem::exists("/etc/zv-never-laid.conf"));
  EXPECT_FALSE(std::filesystem::exists(t.state + "/host_files")) << "nothing recorded as laid";
}

}  // namespace

namespace {

// The described host's uptime reaches a command the system runs in another
// process: the simulator publishes it with the identity.
TEST(HostIdentity, TheSimulatedUptimeCommandAnswersFromTheDescription) {
  zvtest::TempDir dir("uptime");
  ScopedEnv state("ZV_SIM_STATE", dir.file("state"));
  ScopedEnv commands("ZV_SIM_COMMANDS", SIM_COMMANDS_DIR);
  HostDescription d;
  // 266640 seconds are 3 days (259200) and 7440 more, which is 2 hours and 4 minutes.
  d.set("identity", {{"uptime", 266640}});
  ScopedHost host(d, dir.file("h.json"));
  zvsim::current_host();
  std::string out;
  ASSERT_EQ(zv::run_command({"uptime"}, &out), 0);
  EXPECT_NE(out.find(" up 3 days,  2:04, "), std::string::npos) << out;
}

}  // namespace
