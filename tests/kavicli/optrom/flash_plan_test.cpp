// Every multi-region flash update of the Fibre Channel command line's "-b"
// checks its whole plan before its first write: each board family's flow is
// run through the command line's entry on simulated boards with each shape
// of file (and a board whose layout lacks a region), and a file that cannot
// complete is refused with its reason in the text and the XML ErrorMsg, the
// board's whole flash byte-identical. A well-formed file writes every
// region; a shape the family's rules take is run and named with why; a write
// the driver fails part-way says the flash may hold part of the new image.
//
// The unified API's option-ROM update (ZUAPI_doOptionROMUpdate) runs each
// shape's file once more on the same board, save the driver's failure: it
// refuses what the command line refuses, writing nothing, and takes what it
// takes (5 of the flows: it reaches no one-port K7X or Cedar board).
//
// Table: 7 flows x 8 shapes; a refused cell runs three times (text, XML and
// the export), any other but the driver's failure twice. One test per flow,
// each in a process of its own (SHARDS in CMakeLists.txt).
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flash_plan.h"
#include "uapi/exports/fc_exports.h"
#include "uapi/fchelper.h"
#include "update_hosts.h"
#include "zvsim/faults.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/log.h"
#include "zvsim/state.h"

namespace {

using namespace updatetest;
namespace plan = zvtest::flashplan;
using plan::Shape;
using plan::Want;

// A failure the driver answers a flash write with, which the library does
// not retry.
constexpr std::uint32_t kDriverFailure = 6;

constexpr std::uint16_t kSs25 = 0x0101, kSsK7x = 0x0301, kSsBirch = 0x0901, kSsCedar = 0x0252;
constexpr std::uint16_t kSsEbbard = 0x017B, kSsDorrit = 0x0201;

// One board family's "-b" flow.
struct Flow {
  const char* name;
  const char* port;        // the port the update names
  const char* short_port;  // a board of the family whose layout lacks `absent`
  // The file of a shape: every step's entry for the board, sized as its
  // regions.
  std::function<Bytes(Shape)> file;
  // Regions a whole update writes, each with its twin of the other image
  // set (0: none); either one written counts.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> regions;
  std::uint32_t faulted;  // the region whose write the driver fails
  std::map<Shape, Want> wants;
  int done = 0;  // what a whole update ends with
  int first_port = 0;  // of kPorts: the flow's board, then its board lacking a region
  // Why the unified API's update cannot reach the flow's board; empty when
  // it can, and each shape runs through it too.
  std::string no_export;
};

// A file of the family for the board, with the options of the shape.
struct FamilySteps {
  fx::ChipFamily family;
  std::uint16_t chip_revision;
  fx::IltCardEntry card;
  std::uint16_t drop, twice, other_revision, oversize;
  std::size_t oversize_bytes;
  std::uint16_t boot;     // the boot code whose BIOS settings the board keeps
  std::uint16_t faulted;  // changed, so the driver's write of it meets the fault
  bool k7x_sections;      // the K7X sections as their regions hold them
};

Bytes family_bytes(const FamilySteps& s, Shape shape) {
  fx::FamilyFileOptions o;
  o.chip_revision = s.chip_revision;
  if (s.k7x_sections) {
    o.crbinit_size = 0x4000;
    o.bootloader_size = o.pegtune_size = 0x20000;
  }
  switch (shape) {
    case Shape::no_entry: o.drop = s.drop; break;
    case Shape::doubled: o.twice = s.twice; break;
    case Shape::other_revision: o.other_revision = s.other_revision; break;
    case Shape::oversize:
      o.oversize = s.oversize;
      o.oversize_bytes = s.oversize_bytes;
      break;
    case Shape::no_settings_room: o.no_settings_room = s.boot; break;
    default: break;
  }
  fx::IltFile f = fx::family_file(s.family, o);
  for (auto& l : f.lists) l.entries.push_back(s.card);
  if (shape == Shape::driver_fails)
    for (auto& c : f.components)
      if (c.region_type == s.faulted) c.data.back() = static_cast<std::uint8_t>(c.data.back() ^ 0x5A);
  return f.bytes();
}

// The whole-flash file of the 25xx boards: boot code at 0, firmware at
// 0x80000.
Bytes whole25(Shape shape) {
  Bytes firmware = firmware_part();
  Bytes chain = chain25();
  switch (shape) {
    case Shape::no_entry:
      // Common images, none of them for this chip.
      chain = fx::boot_chain({fx::BootImage::bios("2312", 0x2F), fx::BootImage::of(fx::kCodeFcode, 0x2312),
                              fx::BootImage::of(fx::kCodeEfi, 0x2312)});
      break;
    case Shape::no_settings_room: {
      // The first image's header says length 0, its sum kept.
      const std::size_t first = std::size_t{chain[2]} * 512;
      chain[first - 1] = static_cast<std::uint8_t>(chain[first - 1] + chain[2]);
      chain[2] = 0;
      break;
    }
    case Shape::driver_fails: firmware.back() = static_cast<std::uint8_t>(firmware.back() ^ 0x5A); break;
    default: break;
  }
  Bytes b = fx::whole_flash_file(chain, firmware, false);
  if (shape == Shape::oversize) b.resize(b.size() + 0x200, 0xFF);
  return b;
}

const char* const kPorts[] = {"21:00:02:5a:1e:e1:00:00", "21:00:02:5a:1e:e2:00:00", "21:00:02:5a:1e:e3:00:00",
                              "21:00:02:5a:1e:e4:00:00", "21:00:02:5a:1e:e5:00:00", "21:00:02:5a:1e:e6:00:00",
                              "21:00:02:5a:1e:e7:00:00", "21:00:02:5a:1e:e8:00:00", "21:00:02:5a:1e:e9:00:00",
                              "21:00:02:5a:1e:ea:00:00", "21:00:02:5a:1e:eb:00:00", "21:00:02:5a:1e:ec:00:00",
                              "21:00:02:5a:1e:ed:00:00", "21:00:02:5a:1e:ee:00:00"};

class FlashPlan : public EngineHosts {
 protected:
  // The host of one flow: its two boards, the second lacking a region. A
  // command line rebuilds the engine over every board of the host, so no
  // other board is there.
  void host_of(int first_port) {
    using fx::Adapter;
    using fx::Function;
    using fx::Json;
    struct Board {
      const char* serial;
      const char* model;
      std::uint16_t device, ss;
      const char* profile;
      int port;  // index into kPorts
      Json omit;
      int revision;
      bool online;  // the firmware offers online activation
    };
    auto st = [](int mask, int gen) { return Json{{"mask", mask}, {"generation", gen}}; };
    const Board boards[] = {
        {"ZVP0000001", "ZV2562", 0x2532, kSs25, "25xx", 0, Json::array(), 2, false},
        {"ZVP0000002", "ZV2562", 0x2532, kSs25, "25xx", 1, Json::array({0x01}), 2, false},
        {"ZVP0000003", "ZV8262", 0x8021, kSsK7x, "k7x", 2, Json::array(), 0x58, false},
        {"ZVP0000004", "ZV8262", 0x8021, kSsK7x, "k7x", 3, Json::array({0x72}), 0x58, false},
        {"ZVP0000005", "ZV8362", 0x8031, kSsBirch, "birch", 4, Json::array(), 0, false},
        {"ZVP0000006", "ZV8362", 0x8031, kSsBirch, "birch", 5, Json::array({0x73}), 0, false},
        {"ZVP0000007", "ZV8462", 0x8044, kSsCedar, "cedar", 6, Json::array(), 0, false},
        {"ZVP0000008", "ZV8462", 0x8044, kSsCedar, "cedar", 7, Json::array({0x72}), 0, false},
        {"ZVP0000009", "ZV8242E", 0x8001, kSsEbbard, "converged", 8, Json::array(), 0, false},
        {"ZVP0000010", "ZV8242E", 0x8001, kSsEbbard, "converged", 9, Json::array({0x41}), 0, false},
        {"ZVP0000011", "ZV2742", 0x2071, kSsDorrit, "27xx", 10, Json::array(), 1, false},
        {"ZVP0000012", "ZV2742", 0x2071, kSsDorrit, "27xx", 11, Json::array({0xE1, 0xE5}), 1, false},
        {"ZVP0000013", "ZV2742", 0x2071, kSsDorrit, "27xx", 12, Json::array(), 1, true},
        {"ZVP0000014", "ZV2742", 0x2071, kSsDorrit, "27xx", 13, Json::array({0xE1, 0xE5}), 1, true},
    };
    fx::HostDescription d;
    std::string rows;
    std::uint64_t host_no = 101;
    for (const Board& b : boards) {
      if (b.port != first_port && b.port != first_port + 1) continue;
      const char* wwpn = kPorts[b.port];
      const std::string id = "p" + std::to_string(b.port);
      Function f = Function::fc(id, node_of(wwpn), wwpn)
                       .set("nvram_image", nvram_file(id + ".nvram", wwn(wwpn), wwn(node_of(wwpn)), b.ss))
                       .chip("chip_revision", b.revision)
                       .function(0);
      if (b.online) f.firmware("flash_update_caps", 4).firmware("outage", 5);
      Adapter a(b.serial, b.model);
      char pci[16];
      std::snprintf(pci, sizeof pci, "0000:%02x:00", 0x40 + b.port);
      a.device(b.device).subsystem(b.ss).pci(pci).set("profile", b.profile).set("omit_regions", b.omit);
      if (std::string(b.profile) == "27xx") a.set("image_status", Json{{"primary", st(1, 4)}, {"secondary", st(0, 3)}});
      a.add(f);
      d.add(a);
      d.fc_port(id, host_no++);
      rows += board_row(b.ss, kMaker);
    }
    use(d);
    properties(rows);
    // The Cedar boards are flashed only where the preference allows it.
    install_file("tfcli.properties", "node.app.core.messages.disable=1\nnode.hba.utility.flash.enable=1\n");
    rebuild();
    OSSInitCriticalSection();
    bXmlOutPut = 0;
    bMenu = 0;
    bAllHBA = 0;
    // A command line rebuilds the engine's lists: what the runs need of a
    // port is taken now.
    for (const char* wwpn : {kPorts[first_port], kPorts[first_port + 1]}) {
      SDMDevice* d = listed(wwpn);
      ASSERT_NE(d, nullptr);
      char serial[64] = "";
      GetAdapterSerialNo(d, serial);
      ports_[wwpn] = {std::to_string(d->DeviceNumber), serial};
    }
  }
  void TearDown() override {
    zvsim::Faults::reset();
    freeUserOptionROMReq();
    EngineHosts::TearDown();
  }

  // The simulated board of a port and its flash.
  static const zvsim::Adapter& board_of(const std::string& serial) {
    static std::shared_ptr<const zvsim::Host> host;
    host = zvsim::current_host();
    for (const zvsim::Adapter& a : host->adapters)
      if (a.serial == serial) return a;
    throw std::logic_error("no board " + serial);
  }

  // Runs the flow's "-b" with the shape's file, then its XML form when the
  // row wants a refusal, and judges both.
  void run(const Flow& flow, Shape shape) {
    SCOPED_TRACE(std::string(flow.name) + ": " + plan::name(shape));
    const Want& want = flow.wants.at(shape);
    if (want.kind == Want::none) {
      EXPECT_FALSE(want.says.empty()) << "a shape left out says why";
      return;
    }
    const char* wwpn = shape == Shape::region_absent ? flow.short_port : flow.port;
    const std::string instance = ports_.at(wwpn).first;
    const std::string serial = ports_.at(wwpn).second;
    const zvsim::Adapter& board = board_of(serial);
    std::map<std::uint32_t, zvsim::FlashLayoutRegion> where;
    for (const zvsim::FlashLayoutRegion& r : board.flash_layout->regions) where[r.code] = r;
    const Bytes bytes = flow.file(shape == Shape::region_absent ? Shape::well_formed : shape);
    const std::string path = dir_.file(std::string(flow.name) + ".bin");
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    if (shape == Shape::driver_fails)
      zvsim::Faults::set(zvsim::Request::flash_write(static_cast<std::uint8_t>(flow.faulted)), {.status = kDriverFailure});

    plan::Run r;
    r.done = flow.done;
    const Bytes before = zvsim::flash_image(board_of(serial));
    zvsim::DriverLog::clear();
    std::tie(r.code, r.text) = enginetest::command_line({"-b", instance, path});
    const Bytes after = zvsim::flash_image(board_of(serial));
    r.flash_same = after == before;
    std::vector<std::uint64_t> starts;
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash())
      if (c.write) starts.push_back(c.start);
    for (const auto& [code, twin] : flow.regions) {
      // Written: its bytes changed, or a write went to it.
      auto wrote = [&](std::uint32_t x) {
        if (x == 0 || where.count(x) == 0) return false;
        const zvsim::FlashLayoutRegion& at = where.at(x);
        return std::find(starts.begin(), starts.end(), at.start) != starts.end() ||
               !std::equal(before.begin() + at.start, before.begin() + at.start + at.size, after.begin() + at.start);
      };
      if (!wrote(code) && !wrote(twin)) r.not_written.push_back(code);
    }
    if (shape == Shape::driver_fails) {
      EXPECT_GE(zvsim::Faults::calls(zvsim::Request::flash_write(static_cast<std::uint8_t>(flow.faulted))), 1u)
          << "the fault met the write\n" << r.text;
      zvsim::Faults::reset();
    }
    if (want.kind == Want::refused) {
      r.xml_ran = true;
      std::tie(r.xml_code, r.xml) = enginetest::command_line({"-x", "-b", instance, path});
      r.xml_flash_same = zvsim::flash_image(board_of(serial)) == before;
    }
    const std::string broke = plan::fault(want, r);
    EXPECT_EQ(broke, "") << r.text << (r.xml_ran ? "\n--- XML\n" + r.xml : "");
    if (shape != Shape::driver_fails && flow.no_export.empty()) through_export(wwpn, serial, path, want);
  }

  // The unified API's update of the same adapter with the same file: a file
  // the command line refuses writes nothing through the export either and
  // fails; one it takes, the export takes.
  void through_export(const char* wwpn, const std::string& serial, const std::string& path, const Want& want) {
    SCOPED_TRACE("through ZUAPI_doOptionROMUpdate");
    rebuild();
    SDMDevice* d = listed(wwpn);
    ASSERT_NE(d, nullptr);
    ZUAPI_SDMDevice copy{};
    CopyToZUAPISDMDevice(d, &copy);
    const Bytes before = zvsim::flash_image(board_of(serial));
    int rc = -1;
    std::string said;
    {
      fcmodeltest::Capture out;
      rc = ZUAPI_doOptionROMUpdate(&copy, path.c_str(), 1);
      said = out.take();
    }
    FreeTargetList(&copy.TargetList);
    freeUserOptionROMReq();
    const bool same = zvsim::flash_image(board_of(serial)) == before;
    if (want.kind == Want::refused) {
      EXPECT_NE(rc, 0) << "the export took a file the command line refuses\n" << said;
      EXPECT_TRUE(same) << "the export wrote to the adapter's flash\n" << said;
    } else {
      EXPECT_EQ(rc, 0) << "the export refused a file the command line takes\n" << said;
    }
  }

  void run_all(const Flow& flow) {
    host_of(flow.first_port);
    if (HasFatalFailure()) return;
    const fcmodeltest::CommandGates gates(dir_.file("menu.properties"), "ENABLE_UTILITIES=1\n");
    // The refusals first, while every board holds what it was composed
    // with; the driver's fault last, on a file other than what is on flash.
    std::vector<Shape> order;
    for (Shape s : plan::kShapes)
      if (flow.wants.at(s).kind == Want::refused) order.push_back(s);
    for (Shape s : plan::kShapes)
      if (flow.wants.at(s).kind != Want::refused && s != Shape::driver_fails) order.push_back(s);
    order.push_back(Shape::driver_fails);
    for (Shape s : order) run(flow, s);
  }

  // By port name: its instance and its board's serial number.
  std::map<std::string, std::pair<std::string, std::string>> ports_;
};

Flow converged_flow(const char* name, int port, FamilySteps steps,
                    std::vector<std::pair<std::uint32_t, std::uint32_t>> regions, std::map<Shape, Want> wants) {
  wants[Shape::well_formed] = plan::written();
  wants[Shape::driver_fails] = plan::part_way();
  return {name,  kPorts[port], kPorts[port + 1], [steps](Shape s) { return family_bytes(steps, s); },
          std::move(regions), steps.faulted, std::move(wants), 0, port, ""};
}

const std::string kNoImage = "has no image in the file for this adapter!";
const std::string kTwoImages = "has more than one image in the file for this adapter!";
const std::string kNotInLayout = "is not in the adapter's flash layout!";
const std::string kTooLarge = "Incompatible flash image (Region size mismatched)!";
const std::string kNoSettings = "Unable to preserve BIOS default area of HBA (Instance ";
// The unified API's update flashes these chips through an adapter's
// even-numbered port only, which a one-port board lacks.
const std::string kSecondPortOnly = "the export updates this chip through its second port only";

TEST_F(FlashPlan, OptionRom25xx) {
  Flow f{"25xx",
         kPorts[0],
         kPorts[1],
         whole25,
         {{0x07, 0}, {0x01, 0}},
         0x01,
         {{Shape::well_formed, plan::written()},
          {Shape::no_entry, plan::refused("Incorrect multiboot image for adapter instance")},
          {Shape::doubled, plan::none("a whole-flash file holds each part at a fixed offset: none can stand twice")},
          {Shape::other_revision, plan::none("a whole-flash file names no chip revision")},
          {Shape::oversize, plan::refused("is not an acceptable flash data file for this HBA")},
          {Shape::region_absent, plan::refused("Region 0x1 " + kNotInLayout)},
          {Shape::no_settings_room, plan::refused(kNoSettings)},
          {Shape::driver_fails, plan::part_way()}},
         0,
         0,
         ""};
  run_all(f);
}

TEST_F(FlashPlan, K7X) {
  const FamilySteps s{fx::ChipFamily::K7X, 0x58, fx::IltCardEntry::of(kMaker, kSsK7x), 0x97, 0x97, 0x97, 0x70,
                      0x4001, 0x07, 0x70, true};
  Flow f = converged_flow(
      "K7X", 2, s, {{0x07, 0}, {0x4F, 0}, {0x2E, 0}, {0x70, 0}, {0x72, 0}, {0x73, 0}, {0x97, 0}, {0x81, 0}},
      {{Shape::no_entry, plan::refused("Region 0x97 " + kNoImage)},
       {Shape::doubled, plan::refused("Region 0x97 " + kTwoImages)},
       {Shape::other_revision,
        plan::refused("Incorrect flash image (Adapter chip revision does not match with image chip revision)!")},
       {Shape::oversize, plan::refused(kTooLarge)},
       {Shape::region_absent, plan::refused("Region 0x72 " + kNotInLayout)},
       {Shape::no_settings_room, plan::refused(kNoSettings)}});
  f.no_export = kSecondPortOnly;
  run_all(f);
}

TEST_F(FlashPlan, Birch) {
  const FamilySteps s{fx::ChipFamily::Birch, 0, fx::IltCardEntry::of(kMaker, 0x8031, kMaker, kSsBirch), 0xA4, 0x07,
                      0x70, 0x97, 0x10001, 0xA2, 0x70, false};
  run_all(converged_flow(
      "Birch", 4, s,
      {{0x07, 0}, {0x2E, 0}, {0xA2, 0}, {0x4F, 0}, {0x70, 0}, {0x72, 0}, {0x73, 0}, {0xA4, 0}, {0x01, 0}, {0x97, 0},
       {0xDF, 0}, {0x81, 0}, {0x14, 0}, {0x16, 0}},
      {{Shape::no_entry, plan::allowed("fewer regions than required are accepted: a file without FCoE firmware "
                                        "writes 9 of 10")},
       {Shape::doubled, plan::refused("Region 0x7 " + kTwoImages)},
       {Shape::other_revision,
        plan::refused("Incorrect flash image (Adapter chip revision does not match with image chip revision)!")},
       {Shape::oversize, plan::refused(kTooLarge)},
       {Shape::region_absent, plan::refused("Region 0x73 " + kNotInLayout)},
       {Shape::no_settings_room, plan::refused(kNoSettings)}}));
}

TEST_F(FlashPlan, Cedar) {
  const FamilySteps s{fx::ChipFamily::Cedar, 0, fx::IltCardEntry::of(kMaker, 0x8044, kMaker, kSsCedar), 0xA3, 0x72,
                      0xB1, 0x97, 0x10001, 0xA2, 0x70, false};
  Flow f = converged_flow(
      "Cedar", 6, s,
      {{0x2E, 0}, {0xA2, 0}, {0x4F, 0}, {0x70, 0}, {0x72, 0}, {0x73, 0}, {0xB1, 0}, {0xA3, 0}, {0x97, 0}, {0x81, 0}},
      {{Shape::no_entry, plan::allowed("fewer regions than required are accepted: a file without mini-dump "
                                        "templates writes 8 of 9")},
       {Shape::doubled, plan::refused("Region 0x72 " + kTwoImages)},
       {Shape::other_revision,
        plan::refused("Incorrect flash image (Adapter chip revision does not match with image chip revision)!")},
       {Shape::oversize, plan::refused(kTooLarge)},
       {Shape::region_absent, plan::refused("Region 0x72 " + kNotInLayout)},
       {Shape::no_settings_room, plan::refused(kNoSettings)}});
  f.no_export = kSecondPortOnly;
  run_all(f);
}

TEST_F(FlashPlan, Ebbard) {
  const FamilySteps s{fx::ChipFamily::Ebbard, 0, fx::IltCardEntry::of(kMaker, 0x8001, kMaker, kSsEbbard), 0x40,
                      0x41, 0x41, 0x41, 0x2001, 0x07, 0x40, false};
  run_all(converged_flow(
      "Ebbard", 8, s,
      {{0x2E, 0}, {0x41, 0}, {0x45, 0}, {0x40, 0}, {0x07, 0}, {0x01, 0}, {0x14, 0}, {0x2C, 0}},
      {{Shape::no_entry, plan::refused("Region 0x40 " + kNoImage)},
       {Shape::doubled, plan::refused("Region 0x41 " + kTwoImages)},
       {Shape::other_revision, plan::allowed("this family's flow reads no chip revision of a table entry: every "
                                             "entry of the card type is the adapter's")},
       {Shape::oversize, plan::refused("Selected flash image file does not match with current adapter")},
       {Shape::region_absent, plan::refused("Region 0x41 " + kNotInLayout)},
       {Shape::no_settings_room, plan::refused(kNoSettings)}}));
}

// The Dorrit boards keep two image sets: the offline update writes the
// primary one, the online update the one not running.
std::map<Shape, Want> dorrit_wants() {
  return {{Shape::no_entry, plan::refused("Region 0xD3 of the image set has no image in the file!")},
          {Shape::doubled, plan::allowed("two entries of one region write it twice, the later entry last")},
          {Shape::other_revision, plan::refused("Region 0xD1 of the image set has no image in the file!")},
          {Shape::oversize, plan::refused(kTooLarge)},
          {Shape::region_absent, plan::refused("is not in the adapter's flash layout!")},
          {Shape::no_settings_room, plan::refused(kNoSettings)}};
}

const FamilySteps kDorritSteps{fx::ChipFamily::Dorrit, 0, fx::IltCardEntry::of(kMaker, 0x2071, kMaker, kSsDorrit),
                               0xD3, 0xD3, 0xD1, 0x9E, 0x2000, 0x07, 0xD3, false};

TEST_F(FlashPlan, DorritOffline) {
  run_all(converged_flow("Dorrit offline", 10, kDorritSteps,
                         {{0x9E, 0}, {0x07, 0}, {0xE1, 0}, {0xD3, 0}, {0xD1, 0}, {0x01, 0}}, dorrit_wants()));
}

// The online update leaves the new firmware to the next reboot: the driver
// defers the activation of firmware whose attributes differ from the
// running one's (201).
TEST_F(FlashPlan, DorritOnline) {
  Flow f = converged_flow("Dorrit online", 12, kDorritSteps,
                          {{0x9E, 0x9F}, {0x07, 0x09}, {0xE1, 0xE5}, {0xD3, 0}, {0xD1, 0}, {0x01, 0x02}, {0x95, 0x96}},
                          dorrit_wants());
  f.done = 201;
  run_all(f);
}

}  // namespace
