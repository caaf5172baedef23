// Sizes and constant tables of the G.729 Annex A codec. The tables are
// read-only data in the Q formats noted beside them in g729a_tables.cpp.
#pragma once

#include <cstdint>

namespace g729a {

using Word16 = int16_t;
using Word32 = int32_t;

constexpr int L_TOTAL = 240;     // samples of the speech buffer
constexpr int L_WINDOW = 240;    // LP analysis window
constexpr int L_NEXT = 40;       // look-ahead
constexpr int L_FRAME = 80;      // samples per frame
constexpr int L_SUBFR = 40;      // samples per subframe
constexpr int M = 10;            // LP order
constexpr int MP1 = M + 1;
constexpr int PIT_MIN = 20;
constexpr int PIT_MAX = 143;
constexpr int L_INTERPOL = 11;   // interpolation filter length + 1
constexpr int PRM_SIZE = 11;     // parameters per frame
constexpr int UP_SAMP = 3;
constexpr int L_INTER10 = 10;
constexpr int FIR_SIZE_SYN = UP_SAMP * L_INTER10 + 1;
constexpr int GRID_POINTS = 50;
constexpr int NC0_B = 7;
constexpr int NC0 = 1 << NC0_B;
constexpr int NC1_B = 5;
constexpr int NC1 = 1 << NC1_B;
constexpr int NC = M / 2;
constexpr int MA_NP = 4;
constexpr int MODE = 2;
constexpr int NCODE1_B = 3;
constexpr int NCODE1 = 1 << NCODE1_B;
constexpr int NCODE2_B = 4;
constexpr int NCODE2 = 1 << NCODE2_B;
constexpr int NCAN1 = 4;
constexpr int NCAN2 = 8;
constexpr int L_H = 22;          // impulse response length of the tilt filter

extern const Word16 hamwindow[L_WINDOW];
extern const Word16 lag_h[M];
extern const Word16 lag_l[M];
extern const Word16 table2[64];
extern const Word16 slope_cos[64];
extern const Word16 slope_acos[64];
extern const Word16 lspcb1[NC0][M];
extern const Word16 lspcb2[NC1][M];
extern const Word16 fg[2][MA_NP][M];
extern const Word16 fg_sum[2][M];
extern const Word16 fg_sum_inv[2][M];
extern const Word16 grid[GRID_POINTS + 1];
extern const Word16 freq_prev_reset[M];
extern const Word16 inter_3l[FIR_SIZE_SYN];
extern const Word16 pred[4];
extern const Word16 gbk1[NCODE1][2];
extern const Word16 gbk2[NCODE2][2];
extern const Word16 map1[NCODE1];
extern const Word16 map2[NCODE2];
extern const Word16 imap1[NCODE1];
extern const Word16 imap2[NCODE2];
extern const Word16 coef[2][2];
extern const Word32 L_coef[2][2];
extern const Word16 thr1[NCODE1 - NCAN1];
extern const Word16 thr2[NCODE2 - NCAN2];
extern const Word16 b100[3];
extern const Word16 a100[3];
extern const Word16 b140[3];
extern const Word16 a140[3];
extern const Word16 bitsno[PRM_SIZE];
extern const Word16 tabpow[33];
extern const Word16 tablog[33];
extern const Word16 tabsqr[49];
extern const Word16 tab_zone[PIT_MAX + L_INTERPOL - 1];

}  // namespace g729a
