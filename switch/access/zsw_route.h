#pragma once
// The routing service behind its front ends, and the readers of what
// switches send it, shared with the fuzz targets.
#include <functional>
#include <vector>

#include "zsw_connection.h"
#include "zsw_routeapi.h"
#include "zsw_utmsg.h"

// One link-state record while a walk collects it; Links is set when the
// result block is assembled.
struct ZswLsdbEntry {
  ZSW_LSDB_RECORD_T record;
  std::vector<ZSW_LSDB_LINK_T> links;
};
using ZswLsdb = std::vector<ZswLsdbEntry>;

ZSW_RESULT_T zsw_smlGetLinkStateDB(ZSW_CONNECTION_T* connection, int* count, ZSW_LSDB_RECORD_T** records);
ZSW_RESULT_T zsw_umGetLinkStateDB(ZSW_CONNECTION_T* connection, int* count, ZSW_LSDB_RECORD_T** records);
ZSW_RESULT_T zsw_smlGetSteeringTable(ZSW_CONNECTION_T* connection, int* count, ZSW_STEERING_T** records);
ZSW_RESULT_T zsw_umGetSteeringTable(ZSW_CONNECTION_T* connection, int* count, ZSW_STEERING_T** records);

// The records and links of one topology reply's extra area: only whole
// records inside both the claimed length and the area are read. A domain
// repeating the last record's WWN continues that record's links; a domain of
// hop count 255 adds nothing.
void zsw_rtUmReadExtra(const ZSW_EPORT_FABRIC_TOPOLOGY_RET_T& reply, ZswLsdb& lsdb);
// The whole utility-message walk over a source of topology replies (start
// domain, start link): incarnation restarts (at most 5), the end on length 0
// or on the last reply, and the bound on records and replies (38).
using ZswTopologyFetch =
    std::function<ZSW_RESULT_T(std::uint32_t startDomain, int startLink, ZSW_EPORT_FABRIC_TOPOLOGY_RET_T* reply)>;
ZSW_RESULT_T zsw_rtUmWalk(const ZswTopologyFetch& fetch, ZswLsdb& lsdb);
// One block: the records, then every record's links; LinkCount is the links
// the record holds. Nothing is allocated for no records.
ZSW_RESULT_T zsw_rtAssembleLsdb(ZswLsdb& lsdb, int* count, ZSW_LSDB_RECORD_T** records);

// The distinct out ports of a "/"-separated list in order of first
// occurrence, at most capacity; answers how many (-1 for a list that is not
// one of decimal port numbers).
int zsw_rtReadOutPorts(const char* text, int* ports, int capacity);
// One ping answer "status,time,counter"; false when a comma is missing or a
// number is not one.
bool zsw_rtReadPingAnswer(const char* text, ZSW_FCPING_RESPONSE_T* answer);
// A trace-route completion text: status, then entries of six fields, each
// part ending with ";". Answers the parse's result (0, 1 or a switch code)
// and sets *maxHops when the status said the hop limit was reached.
ZSW_RESULT_T zsw_rtParseTraceRoute(const char* text, std::vector<ZSW_TRACEROUTE_ENTRY_T>& entries, bool* maxHops);
