// Up messages of registrations and system notices: the administrator
// e-mail (kind 1) and the ua-profile subscription of a phone (kind 82).
//
// Stand-in until the builders exist: each reports its arguments to the
// stand-in observer and posts nothing. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

void out_admin_email(int32_t domain, const str& setting_name, const str& subject, const str& body,
                     const str& attachment);
void out_ua_profile(const str& address, const str& mac, const str& vendor, const str& model,
                    const str& version);
