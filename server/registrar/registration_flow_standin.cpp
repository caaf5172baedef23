#include "server/registrar/registration_flow_standin.h"

std::map<str, registration_flow> registration_flows;

const registration_flow* find_registration_flow(const str& flow_label) {
  auto found = registration_flows.find(flow_label);
  return found == registration_flows.end() ? nullptr : &found->second;
}
