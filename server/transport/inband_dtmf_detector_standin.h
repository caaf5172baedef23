// Detector of DTMF tones in received audio.
//
// Stand-in until it exists: detects nothing. Used under srv_run_mutex as
// part of a call leg.
#pragma once

struct inband_dtmf_detector {
  void reset() {}
};
