#include "mail/dns_results_standin.h"

void (*mail_dns_result_observer)(const char* client, const str& key, const str& type, const str& name,
                                 const str& result) = nullptr;

void email_dns_result(email_client& client, const str& type, const str& name, const str& result) {
  if (mail_dns_result_observer) mail_dns_result_observer("email", client.adr, type, name, result);
}

void imap_dns_result(int32_t number, const str& type, const str& result) {
  if (mail_dns_result_observer) mail_dns_result_observer("imap", str::str_int(number), type, str(), result);
}

bool deliver_email_dns_result(const str& key, const str& type, const str& name, const str& result) {
  auto it = email_connections.find(key);
  if (it == email_connections.end()) return false;
  email_dns_result(it->second, type, name, result);
  return true;
}

bool deliver_imap_dns_result(int32_t number, const str& type, const str& result) {
  // No IMAP client table exists yet; the stand-in takes every number.
  imap_dns_result(number, type, result);
  return true;
}
