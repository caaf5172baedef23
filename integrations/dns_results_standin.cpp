#include "integrations/dns_results_standin.h"

void (*web_dns_result_observer)(const char* client, const str& key, const str& type, const str& name,
                                const str& result) = nullptr;

void webclient_dns_result(webclient& client, const str& type, const str& name, const str& result) {
  if (web_dns_result_observer) web_dns_result_observer("wc", client.key, type, name, result);
}

void plain_client_dns_result(plain_client& client, const str& type, const str& name, const str& result) {
  if (web_dns_result_observer) web_dns_result_observer("pc", client.key, type, name, result);
}

bool deliver_webclient_dns_result(const str& key, const str& type, const str& name, const str& result) {
  auto it = webclient_connections.find(key);
  if (it == webclient_connections.end()) return false;
  webclient_dns_result(it->second, type, name, result);
  return true;
}

bool deliver_plain_client_dns_result(const str& key, const str& type, const str& name, const str& result) {
  auto it = plain_client_connections.find(key);
  if (it == plain_client_connections.end()) return false;
  plain_client_dns_result(it->second, type, name, result);
  return true;
}
