// Switch notifications: which kinds a switch is registered for, events
// parsed from notification frames, their acknowledgements, and the derived
// attribute-change events delivered ahead of the event itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zsw_events.h"

namespace {

// Builds a frame of 16 header bytes, the text padded to a multiple of four, and 4 bytes more. The
// padding leaves room for at least one zero after the text: 23 characters take 24 bytes, and 24
// characters take 28.
std::vector<std::uint8_t> notification(const std::string& text) {
  const std::size_t padded = (text.size() + 1 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> frame(16 + padded + 4, 0);
  const ZSW_FCADDR_T addr{0xFF, 0xFF, 0xFD};
  zsw_umInitMsgHdr(frame.data(), static_cast<int>(frame.size()), &addr, ZSW_UM_CMD_SML_NOTIFY);
  std::memcpy(frame.data() + 16, text.data(), text.size());
  // The checksum comes last, once header and text are in place; a change to the frame after this
  // would leave it out of date.
  zsw_umSetChksum(frame.data(), static_cast<int>(frame.size()));
  return frame;
}

ZSW_RESULT_T allFeatures(void*, ZSW_SWITCHFEATURE_T) { return ZSW_SUCCESS; }
ZSW_RESULT_T noFeatures(void*, ZSW_SWITCHFEATURE_T) { return ZSW_ERR_COMMAND_NOT_SUPPORTED; }

// These bytes appear in the commands as the digits 2000001122334455, after the event code and an
// underscore.
constexpr std::uint8_t kWwn[8] = {0x20, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Builds the registration commands and copies them into strings before the group is freed, so the
// result doesn't depend on the library's memory. If no group was made, the result is empty and the
// caller's count check fails too.
std::vector<std::string> registration(std::uint32_t revision, ZSW_FEATURE_CHECK_T features,
                                      ZSW_EVENTREGISTRATION_T kind) {
  ZSW_SML_MSGGROUP_T* group = nullptr;
  EXPECT_EQ(zsw_enBuildRegistrationMg(revision, kWwn, features, nullptr, kind, &group), ZSW_SUCCESS);
  std::vector<std::string> commands;
  if (group == nullptr) return commands;
  EXPECT_EQ(group->cmdtype, ZSW_MGT_SMLSET);
  for (int i = 0; i < group->cmdcount; ++i) commands.emplace_back(group->commands[i]);
  zsw_smlMgFree(group);
  return commands;
}

bool registers(const std::vector<std::string>& commands, const std::string& cmd) {
  // The dot is part of the comparison, so a name matches only as a whole: "Notify.Switch.Test"
  // would not match "Notify.Switch.TestDone.". Position 0 makes it a test of the beginning only.
  for (const std::string& c : commands)
    if (c.rfind(cmd + ".", 0) == 0) return true;
  return false;
}

TEST(EventRegistration, RowsByRevisionFeatureAndKind) {
  // The table's size is also the count for the newest firmware with every feature, so a row added
  // to the table changes the expected counts below as well.
  EXPECT_EQ(notificationTableSize, 62);
  struct Row {
    const char* name;
    std::uint32_t revision;
    ZSW_FEATURE_CHECK_T features;
    ZSW_EVENTREGISTRATION_T kind;
    std::size_t count;
  };
  // The counts depend on each other. Of 62 rows, 12 need a feature, which leaves 50 without any;
  // two of the four required rows are among those 12. Deregistration covers all but the required
  // ones, 62 - 4 = 58. The revision pairs sit on either side of a limit, such as 0x5FFFFFFF with
  // 61 rows and 0x60000000 with 62.
  const Row rows[] = {
      {"oldest firmware", 0x01030024, allFeatures, ZSW_ER_REGISTER_ALL, 18},
      {"first alarms", 0x01030025, allFeatures, ZSW_ER_REGISTER_ALL, 32},
      {"newest firmware", 0x60000000, allFeatures, ZSW_ER_REGISTER_ALL, 62},
      {"just below the port test", 0x5FFFFFFF, allFeatures, ZSW_ER_REGISTER_ALL, 61},
      {"newest firmware, no features", 0x60000000, noFeatures, ZSW_ER_REGISTER_ALL, 50},
      {"required", 0x60000000, allFeatures, ZSW_ER_REGISTER_REQUIRED, 4},
      {"required, no features", 0x60000000, noFeatures, ZSW_ER_REGISTER_REQUIRED, 2},
      {"deregistration", 0x60000000, allFeatures, ZSW_ER_DEREGISTER, 58},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string> commands = registration(row.revision, row.features, row.kind);
    EXPECT_EQ(commands.size(), row.count);
    // Both directions ask for the acknowledgement; only the Reg part tells registering from
    // deregistering.
    const std::string suffix = row.kind == ZSW_ER_DEREGISTER ? ".Ack.True.Reg.False" : ".Ack.True.Reg.True";
    for (const std::string& c : commands) EXPECT_EQ(c.substr(c.size() - suffix.size()), suffix) << c;
  }
  const std::vector<std::string> all = registration(0x60000000, allFeatures, ZSW_ER_REGISTER_ALL);
  // Checking by index pins the order of the commands too, so moving rows in the table breaks these
  // lines even when the set stays the same.
  EXPECT_EQ(all[2], "Notify.Zoning.Change.3_2000001122334455.Ack.True.Reg.True");
  // The port state kind is registered under both of its codes.
  EXPECT_EQ(all[0], "Notify.UserPort.StateChange.1_2000001122334455.Ack.True.Reg.True");
  EXPECT_EQ(all[12], "Notify.UserPort.StateChange.13_2000001122334455.Ack.True.Reg.True");
  // Revision 0x06060100 lies below 0x60000000, so the port test is left out while the switch test
  // is already there.
  EXPECT_FALSE(registers(registration(0x06060100, allFeatures, ZSW_ER_REGISTER_ALL), "Notify.Port.TestDone"));
  EXPECT_TRUE(registers(registration(0x06060100, allFeatures, ZSW_ER_REGISTER_ALL), "Notify.Switch.TestDone"));

  // Required kinds stay registered for the connection's life.
  const std::vector<std::string> off = registration(0x60000000, allFeatures, ZSW_ER_DEREGISTER);
  for (const char* kept : {"Notify.System.ConfigChange", "Notify.Switch.DomainIDChange",
                           "Notify.Chassis.FTFailoverAlarm", "Notify.Switch.FaultChange"})
    EXPECT_FALSE(registers(off, kept)) << kept;

  ZSW_SML_MSGGROUP_T* group = nullptr;
  EXPECT_EQ(zsw_enBuildRegistrationMg(0, nullptr, allFeatures, nullptr, ZSW_ER_REGISTER_ALL, &group),
            ZSW_ERR_INVALID_PARAMETER);
}

TEST(EventParsing, CodesTagsAndAcknowledgements) {
  // 17 characters up to the underscore and 16 digits of WWN make 33, long enough to show whether
  // the tag is cut on its way into the event.
  const std::string download = "DOWNLOADCOMPLETE_2000001122334455";
  ASSERT_EQ(download.size(), 33u);
  struct Row {
    std::string tag;
    ZSW_EVENTCODE_T code;
    ZSW_RESULT_T ack;
    std::string ackText;
  };
  // An ack of 0 means an answer was built, 1 that there is none. Code 52 is kept as the event's
  // code although it gets no answer, while 0, 300 and a tag that starts with no number are
  // reported as ZSW_EVENT_OTHER.
  const Row rows[] = {
      {"3_2000001122334455", ZSW_EVENT_ZONE_CHANGE, 0, "Notify.Zoning.Change.3_2000001122334455.Ack.True.Reg.True"},
      {"13_2000001122334455", ZSW_EVENT_PORT_STATE_CHANGE, 0,
       "Notify.UserPort.StateChange.13_2000001122334455.Ack.True.Reg.True"},
      {"67_2000001122334455", ZSW_EVENT_SWITCH_FAULT, 0,
       "Notify.Switch.FaultChange.67_2000001122334455.Ack.True.Reg.True"},
      {"0_2000001122334455", ZSW_EVENT_OTHER, 1, ""},
      {"300_2000001122334455", ZSW_EVENT_OTHER, 1, ""},
      {"52_2000001122334455", static_cast<ZSW_EVENTCODE_T>(52), 1, ""},
      {download, ZSW_EVENT_OTHER, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    const std::vector<std::uint8_t> frame = notification(row.tag + ";77;1;2;3;Port 3 went online");
    ZSW_EVENTOBJ_T event;
    // Filled with a pattern so that a field the parser leaves unset, or a string it doesn't end,
    // shows up in the checks.
    std::memset(&event, 0x5A, sizeof event);
    ASSERT_EQ(zsw_enParseEvent(frame.data(), static_cast<int>(frame.size()), &event), ZSW_SUCCESS);
    EXPECT_EQ(event.Event.Code, row.code);
    EXPECT_STREQ(event.Tag, row.tag.c_str()) << "the tag is kept whole";
    EXPECT_EQ(event.Event.Source.Chassis, 1);
    EXPECT_EQ(event.Event.Source.Blade, 2);
    EXPECT_EQ(event.Event.Source.Port, 3);
    EXPECT_STREQ(event.Event.Text, "Port 3 went online");
    ZSW_STRING_T ack;
    // The buffer starts full of 'x', so the rows without an answer also prove that the text is
    // made empty rather than left alone.
    std::memset(ack, 'x', sizeof ack);
    EXPECT_EQ(zsw_enGetEventResponse(&event, ack), row.ack);
    EXPECT_EQ(std::string(ack), row.ackText);
  }
  // A cut tag would have matched a shorter registration's: tags compare whole.
  const std::vector<std::uint8_t> frame = notification(download + ";1;0;0;0");
  ZSW_EVENTOBJ_T event;
  ASSERT_EQ(zsw_enParseEvent(frame.data(), static_cast<int>(frame.size()), &event), ZSW_SUCCESS);
  EXPECT_EQ(std::strncmp(event.Tag, "DOWNLOADCOMPLETE_20000011223344", 31), 0);
  EXPECT_STRNE(event.Tag, "DOWNLOADCOMPLETE_200000112233");

  // Stops after the third field. The event still holds the previous parse, so the unknown code
  // below must have been written by the failing call.
  const std::vector<std::uint8_t> broken = notification("3_2000001122334455;77;1");
  EXPECT_EQ(zsw_enParseEvent(broken.data(), static_cast<int>(broken.size()), &event), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(event.Event.Code, ZSW_EVENT_UNKNOWN);
}

// The warning of an unknown tag names it in quotes (the trace file's name is
// kept short: the test works in its folder).
TEST(EventParsing, UnknownTagIsTraced) {
  // The working folder belongs to the whole process, so it is kept here to be restored at the end.
  char cwd[4096] = "";
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  zvtest::TempDir dir;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(zsw_traceSetFile("zsw.trace"), 0);
  zsw_traceSetLevel(ZSW_TRACE_WARNINGS);
  ZSW_EVENTOBJ_T event{};
  std::strcpy(event.Tag, "0_2000001122334455");
  ZSW_STRING_T ack;
  EXPECT_EQ(zsw_enGetEventResponse(&event, ack), 1);
  // Tracing is switched off before the file is read, and the level goes back to none so that later
  // tests write no trace.
  zsw_traceSetFile(nullptr);
  zsw_traceSetLevel(ZSW_TRACE_NONE);
  const std::string trace = zvtest::read_file(dir.file("zsw.trace"));
  EXPECT_NE(trace.find("zsw_enCreateEventResponse"), std::string::npos) << trace;
  // The wording is matched letter by letter, so a change to the library's message has to be made
  // here too.
  EXPECT_NE(trace.find("Invalid Event Tag: \"0_2000001122334455\", not acknowleged"), std::string::npos) << trace;
  // The folder is left before dir goes out of scope.
  ASSERT_EQ(chdir(cwd), 0);
}

struct Delivered {
  std::vector<int> codes;
  ZSW_SWITCH_HANDLE_T handle = nullptr;
};

// Notes the code before overwriting it. The overwriting is a probe: if copies were shared, the
// next delivery or the caller's event would show the unknown code.
void record(ZSW_SWITCH_HANDLE_T handle, ZSW_EVENT_T* event, void* data) {
  auto* d = static_cast<Delivered*>(data);
  d->codes.push_back(event->Code);
  d->handle = handle;
  event->Code = ZSW_EVENT_UNKNOWN;  // the callback's copy is its own
}

TEST(EventDelivery, DerivedCopiesFirst) {
  struct Row {
    int code;
    std::vector<int> delivered;
  };
  // Codes 31 and 32 bring an 8 first, 33 and 37 an 11, 38 and 42 a 12. Codes 30 and 43 lie just
  // outside and arrive alone, as does 13.
  const Row rows[] = {{31, {8, 31}}, {32, {8, 32}}, {33, {11, 33}}, {37, {11, 37}}, {38, {12, 38}},
                      {42, {12, 42}}, {43, {43}},    {13, {13}},     {30, {30}}};
  int anchor = 0;
  // Any address that isn't null will do: delivery only has to pass the handle on to the callback,
  // which the check on d.handle confirms.
  auto* handle = reinterpret_cast<ZSW_SWITCH_HANDLE_T>(&anchor);
  for (const Row& row : rows) {
    ZSW_EVENT_T event{};
    event.Code = static_cast<ZSW_EVENTCODE_T>(row.code);
    Delivered d;
    zsw_enDeliverEvent(handle, &event, record, &d);
    EXPECT_EQ(d.codes, row.delivered) << row.code;
    EXPECT_EQ(d.handle, handle);
    // The callback changed what it was given, so an unchanged code here shows the caller's event
    // was not the one handed over.
    EXPECT_EQ(event.Code, row.code);
  }
}

TEST(EventRegistration, EntryPointsWithoutAConnection) {
  EXPECT_EQ(zsw_enRegisterForEvents(nullptr, record, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_enDeregisterForEvents(nullptr), ZSW_ERR_INVALID_PARAMETER);
  // Starts true so that the false below has to come from the call. Asking without a connection
  // succeeds, unlike registering or deregistering.
  ZSW_BOOLEAN_T registered = ZSW_TRUE;
  EXPECT_EQ(zsw_enIsRegistered(nullptr, &registered), ZSW_SUCCESS);
  EXPECT_EQ(registered, ZSW_FALSE);

  char* value = reinterpret_cast<char*>(1);
  int smlError = 0;
  EXPECT_EQ(zsw_smlGet(nullptr, "Oper.Switch.State", &value, &smlError), ZSW_ERR_INVALID_PARAMETER);
  // This address is no connection, so the two calls rely on the length of the name being refused
  // before the handle is used. 256 characters is already too long.
  auto* handle = reinterpret_cast<ZSW_SWITCH_HANDLE_T>(&smlError);
  EXPECT_EQ(zsw_smlGet(handle, std::string(256, 'a').c_str(), &value, &smlError), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_smlSet(handle, std::string(256, 'a').c_str(), &smlError), ZSW_ERR_INVALID_VALUE);
}

}  // namespace
