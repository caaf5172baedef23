#include "crypto/cert_store.h"

#include <vector>

#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"

const str cert_kind_domain("domain");
const str cert_kind_default("default");
const str cert_kind_server("server");
const str cert_kind_client("client");

certificate_map certificate_store;
std::map<str, str> ca_store;
certificate default_rsa_certificate;
certificate default_ec_certificate;
str default_rsa_certificate_pem;
str default_rsa_key_pem;

str certificate_key(const str& kind, const str& name) {
  if (kind == cert_kind_default) return cert_kind_default;
  return str::format("%s %s", fmt_str(kind), fmt_str(name.to_lower()));
}

certificate_map::iterator find_certificate(const str& kind, const str& name) {
  ctrl_run_mutex.must_own("find_certificate", 1);
  auto found = certificate_store.find(certificate_key(kind, name));
  if (found != certificate_store.end() || name.empty()) return found;
  const std::vector<str> labels = split_to_vector(name, '.');
  for (size_t first = 1; first < labels.size(); first++) {
    str wildcard("*");
    for (size_t i = first; i < labels.size(); i++) {
      wildcard.append_char('.');
      wildcard += labels[i];
    }
    found = certificate_store.find(certificate_key(kind, wildcard));
    if (found != certificate_store.end()) return found;
  }
  return certificate_store.end();
}

bool has_certificate(const str& kind, const str& name) {
  return find_certificate(kind, name) != certificate_store.end();
}

certificate get_certificate(const str& kind, const str& name, bool dtls) {
  ctrl_run_mutex.must_own("get_certificate", 1);
  if (dtls) return default_ec_certificate;
  auto found = find_certificate(kind, name);
  if (found != certificate_store.end()) return found->second;
  if (kind == cert_kind_domain) {
    found = certificate_store.find(cert_kind_default);
    if (found != certificate_store.end()) return found->second;
  }
  return certificate();
}

certificate set_certificate(const str& kind, const str& name, const str& cert_pem,
                            const str& key_text) {
  ctrl_run_mutex.must_own("set_certificate", 1);
  certificate entry;
  if (!parse_certificate_pem(entry, cert_kind_default, cert_pem, key_text)) return certificate();
  certificate_store[certificate_key(kind, name)] = entry;
  return entry;
}

void delete_certificate(const str& kind, const str& name) {
  ctrl_run_mutex.must_own("delete_certificate", 1);
  const str key = certificate_key(kind, name);
  certificate_store.erase(key);
  if (key != cert_kind_default) return;
  certificate builtin;
  parse_certificate_pem(builtin, cert_kind_domain, default_rsa_certificate_pem, default_rsa_key_pem);
  certificate_store[cert_kind_default] = builtin;
}

bool default_certificate_is_builtin() {
  ctrl_run_mutex.must_own("default_certificate_is_builtin", 1);
  const auto found = certificate_store.find(cert_kind_default);
  if (found == certificate_store.end()) return false;
  return found->second.issuer == default_rsa_certificate.issuer &&
         found->second.subject == default_rsa_certificate.subject;
}
