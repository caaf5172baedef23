#include "integrations/crm_standin.h"

void (*crm_call_record_observer)(const crm_session& session, const crm_call_record& record) = nullptr;

std::shared_ptr<crm_session> crm_find_session(const str&) { return {}; }

void crm_log_call_record(const std::shared_ptr<crm_session>& session, const str& domain, const str& account,
                         const str& number, const str& text, const str& direction, const str& duration,
                         const str& cmc, bool flag, const str& username, const str& password, const str& address,
                         const str& type) {
  if (!crm_call_record_observer || !session) return;
  crm_call_record_observer(*session, {domain, account, number, text, direction, duration, cmc, flag, username,
                                      password, address, type});
}
