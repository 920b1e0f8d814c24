// Utility-message frames: header fields, the checksum, the reply error
// flags, the no-op request and the code converters of the older platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zsw_utmsg.h"

namespace {

// The three bytes are domain, area and port, and they appear in that order at offsets 5 to 7 of a
// frame.
constexpr ZSW_FCADDR_T kFabricController{0xFF, 0xFF, 0xFD};

TEST(UtilMsgFrame, ProbeBytesAndChecksum) {
  void* msg = nullptr;
  int length = 0;
  ASSERT_EQ(zsw_umCreateNoOpMessage(&msg, &length, &kFabricController), ZSW_SUCCESS);
  ASSERT_EQ(length, 20);
  // The sequence number has to be set before the checksum, because the sum covers its bytes; set
  // afterwards, it would leave a stale sum.
  ASSERT_EQ(zsw_umSetSequenceNo(msg, length, 2), ZSW_SUCCESS);
  // The sum runs over the frame without its last four bytes: 0x11 + 0xFF + 0xFF + 0xFD + 7 + 4 + 2
  // = 793 = 0x319.
  EXPECT_EQ(zsw_umSetChksum(msg, length), 0x319u);
  // Multi-byte fields are big-endian: address at 5 to 7, command at 8, length at 10, sequence
  // number at 12 and the sum in the last four bytes. The length is 20 - 16 = 4, so it counts those
  // last four bytes too.
  const std::uint8_t expected[20] = {0x11, 0x00, 0, 0, 0, 0xFF, 0xFF, 0xFD, 0, 7, 0, 4, 0, 0, 0, 2, 0, 0, 0x03, 0x19};
  EXPECT_EQ(std::memcmp(msg, expected, sizeof expected), 0);
  EXPECT_EQ(zsw_umVerifyChksum(msg, length), ZSW_SUCCESS);
  // Byte 17 lies within the last four bytes, so the stored value becomes 0x10319 while bytes 0 to
  // 15 still add up to 0x319.
  static_cast<std::uint8_t*>(msg)[17] = 1;  // payload byte changed after the sum
  EXPECT_EQ(zsw_umVerifyChksum(msg, length), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(zsw_umVerifyChksum(nullptr, length), ZSW_ERR_INVALID_PARAMETER);
  // The library allocated the message, and the caller releases it with free.
  std::free(msg);

  // The largest frame never reaches the trailer's first byte.
  std::vector<std::uint8_t> big(1472, 0xFF);
  // 1472 - 4 = 1468 bytes of 0xFF add up to 374340 = 0x5B644. That needs three bytes, so the first
  // of the four trailer bytes changes from 0xFF to 0.
  EXPECT_EQ(zsw_umSetChksum(big.data(), 1472), 1468u * 255u);
  EXPECT_EQ(big[1468], 0);
}

TEST(UtilMsgFrame, InitHeader) {
  std::uint8_t msg[20];
  // A fill that is neither zero nor a value the header should hold shows which bytes the call
  // wrote and which it left.
  std::memset(msg, 0xAA, sizeof msg);
  const ZSW_FCADDR_T target{1, 2, 3};
  // The command field has 16 bits, so 0x10030 is stored as 0x30.
  ASSERT_EQ(zsw_umInitMsgHdr(msg, 20, &target, 0x10030), ZSW_SUCCESS);
  std::uint16_t command = 0, length = 0;
  ZSW_FCADDR_T addr{};
  std::uint32_t seq = 99;
  EXPECT_EQ(zsw_umGetCommand(msg, 20, &command), ZSW_SUCCESS);
  EXPECT_EQ(command, 0x30);
  EXPECT_EQ(zsw_umGetLength(msg, 20, &length), ZSW_SUCCESS);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(zsw_umGetFCAddr(msg, 20, &addr), ZSW_SUCCESS);
  EXPECT_EQ(addr.domain, 1);
  EXPECT_EQ(addr.port, 3);
  EXPECT_EQ(zsw_umGetSequenceNo(msg, 20, &seq), ZSW_SUCCESS);
  // seq began as 99 and the buffer as 0xAA, so a 0 here means the call cleared the field and the
  // getter read it.
  EXPECT_EQ(seq, 0u);
  EXPECT_EQ(msg[16], 0xAA) << "the payload is not touched";

  // 16 bytes hold the header and nothing after it, which is refused.
  EXPECT_EQ(zsw_umInitMsgHdr(msg, 16, &target, 7), ZSW_ERR_INVALID_VALUE);
  // Nonzero as a whole, but its low 16 bits are 0, and a command of 0 is refused.
  EXPECT_EQ(zsw_umInitMsgHdr(msg, 20, &target, 0x10000), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_umInitMsgHdr(nullptr, 20, &target, 7), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_umInitMsgHdr(msg, 20, nullptr, 7), ZSW_ERR_INVALID_PARAMETER);
}

// Each accessor reads only up to its own field's end: a short datagram
// gives 9 rather than bytes past its end (ASan watches the heap copies).
TEST(UtilMsgFrame, AccessorsStayInsideShortBuffers) {
  struct Row {
    int size;
    bool command, dest, length, sequence, errorFlag;
  };
  // Command, address and length are available from 12 bytes on. The sequence number ends at byte
  // 16 and needs them all; the error flag asks for 16 as well, although it sits at bytes 2 and 3.
  const Row rows[] = {
      {11, false, false, false, false, false},
      {12, true, true, true, false, false},
      {15, true, true, true, false, false},
      {16, true, true, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    // Allocated at exactly the row's size, so that ASan reports even one byte read or written past
    // the end.
    auto* msg = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(row.size)));
    std::memset(msg, 0, static_cast<std::size_t>(row.size));
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    ZSW_FCADDR_T addr{};
    // A buffer that is too short may be refused with either of two codes; the test accepts both.
    auto ok = [](bool good, ZSW_RESULT_T rc) { return good ? rc == ZSW_SUCCESS : rc == ZSW_ERR_INVALID_VALUE || rc == ZSW_ERR_INVALID_RESPONSE; };
    EXPECT_TRUE(ok(row.command, zsw_umGetCommand(msg, row.size, &u16)));
    EXPECT_TRUE(ok(row.dest, zsw_umGetFCAddr(msg, row.size, &addr)));
    EXPECT_TRUE(ok(row.dest, zsw_umSetFCAddr(msg, row.size, &addr)));
    EXPECT_TRUE(ok(row.length, zsw_umGetLength(msg, row.size, &u16)));
    EXPECT_TRUE(ok(row.sequence, zsw_umGetSequenceNo(msg, row.size, &u32)));
    EXPECT_TRUE(ok(row.sequence, zsw_umSetSequenceNo(msg, row.size, 5)));
    EXPECT_TRUE(ok(row.errorFlag, zsw_umGetErrorFlag(msg, row.size, &u16)));
    std::free(msg);
  }
  std::uint8_t msg[16] = {};
  std::uint16_t out = 0;
  EXPECT_EQ(zsw_umGetCommand(nullptr, 16, &out), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_umGetCommand(msg, 16, nullptr), ZSW_ERR_INVALID_PARAMETER);
}

TEST(UtilMsgFrame, HeaderFlagsMapToResults) {
  struct Row {
    std::uint16_t flag;
    ZSW_RESULT_T plain, login;
  };
  // The login argument changes the result for two flags: 0x0900 gives 84 or 86, and 0x0E00 gives
  // 83 or 34. The other rows have the same result in both columns.
  const Row rows[] = {
      {0x0000, 0, 0},     {0x0100, 80, 80},   {0x0200, 81, 81},   {0x0300, 84, 84}, {0x0500, 86, 86},
      {0x0600, 85, 85},   {0x0700, 85, 85},   {0x0800, 194, 194}, {0x0900, 84, 86}, {0x0A00, 84, 84},
      {0x0C00, 82, 82},   {0x0E00, 83, 34},   {0x0F00, 83, 83},   {0x1000, 82, 82}, {0x1100, 87, 87},
      {0x0D00, 84, 84},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flag);
    std::uint8_t msg[20] = {};
    // The flag is big-endian at bytes 2 and 3, so its high byte goes first.
    msg[2] = static_cast<std::uint8_t>(row.flag >> 8);
    msg[3] = 0x5A;  // the low byte never counts
    EXPECT_EQ(zsw_umCheckHeader1(msg, ZSW_FALSE), row.plain);
    EXPECT_EQ(zsw_umCheckHeader1(msg, ZSW_TRUE), row.login);
    std::uint16_t flag = 0;
    EXPECT_EQ(zsw_umGetErrorFlag(msg, 20, &flag), ZSW_SUCCESS);
    // The 0x5A in the low byte must be gone from the returned flag.
    EXPECT_EQ(flag, row.flag);
    // 0x1000 also maps to 82, but 0x0C00 alone counts as a routing error.
    EXPECT_EQ(zsw_umIsRoutingError(msg), row.flag == 0x0C00 ? 1 : 0);
  }
}

TEST(UtilMsgConverters, Revisions) {
  // The last hex digit decides. From 0 to 9 the low five digits are kept, so 0x01234569 gives
  // 0x34569; from A to F that digit is dropped first, so 0x0123456A gives 0x23456.
  EXPECT_EQ(zsw_umCleanRevision(0x01234569), 0x34569u);
  EXPECT_EQ(zsw_umCleanRevision(0x0123456A), 0x23456u);
  EXPECT_EQ(zsw_umCleanRevision(0x4011F), 0x4011u);
}

TEST(UtilMsgConverters, Codes) {
  // Only the low byte of a code counts.
  EXPECT_EQ(zsw_umCnvToZSWPortState(0x103), 3u);
  // A code with no counterpart gives 255 when converting to the ZSW value, while the opposite
  // direction for the switch state gives 0.
  EXPECT_EQ(zsw_umCnvToZSWPortState(5), 255u);
  EXPECT_EQ(zsw_umCnvFromZSWSwitchState(5), 0u);
  EXPECT_EQ(zsw_umCnvToZSWSwitchState(0), 255u);

  struct PortTypeRow {
    std::uint32_t type, loggedIn, alDisabled, expected;
  };
  // Type 1 gives 5 when logged in, otherwise 2, or 3 with alDisabled set. Type 6 gives 7 whether
  // logged in or not, and type 8 is unknown when logged in but gives 3 when it is not and
  // alDisabled is set.
  const PortTypeRow portTypes[] = {{1, 1, 0, 5}, {2, 1, 0, 6}, {3, 1, 0, 4}, {7, 1, 0, 4}, {6, 1, 0, 7}, {8, 1, 0, 255},
                                   {1, 0, 0, 2}, {1, 0, 1, 3}, {8, 0, 1, 3}, {9, 0, 1, 2}, {6, 0, 0, 7}, {4, 0, 0, 255}};
  for (const PortTypeRow& r : portTypes)
    EXPECT_EQ(zsw_umCnvToZSWPortType(r.type, r.loggedIn, r.alDisabled), r.expected) << r.type << r.loggedIn;

  // Indexed by the incoming code, 0 to 9.
  const std::uint32_t iso[] = {254, 7, 8, 2, 3, 4, 1, 9, 6, 255};
  for (std::uint32_t code = 0; code < 10; ++code) EXPECT_EQ(zsw_umCnvToZSWIsoReason(code), iso[code]) << code;
  EXPECT_EQ(zsw_umCnvToZSWMediaType(5), 4u);
  EXPECT_EQ(zsw_umCnvToZSWMediaType(7), 0u);
  EXPECT_EQ(zsw_umCnvNSToZSWPortType(0x81), 5u);
  EXPECT_EQ(zsw_umCnvNSToZSWPortType(0x83), 255u);

  // Status 2 is good up to 0x40118 and "other" after it.
  EXPECT_EQ(zsw_umCnvToZSWHardwareStatus(0x40118, 2), 1u);
  EXPECT_EQ(zsw_umCnvToZSWHardwareStatus(0x40119, 2), 255u);
  // Status 5 changes at the same revision as status 2, from 0 to 2.
  EXPECT_EQ(zsw_umCnvToZSWHardwareStatus(0x40118, 5), 0u);
  EXPECT_EQ(zsw_umCnvToZSWHardwareStatus(0x40119, 5), 2u);

  EXPECT_EQ(zsw_umCnvToZSWMFSMode(2), 3u);
  EXPECT_EQ(zsw_umCnvFromZSWMFSMode(4), 9u);
  // If just the low byte were used, 0x100 would be treated as 0.
  EXPECT_EQ(zsw_umCnvToZSWIPAddrMode(0x100), 255u) << "the whole code counts";
  // This converter returns a result code and gives its value through the pointer. Mode 3 replaces
  // the 77 with 2, and the refused mode 4 leaves that 2 in place.
  std::uint32_t code = 77;
  EXPECT_EQ(zsw_umCnvFromZSWIPAddrMode(&code, 3), ZSW_SUCCESS);
  EXPECT_EQ(code, 2u);
  EXPECT_EQ(zsw_umCnvFromZSWIPAddrMode(&code, 4), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(code, 2u);

  char model[16];
  EXPECT_STREQ(zsw_umCnvFromUMChassisModel(model, 64), "Torvik M6");
  EXPECT_STREQ(zsw_umCnvFromUMChassisModel(model, 5), "Other");
}

TEST(UtilMsgConverters, ZoningStatus) {
  // Indexed by the status. Statuses 0, 6 and 9 count as success.
  const ZSW_RESULT_T expected[] = {0, 170, 170, 165, 167, 170, 0, 164, 165, 0};
  for (int s = 0; s < 10; ++s) EXPECT_EQ(zsw_umCnvZoneStatusToZSW(static_cast<std::uint8_t>(s)), expected[s]) << s;
  EXPECT_EQ(zsw_umCnvZoneStatusToZSW(19), ZSW_SUCCESS);
  // 19 is still a success and 20 a failure, which pins the edge between them.
  EXPECT_EQ(zsw_umCnvZoneStatusToZSW(20), ZSW_ERR_ZONE_FAILED);
  EXPECT_EQ(zsw_umCnvZoneStatusToZSW(255), ZSW_ERR_ZONE_FAILED);
}

// ---- Request loaders --------------------------------------------------------

struct Sent {
  std::vector<std::uint8_t> request;
  int replySize = 0;
  std::uint32_t timeoutMs = 0;
  int retries = 0;
};
// recordingExchange has no parameter for the test object, so what it saw and what it should answer
// pass through these globals.
Sent gSent;
ZSW_RESULT_T gAnswer = ZSW_SUCCESS;

// Stands in for the network. It copies the request, so the test can inspect it after the loader
// has returned, and on success fills the whole reply with 0x42. On failure it leaves recv alone,
// so zeros found in a record were put there by the loader.
ZSW_RESULT_T recordingExchange(ZSW_CONNECTION_T*, const void* send, int sendLength, void* recv, int recvCapacity,
                               std::uint32_t timeoutMs, int retries) {
  const auto* p = static_cast<const std::uint8_t*>(send);
  gSent.request.assign(p, p + sendLength);
  gSent.replySize = recvCapacity;
  gSent.timeoutMs = timeoutMs;
  gSent.retries = retries;
  if (gAnswer == ZSW_SUCCESS) std::memset(recv, 0x42, static_cast<std::size_t>(recvCapacity));
  return gAnswer;
}
// Three different bytes, so a request built with them shows that the address came from this hook
// and was stored in order.
ZSW_RESULT_T fixedFCAddr(ZSW_CONNECTION_T*, ZSW_FCADDR_T* addr) {
  *addr = ZSW_FCADDR_T{0x0A, 0x0B, 0x0C};
  return ZSW_SUCCESS;
}

class UtilMsgLoaders : public ::testing::Test {
 protected:
  void SetUp() override { zsw_umSetExchange(recordingExchange, fixedFCAddr); }
  // Hooks and answer are global and would otherwise carry over into later tests. gSent is not
  // reset here; the tests clear it before the calls they inspect.
  void TearDown() override {
    zsw_umSetExchange(nullptr, nullptr);
    gAnswer = ZSW_SUCCESS;
  }
  // Just a pointer that is not null, to pass the loaders' argument check. It works while both
  // hooks are installed, because they ignore it; code that read through it would find the
  // fixture's memory, not a connection.
  ZSW_CONNECTION_T* connection() { return reinterpret_cast<ZSW_CONNECTION_T*>(this); }
};

TEST_F(UtilMsgLoaders, RequestsAndReplySizes) {
  ZSW_CONNECTION_T* c = connection();
  // size and replySize count whole frames, so a request with no payload has 16 + 4 = 20 bytes.
  struct Row {
    const char* name;
    std::function<ZSW_RESULT_T()> call;
    int size;
    std::uint16_t command;
    std::vector<std::uint8_t> payload;  // the start of the payload
    int replySize;
  };
  // The lambdas in rows capture these records by reference and fill them when called in the loop.
  ZSW_GET_VER_RET_T ver;
  ZSW_GET_LINK_PORT_TYPE_RET_T lpt;
  ZSW_EPORT_FABRIC_TOPOLOGY_RET_T topo;
  ZSW_GET_SNMP_CONFIG_RET_T snmp;
  ZSW_GET_SNMP_COMMUNITY_RET_T comm;
  ZSW_GET_IP_CONFIG_RET_T ip;
  ZSW_GET_SECURITY_RET_T sec;
  ZSW_GET_ALL_PORTS_STATE_RET_T ports;
  ZSW_GET_PCB_RET_T pcb;
  ZSW_GET_PORT_STEERING_RET_T steer;
  ZSW_GET_EPORT_LINK_STATE_RET_T links;
  ZSW_GET_CHASSIS_INFO_RET_T info;
  ZSW_GET_CHASSIS_STATE_RET_T state;
  ZSW_GET_CHASSIS_MODEL_RET_T model;
  ZSW_GET_CHASSIS_SENSORS_RET_T sensors;
  ZSW_SWITCH_COUNTERS_RET_T counters;
  ZSW_GET_SWITCH_CONFIG_RET_T cfg;
  ZSW_GET_BEACON_RET_T beacon;
  ZSW_GET_RSCN_ENABLE_RET_T rscn;
  ZSW_GET_LOOP_PRIORITY_RET_T loop;
  ZSW_GET_SNMP_PORTNAMES_RET_T names;
  ZSW_GET_ADMIN_PORT_TYPES_RET_T admin;
  ZSW_GET_USER_LIST_T users;
  // Requests with command 48 begin their payload with a four-byte big-endian code, such as 0, 0,
  // 2, 3 for 0x203, and arguments follow it. Steering sends just the low byte of 0x10B, 0x0B.
  // "simple config" puts its 84 into that code, while "simple" puts its 15 into the header's
  // command field.
  const Row rows[] = {
      {"version", [&] { return zsw_umLoadVersion(c, &ver, ZSW_FALSE); }, 20, 7, {}, 88},
      {"link port type", [&] { return zsw_umLoadLinkPortType(c, &lpt); }, 24, 48, {0, 0, 0, 70}, 28},
      {"topology", [&] { return zsw_umLoadFabricTopology(c, &topo, 0x01020304, 0x0506); }, 32, 48,
       {0, 0, 0, 17, 1, 2, 3, 4, 5, 6, 0, 0}, 1532},
      {"snmp", [&] { return zsw_umLoadSnmpConfig(c, &snmp); }, 20, 134, {}, 220},
      {"communities", [&] { return zsw_umLoadSnmpCommunity(c, &comm); }, 20, 140, {}, 212},
      {"ip", [&] { return zsw_umLoadIPConfig(c, &ip); }, 20, 132, {}, 44},
      {"security", [&] { return zsw_umLoadUtilSecurity(c, &sec); }, 24, 48, {0, 0, 5, 0}, 28},
      {"ports", [&] { return zsw_umLoadAllPortsState(c, &ports); }, 24, 48, {0, 0, 2, 3}, 140},
      {"pcb", [&] { return zsw_umLoadPortControlBlock(c, &pcb, 9); }, 24, 19, {0, 0, 0, 9}, 188},
      {"steering", [&] { return zsw_umLoadPortSteering(c, &steer, 0x10B); }, 28, 48, {0, 0, 0, 125, 0x0B, 0, 0, 0},
       220},
      {"e-port links", [&] { return zsw_umLoadEPortLinkStates(c, &links); }, 24, 48, {0, 0, 0, 127}, 108},
      {"chassis info", [&] { return zsw_umLoadChassisInfo(c, &info); }, 20, 52, {}, 116},
      {"chassis state", [&] { return zsw_umLoadChassisState(c, &state); }, 24, 48, {0, 0, 0, 32}, 28},
      {"chassis model", [&] { return zsw_umLoadChassisModel(c, &model); }, 24, 48, {0, 0, 2, 2}, 28},
      {"sensors", [&] { return zsw_umLoadChassisSensors(c, &sensors); }, 24, 48, {0, 0, 2, 0}, 100},
      {"counters", [&] { return zsw_umLoadSwitchCounters(c, &counters); }, 24, 48, {0, 0, 0, 96}, 216},
      {"config", [&] { return zsw_umLoadSwitchConfig(c, &cfg); }, 24, 48, {0, 0, 0, 1}, 92},
      {"beacon", [&] { return zsw_umLoadBeaconStatus(c, &beacon); }, 20, 22, {}, 24},
      {"rscn", [&] { return zsw_umLoadRSCNEnable(c, &rscn); }, 20, 39, {}, 36},
      {"loop priority", [&] { return zsw_umLoadLoopPriority(c, &loop); }, 20, 42, {}, 36},
      {"port names", [&] { return zsw_umLoadSnmpPortNames(c, &names); }, 24, 48, {0, 0, 2, 16}, 504},
      {"admin port types", [&] { return zsw_umLoadAdminPortTypes(c, &admin); }, 24, 48, {0, 0, 0, 100}, 44},
      {"users", [&] { return zsw_umLoadUserList(c, &users, 15); }, 328, 48, {0, 0, 5, 5, 15, 0, 0, 0}, 328},
      {"simple config", [&] { return zsw_umSimpleConfigCommand(c, 84, 7000); }, 24, 48, {0, 0, 0, 84}, 24},
      {"simple", [&] { return zsw_umSimpleCommand(c, 15, 7000); }, 20, 15, {}, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so a loader that sent nothing would fail the size check instead of
    // passing on the previous request.
    gSent = Sent{};
    ASSERT_EQ(row.call(), ZSW_SUCCESS);
    // An ASSERT, because the checks below index the request up to row.size.
    ASSERT_EQ(static_cast<int>(gSent.request.size()), row.size);
    const std::uint8_t* r = gSent.request.data();
    std::uint16_t command = 0, length = 0;
    ZSW_FCADDR_T addr{};
    zsw_umGetCommand(r, row.size, &command);
    zsw_umGetLength(r, row.size, &length);
    zsw_umGetFCAddr(r, row.size, &addr);
    EXPECT_EQ(command, row.command);
    EXPECT_EQ(length, row.size - 16);
    EXPECT_EQ(addr.domain, 0x0A);
    EXPECT_EQ(addr.port, 0x0C);
    EXPECT_EQ(std::vector<std::uint8_t>(r + 16, r + 16 + row.payload.size()), row.payload);
    // This runs through the last four bytes too, so the request reaches the exchange with its
    // checksum still zero.
    for (int i = 16 + static_cast<int>(row.payload.size()); i < row.size; ++i) ASSERT_EQ(r[i], 0) << i;
    EXPECT_EQ(gSent.replySize, row.replySize);
    EXPECT_EQ(gSent.retries, 2);
    // The row's name selects the expected timeout: names starting with "simple" pass 7000
    // themselves, the others get 5000. Renaming a row can therefore break this check.
    const bool simple = std::string(row.name).rfind("simple", 0) == 0;
    EXPECT_EQ(gSent.timeoutMs, simple ? 7000u : 5000u);
  }
  // Four equal bytes read the same in either byte order, so this checks where the reply was stored
  // and not how it is converted.
  EXPECT_EQ(ver.flash_revision.get(), 0x42424242u) << "the reply lands in the record";

  gSent = Sent{};
  // The last argument selects a quicker attempt: 800 ms with 3 retries instead of 5000 ms with 2.
  EXPECT_EQ(zsw_umLoadVersion(c, &ver, ZSW_TRUE), ZSW_SUCCESS);
  EXPECT_EQ(gSent.timeoutMs, 800u);
  EXPECT_EQ(gSent.retries, 3);
}

TEST_F(UtilMsgLoaders, FailuresLeaveTheRecordZeroed) {
  gAnswer = ZSW_ERR_CONNECTION_LOST;
  ZSW_GET_PCB_RET_T pcb;
  // Filled with 0x77 so that zeros after the failed call prove the loader cleared the record.
  std::memset(&pcb, 0x77, sizeof pcb);
  EXPECT_EQ(zsw_umLoadPortControlBlock(connection(), &pcb, 1), ZSW_ERR_CONNECTION_LOST);
  const std::vector<std::uint8_t> zero(sizeof pcb, 0);
  EXPECT_EQ(std::memcmp(&pcb, zero.data(), sizeof pcb), 0);
  EXPECT_EQ(zsw_umLoadPortControlBlock(nullptr, &pcb, 1), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_umLoadPortControlBlock(connection(), nullptr, 1), ZSW_ERR_INVALID_PARAMETER);

  // Without a scripted peer a connection that belongs to no session has no
  // switch to ask.
  zsw_umSetExchange(nullptr, nullptr);
  // The fixture's cast pointer will not do here: with the hooks removed, the loader works on the
  // connection itself, so a real one is created and destroyed.
  ZSW_CONNECTION_T* unattached = nullptr;
  ASSERT_EQ(zsw_connCreate(&unattached), ZSW_SUCCESS);
  EXPECT_NE(zsw_umLoadPortControlBlock(unattached, &pcb, 1), ZSW_SUCCESS);
  zsw_connDestroy(unattached);
}

}  // namespace
