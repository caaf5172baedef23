#include "db/settings/cert_table.h"

#include "crypto/cert_store.h"
#include "crypto/certificate.h"
#include "crypto/x509.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/file_util.h"

const str own_root_ca_subject("Brixa Root CA");

namespace {

const str column_private("private");
const str column_public("public");
const str column_subject("subject");
const str column_type("type");
const str subject_blanks(" \t\r\n");
const str key_log_header("#Automatically generated SSL/TLS log file\n");

builtin_ca_set compiled_cas() {
  builtin_ca_set cas;
  // The phone makers' device CAs, the intermediate and the maker's own root
  // stay out until genuine copies of them can be built in: a stand-in under
  // their names would trust no real phone or server.
  cas.public_roots.reserve(static_cast<size_t>(public_root_cas_count));
  for (int32_t i = 0; i < public_root_cas_count; ++i) cas.public_roots.emplace_back(public_root_cas[i]);
  return cas;
}

builtin_ca_set& compiled_set() {
  static builtin_ca_set cas = compiled_cas();
  return cas;
}

builtin_ca_set replacement_set;
bool replaced = false;

// The common names of a CA's PEM text; empty for a CA that is not built in
// or does not read as a certificate.
str ca_common_names(const str& pem) {
  if (pem.empty()) return str();
  certificate entry;
  if (!parse_certificate_pem(entry, cert_kind_default, pem, str())) return str();
  return dn_common_names(entry.name());
}

bool has_subject(const str& subject) { return certificates.count(column_subject, subject) > 0; }

// A CA row without key, written to its file once all three cells are set.
void add_ca_row(const str& subject, const str& pem, const str& kind) {
  const int32_t id = certificates.create_row(false);
  certificates.set(id, column_public, pem, false, false);
  certificates.set(id, column_type, kind, false, false);
  certificates.set(id, column_subject, subject, true, true);
}

// Installs every row into the store and deletes the rows whose subject is
// blank; whether any row holds a certificate.
bool install_rows() {
  std::vector<int32_t> blank;
  bool any = false;
  for (int32_t id = certificates.first(); id != 0; id = certificates.next(id)) {
    const str subject = certificates.get(id, column_subject).trim_set(subject_blanks);
    if (subject.empty()) {
      blank.push_back(id);
      continue;
    }
    set_certificate(certificates.get(id, column_type), subject, certificates.get(id, column_public),
                    certificates.get(id, column_private));
    any = true;
  }
  // Deleted only after the walk, which must not lose its place.
  for (int32_t id : blank) certificates.delete_row(id);
  return any;
}

void start_key_log_file() {
  const str file = ctrl_read_registry(reg_key_log_file);
  // write_file gives the file to its owner alone: the lines that follow
  // carry session secrets. It reports its own failures.
  if (!file.empty()) write_file(key_log_header, file);
}

void add_builtin_cas() {
  const builtin_ca_set& cas = builtin_cas();
  for (const builtin_client_ca& ca : cas.client_cas) {
    if (ca.pem.empty() || ca.subject.empty() || has_subject(ca.subject)) continue;
    add_ca_row(ca.subject, ca.pem, cert_kind_client);
  }
  const str names = ca_common_names(cas.intermediate_ca);
  if (!names.empty() && !has_subject(names)) add_ca_row(names, cas.intermediate_ca, cert_kind_server);
  add_public_root_cas();
  add_server_ca(cas.own_root_ca);
}

}  // namespace

const builtin_ca_set& builtin_cas() { return replaced ? replacement_set : compiled_set(); }

void replace_builtin_cas(const builtin_ca_set& cas) {
  replacement_set = cas;
  replaced = true;
}

void restore_builtin_cas() {
  replacement_set = builtin_ca_set();
  replaced = false;
}

void load_certificate_table(bool reload) {
  const bool any = install_rows();
  start_key_log_file();
  if (any && !reload) return;
  add_builtin_cas();
  // One more pass brings the new rows into the store. It runs once even
  // when the table is still empty, as it is when no built-in CA reads.
  install_rows();
  start_key_log_file();
}

void add_public_root_cas() {
  for (const str& pem : builtin_cas().public_roots) add_server_ca(pem);
}

void add_server_ca(const str& text) {
  const str names = ca_common_names(text);
  if (names.empty() || has_subject(names)) return;
  add_ca_row(names, text, cert_kind_server);
}

void ensure_own_root_ca() {
  if (has_subject(own_root_ca_subject)) return;
  const str& pem = builtin_cas().own_root_ca;
  const str names = ca_common_names(pem);
  // The second test keeps a root whose common names read otherwise from
  // being added again on every call.
  if (names.empty() || has_subject(names)) return;
  add_ca_row(names, pem, cert_kind_server);
  set_certificate(cert_kind_server, names, pem, str());
}
