// SIP messages that the agreement test and the parse benchmark share: the
// everyday INVITE, REGISTER and 200, and well-formed torture messages of
// RFC 4475 and RFC 5118 that a tolerant parser must read like any other.
#pragma once

#include <string>
#include <vector>

namespace sip_samples {

struct sample {
  const char* name;
  std::string text;
};

inline const std::string& invite() {
  static const std::string m =
      "INVITE sip:bob@biloxi.example.com SIP/2.0\r\n"
      "Via: SIP/2.0/UDP pc33.atlanta.example.com:5060;branch=z9hG4bK776asdhds;rport\r\n"
      "Via: SIP/2.0/TCP proxy.example.net;branch=z9hG4bK-proxy-1;received=192.0.2.7\r\n"
      "Max-Forwards: 70\r\n"
      "To: Bob <sip:bob@biloxi.example.com>\r\n"
      "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
      "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
      "CSeq: 314159 INVITE\r\n"
      "Contact: <sip:alice@pc33.atlanta.example.com;transport=udp>\r\n"
      "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY, MESSAGE, SUBSCRIBE, INFO\r\n"
      "Supported: replaces, timer, 100rel\r\n"
      "User-Agent: Desk Phone 5.2.1\r\n"
      "Content-Type: application/sdp\r\n"
      "Content-Length: 222\r\n"
      "\r\n"
      "v=0\r\n"
      "o=alice 2890844526 2890844526 IN IP4 pc33.atlanta.example.com\r\n"
      "s=-\r\n"
      "c=IN IP4 192.0.2.101\r\n"
      "t=0 0\r\n"
      "m=audio 49172 RTP/AVP 0 8 101\r\n"
      "a=rtpmap:0 PCMU/8000\r\n"
      "a=rtpmap:8 PCMA/8000\r\n"
      "a=rtpmap:101 telephone-event/8000\r\n"
      "a=fmtp:101 0-15\r\n"
      "a=sendrecv\r\n";
  return m;
}

inline const std::string& register_request() {
  static const std::string m =
      "REGISTER sip:registrar.biloxi.example.com SIP/2.0\r\n"
      "Via: SIP/2.0/UDP bobspc.biloxi.example.com:5060;branch=z9hG4bKnashds7\r\n"
      "Max-Forwards: 70\r\n"
      "To: Bob <sip:bob@biloxi.example.com>\r\n"
      "From: Bob <sip:bob@biloxi.example.com>;tag=456248\r\n"
      "Call-ID: 843817637684230@998sdasdh09\r\n"
      "CSeq: 1826 REGISTER\r\n"
      "Contact: <sip:bob@192.0.2.4>;expires=3600\r\n"
      "Authorization: Digest username=\"bob\", realm=\"biloxi.example.com\", "
      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"sip:biloxi.example.com\", "
      "response=\"245f23415f11432b3434341c022\"\r\n"
      "Expires: 7200\r\n"
      "Content-Length: 0\r\n"
      "\r\n";
  return m;
}

inline const std::string& ok_response() {
  static const std::string m =
      "SIP/2.0 200 OK\r\n"
      "Via: SIP/2.0/UDP server10.biloxi.example.com;branch=z9hG4bK4b43c2ff8.1;received=192.0.2.3\r\n"
      "Via: SIP/2.0/UDP bigbox3.site3.atlanta.example.com;branch=z9hG4bK77ef4c2312983.1;"
      "received=192.0.2.2\r\n"
      "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bK776asdhds;received=192.0.2.1\r\n"
      "To: Bob <sip:bob@biloxi.example.com>;tag=a6c85cf\r\n"
      "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
      "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
      "CSeq: 314159 INVITE\r\n"
      "Contact: <sip:bob@192.0.2.4>\r\n"
      "Content-Length: 0\r\n"
      "\r\n";
  return m;
}

// Messages both parsers must agree on.
inline std::vector<sample> agreement_samples() {
  return {
      {"invite", invite()},
      {"register", register_request()},
      {"200", ok_response()},
      {"compact forms",
       "OPTIONS sip:user@example.com SIP/2.0\r\n"
       "v: SIP/2.0/UDP host1.example.com;branch=z9hG4bK-c1, SIP/2.0/TCP host2.example.com;branch=z9hG4bK-c2\r\n"
       "f: <sip:caller@example.com>;tag=c1\r\n"
       "t: <sip:user@example.com>\r\n"
       "i: compact-1@host1\r\n"
       "CSeq: 7 OPTIONS\r\n"
       "l: 0\r\n\r\n"},
      // RFC 4475 3.1.1.1 (wsinv), shortened: folding, odd whitespace, unusual spacing.
      {"whitespace",
       "INVITE sip:vivekg@chair-dnrc.example.com;unknownparam SIP/2.0\r\n"
       "TO :\r\n sip:vivekg@chair-dnrc.example.com ;   tag    = 1918181833n\r\n"
       "from   : \"J Rosenberg \\\\\\\"\"       <sip:jdrosen@example.com>\r\n  ;\r\n  tag = 98asjd8\r\n"
       "MaX-fOrWaRdS: 0068\r\n"
       "Call-ID: wsinv.ndaksdj@192.0.2.1\r\n"
       "Content-Length   : 0\r\n"
       "cseq: 0009\r\n  INVITE\r\n"
       "Via  : SIP  /   2.0\r\n /UDP\r\n    192.0.2.2;branch=390skdjuw\r\n"
       "s :\r\n"
       "NewFangledHeader:   newfangled value\r\n continued newfangled value\r\n"
       "v:  SIP  / 2.0  / TCP     spindle.example.com   ;\r\n  branch  =   z9hG4bK9ikj8  ,\r\n"
       " SIP  /    2.0   / UDP  192.168.255.111   ; branch=\r\n z9hG4bK30239\r\n"
       "m:\"Quoted string \\\"\\\"\" <sip:jdrosen@example.com> ; newparam =\r\n      newvalue ;\r\n"
       "  secondparam ; q = 0.33\r\n\r\n"},
      // RFC 4475 3.1.1.4 (escnull).
      {"escaped null",
       "REGISTER sip:example.com SIP/2.0\r\n"
       "To: sip:null-%00-null@example.com\r\n"
       "From: sip:null-%00-null@example.com;tag=839923423\r\n"
       "Max-Forwards: 70\r\n"
       "Call-ID: escnull.39203ndfvkjdasfkq3w4otrq0adsfdfnavd\r\n"
       "CSeq: 14398234 REGISTER\r\n"
       "Via: SIP/2.0/UDP host5.example.com;branch=z9hG4bKkdjuw\r\n"
       "Contact: <sip:%00@host5.example.com>\r\n"
       "L:0\r\n\r\n"},
      // RFC 5118 4.1 (ipv6-good).
      {"ipv6",
       "REGISTER sip:[2001:db8::10] SIP/2.0\r\n"
       "To: sip:user@example.com\r\n"
       "From: sip:user@example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [2001:db8::9:1];branch=z9hG4bKas3-111\r\n"
       "Call-ID: SSG9559905523997077@hlau_4100\r\n"
       "Max-Forwards: 70\r\n"
       "Contact: \"Caller\" <sip:caller@[2001:db8::1]>\r\n"
       "CSeq: 98176 REGISTER\r\n"
       "Content-Length: 0\r\n\r\n"},
      // RFC 5118 4.5 (ipv6 in Via received parameter).
      {"ipv6 received",
       "BYE sip:[2001:db8::10] SIP/2.0\r\n"
       "To: sip:user@example.com;tag=bd76ya\r\n"
       "From: sip:user@example.com;tag=81x2\r\n"
       "Via: SIP/2.0/UDP [2001:db8::9:1];received=[2001:db8::9:255];branch=z9hG4bKas3-111\r\n"
       "Call-ID: SSG9559905523997077@hlau_4100\r\n"
       "Max-Forwards: 70\r\n"
       "CSeq: 321 BYE\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"message with body",
       "MESSAGE sip:user2@domain.com SIP/2.0\r\n"
       "Via: SIP/2.0/TCP user1pc.domain.com;branch=z9hG4bK776sgdkse\r\n"
       "Max-Forwards: 70\r\n"
       "From: sip:user1@domain.com;tag=49583\r\n"
       "To: sip:user2@domain.com\r\n"
       "Call-ID: asd88asd77a@1.2.3.4\r\n"
       "CSeq: 1 MESSAGE\r\n"
       "Content-Type: text/plain\r\n"
       "Content-Length: 18\r\n\r\n"
       "Watson, come here."},
  };
}

}  // namespace sip_samples
