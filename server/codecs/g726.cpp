#include "server/codecs/g726.h"

#include <cstdlib>

namespace {

// 32 kbit/s tables: quantiser decision levels, inverse quantiser outputs
// (log domain), scale-factor multipliers W (times 32 below) and the
// speed-control function F.
constexpr int32_t decision_levels[7] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int32_t dqln_table[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
constexpr int32_t w_table[16] = {-12, 18, 41, 64, 112, 198, 355, 1122, 1122, 355, 198, 112, 64, 41, 18, -12};
constexpr int32_t f_table[16] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                                 0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};

// Number of powers of two (1, 2, 4 ... 0x4000) that value is not below.
inline int32_t exponent_of(int32_t value) {
  int32_t i = 0;
  while (i < 15 && value >= (1 << i)) ++i;
  return i;
}

// Floating-point representation of zero; of a negative zero it is 0x20 - 0x400.
constexpr int32_t float_zero = 0x20;

// Product of a predictor coefficient and a delayed signal in floating-point form.
int32_t fmult(int32_t an, int32_t srn) {
  const int32_t anmag = an > 0 ? an : (-an) & 0x1FFF;
  const int32_t anexp = exponent_of(anmag) - 6;
  const int32_t anmant = anmag == 0 ? 32 : anexp >= 0 ? anmag >> anexp : anmag << -anexp;
  const int32_t wanexp = anexp + ((srn >> 6) & 0xF) - 13;
  const int32_t wanmant = (anmant * (srn & 077) + 0x30) >> 4;
  const int32_t product = wanexp >= 0 ? (wanmant << wanexp) & 0x7FFF : wanmant >> -wanexp;
  return (an ^ srn) < 0 ? -product : product;
}

int32_t zero_section(const g726_state& s) {
  int32_t sezi = 0;
  for (int i = 0; i < 6; ++i) sezi += fmult(s.b[i] >> 2, s.dq[i]);
  return sezi;
}

int32_t pole_section(const g726_state& s) { return fmult(s.a2 >> 2, s.sr2) + fmult(s.a1 >> 2, s.sr1); }

int32_t step_size(const g726_state& s) {
  if (s.ap >= 256) return s.yu;
  int32_t y = s.yl >> 6;
  const int32_t dif = s.yu - y;
  const int32_t al = s.ap >> 2;
  if (dif > 0)
    y += (dif * al) >> 6;
  else if (dif < 0)
    y += (dif * al + 0x3F) >> 6;
  return y;
}

int32_t quantize(int32_t d, int32_t y) {
  const int32_t dqm = std::abs(d);
  const int32_t exp = exponent_of(dqm >> 1);
  const int32_t mant = ((dqm << 7) >> exp) & 0x7F;
  const int32_t dln = (exp << 7) + mant - (y >> 2);
  int32_t i = 0;
  while (i < 7 && dln >= decision_levels[i]) ++i;
  if (d < 0) return 15 - i;
  return i == 0 ? 15 : i;
}

// Quantised difference in sign-magnitude form (negative: magnitude - 0x8000).
int32_t reconstruct(bool negative, int32_t dqln, int32_t y) {
  const int32_t dql = dqln + (y >> 2);
  if (dql < 0) return negative ? -0x8000 : 0;
  const int32_t dex = (dql >> 7) & 15;
  const int32_t dqt = 128 + (dql & 127);
  const int32_t dq = (dqt << 7) >> (14 - dex);
  return negative ? dq - 0x8000 : dq;
}

int32_t to_float(int32_t magnitude, bool negative) {
  const int32_t exp = exponent_of(magnitude);
  const int32_t f = (exp << 6) + ((magnitude << 6) >> exp);
  return negative ? f - 0x400 : f;
}

void update(g726_state& s, int32_t y, int32_t wi, int32_t fi, int32_t dq, int32_t sr, int32_t dqsez) {
  const int32_t pk0 = dqsez < 0 ? 1 : 0;
  int32_t mag = dq & 0x7FFF;
  // Transition detector.
  const int32_t ylint = s.yl >> 15;
  const int32_t ylfrac = (s.yl >> 10) & 0x1F;
  const int32_t thr1 = (32 + ylfrac) << ylint;
  const int32_t thr2 = ylint > 9 ? 31 << 10 : thr1;
  const int32_t dqthr = (thr2 + (thr2 >> 1)) >> 1;
  const bool tr = s.td != 0 && mag > dqthr;

  // Quantiser scale factors.
  s.yu = y + ((wi - y) >> 5);
  if (s.yu < 544)
    s.yu = 544;
  else if (s.yu > 5120)
    s.yu = 5120;
  s.yl += s.yu + ((-s.yl) >> 6);

  int32_t a2p = 0;
  if (tr) {
    s.a1 = s.a2 = 0;
    for (int32_t& b : s.b) b = 0;
  } else {
    const int32_t pks1 = pk0 ^ s.pk1;
    a2p = s.a2 - (s.a2 >> 7);
    if (dqsez != 0) {
      const int32_t fa1 = pks1 ? s.a1 : -s.a1;
      if (fa1 < -8191)
        a2p -= 0x100;
      else if (fa1 > 8191)
        a2p += 0xFF;
      else
        a2p += fa1 >> 5;
      if (pk0 ^ s.pk2) {
        if (a2p <= -12160)
          a2p = -12288;
        else if (a2p >= 12416)
          a2p = 12288;
        else
          a2p -= 0x80;
      } else if (a2p <= -12416) {
        a2p = -12288;
      } else if (a2p >= 12160) {
        a2p = 12288;
      } else {
        a2p += 0x80;
      }
    }
    s.a2 = a2p;
    s.a1 -= s.a1 >> 8;
    if (dqsez != 0) s.a1 += pks1 == 0 ? 192 : -192;
    const int32_t a1ul = 15360 - a2p;
    if (s.a1 < -a1ul)
      s.a1 = -a1ul;
    else if (s.a1 > a1ul)
      s.a1 = a1ul;
    for (int i = 0; i < 6; ++i) {
      s.b[i] -= s.b[i] >> 8;
      if (dq & 0x7FFF) s.b[i] += (dq ^ s.dq[i]) >= 0 ? 128 : -128;
    }
  }

  for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
  s.dq[0] = mag == 0 ? (dq >= 0 ? float_zero : float_zero - 0x400) : to_float(mag, dq < 0);

  s.sr2 = s.sr1;
  if (sr == 0) {
    s.sr1 = float_zero;
  } else if (sr > 0) {
    s.sr1 = to_float(sr, false);
  } else if (sr > -32768) {
    mag = -sr;
    s.sr1 = to_float(mag, true);
  } else {
    s.sr1 = float_zero - 0x400;
  }

  s.pk2 = s.pk1;
  s.pk1 = pk0;

  // Tone detector.
  s.td = !tr && a2p < -11776 ? 1 : 0;

  // Adaptation speed control.
  s.dms += (fi - s.dms) >> 5;
  s.dml += ((fi << 2) - s.dml) >> 7;
  if (tr)
    s.ap = 256;
  else if (y < 1536 || s.td == 1 || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3))
    s.ap += (0x200 - s.ap) >> 4;
  else
    s.ap += (-s.ap) >> 4;
}

// The reconstruction and adaptation both directions share; returns the
// reconstructed 14-bit signal.
int32_t step(g726_state& s, int32_t code, int32_t se, int32_t sez, int32_t y) {
  const int32_t dq = reconstruct((code & 8) != 0, dqln_table[code], y);
  const int32_t sr = dq < 0 ? se - (dq & 0x3FFF) : se + dq;
  const int32_t dqsez = sr + sez - se;
  update(s, y, w_table[code] << 5, f_table[code], dq, sr, dqsez);
  return sr;
}

}  // namespace

void g726_init(g726_state& s) {
  s.a1 = s.a2 = s.ap = 0;
  for (int i = 0; i < 6; ++i) {
    s.b[i] = 0;
    s.dq[i] = float_zero;
  }
  s.dml = s.dms = 0;
  s.pk1 = s.pk2 = 0;
  s.sr1 = s.sr2 = float_zero;
  s.td = 0;
  s.yl = 34816;
  s.yu = 544;
  s.code_length = 4;
}

int32_t g726_encode(g726_state& s, int16_t sample) {
  const int32_t sl = sample >> 2;
  const int32_t sezi = zero_section(s);
  const int32_t sez = sezi >> 1;
  const int32_t se = (sezi + pole_section(s)) >> 1;
  const int32_t y = step_size(s);
  const int32_t code = quantize(sl - se, y);
  step(s, code, se, sez, y);
  return code;
}

int16_t g726_decode(g726_state& s, int32_t code) {
  code &= 0x0F;
  const int32_t sezi = zero_section(s);
  const int32_t sez = sezi >> 1;
  const int32_t se = (sezi + pole_section(s)) >> 1;
  const int32_t y = step_size(s);
  int32_t sr = step(s, code, se, sez, y);
  sr = sr > 8191 ? 8191 : sr < -8192 ? -8192 : sr;
  return static_cast<int16_t>(sr * 4);
}
