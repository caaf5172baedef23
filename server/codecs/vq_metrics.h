// Metric lines of an RFC 6035 voice-quality report, read from one RTCP XR
// VoIP Metrics block (RFC 3611 type 7, header included). Pure: any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// JitterBuffer, PacketLoss, BurstGapLoss, Delay, QualityEst and Signal lines,
// each ending in CR LF; empty when the block has nothing after its header.
// Bytes past the end of a short block read as 0. `iaj` is the interarrival
// jitter to show.
str vq_metrics_lines(const str& block, int32_t iaj);
// value x 1000 / scale as a percentage with one decimal ("50.2").
str vq_percent(int32_t value, int32_t scale);
