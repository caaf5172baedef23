// How numbers and pages are shown to the people of a domain: the display and
// local dialling forms of a phone number and the domain's web language.
//
// Stand-in until phone provisioning exists: numbers come back as given (no
// country or area code rules yet). Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The number in the display form of the domain; unchanged for now.
str pretty_phone_number(int32_t domain_id, const str& number);
// The number in the local dialling form of the domain; unchanged for now.
str domain_local_number(int32_t domain_id, const str& number);
// The number in the global "+" form by the trunk's codes (the domain's when
// the trunk has none or is 0); unchanged for now.
str domain_global_number_ex(int32_t domain_id, int32_t trunk_id, const str& number);
// The number in the global "+" form of the domain; unchanged for now.
str domain_global_number(int32_t domain_id, const str& number);
// The domain's `lang_web`, else the system's web language.
str domain_web_language(int32_t domain_id);

// The number in global "+" form by the country's dialling rules; the
// stand-in applies none: the number unchanged.
str to_global_number(const str& country_code, const str& area_code, const str& number);
