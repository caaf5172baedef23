// The certificate store: the process-wide table of the certificates the
// system presents and trusts, each a certificate entry filed under a kind
// ("domain", "default", "server", "client", or any other word a user
// chose) and a name; beside it the two built-in default entries and the CA
// store of intermediate certificates for chain verification.
//
// Entries are copied in and out; nobody keeps a reference into the maps.
// Lookups walk a host name up through "*." and each parent domain. Names
// compare case-insensitively, kinds exactly. Nothing here is written to
// disk: persistent certificates live in the table certificates and are
// installed through set_certificate.
//
// Control-side state without a lock of its own: used at start-up before the
// threads run, then only on the control and callback threads with
// ctrl_run_mutex held.
#pragma once

#include <map>

#include "crypto/certificate.h"
#include "foundation/str.h"

extern const str cert_kind_domain;   // "domain"
extern const str cert_kind_default;  // "default"
extern const str cert_kind_server;   // "server"
extern const str cert_kind_client;   // "client"

using certificate_map = std::map<str, certificate>;

extern certificate_map certificate_store;  // certificate_key -> entry
extern std::map<str, str> ca_store;        // lower-case common name -> DER of a CA
extern certificate default_rsa_certificate;  // built-in server certificate
extern certificate default_ec_certificate;   // built-in certificate of DTLS
// The installation's texts of the built-in RSA certificate and its key, kept
// by the loader of the defaults: deleting the "default" entry parses them
// again.
extern str default_rsa_certificate_pem;
extern str default_rsa_key_pem;

// "default" for the kind "default"; otherwise "kind name" with the name in
// lower case.
str certificate_key(const str& kind, const str& name);
// The exact key first, then "*." with each parent domain, nearest first;
// certificate_store.end() when nothing matches.
certificate_map::iterator find_certificate(const str& kind, const str& name);
bool has_certificate(const str& kind, const str& name);
// A copy of: default_ec_certificate when dtls is set; else the matching
// entry; else, for the kind "domain", the "default" entry; else an empty
// entry.
certificate get_certificate(const str& kind, const str& name, bool dtls);
// Parses the PEM texts (no chain verification) and files the entry; the
// filed entry, or an empty one (store unchanged) when the texts fail.
certificate set_certificate(const str& kind, const str& name, const str& cert_pem,
                            const str& key_text);
// Removes exactly this key; removing "default" brings the built-in RSA
// certificate back.
void delete_certificate(const str& kind, const str& name);
// Whether the "default" entry is the built-in RSA certificate.
bool default_certificate_is_builtin();
