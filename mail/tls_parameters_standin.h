// The settings every owner of a tls hands to it when it prepares a
// connection: the version limits of both sides and of DTLS, whether RC4 may
// be used and the key-log file.
//
// Stand-in until the e-mail subsystem exists, doing what it will do. Control
// side: the caller holds ctrl_run_mutex.
#pragma once

class tls;

// Reads tlsc_min_version, tlsc_max_version, tls_min_version,
// tls_max_version, dtls_min_version, dtls_max_version, tls_rc4 and
// key_log_file and passes them to tls::set_parameters in that order.
void set_tls_parameters(tls& connection);
