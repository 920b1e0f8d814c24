// The command line's built-in routine tables end to end: each command line
// runs the library's entry as the outside program does, in a child forked
// from the test, on a simulated host of the test's own (a 25xx board with
// one port and a composed flash), and the test reads back from the simulator
// what the command changed. Every command also runs with "-x" and "-x2",
// whose output must be one well-formed document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "text_words.h"
#include "built.h"
#include "library_child.h"
#include "save_targets.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "xml_check.h"
#include "zv/paths.h"
#include "zvsim/composer.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/images.h"
#include "zvsim/images_nvram.h"
#include "zvsim/log.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

using ::testing::HasSubstr;

namespace {

namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kWwpn = "21:00:02:5a:1e:31:00:00";
constexpr std::uint16_t kSubsystem = 0x0141;
constexpr std::uint64_t kHostNo = 2;
constexpr const char* kFormats[] = {"-x", "-x2"};

// Every optional row of the menu control file switched on.
constexpr const char* kEveryRowOn =
    "ENABLE_GENERAL_INFO=1\nENABLE_HBA_INFORMATION=1\nENABLE_HBA_PARAMETERS=1\nENABLE_TARGET_LIST=1\n"
    "ENABLE_DRIVER_SETTINGS=1\nENABLE_UTILITIES=1\nENABLE_DIAGNOSTICS=1\nENABLE_STATISTICS=1\nENABLE_USAGE=1\n";

using zvtest::count;
using zvtest::joined;

// A template that lays out the whole 512-byte NVRAM byte by byte, with the
// identifier, the subsystem IDs and the checksum where the port's image
// keeps them.
std::string nvram_template() {
  std::string t = "; NVRAM of the test board\r\n\r\nIdentifier [\"4\"] = \"KXC \"\r\n";
  for (int i = 4; i < 512;) {
    char line[128];
    if (i == 0x1F8) {
      std::snprintf(line, sizeof line, "PCI subsystem vendor ID [0-65535] = %u", 0x1E5Au);
      i += 2;
    } else if (i == 0x1FA) {
      std::snprintf(line, sizeof line, "PCI subsystem device ID [0-65535] = %u", kSubsystem);
      i += 2;
    } else if (i == 0x1FC) {
      std::snprintf(line, sizeof line, "NVRAM checksum low word [0-65535] = 0\r\nNVRAM checksum high word [0-65535] = 0");
      i += 4;
    } else {
      std::snprintf(line, sizeof line, "Parameter byte 0x%03x [0-255] = 0", i);
      ++i;
    }
    t += std::string(line) + "\r\n";
  }
  return t;
}

class BuiltinTables : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::remove_fc_semaphores_at_exit();
    fx::Adapter board("ZVW25A0001", "ZV2562");
    board.device(0x2532).subsystem(kSubsystem).pci("0000:31:00").set("profile", "25xx");
    board.add(fx::Function::fc("w0", "20:00:02:5a:1e:31:00:00", kWwpn)
                  .port("port_id", 0x010400)
                  .port("speed", 0x08)
                  .port("supported_speed", 0x08));
    fx::HostDescription host;
    host.add(board).fc_port("w0", kHostNo);
    host_.emplace(host, dir_.file("host.json"));

    // The installation, as an installed system has it: the engine's log off
    // the console, every menu row on, the board enabled, the NVRAM template
    // of its subsystem.
    install("tfcli.properties", "node.app.core.messages.disable=1\n");
    install("menu.properties", kEveryRowOn);
    char row[64];
    std::snprintf(row, sizeof row, "0x%04X,0x1E5A,KXC,Board,TRUE\n", kSubsystem);
    install("adapters_adapter_provider.properties", row);
    char templ[64];
    std::snprintf(templ, sizeof templ, "nvramdefs/x%04x/nvram25.dat", kSubsystem);
    install(templ, nvram_template());
  }

  static void install(const std::string& name, const std::string& content) {
    const std::string path = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI") + "/" + name;
    zvtest::make_dirs(path.substr(0, path.rfind('/')));
    zvtest::write_file(path, content);
  }

  // One command line; its output into out (replaced).
  static int cli(const std::vector<std::string>& words, std::string* out) {
    out->clear();
    return zvtest::run_library_entry(ZVKAVICLI, ZVFCCLI, words, out);
  }
  // The command line in both XML formats: each prints one well-formed
  // document with the status of its result; the documents, -x2 last.
  static std::string as_documents(const std::vector<std::string>& words, int result) {
    std::string out;
    for (const char* format : kFormats) {
      std::vector<std::string> with = words;
      with.push_back(format);
      const std::string name = joined(with);
      EXPECT_EQ(cli(with, &out), result) << name << "\n" << out;
      EXPECT_EQ(zvtest::xml_error(out), "") << name << "\n" << out;
      EXPECT_EQ(count(out, "<?xml"), 1) << name << "\n" << out;
      EXPECT_THAT(out, HasSubstr(result == 0 ? "<Status> 0 </Status>" : "<Status> 1 </Status>")) << name;
    }
    return out;
  }

  static Bytes nvram() { return zvsim::read_memory(kHostNo, zvsim::Memory::nvram); }
  static int data_rate() {
    const std::optional<fx::NvramImage> image = fx::NvramImage::parse(nvram());
    return image ? image->data_rate : -1;
  }
  static const zvsim::Adapter& board() { return zvsim::current_host()->adapters.at(0); }
  static Bytes flash() { return zvsim::flash_image(board()); }
  // What a flash save of the board holds: the image part of its flash.
  static std::string image_part(const Bytes& flash) { return std::string(flash.begin(), flash.begin() + 0x100000); }
  static zvsim::FlashLayoutRegion region(std::uint8_t code) {
    const std::optional<zvsim::FlashLayout> layout = zvsim::family_layout(zvsim::Family::fc25xx, 0x2532);
    EXPECT_TRUE(layout.has_value());
    if (layout)
      for (const zvsim::FlashLayoutRegion& r : layout->regions)
        if (r.code == code) return r;
    ADD_FAILURE() << "no region " << int{code};
    return {};
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

  zvtest::TempDir dir_{"builtin-tables"};
  fx::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::optional<fx::ScopedHost> host_;
};

// -n with a value, a refused value and "default": the port's NVRAM holds the
// data rate, -c shows it, a refusal writes nothing, the default restores it.
TEST_F(BuiltinTables, NvramParameters) {
  std::string out;
  ASSERT_EQ(data_rate(), 2) << "the composed NVRAM asks for the automatic rate";
  EXPECT_EQ(cli({"-n", "0", "DR", "4"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA Parameters update complete. Changes have been saved to HBA instance 0"));
  EXPECT_EQ(data_rate(), 4);
  EXPECT_EQ(cli({"-c", "0"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Data Rate                      : 8 Gbps\n"));
  EXPECT_THAT(as_documents({"-c", "0"}, 0), HasSubstr("DataRate=\"4\""));

  // 32 Gb/s is beyond this board: refused, nothing written.
  const Bytes before = nvram();
  EXPECT_EQ(cli({"-n", "0", "DR", "6"}, &out), 60) << out;
  EXPECT_THAT(out, HasSubstr("Invalid HBA parameter setting for HBA instance 0 (DataRate=6)!"));
  EXPECT_THAT(as_documents({"-n", "0", "DR", "6"}, 60), HasSubstr("(DataRate=6)!"));
  EXPECT_EQ(nvram(), before);

  EXPECT_EQ(cli({"-n", "0", "default"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA Parameters Restore Defaults Complete."));
  EXPECT_EQ(data_rate(), 2);
  EXPECT_EQ(cli({"-c", "0"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Data Rate                      : Auto\n"));

  as_documents({"-n", "0", "DR", "3"}, 0);
  EXPECT_EQ(data_rate(), 3);
  as_documents({"-n", "0", "default"}, 0);
  EXPECT_EQ(data_rate(), 2);
}

// An alias is shown from the alias file that holds it; with no alias file
// on the host the port has no alias, and says so rather than showing an
// empty one.
TEST_F(BuiltinTables, AliasesShownWithAndWithoutAnAliasFile) {
  std::filesystem::remove(zv::sys_path("/etc/agent.properties"));
  std::filesystem::remove(zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI") + "/agent.properties");
  std::string out;
  EXPECT_EQ(cli({"-ha", "0", "view"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA 21-00-02-5A-1E-31-00-00 does not have an alias.")) << out;
  EXPECT_EQ(cli({"-pa", "0", "view"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA 21-00-02-5A-1E-31-00-00 does not have a port alias.")) << out;

  zvtest::make_dirs(zv::sys_path("/etc"));
  EXPECT_EQ(cli({"-pa", "0", "Rack7"}, &out), 0) << out;
  EXPECT_EQ(cli({"-pa", "0", "view"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA port alias 21-00-02-5A-1E-31-00-00 is Rack7")) << out;
  std::filesystem::remove(zv::sys_path("/etc/agent.properties"));
  std::filesystem::remove(zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI") + "/agent.properties");
}

// -r save writes the port's NVRAM to a file that -r loads back: the NVRAM
// then holds what it held when it was saved, and a second save is the same
// file.
TEST_F(BuiltinTables, NvramFileSavedAndLoadedBack) {
  std::string out;
  const Bytes saved_nvram = nvram();
  const std::string saved = file("nvram.dat");
  EXPECT_EQ(cli({"-r", "0", "save", saved}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA Parameters saved successfully (HBA instance 0 - " + saved + ")."));
  EXPECT_THAT(zvtest::read_file(saved), HasSubstr("Identifier [\"4\"] = \"KXC \""));

  ASSERT_EQ(cli({"-n", "0", "DR", "4"}, &out), 0) << out;
  ASSERT_NE(nvram(), saved_nvram);
  EXPECT_EQ(cli({"-r", "0", saved}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA Parameters update complete."));
  EXPECT_EQ(nvram(), saved_nvram);
  const std::string again = file("again.dat");
  EXPECT_EQ(cli({"-r", "0", "save", again}, &out), 0) << out;
  EXPECT_EQ(zvtest::read_file(again), zvtest::read_file(saved));

  ASSERT_EQ(cli({"-n", "0", "DR", "4"}, &out), 0) << out;
  as_documents({"-r", "0", saved}, 0);
  EXPECT_EQ(nvram(), saved_nvram);
  as_documents({"-r", "0", "save", file("doc.dat")}, 0);
  EXPECT_EQ(zvtest::read_file(file("doc.dat")), zvtest::read_file(saved));
  // A file that is not there: refused, the NVRAM stays.
  EXPECT_NE(cli({"-r", "0", file("none.dat")}, &out), 0) << out;
  as_documents({"-r", "0", file("none.dat")}, 1);
  EXPECT_EQ(nvram(), saved_nvram);
}

// A save names its file in the folder the user named, however that folder is
// called: a '.' in the folder's name starts no extension, and the user's file
// beside the folder keeps its bytes.
TEST_F(BuiltinTables, ASaveStaysInTheFolderItNames) {
  zvtest::make_dirs(file("w/my.dir"));
  zvtest::write_file(file("w/my.dat"), "the user's file");
  std::string out;
  EXPECT_EQ(cli({"-r", "0", "save", file("w/my.dir/nvram")}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA Parameters saved successfully (HBA instance 0 - " + file("w/my.dir/nvram.dat") + ")."));
  EXPECT_THAT(zvtest::read_file(file("w/my.dir/nvram.dat")), HasSubstr("Identifier [\"4\"] = \"KXC \""));
  EXPECT_EQ(zvtest::read_file(file("w/my.dat")), "the user's file");
}

// -r with a template that differs from the port's NVRAM where the port keeps
// its own values (its names, boot settings): those are carried over into the
// written image, and the checksum word is the one of the bytes written, not
// of the template as built.
TEST_F(BuiltinTables, NvramTemplateRestoreKeepsPortNamesAndChecksum) {
  std::string out;
  const std::optional<fx::NvramImage> before = fx::NvramImage::parse(nvram());
  ASSERT_TRUE(before.has_value());
  ASSERT_NE(before->port_name, (std::array<std::uint8_t, 8>{})) << "the board's NVRAM names its port";
  const std::string templ = file("zeros.dat");
  zvtest::write_file(templ, nvram_template());
  for (const bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "as a document" : "as text");
    ASSERT_EQ(cli({"-n", "0", "DR", "4"}, &out), 0) << out;
    if (xml)
      as_documents({"-r", "0", templ}, 0);
    else
      EXPECT_EQ(cli({"-r", "0", templ}, &out), 0) << out;
    const std::optional<fx::NvramImage> after = fx::NvramImage::parse(nvram());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->checksum, std::nullopt) << "the NVRAM's words must sum to 0";
    EXPECT_EQ(after->port_name, before->port_name);
    EXPECT_EQ(after->data_rate, 0) << "the template's value, not the one set before";
  }
}

// Every command that saves what the adapter holds into a file the user
// names, run against what may stand at that name: a link planted there, a
// folder that does not exist or may not be written, a disk that fills
// part-way over the file of an earlier save. Each such run ends with an exit
// code other than 0 and a message, the link's target and the earlier file
// keep their bytes, and no half-written file is left beside them; over an
// earlier file the save itself replaces it whole.
TEST_F(BuiltinTables, SavesIntoAFileHarmNothingAtTheirPath) {
  struct Save {
    const char* name;
    std::vector<std::string> words;  // the path follows them
    const char* extension;           // what the save gives its file
    rlim_t limit;                    // below what the save writes
  };
  const Save saves[] = {
      {"NVRAM", {"-r", "0", "save"}, ".dat", 4096},
      {"flash", {"-b", "0", "save"}, ".bin", 0x40000},
      {"flash region", {"-zmfgoem", "0", "--rfd", "0x07"}, ".bin", 4096},
  };
  const bool root = geteuid() == 0;
  for (const Save& save : saves) {
    SCOPED_TRACE(save.name);
    const std::string dir = file(save.name);
    zvtest::make_dirs(dir);
    const zvtest::SaveTargets files(dir, save.extension);
    const auto run = [&](const std::string& path, std::string* out) {
      std::vector<std::string> words = save.words;
      words.push_back(path);
      return cli(words, out);
    };
    std::string out;
    {
      SCOPED_TRACE("a link planted at the name");
      EXPECT_NE(run(files.linked, &out), 0) << out;
      EXPECT_THAT(out, HasSubstr(files.linked));
    }
    {
      SCOPED_TRACE("a folder that does not exist");
      EXPECT_NE(run(dir + "/none/x" + save.extension, &out), 0) << out;
      EXPECT_FALSE(std::filesystem::exists(dir + "/none"));
    }
    if (!root) {
      SCOPED_TRACE("a folder that may not be written");
      const std::string locked = dir + "/locked";
      zvtest::make_dirs(locked);
      ASSERT_EQ(chmod(locked.c_str(), 0500), 0);
      EXPECT_NE(run(locked + "/x" + save.extension, &out), 0) << out;
      EXPECT_TRUE(std::filesystem::is_empty(locked));
    }
    {
      SCOPED_TRACE("a disk that fills over an earlier save");
      // The simulator's log grows too: from empty it stays below the limit.
      zvsim::DriverLog::clear();
      const int rc = zvtest::with_file_size_limit(save.limit, [&] { return run(files.earlier, &out); });
      EXPECT_NE(rc, 0);
    }
    files.expect_untouched();
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, root ? 3 : 4) << "no temporary file left behind";
    {
      SCOPED_TRACE("an earlier save replaced whole");
      EXPECT_EQ(run(files.earlier, &out), 0) << out;
      EXPECT_NE(zvtest::read_file(files.earlier), "an earlier save");
    }
    files.remove();
  }
}

// The commands that take a file the user names refuse a FIFO or a folder at
// that name at once: nothing waits for a writer, nothing reaches the adapter.
TEST_F(BuiltinTables, LoadsFromAFileRefuseAFifoOrAFolder) {
  const std::string fifo = file("image.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = file("image.dir");
  zvtest::make_dirs(folder);
  const Bytes nvram_before = nvram();
  const Bytes flash_before = flash();
  const std::vector<std::string> loads[] = {{"-b", "0"}, {"-r", "0"}};
  for (const std::vector<std::string>& load : loads) {
    for (const std::string& path : {fifo, folder}) {
      SCOPED_TRACE(joined(load) + path);
      std::vector<std::string> words = load;
      words.push_back(path);
      std::string out;
      EXPECT_NE(cli(words, &out), 0) << out;
    }
  }
  EXPECT_EQ(nvram(), nvram_before);
  EXPECT_EQ(flash(), flash_before);
}

// -b save writes the flash as the simulator holds it; -b with an image the
// flash composer made with newer versions writes them, and -mbiv reads the
// new version back from the adapter.
TEST_F(BuiltinTables, FlashImageSavedAndUpdated) {
  std::string out;
  const std::string saved = file("flash.bin");
  EXPECT_EQ(cli({"-b", "0", "save", saved}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Flash File saved successfully (HBA instance 0 - " + saved + ")."));
  const std::string bytes = zvtest::read_file(saved);
  EXPECT_EQ(bytes, image_part(flash()));
  as_documents({"-b", "0", "save", file("doc.bin")}, 0);
  EXPECT_EQ(zvtest::read_file(file("doc.bin")), bytes);

  // The same board with newer boot code and firmware, composed.
  zvsim::Adapter newer = board();
  ASSERT_TRUE(newer.profile.has_value());
  newer.profile->versions.bios = {3, 70, 0, 0};
  newer.profile->versions.firmware = {8, 9, 1, 0};
  newer.profile->versions.multiboot = {8, 9, 1, 0};
  const Bytes composed = zvsim::compose_flash(newer);
  const std::string image = file("newer.bin");
  zvtest::write_file(image, image_part(composed));
  EXPECT_EQ(cli({"-b", "0", image}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Flash update complete."));
  // The regions hold the new boot code and firmware.
  const Bytes after = flash();
  const zvsim::FlashLayoutRegion boot = region(0x07);
  const auto chain = fx::parse_rom_chain(std::span(after).subspan(boot.start, boot.size));
  ASSERT_TRUE(chain.has_value());
  EXPECT_EQ(chain->front().code_type, fx::kCodeBios);
  EXPECT_EQ(chain->front().revision, 0x0346) << "BIOS 3.70";
  const zvsim::FlashLayoutRegion firmware = region(0x01);
  const auto risc = fx::RiscFirmware::parse(std::span(after).subspan(firmware.start, firmware.size));
  ASSERT_TRUE(risc.has_value());
  EXPECT_EQ(std::vector<std::uint32_t>({risc->major, risc->minor, risc->subminor}),
            std::vector<std::uint32_t>({8, 9, 1}));
  // The adapter names the image's version from now on (its driver reports
  // the new versions once the adapter starts again); a save reads the new
  // flash.
  EXPECT_EQ(cli({"-mbiv", "0"}, &out), 0) << out;
  EXPECT_EQ(out, "8.09.01\n");
  EXPECT_EQ(cli({"-b", "0", "save", saved}, &out), 0) << out;
  EXPECT_EQ(zvtest::read_file(saved), image_part(after));
  as_documents({"-b", "0", image}, 0);
  EXPECT_THAT(as_documents({"-mbiv", "0"}, 0), HasSubstr("8.09.01"));
}

// The manufacturing save of a flash region names the region on the command
// line and writes its bytes.
TEST_F(BuiltinTables, ManufacturingRegionSave) {
  std::string out;
  const std::string saved = file("boot.bin");
  EXPECT_EQ(cli({"-zmfgoem", "0", "--rfd", "0x07", saved}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Command completed successfully."));
  const zvsim::FlashLayoutRegion boot = region(0x07);
  const Bytes whole = flash();
  EXPECT_EQ(zvtest::read_file(saved), std::string(whole.begin() + boot.start, whole.begin() + boot.start + boot.size));
  as_documents({"-zmfgoem", "0", "--rfd", "0x07", file("doc.bin")}, 0);
  EXPECT_EQ(zvtest::read_file(file("doc.bin")), zvtest::read_file(saved));
  // A region the board's flash does not have.
  EXPECT_NE(cli({"-zmfgoem", "0", "--rfd", "0x3C", file("none.bin")}, &out), 0) << out;
}

// The demo host as an installed system has it, a fresh process for each
// command line: the ports of its converged boards show the ENode MAC their
// NVRAM keeps, which manufacturing took from the board configuration's MAC
// table (slot 2 for a board's first FCoE port, slot 3 for the second).
class DemoHostTables : public BuiltinTables {
 protected:
  void SetUp() override {
    install("tfcli.properties", "node.app.core.messages.disable=1\n");
    // The first setting of the menu control is its header.
    install("menu.properties", "MENU_FILE=1\nENABLE_HBA_INFORMATION=1\n");
    install("adapters_adapter_provider.properties",
            "0x0301,0x1E5A,KXC8021,ZV8262,TRUE\n0x0901,0x1E5A,KXC8031,ZV8362,TRUE\n");
  }
  // The ENode MAC of a port by its board's MAC table, as the report prints it.
  static std::string board_mac(const std::string& serial, int parity) {
    for (const zvsim::Adapter& a : zvsim::current_host()->adapters) {
      if (a.serial != serial) continue;
      const std::uint16_t device = a.functions.front().device_id;
      const bool k7x = device >= 0x8020 && device <= 0x8023;
      const std::optional<zvsim::FlashLayout> layout = zvsim::family_layout(zvsim::Family::converged, device);
      if (!layout) break;
      const Bytes flash = zvsim::flash_image(a);
      for (const zvsim::FlashLayoutRegion& r : layout->regions) {
        if (r.code != 0x71) continue;
        const auto config = fx::BoardConfig::parse(std::span(flash).subspan(r.start, r.size), k7x);
        if (!config) break;
        const auto& m = config->macs[static_cast<std::size_t>(2 + parity)];
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
        return text;
      }
    }
    ADD_FAILURE() << "no board configuration of " << serial;
    return "";
  }

  // The bundled demo host, whatever the environment names.
  fx::ScopedEnv demo_{"ZV_SIM_HOST", std::nullopt};
};

TEST_F(DemoHostTables, ConvergedPortsShowTheirEnodeMac) {
  const struct {
    const char* instance;
    const char* port;
    const char* serial;
    int parity;
    bool text;  // the text report names the ENode MAC of the K7X ports
  } ports[] = {{"5", "21-00-02-5A-1E-C3-00-02", "ZV82C30003", 0, true},
               {"6", "21-00-02-5A-1E-C3-00-03", "ZV82C30003", 1, true},
               {"10", "21-00-02-5A-1E-C9-00-02", "ZV83J90009", 0, false},
               {"11", "21-00-02-5A-1E-C9-00-03", "ZV83J90009", 1, false}};
  std::vector<std::string> seen;
  for (const auto& p : ports) {
    SCOPED_TRACE(p.port);
    const std::string mac = board_mac(p.serial, p.parity);
    ASSERT_EQ(mac.size(), 17u);
    EXPECT_NE(mac, "00:00:00:00:00:00");
    seen.push_back(mac);
    std::string out;
    ASSERT_EQ(cli({"-x2", "-i", p.instance}, &out), 0) << out;
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_THAT(out, HasSubstr(std::string("MACAddress=\"") + mac + "\"")) << out;
    ASSERT_EQ(cli({"-i", p.instance}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr(std::string("Port Name                      : ") + p.port + "\n")) << out;
    if (p.text) EXPECT_THAT(out, HasSubstr("ENode MAC Address              : " + mac + "\n")) << out;
  }
  // Each port its own address.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

}  // namespace
