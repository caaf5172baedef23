// Procedures of the G.729 Annex A codec shared by the encoder and the
// decoder: table-driven power, logarithm and inverse square root, the LP
// filters, the LSP/LSF conversions, the LSP quantiser's common steps and the
// gain prediction. Each follows the Recommendation's fixed-point reference
// operation for operation, so that both directions stay bit-exact.
#include "server/codecs/g729/g729a_basic_op.h"
#include "server/codecs/g729/g729a_channel.h"

g729a_channel* g729a_current = nullptr;

namespace g729a {

int Overflow = 0;
int Carry = 0;
Word16 seed = 21845;

static Word32 wrap_add(Word32 a, Word32 b) {
  return static_cast<Word32>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
static Word32 wrap_sub(Word32 a, Word32 b) {
  return static_cast<Word32>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

Word32 L_add_c(Word32 a, Word32 b) {
  Word32 out = wrap_add(wrap_add(a, b), Carry);
  Word32 test = wrap_add(a, b);
  int carry_int = 0;
  if (a > 0 && b > 0 && test < 0) {
    Overflow = 1;
  } else if (a < 0 && b < 0) {
    Overflow = test >= 0 ? 1 : 0;
    carry_int = 1;
  } else if ((a ^ b) < 0 && test >= 0) {
    Overflow = 0;
    carry_int = 1;
  } else {
    Overflow = 0;
  }
  if (Carry && test == MAX_32) {
    Overflow = 1;
    Carry = carry_int;
  } else if (Carry && test == -1) {
    Carry = 1;
  } else {
    Carry = carry_int;
  }
  return out;
}

Word32 L_sub_c(Word32 a, Word32 b) {
  if (Carry) {
    Carry = 0;
    if (b != MIN_32) return L_add_c(a, -b);
    if (a > 0) Overflow = 1;
    return wrap_sub(a, b);
  }
  Word32 out = wrap_sub(wrap_sub(a, b), 1);
  Word32 test = wrap_sub(a, b);
  int carry_int = 0;
  if (test < 0 && a > 0 && b < 0) {
    Overflow = 1;
  } else if (test > 0 && a < 0 && b > 0) {
    Overflow = 1;
    carry_int = 1;
  } else if (test > 0 && (a ^ b) > 0) {
    Overflow = 0;
    carry_int = 1;
  }
  if (test == MIN_32) Overflow = 1;
  Carry = carry_int;
  return out;
}

Word32 L_macNs(Word32 acc, Word16 a, Word16 b) { return L_add_c(acc, L_mult(a, b)); }
Word32 L_msuNs(Word32 acc, Word16 a, Word16 b) { return L_sub_c(acc, L_mult(a, b)); }

Word32 L_sat(Word32 v) {
  if (Overflow) {
    v = Carry ? MIN_32 : MAX_32;
    Carry = 0;
    Overflow = 0;
  }
  return v;
}

Word32 Div_32(Word32 num, Word16 denom_hi, Word16 denom_lo) {
  // First approximation 1/denom, then one Newton step.
  Word16 approx = div_s(0x3fff, denom_hi);
  Word32 t = Mpy_32_16(denom_hi, denom_lo, approx);
  t = L_sub(MAX_32, t);
  Word16 hi, lo;
  L_Extract(t, &hi, &lo);
  t = Mpy_32_16(hi, lo, approx);
  L_Extract(t, &hi, &lo);
  Word16 n_hi, n_lo;
  L_Extract(num, &n_hi, &n_lo);
  t = Mpy_32(n_hi, n_lo, hi, lo);
  return L_shl(t, 2);
}

Word32 Pow2(Word16 exponent, Word16 fraction) {
  Word32 x = L_mult(fraction, 32);
  Word16 i = extract_h(x);
  x = L_shr(x, 1);
  Word16 a = static_cast<Word16>(extract_l(x) & 0x7fff);
  x = L_deposit_h(tabpow[i]);
  Word16 tmp = sub(tabpow[i], tabpow[i + 1]);
  x = L_msu(x, tmp, a);
  return L_shr_r(x, sub(30, exponent));
}

void Log2(Word32 L_x, Word16* exponent, Word16* fraction) {
  if (L_x <= 0) {
    *exponent = 0;
    *fraction = 0;
    return;
  }
  Word16 exp = norm_l(L_x);
  L_x = L_shl(L_x, exp);
  *exponent = sub(30, exp);
  L_x = L_shr(L_x, 9);
  Word16 i = extract_h(L_x);
  L_x = L_shr(L_x, 1);
  Word16 a = static_cast<Word16>(extract_l(L_x) & 0x7fff);
  i = sub(i, 32);
  Word32 y = L_deposit_h(tablog[i]);
  Word16 tmp = sub(tablog[i], tablog[i + 1]);
  y = L_msu(y, tmp, a);
  *fraction = extract_h(y);
}

Word32 Inv_sqrt(Word32 L_x) {
  if (L_x <= 0) return 0x3fffffff;
  Word16 exp = norm_l(L_x);
  L_x = L_shl(L_x, exp);
  exp = sub(30, exp);
  if ((exp & 1) == 0) L_x = L_shr(L_x, 1);
  exp = shr(exp, 1);
  exp = add(exp, 1);
  L_x = L_shr(L_x, 9);
  Word16 i = extract_h(L_x);
  L_x = L_shr(L_x, 1);
  Word16 a = static_cast<Word16>(extract_l(L_x) & 0x7fff);
  i = sub(i, 16);
  Word32 y = L_deposit_h(tabsqr[i]);
  Word16 tmp = sub(tabsqr[i], tabsqr[i + 1]);
  y = L_msu(y, tmp, a);
  return L_shr(y, exp);
}

void Syn_filt(const Word16 a[], const Word16 x[], Word16 y[], Word16 lg, Word16 mem[],
              Word16 update) {
  Word16 tmp[L_FRAME + M + L_SUBFR];
  Word16* yy = tmp + M;
  for (int i = 0; i < M; i++) tmp[i] = mem[i];
  // With the coefficient magnitudes summing to less than 1.0 in Q15, no sum
  // of 16-bit samples can saturate: the common case of weighted filters.
  int32_t a_mag = 0;
  for (int j = 0; j <= M; j++) a_mag += a[j] < 0 ? -a[j] : a[j];
  for (int i = 0; i < lg; i++) {
    Word32 s;
    if (a_mag <= 32767) {
      int32_t sum = static_cast<int32_t>(x[i]) * a[0];
      for (int j = 1; j <= M; j++) sum -= static_cast<int32_t>(a[j]) * yy[i - j];
      s = 2 * sum;
    } else {
      int64_t sum = static_cast<int32_t>(x[i]) * a[0];
      int64_t mag = sum < 0 ? -sum : sum;
      for (int j = 1; j <= M; j++) {
        const int32_t p = static_cast<int32_t>(a[j]) * yy[i - j];
        sum -= p;
        mag += p < 0 ? -static_cast<int64_t>(p) : p;
      }
      if (2 * mag <= MAX_32) {
        s = static_cast<Word32>(2 * sum);
      } else {
        s = L_mult(x[i], a[0]);
        for (int j = 1; j <= M; j++) s = L_msu(s, a[j], yy[i - j]);
      }
    }
    yy[i] = round(L_shl(s, 3));
  }
  for (int i = 0; i < lg; i++) y[i] = yy[i];
  if (update != 0) {
    for (int i = 0; i < M; i++) mem[i] = y[lg - M + i];
  }
}

void Residu(const Word16 a[], const Word16 x[], Word16 y[], Word16 lg) {
  int32_t a_mag = 0;
  for (int j = 0; j <= M; j++) a_mag += a[j] < 0 ? -a[j] : a[j];
  if (a_mag <= 32767) {
    // As in Syn_filt: no sum can saturate.
    for (int i = 0; i < lg; i++) {
      int32_t sum = 0;
      for (int j = 0; j <= M; j++) sum += static_cast<int32_t>(a[j]) * x[i - j];
      y[i] = round(L_shl(2 * sum, 3));
    }
    return;
  }
  for (int i = 0; i < lg; i++) {
    int64_t sum = 0, mag = 0;
    for (int j = 0; j <= M; j++) {
      const int32_t p = static_cast<int32_t>(a[j]) * x[i - j];
      sum += p;
      mag += p < 0 ? -static_cast<int64_t>(p) : p;
    }
    Word32 s;
    if (2 * mag <= MAX_32) {
      s = static_cast<Word32>(2 * sum);
    } else {
      s = L_mult(x[i], a[0]);
      for (int j = 1; j <= M; j++) s = L_mac(s, a[j], x[i - j]);
    }
    s = L_shl(s, 3);
    y[i] = round(s);
  }
}

void Pred_lt_3(Word16 exc[], Word16 T0, Word16 frac, Word16 L_subfr) {
  const Word16* x0 = &exc[-T0];
  frac = negate(frac);
  if (frac < 0) {
    frac = add(frac, UP_SAMP);
    x0--;
  }
  const Word16* c1 = &inter_3l[frac];
  const Word16* c2 = &inter_3l[sub(UP_SAMP, frac)];
  Word16 t1[L_INTER10], t2[L_INTER10];
  for (int i = 0; i < L_INTER10; i++) {
    t1[i] = c1[i * UP_SAMP];
    t2[i] = c2[i * UP_SAMP];
  }
  for (int j = 0; j < L_subfr; j++) {
    const Word16* x1 = x0++;
    const Word16* x2 = x0;
    int64_t sum = 0, mag = 0;
    for (int i = 0; i < L_INTER10; i++) {
      const int32_t p = static_cast<int32_t>(x1[-i]) * t1[i];
      const int32_t q = static_cast<int32_t>(x2[i]) * t2[i];
      sum += p + static_cast<int64_t>(q);
      mag += (p < 0 ? -static_cast<int64_t>(p) : p) + (q < 0 ? -static_cast<int64_t>(q) : q);
    }
    Word32 s;
    if (2 * mag <= MAX_32) {
      s = static_cast<Word32>(2 * sum);
    } else {
      s = 0;
      for (int i = 0; i < L_INTER10; i++) {
        s = L_mac(s, x1[-i], t1[i]);
        s = L_mac(s, x2[i], t2[i]);
      }
    }
    exc[j] = round(s);
  }
}

// Coefficients of F1(z) or F2(z) from every other LSP, Q24.
static void Get_lsp_pol(const Word16* lsp, Word32* f) {
  f[0] = L_mult(4096, 2048);
  f[1] = L_msu(0, lsp[0], 512);
  for (int i = 2; i <= 5; i++) {
    Word16 l = lsp[2 * (i - 1)];
    f[i] = f[i - 2];
    for (int j = i; j > 1; j--) {
      Word16 hi, lo;
      L_Extract(f[j - 1], &hi, &lo);
      Word32 t0 = Mpy_32_16(hi, lo, l);
      t0 = L_shl(t0, 1);
      f[j] = L_add(f[j], f[j - 2]);
      f[j] = L_sub(f[j], t0);
    }
    f[1] = L_msu(f[1], l, 512);
  }
}

void Lsp_Az(const Word16 lsp[], Word16 a[]) {
  Word32 f1[6], f2[6];
  Get_lsp_pol(&lsp[0], f1);
  Get_lsp_pol(&lsp[1], f2);
  for (int i = 5; i > 0; i--) {
    f1[i] = L_add(f1[i], f1[i - 1]);
    f2[i] = L_sub(f2[i], f2[i - 1]);
  }
  a[0] = 4096;
  for (int i = 1, j = 10; i <= 5; i++, j--) {
    Word32 t0 = L_add(f1[i], f2[i]);
    a[i] = extract_l(L_shr_r(t0, 13));
    t0 = L_sub(f1[i], f2[i]);
    a[j] = extract_l(L_shr_r(t0, 13));
  }
}

void Int_qlpc(const Word16 lsp_old[], const Word16 lsp_new[], Word16 Az[]) {
  Word16 lsp[M];
  for (int i = 0; i < M; i++) lsp[i] = add(shr(lsp_new[i], 1), shr(lsp_old[i], 1));
  Lsp_Az(lsp, Az);
  Lsp_Az(lsp_new, &Az[MP1]);
}

void Weight_Az(const Word16 a[], Word16 gamma, Word16 m, Word16 ap[]) {
  ap[0] = a[0];
  Word16 fac = gamma;
  for (int i = 1; i < m; i++) {
    ap[i] = round(L_mult(a[i], fac));
    fac = round(L_mult(fac, gamma));
  }
  ap[m] = round(L_mult(a[m], fac));
}

void Lsf_lsp2(const Word16 lsf[], Word16 lsp[], Word16 m) {
  for (int i = 0; i < m; i++) {
    Word16 freq = mult(lsf[i], 20861);  // 1/(2 pi) in Q17
    Word16 ind = shr(freq, 8);
    Word16 offset = static_cast<Word16>(freq & 0x00ff);
    if (sub(ind, 63) > 0) ind = 63;
    Word32 t = L_mult(slope_cos[ind], offset);
    lsp[i] = add(table2[ind], extract_l(L_shr(t, 13)));
  }
}

void Lsp_lsf2(const Word16 lsp[], Word16 lsf[], Word16 m) {
  Word16 ind = 63;
  for (int i = m - 1; i >= 0; i--) {
    while (sub(table2[ind], lsp[i]) < 0) {
      ind = sub(ind, 1);
      if (ind <= 0) break;
    }
    Word16 offset = sub(lsp[i], table2[ind]);
    Word32 t = L_mult(slope_acos[ind], offset);
    Word16 freq = add(shl(ind, 9), extract_l(L_shr(t, 12)));
    lsf[i] = mult(freq, 25736);  // 2 pi in Q12
  }
}

static void expand(Word16 buf[], Word16 gap, int from, int to) {
  for (int j = from; j < to; j++) {
    Word16 diff = sub(buf[j - 1], buf[j]);
    Word16 tmp = shr(add(diff, gap), 1);
    if (tmp > 0) {
      buf[j - 1] = sub(buf[j - 1], tmp);
      buf[j] = add(buf[j], tmp);
    }
  }
}
void Lsp_expand_1(Word16 buf[], Word16 gap) { expand(buf, gap, 1, NC); }
void Lsp_expand_2(Word16 buf[], Word16 gap) { expand(buf, gap, NC, M); }
void Lsp_expand_1_2(Word16 buf[], Word16 gap) { expand(buf, gap, 1, M); }

static void Lsp_prev_compose(const Word16 lsp_ele[], Word16 lsp[], const Word16 (*fgm)[M],
                             Word16 freq_prev[MA_NP][M], const Word16 fgs[]) {
  for (int j = 0; j < M; j++) {
    Word32 acc = L_mult(lsp_ele[j], fgs[j]);
    for (int k = 0; k < MA_NP; k++) acc = L_mac(acc, freq_prev[k][j], fgm[k][j]);
    lsp[j] = extract_h(acc);
  }
}

void Lsp_prev_extract(const Word16 lsp[], Word16 lsp_ele[], const Word16 (*fgm)[M],
                      Word16 freq_prev[MA_NP][M], const Word16 fg_sum_inv_m[]) {
  for (int j = 0; j < M; j++) {
    Word32 t = L_deposit_h(lsp[j]);
    for (int k = 0; k < MA_NP; k++) t = L_msu(t, freq_prev[k][j], fgm[k][j]);
    Word16 temp = extract_h(t);
    t = L_mult(temp, fg_sum_inv_m[j]);
    lsp_ele[j] = extract_h(L_shl(t, 3));
  }
}

void Lsp_prev_update(const Word16 lsp_ele[], Word16 freq_prev[MA_NP][M]) {
  for (int k = MA_NP - 1; k > 0; k--)
    for (int j = 0; j < M; j++) freq_prev[k][j] = freq_prev[k - 1][j];
  for (int j = 0; j < M; j++) freq_prev[0][j] = lsp_ele[j];
}

void Lsp_stability(Word16 buf[]) {
  constexpr Word16 L_LIMIT = 40, M_LIMIT = 25681, GAP3 = 321;
  for (int j = 0; j < M - 1; j++) {
    Word32 diff = L_sub(L_deposit_l(buf[j + 1]), L_deposit_l(buf[j]));
    if (diff < 0) {
      Word16 tmp = buf[j + 1];
      buf[j + 1] = buf[j];
      buf[j] = tmp;
    }
  }
  if (sub(buf[0], L_LIMIT) < 0) buf[0] = L_LIMIT;
  for (int j = 0; j < M - 1; j++) {
    Word32 diff = L_sub(L_deposit_l(buf[j + 1]), L_deposit_l(buf[j]));
    if (L_sub(diff, GAP3) < 0) buf[j + 1] = add(buf[j], GAP3);
  }
  if (sub(buf[M - 1], M_LIMIT) > 0) buf[M - 1] = M_LIMIT;
}

void Lsp_get_quant(const Word16 (*cb1)[M], const Word16 (*cb2)[M], Word16 code0,
                   Word16 code1, Word16 code2, const Word16 (*fgm)[M],
                   Word16 freq_prev[MA_NP][M], Word16 lspq[], const Word16 fgs[]) {
  constexpr Word16 GAP1 = 10, GAP2 = 5;
  Word16 buf[M];
  for (int j = 0; j < NC; j++) buf[j] = add(cb1[code0][j], cb2[code1][j]);
  for (int j = NC; j < M; j++) buf[j] = add(cb1[code0][j], cb2[code2][j]);
  Lsp_expand_1_2(buf, GAP1);
  Lsp_expand_1_2(buf, GAP2);
  Lsp_prev_compose(buf, lspq, fgm, freq_prev, fgs);
  Lsp_prev_update(buf, freq_prev);
  Lsp_stability(lspq);
}

void Gain_predict(const Word16 past_qua_en[], const Word16 code[], Word16 L_subfr,
                  Word16* gcode0, Word16* exp_gcode0) {
  Word32 t = 0;
  for (int i = 0; i < L_subfr; i++) t = L_mac(t, code[i], code[i]);
  Word16 exp, frac;
  // 127.298 - 3.0103 log2(energy of the code in Q27), in Q14.
  Log2(t, &exp, &frac);
  t = Mpy_32_16(exp, frac, -24660);
  t = L_mac(t, 32588, 32);
  // Plus the MA prediction of the past quantised energies, in Q24.
  t = L_shl(t, 10);
  for (int i = 0; i < 4; i++) t = L_mac(t, pred[i], past_qua_en[i]);
  *gcode0 = extract_h(t);
  // 10^(gcode0/20) = 2^(0.166 gcode0).
  t = L_mult(*gcode0, 5439);
  t = L_shr(t, 8);
  L_Extract(t, &exp, &frac);
  *gcode0 = extract_l(Pow2(14, frac));
  *exp_gcode0 = sub(14, exp);
}

void Gain_update(Word16 past_qua_en[], Word32 L_gbk12) {
  for (int i = 3; i > 0; i--) past_qua_en[i] = past_qua_en[i - 1];
  // 20 log10(gain correction) = 6.0205 log2(.), Q10.
  Word16 exp, frac;
  Log2(L_gbk12, &exp, &frac);
  Word32 acc = L_Comp(sub(exp, 13), frac);
  Word16 tmp = extract_h(L_shl(acc, 13));
  past_qua_en[0] = mult(tmp, 24660);
}

void Gain_update_erasure(Word16 past_qua_en[]) {
  Word32 t = 0;
  for (int i = 0; i < 4; i++) t = L_add(t, L_deposit_l(past_qua_en[i]));
  Word16 av = extract_l(L_shr(t, 2));
  av = sub(av, 4096);
  if (sub(av, -14336) < 0) av = -14336;
  for (int i = 3; i > 0; i--) past_qua_en[i] = past_qua_en[i - 1];
  past_qua_en[0] = av;
}

Word16 Random() {
  seed = extract_l(L_add(L_shr(L_mult(seed, 31821), 1), 13849));
  return seed;
}

}  // namespace g729a
