#include "server/standin_observer_standin.h"

void (*standin_observer)(const char* name, const std::vector<str>& arguments) = nullptr;

void standin_report(const char* name, const std::vector<str>& arguments) {
  if (standin_observer) standin_observer(name, arguments);
}
