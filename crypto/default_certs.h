// The built-in default certificates: the RSA server certificate presented
// when no domain certificate matches, the P-256 certificate of every DTLS
// connection, and the intermediate CA that completes server chains.
//
// No key ships with the program: at its first start the system makes an
// RSA 2048 and a P-256 key pair with self-signed certificates for
// "localhost" and keeps each pair, certificate and private key, in one file
// of the working directory readable by the owner only; later starts read
// the files back. A file that cannot be read as a matching pair is moved
// aside and replaced by a new pair. The intermediate CA is optional: the
// installation may place it as PEM in its own file.
//
// Runs once on the main thread during start-up, before the threads start;
// fills the certificate store's built-in entries and CA store (cert_store.h).
#pragma once

// File names, relative to the working directory.
extern const char* const default_rsa_certificate_file;  // "default-rsa.pem"
extern const char* const default_ec_certificate_file;   // "default-ec.pem"
extern const char* const intermediate_ca_file;          // "intermediate-ca.pem"

void load_default_certificates();
