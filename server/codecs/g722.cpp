#include "server/codecs/g722.h"

#include <cstring>

namespace {

// Even-indexed QMF coefficients h(0), h(2), ... h(22); the filter is
// symmetric, so h(2k+1) is qmf[11 - k].
constexpr int32_t qmf[12] = {3, -11, 12, 32, -210, 951, 3876, -805, 362, -156, 53, -11};

// Lower band: 6-bit quantiser decision levels and codes, 4-bit and 6-bit
// inverse quantiser outputs, log scale-factor adaptation.
constexpr int32_t q6[32] = {0,    35,   72,   110,  150,  190,  233,  276,  323,  370,  422,
                            473,  530,  587,  650,  714,  786,  858,  940,  1023, 1121, 1219,
                            1339, 1458, 1612, 1765, 1980, 2195, 2557, 2919, 0,    0};
constexpr int32_t iln[32] = {0,  63, 62, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
                             18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  0};
constexpr int32_t ilp[32] = {0,  61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47,
                             46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 0};
constexpr int32_t qm4[16] = {0,     -20456, -12896, -8968, -6288, -4240, -2584, -1200,
                             20456, 12896,  8968,   6288,  4240,  2584,  1200,  0};
constexpr int32_t qm6[64] = {
    -136,   -136,   -136,   -136,   -24808, -21904, -19008, -16704, -14984, -13512, -12280, -11192, -10232,
    -9360,  -8576,  -7856,  -7192,  -6576,  -6000,  -5456,  -4944,  -4464,  -4008,  -3576,  -3168,  -2776,
    -2400,  -2032,  -1688,  -1360,  -1040,  -728,   24808,  21904,  19008,  16704,  14984,  13512,  12280,
    11192,  10232,  9360,   8576,   7856,   7192,   6576,   6000,   5456,   4944,   4464,   4008,   3576,
    3168,   2776,   2400,   2032,   1688,   1360,   1040,   728,    432,    136,    -432,   -136};
constexpr int32_t rl42[16] = {0, 7, 6, 5, 4, 3, 2, 1, 7, 6, 5, 4, 3, 2, 1, 0};
constexpr int32_t wl[8] = {-60, -30, 58, 172, 334, 538, 1198, 3042};
constexpr int32_t ilb[32] = {2048, 2093, 2139, 2186, 2233, 2282, 2332, 2383, 2435, 2489, 2543,
                             2599, 2656, 2714, 2774, 2834, 2896, 2960, 3025, 3091, 3158, 3228,
                             3298, 3371, 3444, 3520, 3597, 3676, 3756, 3838, 3922, 4008};
// Upper band: 2-bit quantiser codes, inverse quantiser, log scale-factor adaptation.
constexpr int32_t ihn[3] = {0, 1, 0};
constexpr int32_t ihp[3] = {0, 3, 2};
constexpr int32_t qm2[4] = {-7408, -1616, 7408, 1616};
constexpr int32_t rh2[4] = {2, 1, 2, 1};
constexpr int32_t wh[3] = {0, -214, 798};

inline int32_t saturate(int32_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }
inline int32_t limit14(int32_t v) { return v > 16383 ? 16383 : v < -16384 ? -16384 : v; }

void band_init(g722_band& b, int32_t det) {
  std::memset(&b, 0, sizeof b);
  b.det = det;
}

// Scale factor from the log scale factor; shift 8 for the lower band, 10 for the upper.
inline int32_t scale_factor(int32_t nb, int32_t shift) {
  const int32_t wd1 = (nb >> 6) & 31;
  const int32_t wd2 = shift - (nb >> 11);
  const int32_t wd3 = wd2 < 0 ? ilb[wd1] << -wd2 : ilb[wd1] >> wd2;
  return wd3 << 2;
}

void adapt_lower(g722_band& b, int32_t ril) {
  int32_t nb = ((b.nb * 127) >> 7) + wl[rl42[ril]];
  b.nb = nb < 0 ? 0 : nb > 18432 ? 18432 : nb;
  b.det = scale_factor(b.nb, 8);
}

void adapt_upper(g722_band& b, int32_t ihigh) {
  int32_t nb = ((b.nb * 127) >> 7) + wh[rh2[ihigh]];
  b.nb = nb < 0 ? 0 : nb > 22528 ? 22528 : nb;
  b.det = scale_factor(b.nb, 10);
}

// Reconstruction, pole and zero adaptation and prediction of one band.
void predictor_update(g722_band& s, int32_t d) {
  s.d[0] = d;
  s.r[0] = saturate(s.s + d);
  s.p[0] = saturate(s.sz + d);
  // Second pole coefficient.
  for (int i = 0; i < 3; ++i) s.sg[i] = s.p[i] >> 15;
  int32_t wd1 = saturate(s.a[1] << 2);
  int32_t wd2 = s.sg[0] == s.sg[1] ? -wd1 : wd1;
  if (wd2 > 32767) wd2 = 32767;
  int32_t wd3 = (wd2 >> 7) + (s.sg[0] == s.sg[2] ? 128 : -128);
  wd3 += (s.a[2] * 32512) >> 15;
  s.ap[2] = wd3 > 12288 ? 12288 : wd3 < -12288 ? -12288 : wd3;
  // First pole coefficient, limited by the second.
  wd1 = s.sg[0] == s.sg[1] ? 192 : -192;
  wd2 = (s.a[1] * 32640) >> 15;
  s.ap[1] = saturate(wd1 + wd2);
  wd3 = saturate(15360 - s.ap[2]);
  if (s.ap[1] > wd3)
    s.ap[1] = wd3;
  else if (s.ap[1] < -wd3)
    s.ap[1] = -wd3;
  // Zero coefficients.
  wd1 = d == 0 ? 0 : 128;
  s.sg[0] = d >> 15;
  for (int i = 1; i < 7; ++i) {
    s.sg[i] = s.d[i] >> 15;
    wd2 = s.sg[i] == s.sg[0] ? wd1 : -wd1;
    wd3 = (s.b[i] * 32640) >> 15;
    s.bp[i] = saturate(wd2 + wd3);
  }
  // Delays.
  for (int i = 6; i > 0; --i) {
    s.d[i] = s.d[i - 1];
    s.b[i] = s.bp[i];
  }
  for (int i = 2; i > 0; --i) {
    s.r[i] = s.r[i - 1];
    s.p[i] = s.p[i - 1];
    s.a[i] = s.ap[i];
  }
  // Pole and zero sections and the new estimate.
  wd1 = (s.a[1] * saturate(s.r[1] + s.r[1])) >> 15;
  wd2 = (s.a[2] * saturate(s.r[2] + s.r[2])) >> 15;
  s.sp = saturate(wd1 + wd2);
  int32_t sz = 0;
  for (int i = 6; i > 0; --i) sz += (s.b[i] * saturate(s.d[i] + s.d[i])) >> 15;
  s.sz = saturate(sz);
  s.s = saturate(s.sp + s.sz);
}

// One pair of 14-bit samples at 16 kHz (older first) to one octet.
uint8_t encode_pair(g722_state& st, int32_t older, int32_t newer) {
  int32_t* x = st.tx_delay;
  std::memmove(x, x + 2, 22 * sizeof(int32_t));
  x[22] = older;
  x[23] = newer;
  int32_t sum_newer = 0, sum_older = 0;
  for (int k = 0; k < 12; ++k) {
    sum_newer += x[23 - 2 * k] * qmf[k];
    sum_older += x[22 - 2 * k] * qmf[11 - k];
  }
  const int32_t xlow = (sum_newer + sum_older) >> 14;
  const int32_t xhigh = (sum_newer - sum_older) >> 14;

  g722_band& lo = st.encoder_band[0];
  const int32_t el = saturate(xlow - lo.s);
  int32_t wd = el >= 0 ? el : -(el + 1);
  int32_t i = 1;
  for (; i < 30; ++i)
    if (wd < ((q6[i] * lo.det) >> 12)) break;
  const int32_t ilow = el < 0 ? iln[i] : ilp[i];
  const int32_t ril = ilow >> 2;
  const int32_t dlow = (lo.det * qm4[ril]) >> 15;
  adapt_lower(lo, ril);
  predictor_update(lo, dlow);

  g722_band& hi = st.encoder_band[1];
  const int32_t eh = saturate(xhigh - hi.s);
  wd = eh >= 0 ? eh : -(eh + 1);
  const int32_t mih = wd >= ((564 * hi.det) >> 12) ? 2 : 1;
  const int32_t ihigh = eh < 0 ? ihn[mih] : ihp[mih];
  const int32_t dhigh = (hi.det * qm2[ihigh]) >> 15;
  adapt_upper(hi, ihigh);
  predictor_update(hi, dhigh);
  return static_cast<uint8_t>((ihigh << 6) | ilow);
}

// One octet to the mean of its two 16-kHz output samples at 16-bit scale.
int16_t decode_octet(g722_state& st, uint8_t code) {
  const int32_t ilow = code & 0x3F;
  const int32_t ihigh = (code >> 6) & 0x03;

  g722_band& lo = st.decoder_band[0];
  const int32_t rlow = limit14(lo.s + ((lo.det * qm6[ilow]) >> 15));
  const int32_t ril = ilow >> 2;
  const int32_t dlow = (lo.det * qm4[ril]) >> 15;
  adapt_lower(lo, ril);
  predictor_update(lo, dlow);

  g722_band& hi = st.decoder_band[1];
  const int32_t dhigh = (hi.det * qm2[ihigh]) >> 15;
  const int32_t rhigh = limit14(dhigh + hi.s);
  adapt_upper(hi, ihigh);
  predictor_update(hi, dhigh);

  int32_t* xd = st.rx_difference;
  int32_t* xs = st.rx_sum;
  std::memmove(xd + 1, xd, 11 * sizeof(int32_t));
  std::memmove(xs + 1, xs, 11 * sizeof(int32_t));
  xd[0] = rlow - rhigh;
  xs[0] = rlow + rhigh;
  int32_t first = 0, second = 0;
  for (int k = 0; k < 12; ++k) {
    first += qmf[k] * xd[k];
    second += qmf[11 - k] * xs[k];
  }
  // The coefficients here are half the standard's doubled ones, so a shift
  // of 9 gives the 16-bit scale (four times the 14-bit output).
  const int32_t mean = ((first >> 9) + (second >> 9)) / 2;
  return static_cast<int16_t>(mean > 32767 ? 32767 : mean < -32768 ? -32768 : mean);
}

}  // namespace

void g722_init(g722_state& state) {
  for (int b = 0; b < 2; ++b) {
    band_init(state.decoder_band[b], b == 0 ? 32 : 8);
    band_init(state.encoder_band[b], b == 0 ? 32 : 8);
  }
  std::memset(state.rx_difference, 0, sizeof state.rx_difference);
  std::memset(state.rx_sum, 0, sizeof state.rx_sum);
  std::memset(state.tx_delay, 0, sizeof state.tx_delay);
  state.previous_input = 0;
}

void g722_encode(g722_state& state, int32_t n, const int16_t* samples, uint8_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = samples[i] / 4;
    const int32_t m = (state.previous_input + x) / 2;
    out[i] = encode_pair(state, m, x);
    state.previous_input = static_cast<int16_t>(x);
  }
}

void g722_decode(g722_state& state, int32_t n, int16_t* out, const uint8_t* octets) {
  for (int32_t i = 0; i < n; ++i) out[i] = decode_octet(state, octets[i]);
}
