// The control side's end of the internal message bus as start-up and the
// callback thread use it: posting the domain list down, and handing a
// message that the server side posted up to the handler of its kind.
//
// Stand-in until the message bus exists: there is no down queue to post to
// and no handler table, so posting does nothing and an upward message is
// dropped. Both run on the control side (ctrl_run_mutex held once the
// threads run).
#pragma once

#include "foundation/str.h"

void post_replicate_domains();
void process_soap(const str& message);
