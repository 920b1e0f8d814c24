// The target and LUN reports, the alias report without a port, the
// unsupported-boot notice and the boot device and adapter parameter reports,
// over port, target and LUN records that no library opened: every driver read
// of them fails, so the records stay as built.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "cli/startup.h"
#include "cli_fixture.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "settings/driverparameters.h"
#include "xml/bootreport.h"
#include "xml/paramreport.h"
#include "xml/portsettings.h"
#include "xml/targetreports.h"
#include "text_words.h"
#include "xml/xml.h"
#include "xml_check.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using zvtest::count;

// These values choose which flag bits target() sets; Offline is the state with none of them set,
// so it needs no branch of its own there.
enum class State { Online, Offline, Unconfigured };

// Holds one port record and reads the captured output piece by piece. A test builds target or LUN
// records, links them to port_ where a report walks lists, calls an XML function, and compares
// what take() returns with the expected text. Tests change port_ freely, because gtest builds a
// new fixture for each one.
class XmlTargetTest : public clitest::CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
    bXmlOutPut = 1;
    // Copies the head of the global device list, that is its count and pointers. LunListCases
    // points that list at port_, so TearDown must put this copy back before the fixture and its
    // port go away.
    list_ = *GetMyDeviceList();
    std::memset(&port_, 0, sizeof port_);
    port_.DeviceNumber = 3;
    port_.DeviceHandle = 0xFFFFFFF0;
    // The default chip of these tests. Those that need another branch of a report overwrite this
    // ID before the call.
    port_.DeviceChipProperty.DeviceID = 0x2532;
    const std::uint8_t wwpn[8] = {0x21, 0, 0, 0x1b, 0x32, 0x80, 0x12, 3};
    std::memcpy(port_.DevicePortProperty.WWN, wwpn, 8);
    // The model is blank-padded to eight characters. The refusal text in TargetsOfOnePort is
    // therefore matched only up to the last letter or digit of the model.
    std::memcpy(port_.DeviceNodeProperty.Model, "ZV2562  ", 8);
  }
  // SetUp does not touch bXmlOutPut2, so a test can rely on starting in the first format only
  // because the flag is cleared here. Both flags are globals and would otherwise carry over into
  // the next test.
  void TearDown() override {
    *GetMyDeviceList() = list_;
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    CommandLineTest::TearDown();
  }
  // Returns only what was written since the previous call. The captured text keeps growing, so
  // seen_ marks where the last piece ended: with 100 characters seen and 130 captured, the last 30
  // come back and seen_ becomes 130. Calling it and dropping the result discards older output
  // before a check.
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  // A target whose INQUIRY fields fill their whole width, without a
  // terminator.
  static SDMTarget target(State state, std::uint16_t id) {
    // Zeroed first, so the LUN list is empty (the reports show a LunCount of 0) and an Offline
    // target has no flag set.
    SDMTarget t{};
    // Online is marked in two fields, TargetAgentFlags and TargetFlags. Unconfigured sets neither
    // and is marked only by bit 0x40 of TargetMultipathControl.
    if (state == State::Online) {
      t.TargetAgentFlags = 0x2;
      t.TargetFlags = 0x1;
    }
    if (state == State::Unconfigured) t.TargetMultipathControl = 0x40;
    t.DiscTargetProperty.TargetID = id;
    // 0x1a is 26, the same number many tests pass as the target ID. Path and ID then show how one
    // value is written in hexadecimal or decimal, depending on the state.
    t.DiscTargetProperty.BusNumber = 0x1a;
    const std::uint8_t port_id[3] = {1, 2, 3};
    std::memcpy(t.DiscTargetProperty.PortID, port_id, 3);
    std::memset(t.DiscTargetProperty.PortWWN, 0x50, 8);
    t.TargetLoopID = 0x10;
    std::memcpy(t.TargetVendorID, "ZELVOR  ", 8);
    std::memcpy(t.TargetProductID, "ABCDEFGHIJKLMNOP", 16);
    std::memcpy(t.TargetRevision, "1.0 ", 4);
    // The field is filled to its end, so only SerialSize limits what a report may show. With the
    // size of 6 set below, the expected serial is six letters S.
    std::memset(t.SerialNumber, 'S', sizeof t.SerialNumber);
    t.SerialSize = 6;
    t.TargetType = 0;
    return t;
  }
  // Returns the Info element alone, without output from earlier calls. A detail of 1 gives the
  // long form with path, IDs and type; 0 gives the short link-speed view.
  std::string info(SDMTarget* t, int detail) {
    take();
    XML_EmitPrintSingleTargetInfo(&port_, t, detail);
    return take();
  }
  // A LUN of WWULN bytes 0x10, 0x11, ... of the given size.
  static SDMLun lun(std::uint16_t id, std::uint8_t wwuln_size, std::uint32_t megabytes) {
    SDMLun l{};
    l.LunID = id;
    // Fills the whole field with 0x10 to 0x2F whatever wwuln_size says, so a report that ignores
    // the size shows bytes the test did not ask for.
    for (int i = 0; i < 32; ++i) l.WWULN[i] = static_cast<std::uint8_t>(0x10 + i);
    l.LunWWULNSize = wwuln_size;
    // Holds the four characters that need escaping inside a quoted attribute, so any report of
    // this LUN also checks the escaping.
    std::memcpy(l.LunVendorID, "VEND&<>\"", 8);
    std::memcpy(l.LunProductID, "PRODUCT PRODUCT ", 16);
    std::memcpy(l.LunRevision, "R001", 4);
    l.LunBytesPerBlock = 512;
    // One megabyte is 2048 blocks of 512 bytes, so 999 becomes 2045952 blocks. The cast comes
    // before the multiplication because the product would wrap in 32 bits from 2097152 megabytes
    // on. A size of 0 gives a LUN the report calls Unknown.
    l.LunMaxLogicalBlockAddress = static_cast<std::uint64_t>(megabytes) * 2048;
    std::snprintf(l.LunOSSDeviceName, sizeof l.LunOSSDeviceName, "/dev/sdc");
    return l;
  }
  // Passes a null target, so these checks also show that the element can be written from the port
  // and the LUN record alone.
  std::string lun_text(SDMLun* l) {
    take();
    XML_EmitOnlyThisLunInfo(&port_, nullptr, l);
    return take();
  }
  // Links targets and LUNs into the port's lists.
  static void link(SDMDevice* d, std::vector<SDMTarget>& targets) {
    // Starts from an empty list, so linking again does not append to old nodes. The list stores
    // addresses of the vector's elements: the vector must outlive it and must not grow or be
    // copied in its place afterwards.
    d->TargetList = SDMTargetList{};
    for (SDMTarget& t : targets) {
      // Ends the list at this record; the next pass overwrites the pointer through lastTarget if
      // another record follows.
      t.next = nullptr;
      if (d->TargetList.lastTarget != nullptr)
        d->TargetList.lastTarget->next = &t;
      else
        d->TargetList.firstTarget = &t;
      // Moved only after the old last record points to this one; done earlier, the record would be
      // linked to itself.
      d->TargetList.lastTarget = &t;
      ++d->TargetList.count;
    }
  }
  // The same for the LUNs of one target. The target must already be in its final place, since a
  // copy made later would share these nodes but not later changes to the list head.
  static void link(SDMTarget* t, std::vector<SDMLun>& luns) {
    t->LunList = SDMLunList{};
    for (SDMLun& l : luns) {
      l.next = nullptr;
      if (t->LunList.lastLun != nullptr)
        t->LunList.lastLun->next = &l;
      else
        t->LunList.firstLun = &l;
      t->LunList.lastLun = &l;
      ++t->LunList.count;
    }
  }

  SDMDevice port_{};
  // The global list's head as it was before the test; TearDown writes it back.
  SDMDeviceList list_{};
  // Length of the captured text already handed out by take().
  std::size_t seen_ = 0;
};

// Compares whole elements, so the order of attributes, the tabs and the closing of the last
// attribute are all fixed. The online target is printed first as the full form, and the other
// states are then checked for what they change.
TEST_F(XmlTargetTest, InfoElementForms) {
  SDMTarget online = target(State::Online, 26);
  // An online target shows its ID in hexadecimal and its path without a prefix: 26 gives 1a for
  // both. The loop ID carries the 0x prefix.
  EXPECT_EQ(info(&online, 1),
            "\t\t<Info Path=\"1a\"\n"
            "\t\tID=\"1a\"\n"
            "\t\tVendor=\"ZELVOR  \"\n"
            "\t\tProductID=\"ABCDEFGHIJKLMNOP\"\n"
            "\t\tRevision=\"1.0 \"\n"
            "\t\tSerialNumber=\"SSSSSS\"\n"
            "\t\tDeviceID=\"0x10\"\n"
            "\t\tPortID=\"01-02-03\"\n"
            "\t\tLunCount=\"0\"\n"
            "\t\tType=\"Disk \"\n"
            "\t\tDeviceStatus=\"Online\" />\n");
  SDMTarget offline = target(State::Offline, 26);
  // An offline target differs in several places: the path gains a 0x prefix, the ID turns decimal,
  // the serial number is dropped and the loop ID is not shown.
  offline.TargetLoopID = 255;
  // A type without a name of its own falls back to the word Device, where type 0 gives Disk. Both
  // keep their trailing blank.
  offline.TargetType = 999;
  EXPECT_EQ(info(&offline, 1),
            "\t\t<Info Path=\"0x1a\"\n"
            "\t\tID=\"26\"\n"
            "\t\tVendor=\"ZELVOR  \"\n"
            "\t\tProductID=\"ABCDEFGHIJKLMNOP\"\n"
            "\t\tRevision=\"1.0 \"\n"
            "\t\tDeviceID=\"N/A\"\n"
            "\t\tPortID=\"01-02-03\"\n"
            "\t\tLunCount=\"0\"\n"
            "\t\tType=\"Device \"\n"
            "\t\tDeviceStatus=\"Offline\" />\n");
  // An offline target's loop ID is stale: none is shown, as in the text.
  offline.TargetLoopID = 0x10;
  EXPECT_THAT(info(&offline, 1), HasSubstr("\t\tDeviceID=\"N/A\"\n"));
  SDMTarget unconfigured = target(State::Unconfigured, 26);
  const std::string u = info(&unconfigured, 1);
  EXPECT_THAT(u, HasSubstr("\t\tDeviceStatus=\"Unconfigured\" />\n"));
  // The serial number belongs to the online form only; an unconfigured target leaves it out just
  // as an offline one does.
  EXPECT_THAT(u, Not(HasSubstr("SerialNumber")));
  // The link-speed view of a chip that has one (code 12).
  EXPECT_EQ(info(&online, 0),
            "\t\t<Info Vendor=\"ZELVOR  \"\n"
            "\t\tProductID=\"ABCDEFGHIJKLMNOP\"\n"
            "\t\tRevision=\"1.0 \"\n"
            "\t\tSerialNumber=\"SSSSSS\"\n"
            "\t\tIntelligentInterleaveFactor=\"N/A\"\n"
            "\t\tDeviceStatus=\"Online\" />\n");
  // In this view the offline target has no serial number, so MaxTargetLinkSpeed follows the
  // revision directly. The online form above has IntelligentInterleaveFactor in the corresponding
  // place.
  EXPECT_THAT(info(&offline, 0), HasSubstr("\t\tRevision=\"1.0 \"\n\t\tMaxTargetLinkSpeed=\"N/A\"\n"));
  // A chip of code 9 has no link-speed attribute.
  port_.DeviceChipProperty.DeviceID = 0x5432;
  // With this chip the status follows the serial number at once. Matching the two neighbouring
  // lines as one string proves that nothing stands between them.
  EXPECT_THAT(info(&online, 0), HasSubstr("\t\tSerialNumber=\"SSSSSS\"\n\t\tDeviceStatus=\"Online\" />\n"));
  EXPECT_THAT(info(&offline, 0), HasSubstr("\t\tRevision=\"1.0 \"\n\t\tDeviceStatus=\"Offline\" />\n"));
  // Without a port nothing is written.
  take();
  XML_EmitPrintSingleTargetInfo(nullptr, &online, 1);
  EXPECT_EQ(take(), "");
}

// The ID is hexadecimal only for an online target in the first format: 26 gives 1a there and 26 in
// the other combinations. 254 is still printed, as fe, while 255 and 300 both come out as 0, in
// either format and for an offline target too.
TEST_F(XmlTargetTest, TargetIdRule) {
  struct Case {
    State state;
    std::uint16_t id;
    int format;
    const char* line;
  } cases[] = {
      {State::Online, 26, 1, "\t\tID=\"1a\"\n"},      {State::Online, 26, 2, "\t\tID=\"26\"\n"},
      {State::Offline, 26, 1, "\t\tID=\"26\"\n"},     {State::Unconfigured, 26, 2, "\t\tID=\"26\"\n"},
      {State::Online, 255, 1, "\t\tID=\"0\"\n"},      {State::Online, 300, 2, "\t\tID=\"0\"\n"},
      {State::Offline, 300, 1, "\t\tID=\"0\"\n"},     {State::Online, 254, 1, "\t\tID=\"fe\"\n"},
  };
  for (const Case& c : cases) {
    // Set before the element is written, because the report reads the format from this global and
    // not from an argument.
    bXmlOutPut2 = c.format == 2;
    SDMTarget t = target(c.state, c.id);
    EXPECT_THAT(info(&t, 1), HasSubstr(c.line)) << c.id << " format " << c.format;
  }
}

TEST_F(XmlTargetTest, SerialAndInquiryFieldsStayInBounds) {
  // A serial size past the field reads the field, no further; the byte after
  // it in the record is no part of it.
  SDMTarget t = target(State::Online, 1);
  // 80 is more than the 64 bytes the field holds. The closing quote right after the 64th letter in
  // the expected text is what proves that reading stopped at the field's end.
  t.SerialSize = 80;
  std::string serial(64, 'S');
  EXPECT_THAT(info(&t, 1), HasSubstr("\t\tSerialNumber=\"" + serial + "\"\n"));
  t.SerialSize = 0;
  // A size of 0 leaves an empty attribute; the attribute itself is not dropped for an online
  // target.
  EXPECT_THAT(info(&t, 1), HasSubstr("\t\tSerialNumber=\"\"\n"));
  // Markup in the fields is escaped.
  std::memcpy(t.TargetVendorID, "A&B<\"C>", 8);
  // Escaping makes the value longer than its field: these 8 bytes become 22 characters, so the
  // text cannot be built in a buffer of the field's width.
  EXPECT_THAT(info(&t, 1), HasSubstr("\t\tVendor=\"A&amp;B&lt;&quot;C&gt;\"\n"));
}

// Checks one element in full, then varies name size, capacity and device type through a table, and
// last the second format with its device name.
TEST_F(XmlTargetTest, LunElement) {
  // 999 megabytes is the largest whole number still shown in MB here. The table below has 1000,
  // which is shown as 1000 / 1024 = 0.98 GB.
  SDMLun l = lun(5, 16, 999);
  EXPECT_EQ(lun_text(&l),
            "\t<LUN ID=\"5\"\n"
            "\t\tWWULN=\"10-11-12-13-14-15-16-17-18-19-1A-1B-1C-1D-1E-1F\"\n"
            "\t\tVendor=\"VEND&amp;&lt;&gt;&quot;\"\n"
            "\t\tProduct=\"PRODUCT PRODUCT \"\n"
            "\t\tRevision=\"R001\"\n"
            "\t\tSize=\"999.00 MB\"\n"
            "\t\tType=\"SBC-2 Direct access block device (e.g. magnetic disk)\" />\n");
  struct Case {
    std::uint8_t size;
    std::uint32_t megabytes;
    std::uint8_t type;
    // Null stands for the full 32-byte name, which is built once below and not spelled out in the
    // table.
    const char* wwuln;
    // The Unknown form has a blank after the equals sign that the numeric form lacks, so the
    // expected line is kept whole.
    const char* size_line;
    const char* type_text;
  } cases[] = {
      {0, 999, 0, "\t\tWWULN=\"Unknown\"\n", "\t\tSize= \"Unknown\"\n", "SBC-2"},
      {32, 1000, 0x0D, nullptr, "\t\tSize=\"0.98 GB\"\n", "SES Enclosure services device"},
      // A size past the field shows the field's 32 bytes.
      {40, 2048, 0x12, nullptr, "\t\tSize=\"2.00 GB\"\n", "Unknown"},
      {1, 1, 0x1F, "\t\tWWULN=\"10\"\n", "\t\tSize=\"1.00 MB\"\n", "Unknown"},
  };
  // Builds the line for a full name, 10-11 and so on up to 2F, with a hyphen after each byte but
  // the last, which gets the closing quote.
  std::string full = "\t\tWWULN=\"";
  for (int i = 0; i < 32; ++i) {
    // Each piece is two digits and one more character, so four bytes hold it with its terminator.
    char pair[4];
    std::snprintf(pair, sizeof pair, i < 31 ? "%02X-" : "%02X\"", 0x10 + i);
    full += pair;
  }
  full += "\n";
  for (const Case& c : cases) {
    SDMLun x = lun(1, c.size, c.megabytes);
    // The first INQUIRY byte selects the type text. lun() leaves it at 0, which is the magnetic
    // disk of the first check; 0x12 and 0x1F have no text here and show Unknown.
    x.LunInquiryHeader[0] = c.type;
    const std::string text = lun_text(&x);
    EXPECT_THAT(text, HasSubstr(c.wwuln != nullptr ? c.wwuln : full.c_str())) << int(c.size);
    EXPECT_THAT(text, HasSubstr(c.size_line)) << int(c.size);
    EXPECT_THAT(text, HasSubstr(std::string("Type=\"") + c.type_text)) << int(c.size);
  }
  // The second format names the OS device.
  bXmlOutPut2 = 1;
  // The first format closes the element after Type. In the second, Type ends with a plain line
  // break and OS_LUN_Name closes the element, so the expected string spans both lines.
  const std::string second = lun_text(&l);
  EXPECT_THAT(second, HasSubstr("\t\tType=\"SBC-2 Direct access block device (e.g. magnetic disk)\"\n"
                                "\t\tOS_LUN_Name=\"/dev/sdc\"/>\n"));
  // A device name that fills its field has no terminator to rely on.
  std::memset(l.LunOSSDeviceName, 'n', sizeof l.LunOSSDeviceName);
  take();
  // The element is only a fragment. Header and footer make it a whole document that xml_error can
  // parse; an empty result from it means well-formed.
  XML_EmitMainHeader();
  XML_EmitOnlyThisLunInfo(&port_, nullptr, &l);
  XML_EmitMainFooter();
  EXPECT_EQ(zvtest::xml_error(take()), "");
}

// Runs the three entry points for targets: those of a port, one single target, and those reached
// through XML_EmitTargetInfo. Results, document structure and element counts are checked, for a
// valid port and for none.
TEST_F(XmlTargetTest, TargetsOfOnePort) {
  std::vector<SDMTarget> targets = {target(State::Online, 1), target(State::Offline, 2),
                                    target(State::Unconfigured, 300)};
  // The list points into the local vector, so the vector has to stay unchanged until the last
  // report of this test.
  link(&port_, targets);
  for (int format : {1, 2}) {
    bXmlOutPut2 = format == 2;
    take();
    // The last argument chooses the view as detail does in info(): 1 here for the long form, 0
    // further down for the link-speed view.
    EXPECT_EQ(XML_EmitDeviceTargetInfo(&port_, 0, 1, 1, 1, 1, 1), 0);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    // One Info element per target, each in its Target element.
    EXPECT_EQ(count(doc, "<Info Path="), 3) << doc;
    EXPECT_EQ(count(doc, "\t<Target>"), 3);
    EXPECT_THAT(doc, HasSubstr("<Status> 0 </Status>"));
    // The report calls the per-target writer several times; a second declaration would mean that
    // one of those calls opened a document of its own.
    EXPECT_EQ(count(doc, "<?xml"), 1);
  }
  // The link-speed view on a chip without one: the refusal, in a closed
  // document.
  port_.DeviceChipProperty.DeviceID = 0x8031;
  for (int format : {1, 2}) {
    bXmlOutPut2 = format == 2;
    take();
    // The refusal has its own code, 121, and comes before any target is written.
    EXPECT_EQ(XML_EmitDeviceTargetInfo(&port_, 0, 1, 1, 1, 1, 0), 121);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    // Instance 3 is the DeviceNumber given in SetUp, and the name after it comes from the Model
    // field.
    EXPECT_THAT(doc, HasSubstr("This feature is not supported on this HBA (Instance 3 - ZV2562"));
    EXPECT_THAT(doc, Not(HasSubstr("<Info")));
  }
  bXmlOutPut2 = 0;
  take();
  // Without a port, the whole-port report still produces a complete document carrying the message,
  // besides returning 8.
  EXPECT_EQ(XML_EmitDeviceTargetInfo(nullptr, 0, 1, 1, 1, 1, 1), 8);
  const std::string none = take();
  EXPECT_EQ(zvtest::xml_error(none), "") << none;
  EXPECT_THAT(none, HasSubstr("No compatible HBA(s) found in current system !"));
  // The single-target report also returns 8 but writes nothing, so a caller gets no document from
  // it in this case.
  EXPECT_EQ(XML_EmitSingleTargetInfo(nullptr, &targets[0], 1, 1, 1, 1), 8);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(XML_EmitTargetInfo(nullptr, 0, 1, 1, 0, 1), 8);
  EXPECT_EQ(zvtest::xml_error(take()), "");

  // Back to a chip with the link-speed view: the last call of this test asks for that view and
  // would be refused with 0x8031 still set.
  port_.DeviceChipProperty.DeviceID = 0x2532;
  EXPECT_EQ(XML_EmitSingleTargetInfo(&port_, &targets[1], 1, 1, 1, 1), 0);
  const std::string one = take();
  EXPECT_EQ(zvtest::xml_error(one), "") << one;
  EXPECT_EQ(count(one, "<Info Path="), 1);
  // A whole single-target document ends with its status.
  EXPECT_THAT(one, HasSubstr("<Status> 0 </Status>"));
  EXPECT_EQ(XML_EmitTargetInfo(&port_, 0, 1, 1, 0, 0), 0);
  const std::string all = take();
  EXPECT_EQ(zvtest::xml_error(all), "") << all;
  // The short view starts with Vendor, not with Path, so this count also confirms which view was
  // written.
  EXPECT_EQ(count(all, "<Info Vendor="), 3);
}

// Goes through the combinations of port, target and LUN that XML_EmitLunInfo accepts, in both
// formats. The counts follow from the lists built here: the first target has two LUNs, the second
// has one.
TEST_F(XmlTargetTest, LunListCases) {
  std::vector<SDMTarget> targets = {target(State::Online, 1), target(State::Online, 2)};
  // The second LUN has neither a name nor a capacity. It is used at the end of the test to show
  // Unknown in both places.
  std::vector<SDMLun> first = {lun(0, 16, 10), lun(1, 0, 0)};
  std::vector<SDMLun> second = {lun(7, 32, 5000)};
  // Linked after the targets are in their vector, because the initializer list copies them there
  // and the list heads have to be in the final records.
  link(&targets[0], first);
  link(&targets[1], second);
  link(&port_, targets);
  port_.next = nullptr;
  // Makes port_ the only entry of the global list. The first row passes no port, target or LUN and
  // still expects this port's three LUNs, so it depends on these three assignments.
  GetMyDeviceList()->count = 1;
  GetMyDeviceList()->firstDevice = &port_;
  GetMyDeviceList()->lastDevice = &port_;
  // A target given alone or with a LUN narrows the report: 2 LUNs for the first target, 1 for the
  // chosen LUN. With no port, both target and LUN are needed; either of them alone gives result 1.
  struct Case {
    SDMDevice* device;
    SDMTarget* target;
    SDMLun* lun;
    int result;
    int luns;     // LUN elements
    int targets;  // Target elements
    // The HBA element is missing when a target is given without a LUN, even if the port is known,
    // and when the port is null but target and LUN are given.
    int hbas;     // HBA elements
  } cases[] = {
      {nullptr, nullptr, nullptr, 0, 3, 2, 1},
      {&port_, nullptr, nullptr, 0, 3, 2, 1},
      // A LUN without a target is ignored.
      {&port_, nullptr, &second[0], 0, 3, 2, 1},
      {&port_, &targets[0], nullptr, 0, 2, 1, 0},
      {&port_, &targets[1], &second[0], 0, 1, 1, 1},
      {nullptr, &targets[1], &second[0], 0, 1, 1, 0},
      {nullptr, &targets[0], nullptr, 1, 0, 0, 0},
      {nullptr, nullptr, &second[0], 1, 0, 0, 0},
  };
  for (int format : {1, 2}) {
    bXmlOutPut2 = format == 2;
    int row = 0;
    for (const Case& c : cases) {
      take();
      EXPECT_EQ(XML_EmitLunInfo(c.device, c.target, c.lun, 1, 1, 1), c.result) << row;
      const std::string doc = take();
      // A refused combination writes nothing, not even a header, so the output is compared with an
      // empty string and not parsed.
      if (c.result != 0) {
        EXPECT_EQ(doc, "") << row;
      } else {
        EXPECT_EQ(zvtest::xml_error(doc), "") << row << "\n" << doc;
        EXPECT_EQ(count(doc, "<LUN ID="), c.luns) << row;
        EXPECT_EQ(count(doc, "<Target>"), c.targets) << row;
        EXPECT_EQ(count(doc, "<HBA>"), c.hbas) << row;
        EXPECT_THAT(doc, HasSubstr("<Status> 0 </Status>")) << row;
      }
      ++row;
    }
    take();
    // Asks for one LUN by its record through the other entry point, which has to yield a complete
    // document of its own.
    EXPECT_EQ(XML_EmitSpecificLunInfo(&port_, &targets[0], &first[1], 1, 1, 1), 0);
    const std::string one = take();
    EXPECT_EQ(zvtest::xml_error(one), "") << one;
    EXPECT_THAT(one, HasSubstr("\t\tWWULN=\"Unknown\"\n"));
    EXPECT_THAT(one, HasSubstr("\t\tSize= \"Unknown\"\n"));
    EXPECT_THAT(one, HasSubstr("<Status> 0 </Status>")) << format;
  }
}

// Covers two reports that have little to show: the alias report when there is no port, and the
// notice that boot device settings are unsupported.
TEST_F(XmlTargetTest, AliasWithoutPortAndBootNotice) {
  take();
  // A missing port is no failure here. The result is 0 and the document is complete but has no HBA
  // element, unlike the target reports, which return 8.
  EXPECT_EQ(XML_EmitAliasInfo(nullptr, 1, 0), 0);
  const std::string alias = take();
  EXPECT_EQ(zvtest::xml_error(alias), "") << alias;
  EXPECT_THAT(alias, Not(HasSubstr("HBA")));
  EXPECT_THAT(alias, HasSubstr("<Status> 0 </Status>"));

  // The enclosing element has a different name in each format, while the lines inside it are the
  // same.
  struct Case {
    int format;
    const char* element;
  } cases[] = {{1, "<BootDevice>\n"}, {2, "<BootDeviceInfo>\n"}};
  for (const Case& c : cases) {
    bXmlOutPut2 = c.format == 2;
    take();
    XML_PrintBootDeviceUnsupport(&port_, 1, 1, "Boot device feature is disabled on this OS (Instance 3)!", 1);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    EXPECT_THAT(doc, HasSubstr(c.element));
    EXPECT_THAT(doc, HasSubstr("\t\t<Param EnableSelectableBoot=\"Unsupported\" />\n"
                               "\t\t<BootDevice TargetWWPN=\"Unsupported\" LUNID=\"Unsupported\" />\n"));
    EXPECT_THAT(doc, HasSubstr("Boot device feature is disabled on this OS (Instance 3)!"));
    // The refusal is the document's failure, as the command's exit code says.
    EXPECT_THAT(doc, HasSubstr("<Status> 1 </Status>"));
    // Without the status flag the message is not written.
    XML_PrintBootDeviceUnsupport(&port_, 0, 0, "never shown", 0);
    // Only the message is ruled out, since the call may still write the element itself.
    EXPECT_THAT(take(), Not(HasSubstr("never shown")));
    XML_PrintBootDeviceUnsupport(nullptr, 1, 1, "x", 1);
    // A null port suppresses everything, even with the header and status flags set.
    EXPECT_EQ(take(), "");
  }
}

// Prints one parameter block under changing format, host type and boot port name. The block is
// shared by the rows, so what a row changes in it has to be reset for the next.
TEST_F(XmlTargetTest, BootDeviceReport) {
  HBAParameters p{};
  p.EnableSelectableBoot = 1;
  p.EnableSelectiveLogin = 1;
  p.EnableSelectiveLUN = 0;
  // A node name set without a boot port name still shows as zeros.
  for (int i = 0; i < 8; ++i) p.BootNodeName[i] = 0x20 + i;
  // Only the low byte of a LUN number is shown: 0x105 gives 5, and 0x203 below gives 3.
  p.BootLunNumber = 0x105;
  // Only the second alternate is filled. The first stays zero and is still listed, with a zero
  // name and LUN 0.
  for (int i = 0; i < 8; ++i) p.Alt2BootPortName[i] = 0x50 + i;
  p.Alt2BootLunNumber = 0x203;
  const std::string zeros = "00-00-00-00-00-00-00-00";
  struct Case {
    int format;
    // On an IA64 host the report shows the two selective login and LUN settings in place of
    // EnableSelectableBoot, and lists no alternates.
    bool ia64;
    // Says whether a boot port name is set. Without one the name shows as zeros, though the LUN
    // number is still printed.
    bool target;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      // Both formats list the alternates, as the text report does.
      {1, false, false,
       {"\t\t<BootParam EnableSelectableBoot=\"1\" />\n",
        "\t\t<BootDevice TargetWWNN=\"" + zeros + "\" TargetWWPN=\"" + zeros + "\" LUNID=\"5\" />\n",
        "\t\t<Alt1BootDevice TargetWWPN=\"" + zeros + "\" LUNID=\"0\"  />\n",
        "\t\t<Alt2BootDevice TargetWWPN=\"50-51-52-53-54-55-56-57\" LUNID=\"3\"  />\n"},
       {}},
      {1, false, true,
       {"\t\t<BootDevice TargetWWNN=\"20-21-22-23-24-25-26-27\" TargetWWPN=\"21-00-00-00-00-00-00-0A\" "
        "LUNID=\"5\" />\n"},
       {}},
      {1, true, true,
       {"\t\t<BootParam EnableSelectiveLogin=\"1\" EnableSelectiveLUN=\"0\" />\n"},
       {"Alt1BootDevice", "EnableSelectableBoot"}},
      {2, false, false,
       {"<BootDeviceInfo>\n", "\t\t<BootDevice TargetWWPN=\"" + zeros + "\" LUNID=\"5\" />\n",
        "\t\t<Alt1BootDevice TargetWWPN=\"" + zeros + "\" LUNID=\"0\"  />\n",
        "\t\t<Alt2BootDevice TargetWWPN=\"50-51-52-53-54-55-56-57\" LUNID=\"3\"  />\n",
        "</BootDeviceInfo>\n"},
       {"TargetWWNN"}},
      {2, false, true, {"\t\t<BootDevice TargetWWPN=\"21-00-00-00-00-00-00-0A\" LUNID=\"5\"  />\n"}, {}},
      {2, true, true,
       {"\t\t<BootParam EnableSelectiveLogin=\"1\" EnableSelectiveLUN=\"0\" />\n",
        "\t\t<BootDevice TargetWWPN=\"21-00-00-00-00-00-00-0A\" LUNID=\"5\"  />\n"},
       {"Alt1BootDevice", "EnableSelectableBoot"}},
  };
  int row = 0;
  for (const Case& c : cases) {
    bXmlOutPut2 = c.format == 2;
    g_bIsIA64Host = c.ia64;
    // The previous row may have set a name in the shared block; without this, the rows that expect
    // zeros would show it.
    std::memset(p.BootPortName, 0, sizeof p.BootPortName);
    if (c.target) {
      p.BootPortName[0] = 0x21;
      p.BootPortName[7] = 0x10A;  // only the low byte counts
    }
    take();
    XML_PrintBootDeviceInfo(&port_, &p, 1, 1, 1);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << row << "\n" << doc;
    for (const std::string& l : c.lines) EXPECT_THAT(doc, HasSubstr(l)) << row;
    for (const std::string& a : c.absent) EXPECT_THAT(doc, Not(HasSubstr(a))) << row;
    // A whole document ends with the report's status.
    EXPECT_THAT(doc, HasSubstr("\t</HBA>\n    <Status> 0 </Status>\n    <Reboot> 0 </Reboot>\n</Zelvor>\n")) << row;
    ++row;
  }
  // TearDown does not reset this global, so it is cleared here or later tests would run as on an
  // IA64 host.
  g_bIsIA64Host = 0;
  take();
  XML_PrintBootDeviceInfo(nullptr, &p, 1, 1, 1);
  XML_PrintBootDeviceInfo(&port_, nullptr, 1, 1, 1);
  EXPECT_EQ(take(), "");
}

// Sends the same parameters through several chips and both formats to show which attributes a chip
// has and which values are replaced on output.
TEST_F(XmlTargetTest, ParameterReportPerChip) {
  HBAParameters p{};
  // Some values are chosen to differ from what certain chips report. For 0x5432 the connection
  // option 1 becomes 2 and the frame size 1024 becomes 2048; for 0x8001 the data rate 2 becomes 4.
  p.ConnectionOptions = 1;
  p.DataRate = 2;
  p.FrameSize = 1024;
  p.HardLoopId = 125;
  p.ExecutionThrottle = 65;
  p.EnableLRBit = 1;
  p.RecvOutOfOrderDataBit = 1;
  struct Case {
    std::uint16_t device;
    int format;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      // A Lumbrel adapter of the second kind.
      {0x5432, 1, {"ConnectionOption=\"2\"\n", "DataRate=\"2\"\n", "FrameSize=\"2048\"\n"},
       {"HardLoopID", "EnableHardLoopId"}},
      // A converged FCoE adapter at a data rate of 3 or less.
      {0x8001, 1, {"DataRate=\"4\"\n", "ConnectionOption=\"1\"\n", "HardLoopID=\"125\"\n"}, {}},
      {0x2031, 1, {"EnableLR=\"1\"\n"}, {"ExecutionThrottle"}},
      {0x2031, 2, {"ExecutionThrottle=\"65\"\n"}, {}},
      {0x2532, 1, {"EnableLR=\"1\"\n", "OperationMode=\"0\"\n"}, {"EnableRecvOutOfOrderDataBit"}},
      {0x2532, 2, {"EnableRecvOutOfOrderDataBit=\"1\"\n", "EnableLR=\"1\"\n"}, {"OperationMode"}},
      {0x2312, 2, {"OperationMode=\"0\"\n", "IntDelayTimer=\"0\"\n", "EnableLipReset=\"0\"\n"}, {"EnableLR"}},
  };
  for (const Case& c : cases) {
    bXmlOutPut2 = c.format == 2;
    port_.DeviceChipProperty.DeviceID = c.device;
    take();
    EXPECT_EQ(XML_EmitHbaParametersSettingInfo(&port_, &p, 1, 1, 1), 0);
    const std::string doc = take();
    // The device ID appears in decimal in failure messages: 0x2532 reads 9522.
    const std::string name = std::to_string(c.device) + " format " + std::to_string(c.format);
    EXPECT_EQ(zvtest::xml_error(doc), "") << name << "\n" << doc;
    EXPECT_THAT(doc, HasSubstr("<Param \n"));
    EXPECT_THAT(doc, HasSubstr("EnableLipFulllogin=\"0\"\n"));
    // The last attribute closes the element.
    EXPECT_THAT(doc, HasSubstr("EnableFabricAssignedWWN=\"0\" />\n")) << name;
    for (const std::string& l : c.present) {
      // The leading line break ties the match to the start of a line, so a longer name that ends
      // in the same letters is not counted. A count of exactly 1 also catches an attribute written
      // twice.
      EXPECT_EQ(count(doc, "\n" + l), 1) << name << " " << l;
    }
    for (const std::string& a : c.absent) EXPECT_THAT(doc, Not(HasSubstr(a))) << name;
  }
  // A converged adapter at a data rate above 3 keeps it.
  bXmlOutPut2 = 0;
  port_.DeviceChipProperty.DeviceID = 0x8001;
  // Above the limit of 3 the value is passed through, where the 2 used in the table was replaced
  // by 4.
  p.DataRate = 5;
  take();
  XML_EmitHbaParametersSettingInfo(&port_, &p, 0, 0, 0);
  EXPECT_THAT(take(), HasSubstr("\nDataRate=\"5\"\n"));
  // Neither a missing port nor a virtual one opens a document.
  EXPECT_EQ(XML_EmitHbaParametersSettingInfo(nullptr, &p, 0, 1, 1), 8);
  const std::string none = take();
  // The message is written although no document is opened, so this output alone is not complete
  // XML.
  EXPECT_THAT(none, HasSubstr("No compatible HBA(s) found in current system !"));
  EXPECT_THAT(none, Not(HasSubstr("<?xml")));
}

}  // namespace

// Feeds feature lists to the driver settings report. In the output, feature 1 is PersistentOnly, 2
// PersistentPlusNew, 4 BindbyWWPN, 8 BindbyPortID and 16 NewOnly.
TEST_F(XmlTargetTest, DriverSettingsElement) {
  struct Node {
    std::uint32_t feature;
    std::uint32_t current;
  };
  // The list as the driver answers it: the head holds the first feature.
  auto run = [&](std::vector<Node> nodes, int format, const char* driver) {
    // Sized before any link is made, so the addresses taken in the loop stay valid. The nodes live
    // only until run returns, which is after the report has been written.
    std::vector<GetFeatureResult> list(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      list[i] = GetFeatureResult{};
      list[i].Feature = nodes[i].feature;
      list[i].Current = nodes[i].current;
      list[i].next = i + 1 < nodes.size() ? &list[i + 1] : nullptr;
    }
    // Stands in for an empty list, because a null list is an error of its own. Feature 99 matches
    // none of the known ones, so the element stays empty.
    GetFeatureResult empty{};
    empty.Feature = 99;
    // The report looks at the driver version as well: the ending -fo decides whether NewOnly
    // appears in the first format.
    std::snprintf(port_.DeviceNodeProperty.DriverVersion, sizeof port_.DeviceNodeProperty.DriverVersion, "%s",
                  driver);
    bXmlOutPut2 = format == 2;
    take();
    EXPECT_EQ(XML_EmitHBAFeatureList(&port_, list.empty() ? &empty : list.data(), 1, 1), 0);
    return take();
  };
  // Cuts out what stands between the opening and closing tags. The opening tag with its line break
  // is 17 characters, hence the offset. A missing tag gives a readable marker, which then fails
  // the comparison.
  auto body = [](const std::string& doc) {
    const std::size_t from = doc.find("<DriverSettings>\n");
    const std::size_t to = doc.find("</DriverSettings>");
    if (from == std::string::npos || to == std::string::npos) return std::string("(no element)");
    return doc.substr(from + 17, to - from - 17);
  };
  // Current 0 and 2 both have to read Disable, and only 1 reads Enable. Feature 4 carries the 2 to
  // show this.
  const std::vector<Node> all = {{1, 1}, {2, 0}, {4, 2}, {8, 1}, {16, 1}};
  struct Case {
    std::vector<Node> nodes;
    int format;
    const char* driver;
    const char* body;
  } cases[] = {
      // Fixed order whatever the list's; Current 2 is not "Enable".
      {all, 1, "8.02.01-fo",
       "\t\t<Info PersistentPlusNew=\"Disable\"\n\t\tPersistentOnly=\"Enable\"\n\t\tNewOnly=\"Enable\"\n"
       "\t\tBindbyWWPN=\"Disable\"\n\t\tBindbyPortID=\"Enable\"/>\n"},
      // NewOnly only for the failover driver in the first format.
      {all, 1, "8.02.01",
       "\t\t<Info PersistentPlusNew=\"Disable\"\n\t\tPersistentOnly=\"Enable\"\n"
       "\t\tBindbyWWPN=\"Disable\"\n\t\tBindbyPortID=\"Enable\"/>\n"},
      {all, 2, "8.02.01",
       "\t\t<Info PersistentPlusNew=\"Disable\"\n\t\tPersistentOnly=\"Enable\"\n\t\tNewOnly=\"Enable\"\n"
       "\t\tBindbyWWPN=\"Disable\"\n\t\tBindbyPortID=\"Enable\"/>\n"},
      // Without features 2 and 8 the element still opens and closes.
      {{{1, 1}, {4, 0}}, 1, "8.02.01", "\t\t<Info\n\t\tPersistentOnly=\"Enable\"\n\t\tBindbyWWPN=\"Disable\"\n\t\t/>\n"},
      // The later of two nodes of one feature counts; unknown ones are skipped.
      {{{1, 1}, {32, 1}, {1, 0}, {8, 0}}, 2, "x", "\t\t<Info\n\t\tPersistentOnly=\"Disable\"\n\t\tBindbyPortID=\"Disable\"/>\n"},
      {{}, 1, "8.02.01-fo", ""},
  };
  for (const Case& c : cases) {
    const std::string doc = run(c.nodes, c.format, c.driver);
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    EXPECT_EQ(body(doc), c.body) << doc;
    EXPECT_THAT(doc, HasSubstr("<Status> 0 </Status>"));
  }
  // No port or no list: nothing written.
  take();
  GetFeatureResult one{};
  // A missing port and a missing list have different codes, 8 and 101, and neither call writes any
  // text.
  EXPECT_EQ(XML_EmitHBAFeatureList(nullptr, &one, 1, 1), 8);
  EXPECT_EQ(XML_EmitHBAFeatureList(&port_, nullptr, 1, 1), 101);
  EXPECT_EQ(take(), "");
}
