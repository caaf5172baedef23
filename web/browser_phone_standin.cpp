#include "web/browser_phone_standin.h"

void (*browser_phone_observer)(bool response, const str& text, const str& local_address) = nullptr;

void browser_phone_request(http_request& connection, const str& text, const str& local_address,
                           const str& media_port) {
  (void)connection;
  (void)media_port;
  if (browser_phone_observer) browser_phone_observer(false, text, local_address);
}

void browser_phone_response(http_request& connection, const str& text, const str& local_address,
                            const str& media_port) {
  (void)connection;
  (void)media_port;
  if (browser_phone_observer) browser_phone_observer(true, text, local_address);
}
