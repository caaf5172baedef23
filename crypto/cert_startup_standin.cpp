#include "crypto/cert_startup_standin.h"

#include "db/registry.h"
#include "foundation/file_util.h"

namespace {
constexpr int setting_key_log_file = 34;
}

void load_certificate_table(bool) {
  str key_log_file = ctrl_read_registry(setting_key_log_file);
  // write_file creates the file for its owner only: the lines hold session
  // secrets.
  if (!key_log_file.empty())
    write_file(str("#Automatically generated SSL/TLS log file\n"), key_log_file);
}
