// The copy of a SIP packet that the packet log shows for a packet sent over
// TLS: a REFER progress NOTIFY ("NOTIFY " with "Event: refer") keeps its
// header lines, its length header reads 16 and its body becomes the line
// "SIP/2.0 200 Ok"; every other text is shown as sent.
//
// Stand-in until the runtime services carry it, doing what they will do.
// Pure; any thread.
#pragma once

#include "foundation/str.h"

str log_copy_for_tls(bool over_tls, const str& text);
