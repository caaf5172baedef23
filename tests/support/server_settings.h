// Sets one setting of the server side's copy the way the control side does,
// through the setting message (kind 60) and its handler.
//
// Header-only and for tests alone; the test's own thread.
#pragma once

#include "bus/post_configuration.h"
#include "bus/setting_names.h"
#include "bus/soap_message.h"
#include "foundation/run_mutexes.h"
#include "server/core/server_settings.h"

inline void set_server_setting(int index, const str& value) {
  str message = build_setting(str(setting_names[index]), value);
  int32_t kind = 0;
  str payload;
  soap_next_tlv(message, kind, payload);
  srv_run_mutex.lock("set_server_setting", 1);
  soap_setting(payload);
  srv_run_mutex.unlock("set_server_setting", 2);
}
