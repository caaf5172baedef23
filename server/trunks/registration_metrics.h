// registration_metrics: the registration statistics of one trunk (how long
// the registrar took to answer, how many registrations succeeded or failed
// in the report period) and the x-RegData / x-RegMetrics /
// x-RegIntMetrics report lines built from them. One record is embedded in
// every trunk and belongs to it; server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct registration_metrics {
  int32_t report_period = 300;  // seconds
  uint64_t sent_time = 0;       // monotonic ns of the outstanding REGISTER; 0 for none
  uint64_t period_start = 0;    // monotonic ns; 0 until the first booked response
  str registrar;                // RPN: host of the last REGISTER's registrar
  str contact;                  // RCN
  bool changed = false;         // RCC: the contact text changed from a non-empty one
  bool frg = false;             // FRG
  int32_t last_delay = 0;       // RRD, ms
  int32_t last_status = 0;      // RRS
  int32_t delay_sum = 0;        // ms, successes of the period
  int32_t successes = 0;        // RSC
  int32_t rsr = 0;              // RSR
  int32_t failures = 0;         // RFC: 300 and above
  int32_t timeouts = 0;         // RFT: 408
  int32_t unauthorised = 0;     // RFU: 401 and 407
  int32_t rdu = 0;              // RDU

  registration_metrics() = default;

  // Books a sent REGISTER.
  void request_sent(const str& registrar_host, const str& value);
  // Books a final response; the report text when one is due, else empty.
  str response(int32_t status, int32_t interval);
  // The same with the time given (monotonic ns), for exact tests.
  str response_at(int32_t status, int32_t interval, uint64_t now);
  // Full: the last result; otherwise the summary of the period.
  str report(bool full) const;
};
