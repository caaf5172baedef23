// Certificates at start-up: the default certificates (default_certs.h),
// then the stored certificates and trusted CAs of the table certificates,
// which also starts the TLS key-log file anew when one is configured.
//
// Stand-in until the certificate table is loaded: no stored certificate is
// installed; only the key-log file is started, with its header line and
// readable by the owner only. Called on the main thread before the threads
// start, and for a reload on the control side with ctrl_run_mutex held.
#pragma once

#include "crypto/default_certs.h"

// reload: put the built-in trusted CAs back even when the table has rows.
void load_certificate_table(bool reload);
