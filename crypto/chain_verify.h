// Certificate chain verification: whether the chain a TLS peer presents ends
// in a certificate trusted under a purpose ("server" or "client", the kind
// under which the trusted CAs are filed in the certificate store), taking
// intermediates that servers leave out from the CA store; the search for the
// root of a store entry's chain and the self-signature test of phone
// provisioning.
//
// Signatures accepted: RSA PKCS#1 v1.5 with SHA-1, SHA-256, SHA-384 or
// SHA-512, and ECDSA P-256 with SHA-256. Every issuer must be allowed to sign
// certificates (basicConstraints cA, and keyCertSign when keyUsage is there);
// only a trusted version-1 root, which cannot say so, and a certificate
// trusted as itself are taken as they are.
//
// No state of its own; the chain vector belongs to the caller. The functions
// read the certificate store and the CA store and use the RSA recovery
// cache, so they run on the control side with ctrl_run_mutex held, or at
// start-up before the threads run.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// 0 when the certificate at index and every issuer above it check out up to
// a store entry filed under the purpose; -1 otherwise. now is ms since 1970;
// a clock before 22 May 2018 counts as not set and validity periods are then
// not checked. The chain may grow by certificates from the CA store. Callers
// start with index 0 and depth 0.
int32_t verify_certificate_chain(const str& purpose, uint64_t now, std::vector<str>& chain,
                                 int32_t index, int32_t depth);

// The name (dn_common_names) of the trust anchor in which a store entry's
// chain ends; root gets its DER, or stays unchanged when nothing is found.
str certificate_chain_root(const std::vector<str>& chain, str& root);
// The recursive worker of certificate_chain_root.
str find_chain_root(std::vector<str>& chain, int32_t index, int32_t depth, str& root);

// Whether the certificate's signature verifies with its own public key.
bool is_self_signed(const str& der);
