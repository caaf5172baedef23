#include "bus/soap_tags.h"

#include <bitset>

const soap_kind_row soap_kind_catalogue[] = {
    {0, soap_down, "a SIP packet of a leg for the leg's packet capture"},
    {2, soap_down, "drop a file from the server's audio-file cache"},
    {4, soap_down, "mute or unmute a leg"},
    {5, soap_down, "change a leg's recording file name"},
    {6, soap_down, "change a leg's RTP destination"},
    {7, soap_down, "clear a leg's RTP destinations"},
    {8, soap_down, "play an announcement into a conference"},
    {9, soap_down, "mute or unmute a conference"},
    {10, soap_down, "connect the media of two legs"},
    {11, soap_down, "delete a call leg"},
    {12, soap_down, "delete a file"},
    {13, soap_down, "delete a trunk"},
    {23, soap_down, "DNS request of a control-side client"},
    {26, soap_down, "DTLS output of a WebRTC leg"},
    {36, soap_down, "copy the IVR state of one leg to another"},
    {37, soap_down, "credential pairs with which a leg answers digest challenges"},
    {38, soap_down, "a SIP packet received by the control side"},
    {39, soap_down, "response to a received REFER"},
    {40, soap_down, "NOTIFY about a REFER"},
    {41, soap_down, "re-register trunks after a time-out"},
    {45, soap_down, "answer to a REGISTER"},
    {46, soap_down, "the list of domains and their names"},
    {48, soap_down, "re-register one trunk"},
    {49, soap_down, "reset all call legs"},
    {51, soap_down, "send advice of charge"},
    {52, soap_down, "send a MESSAGE to registrations"},
    {53, soap_down, "send a NOTIFY to a registration or subscription"},
    {54, soap_down, "send a NOTIFY for talk"},
    {55, soap_down, "user name and password for a held publication"},
    {56, soap_down, "send a REFER"},
    {57, soap_down, "send a re-INVITE"},
    {59, soap_down, "send an INFO"},
    {60, soap_down, "one system setting"},
    {61, soap_down, "set up a trunk"},
    {62, soap_down, "caller identity of a leg's dialog"},
    {63, soap_down, "codecs of a leg"},
    {64, soap_down, "authentication policy of an incoming call leg"},
    {65, soap_down, "dialog state of a leg"},
    {66, soap_down, "fax-tone detection of a leg"},
    {68, soap_down, "media listener links of a leg"},
    {69, soap_down, "music-on-hold source of a leg"},
    {70, soap_down, "mute a leg's recording"},
    {71, soap_down, "credential pairs of a registration"},
    {72, soap_down, "packet capture of a leg"},
    {73, soap_down, "playback speed of a leg"},
    {74, soap_down, "play a list of prompts"},
    {75, soap_down, "start or stop recording a leg"},
    {76, soap_down, "registration policy of a Call-ID"},
    {77, soap_down, "SIP log filter of a domain"},
    {78, soap_down, "start an outgoing dialog"},
    {79, soap_down, "start fax on a leg (T.38 or audio)"},
    {81, soap_down, "answer to a phone's profile subscription"},
    {84, soap_down, "connection of a call leg"},
    {85, soap_down, "add a fax page"},
    {86, soap_down, "start recording a conference"},
    {87, soap_down, "end recording a conference"},
    {1, soap_up, "e-mail to the administrator"},
    {3, soap_up, "trusted address of a trunk after DNS resolution"},
    {14, soap_up, "client code received in an INFO"},
    {15, soap_up, "DTMF received on a leg"},
    {16, soap_up, "a leg's port was erased (its call is terminated)"},
    {17, soap_up, "end of a leg's play list"},
    {18, soap_up, "a leg hung up"},
    {19, soap_up, "media direction of a leg changed (hold and resume)"},
    {20, soap_up, "recording switched on or off by the far end"},
    {21, soap_up, "a REFER received on a leg"},
    {22, soap_up, "a response received on a leg"},
    {24, soap_up, "a DNS answer for a control-side client"},
    {25, soap_up, "DTLS event of a WebRTC leg"},
    {30, soap_up, "a media file was written"},
    {31, soap_up, "authentication policy request of a new incoming leg"},
    {32, soap_up, "incoming call to route"},
    {33, soap_up, "registration policy request"},
    {34, soap_up, "instant message received"},
    {35, soap_up, "response to a sent MESSAGE"},
    {42, soap_up, "registration ended"},
    {43, soap_up, "a REGISTER or SUBSCRIBE to decide"},
    {44, soap_up, "an unchanged registration refreshed"},
    {47, soap_up, "a rejected certificate"},
    {50, soap_up, "codec of a leg changed"},
    {58, soap_up, "a SIP packet to transmit"},
    {67, soap_up, "keep a TCP or TLS connection open"},
    {80, soap_up, "trunk status changed"},
    {82, soap_up, "phone profile subscription"},
    {83, soap_up, "a leg was allocated for a start-dialog request"},
    {85, soap_up, "fax progress of a leg"},
};

const int soap_kind_catalogue_size =
    static_cast<int>(sizeof soap_kind_catalogue / sizeof soap_kind_catalogue[0]);

namespace {

struct kind_sets {
  std::bitset<256> down;
  std::bitset<256> up;
  kind_sets() {
    for (const soap_kind_row& row : soap_kind_catalogue)
      (row.direction == soap_down ? down : up).set(static_cast<size_t>(row.kind));
  }
};

const kind_sets& sets() {
  static const kind_sets built;
  return built;
}

}  // namespace

bool soap_kind_goes_down(int32_t kind) {
  return kind >= 0 && kind < 256 && sets().down.test(static_cast<size_t>(kind));
}

bool soap_kind_goes_up(int32_t kind) {
  return kind >= 0 && kind < 256 && sets().up.test(static_cast<size_t>(kind));
}
