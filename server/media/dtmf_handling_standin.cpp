// Stand-in of the media port's DTMF handling: the calls are only reported.
#include "server/call_port/call_port.h"
#include "server/standin_observer_standin.h"

void call_port::handle_dtmf(int32_t event) {
  standin_report("call_port::handle_dtmf", {str::str_int(port_index), str::str_int(event)});
}

void call_port::forward_dtmf_info(int32_t event) {
  standin_report("call_port::forward_dtmf_info", {str::str_int(port_index), str::str_int(event)});
}

void call_port::forward_aoc_info(const str& body) {
  standin_report("call_port::forward_aoc_info", {str::str_int(port_index), body});
}

void call_port::forward_text_info(const str& body) {
  standin_report("call_port::forward_text_info", {str::str_int(port_index), body});
}
