// The TLS parameters of a connection, read from the settings.
#include "mail/tls_parameters_standin.h"

#include "crypto/tls.h"
#include "db/settings/registry.h"
#include "foundation/run_mutexes.h"

void set_tls_parameters(tls& connection) {
  ctrl_run_mutex.must_own("set_tls_parameters", 1);
  connection.set_parameters(
      ctrl_read_registry(reg_tlsc_min_version), ctrl_read_registry(reg_tlsc_max_version),
      ctrl_read_registry(reg_tls_min_version), ctrl_read_registry(reg_tls_max_version),
      ctrl_read_registry(reg_dtls_min_version), ctrl_read_registry(reg_dtls_max_version),
      ctrl_read_registry(reg_tls_rc4), ctrl_read_registry(reg_key_log_file));
}
