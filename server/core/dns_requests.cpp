#include "server/core/dns_requests.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"
#include "server/dns/dns_resolver.h"

namespace {

dns_type type_code(const str& word) {
  if (word.equals_cstring("srv")) return dns_type_srv;
  if (word.equals_cstring("aaaa")) return dns_type_aaaa;
  if (word.equals_cstring("naptr")) return dns_type_naptr;
  return dns_type_a;
}

void ask(const str& name, const str& type, const str& client, int32_t round) {
  static const bool named =
      (set_callback_name(&soap_dns_result_available, "soap_dns_result_available"), true);
  (void)named;
  str canonical = global_resolver.canonical_name(name);
  dns_type code = type_code(type);
  str answer;
  if (global_resolver.cache_lookup(canonical, code, answer, false)) {
    post_dns_result(name, type, answer, client);
    return;
  }
  if (round >= dns_request_max_rounds) {
    if (should_log(log_cat_dns, 3))
      log_add_message_global(log_cat_dns, 3, 0,
                             str::format("DNS: Alias chain of %s does not end, no answer", fmt_str(name)),
                             empty_str);
    post_dns_result(name, type, str(), client);
    return;
  }
  global_resolver.request_dns(canonical, code,
                              callback_argument(&soap_dns_result_available, type + str(" ") + name,
                                                client, str::str_int(round + 1)));
}

}  // namespace

void soap_dns_request(const str& payload) {
  srv_run_mutex.must_own("soap_dns_request", 1);
  str name, client;
  str type("a");
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == soap_tag_address) name = value;
    else if (tag == soap_tag_record_type) type = value;
    else if (tag == soap_tag_dns_client) client = value;
  }
  ask(name, type, client, 0);
}

void soap_dns_result_available(const str& type_and_name, const str& client, const str& rounds) {
  srv_run_mutex.must_own("soap_dns_result_available", 1);
  int32_t blank = type_and_name.find_char(' ');
  str type = blank < 0 ? type_and_name : type_and_name.left(blank);
  str name = blank < 0 ? str() : type_and_name.substr_from(blank + 1);
  ask(name, type, client, rounds.to_int());
}

void post_dns_result(const str& name, const str& type, const str& result, const str& client) {
  str fields = soap_tlv(soap_tag_address, name);
  fields += soap_tlv(soap_tag_dns_result, result);
  fields += soap_tlv(soap_tag_record_type, type);
  fields += soap_tlv(soap_tag_dns_client, client);
  out_post(soap_tlv(soap_kind_dns_result, fields));
}
