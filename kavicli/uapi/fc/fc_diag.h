#pragma once
// The ELS echo request the layer's echo test sends. The driver interface's
// call unless a fuzz target or a test puts its own in place (the driver
// interface never hands back another size with a good status, so a short
// answer is only reachable through a replacement).
#include <cstdint>

#include "sdmapi.h"
#include "uapi/exports/fc_records.h"

namespace fc_diag {

using ElsEchoSend = SDMGT_STATUS (*)(int32_t device, uint16_t port, DESTINATIONADDRESS* destination, void* request,
                                     uint32_t requestSize, void* response, uint32_t* responseSize);
// One request's answer (the driver's status and the response size it gave
// back) added to the host's record: counts, verdict and its word.
void count_echo(ZUAPI_ElsEchoTestResult* record, std::uint32_t status, std::uint32_t size);
// Installs the sender (null puts the driver interface's back); returns the
// previous.
ElsEchoSend set_els_echo_send(ElsEchoSend send);

}  // namespace fc_diag
