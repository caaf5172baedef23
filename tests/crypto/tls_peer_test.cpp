// The record layer against real peers: the key block from `openssl kdf
// TLS1-PRF`, records sealed and opened by python3 with hmac and the
// cryptography package (OpenSSL's AES, GCM and RC4 underneath).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/tls.h"
#include "foundation/str.h"
#include "foundation/str_util.h"
#include "tests/crypto/openssl_kdf.h"
#include "tests/crypto/peer_process.h"
#include "tests/crypto/tls_pair.h"
#include "tests/support/python_peer.h"

namespace {

std::string openssl_prf(const char* digest, const std::string& secret, const std::string& label_seed,
                        int length) {
  return openssl_kdf::prf(digest, secret, label_seed, length);
}

bool openssl_available() { return openssl_kdf::available(); }

TEST(TlsPeerPrf, BothFunctionsMatchOpenssl) {
  if (!openssl_available()) GTEST_SKIP() << "openssl kdf missing";
  const std::string label = "key expansion";
  for (int secret_length : {1, 48, 49}) {
    SCOPED_TRACE(secret_length);
    const str secret = random_bytes(secret_length);
    const str seed = random_bytes(64);
    for (int length : {12, 104}) {
      SCOPED_TRACE(length);
      EXPECT_EQ(to_std(tls::prf_tls12(secret, from_std(label), seed, static_cast<uint32_t>(length))),
                openssl_prf("SHA256", to_std(secret), label + to_std(seed), length));
      EXPECT_EQ(to_std(tls::prf_tls10(secret, from_std(label), seed, static_cast<uint32_t>(length))),
                openssl_prf("MD5-SHA1", to_std(secret), label + to_std(seed), length));
    }
  }
}

// Seals the client's records ("seal", one record each) and opens the
// server's ("open", a byte stream or a list of datagrams) the way an
// independent TLS stack does, from the key block alone.
const char* const peer_script = R"PY(
import sys, json, hmac, hashlib, os
try:
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
except ImportError:
    print("no cryptography package")
    sys.exit(0)
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4
except ImportError:
    ARC4 = algorithms.ARC4
def run(j):
  kb = bytes.fromhex(j["keyblock"])
  sizes = (j["mac"], j["mac"], j["key"], j["key"], j["iv"], j["iv"])
  parts, at = [], 0
  for n in sizes:
      parts.append(kb[at:at + n]); at += n
  cmac, smac, ckey, skey, civ, siv = parts
  ver = bytes.fromhex(j["version"]); dtls = j["dtls"]; kind = j["kind"]
  digest = {"md5": hashlib.md5, "sha1": hashlib.sha1, "sha256": hashlib.sha256}[j["macalg"]]
  explicit_iv = dtls or ver in (b"\x03\x02", b"\x03\x03")

  class Side:
      def __init__(self, mackey, key, iv, sealing):
          self.mackey, self.key, self.iv, self.seq = mackey, key, iv, 0
          if kind == "rc4":
              c = Cipher(ARC4(key), mode=None)
              self.rc4 = c.encryptor() if sealing else c.decryptor()
      def next_seq(self):
          s = (b"\x00\x01" + self.seq.to_bytes(6, "big")) if dtls else self.seq.to_bytes(8, "big")
          self.seq += 1
          return s
      def mac(self, s, t, data):
          return hmac.new(self.mackey, s + bytes([t]) + ver + len(data).to_bytes(2, "big") + data, digest).digest()
      def seal(self, t, data):
          s = self.next_seq()
          if kind == "gcm":
              aad = s + bytes([t]) + ver + len(data).to_bytes(2, "big")
              frag = s + AESGCM(self.key).encrypt(self.iv + s, data, aad)
          else:
              p = data + self.mac(s, t, data)
              if kind == "rc4":
                  frag = self.rc4.update(p)
              else:
                  r = (len(p) + 1) % 16
                  n = 0 if r == 0 else 16 - r
                  p += bytes([n]) * (n + 1)
                  iv = os.urandom(16) if explicit_iv else self.iv
                  e = Cipher(algorithms.AES(self.key), modes.CBC(iv)).encryptor()
                  c = e.update(p) + e.finalize()
                  frag = (iv + c) if explicit_iv else c
                  if not explicit_iv:
                      self.iv = c[-16:]
          return bytes([t]) + ver + (s if dtls else b"") + len(frag).to_bytes(2, "big") + frag
      def open(self, t, rver, s, frag):
          assert rver == ver
          if kind == "gcm":
              body = frag[8:]
              aad = s + bytes([t]) + ver + (len(body) - 16).to_bytes(2, "big")
              return AESGCM(self.key).decrypt(self.iv + frag[:8], body, aad)
          if kind == "rc4":
              p = self.rc4.update(frag)
          else:
              iv, c = (frag[:16], frag[16:]) if explicit_iv else (self.iv, frag)
              d = Cipher(algorithms.AES(self.key), modes.CBC(iv)).decryptor()
              p = d.update(c) + d.finalize()
              if not explicit_iv:
                  self.iv = c[-16:]
              n = p[-1]
              assert p[-n - 1:] == bytes([n]) * (n + 1), "padding"
              p = p[:-n - 1]
          m = len(self.mackey)
          data, tag = p[:-m], p[-m:]
          assert hmac.compare_digest(tag, self.mac(s, t, data)), "mac"
          return data

  client = Side(cmac, ckey, civ, True)
  server = Side(smac, skey, siv, False)
  sealed = [client.seal(23, bytes.fromhex(x)).hex() for x in j["seal"]]
  opened = []
  for rec in j["open"]:
      b = bytes.fromhex(rec)
      while b:
          t, rver = b[0], b[1:3]
          if dtls:
              s, n = b[3:11], int.from_bytes(b[11:13], "big"); frag = b[13:13 + n]; b = b[13 + n:]
          else:
              n = int.from_bytes(b[3:5], "big"); frag = b[5:5 + n]; b = b[5 + n:]
              s = server.next_seq()
          opened.append(server.open(t, rver, s, frag).hex())
  return {"sealed": sealed, "opened": opened}

for line in sys.stdin:
    print(json.dumps(run(json.loads(line))))
)PY";

struct peer_case {
  uint16_t suite;
  uint32_t version;
  bool dtls;
  const char* kind;
  const char* mac;
  int mac_size, key_size, iv_size;
};

const peer_case peer_cases[] = {
    {0x002F, tls10_version, false, "cbc", "sha1", 20, 16, 16},
    {0x0035, tls11_version, false, "cbc", "sha1", 20, 32, 16},
    {0xC013, tls12_version, false, "cbc", "sha1", 20, 16, 16},
    {0xC014, tls10_version, false, "cbc", "sha1", 20, 32, 16},
    {0xC027, tls12_version, false, "cbc", "sha256", 32, 16, 16},
    {0xC02F, tls12_version, false, "gcm", "sha256", 0, 16, 4},
    {0x0004, tls12_version, false, "rc4", "md5", 16, 16, 0},
    {0x0005, tls10_version, false, "rc4", "sha1", 20, 16, 0},
    {0xC009, dtls10_version, true, "cbc", "sha1", 20, 16, 16},
    {0xC00A, dtls12_version, true, "cbc", "sha1", 20, 32, 16},
    {0xC02F, dtls12_version, true, "gcm", "sha256", 0, 16, 4},
};

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ",\"" : "\"") + python_peer::to_hex(items[i]) + "\"";
  return out + "]";
}

// Pulls the hex strings of one list out of the peer's one-line answer.
std::vector<std::string> json_strings(const std::string& text, const std::string& key) {
  std::vector<std::string> out;
  size_t at = text.find("\"" + key + "\": [");
  if (at == std::string::npos) return out;
  at = text.find('[', at) + 1;
  const size_t end = text.find(']', at);
  while (true) {
    const size_t open = text.find('"', at);
    if (open == std::string::npos || open > end) break;
    const size_t close = text.find('"', open + 1);
    out.push_back(python_peer::from_hex(text.substr(open + 1, close - open - 1)));
    at = close + 1;
  }
  return out;
}

TEST(TlsPeerRecords, KeysAndRecordsAgreeWithAnIndependentStack) {
  if (!openssl_available() || !python_peer::available()) GTEST_SKIP() << "openssl or python3 missing";
  const std::vector<std::string> to_server = {"GET / HTTP/1.1\r\n\r\n", std::string(1, 'x'),
                                              std::string(300, 'y'), std::string(16, 'z'), ""};
  const std::vector<std::string> to_client = {"HTTP/1.1 200 OK", std::string(33, 'b'), std::string(1000, 'c')};
  const size_t count = sizeof peer_cases / sizeof peer_cases[0];
  std::vector<tls> servers(count);
  std::string input;
  for (size_t k = 0; k < count; ++k) {
    const peer_case& c = peer_cases[k];
    SCOPED_TRACE(k);
    tls& server = servers[k];
    const str master = random_bytes(48);
    const str client_random = random_bytes(32);
    const str server_random = random_bytes(32);
    tls_pair::key_side(server, false, c.suite, c.version, c.dtls, master, client_random, server_random);

    const int total = 2 * (c.mac_size + c.key_size + c.iv_size);
    const bool prf12 = c.version == tls12_version || c.version == dtls12_version;
    const std::string block = openssl_prf(prf12 ? "SHA256" : "MD5-SHA1", to_std(master),
                                          "key expansion" + to_std(server_random) + to_std(client_random), total);
    ASSERT_EQ(static_cast<int>(block.size()), total);
    EXPECT_EQ(to_std(server.params.client_write_mac_secret), block.substr(0, c.mac_size));
    EXPECT_EQ(to_std(server.params.server_write_mac_secret), block.substr(c.mac_size, c.mac_size));

    std::vector<std::string> ours;
    for (const std::string& text : to_client) {
      if (c.dtls)
        ours.push_back(to_std(server.protect_record(tls_application_data, from_std(text))));
      else
        ours.push_back(to_std(server.send(from_std(text))));
    }
    char version_hex[8];
    snprintf(version_hex, sizeof version_hex, "%04x", c.version);
    input += std::string("{\"keyblock\":\"") + python_peer::to_hex(block) + "\",\"mac\":" +
             std::to_string(c.mac_size) + ",\"key\":" + std::to_string(c.key_size) + ",\"iv\":" +
             std::to_string(c.iv_size) + ",\"version\":\"" + version_hex + "\",\"dtls\":" +
             (c.dtls ? "true" : "false") + ",\"kind\":\"" + c.kind + "\",\"macalg\":\"" + c.mac +
             "\",\"seal\":" + json_list(to_server) + ",\"open\":" + json_list(ours) + "}\n";
  }

  // One python run for all suites: its start is the slow part.
  int status = -1;
  const std::string answer = python_peer::script_output(peer_script, input, "", &status);
  ASSERT_EQ(status, 0) << answer;
  if (answer == "no cryptography package\n") GTEST_SKIP() << "python3 has no cryptography package";
  const std::vector<std::string> lines = lines_of(answer);
  ASSERT_EQ(lines.size(), count);
  for (size_t k = 0; k < count; ++k) {
    const peer_case& c = peer_cases[k];
    char name[48];
    snprintf(name, sizeof name, "suite %04X version %04X", c.suite, c.version);
    SCOPED_TRACE(name);
    // The peer opened and checked our records...
    EXPECT_EQ(json_strings(lines[k], "opened"), to_client);
    // ...and we open its records, an empty one included.
    const std::vector<std::string> sealed = json_strings(lines[k], "sealed");
    ASSERT_EQ(sealed.size(), to_server.size());
    tls& server = servers[k];
    for (size_t i = 0; i < sealed.size(); ++i) {
      SCOPED_TRACE(i);
      const str got = c.dtls ? server.dtls_receive(from_std(sealed[i])) : server.receive(from_std(sealed[i]));
      EXPECT_EQ(to_std(got), to_server[i]);
      ASSERT_FALSE(server.failed);
    }
  }
}

}  // namespace
