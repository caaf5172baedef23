// Call records as call control hands them on: the record snapshot of a call
// object, the recordings list of a leg, the leg records, delivery of call
// records, trimming of the cdr table and the CDR e-mail of an extension.
//
// Stand-in until the CDR subsystem exists: call_record_json and the
// recordings list are complete (call control reads and writes them); the
// leg records, delivery, trimming and e-mail do nothing but tell an
// observer that tests install (null in the program). Control side,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct call_recording {
  str id, filename, codec, automatic, extension, group;
  str start;     // monotonic ns as 16 hex digits (time_to_hex)
  str duration;  // whole seconds; empty while recording
};

// The call object's cells cdrid, id, domain, from, to, cmc, lang, iu, type,
// t0, dw, dr, dh, ia and missed as one JSON object.
str call_record_json(int32_t cobj);

// Records of a leg's reci list; entries that are no objects are skipped, and
// a text that is no JSON list gives none.
std::vector<call_recording> parse_call_recordings(const str& json);
str call_recordings_json(const std::vector<call_recording>& list);

enum class cdr_request { send_leg, deliver, trim, email_leg };
extern void (*cdr_request_observer)(cdr_request request, int32_t a, int32_t b);

// The leg's record into cdrt / cdre and to the CDR destinations.
void send_cdr(int32_t cobj, int32_t leg);
void deliver_cdr(int32_t domain, int32_t cdr_row);
void trim_cdrs(uint64_t now_ms);
void email_leg_cdr(int32_t cdre_row);
