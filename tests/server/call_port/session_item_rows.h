// The session report items of a leg's set-up and end: one table read both
// by the item writers' own test and by the leg's members that apply them.
#pragma once

#include <cstdint>

struct session_item_row {
  const char* name;
  bool incoming;
  const char* progress;
  int32_t pdd;
  int32_t fails;
  const char* end;
  int32_t sdd;
  const char* sdr;
  const char* setup;
  const char* term;
};

inline const session_item_row session_item_rows[] = {
    {"rang on a trunk", false, "RG", 2350, 3, "bye", -1, "OR", "SVA=RG SRD=2350 SFC=3", "SDC=OK SDR=OR"},
    {"never rang", false, "NR", -1, -1, "timeout", -1, "", "SVA=NR", "SDC=OK"},
    {"incoming", true, "RG", 100, 1, "bye", -1, "AN", "", "SDC=OK SDR=AN"},
    {"media time-out", false, "", -1, -1, "oneway", 40, "OR", "", "SDC=AM SDD=40 SDR=OR"},
    {"no media", false, "", -1, -1, "nomedia", 0, "", "", "SDC=NM SDD=0"},
    {"maximum duration", false, "", -1, -1, "duration", -1, "OR", "", "SDC=CO SDR=OR"},
    {"peer's bye", false, "RG", 0, 0, "bye", -1, "AN", "SVA=RG SRD=0 SFC=0", "SDC=OK SDR=AN"},
};
