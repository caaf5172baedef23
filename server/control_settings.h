// The control side's reader of system settings for the listeners, the UDP
// service sockets and the blacklisting, which run on the control side and
// must see a setting before the server side has taken its copy, so they
// cannot use srv_read_registry. The program sets it at start-up; the
// default knows no setting (empty text). Called with ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

extern str (*read_listener_setting)(int index);
