// SML message groups: packing into frames, splitting replies into responses,
// the exchange loop against a scripted peer, notifications, the error map,
// the value validator and the text converters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zsw_smlmsg.h"

namespace {

// ---- A scripted peer for the exchange loop ------------------------------

struct Script {
  std::vector<std::vector<std::string>> frames;  // the commands of each request
  // The retry count the code under test passed with each request. It grows in step with frames, so
  // the same index in both belongs to the same request.
  std::vector<int> retries;
  std::vector<std::uint16_t> commands;
  // The default is larger than the number of commands a test sends in one frame, so the peer
  // answers everything unless a test lowers it.
  int answerAtMost = 1 << 30;    // commands answered per frame
  int extraResponses = 0;        // surplus responses appended to each reply
  // Counted down once per command answered, not once per frame. With one-command groups, as in the
  // attribute tests, the two are the same.
  int adminLockedReplies = 0;    // replies answering "#15" (SML error 21)
  // Any value other than success is returned before the request is looked at, so a failed exchange
  // leaves no entry in frames, retries or commands.
  ZSW_RESULT_T fail = ZSW_SUCCESS;
  // The default lies above 0x01030010, the revision at which FailuresAndRetryCounts sees the retry
  // count change from 1 to 2.
  std::uint32_t revision = 0x01040000;
  // Replaces the first character with v, so "C12xxx" is answered by "v12xxx" and a test can tell
  // which command a response came from.
  std::function<std::string(const std::string&)> answer = [](const std::string& c) { return "v" + c.substr(1); };
};
// The peer's function pointers carry no context argument, so the script reaches them through this
// global. SmlExchange sets it for the length of one test; the peer functions dereference it
// unchecked and must not run outside that span.
Script* gScript = nullptr;

// Keeps empty elements: "a;;b" gives three parts and an empty text gives one empty part. The last
// part runs to the end of the text, because substr cuts an oversized count.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = text.find(';', start);
    out.push_back(text.substr(start, semi - start));
    if (semi == std::string::npos) return out;
    start = semi + 1;
  }
}

// Builds a whole frame: 16 bytes of header, the text with its terminator rounded up to a multiple
// of 4, and a 4-byte trailer. For "abcd" that is 5 rounded up to 8, so 28 bytes in all. The text
// is thus followed by one to four zero bytes.
std::vector<std::uint8_t> frameWith(const std::string& text, std::uint16_t command = 0x400) {
  const std::size_t padded = (text.size() + 1 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> frame(16 + padded + 4, 0);
  const ZSW_FCADDR_T addr{1, 2, 3};
  // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_EQ(zsw_umInitMsgHdr(frame.data(), static_cast<int>(frame.size()), &addr, command), ZSW_SUCCESS);
  std::memcpy(frame.data() + 16, text.data(), text.size());
  // The checksum goes in last, once header and text are both in place.
  zsw_umSetChksum(frame.data(), static_cast<int>(frame.size()));
  return frame;
}

// Plays the switch for one request: checks the frame's shape, records its commands, retries and
// command code, then builds one reply with an answer per command in the order sent. The reply
// frame carries the same command code as the request.
ZSW_RESULT_T scriptedExchange(ZSW_CONNECTION_T*, const void* send, int sendLength, void* recv, int recvCapacity,
                              std::uint32_t, int retries) {
  Script& s = *gScript;
  if (s.fail != ZSW_SUCCESS) return s.fail;
  std::uint16_t command = 0, length = 0;
  EXPECT_EQ(zsw_umGetCommand(send, sendLength, &command), ZSW_SUCCESS);
  EXPECT_EQ(zsw_umGetLength(send, sendLength, &length), ZSW_SUCCESS);
  // The length field counts everything after the 16-byte header, trailer included.
  EXPECT_EQ(length + 16, sendLength);
  EXPECT_EQ(sendLength % 4, 0);
  const char* text = static_cast<const char*>(send) + 16;
  // The 20 bytes taken off are the header and the trailer. The search for a terminator has to be
  // bounded this way because a completely full frame has none.
  const std::vector<std::string> sent = split(std::string(text, strnlen(text, static_cast<std::size_t>(sendLength - 20))));
  s.frames.push_back(sent);
  s.retries.push_back(retries);
  s.commands.push_back(command);
  std::string reply;
  int answered = 0;
  for (const std::string& c : sent) {
    if (answered == s.answerAtMost) break;
    // Counts the answer and puts a separator before each one but the first, so the reply has no
    // leading or trailing semicolon of its own.
    if (answered++ > 0) reply += ";";
    if (s.adminLockedReplies > 0) {
      --s.adminLockedReplies;
      reply += "#15";
    } else {
      reply += s.answer(c);
    }
  }
  for (int i = 0; i < s.extraResponses; ++i) reply += ";surplus";
  const std::vector<std::uint8_t> frame = frameWith(reply, command);
  EXPECT_LE(frame.size(), static_cast<std::size_t>(recvCapacity));
  // The expectation above only records the failure and lets the function run on, so this return is
  // what keeps the copy inside the receive buffer.
  if (frame.size() > static_cast<std::size_t>(recvCapacity)) return ZSW_ERR_INVALID_RESPONSE;
  std::memcpy(recv, frame.data(), frame.size());
  return ZSW_SUCCESS;
}

ZSW_RESULT_T scriptedFCAddr(ZSW_CONNECTION_T*, ZSW_FCADDR_T* addr) {
  *addr = ZSW_FCADDR_T{0x01, 0x02, 0x03};
  return ZSW_SUCCESS;
}
std::uint32_t scriptedRevision(ZSW_CONNECTION_T*) { return gScript->revision; }

// Installs the scripted peer before each test and removes it afterwards, so that the plain TEST
// cases run without it. A test changes the script's members to steer the peer and reads its
// recorded vectors to see what was sent.
class SmlExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    gScript = &script;
    const ZSW_SML_PEER_T peer{scriptedExchange, scriptedFCAddr, scriptedRevision};
    zsw_smlSetPeer(&peer);
  }
  void TearDown() override {
    zsw_smlSetPeer(nullptr);
    gScript = nullptr;
  }
  // Any non-null pointer stands for the connection: the peer ignores it.
  ZSW_CONNECTION_T* connection() { return reinterpret_cast<ZSW_CONNECTION_T*>(&script); }
  // GoogleTest builds a new fixture object for each test, so every test starts from the default
  // script with nothing recorded.
  Script script;
};

// Makes a command of an exact width: command(3, 6) is "C3xxxx". The width must leave room for the
// C and all digits, because resize also cuts: command(12, 2) would be "C1", the same as command(1,
// 2).
std::string command(int i, std::size_t width) {
  std::string c = "C" + std::to_string(i);
  c.resize(width, 'x');
  return c;
}

// ---- Groups -----------------------------------------------------------

TEST(SmlGroup, CommandLengthsAndNullGroups) {
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  ASSERT_NE(group, nullptr);
  // Both sides of the limit: 255 characters are taken, 256 and an empty command are refused. The
  // refused ones must leave the group as it was, hence the count of 1 below.
  EXPECT_EQ(zsw_smlMgAddCommand(group, std::string(255, 'a').c_str()), ZSW_SUCCESS);
  EXPECT_EQ(zsw_smlMgAddCommand(group, std::string(256, 'a').c_str()), ZSW_ERR_INVALID_SML_CMD_LEN);
  EXPECT_EQ(zsw_smlMgAddCommand(group, ""), ZSW_ERR_INVALID_SML_CMD_LEN);
  EXPECT_EQ(group->cmdcount, 1);
  EXPECT_EQ(zsw_smlMgFree(group), ZSW_SUCCESS);

  // A failed creation passes a null group on: every call refuses it.
  EXPECT_EQ(zsw_smlMgAddCommand(nullptr, "Oper.Switch.State"), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_smlMgAddResponse(nullptr, "v", 1), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_smlMgVerifyResponseList(nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_smlMgExchange(reinterpret_cast<ZSW_CONNECTION_T*>(group), nullptr, 5000), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_smlMgGetResponse(nullptr, 0), nullptr);
  EXPECT_EQ(zsw_smlMgFree(nullptr), ZSW_SUCCESS);
}

TEST(SmlGroup, PackingFillsFramesTo1396Characters) {
  struct Row {
    int commands;
    std::size_t width;
    std::vector<int> perFrame;
  };
  // Separators count towards the 1396 characters. For width 10, 127 commands and 126 semicolons
  // make exactly 1396, so 300 commands split into 127, 127 and 46. For width 255, five commands
  // take 1279 characters and a sixth would need 1535.
  const Row rows[] = {
      {300, 10, {127, 127, 46}},
      {6, 255, {5, 1}},
      {1, 8, {1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    for (int i = 0; i < row.commands; ++i) ASSERT_EQ(zsw_smlMgAddCommand(group, command(i, row.width).c_str()), 0);
    ZSW_SML_REQ_T request;
    // Filled with a non-zero byte so that a terminator the packer fails to write shows up as extra
    // characters in the text, instead of being hidden by zeros already there.
    std::memset(&request, 0xEE, sizeof request);
    int next = 0;
    std::vector<int> frames;
    while (next < row.commands) {
      int datalen = -1;
      const int packed = zsw_smlMgPackCommands(group, next, &request, &datalen);
      // Fatal because the loop advances by this number: a result of 0 would repeat the same frame
      // for ever.
      ASSERT_GT(packed, 0);
      // A full frame holds no terminator: the text runs to datalen.
      const char* data = reinterpret_cast<const char*>(request.data);
      const std::string text(data, strnlen(data, 1396));
      EXPECT_LE(text.size(), 1396u);
      // The reported length is the text rounded up to a multiple of 4. The last frame of the first
      // row holds 46 * 10 + 45 = 505 characters and reports 508; a full frame of 1396 is already a
      // multiple and gains nothing.
      EXPECT_EQ(datalen, static_cast<int>((text.size() + 3) & ~std::size_t{3}));
      const std::vector<std::string> parts = split(text);
      ASSERT_EQ(static_cast<int>(parts.size()), packed);
      // The frame has to begin with the first command not yet packed, so nothing is skipped or
      // repeated between frames.
      EXPECT_EQ(parts.front(), command(next, row.width));
      frames.push_back(packed);
      next += packed;
    }
    EXPECT_EQ(frames, row.perFrame);
    zsw_smlMgFree(group);
  }
}

TEST(SmlGroup, ResponseElements) {
  // The section sign in UTF-8, two bytes. A value enclosed in a pair of them may contain
  // semicolons and hash signs as ordinary text.
  const std::string sect = "\xC2\xA7";
  struct Row {
    std::string element;
    ZSW_RESULT_T rc;
    std::string value;
    int errorCode;
  };
  // An element is a value, optionally followed by a hash sign and an error number in hexadecimal,
  // so "#1A" is an empty value with error 26. Markers are removed only when an error number
  // follows: without one they stay part of the value. A number too large for an int is held at
  // 0x7FFFFFFF rather than wrapping.
  const Row rows[] = {
      {"Online", 0, "Online", 0},
      {"v#0", 0, "v", 0},
      {"Offline#5", 0, "Offline", 5},
      {"#1A", 0, "", 26},
      {sect + "a;b#c" + sect + "#0", 0, "a;b#c", 0},
      {sect + "a;b" + sect + "#1A", 0, "a;b", 26},
      {sect + "x" + sect, 0, sect + "x" + sect, 0},
      {"", ZSW_ERR_INVALID_SML_CMD_LEN, "", 0},
      {sect + "never closed#3", ZSW_ERR_INVALID_RESPONSE, "", 0},
      {sect, ZSW_ERR_INVALID_RESPONSE, "", 0},
      {"big#FFFFFFFFFFFF", 0, "big", 0x7FFFFFFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.element);
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    // Not terminated: the element ends where its length says.
    std::vector<char> bytes(row.element.begin(), row.element.end());
    // The byte after the element would turn up in the value or spoil the error number if the
    // parser read past the given length.
    bytes.push_back('Z');
    EXPECT_EQ(zsw_smlMgAddResponse(group, bytes.data(), static_cast<int>(row.element.size())), row.rc);
    if (row.rc == ZSW_SUCCESS) {
      // Fatal, because the next lines index the first response.
      ASSERT_EQ(group->rspcount, 1);
      EXPECT_EQ(group->responses[0].value, row.value);
      EXPECT_EQ(group->responses[0].errorCode, row.errorCode);
    } else {
      EXPECT_EQ(group->rspcount, 0);
    }
    zsw_smlMgFree(group);
  }
}

TEST(SmlGroup, UnpackSplitsOutsideMarkersOnly) {
  const std::string sect = "\xC2\xA7";
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  // The reply ends in a semicolon, which must not count as a fourth, empty element. The semicolon
  // and hash inside the markers must not split the second one.
  const std::vector<std::uint8_t> reply = frameWith("Online;" + sect + "a;b#c" + sect + "#0;Offline#5;");
  EXPECT_EQ(zsw_smlMgUnpackResponses(group, reply.data(), static_cast<int>(reply.size()), 10), 3);
  ASSERT_EQ(group->rspcount, 3);
  EXPECT_STREQ(group->responses[1].value, "a;b#c");
  EXPECT_STREQ(group->responses[2].value, "Offline");
  // One response with a non-zero error number, here "Offline#5", is enough to fail the check of
  // the whole list.
  EXPECT_EQ(zsw_smlMgVerifyResponseList(group), ZSW_ERR_INVALID_VALUE);
  char* value = nullptr;
  EXPECT_EQ(zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, 2), &value), ZSW_ERR_INVALID_VALUE);
  // Index 3 is one past the last response. The lookup result can be handed straight on, and it is
  // reported as a missing response, not as a bad value.
  EXPECT_EQ(zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, 3), &value), ZSW_ERR_MISSING_SML_RESPONSE);
  EXPECT_EQ(zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, 0), &value), ZSW_SUCCESS);
  EXPECT_STREQ(value, "Online");
  zsw_smlMgFree(group);

  // The text stops at the trailer even when nothing terminates it, and a
  // length field beyond the bytes received is not followed.
  group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  std::vector<std::uint8_t> full = frameWith(std::string(7, 'a'));
  // Seven characters and their terminator fill the 8 padded bytes. Overwriting that terminator
  // leaves eight characters running right up to the trailer, and the trailer must not leak into
  // the value.
  full[16 + 7] = 'b';
  EXPECT_EQ(zsw_smlMgUnpackResponses(group, full.data(), static_cast<int>(full.size()), 10), 1);
  EXPECT_STREQ(group->responses[0].value, "aaaaaaab");
  std::vector<std::uint8_t> lying = frameWith("abcd");
  lying[10] = 0x05;  // length 0x05xx
  // The frame has 12 bytes after its header while the field now claims at least 1280. The text is
  // read from what was received, so "abcd" still comes out as one response.
  EXPECT_EQ(zsw_smlMgUnpackResponses(group, lying.data(), static_cast<int>(lying.size()), 10), 1);
  // Twelve bytes do not even hold the header. That counts as no responses, 0, and not as an
  // unreadable reply, which is -1.
  EXPECT_EQ(zsw_smlMgUnpackResponses(group, lying.data(), 12, 10), 0);
  zsw_smlMgFree(group);
}

// Responses answer commands by position: an element that cannot be read
// fails the reply whole, or every later response would move onto the
// command before it.
TEST(SmlGroup, AnUnreadableElementFailsTheWholeReply) {
  const std::string sect = "\xC2\xA7";
  // In order: an empty element in the middle, an empty one at the start, a marker that never
  // closes and so hides the separators after it, and an unclosed marker at the very end. Several
  // rows have readable elements first, which must be dropped again.
  const std::string rows[] = {"a#0;;c#0", ";b#0", "a#0;" + sect + "never closed#0;c#0", "a#0;b#0;" + sect + "x"};
  for (const std::string& text : rows) {
    SCOPED_TRACE(text);
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    const std::vector<std::uint8_t> first = frameWith("kept#0");
    // Gives the group a response from an earlier reply, so the test can see that a failure takes
    // the group back to that state and does not empty it.
    ASSERT_EQ(zsw_smlMgUnpackResponses(group, first.data(), static_cast<int>(first.size()), 10), 1);
    const std::vector<std::uint8_t> reply = frameWith(text);
    EXPECT_EQ(zsw_smlMgUnpackResponses(group, reply.data(), static_cast<int>(reply.size()), 10), -1);
    ASSERT_EQ(group->rspcount, 1) << "what came before stays, nothing of the reply";
    EXPECT_STREQ(group->responses[0].value, "kept");
    zsw_smlMgFree(group);
  }
}

TEST_F(SmlExchange, ManyCommandsTravelInFullFrames) {
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  for (int i = 0; i < 300; ++i) zsw_smlMgAddCommand(group, command(i, 10).c_str());
  EXPECT_EQ(zsw_smlMgExchange(connection(), group, 5000), ZSW_SUCCESS);
  ASSERT_EQ(script.frames.size(), 3u);
  // The same split as in the packing test: 127 + 127 + 46 commands.
  EXPECT_EQ(script.frames[2].size(), 46u);
  ASSERT_EQ(group->rspcount, 300);
  // Checks each response against its own command across the frame borders, since a slip of one
  // position would leave the total count correct.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(group->responses[i].value, "v" + command(i, 10).substr(1)) << i;
  EXPECT_EQ(script.commands[0], ZSW_UM_CMD_SML_GET);
  // Two retries because the default revision is recent enough; the older case is in
  // FailuresAndRetryCounts.
  EXPECT_EQ(script.retries[0], 2);
  zsw_smlMgFree(group);

  group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  EXPECT_EQ(zsw_smlMgExchange(connection(), group, 5000), ZSW_SUCCESS);
  EXPECT_EQ(script.frames.size(), 3u) << "an empty group sends nothing";
  zsw_smlMgFree(group);
}

// Commands the switch left unanswered go out again, and surplus responses
// never shift later ones off their commands.
TEST_F(SmlExchange, ResponsesStayAlignedWithCommands) {
  for (const bool surplus : {false, true}) {
    SCOPED_TRACE(surplus);
    // The fixture's script outlives one round of the loop, so it is reset here. Otherwise the
    // frames of the first round would count in the second.
    script = Script{};
    if (surplus) script.extraResponses = 2;
    else script.answerAtMost = 3;
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    for (int i = 0; i < 8; ++i) zsw_smlMgAddCommand(group, command(i, 6).c_str());
    EXPECT_EQ(zsw_smlMgExchange(connection(), group, 5000), ZSW_SUCCESS);
    // Three answers per frame take the 8 commands through in rounds of 3, 3 and 2. With surplus
    // answers the single reply holds 10 elements, of which the group keeps 8.
    EXPECT_EQ(script.frames.size(), surplus ? 1u : 3u);
    // The second request starts at the first unanswered command, index 3, and not at the start of
    // the group.
    if (!surplus) EXPECT_EQ(script.frames[1].front(), command(3, 6));
    ASSERT_EQ(group->rspcount, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(group->responses[i].value, "v" + command(i, 6).substr(1)) << i;
    zsw_smlMgFree(group);
  }
}

TEST_F(SmlExchange, FailuresAndRetryCounts) {
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
  zsw_smlMgAddCommand(group, "Config.Port.0.SymbolicName.x");
  // The last revision below the boundary. It gets 1 retry, while 0x01030010, one higher, gets 2.
  script.revision = 0x0103000F;
  EXPECT_EQ(zsw_smlMgExchange(connection(), group, 5000), ZSW_SUCCESS);
  script.revision = 0x01030010;
  EXPECT_EQ(zsw_smlMgExchange(connection(), group, 5000), ZSW_SUCCESS);
  EXPECT_EQ(script.retries, (std::vector<int>{1, 2}));
  EXPECT_EQ(script.commands[0], ZSW_UM_CMD_SML_SET);
  zsw_smlMgFree(group);

  group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  zsw_smlMgAddCommand(group, "Oper.Switch.State");
  // The reply is a valid frame with no text in it. That must end the exchange with an error;
  // sending the unanswered command again would make no progress.
  script.answer = [](const std::string&) { return std::string(); };
  EXPECT_EQ(zsw_smlMgExchange(connection(), group, 5000), ZSW_ERR_FAILED) << "no response at all";
  zsw_smlMgFree(group);

  // An empty element in the middle fails the group; nothing goes out again.
  group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
  for (int i = 0; i < 4; ++i) zsw_smlMgAddCommand(group, command(i, 6).c_str());
  // Forgets the earlier requests so that the count below covers this exchange alone.
  script.frames.clear();
  // The reply becomes "#0;;#0;#0". Keeping the readable elements would pair the third command's
  // answer with the second command.
  script.answer = [](const std::string& c) { return c == command(1, 6) ? std::string() : std::string("#0"); };
  EXPECT_EQ(zsw_smlMgExchange(connection(), group, 5000), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(script.frames.size(), 1u);
  EXPECT_EQ(group->rspcount, 0);
  zsw_smlMgFree(group);

  group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  zsw_smlMgAddCommand(group, "Oper.Switch.State");
  // A transport error comes back to the caller unchanged, not turned into a general failure.
  script.fail = ZSW_ERR_CONNECTION_LOST;
  EXPECT_EQ(zsw_smlMgExchange(connection(), group, 5000), ZSW_ERR_CONNECTION_LOST);
  zsw_smlMgFree(group);

  // Without a scripted peer a connection that belongs to no session has no
  // switch to ask.
  zsw_smlSetPeer(nullptr);
  group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  zsw_smlMgAddCommand(group, "Oper.Switch.State");
  ZSW_CONNECTION_T* unattached = nullptr;
  ASSERT_EQ(zsw_connCreate(&unattached), ZSW_SUCCESS);
  // The test fixes only that the exchange fails, not which error it gives.
  EXPECT_NE(zsw_smlMgExchange(unattached, group, 5000), ZSW_SUCCESS);
  zsw_connDestroy(unattached);
  zsw_smlMgFree(group);
}

TEST_F(SmlExchange, OneAttribute) {
  ZSW_STRING_T value;
  script.answer = [](const std::string&) { return std::string(1396, 'w'); };  // a whole frame's text
  EXPECT_EQ(zsw_smlGetAttribute(connection(), "Oper.Switch.Name", value), ZSW_SUCCESS);
  EXPECT_EQ(std::strlen(value), 255u) << "a long value is cut to the field";

  script.answer = [](const std::string&) { return std::string("x#5"); };
  EXPECT_EQ(zsw_smlGetAttribute(connection(), "Oper.Switch.Name", value), ZSW_ERR_INVALID_VALUE);
  // The reply carries the value "x" along with error 5. The caller gets an empty string, so a
  // value that came with an error cannot be mistaken for a result.
  EXPECT_STREQ(value, "");
  EXPECT_EQ(zsw_smlGetAttribute(connection(), nullptr, value), ZSW_ERR_INVALID_PARAMETER);

  // Another session's administrative lock is waited out, 20 retries at most.
  script.answer = [](const std::string&) { return std::string("done"); };
  script.adminLockedReplies = 3;
  EXPECT_EQ(zsw_smlSetAttribute(connection(), "Cmd.Switch.ReqAdmin", value), ZSW_SUCCESS);
  EXPECT_STREQ(value, "done");
  // The two reads above that reached the peer, plus four writes: three answered as locked and one
  // that went through. The call with a null attribute name sent nothing.
  EXPECT_EQ(script.frames.size(), 2u + 4u);
  // More locked replies than there are retries, so the lock never clears during the call.
  script.adminLockedReplies = 100;
  script.frames.clear();
  EXPECT_EQ(zsw_smlSetAttribute(connection(), "Cmd.Switch.ReqAdmin", value), ZSW_ERR_ADMIN_LOCKED);
  // The first attempt and 20 retries.
  EXPECT_EQ(script.frames.size(), 21u);
}

// ---- Single frames and notifications --------------------------------------

TEST(SmlMessage, SingleCommandFrame) {
  const ZSW_FCADDR_T addr{1, 2, 3};
  struct Row {
    std::size_t length;
    int size;
  };
  // The text area is 4 * ((length + 1) / 4 + 1) bytes, with header and trailer adding 20. A length
  // of 2 gives 4 + 20 = 24, and 3 already gives 8 + 20 = 28, one word more than frameWith would
  // use. The longest text accepted, 1454, gives 1456 + 20 = 1476.
  for (const Row row : {Row{0, 24}, Row{2, 24}, Row{3, 28}, Row{6, 28}, Row{7, 32}, Row{1454, 24 + 4 * 363}}) {
    void* frame = nullptr;
    int size = 0;
    const std::string text(row.length, 'q');
    ASSERT_EQ(zsw_smlCreateMessage(&frame, &size, text.c_str(), ZSW_MGT_SMLSET, &addr), ZSW_SUCCESS);
    EXPECT_EQ(size, row.size);
    EXPECT_EQ(static_cast<char*>(frame)[16 + row.length], '\0') << "the terminator always fits";
    std::uint16_t command = 0;
    zsw_umGetCommand(frame, size, &command);
    EXPECT_EQ(command, ZSW_UM_CMD_SML_SET);
    // The caller owns the created frame and releases it with free.
    std::free(frame);
  }
  void* frame = nullptr;
  int size = 0;
  // One character beyond the longest accepted text.
  EXPECT_EQ(zsw_smlCreateMessage(&frame, &size, std::string(1455, 'q').c_str(), ZSW_MGT_SMLGET, &addr),
            ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_smlCreateMessage(nullptr, &size, "x", ZSW_MGT_SMLGET, &addr), ZSW_ERR_INVALID_PARAMETER);
}

TEST(SmlMessage, Notifications) {
  struct Row {
    std::string text;
    ZSW_RESULT_T rc;
    std::string tag;
    int chassis, blade, port;
    std::string freeText;
  };
  // The fields are tag, a number that is not reported, chassis, blade, port and free text. All
  // four numbers are required, the free text is not. Whatever follows the port is kept whole, so
  // "a;b" keeps its semicolon. A tag of 300 characters is cut to 255.
  const Row rows[] = {
      {"Notify.Port.StateChange;12;0;1;7;Online", 0, "Notify.Port.StateChange", 0, 1, 7, "Online"},
      {"Notify.Port.StateChange;12;0;1;7", 0, "Notify.Port.StateChange", 0, 1, 7, ""},
      {"Tag;1;2;3;4;a;b", 0, "Tag", 2, 3, 4, "a;b"},
      {"Tag", ZSW_ERR_INVALID_RESPONSE, "", 0, 0, 0, ""},
      {"Tag;1", ZSW_ERR_INVALID_RESPONSE, "", 0, 0, 0, ""},
      {"Tag;1;2", ZSW_ERR_INVALID_RESPONSE, "", 0, 0, 0, ""},
      {"Tag;1;2;3", ZSW_ERR_INVALID_RESPONSE, "", 0, 0, 0, ""},
      {std::string(300, 't') + ";1;2;3;4", 0, std::string(255, 't'), 2, 3, 4, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::vector<std::uint8_t> frame = frameWith(row.text, 0x402);
    // The out arguments start with values no row expects, and the text buffer holds no terminator,
    // so a field the parser forgets to write is noticed even where the expected result is 0 or
    // empty.
    ZSW_SML_STR tag = "unchanged";
    int chassis = -1, blade = -1, port = -1;
    std::vector<char> text(ZSW_SML_MAX_NOTIFY_TEXT + 1, 'u');
    EXPECT_EQ(zsw_smlParseNotification(frame.data(), static_cast<int>(frame.size()), tag, &chassis, &blade, &port,
                                       text.data()),
              row.rc);
    // Refused rows check the return code only; what the out arguments hold after a failure is left
    // open.
    if (row.rc != ZSW_SUCCESS) continue;
    EXPECT_EQ(tag, row.tag);
    EXPECT_EQ(chassis, row.chassis);
    EXPECT_EQ(blade, row.blade);
    EXPECT_EQ(port, row.port);
    EXPECT_EQ(text.data(), row.freeText);
  }
  // Out arguments may be left out; a frame shorter than its length is refused.
  std::vector<std::uint8_t> frame = frameWith("Tag;1;2;3;4;x", 0x402);
  EXPECT_EQ(zsw_smlParseNotification(frame.data(), static_cast<int>(frame.size()), nullptr, nullptr, nullptr, nullptr,
                                     nullptr),
            ZSW_SUCCESS);
  // One byte short of what the length field says is an error here. The response unpacker differs:
  // it reads what did arrive.
  EXPECT_EQ(zsw_smlParseNotification(frame.data(), static_cast<int>(frame.size()) - 1, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
            ZSW_ERR_INVALID_RESPONSE);
  // Shorter than the 16-byte header, so there is no length field to rely on.
  EXPECT_EQ(zsw_smlParseNotification(frame.data(), 15, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZSW_ERR_INVALID_RESPONSE);
}

// ---- Error map, validator, converters -------------------------------------

TEST(SmlText, ErrorNumbers) {
  struct Row {
    int sml;
    ZSW_RESULT_T result;
  };
  // Several SML numbers may share one result, as 5 and 13 do. Numbers without a counterpart of
  // their own are passed on with 4096 added: 26 becomes 4122 and 346 becomes 4442. Past 346, or
  // below 0, the result is 102. The row 0x1A is 26 again, in the notation replies use.
  const Row rows[] = {{0, 0},       {96, 0},      {1, 99},      {4, 96},      {5, 9},        {13, 9},
                      {6, 8},       {10, 97},     {21, 100},    {24, 103},    {118, 85},     {52, 161},
                      {62, 160},    {59, 165},    {143, 4},     {195, 208},   {205, 218},    {213, 12},
                      {216, 135},   {26, 4122},   {7, 4103},    {346, 4442},  {347, 102},    {-1, 102},
                      {194, 4290},  {187, 170},   {193, 229},   {0x1A, 4122}};
  for (const Row& row : rows) EXPECT_EQ(zsw_smlCnvToZSWError(row.sml), row.result) << row.sml;
}

TEST(SmlText, ValidatorRefusesCommandSyntax) {
  struct Row {
    std::string text;
    ZSW_RESULT_T rc;
  };
  // Refused are the characters that mean something in command text, semicolon, hash and the
  // section sign, and control characters, including a zero byte inside the text. Other UTF-8
  // passes, and so does a lone 0xC2, since only the pair C2 A7 is a marker. The literal is split
  // before "b" because b would otherwise be read as another hexadecimal digit.
  const Row rows[] = {
      {"zone.one", 0},     {"my zone name", 0},  {"", 0},          {"a;Cmd.Switch.Reset", 9}, {"a#1", 9},
      {"a\xC2\xA7" "b", 9}, {"a\rb", 9},          {"a\nb", 9},      {std::string("a\0b", 3), 9},
      {"a\tb", 9},         {"a\x7f", 9},         {"caf\xC3\xA9", 0}, {"\xC2", 0},
  };
  // Passes data and length, not a C string, or the row with the embedded zero byte would end after
  // "a".
  for (const Row& row : rows)
    EXPECT_EQ(zsw_smlCheckValue(row.text.data(), static_cast<int>(row.text.size())), row.rc) << row.text;
  // A negative length is a bad value, but with a null pointer the parameter error wins.
  EXPECT_EQ(zsw_smlCheckValue("a;b", -1), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_smlCheckValue(nullptr, -1), ZSW_ERR_INVALID_PARAMETER);
}

TEST(SmlText, EnumConverters) {
  // Exactly "True" is true. Any other spelling and null are false, with no separate result for
  // unknown text.
  EXPECT_EQ(zsw_smlCnvToZSWBoolean("True"), ZSW_TRUE);
  EXPECT_EQ(zsw_smlCnvToZSWBoolean("true"), ZSW_FALSE);
  EXPECT_EQ(zsw_smlCnvToZSWBoolean(nullptr), ZSW_FALSE);

  struct Row {
    const char* text;
    std::int32_t switchState, portState, portType, speed, perf, media;
  };
  // Each text goes through all six converters, so a row also shows which families do not know it.
  // Null gives 0 throughout and unlisted text gives 255, except for the tuning mode, where it
  // gives 0. Empty text is 0 as a link speed but unlisted elsewhere.
  const Row rows[] = {
      {nullptr, 0, 0, 0, 0, 0, 0},
      {"Online", 1, 1, 255, 255, 0, 255},
      {"online", 255, 255, 255, 255, 0, 255},
      {"Down", 255, 4, 255, 255, 0, 255},
      {"NotInstalled", 255, 0, 255, 255, 0, 0},
      {"FL", 255, 255, 6, 255, 0, 255},
      {"Auto", 255, 255, 255, 254, 0, 255},
      {"", 255, 255, 255, 0, 0, 255},
      {"LCF-VI", 255, 255, 255, 255, 5, 2},
      {"100-M5-SN-I", 255, 255, 255, 255, 0, 3},
      {"SA-LL", 255, 255, 255, 255, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
    EXPECT_EQ(zsw_smlCnvToZSWSwitchState(row.text), row.switchState);
    EXPECT_EQ(zsw_smlCnvToZSWPortState(row.text), row.portState);
    EXPECT_EQ(zsw_smlCnvToZSWPortType(row.text), row.portType);
    EXPECT_EQ(zsw_smlCnvToZSWLinkSpeed(row.text), row.speed);
    EXPECT_EQ(zsw_smlCnvToZSWPerfTuningMode(row.text), row.perf);
    EXPECT_EQ(zsw_smlCnvToZSWMediaType(row.text), row.media);
  }

  char out[32];
  EXPECT_STREQ(zsw_smlCnvFromZSWPortState(out, ZSW_PS_DOWNED), "Down");
  EXPECT_STREQ(zsw_smlCnvFromZSWPortState(out, ZSW_PS_OTHER), "Other");
  // The text for an unknown value depends on the family: "Other" for a switch state, but "Unknown"
  // for a link speed below.
  EXPECT_STREQ(zsw_smlCnvFromZSWSwitchState(out, ZSW_SS_UNKNOWN), "Other");
  EXPECT_STREQ(zsw_smlCnvFromZSWPortType(out, ZSW_PORTTYPE_TF), "TF");
  EXPECT_STREQ(zsw_smlCnvFromZSWLinkSpeed(out, ZSW_LINKSPEED_AUTO), "Auto");
  EXPECT_STREQ(zsw_smlCnvFromZSWLinkSpeed(out, ZSW_LINKSPEED_UNKNOWN), "Unknown");
  // A value other than 1 still counts as true.
  EXPECT_STREQ(zsw_smlCnvFromZSWBoolean(out, 7), "True");

  EXPECT_EQ(zsw_smlCnvToZSWOperatingMode("SW2", "True"), 1);
  EXPECT_EQ(zsw_smlCnvToZSWOperatingMode("NonSW2", "True"), 11);
  EXPECT_EQ(zsw_smlCnvToZSWOperatingMode("Brocade", "False"), 10);
  // The second text may be null; the mode is then found from the first alone.
  EXPECT_EQ(zsw_smlCnvToZSWOperatingMode("Interop_2", nullptr), 20);
  EXPECT_EQ(zsw_smlCnvToZSWOperatingMode("Open", nullptr), 255);

  // Starts from values the input does not contain, so bytes left unwritten show. The text has two
  // hexadecimal digits per byte: domain 01, area 02, port 03.
  ZSW_FCADDR_T addr{9, 9, 9};
  zsw_smlCnvToZSWFCAddr(&addr, "010203");
  EXPECT_EQ(addr.domain, 1);
  EXPECT_EQ(addr.port, 3);
  EXPECT_STREQ(zsw_smlCnvToIPString(out, "0a000001"), "10.0.0.1");
  EXPECT_STREQ(zsw_smlCnvToIPString(out, nullptr), "");
}

// One row per converter family: exact, case-sensitive texts, null and
// unlisted texts, and each family's exceptions.
TEST(SmlText, StateAndTypeConverters) {
  using To = std::int32_t (*)(const char*);
  struct Row {
    const char* name;
    To convert;
    std::vector<std::pair<const char*, std::int32_t>> cases;
  };
  // Texts are matched as the switch spells them: "ElpIncompatability" is 1 while the correct
  // spelling gives 22, so the spelling must not be tidied. The same text can differ by family:
  // "VfMismatch" is 21 for one isolation table and 255 for the other. Classes of service are a bit
  // mask with F as bit 0 and class n as bit n: "F,2,3" is 1 + 4 + 8 = 0x0D, and "f146" is 1 + 2 +
  // 16 + 64 = 0x53.
  const Row rows[] = {
      {"blade state", zsw_smlCnvToZSWBladeState,
       {{"PoweredOff", 5}, {"Pending", 6}, {"Unknown", 0}, {"NotInstalled", 0}, {"Down", 255}, {nullptr, 0}}},
      {"authentication", zsw_smlCnvToZSWAuthenticationServer, {{"RadiusLocal", 3}, {"radius", 255}}},
      {"isl security", zsw_smlCnvToZSWISLSecurity, {{"Any", 3}, {"Ours", 4}, {"All", 255}}},
      {"hardware", zsw_smlCnvToZSWHardwareStatus, {{"NotInstalled", 3}, {"Passed", 255}}},
      {"diagnostics", zsw_smlCnvDiagToZSWHardwareStatus, {{"Compromised", 4}, {"NotApplicable", 0}, {"Good", 255}}},
      {"media module", zsw_smlCnvMediaModuleTypeToZSWTransType,
       {{"SFPWithoutSerialID", 4}, {"X2Tall", 6}, {"XPAKMedium", 7}, {"XENPAK", 8}, {"Failed", 0}, {"SFP", 255}}},
      {"last reset", zsw_smlCnvResetReasonToZSWLastReset, {{"FailedNDCLA", 5}, {"PowerOff", 255}}},
      {"standby cpu", zsw_smlCnvSecCPUStatusToZSWSecCPUStatus, {{"HotStandby", 2}, {"Faulted", 4}}},
      {"switchover", zsw_smlCnvSOReasonToZSWSOReason, {{"CPURemoval", 4}, {"Other", 255}}},
      {"icc state", zsw_smlCnvICCStateToZSWICCState, {{"Diagnostics", 6}, {"Unknown", 0}, {"Down", 255}}},
      {"icc isolation", zsw_smlCnvICCIsoReasonToZSWICCIsoReason,
       {{"ElpIncompatability", 1}, {"PortBindingFailure", 20}, {"VfMismatch", 21}, {"ElpIncompatibility", 22}}},
      {"fan", zsw_smlCnvToZSWFanDirection, {{"FrontToBack", 1}, {"BackToFront", 2}, {"NotInstalled", 0}, {"Up", 255}}},
      {"temperature", zsw_smlCnvToZSWTempStatus, {{"Warm", 2}, {"Warn", 2}, {"Overheating", 3}}},
      {"voltage", zsw_smlCnvToZSWVoltageStatus, {{"Bad", 2}, {"bad", 255}}},
      {"blade type", zsw_smlCnvToZSWBladeType, {{"MP", 6}, {"IO", 1}, {"io", 255}}},
      {"gbic", zsw_smlCnvGBICTypeToTransType,
       {{nullptr, 0}, {"Unknown", 0}, {"NotInstalled", 254}, {"Port NotApplicable", 2}, {"SFP", 4}}},
      {"link", zsw_smlCnvToZSWLinkState, {{"Up", 1}, {"Inactive", 2}}},
      {"connection", zsw_smlCnvToZSWConnState, {{"Connecting", 3}, {"None", 4}}},
      {"isolation", zsw_smlCnvToZSWIsoReason,
       {{"EscIncompatability", 2}, {"AdminOffline", 5}, {"BadConfiguration", 18}, {"NotApplicable", 254},
        {"VfMismatch", 255}}},
      {"port test", zsw_smlCnvToZSWPortTestStatus, {{"Canceled", 2}, {"StoppedOnError", 4}, {"Canceling", 7}}},
      {"test", zsw_smlCnvToZSWTestStatus, {{"Passed", 3}, {"NeverRun", 5}}},
      {"class of service", zsw_smlCnvToZSWClassOfService, {{"F,2,3", 0x0D}, {"f146", 0x53}, {"", 0}, {nullptr, 0}}},
      {"rscn guard", zsw_smlCnvRSCNToZSWIOStreamGuardMode, {{"False", 1}, {"True", 2}, {"Auto", 3}}},
      {"io guard", zsw_smlCnvToZSWIOStreamGuardMode, {{"Enabled", 1}, {"Disable", 2}, {"Auto", 255}}},
      {"calibration", zsw_smlCnvToZSWCalibration, {{"External", 2}}},
      {"power", zsw_smlCnvToZSWPowerMeasurementType, {{"OMA", 1}, {"Average", 2}}},
      {"ddm", zsw_smlCnvToZSWDDMSensorStatus, {{"LowAlarm", 5}, {"Normal", 3}}},
      {"initiator", zsw_smlCnvToZSWInitiatorType, {{"iSCSI", 1}, {"FC", 255}}},
      {"initiator status", zsw_smlCnvToZSWInitiatorStatus, {{"Recovery", 4}}},
      {"initiator os", zsw_smlCnvToZSWInitiatorOSType, {{"MS_Windows", 1}, {"Linux", 255}}},
      {"target", zsw_smlCnvToZSWTargetType, {{"FC", 2}}},
      {"target state", zsw_smlCnvToZSWTargetState, {{"Offline", 2}}},
      {"lun state", zsw_smlCnvToZSWLunState, {{"Online", 1}}},
  };
  for (const Row& row : rows)
    for (const auto& [text, expected] : row.cases)
      EXPECT_EQ(row.convert(text), expected) << row.name << " " << (text != nullptr ? text : "(null)");

  // Slots 8 and 9 map to 1 and 2, and slot 1, which is neither, gives 0.
  EXPECT_EQ(zsw_smlCnvSlotNoToZSWPrimaryCPU(8), 1);
  EXPECT_EQ(zsw_smlCnvSlotNoToZSWPrimaryCPU(9), 2);
  EXPECT_EQ(zsw_smlCnvSlotNoToZSWPrimaryCPU(1), 0);
  // The second argument decides as well as the text: the same "FC10G4" gives a FRU type with 2 and
  // none with 1, the number the table above gives for "IO".
  EXPECT_EQ(zsw_smlCnvFRUTypeToZSWFRUType("FC10G4", 2), 2);
  EXPECT_EQ(zsw_smlCnvFRUTypeToZSWFRUType("FC10G4", 1), 0) << "an I/O blade has no FRU type";
  EXPECT_EQ(zsw_smlCnvFRUTypeToZSWFRUType(nullptr, 2), 0);

  char out[32];
  // Converting back is not always the reverse: "PoweredOff" reads as 5, but 5 is written as
  // "Other".
  EXPECT_STREQ(zsw_smlCnvFromZSWBladeState(out, 5), "Other");
  EXPECT_STREQ(zsw_smlCnvFromZSWAuthenticationServer(out, 2), "Radius");
  EXPECT_STREQ(zsw_smlCnvFromZSWISLSecurity(out, 2), "Other");
  EXPECT_STREQ(zsw_smlCnvFromZSWISLSecurity(out, 3), "Any");
  EXPECT_STREQ(zsw_smlCnvRSCNFromZSWIOStreamGuardMode(out, 2), "True");
  EXPECT_STREQ(zsw_smlCnvFromZSWInitiatorOSType(out, 0), "Unknown");
  EXPECT_STREQ(zsw_smlCnvFromZSWInitiatorOSType(out, 7), "Other");

  // Addresses travel as 8 lower-case hexadecimal digits, most significant first.
  EXPECT_STREQ(zsw_smlCnvFromIPString(out, "10.0.0.1"), "0a000001");
  EXPECT_STREQ(zsw_smlCnvFromIPString(out, "192.168.200.255"), "c0a8c8ff");
  // An octet above 255 makes the whole address invalid and gives an empty string, not a value cut
  // to two digits.
  EXPECT_STREQ(zsw_smlCnvFromIPString(out, "10.0.0.300"), "");
  EXPECT_STREQ(zsw_smlCnvFromIPString(out, nullptr), "");
}

TEST(SmlText, Timestamps) {
  ZSW_DATETIME_T t{};
  // A mark in a field the timestamp does not cover; the converter must leave it alone.
  t.unused[0] = 77;
  ASSERT_EQ(zsw_smlCnvTimestampToZSWTime(&t, "Tue Jul 04 10:20:30 2006"), ZSW_SUCCESS);
  // Fields follow the C library's struct tm: weekdays count from Sunday as 0, months from January
  // as 0, and years from 1900, so July 2006 is month 6 of year 106. The day of the month is taken
  // as written.
  EXPECT_EQ(t.tm_wday, 2);
  EXPECT_EQ(t.tm_mon, 6);
  EXPECT_EQ(t.tm_mday, 4);
  EXPECT_EQ(t.tm_hour, 10);
  EXPECT_EQ(t.tm_min, 20);
  EXPECT_EQ(t.tm_sec, 30);
  EXPECT_EQ(t.tm_year, 106);
  EXPECT_EQ(t.unused[0], 77);
  // The year must have exactly four digits. Two or five are refused, as are weekday and month
  // names that are not known.
  EXPECT_EQ(zsw_smlCnvTimestampToZSWTime(&t, "Tue Jul 04 10:20:30 06"), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_smlCnvTimestampToZSWTime(&t, "Tue Jul 04 10:20:30 20066"), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_smlCnvTimestampToZSWTime(&t, "Xyz Jul 04 10:20:30 2006"), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_smlCnvTimestampToZSWTime(&t, "Tue Jux 04 10:20:30 2006"), ZSW_ERR_INVALID_VALUE);
}

}  // namespace
