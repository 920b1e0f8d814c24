// Frames the host builds itself: generic-services requests answered by the
// simulated fabric, ELS ECHO answered LS_ACC or LS_RJT, and RNID.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ports/open_ports.h"
#include "sdmapi.h"
#include "fabric/zv_api_ct.h"

namespace {

using namespace zvsim::fixtures;
using zvtest::by_port_name;
using zvtest::kDemoArray;
using zvtest::kDemoDownPort;
using zvtest::kDemoFabricPort;
using zvtest::OpenPorts;
using zvtest::Wwn;
using Bytes = std::vector<std::uint8_t>;

// Response buffers are filled with this value before a call, so a byte that still holds it
// afterwards was not written. None of the expected answers below uses 0xEE as data, so the two
// cannot be confused.
constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::int32_t kUndescribedFabricPort = 4;  // the demo host's second adapter

const Wwn kSwitch1 = {0x10, 0, 0x02, 0x5a, 0x1e, 0xf0, 0, 0x01};
const Wwn kSwitch2 = {0x10, 0, 0x02, 0x5a, 0x1e, 0xf0, 0, 0x21};
const Wwn kHostPort = {0x21, 0, 0x02, 0x5a, 0x1e, 0xa1, 0, 0};
const Wwn kVirtualPort = {0x29, 0, 0x02, 0x5a, 0x1e, 0xa1, 0, 0x02};

Bytes name(const Wwn& w) { return Bytes(w.begin(), w.end()); }
// The second byte is the port's number and the last byte repeats the last byte of its switch's
// name. switch_port(4, 1) is therefore port 4 of kSwitch1, and switch_port(1, 0x21) is port 1 of
// kSwitch2.
Bytes switch_port(std::uint8_t n, std::uint8_t last) { return {0x20, n, 0x02, 0x5a, 0x1e, 0xf0, 0, last}; }

// A generic-services request: the CT header, then the payload.
Bytes ct(std::uint8_t type, std::uint8_t subtype, std::uint16_t code, const Bytes& payload = {}) {
  // The buffer starts zeroed, so the header bytes not set below go out as 0. The payload begins at
  // byte 16, and an empty payload gives a request of exactly 16 bytes.
  Bytes r(16 + payload.size(), 0);
  r[0] = 1;
  r[4] = type;
  r[5] = subtype;
  // The code travels high byte first: 0x011C puts 0x01 in byte 8 and 0x1C in byte 9.
  r[8] = static_cast<std::uint8_t>(code >> 8);
  r[9] = static_cast<std::uint8_t>(code);
  std::copy(payload.begin(), payload.end(), r.begin() + 16);
  return r;
}
Bytes fcs(std::uint16_t code, const Bytes& payload = {}) { return ct(0xFA, 0x01, code, payload); }

// Reads n bytes at off, high byte first: 0x80 and 0x02 give 0x8002. The result holds 32 bits, so n
// may be at most 4. at() throws on a response that is too short, which fails the test instead of
// reading past the end.
std::uint32_t be(const Bytes& b, std::size_t off, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | b.at(off + i);
  return v;
}
// The size is compared first, so a buffer too short for the wanted bytes gives false and
// std::equal never runs past its end.
bool has(const Bytes& b, std::size_t off, const Bytes& want) {
  return b.size() >= off + want.size() && std::equal(want.begin(), want.end(), b.begin() + off);
}

class Fabric : public OpenPorts {
 protected:
  // Offers the fabric exactly resp.size() bytes, so a test chooses the response length by sizing
  // the vector beforehand. The request is taken by value because the call is handed a mutable
  // pointer, while the case tables hold const requests.
  SDMGT_STATUS send(std::int32_t handle, Bytes req, Bytes& resp) {
    return SDSendCTPassThru(handle, req.data(), static_cast<std::uint32_t>(req.size()), resp.data(),
                            static_cast<std::uint32_t>(resp.size()));
  }
};

// Each row sends one request and goes through the same header checks, then through its own check
// of the payload. Rejections run through the same path, because they too arrive as a complete CT
// answer and differ in the code at byte 8.
TEST_F(Fabric, GenericServicesAnswerFromTheDescribedFabric) {
  bring_up();
  struct Case {
    const char* what;
    Bytes request;
    std::size_t response_size;
    std::uint16_t code;  // accept 0x8002 or reject 0x8001
    std::function<void(const Bytes&)> check;
  } cases[] = {
      {"element list", fcs(0x0101), 416, 0x8002,
       [](const Bytes& r) {
         // The payload opens with a four-byte count at 16, and entries of 12 bytes follow from 20:
         // eight bytes of name, with the type in the entry's last byte. The first entry's type is
         // thus at 20 + 11 = 31 and the second entry starts at 32.
         EXPECT_EQ(be(r, 16, 4), 2u);
         EXPECT_TRUE(has(r, 20, name(kSwitch1)));
         EXPECT_EQ(r[31], 1) << "a switch";
         EXPECT_TRUE(has(r, 32, name(kSwitch2)));
       }},
      {"domain", fcs(0x0112, name(kSwitch2)), 20, 0x8002, [](const Bytes& r) { EXPECT_EQ(r[17], 2); }},
      {"element type", fcs(0x0111, name(kSwitch1)), 20, 0x8002, [](const Bytes& r) { EXPECT_EQ(r[19], 1); }},
      {"management addresses", fcs(0x0116, name(kSwitch1)), 8181, 0x8002,
       [](const Bytes& r) {
         EXPECT_EQ(be(r, 16, 4), 1u);
         EXPECT_EQ(r[20], 19);
         EXPECT_EQ(std::string(r.begin() + 21, r.begin() + 40), "telnet://127.0.0.11");
       }},
      {"port list", fcs(0x0118, name(kSwitch1)), 6176, 0x8002,
       [](const Bytes& r) {
         EXPECT_EQ(be(r, 16, 4), 5u);
         // Port 4 is expected as the second entry of the list, hence the 20 + 12. Offsets 9, 10
         // and 11 below are counted from the start of that entry.
         EXPECT_TRUE(has(r, 20 + 12, switch_port(4, 1)));
         EXPECT_EQ(r[20 + 12 + 9], 7) << "module type";
         EXPECT_EQ(r[20 + 12 + 10], 2) << "transmitter type";
         EXPECT_EQ(r[20 + 12 + 11], 0x81) << "an F_Port";
       }},
      {"attached ports", fcs(0x0124, switch_port(4, 1)), 6176, 0x8002,
       [](const Bytes& r) {
         // The host port and its virtual port share one switch port, so both names must be listed
         // behind port 4.
         EXPECT_EQ(be(r, 16, 4), 2u);
         EXPECT_TRUE(has(r, 20, name(kHostPort)));
         EXPECT_TRUE(has(r, 32, name(kVirtualPort)));
       }},
      {"physical port number", fcs(0x0122, switch_port(7, 1)), 20, 0x8002,
       [](const Bytes& r) { EXPECT_EQ(be(r, 16, 4), 7u); }},
      {"port state", fcs(0x0126, switch_port(1, 0x21)), 24, 0x8002,
       [](const Bytes& r) {
         // Type and state are each the low byte of a four-byte word, at 16 and at 20.
         EXPECT_EQ(r[19], 0x81);
         EXPECT_EQ(r[23], 2) << "offline";
       }},
      {"fabric port of the host port", ct(0xFC, 0x02, 0x011C, {0, 0x01, 0x04, 0x00}), 80, 0x8002,
       [](const Bytes& r) { EXPECT_TRUE(has(r, 16, switch_port(4, 1))); }},
      {"port name by address", ct(0xFC, 0x02, 0x0112, {0, 0x01, 0x05, 0x00}), 80, 0x8002,
       [](const Bytes& r) { EXPECT_TRUE(has(r, 16, name(kDemoArray))); }},
      {"unknown element", fcs(0x0112, name(kHostPort)), 20, 0x8001,
       [](const Bytes& r) { EXPECT_EQ(r[13], 0x09) << "unable to perform"; }},
      {"unknown command", fcs(0x0100), 416, 0x8001,
       [](const Bytes& r) { EXPECT_EQ(r[13], 0x0B) << "command not supported"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes resp(c.response_size, kUntouched);
    // A rejection is the fabric's answer: the pass-through itself worked.
    ASSERT_EQ(send(kDemoFabricPort, c.request, resp), SDMGT_NONE);
    EXPECT_EQ(resp[0], 1);
    // The answer repeats the request's type byte, and its code takes the place at bytes 8 and 9
    // where ct() wrote the command.
    EXPECT_EQ(resp[4], c.request[4]);
    EXPECT_EQ(be(resp, 8, 2), c.code);
    c.check(resp);
  }
}

TEST_F(Fabric, TheResponseLengthStaysWithinWhatWasOffered) {
  bring_up();
  zv_priv_db* pdb = port(kDemoFabricPort);
  const Bytes req = fcs(0x0101);
  // The vector is larger than the length passed in size, so the bytes behind the offered part can
  // be examined after the call.
  Bytes resp(64, kUntouched);
  std::uint32_t size = 20;  // less than the element list needs: the fabric cuts it
  EXPECT_EQ(zvfcapi_send_ct_passthru(pdb, req.data(), static_cast<std::uint32_t>(req.size()), resp.data(), &size),
            EXT_STATUS_DATA_OVERRUN);
  EXPECT_EQ(size, 20u);
  // Twenty bytes hold the header (16) and the count (4) but no entry. The count still says 2, so a
  // caller cannot take it as the number of entries received.
  EXPECT_EQ(be(resp, 16, 4), 2u);
  EXPECT_EQ(resp[20], kUntouched);
  // The call writes the delivered length back into size, so it has to be set again before the next
  // attempt.
  size = 64;
  EXPECT_EQ(zvfcapi_send_ct_passthru(pdb, req.data(), static_cast<std::uint32_t>(req.size()), resp.data(), &size), 0u);
  // Header, count and two entries make 16 + 4 + 24 = 44 bytes, so byte 44 is the first one behind
  // the answer.
  EXPECT_EQ(size, 16 + 4 + 2 * 12u);
  EXPECT_EQ(resp[44], kUntouched);
  // The entry point counts the cut answer as delivered.
  Bytes small(20);
  EXPECT_EQ(send(kDemoFabricPort, req, small), SDMGT_NONE);
}

TEST_F(Fabric, GenericServicesNeedAPortUpOnAFabric) {
  bring_up();
  Bytes resp(416);
  Bytes huge = fcs(0x0101);
  // 0x10000 is 65536, one more than a 16-bit length can express.
  huge.resize(0x10000);
  struct Case {
    const char* what;
    std::int32_t handle;
    Bytes request;
    SDMGT_STATUS rc;
    // Separates a refusal by the library, which costs no pass-through call, from a failure that
    // the driver had to report, which costs one.
    std::uint64_t driver_calls;
  } cases[] = {
      {"port down", kDemoDownPort, fcs(0x0101), SDMGT_UNKNOWN, 0},
      {"fabric nobody described", kUndescribedFabricPort, fcs(0x0101), SDMGT_MS_NO_RESPONSE, 1},
      {"request beyond the length field", kDemoFabricPort, huge, SDMGT_INVALID_PARAMETER, 0},
      {"empty request", kDemoFabricPort, {}, SDMGT_INVALID_PARAMETER, 0},
      {"unknown handle", 99, fcs(0x0101), SDMGT_DEV_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter keeps running from row to row, so each row compares the difference and not the
    // total.
    const std::uint64_t before = calls(ZV_MSIOCB_PASSTHRU);
    EXPECT_EQ(send(c.handle, c.request, resp), c.rc);
    EXPECT_EQ(calls(ZV_MSIOCB_PASSTHRU) - before, c.driver_calls);
  }
}

HostDescription echo_host() {
  HostDescription d = zvtest::one_port();
  // The first port answers an echo. The second rejects it with the three bytes given to
  // els_reject, which the LS_RJT test expects back in bytes 5, 6 and 7 of the reply.
  d.remote_port(0, RemotePort("20:00:02:5a:1e:00:03:00", "21:00:02:5a:1e:00:03:00"))
      .remote_port(0, RemotePort("20:00:02:5a:1e:00:03:01", "21:00:02:5a:1e:00:03:01").els_reject(0x09, 0x2B, 0x77));
  return d;
}
// These two must stay equal to the port names, the second arguments, in echo_host().
const Wwn kEchoes = {0x21, 0, 0x02, 0x5a, 0x1e, 0, 0x03, 0};
const Wwn kRejects = {0x21, 0, 0x02, 0x5a, 0x1e, 0, 0x03, 1};

TEST_F(Fabric, AnEchoComesBackFromTheTarget) {
  bring_up(echo_host());
  DESTINATIONADDRESS to = by_port_name(kEchoes);
  const std::string ping = "ping-0123456789";
  Bytes back(ping.size(), 0);
  std::uint32_t size = static_cast<std::uint32_t>(ping.size());
  // The size goes in twice: by value as the request length and by pointer as the response length,
  // which the call may rewrite. The const_cast is there because the request parameter is not
  // const.
  ASSERT_EQ(SDSendElsEcho(1, 0, &to, const_cast<char*>(ping.data()), size, back.data(), &size), SDMGT_NONE);
  EXPECT_EQ(std::string(back.begin(), back.end()), ping);
  EXPECT_EQ(size, ping.size());

  std::uint32_t none = 0;
  EXPECT_EQ(SDSendElsEcho(1, 0, &to, nullptr, 0, nullptr, &none), SDMGT_NONE) << "an echo without data";
}

TEST_F(Fabric, AnLsRjtReportsItsReasonWithinTheCallersBuffer) {
  bring_up(echo_host());
  DESTINATIONADDRESS to = by_port_name(kRejects);
  struct Case {
    std::uint32_t size;
    // Bytes 1 to 4 are missing from each list because the library leaves them alone even when
    // there is room. A buffer of 6 bytes receives bytes 0 and 5, while 6 and 7 lie outside it.
    std::vector<std::size_t> written;  // of bytes 0, 5, 6, 7
    std::uint32_t size_after;
  } cases[] = {{16, {0, 5, 6, 7}, 8}, {8, {0, 5, 6, 7}, 8}, {6, {0, 5}, 6}, {2, {0}, 2}};
  const std::uint8_t reply[8] = {0x01, 0, 0, 0, 0, 0x09, 0x2B, 0x77};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes req(c.size, 0x5A);
    // With 32 bytes against an offer of at most 16, the loop below also catches writes behind the
    // caller's length.
    Bytes resp(32, kUntouched);
    std::uint32_t size = c.size;
    EXPECT_EQ(SDSendElsEcho(1, 0, &to, req.data(), c.size, resp.data(), &size), SDMGT_ELS_REJECT);
    EXPECT_EQ(size, c.size_after);
    for (std::size_t i = 0; i < resp.size(); ++i) {
      // For a size of 6, byte 5 must be 0x09 and byte 6 must still be 0xEE.
      const bool w = std::find(c.written.begin(), c.written.end(), i) != c.written.end();
      EXPECT_EQ(resp[i], w ? reply[i] : kUntouched) << "byte " << i;
    }
  }
}

TEST_F(Fabric, AnEchoIsRefusedWhenItCannotBeSent) {
  bring_up(echo_host());
  DESTINATIONADDRESS to = by_port_name(kEchoes);
  DESTINATIONADDRESS by_node = to;
  // The first row pairs this address with the unknown handle 99 and still expects
  // SDMGT_INVALID_PARAMETER, which fixes the order of the checks: address type first, handle
  // second.
  by_node.AddressType = 1 /* node name */;
  DESTINATIONADDRESS stranger = by_port_name({0x21, 0, 0, 0, 0, 0, 0, 9});
  // Larger than the longest length in the table, so each length passed is backed by real memory.
  // An echo without data goes out as 36 bytes, so 65499 bytes of data make 65535, the most a
  // 16-bit length holds, and 65500 are refused.
  Bytes req(70000), resp(70000);
  struct Case {
    const char* what;
    std::int32_t handle;
    DESTINATIONADDRESS* to;
    void* req;
    std::uint32_t req_size;
    void* resp;
    std::uint32_t resp_size;
    SDMGT_STATUS rc;
    std::uint64_t driver_calls;
  } cases[] = {
      {"by node name, before the handle", 99, &by_node, req.data(), 8, resp.data(), 8, SDMGT_INVALID_PARAMETER, 0},
      {"sizes differ", 1, &to, req.data(), 8, resp.data(), 9, SDMGT_INVALID_PARAMETER, 0},
      {"data without a response buffer", 1, &to, req.data(), 8, nullptr, 8, SDMGT_INVALID_PARAMETER, 0},
      {"longer than the length field", 1, &to, req.data(), 65500, resp.data(), 65500, SDMGT_INVALID_PARAMETER, 0},
      {"unknown handle", 99, &to, req.data(), 8, resp.data(), 8, SDMGT_DEV_NOT_FOUND, 0},
      {"unknown destination", 1, &stranger, req.data(), 8, resp.data(), 8, SDMGT_DEV_NOT_FOUND, 1},
      {"longest echo", 1, &to, req.data(), 65499, resp.data(), 65499, SDMGT_NONE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t before = calls(ZV_MSIOCB_PASSTHRU);
    std::uint32_t size = c.resp_size;
    EXPECT_EQ(SDSendElsEcho(c.handle, 0, c.to, c.req, c.req_size, c.resp, &size), c.rc);
    EXPECT_EQ(calls(ZV_MSIOCB_PASSTHRU) - before, c.driver_calls);
  }
}

TEST_F(Fabric, RnidAsksARemotePortAndKeepsThePortsOwnSettings) {
  bring_up();
  zv_priv_db* pdb = port(kDemoFabricPort);
  EXT_RNID_REQ req{};
  std::memcpy(req.Addr.FcAddr.WWPN, kDemoArray.data(), 8);
  req.Addr.Type = EXT_DEF_TYPE_WWPN;
  req.DataFormat = EXT_DEF_RNID_DFORMAT_TOPO_DISC;
  // The answer takes 72 bytes, which leaves eight behind it to show an overrun.
  Bytes acc(80, kUntouched);
  std::uint32_t size = 80;
  ASSERT_EQ(zvfcapi_send_rnid(pdb, &req, acc.data(), &size), 0u);
  EXPECT_EQ(acc[0], 0x02);
  EXPECT_EQ(acc[4], EXT_DEF_RNID_DFORMAT_TOPO_DISC);
  EXPECT_TRUE(has(acc, 8, name(kDemoArray)));
  EXPECT_EQ(acc[72], kUntouched) << "72 bytes";
  // Unlike the CT call, this one leaves the caller's size alone: it stays 80 although 72 bytes
  // were written.
  EXPECT_EQ(size, 80u);
  // One byte less than the answer needs. The call must then fail without writing a shortened
  // answer.
  size = 71;
  Bytes small(80, kUntouched);
  EXPECT_EQ(zvfcapi_send_rnid(pdb, &req, small.data(), &size), EXT_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(small[0], kUntouched);
  // Changing the last byte turns the name into one that no remote port of the demo host has.
  req.Addr.FcAddr.WWPN[7] = 0x55;
  size = 80;
  EXPECT_EQ(zvfcapi_send_rnid(pdb, &req, acc.data(), &size), EXT_STATUS_DEV_NOT_FOUND);

  EXT_SET_RNID_REQ set{};
  set.IPVersion[1] = 4;
  set.UDPPortNumber[0] = 0x12;
  set.UDPPortNumber[1] = 0x34;
  std::memcpy(set.IPAddress + 12, "\xC0\x00\x02\x21", 4);
  const std::uint64_t before = calls(ZV_SET_RNID_PARAMS);
  EXPECT_EQ(zvfcapi_set_rnid_info(pdb, &set, 83), EXT_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(calls(ZV_SET_RNID_PARAMS), before) << "refused without a driver call";
  ASSERT_EQ(zvfcapi_set_rnid_info(pdb, &set, 84), 0u);

  EXT_RNID_DATA got;
  // Filling the record first makes sure that the values compared below were written by the call.
  std::memset(&got, kUntouched, sizeof got);
  ASSERT_EQ(zvfcapi_get_rnid_info(pdb, &got, sizeof got), 0u);
  EXPECT_EQ(std::memcmp(got.WWN, kHostPort.data(), 8), 0);
  // The comparison runs over 20 bytes from IPVersion in both records, so it depends on the two
  // types having the same layout from that field on.
  EXPECT_EQ(std::memcmp(got.IPVersion, set.IPVersion, 20), 0) << "the settings come back";
  EXPECT_EQ(+got.NumOfAttachedNodes, 3u);
  // Bytes 1 and 2 agree with the address 00 01 04 00 that the CT test uses to ask for the host
  // port's fabric port.
  EXPECT_EQ(got.PortId[1], 0x01);
  EXPECT_EQ(got.PortId[2], 0x04);
  // A shorter buffer takes the start of the record only.
  Bytes part(52, kUntouched);
  // Sixteen bytes cover the port name (0 to 7) and the node name (8 to 15), so byte 16 must stay
  // as it was.
  ASSERT_EQ(zvfcapi_get_rnid_info(pdb, part.data(), 16), 0u);
  EXPECT_EQ(part[8], 0x20) << "the node name follows the port name";
  EXPECT_EQ(part[16], kUntouched);
}

}  // namespace
