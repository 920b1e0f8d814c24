// Boot device settings and the HBA parameter update on a simulated host: a
// two-port 8 Gb adapter whose first port sees a ready target with LUNs 0-3,
// a converged port, and a 16 Gb and a 32 Gb port.
#include "nvram_hosts.h"
#include "cli/nvramparams.h"
#include "settings/bootdevice.h"
#include "targets/hbaparams.h"

namespace {

using namespace settingstest;

constexpr const char* kTargetWwnn = "20:00:02:5a:1e:40:00:00";
constexpr const char* kTargetWwpn = "50:00:02:5a:1e:40:00:00";
// No remote port in SetUp carries this name, so a boot entry that names it refers to a target the
// host has not discovered and whose LUNs are unknown.
constexpr const char* kStranger = "50:00:02:5a:1e:99:00:00";

struct PortSpec {
  const char* id;
  const char* wwnn;
  const char* wwpn;
};
// The position in this table is the index used throughout: entry i describes port_[i] and pairs
// with kSubsystems[i]. The first two are functions of one adapter and the third sits alone on
// another, which the adapter-wide boot checks depend on.
const PortSpec kPorts[3] = {{"a0", "20:00:02:5a:1e:b0:00:00", "21:00:02:5a:1e:b0:00:00"},
                            {"a1", "20:00:02:5a:1e:b0:00:01", "21:00:02:5a:1e:b0:00:01"},
                            {"d0", "20:00:02:5a:1e:d0:00:00", "21:00:02:5a:1e:d0:00:00"}};
constexpr std::uint16_t kSubsystems[3] = {0x0141, 0x0141, 0x0144};

// Shared host for the tests below. Chip families other than 0x2532 are obtained by rewriting
// DeviceChipProperty.DeviceID on a port or on a copy of it; a copy keeps its DeviceHandle, so
// driver reads and writes through it still reach the same simulated port.
class BootHost : public NvramHost {
 protected:
  // The order matters: the NVRAM files must exist before the host that names them is put in use,
  // and the ports can be looked up by WWPN only after rebuild() has listed them. An ASSERT here
  // ends SetUp, so no test body runs with a null port.
  void SetUp() override {
    NvramHost::SetUp();
    Function f[3] = {Function::fc("a0", kPorts[0].wwnn, kPorts[0].wwpn), Function::fc("a1", kPorts[1].wwnn, kPorts[1].wwpn),
                     Function::fc("d0", kPorts[2].wwnn, kPorts[2].wwpn)};
    // Each port gets an image of its own holding its own names and subsystem, so a write to one
    // port cannot show up in another's NVRAM.
    for (int i = 0; i < 3; ++i)
      f[i].set("nvram_image", nvram_file(std::string("nvram_") + kPorts[i].id + ".bin", wwn(kPorts[i].wwpn),
                                         wwn(kPorts[i].wwnn), kSubsystems[i]));
    Adapter a("SN-BOOT-A", "ZV2562");
    a.device(0x2532).subsystem(kSubsystems[0]).pci("0000:41:00").add(f[0]).add(f[1]);
    Adapter d("SN-BOOT-D", "ZV2562");
    d.device(0x2532).subsystem(kSubsystems[2]).pci("0000:44:00").add(f[2]);
    HostDescription host;
    host.add(a).add(d).fc_port("a0", 20).fc_port("a1", 21).fc_port("d0", 23);
    RemotePort target(kTargetWwnn, kTargetWwpn);
    target.port_id(0x010900);
    // LUNs 0 to 3 exist, which makes 3 the highest LUN a boot entry for this target may name and 4
    // the first that is refused.
    for (std::uint16_t l = 0; l < 4; ++l) target.add(Lun(l));
    host.remote_port(0, target);
    use(host);
    std::string rows;
    // Subsystem 0x0141 serves two ports but needs a single board row, so the distinct values are
    // listed here instead of walking kSubsystems.
    for (std::uint16_t s : {0x0141, 0x0144}) {
      rows += board_row(s, kMaker);
    }
    properties(rows);
    rebuild();
    for (int i = 0; i < 3; ++i) {
      port_[i] = listed(kPorts[i].wwpn);
      ASSERT_NE(port_[i], nullptr) << kPorts[i].id;
    }
    // Every port starts with its BIOS on, selectable boot off and no boot
    // entries.
    for (SDMDevice* p : port_) poke(p, {{NVRAMVarDisableBIOS, 0}, {NVRAMVarEnableSelectableBoot, 0}});
  }
  // The boot device list and g_bIsIA64Host are process-wide. A test that stops at a failed ASSERT
  // leaves them set, so they are put back here and not at the end of each test.
  void TearDown() override {
    FreeSDMBootDeviceList();
    g_bIsIA64Host = 0;
    NvramHost::TearDown();
  }
  // Reads one setting out of an image held in memory, without asking the port for its NVRAM. The
  // const_cast is there because SDGetVariableValue takes a non-const pointer.
  static std::uint32_t var(SDMDevice* p, const std::uint8_t* image, int v) {
    return SDGetVariableValue(static_cast<int>(p->DeviceHandle), const_cast<std::uint8_t*>(image),
                              static_cast<EnumNVRAMVar>(v));
  }
  // Sets settings in the port's NVRAM (boot names all cleared) and reads it back.
  void poke(SDMDevice* p, std::initializer_list<std::pair<int, std::uint32_t>> values) {
    ASSERT_EQ(PostVerifyHBAParameter(p), 0);
    Bytes image(p->DeviceCurrentNVRAM, p->DeviceCurrentNVRAM + 512);
    const int h = static_cast<int>(p->DeviceHandle);
    // Variables 72 to 79 are the eight bytes of the primary port name; the alternates' names lie
    // within 98 to 124. Both ranges are cleared before the caller's values go in, so {72, 0x50}
    // survives and gives the name 50:00:00:00:00:00:00:00.
    for (int v = 72; v <= 79; ++v) SDSetVariableValue(h, image.data(), static_cast<EnumNVRAMVar>(v), 0);
    for (int v = 98; v <= 124; ++v) SDSetVariableValue(h, image.data(), static_cast<EnumNVRAMVar>(v), 0);
    for (auto [v, value] : values) SDSetVariableValue(h, image.data(), static_cast<EnumNVRAMVar>(v), value);
    ASSERT_EQ(updateNVRam(p, image.data(), 512, 1, 1), 0);
  }
  // Asks the driver for the NVRAM instead of using DeviceCurrentNVRAM, so a test can tell what
  // reached the port from what the working image claims. It uses EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  Bytes stored(SDMDevice* p) {
    Bytes image(512, 0);
    EXPECT_EQ(SDGetNVRam(static_cast<int>(p->DeviceHandle), 0, 1, image.data(), 512), SDMGT_NONE);
    return image;
  }
  // HBAParameters keeps a name as eight 32-bit integers, one byte in each, so they are narrowed to
  // bytes before being formatted.
  static std::string name_of(const std::int32_t* n) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(n[i]);
    return text(b);
  }
  // In the NVRAM a name is spread over eight consecutive variables, one byte each: first = 72
  // reads variables 72 to 79.
  static std::string name_at(SDMDevice* p, const Bytes& image, int first) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(var(p, image.data(), first + i));
    return text(b);
  }
  // Counts the write calls in the driver log, which also holds earlier calls: clear the log right
  // before the step being measured.
  static std::size_t writes() {
    std::size_t n = 0;
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash()) n += c.write ? 1 : 0;
    return n;
  }

  // Filled by SetUp in kPorts order: 0 has the target, 1 is the other port of the same adapter and
  // sees no target, 2 is on the second adapter.
  SDMDevice* port_[3] = {};
};

// Each case applies a list of one entry to a fresh copy of the same settings, so a change made by
// one case cannot hide or cause the result of the next.
TEST_F(BootHost, ABootListIsAppliedEntryByEntryAndALunTheTargetLacksIsRefused) {
  HBAParameters p{};
  ASSERT_EQ(GetBootDeviceInfo(port_[0], &p, 1), 0);
  // All three alternates get the name 11:22:33:44:55:66:77:88 and differ only in their LUNs, 1, 2
  // and 3. Nonzero values are needed to see that clearing one entry leaves its neighbours alone.
  for (int i = 0; i < 8; ++i) p.Alt1BootPortName[i] = p.Alt2BootPortName[i] = p.Alt3BootPortName[i] = 0x11 * (i + 1);
  p.Alt1BootLunNumber = 1;
  p.Alt2BootLunNumber = 2;
  p.Alt3BootLunNumber = 3;
  const HBAParameters before = p;

  const Wwn target = wwn(kTargetWwpn);
  const Wwn node = wwn(kTargetWwnn);
  const Wwn stranger = wwn(kStranger);
  const std::uint8_t zero[8] = {};
  // In entry, 0 is the primary and 1 to 3 are the alternates. In rc, 118 is the refusal of a LUN.
  struct Case {
    const char* what;
    const std::uint8_t* port;
    int lun, entry, rc;
  } const cases[] = {
      {"alternate 2 cleared alone", zero, 0, 2, 0},
      {"primary to a LUN the target has", target.data(), 3, 0, 0},
      {"primary to a LUN the target lacks", target.data(), 4, 0, 118},
      {"primary to a target not discovered", stranger.data(), 9, 0, 0},
      {"a LUN wider than the NVRAM keeps", stranger.data(), 256, 0, 118},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HBAParameters q = before;
    // The message buffer and the list are global. Without clearing them, the text of an earlier
    // refusal could satisfy the check below and the list would hold more than one entry.
    MsgStr[0] = '\0';
    FreeSDMBootDeviceList();
    ASSERT_EQ(AddBootDeviceToDeviceList(node.data(), c.port, 5, c.lun, c.entry, 1), 0);
    EXPECT_EQ(CountBootDeviceEntry(g_SDMBootDeviceList), 1);
    EXPECT_EQ(UpdateBootDeviceEntryList(port_[0], &q, g_SDMBootDeviceList), c.rc);
    if (c.rc != 0) {
      EXPECT_STREQ(MsgStr, "Configuration aborted. Invalid LUN number!");
      continue;
    }
    // An all-zero port name is a request to clear: entry 2 loses its name and its LUN goes from 2
    // to 0, while alternates 1 and 3 keep theirs.
    if (c.entry == 2) {
      EXPECT_EQ(name_of(q.Alt2BootPortName), "00:00:00:00:00:00:00:00");
      EXPECT_EQ(q.Alt2BootLunNumber, 0);
      EXPECT_EQ(name_of(q.Alt1BootPortName), name_of(before.Alt1BootPortName));
      EXPECT_EQ(name_of(q.Alt3BootPortName), name_of(before.Alt3BootPortName));
      EXPECT_EQ(q.Alt3BootLunNumber, 3);
    } else {
      EXPECT_EQ(name_of(q.BootPortName), text(c.port));
      EXPECT_EQ(name_of(q.BootNodeName), kTargetWwnn);
      EXPECT_EQ(q.BootLunNumber, c.lun);
      EXPECT_EQ(q.BootTargetID, 5);
      EXPECT_EQ(name_of(q.Alt2BootPortName), name_of(before.Alt2BootPortName));
    }
  }
  EXPECT_EQ(UpdateBootDeviceEntryList(nullptr, &p, nullptr), 8);

  // The list keeps its order and is printed entry by entry.
  FreeSDMBootDeviceList();
  // Target ID 1 and LUN 0x1a go in, and the expected text shows the LUN in hexadecimal, 1a and not
  // 26. Names are printed upper case with dashes, unlike the colon form that text() gives.
  AddBootDeviceToDeviceList(node.data(), target.data(), 1, 0x1a, 0, 1);
  AddBootDeviceToDeviceList(zero, zero, 0, 0, 3, 0);
  EXPECT_EQ(g_SDMBootDeviceList->next->Entry, 3);
  Capture out;
  PrintBootDeviceList(g_SDMBootDeviceList);
  EXPECT_THAT(out.take(), HasSubstr("Boot Cfg Type 0: 20-00-02-5A-1E-40-00-00 50-00-02-5A-1E-40-00-00 TargetId 1 "
                                    "LunId 1a\nBoot Cfg Type 3: 00-00"));
  FreeSDMBootDeviceList();
  EXPECT_EQ(g_SDMBootDeviceList, nullptr);
}

// One request at a time: how it stands to the entry it names, and applied
// as the list would apply it.
TEST_F(BootHost, OneRequestIsClassifiedAndApplied) {
  HBAParameters p{};
  ASSERT_EQ(GetBootDeviceInfo(port_[0], &p, 1), 0);
  const Wwn target = wwn(kTargetWwpn);
  const Wwn node = wwn(kTargetWwnn);
  const Wwn stranger = wwn(kStranger);
  const Wwn none{};
  // The primary holds the known target and alternate 1 is empty, so the same request can meet an
  // equal, a different or an empty entry depending on the slot it names.
  for (int i = 0; i < 8; ++i) {
    p.BootPortName[i] = target[i];
    p.Alt1BootPortName[i] = 0;
  }
  SDMBootDevice e{};
  std::memcpy(e.NodeName, node.data(), 8);
  // The kinds are: 2 when the entry already holds the requested name, 3 when it holds another one,
  // 1 when it is empty, 0 when the request itself has a zero name, and -1 for an entry outside 0
  // to 3 or null settings.
  const struct {
    const std::uint8_t* port;
    int entry;
    int kind;
  } cases[] = {
      {target.data(), 0, 2}, {stranger.data(), 0, 3}, {stranger.data(), 1, 1}, {none.data(), 0, 0}, {target.data(), 4, -1},
  };
  for (const auto& c : cases) {
    std::memcpy(e.PortName, c.port, 8);
    e.Entry = c.entry;
    EXPECT_EQ(SearchBootDeviceEntries(&p, &e), c.kind) << c.entry;
  }
  EXPECT_EQ(SearchBootDeviceEntries(nullptr, &e), -1);

  HBAParameters q = p;
  std::memcpy(e.PortName, target.data(), 8);
  e.Entry = 0;
  e.LunID = 3;
  e.TargetID = 5;
  // The second request asks for LUN 4, which the target lacks. Had the chain been followed, the
  // call would return 118 instead of 0. The copy is made before e.next is set, so the chain does
  // not loop back on itself.
  SDMBootDevice later = e;
  e.next = &later;  // only the one request is applied
  later.LunID = 4;
  EXPECT_EQ(UpdateBootDeviceEntries(port_[0], &q, &e), 0);
  EXPECT_EQ(q.BootLunNumber, 3);
  e.LunID = 4;
  EXPECT_EQ(UpdateBootDeviceEntries(port_[0], &q, &e), 118);
  EXPECT_EQ(UpdateBootDeviceEntries(nullptr, &q, &e), 8);
  EXPECT_EQ(CheckBootTargetID(port_[0], 300), 0);
}

TEST_F(BootHost, TheSetCommandWritesThePrimaryEntryAndKeepsTheImageOnAFailedWrite) {
  const Wwn target = wwn(kTargetWwpn);
  const Wwn node = wwn(kTargetWwnn);
  // The command takes only the port; the entries to apply come from the global list, which
  // therefore has to be filled first.
  ASSERT_EQ(AddBootDeviceToDeviceList(node.data(), target.data(), 0, 2, 0, 1), 0);
  {
    Capture out;
    ASSERT_EQ(SetAdapterBootDevices(port_[0]), 0);
    // The port boots from the SAN once the entry is set: the write made no reset.
    EXPECT_THAT(out.take(), HasSubstr("HBA Parameters update complete. Changes have been saved to HBA instance"));
  }
  Bytes image = stored(port_[0]);
  EXPECT_EQ(name_at(port_[0], image, 72), kTargetWwpn);
  EXPECT_EQ(var(port_[0], image.data(), NVRAMVarBootLUNNumber), 2u);
  EXPECT_EQ(var(port_[0], image.data(), NVRAMVarExtIFWCBEnableBit), 1u);
  // A fresh read into an empty record shows that the entry survives the round trip through the
  // NVRAM. The same record is altered below for the failed write.
  HBAParameters p{};
  ASSERT_EQ(GetBootDeviceInfo(port_[0], &p, 0), 0);
  EXPECT_EQ(name_of(p.BootNodeName), kTargetWwnn) << "the node name of the discovered target";
  EXPECT_EQ(IsConfigureToBootFromSAN(port_[0]), 1);

  // A refused LUN is reported and nothing is written.
  FreeSDMBootDeviceList();
  AddBootDeviceToDeviceList(node.data(), target.data(), 0, 7, 0, 1);
  // The successful command above logged its own writes, so the log is emptied before checking that
  // the refused one makes none.
  zvsim::DriverLog::clear();
  {
    Capture out;
    EXPECT_EQ(SetAdapterBootDevices(port_[0]), 118);
    EXPECT_THAT(out.take(), HasSubstr("Configuration aborted. Invalid LUN number!"));
  }
  EXPECT_EQ(writes(), 0u);

  // A failed write leaves the working image as it was.
  const Bytes working(port_[0]->DeviceCurrentNVRAM, port_[0]->DeviceCurrentNVRAM + 512);
  // The entry was stored with LUN 2, so asking for 1 gives the write something to change. Both
  // requests 22 and 24 are made to fail; 24 is the one the next test names kWriteNvram.
  p.BootLunNumber = 1;
  Faults::set(Channel::fc, 22, {.status = 0x4});
  Faults::set(Channel::fc, 24, {.status = 0x4});
  EXPECT_EQ(SetBootDeviceInfo(port_[0], &p), 82);
  EXPECT_NE(UpdateHBAParameters(port_[0], &p), 0) << "the driver's status";
  Faults::clear(Channel::fc, 22);
  Faults::clear(Channel::fc, 24);
  EXPECT_EQ(Bytes(port_[0]->DeviceCurrentNVRAM, port_[0]->DeviceCurrentNVRAM + 512), working);

  // Clearing all four entries.
  FreeSDMBootDeviceList();
  const std::uint8_t zero[8] = {};
  // One zero-named request for each entry, 0 to 3: ClearBootDevices works from the global list
  // just as the set command does.
  for (int e = 0; e < 4; ++e) AddBootDeviceToDeviceList(zero, zero, 0, 0, e, 0);
  {
    Capture out;
    EXPECT_EQ(ClearBootDevices(port_[0]), 0);
  }
  image = stored(port_[0]);
  EXPECT_EQ(name_at(port_[0], image, 72), "00:00:00:00:00:00:00:00");

  // Refusals before any read.
  Capture out;
  EXPECT_EQ(SetAdapterBootDevices(nullptr), 8);
  EXPECT_EQ(SetSelectableBootOption(nullptr), 8);
  EXPECT_THAT(out.take(), HasSubstr("Unable to locate the specified HBA!"));
}

// A boot command whose NVRAM step fails says which, with a code: a read
// before the write (nothing written: 81, 66 or 83), the write (nothing
// written, 82), or the read-back after the write (the change saved, 81);
// the stored NVRAM tells what happened.
TEST_F(BootHost, ABootCommandSaysWhichNvramStepFailed) {
  // The test first measures how many NVRAM reads a successful command makes, then repeats the
  // command with one chosen read or write failing and compares the code, the message and the
  // stored NVRAM.
  constexpr std::uint64_t kReadNvram = 23, kWriteNvram = 24;
  // SetSelectableBootOption is what "-e <port> enable" runs. The reads of
  // a command that works: the last two follow its write.
  std::string shown;
  poke(port_[1], {{NVRAMVarEnableSelectableBoot, 0}});
  // The parameter table is global, so it is reset before the request is entered. The request "ES"
  // with 1 is what makes the command turn NVRAMVarEnableSelectableBoot on.
  InitializeParamTable();
  AddUserNVRAMConfig("ES", 1);
  // The counter also includes the calls made by SetUp and poke, so the command's own reads are the
  // difference between two samples.
  const std::uint64_t before = Faults::calls(Channel::fc, kReadNvram);
  {
    Capture out;
    ASSERT_EQ(SetSelectableBootOption(port_[1]), 0) << out.take();
  }
  const auto reads = static_cast<std::uint32_t>(Faults::calls(Channel::fc, kReadNvram) - before);
  ASSERT_GE(reads, 4u);
  struct Case {
    const char* what;
    std::uint64_t request;
    std::uint32_t after;  // the command's reads or writes before the failing one
    int result;
    const char* said;
    bool written;
  };
  // The last case derives its position from the measured count: with 5 reads, after = 3 lets three
  // succeed and fails the fourth, the first one that follows the write. It is the one failure that
  // still leaves the new setting stored.
  const Case cases[] = {
      {"its first read", kReadNvram, 0, 81, "Unable to retrieve HBA parameters of HBA instance ", false},
      {"the read under the write lock", kReadNvram, 1, 66, "Unable to read the current NVRAM of HBA instance ",
       false},
      {"the read that keeps what the write preserves", kReadNvram, 2, 83,
       "Unable to update HBA Parameters of this HBA (Instance ", false},
      {"the write", kWriteNvram, 0, 82, "Unable to update HBA Parameters of this HBA (Instance ", false},
      {"the read-back", kReadNvram, reads - 2, 81, "Changes have been saved to HBA instance ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from 0 makes a completed write visible as 1. poke and stored use the port's NVRAM
    // themselves, so they run before the fault is set; otherwise they could use up the allowed
    // calls or fail in the command's place.
    poke(port_[1], {{NVRAMVarEnableSelectableBoot, 0}});
    const Bytes stored_before = stored(port_[1]);
    InitializeParamTable();
    AddUserNVRAMConfig("ES", 1);
    Faults::set(Channel::fc, c.request, {.status = 0x4, .after = c.after});
    int rc = -1;
    {
      Capture out;
      rc = SetSelectableBootOption(port_[1]);
      shown = out.take();
    }
    // Cleared before the checks, because stored() below has to read the port again.
    Faults::clear(Channel::fc, c.request);
    EXPECT_EQ(rc, c.result) << shown;
    EXPECT_THAT(shown, HasSubstr(c.said));
    EXPECT_EQ(var(port_[1], stored(port_[1]).data(), NVRAMVarEnableSelectableBoot), c.written ? 1u : 0u);
    if (!c.written) EXPECT_EQ(stored(port_[1]), stored_before);
  }
}

// The default here means an all-zero primary name, LUN 0 and selectable boot on. The first call
// starts with all three different and writes; the second finds them in place and only reports it.
TEST_F(BootHost, TheAutomaticChoiceWritesOnlyWhenTheDefaultIsNotSet) {
  poke(port_[1], {{NVRAMVarEnableSelectableBoot, 0}, {72, 0x50}, {NVRAMVarBootLUNNumber, 4}});
  {
    Capture out;
    ASSERT_EQ(SetAutoBootDevices(port_[1]), 0);
  }
  Bytes image = stored(port_[1]);
  EXPECT_EQ(name_at(port_[1], image, 72), "00:00:00:00:00:00:00:00");
  EXPECT_EQ(var(port_[1], image.data(), NVRAMVarBootLUNNumber), 0u);
  EXPECT_EQ(var(port_[1], image.data(), NVRAMVarEnableSelectableBoot), 1u);

  zvsim::DriverLog::clear();
  Capture out;
  EXPECT_EQ(SetAutoBootDevices(port_[1]), 0);
  EXPECT_THAT(out.take(), HasSubstr("Current HBA already configured with BIOS boot default (HBA instance"));
  EXPECT_EQ(writes(), 0u);
}

TEST_F(BootHost, AnAdapterBootsFromTheSanByItsNamesItsReadyTargetsOrItsOtherPort) {
  EXPECT_EQ(IsConfigureToBootFromSAN(nullptr), 0);
  // A converged chip always answers yes, before any read.
  for (std::uint16_t id : {0x8001, 0x8031, 0x8044}) {
    // A copy is altered so that the listed port keeps its real device ID for the rest of the test.
    SDMDevice converged = *port_[0];
    converged.DeviceChipProperty.DeviceID = id;
    EXPECT_EQ(IsConfigureToBootFromSAN(&converged), 1) << id;
  }
  EXPECT_EQ(IsConfigureToBootFromSAN(port_[0]), 0) << "no names, selectable boot off";

  // Selectable boot with zero names: any ready target makes a boot device.
  poke(port_[0], {{NVRAMVarEnableSelectableBoot, 1}});
  EXPECT_EQ(GetFCBootConfigInfo(port_[0]), 1);
  poke(port_[1], {{NVRAMVarEnableSelectableBoot, 1}});
  EXPECT_EQ(GetFCBootConfigInfo(port_[1]), 0) << "no targets";
  // The BIOS turned off answers no whatever the names say.
  poke(port_[0], {{NVRAMVarEnableSelectableBoot, 1}, {NVRAMVarDisableBIOS, 1}, {72, 0x50}});
  EXPECT_EQ(GetFCBootConfigInfo(port_[0]), 0);

  // The second port alone has a primary entry: asking the first answers yes.
  poke(port_[0], {});
  poke(port_[1], {{72, 0x50}, {73, 0x01}});
  EXPECT_EQ(GetFCBootConfigInfo(port_[0]), 0);
  EXPECT_EQ(IsConfigureToBootFromSAN(port_[0]), 1);
  EXPECT_EQ(IsConfigureToBootFromSAN(port_[2]), 0) << "a one-port adapter of its own";
  // An alternate entry alone counts too.
  poke(port_[1], {{107, 0x50}});
  EXPECT_EQ(GetFCBootConfigInfo(port_[1]), 1);
}

TEST_F(BootHost, ReadingTakesOnlyModesZeroAndOneAndTheEfiFormWritesItsOwnVariables) {
  HBAParameters p{};
  // Filling the record with 0x5a bytes makes each 32-bit field read 0x5a5a5a5a, so a refused call
  // that touched BootLunNumber would be noticed.
  std::memset(&p, 0x5a, sizeof p);
  EXPECT_EQ(GetBootDeviceInfo(port_[0], &p, 2), 0x20000064);
  EXPECT_EQ(p.BootLunNumber, 0x5a5a5a5a) << "the record untouched";
  EXPECT_EQ(GetBootDeviceInfo(nullptr, &p, 0), 8);
  EXPECT_EQ(SetBootDeviceInfo(nullptr, &p), 8);

  // With this flag on, applying a primary entry also turns selective login and selective LUN on
  // and world login off. TearDown puts the flag back.
  g_bIsIA64Host = 1;
  p = HBAParameters{};
  ASSERT_EQ(GetBootDeviceInfo(port_[2], &p, 1), 0);
  const Wwn stranger = wwn(kStranger);
  const std::uint8_t node[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  FreeSDMBootDeviceList();
  // Port 2 sees no targets, so LUN 6 is accepted without being compared with a LUN list.
  AddBootDeviceToDeviceList(node, stranger.data(), 0, 6, 0, 1);
  ASSERT_EQ(UpdateBootDeviceEntryList(port_[2], &p, g_SDMBootDeviceList), 0);
  EXPECT_EQ(p.EnableSelectiveLogin, 1);
  EXPECT_EQ(p.EnableSelectiveLUN, 1);
  EXPECT_EQ(p.ForceWorldLogin, 0);
  ASSERT_EQ(SetBootDeviceInfo(port_[2], &p), 0);
  const Bytes image = stored(port_[2]);
  EXPECT_EQ(name_at(port_[2], image, 72), kStranger) << "a 512-byte chip keeps the port name at 72";
  EXPECT_EQ(var(port_[2], image.data(), NVRAMVarSelectiveLogin), 1u);
  EXPECT_EQ(var(port_[2], image.data(), NVRAMVarBootLUNNumber), 6u);
}

TEST_F(BootHost, TheViewsShowEachEntryAndTellRefusedPorts) {
  // LUN 0x102 is 258, more than a byte holds; the view shows its low byte, 2.
  poke(port_[0], {{NVRAMVarEnableSelectableBoot, 1}, {72, 0x50}, {NVRAMVarBootLUNNumber, 0x102}});
  Capture out;
  EXPECT_EQ(ViewSingleAdapterBootDevices(port_[0]), 0);
  const std::string shown = out.take();
  EXPECT_THAT(shown, HasSubstr("Boot Device Settings:\n---------------------------------------\n"
                               "Selectable Boot: Enabled\n"));
  EXPECT_THAT(shown, HasSubstr("(Primary    ) Boot Port Name        LUN\n----------------------------     ------\n"
                               "50-00-00-00-00-00-00-00               2\n"));
  EXPECT_THAT(shown, HasSubstr("(Alternate 3) Boot Port Name        LUN"));
  Capture again;
  EXPECT_EQ(ViewSingleAdapterBootDevices(nullptr), 8);
  EXPECT_EQ(ViewAllAdaptersAllBootDevices(), 0);
  const std::string all = again.take();
  EXPECT_THAT(all, HasSubstr("Unable to locate the specified HBA!"));
  // Each view has four entries headed by a parenthesised label, so three ports give at least 12
  // opening brackets.
  EXPECT_EQ(std::count(all.begin(), all.end(), '(') >= 4 * 3, true);

  // A port of no listed adapter is refused with 7, and its document says so.
  SDMDevice unlisted = *port_[0];
  // Port 0's WWPN ends in 00, which becomes 5A, a name that no listed port has. Only the copy is
  // changed.
  unlisted.DevicePortProperty.WWN[7] ^= 0x5A;
  bXmlOutPut = 1;
  Capture xml;
  EXPECT_EQ(ViewSingleAdapterBootDevices(&unlisted), 7);
  // The flag is global and switches the output format, so it goes back to 0 right after the call.
  bXmlOutPut = 0;
  const std::string doc = xml.take();
  EXPECT_THAT(doc, HasSubstr("Boot device feature is disabled on this OS"));
  EXPECT_THAT(doc, HasSubstr("<Status> 1 </Status>"));
}

// Which settings the parameter update writes on each chip family: the image
// read back from the port against the one before.
TEST_F(BootHost, TheParameterUpdateWritesTheSettingsEachChipTakes) {
  // The four flags say whether the update is expected to change that setting on the chip.
  // Execution throttle and login retry count have no flag because they are written on every chip
  // in the table.
  struct Case {
    std::uint16_t id;
    int chip;
    bool dataRate, outOfOrder, longRange, fabric;
  } const cases[] = {
      {0x6322, 7, true, false, false, false},  {0x2532, 12, true, true, true, false},
      {0x8033, 23, true, true, false, false}, {0x2031, 24, true, true, true, true},
      {0x2071, 25, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    SDMDevice copy = *port_[2];
    SDMDevice* d = &copy;
    d->DeviceChipProperty.DeviceID = c.id;
    ASSERT_EQ(CoreGetKXCType(d), c.chip);
    ASSERT_EQ(PostVerifyHBAParameter(port_[2]), 0);
    // The copy was taken before PostVerifyHBAParameter ran on the real port, so the verified
    // working image is carried over to it.
    std::memcpy(d->DeviceCurrentNVRAM, port_[2]->DeviceCurrentNVRAM, 512);
    const Bytes before = stored(d);
    HBAParameters p{};
    ASSERT_EQ(GetAdapterNVRAMSettings(d, const_cast<std::uint8_t*>(before.data()), &p), 0);
    // Gives a value that surely differs from the stored one: a, unless a is what is stored, then
    // b. A throttle of 32 becomes 64 and anything else becomes 32. Without this, a setting that
    // was skipped could pass for one that was written.
    const auto flip = [&](int v, std::int32_t a, std::int32_t b) { return var(d, before.data(), v) == static_cast<std::uint32_t>(a) ? b : a; };
    p.ExecutionThrottle = flip(NVRAMVarExecutionThrottle, 32, 64);
    p.LoginRetryCount = flip(NVRAMVarRetryCount, 7, 9);
    p.DataRate = flip(NVRAMVarDataRate, 2, 3);
    p.RecvOutOfOrderDataBit = flip(NVRAMVarRecvOutOfOrderDataBit, 1, 0);
    // The long range setting is read straight from bit 0 of byte 406 and inverted, for the same
    // reason as flip.
    p.EnableLRBit = (before[406] & 1) ? 0 : 1;
    p.EnableFabricAssignWWN = flip(NVRAMVarEnableFabricAssigWWPN, 1, 0);
    zvsim::DriverLog::clear();
    ASSERT_EQ(UpdateHBAParameters(d, &p), 0);
    const Bytes after = stored(d);
    const auto now = [&](int v, std::int32_t want) { return var(d, after.data(), v) == static_cast<std::uint32_t>(want); };
    EXPECT_TRUE(now(NVRAMVarExecutionThrottle, p.ExecutionThrottle));
    EXPECT_TRUE(now(NVRAMVarRetryCount, p.LoginRetryCount));
    // Both sides are booleans: where the table says false, the stored value must not be the
    // requested one. On chip 23, for example, the out-of-order bit changes while the long range
    // and fabric bits stay as they were.
    EXPECT_EQ(now(NVRAMVarDataRate, p.DataRate), c.dataRate);
    EXPECT_EQ(now(NVRAMVarRecvOutOfOrderDataBit, p.RecvOutOfOrderDataBit), c.outOfOrder);
    EXPECT_EQ((after[406] & 1) == p.EnableLRBit, c.longRange);
    EXPECT_EQ(now(NVRAMVarEnableFabricAssigWWPN, p.EnableFabricAssignWWN), c.fabric);
    EXPECT_EQ(Bytes(d->DeviceCurrentNVRAM, d->DeviceCurrentNVRAM + 512), after) << "the working image takes the write";
  }

  // A port that boots from the SAN needs a reboot; one that does not needs
  // none.
  for (bool boots : {false, true}) {
    SCOPED_TRACE(boots);
    poke(port_[0], {{72, boots ? 0x50u : 0u}});
    HBAParameters p{};
    ASSERT_EQ(GetHBAParamsInfo(port_[0], &p, nullptr, 1), 0);
    ASSERT_EQ(UpdateHBAParameters(port_[0], &p), 0);
    EXPECT_EQ(IsNoRebootRequired(), boots ? 0 : 1);
  }
  HBAParameters p{};
  EXPECT_EQ(UpdateHBAParameters(nullptr, &p), 8);
}

// A chip below 8 holds a 256-byte NVRAM: the image handed in is that long,
// and a setting the layout keeps from offset 0x100 on has nowhere to go.
TEST_F(BootHost, A256ByteImageIsReadAndWrittenWithinItsLength) {
  SDMDevice copy = *port_[2];
  SDMDevice* d = &copy;
  d->DeviceChipProperty.DeviceID = 0x6322;
  ASSERT_EQ(CoreGetKXCType(d), 7);
  const Bytes whole = stored(d);
  // Its own allocation of 256 bytes, so a read or write past it is caught.
  const std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[256]);
  std::memcpy(image.get(), whole.data(), 256);
  HBAParameters p{};
  ASSERT_EQ(GetAdapterNVRAMSettings(d, image.get(), &p), 0);
  EXPECT_EQ(p.ExecutionThrottle, static_cast<std::int32_t>(var(d, whole.data(), NVRAMVarExecutionThrottle)));
  EXPECT_EQ(p.PortDownRetryCount, 0) << "kept past the image: nothing to read";
  p.ExecutionThrottle = p.ExecutionThrottle == 32 ? 64 : 32;
  ASSERT_EQ(SaveAdapterNVRAMSettings(d, image.get(), &p, 1), 0);
  EXPECT_EQ(var(d, stored(d).data(), NVRAMVarExecutionThrottle), static_cast<std::uint32_t>(p.ExecutionThrottle));

  // A setting past the image is refused by name, and nothing is written.
  const Bytes before = stored(d);
  // The field was read as 0, so 45 is a change that has to be stored and cannot be. The throttle
  // is changed too, to show that the refusal covers the whole save and not just the setting that
  // does not fit.
  p.PortDownRetryCount = 45;
  p.ExecutionThrottle = p.ExecutionThrottle == 32 ? 64 : 32;
  EXPECT_EQ(SaveAdapterNVRAMSettings(d, image.get(), &p, 1), 82);
  EXPECT_EQ(stored(d), before);
}

TEST_F(BootHost, ASettingTheChipsNvramCannotHoldIsReportedNotWritten) {
  const std::uint16_t chip = port_[2]->DeviceChipProperty.DeviceID;
  port_[2]->DeviceChipProperty.DeviceID = 0x2312;
  ASSERT_LT(CoreGetKXCType(port_[2]), 8);
  const Bytes before = stored(port_[2]);
  for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
  // Entry 15 is the port down retry count and 16 the execution throttle. Each request avoids the
  // stored value, 45 turning into 46 and 48 into 40 if already there, so both are real changes.
  User_NVRam_Entry[15].Value = var(port_[2], before.data(), NVRAMVarPortDownRetryCount) == 45 ? 46 : 45;
  User_NVRam_Entry[16].Value = var(port_[2], before.data(), NVRAMVarExecutionThrottle) == 48 ? 40 : 48;
  Capture out;
  const int rc = SetAdapterNVRAM(port_[2], 1);
  // The request table and the device ID are put back before any check, as both outlive the
  // command.
  for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
  port_[2]->DeviceChipProperty.DeviceID = chip;
  EXPECT_EQ(rc, 82);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Its NVRAM cannot hold: Port Down Retry Count."));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("update complete")));
  EXPECT_EQ(stored(port_[2]), before) << "the throttle, which fits, is not written alone either";
}

// A decode fills every field the Part reads on the chip from the image (the
// image's value, read the driver interface's way) and leaves the others as
// the caller had them: extended logging and LIP reset are read on every
// chip, though written on the older ones only.
TEST_F(BootHost, TheDecodeReadsEachFieldItsChipKeeps) {
  constexpr std::int32_t kUntouched = 0x5a5a5a5a;
  // Pairs a record field with its NVRAM variable and with a rule telling on which chips the decode
  // fills it. The rules are lambdas without captures, which convert to plain function pointers.
  struct Field {
    const char* name;
    std::int32_t HBAParameters::*field;
    int variable;
    bool (*read)(int chip);
  };
  const Field fields[] = {
      {"data rate", &HBAParameters::DataRate, NVRAMVarDataRate, [](int c) { return c > 1; }},
      {"confirm", &HBAParameters::EnableFibreChannelConfirm, NVRAMVarEnableFCConfirm, [](int c) { return c <= 7; }},
      {"extended logging", &HBAParameters::EnableExtendedLogging, NVRAMVarEnableExtendedLogging, [](int) { return true; }},
      {"LIP reset", &HBAParameters::EnableLipReset, NVRAMVarEnableLIPReset, [](int) { return true; }},
      {"out of order", &HBAParameters::RecvOutOfOrderDataBit, NVRAMVarRecvOutOfOrderDataBit, [](int c) { return c > 7; }},
      {"fabric WWN", &HBAParameters::EnableFabricAssignWWN, NVRAMVarEnableFabricAssigWWPN,
       [](int c) { return c == 24 || c == 25; }},
  };
  for (const std::uint16_t id : {0x6322, 0x2532, 0x2071}) {
    SDMDevice copy = *port_[2];
    SDMDevice* d = &copy;
    d->DeviceChipProperty.DeviceID = id;
    const int chip = CoreGetKXCType(d);
    SCOPED_TRACE(chip);
    Bytes image = stored(d);
    // Left uninitialised and then filled with 0x5a bytes, so a field the decode skips still equals
    // kUntouched. A zeroed record could not tell a skipped field from one read as 0.
    HBAParameters p;
    std::memset(&p, 0x5a, sizeof p);
    ASSERT_EQ(GetAdapterNVRAMSettings(d, image.data(), &p), 0);
    for (const Field& f : fields) {
      SCOPED_TRACE(f.name);
      // On chip 7, for example, confirm must come from the image while out of order keeps the
      // pattern, since 7 > 7 is false; on chip 12 it is the other way round.
      if (f.read(chip))
        EXPECT_EQ(p.*f.field, static_cast<std::int32_t>(var(d, image.data(), f.variable)));
      else
        EXPECT_EQ(p.*f.field, kUntouched);
    }
  }
}

// Every port is tried; the result is the last failing port's, a port whose
// table refuses the setting included.
TEST_F(BootHost, AllPortsEndWithTheLastFailingPortsCode) {
  const std::uint16_t chip = port_[2]->DeviceChipProperty.DeviceID;
  // The last port on a chip whose table refuses the execution throttle.
  port_[2]->DeviceChipProperty.DeviceID = 0x2071;
  for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
  User_NVRam_Entry[16].Value = 48;  // ExecutionThrottle
  // In the second round the other ports fail on their writes, a failure that gives 82 in the next
  // test. The result is still 60, because port 2 comes last and its refusal replaces the earlier
  // code.
  for (const bool writesFail : {false, true}) {
    SCOPED_TRACE(writesFail ? "the other ports' writes fail" : "the other ports are written");
    if (writesFail) {
      Faults::set(Channel::fc, 22, {.status = 0x4});
      Faults::set(Channel::fc, 24, {.status = 0x4});
    }
    Capture out;
    EXPECT_EQ(SetAllAdapterNVRAM(1), 60);
    Faults::clear(Channel::fc, 22);
    Faults::clear(Channel::fc, 24);
    EXPECT_THAT(out.take(), HasSubstr("Invalid HBA parameter setting for HBA instance"));
  }
  // The request table is shared by the whole process, so a value left in it would be applied by
  // the next command that updates the parameters.
  for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
  port_[2]->DeviceChipProperty.DeviceID = chip;
}

TEST_F(BootHost, TheUserRequestsAreAppliedToOnePortOrAllAndAFailedWriteShows) {
  for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
  User_NVRam_Entry[16].Value = 48;  // ExecutionThrottle
  {
    Capture out;
    EXPECT_EQ(SetAdapterNVRAM(port_[2], 1), 0);
    EXPECT_THAT(out.take(), HasSubstr("HBA Parameters update complete. Changes have been saved to HBA instance"));
  }
  EXPECT_EQ(var(port_[2], stored(port_[2]).data(), NVRAMVarExecutionThrottle), 48u);
  {
    Capture out;
    EXPECT_EQ(SetAdapterNVRAM(nullptr, 1), 8);
    EXPECT_THAT(out.take(), HasSubstr("Please specify the HBA instance or WWPN number!"));
  }
  // Port 2 now stores 48, so 40 is a real change and the command has to attempt the write that the
  // faults below make fail.
  User_NVRam_Entry[16].Value = 40;
  Faults::set(Channel::fc, 22, {.status = 0x4});
  Faults::set(Channel::fc, 24, {.status = 0x4});
  Capture out;
  EXPECT_EQ(SetAllAdapterNVRAM(1), 82);
  Faults::clear(Channel::fc, 22);
  Faults::clear(Channel::fc, 24);
  const std::string all = out.take();
  EXPECT_THAT(all, HasSubstr("Unable to update HBA Parameters of this HBA (Instance"));
  for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
}

}  // namespace
