// The fabric's generic services as a port reaches them through the CT
// pass-through: each request by its wire bytes, each answer checked by the
// offsets its senders read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fc_remote.h"
#include "target_records.h"
#include "tempdir.h"
#include "zvsim/answer.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"

namespace {

using namespace zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kHostNo = 5;
const std::string kOwn = "21:00:00:00:00:00:00:01";
const std::string kT1 = "21:00:00:00:00:00:00:11";
const std::string kT2 = "21:00:00:00:00:00:00:12";
const std::string kT3 = "21:00:00:00:00:00:00:13";
const std::string kI1 = "21:00:00:00:00:00:00:14";

// Steps by three characters to skip each colon, so the 23 characters of a name give 8 bytes. The
// text must hold two hex digits per group, since std::stoul throws on a group without any.
Bytes wwn(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i < text.size(); i += 3) out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes zeros(std::size_t n) { return Bytes(n, 0); }
// Most significant byte first: 0x010200 becomes 00 01 02 00.
Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
// An IPv4 address in its 16-byte IPv6-mapped form: ten zero bytes, FF FF, then the four address
// bytes.
Bytes mapped(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  Bytes out(10, 0);
  out.insert(out.end(), {0xFF, 0xFF, a, b, c, d});
  return out;
}

// Switch A (domain 1) holds the asking port and targets T1 and T3; switch B
// (domain 2) holds T2; the initiator I1 is registered but attached nowhere.
class FabricServices : public testing::Test {
 protected:
  // The second-highest byte of each port_id is the domain, and it has to agree with the number of
  // the switch holding the port: 0x010200 is in domain 1, 0x020300 in domain 2. The GPN_FT and
  // GNN_FT cases select ports by these bytes.
  void SetUp() override {
    HostDescription d;
    Function f = Function::fc("p0", "20:00:00:00:00:00:00:01", kOwn)
                     .device(0x2532)
                     .port("port_id", 0x010100)
                     .port("topology", 8)
                     .port("fabric_name", "10:00:00:00:00:00:00:01");
    d.add(Adapter("SN-F", "ZV2562").pci("0000:05:00").add(f)).fc_port("p0", kHostNo);
    d.remote_port(0, RemotePort("20:00:00:00:00:00:00:11", kT1).port_id(0x010200));
    // T2 is the one port here with a second type, 0x20, so a query for that type must find it
    // alone.
    d.remote_port(0, RemotePort("20:00:00:00:00:00:00:12", kT2).port_id(0x020300).set("fc4_types", {8, 0x20}));
    // T3 answers a ping or a trace with this reason and explanation. The rejection cases expect
    // the same pair, 0x05 and 0x2A.
    d.remote_port(0, RemotePort("20:00:00:00:00:00:00:13", kT3)
                         .port_id(0x010500)
                         .set("ct_reject", {{"reason", 5}, {"explanation", 0x2A}}));
    // The type 0x09 makes the feature query answer 0x02 for I1, where T1 gets 0x01. With no switch
    // port attached to it, a trace to I1 has no path and is rejected.
    d.remote_port(0, RemotePort("20:00:00:00:00:00:00:14", kI1).port_id(0x010400).type(0x09));
    // Port 0 of each switch has port_type 0x84, and the trace across switches leaves A and enters
    // B through these two. T1 and T3 share port 2 of switch A.
    d.add(Fabric("10:00:00:00:00:00:00:01")
              .add(Switch("10:00:00:00:00:00:00:0a", 1)
                       .set("management_addresses", {"192.0.2.11"})
                       .add(SwitchPort("20:00:00:00:00:00:00:0a", 0).set("port_type", 0x84))
                       .add(SwitchPort("20:01:00:00:00:00:00:0a", 1).attach(kOwn))
                       .add(SwitchPort("20:02:00:00:00:00:00:0a", 2)
                                .attach(kT1)
                                .attach(kT3)
                                .set("speed_capability", 0x0600)
                                .set("operating_speed", 0x0400)))
              .add(Switch("10:00:00:00:00:00:00:0b", 2)
                       .set("management_id", 0x123456)
                       .add(SwitchPort("20:00:00:00:00:00:00:0b", 0).set("port_type", 0x84))
                       .add(SwitchPort("20:03:00:00:00:00:00:0b", 3).attach(kT2))));
    host_ = std::make_unique<zvsim::Host>(zvsim::load_host_file(d.write(dir_.file("host.json"))));
  }

  // Sends one CT request; the answer, header included.
  Bytes send(std::uint8_t type, std::uint8_t subtype, std::uint16_t command, const Bytes& payload,
             std::uint16_t room = 2048) {
    using R = zvsim::rec::Msiocb;
    // One data area serves both ways: the request is copied in and the answer replaces it. The
    // request has to fit in data, as nothing here checks its size.
    auto record = std::make_unique<R>();
    std::memset(record.get(), 0, sizeof(R));
    record->host_no = kHostNo;
    // The 16-byte header carries type and subtype at offsets 4 and 5 and the command at 8 and 9,
    // high byte first: 0x0113 is sent as 01 13.
    const Bytes header{1, 0, 0, 0, type, subtype, 0, 0, static_cast<std::uint8_t>(command >> 8),
                       static_cast<std::uint8_t>(command), 0, 0, 0, 0, 0, 0};
    const Bytes request = cat({header, payload});
    std::memcpy(record->data, request.data(), request.size());
    record->request_length = static_cast<std::uint16_t>(request.size());
    // This field goes in as the room for the answer and comes back as the answer's length, which
    // sets how many bytes are returned below.
    record->response_length = room;
    zvsim::fc::answer_msiocb(*host_, std::span(reinterpret_cast<std::uint8_t*>(record.get()), sizeof(R)));
    // A rejected request also ends with this status, because the rejection is an answer in its own
    // right, told apart by the command field of its header.
    EXPECT_EQ(record->status, zvsim::kStatusOk);
    return Bytes(record->data, record->data + record->response_length);
  }

  // The order of these members matters: state_ takes its path from dir_, so dir_ must be built
  // first. Destruction runs in reverse, so the directory outlives both the host and the
  // environment setting.
  zvtest::TempDir dir_{"fabric_services"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::unique_ptr<zvsim::Host> host_;
};

// A command has meaning only together with its type and subtype: 0x0401 is the ping under kConfig
// but the commit under kSwitch.
constexpr std::uint8_t kMs = 0xFA, kConfig = 0x01, kDs = 0xFC, kNs = 0x02, kSwitch = 0xE2;

// A bitmap of 256 types in big-endian 32-bit words. Type 8 is bit 8 of the first word, which is
// byte 2, value 0x01; type 0x20 is bit 0 of the second word, which is byte 7, value 0x01.
Bytes fc4_types(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
  Bytes b(32, 0);
  for (auto [at, v] : set) b[at] = v;
  return b;
}
// Four bits per type, so 256 types take 128 bytes. Type 8 is the lowest four bits of the second
// 32-bit word, hence byte 7. The value 0x01 stands for a target and 0x02 for an initiator.
Bytes fcp_features(std::uint8_t bits) {
  Bytes b(128, 0);
  b[7] = bits;
  return b;
}
// Each entry is 16 bytes: address, filler, name. An address uses 24 bits, so the top byte is free
// to mark the last entry: 0x020300 as the last one begins 80 02 03 00.
Bytes name_entry(std::uint32_t id, const std::string& name, bool last) {
  Bytes e = cat({be32(id), zeros(4), wwn(name)});
  if (last) e[0] = 0x80;
  return e;
}
// Each hop takes 36 bytes. The two sides are laid out differently: four zero bytes stand before
// the incoming port number, but none before the outgoing one.
Bytes path_entry(const std::string& element, const std::string& in, std::uint32_t in_no, const std::string& out,
                 std::uint32_t out_no) {
  return cat({wwn(element), wwn(in), zeros(4), be32(in_no), wwn(out), be32(out_no)});
}
Bytes ping(const std::string& dest, std::uint32_t token) {
  return cat({be32(1), {0, 2, 0, 8}, wwn(dest), be32(token)});
}
// Unlike the ping, a trace names the asking port before the destination. The token follows the
// destination name, and the answer must return it at offset 4 of its payload.
Bytes trace(const std::string& dest, std::uint32_t token) {
  return cat({be32(1), {0, 2, 0, 8}, wwn(kOwn), {0, 2, 0, 8}, wwn(dest), be32(token), zeros(16), {0x32, 0, 0, 0}});
}
// With three 16-byte addresses the payload is 72 bytes, so the 40 zero bytes sent by the rejection
// test are too short.
Bytes set_ip(Bytes ip, Bytes mask, Bytes gateway) { return cat({zeros(8), ip, mask, gateway, zeros(16)}); }

TEST_F(FabricServices, AcceptsAnswerFromTheDescribedFabric) {
  struct Case {
    const char* what;
    std::uint8_t type, subtype;
    std::uint16_t command;
    Bytes payload;
    Bytes answer;
  } cases[] = {
      {"GMID default: the domain controller", kMs, kConfig, 0x0113, wwn("10:00:00:00:00:00:00:0a"), be32(0xFFFC01)},
      {"GMID described", kMs, kConfig, 0x0113, wwn("10:00:00:00:00:00:00:0b"), be32(0x123456)},
      {"GPSC default", kMs, kConfig, 0x0127, wwn("20:01:00:00:00:00:00:0a"), {0x68, 0x00, 0x08, 0x00}},
      {"GPSC described", kMs, kConfig, 0x0127, wwn("20:02:00:00:00:00:00:0a"), {0x06, 0x00, 0x04, 0x00}},
      {"GFT_ID own port: FCP", kDs, kNs, 0x0117, be32(0x010100), fc4_types({{2, 0x01}})},
      {"GFT_ID two types", kDs, kNs, 0x0117, be32(0x020300), fc4_types({{2, 0x01}, {7, 0x01}})},
      {"GFF_ID own port: initiator", kDs, kNs, 0x011F, be32(0x010100), fcp_features(0x02)},
      {"GFF_ID target", kDs, kNs, 0x011F, be32(0x010200), fcp_features(0x01)},
      {"GFF_ID initiator", kDs, kNs, 0x011F, be32(0x010400), fcp_features(0x02)},
      {"GPN_FT whole fabric, by address", kDs, kNs, 0x0172, {0, 0, 0, 8},
       cat({name_entry(0x010100, kOwn, false), name_entry(0x010200, kT1, false), name_entry(0x010400, kI1, false),
            name_entry(0x010500, kT3, false), name_entry(0x020300, kT2, true)})},
      {"GPN_FT one domain", kDs, kNs, 0x0172, {0, 2, 0, 8}, name_entry(0x020300, kT2, true)},
      {"GPN_FT another type", kDs, kNs, 0x0172, {0, 0, 0, 0x20}, name_entry(0x020300, kT2, true)},
      {"GNN_FT one area", kDs, kNs, 0x0173, {0, 1, 2, 8}, name_entry(0x010200, "20:00:00:00:00:00:00:11", true)},
      {"CT ping echoes the token", kMs, kConfig, 0x0401, ping(kT1, 0x1234ABCD), be32(0x1234ABCD)},
      {"trace route within a switch", kMs, kConfig, 0x0400, trace(kT1, 7),
       cat({zeros(4), be32(7), zeros(20), be32(1),
            path_entry("10:00:00:00:00:00:00:0a", "20:01:00:00:00:00:00:0a", 1, "20:02:00:00:00:00:00:0a", 2)})},
      {"trace route across switches", kMs, kConfig, 0x0400, trace(kT2, 8),
       cat({zeros(4), be32(8), zeros(20), be32(2),
            path_entry("10:00:00:00:00:00:00:0a", "20:01:00:00:00:00:00:0a", 1, "20:00:00:00:00:00:00:0a", 0),
            path_entry("10:00:00:00:00:00:00:0b", "20:00:00:00:00:00:00:0b", 0, "20:03:00:00:00:00:00:0b", 3)})},
      {"set IP", kMs, kSwitch, 0x0200, set_ip(mapped(198, 51, 100, 7), mapped(255, 255, 255, 0), mapped(198, 51, 100, 1)),
       {}},
      {"commit", kMs, kSwitch, 0x0401, zeros(8), {}},
  };
  // All cases share the one host built by SetUp and run in table order. The set and the commit
  // stand last, after the queries.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes r = send(c.type, c.subtype, c.command, c.payload);
    // Stops this test before the fixed offsets below are read from an answer shorter than its
    // header.
    ASSERT_GE(r.size(), 16u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[4], c.type);
    EXPECT_EQ(r[5], c.subtype);
    EXPECT_EQ(r[8] << 8 | r[9], 0x8002);
    // Compares the whole payload, so extra or missing bytes fail too. For GPN_FT this also fixes
    // the order: T2 is described before T3 but comes last, because 0x020300 is the highest
    // address.
    EXPECT_EQ(Bytes(r.begin() + 16, r.end()), c.answer);
  }
}

TEST_F(FabricServices, RejectsWhatTheFabricDoesNotKnow) {
  struct Case {
    const char* what;
    std::uint8_t type, subtype;
    std::uint16_t command;
    Bytes payload;
    std::uint8_t reason, explanation;
  } cases[] = {
      {"GMID unknown element", kMs, kConfig, 0x0113, wwn("10:00:00:00:00:00:00:ff"), 0x09, 0},
      {"GPSC unknown port", kMs, kConfig, 0x0127, wwn(kT1), 0x09, 0},
      {"GFT_ID unknown address", kDs, kNs, 0x0117, be32(0x030000), 0x09, 0x01},
      {"GFF_ID unknown address", kDs, kNs, 0x011F, be32(0x010300), 0x09, 0x01},
      {"GPN_FT type nobody registered", kDs, kNs, 0x0172, {0, 0, 0, 5}, 0x09, 0x07},
      {"GNN_FT empty domain", kDs, kNs, 0x0173, {0, 9, 0, 8}, 0x09, 0x07},
      {"GPN_FT without its type byte", kDs, kNs, 0x0172, {0, 0}, 0x09, 0},
      {"CT ping unknown port name", kMs, kConfig, 0x0401, ping("21:00:00:00:00:00:00:99", 1), 0x09, 0x02},
      {"CT ping to a busy port", kMs, kConfig, 0x0401, ping(kT3, 1), 0x05, 0x2A},
      {"trace route to a busy port", kMs, kConfig, 0x0400, trace(kT3, 1), 0x05, 0x2A},
      {"trace route to a port attached nowhere", kMs, kConfig, 0x0400, trace(kI1, 1), 0x09, 0},
      {"set IP short", kMs, kSwitch, 0x0200, zeros(40), 0x09, 0},
      {"set IP not a mapped address", kMs, kSwitch, 0x0200,
       set_ip(zeros(16), mapped(255, 255, 255, 0), mapped(198, 51, 100, 1)), 0x09, 0},
      {"set IP address 0.0.0.0", kMs, kSwitch, 0x0200,
       set_ip(mapped(0, 0, 0, 0), mapped(255, 255, 255, 0), mapped(198, 51, 100, 1)), 0x09, 0},
      {"unknown switch configuration command", kMs, kSwitch, 0x0300, zeros(8), 0x0B, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes r = send(c.type, c.subtype, c.command, c.payload);
    // A rejection is the bare header: command 0x8001 in place of 0x8002, with the reason at offset
    // 13 and the explanation at 14.
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[8] << 8 | r[9], 0x8001);
    EXPECT_EQ(r[13], c.reason);
    EXPECT_EQ(r[14], c.explanation);
  }
}

TEST_F(FabricServices, ACommittedIpAddressBecomesTheSwitchsManagementAddress) {
  const auto first_address = [this] {
    const Bytes r = send(kMs, kConfig, 0x0116, wwn("10:00:00:00:00:00:00:0a"));
    EXPECT_EQ(Bytes(r.begin() + 16, r.begin() + 20), be32(1));
    return std::string(reinterpret_cast<const char*>(&r[21]), r[20]);
  };
  // Committing before anything was set must be accepted and leave the described address in place.
  send(kMs, kSwitch, 0x0401, zeros(8));
  EXPECT_EQ(first_address(), "192.0.2.11") << "a commit with nothing set changes nothing";
  send(kMs, kSwitch, 0x0200, set_ip(mapped(198, 51, 100, 7), mapped(255, 255, 255, 0), mapped(198, 51, 100, 1)));
  EXPECT_EQ(first_address(), "192.0.2.11") << "set, not yet committed";
  send(kMs, kSwitch, 0x0401, zeros(8));
  EXPECT_EQ(first_address(), "telnet://198.51.100.7") << "as a switch reports it";
}

}  // namespace
