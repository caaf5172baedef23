#include "server/core/recording_handlers_standin.h"

void soap_change_record_filename(const str&) {}
void soap_set_mute_recording(const str&) {}
void soap_set_recording(const str&) {}
void soap_set_conf_recording(const str&) {}
void soap_end_conf_recording(const str&) {}
