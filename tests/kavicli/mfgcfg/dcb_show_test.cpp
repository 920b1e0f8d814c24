// The DCB readers and displays on simulated converged boards: the chip type
// 15, K7X and Birch reports, the XML call, the preference that makes a port
// report DCBX on, the refusals and the menu pages (one host a process: the
// steps run in turn).
#include "mpi_hosts.h"
#include "cli/interactive.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "mfgcfg/mpi/dcb.h"

namespace {

using namespace mpitest;

// What the last XML call was given. Both flags start at -1, a value the call is not expected to
// pass, so a call that never came cannot look like one that passed 0 or 1.
struct XmlCall {
  int calls = 0;
  MpiConfigTableParams record{};
  int document = -1;
  int adapter = -1;
};
XmlCall g_xml;
// Takes the place of the emitter for the converged parameters. It copies the record instead of
// keeping the pointer, so the step can still read the values after the display has returned.
int record_xml(SDMDevice*, MpiConfigTableParams* record, int, int document, int adapter) {
  ++g_xml.calls;
  g_xml.record = *record;
  g_xml.document = document;
  g_xml.adapter = adapter;
  return 0;
}
// Never reset, so the counts checked in RefusalsAndMenus (0, then 1) hold because that step alone
// installs press_enter and runs once.
int g_enters = 0;
// The comma expression counts the wait and then yields 0, which lets a menu go on without a key
// being pressed.
int press_enter() { return ++g_enters, 0; }

const char* const kDashes = "------------------------------------------------------\n";

// Joins the DCBX and ETS sections into one string. Callers look for it as a whole, so a missing
// row, a changed order or an extra row between two others fails the match; a row printed after the
// last ETS row would go unnoticed.
std::string dcb_block(const std::vector<std::string>& dcbx, const std::vector<std::string>& ets) {
  std::string s = std::string("----------------------------\nDCBX\nThese DCBX values are the default card/local "
                              "settings.\nTo see the running/current settings, use the TLV option.\n") +
                  kDashes;
  for (const std::string& l : dcbx) s += l + "\n";
  s += std::string("----------------------------\nETS\nThese ETS values are the default/local settings.\nTo see the "
                   "running/current settings, use the TLV option.\nUnused bandwidth are excluded.\n") +
       kDashes;
  for (const std::string& l : ets) s += l + "\n";
  return s;
}

// The steps are methods and not tests of their own, so that the single TEST_F at the end runs them
// against one fixture setup. TearDown puts back the hooks and the file name they replace.
class DcbShow : public MpiHost {
 protected:
  void TearDown() override {
    zvcli::set_xml_emitters(nullptr);
    zvcli::set_enter_keystroke(nullptr);
    // Done here as well as in the XML step, because a fatal assertion there returns before its own
    // restore. The test body has to fill saved_prefs_ before the first step, or this would copy
    // zeros over the name.
    std::memcpy(g_TCLIConfigFileName, saved_prefs_, sizeof saved_prefs_);
    MpiHost::TearDown();
  }
  // The text report of one port. The check inside is an EXPECT, since a gtest ASSERT cannot be
  // used in a function that returns a value; a wrong return code is recorded and the text is still
  // compared.
  std::string shown(SDMDevice* d, int port = 0) {
    Capture out;
    EXPECT_EQ(DisplayNicMpiParameters(d, port, 0, 0), 0);
    return out.take();
  }

  void EachLayoutsReport() {
    SDMDevice* p15 = listed(kChip15a0);
    const std::string text = shown(p15);
    EXPECT_THAT(text, HasSubstr(std::string(kDashes) + "Data Center Bridging\n" + kDashes + "Host Name"));
    // The instance is read from the device, so the check does not depend on how the simulated
    // boards are numbered.
    EXPECT_THAT(text, HasSubstr("HBA Instance                   : " + std::to_string(p15->DeviceNumber) +
                                "\nHBA Model                      : ZV8242\nNode Name                      : "
                                "20-00-02-5A-1E-61-00-00\nPort Name                      : 21-00-02-5A-1E-61-00-00\n"));
    // The chip type 15 table has no Willing field, so a record left at 0 there prints False.
    EXPECT_THAT(text, HasSubstr(dcb_block({"DCBX Enable                    : True",
                                           "Willing                        : False",
                                           "Port Pause Type                : Per Priority Pause",
                                           "SAN Priority COS               : 3"},
                                          {"Priority Tx  Mode              : Bandwidth",
                                           "SAN Bandwidth Percent          : 50",
                                           "SAN Unused Bw To LAN           : True",
                                           "LAN Unused Bw To SAN           : False"})));
    EXPECT_THAT(shown(listed(kK7x1)),
                HasSubstr(dcb_block({"DCBX Enable                    : True", "Willing                        : True",
                                     "Port Pause Type                : Per Priority Pause",
                                     "SAN Priority COS               : 3"},
                                    {"Priority Tx  Mode              : Bandwidth",
                                     "SAN Bandwidth Percent          : 60",
                                     "SAN Unused Bw To LAN           : False",
                                     "LAN Unused Bw To SAN           : True"})));
    // Birch gives the bandwidth by group (10 + 60 + 30 = 100) where the two reports above give one
    // SAN percentage, and it names the FCoE and iSCSI CoS separately.
    EXPECT_THAT(shown(listed(kBirch0)),
                HasSubstr(dcb_block({"DCBX Enable                    : True", "Willing                        : True",
                                     "Port Pause Type                : Per Priority Pause",
                                     "FCOE Priority COS              : 3", "iSCSI Priority COS             : 4"},
                                    {"Priority Tx  Mode              : Bandwidth",
                                     "Priority Group 0               : 10", "Priority Group 1               : 60",
                                     "Priority Group 2               : 30", "Priority Group 3               : 0",
                                     "Priority Group 4               : 0", "Priority Group 5               : 0",
                                     "Priority Group 6               : 0", "Priority Group 7               : 0",
                                     "SAN Unused Bw To LAN           : False",
                                     "LAN Unused Bw To SAN           : True"})));
    // A hand-made record goes straight to the printer, because this flag has to be neither 0 nor 1
    // to reach the N/A text.
    MpiConfigTableParams r{};
    r.SANUnusedBwToLAN = 7;
    Capture out;
    EXPECT_EQ(PrintNicMpiParams(p15, &r, 0), 0);
    EXPECT_THAT(out.take(), HasSubstr("SAN Unused Bw To LAN           : N/A\n"));
  }

  void TheReaders() {
    MpiConfigTableParams r{};
    // The port asked for ends up in PortAccessNo, by which the chip type 15 walk picks the section
    // to decode.
    ASSERT_EQ(GetMpiConfigTableParams(listed(kChip15a1), &r, 1), 0);
    EXPECT_EQ(r.PortAccessNo, 1);
    EXPECT_EQ(r.MaxFrameSize, 2500);
    EXPECT_EQ(r.SANBandwidthPerc, 50);
    MpiConfigTableParams e{};
    // The same Birch board is read twice below. This reader follows the board's own layout, which
    // leaves the SAN percentage at 0; the next one gets 60 out of the same region.
    ASSERT_EQ(GetMpiDataFromCNA(listed(kBirch0), &e), 0);
    EXPECT_EQ(e.SANBandwidthPerc, 0) << "the Birch decoder";
    MpiConfigTableParams k{};
    ASSERT_EQ(GetEPortCfgDataFromHBA(listed(kBirch0), &k), 0);
    EXPECT_EQ(k.SANBandwidthPerc, 60) << "always the K7X decoder: group 1's byte";
    EXPECT_EQ(GetMpiConfigTableParams(nullptr, &r, 0), 8);
    // A K7X board is refused with a code of its own, unlike the missing device on either side,
    // which gives 8.
    EXPECT_EQ(GetMpiDataFromHBA(listed(kK7x0), &r, 0), 121);
    EXPECT_EQ(GetK7XMpiConfigTableParams(nullptr, &r), 8);
  }

  void TheXmlCallAndThePreference() {
    // Works on a copy of the current emitters with one entry replaced, so the others stay as they
    // were.
    zvcli::XmlEmitters e = zvcli::xml_emitters();
    e.nic_mpi_params = record_xml;
    zvcli::set_xml_emitters(&e);
    // Raised for this one call only, as shown() further down expects text again.
    bXmlOutPut = 1;
    EXPECT_EQ(DisplayNicMpiParameters(listed(kChip15a0), 0, 1, 0), 0);
    bXmlOutPut = 0;
    EXPECT_EQ(g_xml.calls, 1);
    EXPECT_EQ(g_xml.document, 1);
    EXPECT_EQ(g_xml.adapter, 1) << "the adapter element whenever a document is asked";
    EXPECT_EQ(g_xml.record.SANBandwidthPerc, 50);
    EXPECT_EQ(g_xml.record.MaxFrameSize, 2500);

    const std::string prefs = dir_.file("cli.properties");
    zvtest::write_file(prefs, "");
    // The name has to be saved before it is pointed at the empty file in the test's directory;
    // from then on the preference is written there and not to the file in use.
    std::memcpy(saved_prefs_, g_TCLIConfigFileName, sizeof saved_prefs_);
    std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", prefs.c_str());
    ASSERT_EQ(TCLIPreferenceSetKeyValue("node.cna.dcb.switch.enable", 1), 0);
    SDMDevice* p15 = listed(kChip15a0);
    const Bytes before = region(p15, MPI_CFG_REGION);
    MpiConfigTableParams r{};
    ASSERT_EQ(GetMpiConfigTableParams(p15, &r, 0), 0);
    // EachLayoutsReport printed Willing as False for this very port, so the 1 read here comes from
    // the preference and not from the table.
    EXPECT_EQ(r.DCBXEnable, 1);
    EXPECT_EQ(r.Willing, 1);
    EXPECT_EQ(r.PriorityTxtMode, 0);
    EXPECT_THAT(shown(p15), HasSubstr("Willing                        : True"));
    EXPECT_EQ(region(p15, MPI_CFG_REGION), before) << "nothing changes on the adapter";
    // The next step displays a chip type 15 port again and must read it without the preference.
    std::memcpy(g_TCLIConfigFileName, saved_prefs_, sizeof saved_prefs_);
  }

  void RefusalsAndMenus() {
    // Copies with one property changed each, so the listed devices stay intact. The cases below
    // keep pointers to these locals.
    SDMDevice plain = *listed(kChip15a0);
    plain.DeviceChipProperty.DeviceID = 0x2532;
    SDMDevice birch8831 = *listed(kBirch0);
    birch8831.DeviceChipProperty.DeviceID = 0x8831;
    SDMDevice virtual_port = *listed(kChip15a0);
    virtual_port.DeviceNodeProperty.InterfaceType = 3;
    // The texts still name the model of the board copied, because only the chip's device ID was
    // altered. Code 8 covers both a board of the wrong kind and no device at all; only the text
    // tells them apart.
    struct Case {
      SDMDevice* device;
      int rc;
      std::string text;
    } const cases[] = {
        {&plain, 8, "Selected adapter is not a Converged Network adapter (Instance " +
                        std::to_string(plain.DeviceNumber) + " - ZV8242)!"},
        {&birch8831, 8, "Selected adapter is not a Converged Network adapter (Instance " +
                            std::to_string(birch8831.DeviceNumber) + " - ZV8362)!"},
        {&virtual_port, 286, "Option is not available with virtual port HBA (21-00-02-5A-1E-61-00-00)!"},
        {nullptr, 8, "Unable to locate the specified HBA!"},
    };
    for (const Case& c : cases) {
      Capture out;
      EXPECT_EQ(DisplayNicMpiParameters(c.device, 0, 0, 0), c.rc);
      EXPECT_THAT(out.take(), HasSubstr(c.text));
    }
    // Installed before the calls without a device, so that the 0 checked after them proves a
    // refused menu does not wait for a key.
    zvcli::set_enter_keystroke(press_enter);
    {
      Capture out;
      EXPECT_EQ(FCoEDataCenterBridgingDisplayMenu(nullptr), -10);
      EXPECT_EQ(FCoEDataCenterBridgingConfigMenu(nullptr), -10);
      EXPECT_EQ(out.take(), "");
    }
    EXPECT_EQ(g_enters, 0);
    Capture out;
    EXPECT_EQ(FCoEDataCenterBridgingConfigMenu(listed(kChip15a1)), 0);
    const std::string t = out.take();
    EXPECT_THAT(t, HasSubstr("SAN Bandwidth Percent          : 50"));
    EXPECT_THAT(t, HasSubstr("\n\tPress <Enter> to continue: "));
    EXPECT_EQ(g_enters, 1);
  }

  // As large as the global itself, so both copies move the whole buffer with its terminator.
  char saved_prefs_[sizeof g_TCLIConfigFileName] = {};
};

TEST_F(DcbShow, ReportsReadersXmlPreferenceRefusalsAndMenus) {
  std::memcpy(saved_prefs_, g_TCLIConfigFileName, sizeof saved_prefs_);
  EachLayoutsReport();
  // A failed ASSERT returns only from the method it stands in. Without this check the later steps
  // would run on the state a broken step left.
  if (HasFatalFailure()) return;
  TheReaders();
  if (HasFatalFailure()) return;
  TheXmlCallAndThePreference();
  if (HasFatalFailure()) return;
  RefusalsAndMenus();
}

}  // namespace
