#include "web/rest_sip_standin.h"

void (*rest_sip_answer_observer)(int32_t connection, const str& fields) = nullptr;

void rest_sip_answer(int32_t domain, int32_t connection, const str& fields, const str& media_port) {
  (void)domain;
  (void)media_port;
  if (rest_sip_answer_observer) rest_sip_answer_observer(connection, fields);
}
