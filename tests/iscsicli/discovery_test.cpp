// Target discovery on a simulated port: SendTargets runs over the marked
// send targets with both files rewritten, the choices of the send-target
// dialogs, adding and removing send targets, logging in and duplicating
// discovered targets with their session IDs, and the discovery menu.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "commands/tgtparam.h"
#include "discovery/disco_ops.h"
#include "port_table_fixture.h"
#include "scripted_console.h"
#include "targets/target_save.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zvsim/iscsi_blocks.h"

namespace send_target_discovery {

using namespace porttabletest;
using zvsim::IscsiSessions;
using zvsim::fixtures::DdbEntry;

const std::string kG0 = "ZVG0000003/0";
const std::string kG1 = "ZVG0000003/1";
constexpr int kSlot = 2;   // the second-generation board's first port
constexpr int kOther = 3;  // its second port
constexpr const char* kKey = "MAC.02-5a-1e-e8-00-00";
constexpr const char* kStranger = "MAC.02-5a-1e-00-00-09";
// The adapter's default session ID; byte 3 keeps 0x17 in its low five bits.
constexpr std::uint8_t kDefaultIsid[6] = {0x40, 0x00, 0x01, 0x37, 0x00, 0x00};

// One target the simulated port offers. portal is the address that is asked, address and port are
// where the target itself answers; the run test relies on them being different.
Json offered(const std::string& name, const std::string& address, const std::string& portal, int port = 3260) {
  return {{"name", name}, {"address", address}, {"portal", portal}, {"port", port}};
}

// Fills the first four address bytes in dotted order and leaves the rest, including Type, at 0,
// which stands for IPv4 here. IPv6 tests overwrite the bytes and set Type to 1.
ISCSIIPADDR v4(const std::string& dotted) {
  ISCSIIPADDR a{};
  unsigned q[4] = {};
  std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &q[0], &q[1], &q[2], &q[3]);
  for (int i = 0; i < 4; ++i) a.IPAddress[i] = static_cast<std::uint8_t>(q[i]);
  return a;
}

// A discovered record as a portal would return it. Its session ID stays zero, so IDs seen after a
// login or duplication were assigned by the code under test.
DISCTARGETISCSI record(const std::string& name, const std::string& address) {
  DISCTARGETISCSI r{};
  std::snprintf(r.iSCSIName, sizeof r.iSCSIName, "%s", name.c_str());
  r.IPAddr = v4(address);
  r.portNumber = 3260;
  return r;
}

std::string config_file(const char* name) {
  char path[TCIX_PATH_SIZE] = {};
  OSS_get_config_file_path(get_itcli_path(), name, path);
  return path;
}

// A missing file reads as an empty string, and the tests use that: they delete a file and expect
// "" to show that it was not written again.
std::string slurp(const char* name) {
  std::ifstream in(config_file(name));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts occurrences, not lines, so the text searched for must appear once per line for the two to
// agree.
int lines_with(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SendTargetDiscovery : public PortTable {
 protected:
  // The parameter tables are global. A target, address or CHAP choice left in them would be taken
  // as given on the command line by the next test.
  void TearDown() override {
    interactive(false);
    FW_clearParam(paramTable, kOptTarget);
    FW_clearParam(paramTable, kOptIP);
    FW_clearParam(paramTable, kOptChapEntry);
    FW_clearParamTbl(TgtParam);
    PortTable::TearDown();
  }

  // The older board and a second-generation one whose ports offer `targets`
  // through SendTargets; the first port logs a discovery session in at
  // once, the second never does. Both files start absent, or as given.
  hbaEntry_t* host(const Json& targets, const std::string& sends = "", const std::string& discos = "") {
    // Both ports of the board get the same offers; which of them can fetch the offers is set by
    // the login reads below.
    const fx::Adapter g =
        gen2("ZVG0000003", 4, 5, 0x0801, [&targets](int, fx::Function& f) { f.set("send_targets", targets); });
    fx::HostDescription h;
    h.add(older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1)).add(g);
    use(h);
    std::vector<std::uint8_t> def = DdbEntry().port(3260).bytes();
    // The entry holds the session ID backwards in bytes 32 to 37: kDefaultIsid[0], 0x40, goes to
    // byte 37 and kDefaultIsid[3], 0x37, to byte 34.
    for (int i = 0; i < 6; ++i) def[37 - i] = kDefaultIsid[i];
    for (const std::string& fn : {kG0, kG1}) {
      IscsiSessions::set_acb(fn, std::vector<std::uint8_t>(768, 0));
      IscsiSessions::set_default_ddb(fn, false, def);
      IscsiSessions::set_default_ddb(fn, true, def);
    }
    // Set for the first port only. The second one keeps waiting for its login, which the
    // failed-login test depends on.
    IscsiSessions::set_login_reads(kG0, 0);
    // The engine writes into its configuration folder; the test makes it.
    const std::string first = config_file("sendTargets.cfg");
    const std::string dir = first.substr(0, first.rfind('/'));
    // Creates each parent folder from the root down, since mkdir makes one level at a time.
    // Results are not looked at because most levels exist already.
    for (std::size_t at = 1; at != std::string::npos; at = dir.find('/', at + 1)) ::mkdir(dir.substr(0, at).c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    for (const auto& [name, text] : {std::pair{"sendTargets.cfg", sends}, std::pair{"discoTargets.cfg", discos}}) {
      ::unlink(config_file(name).c_str());
      // An empty text leaves the file absent instead of creating an empty one. The files must be
      // in place before load() below, which is where the ports are set up.
      if (!text.empty()) std::ofstream(config_file(name)) << text;
    }
    EXPECT_EQ(load(), 0);
    HBA_setCurrentInstance(kSlot);
    hbaEntry_t* p = HBA_getHBA(kSlot);
    EXPECT_NE(p, nullptr);
    return p;
  }

  static void interactive(bool on) {
    // Static because the parameter table keeps the pointer after this function returns. Whether
    // the pointer is set at all is what switches the mode.
    static int marker = 1;
    paramTable[kOptInteractive].value = on ? &marker : nullptr;
  }
  static void choose(const char* tgt) {
    // Cleared first so that a test can choose several times in a row.
    FW_clearParam(paramTable, kOptTarget);
    ASSERT_EQ(paramTable[kOptTarget].set(const_cast<char*>(tgt)), 0);
  }
  // Appends a send target in memory without going through the dialogs. modified at 1 marks it for
  // the next discovery run; 0 makes it one already asked.
  static sendTarget_t* add_send(hbaEntry_t* h, const std::string& address, int modified = 1) {
    auto* s = static_cast<sendTarget_t*>(tcix_CoreZMalloc(sizeof(sendTarget_t)));
    s->IPAddr = v4(address);
    s->modified = modified;
    tcix::send_target_append(h, s);
    return s;
  }
  // Builds a group from records as a discovery run would. from may be nullptr for records that
  // belong to no send target, which is also the state after their send target has been removed.
  static discoTargetGroup_t* group(hbaEntry_t* h, sendTarget_t* from, const std::vector<DISCTARGETISCSI>& records) {
    discoTargetGroup_t* g =
        tcix::disco_group_of(h, records.data(), static_cast<std::uint32_t>(records.size()), from);
    tcix::disco_group_append(h, g);
    return g;
  }
  static std::vector<discoTargetGroup_t*> groups(const hbaEntry_t* h) {
    std::vector<discoTargetGroup_t*> out;
    for (discoTargetGroup_t* g = h->discoTgtList; g != nullptr; g = g->next) out.push_back(g);
    return out;
  }
  // A persistent target in memory at `id`.
  static DEVICEENTRYISCSI* persistent(hbaEntry_t* h, int id, const std::string& name, const std::string& address,
                                      const std::uint8_t* isid = kDefaultIsid) {
    // Fills the slot directly, without the device. Link 0xFFFF makes it a plain persistent entry;
    // tests that want an iSNS-discovered one change DDBLink to kLinkDynamic afterwards.
    auto* d = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
    d->TargetID = static_cast<std::uint32_t>(id);
    d->DeviceState = 3;
    d->DDBLink = 0xFFFF;
    std::snprintf(reinterpret_cast<char*>(d->EntryInfo.iSCSIName), sizeof d->EntryInfo.iSCSIName, "%s", name.c_str());
    d->EntryInfo.IPAddr = v4(address);
    d->DeviceInfo.portNumber = 3260;
    std::memcpy(d->InitiatorSessID, isid, 6);
    // Whatever the slot held is released before it is replaced, so an ID can be filled twice.
    tcix::tgt_free(h->TgtTbl[id].dev);
    h->TgtTbl[id].dev = d;
    return d;
  }
  // Persistent targets at IDs 20 to 27 named `name`, one for each of the
  // eight session IDs a login may give a target of that name.
  static void every_session_id_taken(hbaEntry_t* h, const std::string& name) {
    for (int q = 0; q < 8; ++q) {
      std::uint8_t isid[6];
      std::memcpy(isid, kDefaultIsid, 6);
      // The top three bits of byte 3 count the variants and the low five stay 0x17: 0x17, 0x37,
      // 0x57 and so on up to 0xF7. The second one, 0x37, is the adapter's default.
      isid[3] = static_cast<std::uint8_t>(q * 32 + 0x17);
      persistent(h, 20 + q, name, "10.0.0.9", isid);
    }
  }
  static std::string output_of(const std::function<void()>& fn) {
    const auto o = tcixtest::capture(fn);
    return o.out + o.err;
  }
};

// ---- The discovery run ---------------------------------------------------------

TEST_F(SendTargetDiscovery, RunAsksEveryMarkedPortalAndRewritesBothFiles) {
  // The first portal offers 301 targets, the second none and the third two, one of them on another
  // port number. The order of the send targets decides the order of the groups and their numbers
  // in the file.
  Json offers = Json::array();
  for (int i = 0; i < 301; ++i) offers.push_back(offered("iqn.2026-12.big:t" + std::to_string(i), "10.0.1.1", "10.0.0.91"));
  offers.push_back(offered("iqn.2026-12.small:a", "10.0.2.1", "10.0.0.93"));
  offers.push_back(offered("iqn.2026-12.small:b", "10.0.2.2", "10.0.0.93", 3261));
  hbaEntry_t* h = host(offers);
  ASSERT_NE(h, nullptr);
  // The long answer comes in several Text Responses.
  IscsiSessions::set_send_targets_exchange(kG0, {.rounds = 4});
  sendTarget_t* big = add_send(h, "10.0.0.91");
  sendTarget_t* none = add_send(h, "10.0.0.92");
  sendTarget_t* small = add_send(h, "10.0.0.93");
  // A group left from an earlier discovery. Its portal now offers nothing, so the group must
  // disappear from memory and from the file.
  group(h, none, {record("iqn.2026-12.gone:x", "10.0.3.1")});

  ASSERT_EQ(hbaTgtDisco_saveSendTargets(h), 0);
  // 301 records need the second request with room for all of them; the
  // portal that offers nothing drops its old group but ends nothing.
  auto gs = groups(h);
  ASSERT_EQ(gs.size(), 2u);
  EXPECT_EQ(gs[0]->sendTarget, big);
  // The last record is checked by name as well, since a list cut short or filled up with blanks
  // could still have the right count.
  EXPECT_EQ(gs[0]->numTargets, 301);
  EXPECT_STREQ(gs[0]->targets[300].iSCSIName, "iqn.2026-12.big:t300");
  EXPECT_EQ(gs[1]->sendTarget, small);
  EXPECT_EQ(gs[1]->numTargets, 2);
  EXPECT_EQ(gs[1]->targets[1].portNumber, 3261);
  // The mark is cleared on the portal without targets too: an empty answer is an answer.
  for (const sendTarget_t* s : {big, none, small}) EXPECT_EQ(s->modified, 0);
  EXPECT_EQ(slurp("sendTargets.cfg"), std::string(kKey) + ".0=10.0.0.91,0,0\n" + kKey + ".1=10.0.0.92,0,0\n" + kKey +
                                           ".2=10.0.0.93,0,0\n");
  const std::string discos = slurp("discoTargets.cfg");
  EXPECT_NE(discos.find(std::string(kKey) + ",10.0.0.91,0,TargetCount=301\n"), std::string::npos);
  EXPECT_NE(discos.find(std::string(kKey) + ",10.0.0.93,1,TargetCount=2\n"), std::string::npos);
  EXPECT_EQ(discos.find("iqn.2026-12.gone:x"), std::string::npos);
  EXPECT_EQ(lines_with(discos, "iqn.2026-12.big:t"), 301);

  // Rediscovery replaces the portal's group; a target that is a persistent
  // entry of the port now counts as logged in.
  persistent(h, 7, "iqn.2026-12.small:a", "10.0.2.1");
  small->modified = 1;
  ASSERT_EQ(hbaTgtDisco_saveSendTargets(h), 0);
  gs = groups(h);
  ASSERT_EQ(gs.size(), 2u);
  EXPECT_EQ(gs[1]->sendTarget, small);
  EXPECT_EQ(gs[1]->targets[0].flags & kDiscoLoggedIn, kDiscoLoggedIn);
  // One of the two records is still open to a login. The group keeps both, but the check below
  // shows that the logged-in one is left out of the file.
  EXPECT_EQ(gs[1]->numActive, 1);
  EXPECT_EQ(lines_with(slurp("discoTargets.cfg"), "iqn.2026-12.small:a"), 0);
  // Nothing marked: nothing asked, nothing written.
  ::unlink(config_file("sendTargets.cfg").c_str());
  // The file was deleted just before, so its absence afterwards proves that a run without marks
  // writes nothing.
  EXPECT_EQ(hbaTgtDisco_saveSendTargets(h), 0);
  EXPECT_EQ(slurp("sendTargets.cfg"), "");
}

TEST_F(SendTargetDiscovery, AFailedLoginEndsTheRunWithMarksAndFilesKept) {
  hbaEntry_t* h = host(Json::array({offered("iqn.2026-12.t:a", "10.0.2.1", "10.0.0.93")}));
  ASSERT_NE(h, nullptr);
  // The second port never logs its discovery session in.
  HBA_setCurrentInstance(kOther);
  hbaEntry_t* other = HBA_getHBA(kOther);
  ASSERT_NE(other, nullptr);
  sendTarget_t* s = add_send(other, "10.0.0.93");
  // The run reports the failed login with 122 and must leave everything as it was: the mark, so
  // that the portal is asked again next time, no group in memory and no file.
  const std::string out = output_of([&] { EXPECT_EQ(hbaTgtDisco_saveSendTargets(other), 122); });
  EXPECT_NE(out.find("Saving the Send Target Failed.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("The device login failed or could otherwise not be connected to.\n"), std::string::npos);
  EXPECT_EQ(s->modified, 1);
  EXPECT_EQ(other->discoTgtList, nullptr);
  EXPECT_EQ(slurp("sendTargets.cfg"), "");
  EXPECT_EQ(hbaTgtDisco_saveSendTargets(nullptr), 103);
}

// Files that cannot be written leave what the run found in memory only: the
// run says so, answers the failure, and its portals stay marked so the next
// save asks them again and writes both files. The menu's removal says so
// too.
TEST_F(SendTargetDiscovery, ListsThatCannotBeWrittenAreNotTakenForSaved) {
  hbaEntry_t* h = host(Json::array({offered("iqn.2026-12.t:a", "10.0.2.1", "10.0.0.93")}));
  ASSERT_NE(h, nullptr);
  sendTarget_t* asked = add_send(h, "10.0.0.93");
  // A send target that was not marked. The failed run must put marks back on the portals it asked,
  // not on every one in the list.
  sendTarget_t* kept = add_send(h, "10.0.0.94", 0);
  const std::string victim = config_file("victim");
  std::ofstream(victim) << "not a list\n";
  for (const char* name : {"sendTargets.cfg", "discoTargets.cfg"}) {
    SCOPED_TRACE(name);
    ::unlink(config_file(name).c_str());
    // A link in place of the list makes the writing fail, and the linked file must keep its text.
    // Each of the two files is tried in turn, as either failure counts for the whole save.
    ASSERT_EQ(::symlink(victim.c_str(), config_file(name).c_str()), 0);
    asked->modified = 1;
    const std::string out = output_of([&] { EXPECT_EQ(hbaTgtDisco_saveSendTargets(h), 125); });
    EXPECT_NE(out.find(config_file(name) + " "), std::string::npos) << out;
    EXPECT_NE(out.find("of hba inst 2 were not saved.\n"), std::string::npos) << out;
    EXPECT_EQ(asked->modified, 1);
    EXPECT_EQ(kept->modified, 0);
    ::unlink(config_file(name).c_str());
  }
  EXPECT_EQ(slurp("victim"), "not a list\n");
  // With the link gone the same marked portal is asked again without anyone marking it anew, and
  // both files are written.
  ASSERT_EQ(hbaTgtDisco_saveSendTargets(h), 0);
  EXPECT_EQ(asked->modified, 0);
  EXPECT_EQ(lines_with(slurp("sendTargets.cfg"), "10.0.0.93"), 1);
  EXPECT_EQ(lines_with(slurp("discoTargets.cfg"), "iqn.2026-12.t:a"), 1);

  ::unlink(config_file("sendTargets.cfg").c_str());
  ASSERT_EQ(::symlink(victim.c_str(), config_file("sendTargets.cfg").c_str()), 0);
  ui_menuInit(paramTable);
  interactive(true);
  // Item 5 is the removal and 1 the first send target. Removal rewrites the list, so it runs into
  // the link and has to say that the change was not saved, while the menu itself still ends with
  // 0.
  zvtest::ScriptedConsole console("5\n1\ne\n");
  const std::string errors = output_of([] { EXPECT_EQ(HBATgtDisco_Menu(), 0); });
  EXPECT_NE(errors.find("The send targets of hba inst 2 were not saved.\n"), std::string::npos)
      << console.output() << errors;
  EXPECT_EQ(slurp("victim"), "not a list\n");
  ::unlink(config_file("sendTargets.cfg").c_str());
  ::unlink(victim.c_str());
}

TEST_F(SendTargetDiscovery, TheConfigurationCanSwitchSendTargetsOff) {
  hbaEntry_t* h = host(Json::array({offered("iqn.2026-12.t:a", "10.0.2.1", "10.0.0.93")}));
  ASSERT_NE(h, nullptr);
  sendTarget_t* s = add_send(h, "10.0.0.93");
  // Codes start at 5, so code 14 is entry 9 of the table. The run and the adding of a send target
  // both look at it and answer 161.
  tcix_cfg_text_t& code = cfg_get_trace_cfg_values()->config_text[14 - 5];
  std::snprintf(code.value, sizeof code.value, "l");
  code.is_set = 1;
  EXPECT_EQ(hbaTgtDisco_saveSendTargets(h), 161);
  const std::string out = output_of([] { EXPECT_EQ(hbaTgtDisco_AddSendTgt_impl(0), 161); });
  // Put back before the checks, because the configuration is global and would switch the feature
  // off in later tests.
  code = tcix_cfg_text_t{};
  EXPECT_NE(out.find("Feature not supported for this release.\n"), std::string::npos) << out;
  EXPECT_EQ(s->modified, 1);
  // The refused adding left the list with its one send target.
  EXPECT_EQ(s->next, nullptr);
  EXPECT_EQ(h->discoTgtList, nullptr);
  EXPECT_EQ(slurp("sendTargets.cfg"), "");
}

// An IPv6 record is listed, counted and logged in only on a port that can
// use IPv6 now.
TEST_F(SendTargetDiscovery, IPv6RecordsShowOnlyWhereThePortUsesIPv6) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->IFW, nullptr);
  DISCTARGETISCSI six = record("iqn.six", "0.0.0.0");
  six.IPAddr.Type = 1;
  six.IPAddr.IPAddress[0] = 0xfe;
  // Together with the first and last bytes this makes fe80::1, a link-local address.
  six.IPAddr.IPAddress[1] = 0x80;
  six.IPAddr.IPAddress[15] = 1;
  group(h, nullptr, {record("iqn.four", "10.0.0.5"), six});
  // A reference into the port's firmware settings, so that each case can switch the IPv6 bit,
  // 0x8000, without loading the port again.
  std::uint16_t& options = h->IFW->IFW_image.DeviceInfo.IPv6Options;
  struct Case {
    int supported;
    bool enabled;
    int listed;
  } cases[] = {{1, true, 2}, {1, false, 1}, {0, true, 1}};
  // Support in the adapter and the enable bit must both be there for the IPv6 record to be listed.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.supported) + (c.enabled ? " enabled" : " disabled"));
    h->IPv6Supported = c.supported;
    options = static_cast<std::uint16_t>(c.enabled ? options | 0x8000 : options & ~0x8000);
    const std::string out = output_of([] { EXPECT_EQ(hbaTgtDisco_displayDiscoTbl(), 0); });
    EXPECT_EQ(lines_with(out, "ISCSI Name: iqn."), c.listed) << out;
    // One past what was listed. With IPv6 off this is number 2, the place of the hidden record, so
    // the login must count the same way as the listing and refuse it.
    choose(std::to_string(c.listed + 1).c_str());
    EXPECT_EQ(hbaTgtDisco_LoginTgt(), 100);
  }
}

// The full listing: persistent, iSNS-discovered and send-target records,
// each under its heading, numbered on through the three; an empty port
// lists nothing and says so.
TEST_F(SendTargetDiscovery, FullListingNumbersEveryKindInOneRun) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  // An empty listing has its own result, so a caller can tell it from a listing that was shown.
  std::string out = output_of([] { EXPECT_EQ(hbaTgtDisco_displayDiscoTblAll(), TCIX_ERR_COUNT_REQUIRED); });
  EXPECT_NE(out.find("No targets to display.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Target List"), std::string::npos) << out;

  persistent(h, 3, "iqn.kept", "10.0.0.5");
  // The dynamic link is what moves an entry from the persistent list to the iSNS one.
  persistent(h, 7, "iqn.isns", "10.0.0.6")->DDBLink = kLinkDynamic;
  group(h, nullptr, {record("iqn.sent", "10.0.0.7"), record("iqn.sent2", "10.0.0.8")});
  out = output_of([] { EXPECT_EQ(hbaTgtDisco_displayDiscoTblAll(), 0); });
  const char* in_order[] = {"\nPersistent Target List\n",
                            "1. Target ID: 3 ",
                            "ISCSI Name: iqn.kept\n",
                            "\niSNS Discovered Target List\n",
                            "2. Target ID: 7 ",
                            "ISCSI Name: iqn.isns\n",
                            "\nSend Target Discovered Target List\n",
                            "3. hba_no: 2   IP: 10.0.0.7\n",
                            "4. hba_no: 2   IP: 10.0.0.8\n"};
  std::size_t at = 0;
  // Searching on from the last hit checks the order as well: each heading comes before its
  // records, and the numbers run on to 3 and 4 for the send-target records.
  for (const char* text : in_order) {
    const std::size_t found = out.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << "\n" << out;
    at = found;
  }
  EXPECT_EQ(lines_with(out, "Target List\n"), 3) << out;
  EXPECT_EQ(out.find("No targets to display"), std::string::npos) << out;
}

// Asked for a target to log in to, the iSNS-discovered ones come first and
// the send-target records go on from their numbers; the number typed picks
// the record shown with it.
TEST_F(SendTargetDiscovery, LoginListGoesOnFromTheIsnsTargetsToTheRecords) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  persistent(h, 7, "iqn.isns", "10.0.0.6")->DDBLink = kLinkDynamic;
  discoTargetGroup_t* g = group(h, nullptr, {record("iqn.first", "10.0.0.7"), record("iqn.second", "10.0.0.8")});
  interactive(true);
  std::string out;
  {
    // The iSNS target is 1, so 3 is the second send-target record. Counting the records from 1
    // again would refuse the number or pick a wrong one, which the two flag checks below would
    // show.
    zvtest::ScriptedConsole console("3\n");
    EXPECT_EQ(hbaTgtDisco_LoginTgt(), 0);
    out = console.output();
  }
  const std::size_t isns = out.find("\niSNS Discovered Target List\n");
  const std::size_t sends = out.find("\nSend Target Discovered Target List\n");
  ASSERT_NE(isns, std::string::npos) << out;
  ASSERT_NE(sends, std::string::npos) << out;
  EXPECT_LT(isns, out.find("1. Target ID: 7 ")) << out;
  EXPECT_LT(sends, out.find("2. hba_no: 2   IP: 10.0.0.7\n")) << out;
  EXPECT_NE(out.find("3. hba_no: 2   IP: 10.0.0.8\n"), std::string::npos) << out;
  EXPECT_EQ(g->targets[0].flags & kDiscoLoggedIn, 0);
  EXPECT_EQ(g->targets[1].flags & kDiscoLoggedIn, kDiscoLoggedIn);
}

// ---- Marking and removing send targets -----------------------------------------

TEST_F(SendTargetDiscovery, MarkTakesANumberOrAllInAnyCase) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  sendTarget_t* first = add_send(h, "10.0.0.91", 0);
  sendTarget_t* second = add_send(h, "10.0.0.92", 0);
  // "all" answers 1024 and a valid number 0. Zero, a number past the list and a shortened word
  // give 100 with a message, while end of input gives 100 without one. The two flags say which
  // send targets are marked afterwards.
  struct Case {
    const char* typed;
    int rc;
    bool first, second, invalid;
  } cases[] = {
      {"ALL\n", 1024, true, true, false}, {"aLl\n", 1024, true, true, false}, {"2\n", 0, false, true, false},
      {"0\n", 100, false, false, true},   {"3\n", 100, false, false, true},   {"al\n", 100, false, false, true},
      {"", 100, false, false, false},  // end of input leaves the dialog
  };
  interactive(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Both marks are cleared for each case, so a mark left by the case before cannot pass for a
    // new one.
    first->modified = second->modified = 0;
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(hbaTgtDisco_DoSendTgtDisco(), c.rc);
    EXPECT_EQ(first->modified == 1, c.first);
    EXPECT_EQ(second->modified == 1, c.second);
    EXPECT_EQ(console.output().find("Invalid target instance\n") != std::string::npos, c.invalid);
  }
  // The command line names one with "-TGT".
  interactive(false);
  first->modified = second->modified = 0;
  choose("1");
  EXPECT_EQ(hbaTgtDisco_DoSendTgtDiscoByHba(h), 0);
  EXPECT_EQ(first->modified, 1);
  EXPECT_EQ(second->modified, 0);
}

TEST_F(SendTargetDiscovery, RemovalKeepsTheFoundTargetsAndOtherPortsLines) {
  // A line that belongs to another port's address. Saves for this port have to carry it over
  // unchanged, as the file is shared.
  const std::string strangerSend = std::string(kStranger) + ".0=10.9.9.9,0,0\n";
  hbaEntry_t* h = host(Json::array(), strangerSend);
  ASSERT_NE(h, nullptr);
  sendTarget_t* first = add_send(h, "10.0.0.91", 0);
  sendTarget_t* second = add_send(h, "10.0.0.92", 0);
  discoTargetGroup_t* g1 = group(h, first, {record("iqn.t:a", "10.0.2.1")});
  group(h, second, {record("iqn.t:b", "10.0.2.2")});
  interactive(true);
  {
    zvtest::ScriptedConsole console("1\n");
    EXPECT_EQ(hbaTgtDisco_RemSendTgt(), 0);
  }
  EXPECT_EQ(h->sendTgtList, second);
  // The second send target is now the head of a doubly linked list, so its back link must not
  // point at the removed one.
  EXPECT_EQ(second->prev, nullptr);
  // The group outlives its send target, so its pointer has to be cleared; it would otherwise point
  // at a removed entry.
  EXPECT_EQ(g1->sendTarget, nullptr);
  // The remaining send target moves up to index 0 behind the other port's line.
  EXPECT_EQ(slurp("sendTargets.cfg"), strangerSend + kKey + ".0=10.0.0.92,0,0\n");
  EXPECT_NE(slurp("discoTargets.cfg").find(std::string(kKey) + ",0.0.0.0,0,TargetCount=1\n"), std::string::npos);
  {
    zvtest::ScriptedConsole console("all\n");
    EXPECT_EQ(hbaTgtDisco_RemSendTgt(), 1024);
  }
  EXPECT_EQ(h->sendTgtList, nullptr);
  EXPECT_EQ(groups(h).size(), 2u);
  EXPECT_EQ(slurp("sendTargets.cfg"), strangerSend);
}

TEST_F(SendTargetDiscovery, ARemovedPersistentSendTargetIsDeletedByTheNextSave) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  // An entry without a target name and with link 0xFFFF is what the adapter stores for a
  // persistent send target.
  IscsiSessions::set_entry(kG0, 5, DdbEntry().address("10.0.0.95").link(0xFFFF).port(3260).bytes(), 3);
  ASSERT_EQ(HBA_LoadDDBs(kSlot, 'r'), 0);
  ASSERT_NE(h->TgtTbl[5].dev, nullptr);
  interactive(true);
  std::string out;
  {
    // Without non-persistent send targets the removal lists the others.
    zvtest::ScriptedConsole console("1\n");
    EXPECT_EQ(hbaTgtDisco_RemSendTgt(), 0);
    out = console.output();
  }
  EXPECT_NE(out.find("Persistent Send Target List"), std::string::npos) << out;
  ASSERT_NE(h->TgtTbl[5].dev, nullptr);
  // The removal only marks the entry: state 0 and logout stay in memory until the save, and the
  // entry itself must remain because the save still needs it.
  EXPECT_EQ(h->TgtTbl[5].dev->DeviceState, 0u);
  EXPECT_EQ(h->TgtTbl[5].logout, 1);
  // Gone from the listing while the save is pending.
  {
    zvtest::ScriptedConsole console("");
    // 112 is the answer when there is nothing to list: the marked entry is passed over before it
    // is really gone.
    EXPECT_EQ(hbaTgtDisco_displaySendTbl(), 112);
  }
  ASSERT_EQ(hbaTgt_saveTgtsByHBA(h, h->device, kSlot), 0);
  bool loggedOut = false;
  // The first two bytes of each logout request are the entry number, low byte first; 5 is the
  // removed one.
  for (const auto& l : IscsiSessions::logouts(kG0)) loggedOut |= (l[0] | (l[1] << 8)) == 5;
  EXPECT_TRUE(loggedOut);
  // Only interactively.
  interactive(false);
  ASSERT_EQ(HBA_LoadDDBs(kSlot, 'r'), 0);
  // A second send target to remove, so the refusal that follows comes from the missing interactive
  // mode and not from an empty list.
  IscsiSessions::set_entry(kG0, 6, DdbEntry().address("10.0.0.96").link(0xFFFF).port(3260).bytes(), 3);
  ASSERT_EQ(HBA_LoadDDBs(kSlot, 'r'), 0);
  EXPECT_EQ(hbaTgtDisco_CleanSendTgtByHBA(h), 100);
}

// ---- Adding ---------------------------------------------------------------------

TEST_F(SendTargetDiscovery, CommandLineAddsOnePerAddressAndPortAndAsksTheFirmwareOnce) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  // Acts as the command line does for the address option: the raw text goes into the parameter
  // table and the parsed address into the target parameters. The adding is tested with both
  // filled.
  auto typed = [](const char* address) {
    FW_clearParam(paramTable, kOptIP);
    ASSERT_EQ(FW_SetParam(address, 1, &paramTable[kOptIP].value), 0);
    tgt_setTGTIPADD(const_cast<char*>(address));
  };
  typed("10.0.0.80");
  ASSERT_EQ(hbaTgtDisco_AddSendTgt_impl(0), 0);
  ASSERT_NE(h->sendTgtList, nullptr);
  EXPECT_EQ(0, std::memcmp(h->sendTgtList->IPAddr.IPAddress, v4("10.0.0.80").IPAddress, 16));
  EXPECT_EQ(h->sendTgtList->modified, 1);
  // 1 remembers that the firmware knows SendTargets; further down 2 stands for the opposite and 0
  // for not asked yet.
  EXPECT_EQ(h->sendTgtDiscoState, 1);
  typed("10.0.0.80");
  // A repeated address on the same port is refused with 117 and must not get a second entry.
  const std::string dup = output_of([] { EXPECT_EQ(hbaTgtDisco_AddSendTgt_impl(0), 117); });
  EXPECT_NE(dup.find("The target IP Address entered is a duplicate with\nanother send target."), std::string::npos);
  // The same address on the other port is its own.
  HBA_setCurrentInstance(kOther);
  typed("10.0.0.80");
  EXPECT_EQ(hbaTgtDisco_AddSendTgt_impl(0), 0);
  // An IPv6 address on a port without IPv6.
  HBA_getHBA(kOther)->IPv6Supported = 0;
  typed("fe80::20a:ff:fe00:1");
  EXPECT_EQ(hbaTgtDisco_AddSendTgt_impl(0), 100);

  // Firmware without SendTargets: asked once, remembered.
  HBA_setCurrentInstance(kSlot);
  // Back to not asked, as the first adding already settled the question for this port.
  h->sendTgtDiscoState = 0;
  IscsiSessions::set_send_targets_exchange(kG0, {.probe_status = 12});
  // Taken before the two attempts because earlier addings may have asked already. Two refusals may
  // add one to it: the second has to come from the remembered state.
  const std::uint32_t probes = IscsiSessions::send_targets_probes(kG0);
  for (const char* address : {"10.0.0.81", "10.0.0.82"}) {
    typed(address);
    EXPECT_EQ(hbaTgtDisco_AddSendTgt_impl(0), 109);
  }
  EXPECT_EQ(IscsiSessions::send_targets_probes(kG0), probes + 1);
  EXPECT_EQ(h->sendTgtDiscoState, 2);
  // The two refused addresses left no entries behind the first one.
  EXPECT_EQ(h->sendTgtList->next, nullptr);
}

TEST_F(SendTargetDiscovery, AnEmptyPersistenceAnswerAddsATargetEntryWithoutAName) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  h->IPv6Supported = 0;
  interactive(true);
  // The empty line accepts the persistent choice, then come the address and "n" for CHAP.
  zvtest::ScriptedConsole console("\n10.0.0.81\nn\n");
  ASSERT_EQ(hbaTgtDisco_AddSendTgt(), 0) << console.output();
  int found = -1;
  // The dialog does not report the ID it took, so the slot is found by its modified mark.
  for (int id = 0; id < kTgtSlots; ++id)
    if (h->TgtTbl[id].modified == 1 && h->TgtTbl[id].dev != nullptr) found = id;
  ASSERT_GE(found, 0);
  const DEVICEENTRYISCSI* d = h->TgtTbl[found].dev;
  // The missing name is what marks the entry as a send target among the persistent ones, and the
  // list of non-persistent send targets must stay empty.
  EXPECT_EQ(d->EntryInfo.iSCSIName[0], 0);
  EXPECT_EQ(0, std::memcmp(d->EntryInfo.IPAddr.IPAddress, v4("10.0.0.81").IPAddress, 4));
  EXPECT_EQ(d->DDBLink, 0xFFFF);
  EXPECT_EQ(h->sendTgtList, nullptr);
  // The same address again, now of a persistent send target.
  console.feed("\n10.0.0.81\nn\n");
  // The duplicate check covers send targets kept in the target table, not just those in the list.
  EXPECT_EQ(hbaTgtDisco_AddSendTgt(), 117);
  // No address typed: nothing to add.
  console.feed("n\n\n");
  EXPECT_EQ(hbaTgtDisco_AddSendTgt(), 100);
  EXPECT_NE(console.output().find("You must enter an IP Address\n"), std::string::npos);
  EXPECT_EQ(h->sendTgtList, nullptr);
  // A CHAP choice on a port without local CHAP entries.
  console.feed("n\n10.0.0.82\n\n");
  EXPECT_EQ(hbaTgtDisco_AddSendTgt(), 100);
  EXPECT_NE(console.output().find("A chap entry needs to be added before attempting to link to a target.\n"),
            std::string::npos);
  EXPECT_EQ(h->sendTgtList, nullptr);
}

// ---- Logging in and session IDs ------------------------------------------------

TEST_F(SendTargetDiscovery, LoginGivesAClashingTargetTheNextFreeSessionId) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  // This entry holds the default session ID, so a record of the same name at another address
  // cannot log in with it.
  persistent(h, 3, "iqn.same", "10.0.0.5");
  discoTargetGroup_t* g = group(h, nullptr, {record("iqn.same", "10.0.0.6"), record("iqn.other", "10.0.0.7")});
  ASSERT_EQ(g->numActive, 2);
  choose("1");
  ASSERT_EQ(hbaTgtDisco_LoginTgt(), 0);
  EXPECT_EQ(g->targets[0].flags & kDiscoLoggedIn, kDiscoLoggedIn);
  EXPECT_EQ(g->numActive, 1);
  const DEVICEENTRYISCSI* made = nullptr;
  for (int id = 0; id < kTgtSlots; ++id) {
    const DEVICEENTRYISCSI* d = h->TgtTbl[id].dev;
    // The new entry is found by name, leaving out the one placed at 3.
    if (id != 3 && d != nullptr && std::strcmp(reinterpret_cast<const char*>(d->EntryInfo.iSCSIName), "iqn.same") == 0)
      made = d;
  }
  ASSERT_NE(made, nullptr);
  std::uint8_t want[6];
  std::memcpy(want, kDefaultIsid, 6);
  // The entry at 3 uses 0x37. The search starts with the lowest variant, so 0x17 is handed out.
  want[3] = 0x17;  // the first free of the eight variants
  EXPECT_EQ(0, std::memcmp(made->InitiatorSessID, want, 6));
  EXPECT_EQ(made->DDBLink, 0xFFFF);
  // The other record has no clash: the adapter's default ID as it stands.
  choose("1");
  ASSERT_EQ(hbaTgtDisco_LoginTgt(), 0);
  EXPECT_EQ(g->numActive, 0);

  // All eight variants taken: nothing is added and the record stays.
  discoTargetGroup_t* full = group(h, nullptr, {record("iqn.full", "10.0.0.8")});
  every_session_id_taken(h, "iqn.full");
  const std::string out = output_of([&] { EXPECT_EQ(hbaTgtDisco_loginPersist(h, full->targets[0]), 111); });
  EXPECT_NE(out.find("There are no remaining ISIDs to allocate for duplicate targets\n"), std::string::npos);
  // The earlier group is used up, so the refused record is number 1. It stays open to a login,
  // which makes 2 the first number past the list.
  choose("1");
  EXPECT_EQ(hbaTgtDisco_LoginTgt(), 111);
  EXPECT_EQ(full->numActive, 1);
  choose("2");
  EXPECT_EQ(hbaTgtDisco_LoginTgt(), 100);
}

// Logging in to all: an iSNS target that cannot be made persistent (every
// session ID of its name is taken) ends the run with the refusal, naming
// it, and the records after it are not logged in.
TEST_F(SendTargetDiscovery, LoginToAllStopsAtARefusedIsnsTarget) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  every_session_id_taken(h, "iqn.full");
  std::uint8_t isid[6];
  std::memcpy(isid, kDefaultIsid, 6);
  // The dynamic entry shares its ID with the persistent one at 20, so making it persistent needs
  // another variant, and the eight are taken.
  isid[3] = 0x17;  // the session ID of the target at 20
  persistent(h, 7, "iqn.full", "10.0.0.6", isid)->DDBLink = kLinkDynamic;
  discoTargetGroup_t* g = group(h, nullptr, {record("iqn.other", "10.0.0.7")});
  interactive(true);
  std::string out;
  {
    // iSNS targets are handled before the records. The refusal at ID 7 ends the run, so the
    // record, which could have logged in on its own, must remain untouched.
    zvtest::ScriptedConsole console("all\n");
    EXPECT_EQ(hbaTgtDisco_LoginTgt(), 111);
    out = console.output();
  }
  EXPECT_NE(out.find("Login for target ID 7 failed\n"), std::string::npos) << out;
  EXPECT_EQ(g->targets[0].flags & kDiscoLoggedIn, 0);
  EXPECT_EQ(g->numActive, 1);
}

// The login looks for a free ID before it may still be refused: a deletion
// waiting at that ID is left for the save.
TEST_F(SendTargetDiscovery, ARefusedLoginLeavesTheDeletionWaitingAtTheFreeId) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  persistent(h, 2, "iqn.going", "10.0.0.4");
  // Leaves the entry at 2 as a deletion that the next save carries out, as the state, modified and
  // logout values below show. To the search for a free ID such a slot already counts as free.
  ASSERT_EQ(HBATGT_ReIndexTgt(kSlot, 2, -1, 2), 0);
  discoTargetGroup_t* full = group(h, nullptr, {record("iqn.full", "10.0.0.8")});
  every_session_id_taken(h, "iqn.full");
  // The refusal for lack of a session ID comes after the free ID was found. Had the slot been
  // cleared at that point, the save would no longer log the old target out.
  output_of([&] { EXPECT_EQ(hbaTgtDisco_loginPersist(h, full->targets[0]), 111); });
  ASSERT_NE(h->TgtTbl[2].dev, nullptr);
  EXPECT_EQ(h->TgtTbl[2].dev->DeviceState, 0u);
  EXPECT_EQ(h->TgtTbl[2].modified, 1);
  EXPECT_EQ(h->TgtTbl[2].logout, 1);
}

TEST_F(SendTargetDiscovery, AnIpv6TargetKeepsItsPortThroughLoginAndDuplication) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  DISCTARGETISCSI r = record("iqn.six", "0.0.0.0");
  const std::uint8_t six[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x0a, 0, 0xff, 0xfe, 0, 0x00, 0x01};
  std::memcpy(r.IPAddr.IPAddress, six, 16);
  r.IPAddr.Type = 1;
  // Not the usual 3260, so a port number that was dropped or replaced by the default would show.
  r.portNumber = 3261;
  ASSERT_EQ(hbaTgtDisco_loginPersist(h, r), 0);
  int id = -1;
  for (int i = 0; i < kTgtSlots; ++i)
    if (h->TgtTbl[i].modified == 1) id = i;
  ASSERT_GE(id, 0);
  // IPv6 entries keep their port in a field of their own, and the login must fill that one.
  EXPECT_EQ(h->TgtTbl[id].dev->DeviceInfo.IPv6PortNumber, 3261);
  // A copy made from the entry carries the same port.
  choose(std::to_string(id).c_str());
  // The way back: the duplicate is a discovered record, so the port and address type must be read
  // from the IPv6 fields.
  ASSERT_EQ(hbaTgtDisco_DupTgtByHBA(h), 0);
  ASSERT_NE(h->discoTgtList, nullptr);
  EXPECT_EQ(h->discoTgtList->targets[0].portNumber, 3261);
  EXPECT_EQ(h->discoTgtList->targets[0].IPAddr.Type, 1);
}

TEST_F(SendTargetDiscovery, APersistentTargetDuplicatesSevenTimes) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  persistent(h, 3, "iqn.dup", "10.0.0.5");
  choose("3");
  // The target itself uses one of the eight session IDs, which leaves seven for its copies. The
  // eighth attempt is refused with 111 and must not add a group.
  for (int i = 0; i < 7; ++i) ASSERT_EQ(hbaTgtDisco_DupTgtByHBA(h), 0) << i;
  EXPECT_EQ(groups(h).size(), 7u);
  EXPECT_EQ(lines_with(slurp("discoTargets.cfg"), ",iqn.dup,"), 7);
  const std::string out = output_of([&] { EXPECT_EQ(hbaTgtDisco_DupTgtByHBA(h), 111); });
  EXPECT_NE(out.find("Can not duplicate this target. There are too many existing duplicates.\n"), std::string::npos);
  EXPECT_EQ(groups(h).size(), 7u);
  // IDs outside the table or without an entry.
  for (const char* id : {"2", "511"}) {
    choose(id);
    EXPECT_EQ(hbaTgtDisco_DupTgtByHBA(h), 100);
  }
}

TEST_F(SendTargetDiscovery, DuplicatingADiscoveredTargetGivesBothTheirOwnSessionIds) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  group(h, nullptr, {record("iqn.d", "10.0.0.5")});
  choose("1");
  // The source record came without a session ID, so the duplication has to give one to both. They
  // must differ, yet keep the adapter's low five bits, 0x17.
  ASSERT_EQ(hbaTgtDisco_DupDiscoTgtByHBA(h), 0);
  auto gs = groups(h);
  ASSERT_EQ(gs.size(), 2u);
  const std::uint8_t* a = gs[0]->targets[0].InitiatorSessID;
  const std::uint8_t* b = gs[1]->targets[0].InitiatorSessID;
  EXPECT_NE(0, std::memcmp(a, b, 6));
  EXPECT_EQ(a[3] & 0x1F, 0x17);
  EXPECT_EQ(b[3] & 0x1F, 0x17);
  // The source and its copy are 1 and 2, so 3 is past the list.
  choose("3");
  EXPECT_EQ(hbaTgtDisco_DupDiscoTgtByHBA(h), 100);
}

// ---- Removing discovered records ----------------------------------------------

TEST_F(SendTargetDiscovery, RemovingTheLastRecordOfAGroupRemovesTheGroup) {
  // The two lines of another port's group, a count line and its record, must survive every save
  // below.
  const std::string stranger = std::string(kStranger) + ",10.9.9.9,0,TargetCount=1\n" + kStranger +
                               ",0,0=10.9.9.8,3260,1,iqn.far,0,0,000000000000\n";
  hbaEntry_t* h = host(Json::array(), "", stranger);
  ASSERT_NE(h, nullptr);
  group(h, nullptr, {record("iqn.r:a", "10.0.2.1"), record("iqn.r:b", "10.0.2.2")});
  group(h, nullptr, {record("iqn.r:c", "10.0.2.3")});
  interactive(true);
  {
    // Records are numbered across the groups: 1 and 2 are in the first group, and 3 is the only
    // one of the second, which goes with it.
    zvtest::ScriptedConsole console("3\n");
    EXPECT_EQ(hbaTgtDisco_RemDiscoTgt(), 0);
  }
  EXPECT_EQ(groups(h).size(), 1u);
  {
    // Here a record remains, so the group stays and its count drops to 1.
    zvtest::ScriptedConsole console("1\n");
    EXPECT_EQ(hbaTgtDisco_RemDiscoTgt(), 0);
  }
  // The file and, through the reload, memory hold only the other record.
  std::string discos = slurp("discoTargets.cfg");
  EXPECT_EQ(discos.find("iqn.r:a"), std::string::npos);
  EXPECT_NE(discos.find(std::string(kKey) + ",0.0.0.0,0,TargetCount=1\n"), std::string::npos);
  ASSERT_EQ(groups(h).size(), 1u);
  EXPECT_EQ(groups(h)[0]->numTargets, 1);
  EXPECT_STREQ(groups(h)[0]->targets[0].iSCSIName, "iqn.r:b");
  {
    // "all" answers 1024, as it does for send targets. This port's lines leave the file and the
    // other port's stay.
    zvtest::ScriptedConsole console("ALL\n");
    EXPECT_EQ(hbaTgtDisco_RemDiscoTgt(), 1024);
  }
  EXPECT_EQ(h->discoTgtList, nullptr);
  EXPECT_EQ(slurp("discoTargets.cfg"), stranger);
  {
    zvtest::ScriptedConsole console("");
    // Nothing is left to list, so the dialog ends with 112 before it asks.
    EXPECT_EQ(hbaTgtDisco_RemDiscoTgt(), 112);
  }
}

// ---- The menu ---------------------------------------------------------------------

TEST_F(SendTargetDiscovery, MenuExitOffersTheSaveAndPortSelectionAsksForThePort) {
  hbaEntry_t* h = host(Json::array());
  ASSERT_NE(h, nullptr);
  ui_menuInit(paramTable);
  interactive(true);
  {
    // Item 13 asks for a port and takes 3, then "e" leaves. No target was changed, so no save may
    // be offered.
    zvtest::ScriptedConsole console("13\n3\ne\n");
    EXPECT_EQ(HBATgtDisco_Menu(), 0);
    EXPECT_NE(console.output().find("Select an HBA Port Index"), std::string::npos) << console.output();
    EXPECT_EQ(console.output().find("Would you like to save the target changes"), std::string::npos);
  }
  // The menu has moved the current port, so it is set back to the one whose target is changed
  // next.
  HBA_setCurrentInstance(kSlot);
  persistent(h, 3, "iqn.pending", "10.0.0.5");
  // The pending change that makes Exit offer the save.
  h->TgtTbl[3].modified = 1;
  {
    // Capitals are taken for the exit and for the answer.
    zvtest::ScriptedConsole console("E\nNO\n");
    EXPECT_EQ(HBATgtDisco_Menu(), 0);
    EXPECT_NE(console.output().find("Would you like to save the target changes"), std::string::npos)
        << console.output();
  }
  // Both ways out must leave the menu table inactive.
  EXPECT_EQ(hbaTgtDiscoTbl.active, 0);
}

}  // namespace send_target_discovery
