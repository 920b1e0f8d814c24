// The flash composer: per family, the layout table lists the regions the
// system looks up, each region reads back with the image readers, NVRAM and
// VPD are the flash's regions, and a reset makes the driver report what the
// flash holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zvsim/composer.h"
#include "zvsim/driver.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/images.h"
#include "zvsim/images_nvram.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

namespace {

using namespace zvsim::fixtures;
using zvsim::Family;

// Composes the flash of described adapters and reads it back with the image parsers, so that what
// one side writes the other must understand. describe() turns a Profile into a loaded host; tests
// then look regions up by code with region() and cut them out with slice(), whose range must lie
// inside the image. Flash and NVRAM writes persist, so later flash_image() and callback calls see
// them. The call() helper fetches raw driver records, whose fields are read at fixed offsets to
// compare what is running with what the flash holds.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
  return {b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

// Searches the adapter's own layout table, not the table inside the image, and returns a pointer
// into it that is good only while the host lives. Null means the board has no such region; some
// checks use that to skip an optional region, others expect it.
const zvsim::FlashLayoutRegion* region(const zvsim::Adapter& a, std::uint8_t code) {
  for (const zvsim::FlashLayoutRegion& r : a.flash_layout->regions)
    if (r.code == code) return &r;
  return nullptr;
}

struct Profile {
  const char* family;
  std::uint16_t device;
  // 0 means the family has no Fibre Channel functions; describe() then adds two of another kind.
  int fc_functions;
  std::vector<std::uint8_t> codes;  // what the family's readers look up
};

// Order matters: several tests take kProfiles[1], the 27xx row with four functions, by index. The
// codes are those that must be present, and a table may hold more.
const Profile kProfiles[] = {
    {"25xx", 0x2532, 2, {0x07, 0x01, 0x14, 0x15, 0x16, 0x17, 0x1c, 0x87, 0x88}},
    // The dual-image chip: both image sets, the backup VPDs.
    {"27xx", 0x2261, 4, {0x07, 0x01, 0x14, 0x15, 0x16, 0x17, 0xd4, 0xd5, 0xd6, 0xd7, 0xd3, 0xd1, 0x95, 0x96, 0x87,
                         0x88, 0x3c, 0x3d, 0x1c, 0x02, 0x09, 0x9e, 0x9f, 0xe1, 0xe5, 0x66, 0x67, 0x50, 0x52, 0xd8,
                         0xda}},
    {"28xx", 0x2281, 2, {0x07, 0x01, 0x15, 0x17, 0xd3, 0xd1, 0x95, 0x96}},
    {"birch", 0x8021, 2, {0x07, 0x01, 0x15, 0x17, 0x40, 0x45, 0x2e, 0x81, 0x1c}},
    {"cedar", 0x8031, 2, {0x07, 0x01, 0xaa, 0xac, 0x40, 0x45, 0x2e, 0x81}},
    {"nic", 0x8020, 0, {0x2e, 0x4a, 0x2c, 0x2d, 0x1c}},
    {"iscsi40xx", 0x4032, 0, {0x4f, 0x01, 0x14, 0x15, 0x1c}},
    {"iscsi_gen2", 0x8022, 0, {0x4f, 0x01, 0x14, 0x15, 0x16, 0x17, 0x65, 0x81, 0x71}},
};

class Composer : public testing::Test {
 protected:
  std::shared_ptr<const zvsim::Host> describe(const Profile& p, const Json& versions = Json::object()) {
    Adapter a(std::string("SN-") + p.family, "ZV-" + std::string(p.family));
    a.device(p.device).pci("0000:21:00").set("profile", p.family);
    if (!versions.empty()) a.set("versions", versions);
    HostDescription d;
    // Families listed with 0 still get two functions: network ones for nic, iSCSI ones for the
    // rest.
    const int functions = p.fc_functions > 0 ? p.fc_functions : 2;
    for (int i = 0; i < functions; ++i) {
      // Appended after a literal 0 to form the last byte of each address, which stays two digits
      // as long as there are at most ten functions.
      const std::string n = std::to_string(i);
      if (p.fc_functions > 0)
        a.add(Function::fc("f" + n, "20:00:02:5a:1e:00:07:0" + n, "21:00:02:5a:1e:00:07:0" + n));
      else if (std::string(p.family) == "nic")
        a.add(Function::nic("02:5a:1e:00:07:0" + n));
      else
        a.add(Function::iscsi("02:5a:1e:00:07:0" + n));
    }
    d.add(a);
    // Function i becomes host number 90 + i, which is why the tests address ports as 90 and 91.
    // The other families add no port here, so the checks per port do not run for them.
    for (int i = 0; i < p.fc_functions; ++i) d.fc_port("f" + std::to_string(i), 90 + static_cast<unsigned>(i));
    // emplace destroys the previous ScopedHost before building the new one, so a test may call
    // describe() repeatedly. The returned shared pointer keeps its host alive for the caller.
    host_.emplace(d, dir_.file("host.json"));
    return zvsim::current_host();
  }
  // Declared first because state_ and host_ use paths inside it. Members are destroyed in reverse
  // order, so the host and the environment setting go before the directory does.
  zvtest::TempDir dir_{"composer"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::optional<ScopedHost> host_;
};

// Regions that just some families have are checked only where region() finds them; the codes
// listed in the profile are what guarantees their presence. An ASSERT that fails here ends the
// test for the remaining families too.
TEST_F(Composer, EachFamilysFlashHoldsValidRegions) {
  for (const Profile& p : kProfiles) {
    SCOPED_TRACE(p.family);
    Family fam{};
    ASSERT_TRUE(zvsim::family_from_name(p.family, fam));
    const auto host = describe(p);
    const zvsim::Adapter& a = host->adapters.at(0);
    // describe() is called without versions, so the defaults of the family are what the images
    // must carry.
    const zvsim::FlashVersions ver = zvsim::default_versions(fam);
    const Bytes flash = zvsim::flash_image(a);
    ASSERT_EQ(flash.size(), zvsim::family_flash_size(fam));

    // The table: right checksum, the regions the family's readers look up.
    const std::optional<Flt> flt = Flt::parse(slice(flash, a.flash_layout->at, 4096));
    ASSERT_TRUE(flt.has_value());
    // The parsed forms set checksum only if the stored sum was wrong, so an empty optional means a
    // right one. The same holds for the image status and NVRAM checks below.
    EXPECT_FALSE(flt->checksum.has_value()) << "a wrong checksum";
    for (std::uint8_t code : p.codes) {
      // Looks in the table parsed from the flash bytes, so this tests what was written and not
      // merely the adapter's description.
      const auto it = std::find_if(flt->regions.begin(), flt->regions.end(), [&](const FltRegion& r) { return r.code == code; });
      ASSERT_NE(it, flt->regions.end()) << "region " << std::hex << int{code};
      EXPECT_GT(it->size, 0u);
    }

    // Boot code and firmware carry the versions.
    const std::uint8_t boot_code = fam == Family::nic ? 0x2e : (fam == Family::iscsi40xx || fam == Family::iscsi_gen2) ? 0x4f : 0x07;
    const auto* boot = region(a, boot_code);
    ASSERT_NE(boot, nullptr);
    const auto chain = parse_rom_chain(slice(flash, boot->start, boot->size));
    ASSERT_TRUE(chain.has_value());
    // Stops the test if the chain is shorter, since entries 0 and 2 are read next.
    ASSERT_EQ(chain->size(), 3u);
    EXPECT_EQ((*chain)[0].code_type, kCodeBios);
    // The major number is the high byte and the minor the low one: 3.70 would be 3 << 8 | 70 =
    // 0x0346.
    EXPECT_EQ((*chain)[0].revision, ver.bios[0] << 8 | ver.bios[1]);
    EXPECT_EQ((*chain)[2].code_type, kCodeEfi);
    const auto* fw_region = region(a, fam == Family::nic ? 0x4a : 0x01);
    ASSERT_NE(fw_region, nullptr);
    const auto fw = RiscFirmware::parse(slice(flash, fw_region->start, fw_region->size));
    ASSERT_TRUE(fw.has_value());
    EXPECT_EQ(fw->major, ver.firmware[0]);
    EXPECT_EQ(fw->minor, ver.firmware[1]);
    // Read at the fixed offset 0x100000 for each family, without going through the layout table.
    const auto header = FirmwareHeader::parse(slice(flash, 0x100000, 32));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->major, ver.firmware[0]);

    // Image status records make an active set; VPD checksums hold.
    for (std::uint8_t code : {0x95, 0x96})
      if (const auto* r = region(a, code)) {
        const auto s = ImageStatus::parse(slice(flash, r->start, 16));
        ASSERT_TRUE(s.has_value());
        EXPECT_FALSE(s->checksum.has_value()) << "a wrong checksum";
        // Only bit 0 has to be set; the other bits of the mask are left open.
        EXPECT_EQ(s->mask & 1, 1);
      }
    // The second image set holds the same release.
    if (const auto* r = region(a, 0x02)) {
      const auto twin = RiscFirmware::parse(slice(flash, r->start, r->size));
      ASSERT_TRUE(twin.has_value());
      EXPECT_EQ(twin->major, ver.firmware[0]);
    }
    if (const auto* r = region(a, 0x09)) {
      // Region 0x09 must repeat the boot code byte for byte, and have the same size.
      EXPECT_TRUE(slice(flash, r->start, r->size) == slice(flash, boot->start, boot->size));
    }
    for (std::uint8_t code : {0x14, 0x16, 0xd4, 0xd6, 0x81, 0x2c, 0x50, 0x52, 0xd8, 0xda})
      if (const auto* r = region(a, code)) {
        const Bytes vpd = slice(flash, r->start, r->size);
        EXPECT_TRUE(VpdImage::checksum_ok(vpd)) << std::hex << int{code};
        // keyword() returns an optional, so this comparison also fails when the serial number is
        // missing.
        EXPECT_EQ(VpdImage::keyword(vpd, "SN"), Bytes(a.serial.begin(), a.serial.end()));
        EXPECT_TRUE(VpdImage::keyword(vpd, "PN").has_value());
      }

    // Each port's NVRAM is its function's region: its names, a right checksum.
    for (std::size_t i = 0; i < host->fc_ports.size(); ++i) {
      const zvsim::FcPort& port = host->fc_ports[i];
      // Goes through the port's host number and not through the flash, so it tests which region
      // each function is given: with two functions mixed up, the sums would still be right but the
      // names would not.
      const auto nvram = NvramImage::parse(zvsim::read_memory(port.host_no, zvsim::Memory::nvram));
      ASSERT_TRUE(nvram.has_value());
      EXPECT_FALSE(nvram->checksum.has_value()) << "a wrong checksum";
      EXPECT_EQ(nvram->port_name, port.port.wwpn);
      EXPECT_TRUE(VpdImage::checksum_ok(zvsim::read_memory(port.host_no, zvsim::Memory::vpd)));
    }
  }
}

// Versions given in the description replace the defaults, and must show up alike in the driver's
// node data and in the flash itself.
TEST_F(Composer, PinnedVersionsAndTheNodeAnswerAgree) {
  const auto host = describe(kProfiles[1], {{"firmware", "9.14.3"}, {"bios", "3.70"}, {"mpi", "3.9.1.2"}});
  const zvsim::FcPort& p = host->fc_ports.at(0);
  // Missing parts are filled with zeros: 9.14.3 becomes 9, 14, 3, 0.
  EXPECT_EQ(p.node.flash_fw_version, (zvsim::Version4{9, 14, 3, 0}));
  EXPECT_EQ(p.node.flash_bios_version, (zvsim::Version4{3, 70, 0, 0}));
  EXPECT_EQ(p.node.flash_versions_valid, 7u);
  // The running firmware text pads its third part to two digits, so 9.14.3 reads 9.14.03.
  EXPECT_EQ(p.node.running_fw_version, "9.14.03");
  EXPECT_EQ(p.node.running_bootcode_version, "3.70");
  EXPECT_EQ(host->fc_of(p).firmware.mpi_version, (zvsim::Version4{3, 9, 1, 2}));
  const Bytes flash = zvsim::flash_image(host->adapters[0]);
  const auto* mpi = region(host->adapters[0], 0xd3);
  // Compares the first 256 bytes of the region with a freshly built one; the builder has to return
  // exactly that many for the two to be equal.
  EXPECT_EQ(slice(flash, mpi->start, 256), mpi_fw_region({3, 9, 1, 2}));
}

TEST_F(Composer, NvramAndVpdWritesLandInTheFlash) {
  const auto host = describe(kProfiles[1]);
  const zvsim::Adapter& a = host->adapters[0];
  // Port 1 is PCI function 1: NVRAM region 0x17, VPD 0x16.
  NvramImage n;
  // With this frame size and no port names the image must differ from what the composer wrote for
  // function 0, or the check on region 0x15 would prove nothing.
  n.frame_size = 1024;
  zvsim::write_memory(91, zvsim::Memory::nvram, 0, n.bytes());
  const Bytes flash = zvsim::flash_image(a);
  EXPECT_EQ(slice(flash, region(a, 0x17)->start, 512), n.bytes());
  EXPECT_NE(slice(flash, region(a, 0x15)->start, 512), n.bytes()) << "another function's region";
  // Four bytes at offset 510 would end at 514. A write running over the end must throw rather than
  // be cut short.
  EXPECT_THROW(zvsim::write_memory(91, zvsim::Memory::vpd, 510, Bytes(4, 0)), zvsim::StateError);
}

// The records of callbacks 18 (node), 27 (reset) and 45 (firmware query).
constexpr std::size_t kNodeRunningFw = 528, kNodeFlashFw = 792;
// Like the two above, a byte offset into a raw record; all three must follow any change of the
// record layouts.
constexpr std::size_t kQueryFwVersion = 8;

// Builds a zeroed record of the size listed for the callback, puts the host number into the first
// 8 bytes and, for callback 27, the sub code into the next 4. The driver answers in the same
// buffer, which is returned. id must be one that the FC channel knows.
Bytes call(std::uint64_t id, std::uint64_t host_no, std::uint32_t sub_code = 0) {
  Bytes rec(zvsim::find_callback(zvsim::Channel::fc, id)->size, 0);
  std::memcpy(rec.data(), &host_no, 8);
  if (id == 27) std::memcpy(rec.data() + 8, &sub_code, 4);
  EXPECT_EQ(zvsim::invoke(zvsim::Channel::fc, id, rec, true), 0u);
  return rec;
}

// Reads up to the first zero byte, so the offset must point at terminated text inside the record.
std::string text_at(const Bytes& rec, std::size_t at) { return std::string(reinterpret_cast<const char*>(rec.data() + at)); }

// Keeps three things apart: the version a function runs, the flash version the driver last read,
// and what the flash holds now. A write changes only the last. Sub code 1 brings the running
// version up to date, and after sub code 4 the flash versions must be new as well.
TEST_F(Composer, AResetRunsWhatTheFlashHolds) {
  const auto host = describe(kProfiles[1]);
  const zvsim::Adapter& a = host->adapters[0];
  EXPECT_EQ(text_at(call(18, 90), kNodeRunningFw), "9.10.01");
  zvsim::write_flash(a, region(a, 0x01)->start, RiscFirmware::of(9, 20, 7).bytes());
  EXPECT_EQ(text_at(call(18, 90), kNodeRunningFw), "9.10.01") << "running until a reset";
  // The second version byte is the minor number: still the 10 of 9.10.01, not the 20 just written.
  EXPECT_EQ(call(18, 90)[kNodeFlashFw + 1], 10) << "flash versions until re-read";

  call(27, 90, 1);
  EXPECT_EQ(text_at(call(18, 90), kNodeRunningFw), "9.20.07");
  const Bytes fw = call(45, 90);
  // The query record holds plain bytes, so 9.20.07 appears as 9, 20, 7 without padding.
  EXPECT_EQ(slice(fw, kQueryFwVersion, 3), (Bytes{9, 20, 7}));
  EXPECT_EQ(text_at(call(18, 91), kNodeRunningFw), "9.10.01") << "another function runs its own until reset";

  call(27, 90, 4);
  EXPECT_EQ(slice(call(18, 90), kNodeFlashFw, 3), (Bytes{9, 20, 7}));
}

// Each description is wrong in one respect and must be refused with a message containing the given
// words. One that loads is reported by ADD_FAILURE and the loop goes on; an exception of another
// type ends the test as failed.
TEST(ComposerDescriptions, RefuseWhatContradictsTheProfile) {
  zvtest::TempDir dir("composerdesc");
  // Takes its own copy, since the calls below change the adapter while the rows are const in the
  // loop. It supplies a valid device, slot and port, so what is refused is the row's own setting.
  auto load = [&](Adapter a) {
    HostDescription d;
    d.add(a.device(0x2532).pci("0000:21:00").add(Function::fc("f0", "20:00:02:5a:1e:00:07:00", "21:00:02:5a:1e:00:07:00")));
    return zvsim::load_host_file(d.write(dir.file("host.json")));
  };
  // image_status is refused in three ways: an unknown word, an object that lacks members, and an
  // unknown set name. The flash size 0x100000 is 1 MiB, less than the 27xx layout needs.
  struct Bad {
    Adapter a;
    const char* says;
  } bad[] = {
      {Adapter("SN", "M").set("profile", "29xx"), "expected \"24xx\""},
      {Adapter("SN", "M").set("profile", "25xx").set("flash_layout", Json{{"at", 0}, {"regions", Json::array()}}), "no flash_layout"},
      {Adapter("SN", "M").set("profile", "27xx").flash_size(0x100000), "smaller than the profile"},
      {Adapter("SN", "M").set("profile", "25xx").set("versions", {{"bois", "1.2"}}), "unknown field"},
      {Adapter("SN", "M").set("profile", "27xx").set("image_status", {{"primary", "broken"}}), "expected \"invalid\""},
      {Adapter("SN", "M").set("profile", "27xx").set("image_status", {{"primary", {{"mask", 1}}}}), "missing"},
      {Adapter("SN", "M").set("profile", "27xx").set("image_status", {{"third", "erased"}}), "unknown field"},
  };
  for (const Bad& b : bad) {
    try {
      load(b.a);
      ADD_FAILURE() << b.says << ": accepted";
    } catch (const zvsim::DescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace

namespace {

// The two families store this data differently: converged has one table for its ports at 0x41, k7x
// one section per port at 0x76 and 0x85. Each must also lack the other's region.
TEST_F(Composer, ConvergedBoardsCarryTheirDcbRegionsWithValidSums) {
  const Profile chip15{"converged", 0x8001, 2, {0x41}};
  auto host = describe(chip15);
  const zvsim::Adapter& a = host->adapters.at(0);
  const Bytes flash = zvsim::flash_image(a);
  const auto* r = region(a, 0x41);
  ASSERT_NE(r, nullptr);
  const auto table = MpiTable::parse(slice(flash, r->start, r->size));
  ASSERT_TRUE(table.has_value());
  EXPECT_TRUE(table->sums) << "each section's words sum to 0";
  EXPECT_EQ(table->signature, kMpiTableSignature);
  const zvsim::FlashVersions ver = zvsim::default_versions(Family::converged);
  EXPECT_EQ(table->version, (std::array<std::uint8_t, 3>{ver.mpi[0], ver.mpi[1], ver.mpi[2]}));
  EXPECT_EQ(table->ports[1].port_number, 1);
  // Writing the parsed table again must give the whole region back, so parsing may not lose bytes
  // and bytes() must return the full region size.
  EXPECT_EQ(table->bytes(), slice(flash, r->start, r->size)) << "read back, it writes the same bytes";
  EXPECT_EQ(region(a, 0x76), nullptr);

  const Profile k7x{"k7x", 0x8021, 2, {0x76, 0x85}};
  // Replaces the host, so the references and pointers into the first one must not be used after
  // this. table is a value of its own and is still needed below.
  host = describe(k7x);
  const zvsim::Adapter& b = host->adapters.at(0);
  const Bytes k7x_flash = zvsim::flash_image(b);
  for (std::uint8_t code : {std::uint8_t{0x76}, std::uint8_t{0x85}}) {
    const auto* e = region(b, code);
    ASSERT_NE(e, nullptr);
    const auto section = EPortDcb::parse(slice(k7x_flash, e->start, e->size));
    ASSERT_TRUE(section.has_value());
    EXPECT_EQ(section->signature, kDcbxSignature);
    EXPECT_EQ(section->port_number, code == 0x76 ? 0 : 1);
    EXPECT_EQ(section->bytes(), slice(k7x_flash, e->start, e->size));
  }
  EXPECT_EQ(region(b, 0x41), nullptr);

  // A table whose sums were broken reads back as such.
  MpiTable broken = *table;
  // Makes bytes() write wrong sums. Such a table still parses, with sums false, whereas the
  // zero-filled buffer below gives no table at all.
  broken.sums = false;
  EXPECT_FALSE(MpiTable::parse(broken.bytes())->sums);
  EXPECT_FALSE(MpiTable::parse(Bytes(0x10FF, 0)).has_value());
}

}  // namespace

namespace {

// The K7X boards' variants: the firmware region by chip revision, regions
// the description leaves out, an erased VPD, and the sections at their full
// sizes with their headers at the end.
TEST_F(Composer, K7XBoardsFollowTheirRevisionAndTheDescription) {
  // Both lists hold region codes, and the fields are set only when the lists are not empty, so a
  // plain board is described without them.
  auto board = [&](const char* serial, const char* pci, int revision, Json omit, Json blank) {
    Adapter a(serial, "ZV8152");
    a.device(0x8021).pci(pci).set("profile", "k7x");
    if (!omit.empty()) a.set("omit_regions", omit);
    if (!blank.empty()) a.set("vpd_blank", blank);
    // Skips the five characters "0000:", so "0000:31:00" leaves "31:00", and its first two
    // characters give the names the byte 31. That keeps the two boards' names apart.
    const std::string n = pci + 5;
    a.add(Function::fc(std::string("f") + serial, "20:00:02:5a:1e:" + n.substr(0, 2) + ":00:00",
                       "21:00:02:5a:1e:" + n.substr(0, 2) + ":00:00")
              .set("chip", Json{{"chip_revision", revision}}));
    return a;
  };
  HostDescription d;
  d.add(board("K58", "0000:31:00", 0x58, Json::array(), Json::array()));
  // Differs from the first board in three ways: revision 0x54, region 0x72 omitted and region 0x81
  // blank. Each board thus serves as the counterexample for the other.
  d.add(board("K54", "0000:32:00", 0x54, Json::array({0x72}), Json::array({0x81})));
  d.fc_port("fK58", 90).fc_port("fK54", 91);
  // Placed directly, because describe() can build only one adapter.
  host_.emplace(d, dir_.file("host.json"));
  const auto host = zvsim::current_host();
  ASSERT_EQ(host->adapters.size(), 2u);
  const zvsim::Adapter& k58 = host->adapters[0];
  const zvsim::Adapter& k54 = host->adapters[1];

  // The revision decides where the firmware goes: 0x58 uses region 0x97 and 0x54 uses 0x74, and
  // neither board may have both.
  EXPECT_NE(region(k58, 0x97), nullptr);
  EXPECT_EQ(region(k58, 0x74), nullptr);
  EXPECT_NE(region(k58, 0x72), nullptr);
  EXPECT_EQ(region(k54, 0x97), nullptr);
  ASSERT_NE(region(k54, 0x74), nullptr);
  EXPECT_EQ(region(k54, 0x72), nullptr) << "left out as described";

  const Bytes flash58 = zvsim::flash_image(k58);
  const Bytes flash54 = zvsim::flash_image(k54);
  const auto* fw = region(k54, 0x74);
  // Erased flash reads as 0xFF, so sixteen such bytes would mean that nothing was written here.
  EXPECT_NE(slice(flash54, fw->start, 16), Bytes(16, 0xFF)) << "the firmware in its region";
  const auto* vpd = region(k54, 0x81);
  // A blank VPD keeps its region in the table with each byte 0xFF, unlike an omitted region, which
  // is gone from the table.
  EXPECT_EQ(slice(flash54, vpd->start, vpd->size), Bytes(vpd->size, 0xFF));
  const auto parsed = VpdImage::parse(slice(flash58, region(k58, 0x81)->start, region(k58, 0x81)->size));
  ASSERT_TRUE(parsed.has_value());
  int versions = 0;
  // The chain of comparisons gives a bool, so each matching keyword adds 1; V3, V4, V5 and RM
  // appearing once each make 4.
  for (const VpdKeyword& k : parsed->read_only) versions += k.name == "V3" || k.name == "V4" || k.name == "V5" || k.name == "RM";
  EXPECT_EQ(versions, 4);
  // The sections' headers sit at the end of their regions.
  for (std::uint8_t code : {0x70, 0x72, 0x73}) {
    const auto* r = region(k58, code);
    ASSERT_NE(r, nullptr);
    // Looks at the last 32 bytes of the region; content that stopped short of the full size would
    // leave them at 0xFF.
    EXPECT_NE(slice(flash58, r->start + r->size - 32, 32), Bytes(32, 0xFF)) << std::hex << int{code};
  }
}

}  // namespace
