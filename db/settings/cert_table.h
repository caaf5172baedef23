// The certificates the system keeps: every row of the table certificates
// (domain and server certificates with their keys, and the CAs the system
// trusts) is installed into the certificate store at start and on reload; on
// the very first start, and on a reload, the built-in trusted CAs are added to
// the table. Each run also starts the TLS key-log file anew.
//
// The rows belong to the table certificates (db/schema/tables.h), the entries
// to the certificate store (crypto/cert_store.h); this is the table
// database's side of the pair, as the store knows nothing of tables. Control
// side only: at start-up before the threads run, later with ctrl_run_mutex
// held.
#pragma once

#include <cstdint>
#include <vector>

#include "crypto/public_root_cas.h"
#include "foundation/str.h"

// Subject under which the system maker's own root CA is kept.
extern const str own_root_ca_subject;  // "Brixa Root CA"

// Installs every row into the certificate store, deleting rows whose subject
// is blank, and starts the key-log file. When the table held no certificate,
// or with reload, the built-in CAs missing from the table are added first
// and the rows loaded again.
void load_certificate_table(bool reload);
// A "server" row for every public root CA whose common names are no subject
// of the table yet.
void add_public_root_cas();
// One such row for one PEM text; it reaches the store at the next load.
void add_server_ca(const str& text);
// Adds the maker's root CA to the table and the store unless a row has its
// subject.
void ensure_own_root_ca();

// The built-in CAs as the functions above use them: PEM texts, each client
// CA with the subject it is kept under. An empty text stands for a CA that
// is not built in.
struct builtin_client_ca {
  str subject;
  str pem;
};
struct builtin_ca_set {
  std::vector<builtin_client_ca> client_cas;  // trusted for phones as TLS clients
  str intermediate_ca;                        // trusted for servers under it
  str own_root_ca;                            // the maker's root CA
  std::vector<str> public_roots;
};
// The set in use: the compiled-in lists unless replaced.
const builtin_ca_set& builtin_cas();
// Replaces the built-in CAs, so that tests can run every path with their own
// certificates; restore_builtin_cas goes back to the compiled-in lists.
void replace_builtin_cas(const builtin_ca_set& cas);
void restore_builtin_cas();
