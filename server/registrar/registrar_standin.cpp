#include "server/registrar/registrar_standin.h"

void (*handle_register_request_observer)(reg_instance& record, const sip_message& request) = nullptr;
void (*register_response_observer)(reg_instance& record, uint32_t cseq, int32_t code,
                                   const str& reason, int32_t expires) = nullptr;

void handle_register_request(reg_instance& record, const sip_message& request) {
  if (handle_register_request_observer) handle_register_request_observer(record, request);
}

void register_response(reg_instance& record, uint32_t cseq, int32_t code, const str& reason,
                       int32_t expires) {
  if (register_response_observer) register_response_observer(record, cseq, code, reason, expires);
}
