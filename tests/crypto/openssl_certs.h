// Certificates and keys made by the openssl command for the DER, X.509,
// PEM, private-key and certificate-store tests: an RSA root CA, an
// intermediate CA and a leaf under it (two common names, DNS, wildcard and
// IP subject alternative names, valid into the 2100s), a self-signed P-256
// certificate with its key in PKCS#8 and SEC 1 form, and a version-1
// certificate. They are made once per test run and shared by its test
// processes (tests/support/shared_fixture.h). Tests skip when openssl is not
// on PATH.
#pragma once

#include <stdlib.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "foundation/str.h"
#include "tests/crypto/peer_process.h"
#include "tests/support/shared_fixture.h"
#include "tests/support/test_util.h"

namespace openssl_certs {

struct files {
  bool ok = false;
  std::string dir;
  // Reads a file of the directory.
  std::string read(const std::string& name) const { return file_text(dir + "/" + name); }
  // Runs a shell command in the directory; its standard output.
  std::string run(const std::string& command, int* status = nullptr) const {
    return peer_process::run("cd '" + dir + "' && " + command, status);
  }
  // A certificate's fields as `openssl x509` prints them: "subject",
  // "issuer", "serial", "notBefore", "notAfter" (ISO 8601 dates), "san",
  // "sha256", "modulus".
  std::map<std::string, std::string> x509_fields(const std::string& pem_file) const {
    std::map<std::string, std::string> out;
    const std::string text =
        run("openssl x509 -in " + pem_file +
            " -noout -nameopt RFC2253 -subject -issuer -serial -dates -dateopt iso_8601"
            " -ext subjectAltName -fingerprint -sha256 -modulus 2>/dev/null");
    size_t start = 0;
    bool san_next = false;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (san_next) {
        out["san"] = line.substr(line.find_first_not_of(' '));
        san_next = false;
        continue;
      }
      if (line.find("Subject Alternative Name") != std::string::npos) {
        san_next = true;
        continue;
      }
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string name = line.substr(0, eq);
      if (name == "sha256 Fingerprint") name = "sha256";
      if (name == "Modulus") name = "modulus";
      out[name] = line.substr(eq + 1);
    }
    return out;
  }
  // The DER of a PEM certificate file.
  std::string der_of(const std::string& pem_file) const {
    return run("openssl x509 -in " + pem_file + " -outform DER");
  }
};

// Days from now to a moment safely inside 1 January 2100 (UTC), so that a
// certificate made with that many days expires in 2100.
inline long days_to_2100() {
  const long target = 4102444800L + 6 * 3600;  // 2100-01-01 06:00 UTC
  return (target - static_cast<long>(time(nullptr))) / 86400 + 1;
}

// Makes the files in dir; false (after a line on standard error) when
// openssl failed.
inline bool make(const std::string& dir) {
  files f;
  f.dir = dir;
  write_file_text(f.dir + "/ca.ext", "basicConstraints=critical,CA:TRUE\n");
  write_file_text(
      f.dir + "/leaf.ext",
      "subjectAltName=DNS:www.example.com,DNS:*.example.com,IP:192.0.2.7,IP:2001:db8::1,"
      "email:admin@example.com\n");
  const std::string days_2100 = std::to_string(days_to_2100());
  const char* q = " 2>/dev/null";
  const std::vector<std::string> commands = {
      // RSA root, intermediate and leaf.
      std::string("openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem"
                  " -subj '/CN=Test Root CA/OU=Roots' -days 3650 -set_serial 1"
                  " -addext basicConstraints=critical,CA:TRUE") + q,
      std::string("openssl req -newkey rsa:2048 -nodes -keyout inter.key -out inter.csr"
                  " -subj '/O=Test/CN=Test Intermediate'") + q,
      std::string("openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -set_serial 2"
                  " -days 3650 -extfile ca.ext -out inter.pem") + q,
      std::string("openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr"
                  " -subj '/CN=www.example.com/CN=second.example.com/OU=Web'") + q,
      "openssl x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key"
      " -set_serial 0x8badf00d0123456789 -days " + days_2100 + " -extfile leaf.ext -out leaf.pem" + q,
      std::string("openssl rsa -in leaf.key -traditional -out leaf_pkcs1.key") + q,
      // P-256, self-signed, key in PKCS#8 (as made) and SEC 1 form.
      std::string("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                  " -keyout ec.key -out ec.pem -subj '/OU=Media/CN=dtls.example.net'"
                  " -addext subjectAltName=DNS:dtls.example.net,IP:10.0.0.1 -days 30") + q,
      std::string("openssl ec -in ec.key -out ec_sec1.key") + q,
      // A second P-256 key that belongs to no certificate.
      std::string("openssl ecparam -name prime256v1 -genkey -out other_ec.key") + q,
      // A version-1 certificate: no version field, no extensions.
      std::string("openssl req -new -key leaf.key -out v1.csr -subj '/CN=v1.example.org'") + q,
      std::string("openssl x509 -req -in v1.csr -signkey leaf.key -days 10 -set_serial 7"
                  " -out v1.pem") + q,
  };
  for (const std::string& command : commands) {
    int status = 0;
    f.run(command, &status);
    if (status != 0) {
      fprintf(stderr, "openssl failed: %s\n", command.c_str());
      return false;
    }
  }
  return true;
}

inline const files& get() {
  static files made = [] {
    files f;
    if (!peer_process::on_path("openssl")) return f;
    f.dir = shared_fixture("x509_certs", make);
    f.ok = !f.dir.empty();
    return f;
  }();
  return made;
}

}  // namespace openssl_certs
