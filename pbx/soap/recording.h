// Recording and packet capture as the call control asks for them, and the
// server's reports on them: a phone switching recording, a media file
// written, the progress of a fax.
//
// The senders read the setting max_rec_duration and the call's capture
// directory (cobjs column pcap), and keep the conference recording
// register: one entry per room being recorded, from post_set_conf_recording
// to post_end_conf_recording, so the conference handler can file the
// recording when the room empties. The register lives until the process
// ends and has no lock of its own.
//
// Control side only, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "pcap/YYYYMMDD/hhmm" of the local time now.
str pcap_directory_name();

// Kind 75: starts (non-empty target) or stops the recording of that name on
// the leg; the prompts are played to the leg once it is carried out.
void post_set_recording(const str& call_id, const str& name, const str& target, const str& format, bool append,
                        const str& prompt_list);

// Kind 86, and the room's register entry (created or overwritten, also for
// an empty target).
void post_set_conf_recording(int32_t conference, const str& name, const str& target, const str& format,
                             bool append);
// Kind 87 when the room is in the register: the outputs get the entry
// (start in ms since the epoch) and the entry goes. Otherwise nothing is
// posted and the outputs keep what the caller put there.
void post_end_conf_recording(int32_t conference, uint64_t& start_ms, str& format, str& target);
bool is_conf_recording(int32_t conference);

// Kind 72 for the leg. With a call object above 0 the call's capture
// directory goes with it; when the call had none yet, one is made and the
// call's other legs are brought into the capture first.
void post_set_pcap(const str& call_id, int32_t cobj_id);
// The call's capture directory (column pcap); when empty a new one is
// stored and every other leg of the call (cid differing from call_id) gets
// its own kind 72 with it.
str call_capture_directory(int32_t cobj_id, const str& call_id);

// Up kinds 20, 30 and 85, with the payload of one message.
void process_record_switch(const str& payload);
void process_media_file_written(const str& payload);
void process_fax_progress(const str& payload);
