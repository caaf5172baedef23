// G.729 Annex A encoder: input high-pass filter, LP analysis and LSP
// quantisation, open-loop and closed-loop pitch search, the algebraic
// codebook search of four pulses, gain quantisation and the taming of the
// excitation error. Works on the encoder half of *g729a_current.
#include "server/codecs/g729/g729a_basic_op.h"
#include "server/codecs/g729/g729a_channel.h"

namespace g729a {

namespace {

constexpr Word16 SHARPMAX = 13017;
constexpr Word16 SHARPMIN = 3277;
constexpr Word16 GAMMA1 = 24576;  // 0.75, perceptual weighting
constexpr Word16 GPCLIP = 15564;  // pitch gain limit when taming, Q14
constexpr Word16 GPCLIP2 = 481;   // the same in Q9
constexpr Word16 GP0999 = 16383;
constexpr Word32 L_THRESH_ERR = 983040000L;
constexpr Word16 INV_COEF = -17103;
constexpr int NB_POS = 8;
constexpr int STEP = 5;
constexpr int MSIZE = 64;
constexpr int DIM_RR = 616;
constexpr Word16 PI04 = 1029;
constexpr Word16 PI92 = 23677;
constexpr Word16 CONST10 = 10 * (1 << 11);
constexpr Word16 CONST12 = 19661;
constexpr Word16 GAP1 = 10;
constexpr Word16 GAP2 = 5;

// ---- LP analysis ----

void Autocorr(const Word16 x[], Word16 m, Word16 r_h[], Word16 r_l[]) {
  Word16 y[L_WINDOW];
  for (int i = 0; i < L_WINDOW; i++) y[i] = mult_r(x[i], hamwindow[i]);
  // Energy, shifting the windowed signal down while it saturates; the terms
  // are non-negative, so the exact sum exceeding 2^31 - 1 is the overflow.
  int64_t sum;
  for (;;) {
    sum = 1;
    for (int i = 0; i < L_WINDOW; i++) sum += 2 * static_cast<int32_t>(y[i]) * y[i];
    if (sum <= MAX_32) break;
    for (int i = 0; i < L_WINDOW; i++) y[i] = shr(y[i], 2);
  }
  Word32 s = static_cast<Word32>(sum);
  Word16 norm = norm_l(s);
  s = L_shl(s, norm);
  L_Extract(s, &r_h[0], &r_l[0]);
  // The lagged products never exceed the energy, so no sum saturates.
  for (int i = 1; i <= m; i++) {
    int32_t acc = 0;
    for (int j = 0; j < L_WINDOW - i; j++) acc += static_cast<int32_t>(y[j]) * y[j + i];
    s = L_shl(acc * 2, norm);
    L_Extract(s, &r_h[i], &r_l[i]);
  }
}

void Lag_window(Word16 m, Word16 r_h[], Word16 r_l[]) {
  for (int i = 1; i <= m; i++) {
    Word32 x = Mpy_32(r_h[i], r_l[i], lag_h[i - 1], lag_l[i - 1]);
    L_Extract(x, &r_h[i], &r_l[i]);
  }
}

void Levinson(const Word16 Rh[], const Word16 Rl[], Word16 A[], Word16 rc[]) {
  g729a_channel& c = *g729a_current;
  Word16 hi, lo, Kh, Kl, alp_h, alp_l, alp_exp;
  Word16 Ah[MP1], Al[MP1], Anh[MP1], Anl[MP1];
  Word32 t0, t1, t2;

  t1 = L_Comp(Rh[1], Rl[1]);
  t2 = L_abs(t1);
  t0 = Div_32(t2, Rh[0], Rl[0]);
  if (t1 > 0) t0 = L_negate(t0);
  L_Extract(t0, &Kh, &Kl);
  rc[0] = Kh;
  t0 = L_shr(t0, 4);
  L_Extract(t0, &Ah[1], &Al[1]);

  t0 = Mpy_32(Kh, Kl, Kh, Kl);
  t0 = L_abs(t0);
  t0 = L_sub(MAX_32, t0);
  L_Extract(t0, &hi, &lo);
  t0 = Mpy_32(Rh[0], Rl[0], hi, lo);
  alp_exp = norm_l(t0);
  t0 = L_shl(t0, alp_exp);
  L_Extract(t0, &alp_h, &alp_l);

  for (int i = 2; i <= M; i++) {
    t0 = 0;
    for (int j = 1; j < i; j++) t0 = L_add(t0, Mpy_32(Rh[j], Rl[j], Ah[i - j], Al[i - j]));
    t0 = L_shl(t0, 4);
    t1 = L_Comp(Rh[i], Rl[i]);
    t0 = L_add(t0, t1);

    t1 = L_abs(t0);
    t2 = Div_32(t1, alp_h, alp_l);
    if (t0 > 0) t2 = L_negate(t2);
    t2 = L_shl(t2, alp_exp);
    L_Extract(t2, &Kh, &Kl);
    rc[i - 1] = Kh;

    if (sub(abs_s(Kh), 32750) > 0) {
      // Unstable filter: keep the last stable one.
      for (int j = 0; j <= M; j++) A[j] = c.old_A[j];
      rc[0] = c.old_rc[0];
      rc[1] = c.old_rc[1];
      return;
    }
    for (int j = 1; j < i; j++) {
      t0 = Mpy_32(Kh, Kl, Ah[i - j], Al[i - j]);
      t0 = L_add(t0, L_Comp(Ah[j], Al[j]));
      L_Extract(t0, &Anh[j], &Anl[j]);
    }
    t2 = L_shr(t2, 4);
    L_Extract(t2, &Anh[i], &Anl[i]);

    t0 = Mpy_32(Kh, Kl, Kh, Kl);
    t0 = L_abs(t0);
    t0 = L_sub(MAX_32, t0);
    L_Extract(t0, &hi, &lo);
    t0 = Mpy_32(alp_h, alp_l, hi, lo);
    Word16 j = norm_l(t0);
    t0 = L_shl(t0, j);
    L_Extract(t0, &alp_h, &alp_l);
    alp_exp = add(alp_exp, j);
    for (int k = 1; k <= i; k++) {
      Ah[k] = Anh[k];
      Al[k] = Anl[k];
    }
  }
  A[0] = 4096;
  for (int i = 1; i <= M; i++) {
    t0 = L_Comp(Ah[i], Al[i]);
    c.old_A[i] = A[i] = round(L_shl(t0, 1));
  }
  c.old_rc[0] = rc[0];
  c.old_rc[1] = rc[1];
}

// Chebyshev evaluation of an LSP polynomial (coefficients in Q11) at x.
Word16 Chebps_11(Word16 x, const Word16 f[], Word16 n) {
  Word16 b0_h, b0_l, b1_h, b1_l;
  Word16 b2_h = 256, b2_l = 0;  // 1.0 in Q24
  Word32 t0 = L_mult(x, 512);
  t0 = L_mac(t0, f[1], 4096);
  L_Extract(t0, &b1_h, &b1_l);
  int i;
  for (i = 2; i < n; i++) {
    t0 = Mpy_32_16(b1_h, b1_l, x);
    t0 = L_shl(t0, 1);
    t0 = L_mac(t0, b2_h, MIN_16);
    t0 = L_msu(t0, b2_l, 1);
    t0 = L_mac(t0, f[i], 4096);
    L_Extract(t0, &b0_h, &b0_l);
    b2_l = b1_l;
    b2_h = b1_h;
    b1_l = b0_l;
    b1_h = b0_h;
  }
  t0 = Mpy_32_16(b1_h, b1_l, x);
  t0 = L_mac(t0, b2_h, MIN_16);
  t0 = L_msu(t0, b2_l, 1);
  t0 = L_mac(t0, f[i], 2048);
  t0 = L_shl(t0, 6);
  return extract_h(t0);
}

void Az_lsp(const Word16 a[], Word16 lsp[], const Word16 old_lsp[]) {
  Word16 f1[NC + 1], f2[NC + 1];
  f1[0] = 2048;
  f2[0] = 2048;
  for (int i = 0; i < NC; i++) {
    Word32 t0 = L_mult(a[i + 1], 16384);
    t0 = L_mac(t0, a[M - i], 16384);
    Word16 x = extract_h(t0);
    f1[i + 1] = sub(x, f1[i]);
    t0 = L_mult(a[i + 1], 16384);
    t0 = L_msu(t0, a[M - i], 16384);
    x = extract_h(t0);
    f2[i + 1] = add(x, f2[i]);
  }
  Word16 nf = 0, ip = 0;
  const Word16* cf = f1;
  Word16 xlow = grid[0];
  Word16 ylow = Chebps_11(xlow, cf, NC);
  Word16 xhigh, yhigh, xmid, ymid, xint;
  int j = 0;
  while (nf < M && j < GRID_POINTS) {
    j++;
    xhigh = xlow;
    yhigh = ylow;
    xlow = grid[j];
    ylow = Chebps_11(xlow, cf, NC);
    if (L_mult(ylow, yhigh) <= 0) {
      for (int i = 0; i < 2; i++) {
        xmid = add(shr(xlow, 1), shr(xhigh, 1));
        ymid = Chebps_11(xmid, cf, NC);
        if (L_mult(ylow, ymid) <= 0) {
          yhigh = ymid;
          xhigh = xmid;
        } else {
          ylow = ymid;
          xlow = xmid;
        }
      }
      Word16 x = sub(xhigh, xlow);
      Word16 y = sub(yhigh, ylow);
      if (y == 0) {
        xint = xlow;
      } else {
        Word16 sign = y;
        y = abs_s(y);
        Word16 exp = norm_s(y);
        y = shl(y, exp);
        y = div_s(16383, y);
        Word32 t0 = L_mult(x, y);
        t0 = L_shr(t0, sub(20, exp));
        y = extract_l(t0);
        if (sign < 0) y = negate(y);
        t0 = L_mult(ylow, y);
        t0 = L_shr(t0, 11);
        xint = sub(xlow, extract_l(t0));
      }
      lsp[nf] = xint;
      xlow = xint;
      nf++;
      ip = static_cast<Word16>(1 - ip);
      cf = ip ? f2 : f1;
      ylow = Chebps_11(xlow, cf, NC);
    }
  }
  if (nf < M) {
    for (int i = 0; i < M; i++) lsp[i] = old_lsp[i];
  }
}

// ---- LSP quantisation ----

void Get_wegt(const Word16 flsp[], Word16 wegt[]) {
  Word16 buf[M];
  buf[0] = sub(flsp[1], PI04 + 8192);
  for (int i = 1; i < M - 1; i++) buf[i] = sub(sub(flsp[i + 1], flsp[i - 1]), 8192);
  buf[M - 1] = sub(PI92 - 8192, flsp[M - 2]);
  for (int i = 0; i < M; i++) {
    if (buf[i] > 0) {
      wegt[i] = 2048;
    } else {
      Word32 acc = L_mult(buf[i], buf[i]);
      Word16 tmp = extract_h(L_shl(acc, 2));
      acc = L_mult(tmp, CONST10);
      tmp = extract_h(L_shl(acc, 2));
      wegt[i] = add(tmp, 2048);
    }
  }
  Word32 acc = L_mult(wegt[4], CONST12);
  wegt[4] = extract_h(L_shl(acc, 1));
  acc = L_mult(wegt[5], CONST12);
  wegt[5] = extract_h(L_shl(acc, 1));
  Word16 tmp = 0;
  for (int i = 0; i < M; i++)
    if (sub(wegt[i], tmp) > 0) tmp = wegt[i];
  Word16 sft = norm_s(tmp);
  for (int i = 0; i < M; i++) wegt[i] = shl(wegt[i], sft);
}

void Lsp_pre_select(const Word16 rbuf[], Word16* cand) {
  *cand = 0;
  Word32 dmin = MAX_32;
  for (int i = 0; i < NC0; i++) {
    Word16 tmp[M];
    for (int j = 0; j < M; j++) tmp[j] = sub(rbuf[j], lspcb1[i][j]);
    Word32 acc = L_mac_n(0, tmp, tmp, M);
    if (L_sub(acc, dmin) < 0) {
      dmin = acc;
      *cand = static_cast<Word16>(i);
    }
  }
}

void Lsp_select(const Word16 rbuf[], const Word16 cb1[], const Word16 wegt[], int from,
                int to, Word16* index) {
  Word16 buf[M];
  for (int j = from; j < to; j++) buf[j] = sub(rbuf[j], cb1[j]);
  *index = 0;
  Word32 dmin = MAX_32;
  for (int k = 0; k < NC1; k++) {
    Word32 dist = 0;
    for (int j = from; j < to; j++) {
      Word16 tmp = sub(buf[j], lspcb2[k][j]);
      Word16 tmp2 = mult(wegt[j], tmp);
      dist = L_mac(dist, tmp2, tmp);
    }
    if (L_sub(dist, dmin) < 0) {
      dmin = dist;
      *index = static_cast<Word16>(k);
    }
  }
}

Word32 Lsp_get_tdist(const Word16 wegt[], const Word16 buf[], const Word16 rbuf[],
                     const Word16 fgs[]) {
  Word32 tdist = 0;
  for (int j = 0; j < M; j++) {
    Word16 tmp = sub(buf[j], rbuf[j]);
    tmp = mult(tmp, fgs[j]);
    Word32 acc = L_mult(wegt[j], tmp);
    Word16 tmp2 = extract_h(L_shl(acc, 4));
    tdist = L_mac(tdist, tmp2, tmp);
  }
  return tdist;
}

void Relspwed(const Word16 lsp[], const Word16 wegt[], Word16 lspq[], Word16 code_ana[]) {
  g729a_channel& c = *g729a_current;
  Word16 cand[MODE], tindex1[MODE], tindex2[MODE];
  Word32 tdist[MODE];
  Word16 rbuf[M], buf[M];
  for (int mode = 0; mode < MODE; mode++) {
    Lsp_prev_extract(lsp, rbuf, fg[mode], c.enc_freq_prev, fg_sum_inv[mode]);
    Word16 cand_cur, index;
    Lsp_pre_select(rbuf, &cand_cur);
    cand[mode] = cand_cur;
    Lsp_select(rbuf, lspcb1[cand_cur], wegt, 0, NC, &index);
    tindex1[mode] = index;
    for (int j = 0; j < NC; j++) buf[j] = add(lspcb1[cand_cur][j], lspcb2[index][j]);
    Lsp_expand_1(buf, GAP1);
    Lsp_select(rbuf, lspcb1[cand_cur], wegt, NC, M, &index);
    tindex2[mode] = index;
    for (int j = NC; j < M; j++) buf[j] = add(lspcb1[cand_cur][j], lspcb2[index][j]);
    Lsp_expand_2(buf, GAP1);
    Lsp_expand_1_2(buf, GAP2);
    tdist[mode] = Lsp_get_tdist(wegt, buf, rbuf, fg_sum[mode]);
  }
  Word16 mode_index = L_sub(tdist[1], tdist[0]) < 0 ? 1 : 0;
  code_ana[0] = static_cast<Word16>(shl(mode_index, NC0_B) | cand[mode_index]);
  code_ana[1] = static_cast<Word16>(shl(tindex1[mode_index], NC1_B) | tindex2[mode_index]);
  Lsp_get_quant(lspcb1, lspcb2, cand[mode_index], tindex1[mode_index], tindex2[mode_index],
                fg[mode_index], c.enc_freq_prev, lspq, fg_sum[mode_index]);
}

void Qua_lsp(const Word16 lsp[], Word16 lsp_q[], Word16 ana[]) {
  Word16 lsf[M], lsf_q[M], wegt[M];
  Lsp_lsf2(lsp, lsf, M);
  Get_wegt(lsf, wegt);
  Relspwed(lsf, wegt, lsf_q, ana);
  Lsf_lsp2(lsf_q, lsp_q, M);
}

// ---- Pitch ----

// Saturating correlation of every other sample, as the open-loop search
// computes it.
inline Word32 corr_even(const Word16* p, const Word16* p1, int n) {
  return L_mac_n2(0, p, p1, n);
}

Word16 section_max(const Word16* scal_sig, Word32 max, Word16 T) {
  const Word16* p = &scal_sig[-T];
  Word32 sum = L_mac_n2(1, p, p, L_FRAME);
  sum = Inv_sqrt(sum);
  Word16 max_h, max_l, ener_h, ener_l;
  L_Extract(max, &max_h, &max_l);
  L_Extract(sum, &ener_h, &ener_l);
  return extract_l(Mpy_32(max_h, max_l, ener_h, ener_l));
}

Word16 Pitch_ol_fast(const Word16 signal[], Word16 pit_max, Word16 L_frame) {
  Word16 scaled_signal[L_FRAME + PIT_MAX];
  Word16* scal_sig = &scaled_signal[pit_max];
  Overflow = 0;
  Word32 sum = 0;
  for (int i = -pit_max; i < L_frame; i += 2) sum = L_mac(sum, signal[i], signal[i]);
  if (Overflow == 1) {
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = shr(signal[i], 3);
  } else if (L_sub(sum, 1048576L) < 0) {
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = shl(signal[i], 3);
  } else {
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = signal[i];
  }

  Word32 max = MIN_32;
  Word16 T1 = 20;
  for (Word16 i = 20; i < 40; i++) {
    sum = corr_even(scal_sig, &scal_sig[-i], L_frame);
    if (L_sub(sum, max) > 0) {
      max = sum;
      T1 = i;
    }
  }
  Word16 max1 = section_max(scal_sig, max, T1);

  max = MIN_32;
  Word16 T2 = 40;
  for (Word16 i = 40; i < 80; i++) {
    sum = corr_even(scal_sig, &scal_sig[-i], L_frame);
    if (L_sub(sum, max) > 0) {
      max = sum;
      T2 = i;
    }
  }
  Word16 max2 = section_max(scal_sig, max, T2);

  max = MIN_32;
  Word16 T3 = 80;
  for (Word16 i = 80; i < 143; i += 2) {
    sum = corr_even(scal_sig, &scal_sig[-i], L_frame);
    if (L_sub(sum, max) > 0) {
      max = sum;
      T3 = i;
    }
  }
  Word16 i = T3;
  sum = corr_even(scal_sig, &scal_sig[-(i + 1)], L_frame);
  if (L_sub(sum, max) > 0) {
    max = sum;
    T3 = static_cast<Word16>(i + 1);
  }
  sum = corr_even(scal_sig, &scal_sig[-(i - 1)], L_frame);
  if (L_sub(sum, max) > 0) {
    max = sum;
    T3 = static_cast<Word16>(i - 1);
  }
  Word16 max3 = section_max(scal_sig, max, T3);

  // Favour a lag whose multiple also correlates, then the smaller lag.
  i = sub(shl(T2, 1), T3);
  if (sub(abs_s(i), 5) < 0) max2 = add(max2, shr(max3, 2));
  i = add(i, T2);
  if (sub(abs_s(i), 7) < 0) max2 = add(max2, shr(max3, 2));
  i = sub(shl(T1, 1), T2);
  if (sub(abs_s(i), 5) < 0) max1 = add(max1, mult(max2, 6554));
  i = add(i, T1);
  if (sub(abs_s(i), 7) < 0) max1 = add(max1, mult(max2, 6554));
  if (sub(max1, max2) < 0) {
    max1 = max2;
    T1 = T2;
  }
  if (sub(max1, max3) < 0) T1 = T3;
  return T1;
}

Word32 Dot_Product(const Word16 x[], const Word16 y[], int lg) { return L_mac_n(0, x, y, lg); }

void Cor_h_X(const Word16 h[], const Word16 X[], Word16 D[]) {
  Word32 y32[L_SUBFR];
  Word32 max = 0;
  for (int i = 0; i < L_SUBFR; i++) {
    Word32 s = L_mac_n(0, &X[i], h, L_SUBFR - i);
    y32[i] = s;
    s = L_abs(s);
    if (L_sub(s, max) > 0) max = s;
  }
  Word16 j = norm_l(max);
  if (sub(j, 16) > 0) j = 16;
  j = sub(18, j);
  for (int i = 0; i < L_SUBFR; i++) D[i] = extract_l(L_shr(y32[i], j));
}

Word16 Pitch_fr3_fast(Word16 exc[], const Word16 xn[], const Word16 h[], Word16 L_subfr,
                      Word16 t0_min, Word16 t0_max, Word16 i_subfr, Word16* pit_frac) {
  Word16 Dn[L_SUBFR], exc_tmp[L_SUBFR];
  Cor_h_X(h, xn, Dn);
  Word32 max = MIN_32;
  Word16 t0 = t0_min;
  for (Word16 t = t0_min; t <= t0_max; t++) {
    Word32 corr = Dot_Product(Dn, &exc[-t], L_subfr);
    if (L_sub(corr, max) > 0) {
      max = corr;
      t0 = t;
    }
  }
  Pred_lt_3(exc, t0, 0, L_subfr);
  max = Dot_Product(Dn, exc, L_subfr);
  *pit_frac = 0;
  if (i_subfr == 0 && sub(t0, 84) > 0) return t0;
  for (int i = 0; i < L_subfr; i++) exc_tmp[i] = exc[i];
  Pred_lt_3(exc, t0, -1, L_subfr);
  Word32 corr = Dot_Product(Dn, exc, L_subfr);
  if (L_sub(corr, max) > 0) {
    max = corr;
    *pit_frac = -1;
    for (int i = 0; i < L_subfr; i++) exc_tmp[i] = exc[i];
  }
  Pred_lt_3(exc, t0, 1, L_subfr);
  corr = Dot_Product(Dn, exc, L_subfr);
  if (L_sub(corr, max) > 0) {
    *pit_frac = 1;
  } else {
    for (int i = 0; i < L_subfr; i++) exc[i] = exc_tmp[i];
  }
  return t0;
}

Word16 Enc_lag3(Word16 T0, Word16 T0_frac, Word16* T0_min, Word16* T0_max, Word16 pit_flag) {
  Word16 index;
  if (pit_flag == 0) {
    if (sub(T0, 85) <= 0) {
      Word16 i = add(add(T0, T0), T0);
      index = add(sub(i, 58), T0_frac);
    } else {
      index = add(T0, 112);
    }
    *T0_min = sub(T0, 5);
    if (sub(*T0_min, PIT_MIN) < 0) *T0_min = PIT_MIN;
    *T0_max = add(*T0_min, 9);
    if (sub(*T0_max, PIT_MAX) > 0) {
      *T0_max = PIT_MAX;
      *T0_min = sub(*T0_max, 9);
    }
  } else {
    Word16 i = sub(T0, *T0_min);
    i = add(add(i, i), i);
    index = add(add(i, 2), T0_frac);
  }
  return index;
}

Word16 Parity_Pitch(Word16 pitch_index) {
  Word16 temp = shr(pitch_index, 1);
  Word16 sum = 1;
  for (int i = 0; i <= 5; i++) {
    temp = shr(temp, 1);
    sum = add(sum, static_cast<Word16>(temp & 1));
  }
  return static_cast<Word16>(sum & 1);
}

Word16 G_pitch(const Word16 xn[], const Word16 y1[], Word16 g_coeff[], Word16 L_subfr) {
  Word16 scaled_y1[L_SUBFR];
  for (int i = 0; i < L_subfr; i++) scaled_y1[i] = shr(y1[i], 2);
  Word16 xy, yy, exp_xy, exp_yy;
  Overflow = 0;
  Word32 s = 1;
  for (int i = 0; i < L_subfr; i++) s = L_mac(s, y1[i], y1[i]);
  if (Overflow == 0) {
    exp_yy = norm_l(s);
    yy = round(L_shl(s, exp_yy));
  } else {
    s = 1;
    for (int i = 0; i < L_subfr; i++) s = L_mac(s, scaled_y1[i], scaled_y1[i]);
    exp_yy = norm_l(s);
    yy = round(L_shl(s, exp_yy));
    exp_yy = sub(exp_yy, 4);
  }
  Overflow = 0;
  s = 0;
  for (int i = 0; i < L_subfr; i++) s = L_mac(s, xn[i], y1[i]);
  if (Overflow == 0) {
    exp_xy = norm_l(s);
    xy = round(L_shl(s, exp_xy));
  } else {
    s = 0;
    for (int i = 0; i < L_subfr; i++) s = L_mac(s, xn[i], scaled_y1[i]);
    exp_xy = norm_l(s);
    xy = round(L_shl(s, exp_xy));
    exp_xy = sub(exp_xy, 2);
  }
  g_coeff[0] = yy;
  g_coeff[1] = sub(15, exp_yy);
  g_coeff[2] = xy;
  g_coeff[3] = sub(15, exp_xy);
  if (xy <= 0) {
    g_coeff[3] = -15;
    return 0;
  }
  xy = shr(xy, 1);
  Word16 gain = div_s(xy, yy);
  gain = shr(gain, sub(exp_xy, exp_yy));
  if (sub(gain, 19661) > 0) gain = 19661;
  return gain;
}

// ---- Taming of the excitation error ----

void Init_exc_err() {
  for (int i = 0; i < 4; i++) g729a_current->L_exc_err[i] = 0x00004000L;
}

Word16 test_err(Word16 T0, Word16 T0_frac) {
  const Word32* err = g729a_current->L_exc_err;
  Word16 t1 = T0_frac > 0 ? add(T0, 1) : T0;
  Word16 i = sub(t1, L_SUBFR + L_INTER10);
  if (i < 0) i = 0;
  Word16 zone1 = tab_zone[i];
  i = add(t1, L_INTER10 - 2);
  Word16 zone2 = tab_zone[i];
  Word32 maxloc = -1;
  for (i = zone2; i >= zone1; i--)
    if (L_sub(err[i], maxloc) > 0) maxloc = err[i];
  return L_sub(maxloc, L_THRESH_ERR) > 0 ? 1 : 0;
}

Word32 exc_err_step(Word32 e, Word16 gain_pit) {
  Word16 hi, lo;
  L_Extract(e, &hi, &lo);
  Word32 t = Mpy_32_16(hi, lo, gain_pit);
  t = L_shl(t, 1);
  return L_add(0x00004000L, t);
}

void update_exc_err(Word16 gain_pit, Word16 T0) {
  Word32* err = g729a_current->L_exc_err;
  Word32 worst = -1;
  Word16 n = sub(T0, L_SUBFR);
  if (n < 0) {
    Word32 t = exc_err_step(err[0], gain_pit);
    if (L_sub(t, worst) > 0) worst = t;
    t = exc_err_step(t, gain_pit);
    if (L_sub(t, worst) > 0) worst = t;
  } else {
    Word16 zone1 = tab_zone[n];
    Word16 zone2 = tab_zone[sub(T0, 1)];
    for (int i = zone1; i <= zone2; i++) {
      Word32 t = exc_err_step(err[i], gain_pit);
      if (L_sub(t, worst) > 0) worst = t;
    }
  }
  for (int i = 3; i >= 1; i--) err[i] = err[i - 1];
  err[0] = worst;
}

// ---- Algebraic codebook ----

// Correlations of the impulse response between the pulse positions of
// every pair of tracks, stored in the layout the search walks.
void Cor_h(const Word16* H, Word16* rr) {
  Word16 h[L_SUBFR];
  Word32 cor = 0;
  for (int i = 0; i < L_SUBFR; i++) cor = L_mac(cor, H[i], H[i]);
  if (sub(extract_h(cor), 32000) > 0) {
    for (int i = 0; i < L_SUBFR; i++) h[i] = shr(H[i], 1);
  } else {
    Word16 k = shr(norm_l(cor), 1);
    for (int i = 0; i < L_SUBFR; i++) h[i] = shl(H[i], k);
  }
  // phi(a, b) = sum over n from max(a, b) to 39 of h[n - a] h[n - b], summed
  // from the start of h; every element is the running sum along its
  // diagonal, extracted to 16 bits.
  Word16 diag[L_SUBFR][L_SUBFR];  // diag[d][m]: first m + 1 terms at lag d
  for (int d = 0; d < L_SUBFR; d++) {
    // Exact running sums unless the magnitudes could reach saturation.
    int64_t sum = 0;
    uint64_t mag = 0;
    for (int k = 0; k + d < L_SUBFR; k++) {
      const int32_t p = static_cast<int32_t>(h[k]) * h[k + d];
      mag += static_cast<uint64_t>(p < 0 ? -static_cast<int64_t>(p) : p);
      sum += p;
      diag[d][k] = static_cast<Word16>(static_cast<Word32>(2 * sum) >> 16);
    }
    if (2 * mag <= static_cast<uint64_t>(MAX_32)) continue;
    Word32 s = 0;
    for (int k = 0; k + d < L_SUBFR; k++) {
      s = L_mac(s, h[k], h[k + d]);
      diag[d][k] = extract_h(s);
    }
  }
  auto phi = [&](int a, int b) -> Word16 {
    int d = a > b ? a - b : b - a;
    int mx = a > b ? a : b;
    return diag[d][L_SUBFR - 1 - mx];
  };
  Word16* p = rr;
  for (int t = 0; t < 5; t++)
    for (int i = 0; i < NB_POS; i++) *p++ = phi(t + STEP * i, t + STEP * i);
  static constexpr int pairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                       {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int q = 0; q < 9; q++) {
    for (int i = 0; i < NB_POS; i++)
      for (int j = 0; j < NB_POS; j++)
        *p++ = phi(pairs[q][0] + STEP * i, pairs[q][1] + STEP * j);
  }
}

Word16 D4i40_17_fast(Word16 dn[], Word16* rr, const Word16 h[], Word16 cod[], Word16 y[],
                     Word16* sign) {
  constexpr Word16 _1_2 = 16384, _1_4 = 8192, _1_8 = 4096, _1_16 = 2048;
  Word16 i0 = 0, i1 = 0, i2, i3, ip0, ip1, ip2, ip3;
  Word16 ix, iy, prev_i0, i1_offset;
  Word16 psk, ps, ps0, ps1, ps2, sq, sq2, alpk, alp, alp_16, max;
  Word32 s, alp0, alp1, alp2;
  Word16 *p0, *p1, *p2, *p3, *p4;
  Word16 sign_dn[L_SUBFR], sign_dn_inv[L_SUBFR];
  const Word16* psign;
  Word16 tmp_vect[NB_POS];

  Word16* rri0i0 = rr;
  Word16* rri1i1 = rri0i0 + NB_POS;
  Word16* rri2i2 = rri1i1 + NB_POS;
  Word16* rri3i3 = rri2i2 + NB_POS;
  Word16* rri4i4 = rri3i3 + NB_POS;
  Word16* rri0i1 = rri4i4 + NB_POS;
  Word16* rri0i2 = rri0i1 + MSIZE;
  Word16* rri0i3 = rri0i2 + MSIZE;
  Word16* rri0i4 = rri0i3 + MSIZE;
  Word16* rri1i2 = rri0i4 + MSIZE;
  Word16* rri1i3 = rri1i2 + MSIZE;
  Word16* rri1i4 = rri1i3 + MSIZE;
  Word16* rri2i3 = rri1i4 + MSIZE;
  Word16* rri2i4 = rri2i3 + MSIZE;

  for (int i = 0; i < L_SUBFR; i++) {
    if (dn[i] >= 0) {
      sign_dn[i] = MAX_16;
      sign_dn_inv[i] = MIN_16;
    } else {
      sign_dn[i] = MIN_16;
      sign_dn_inv[i] = MAX_16;
      dn[i] = negate(dn[i]);
    }
  }
  // Fold the signs into the cross-correlations.
  p0 = rri0i1;
  p1 = rri0i2;
  p2 = rri0i3;
  p3 = rri0i4;
  for (int a = 0; a < L_SUBFR; a += STEP) {
    psign = sign_dn[a] < 0 ? sign_dn_inv : sign_dn;
    for (int b = 1; b < L_SUBFR; b += STEP) {
      *p0 = mult(*p0, psign[b]);
      p0++;
      *p1 = mult(*p1, psign[b + 1]);
      p1++;
      *p2 = mult(*p2, psign[b + 2]);
      p2++;
      *p3 = mult(*p3, psign[b + 3]);
      p3++;
    }
  }
  p0 = rri1i2;
  p1 = rri1i3;
  p2 = rri1i4;
  for (int a = 1; a < L_SUBFR; a += STEP) {
    psign = sign_dn[a] < 0 ? sign_dn_inv : sign_dn;
    for (int b = 2; b < L_SUBFR; b += STEP) {
      *p0 = mult(*p0, psign[b]);
      p0++;
      *p1 = mult(*p1, psign[b + 1]);
      p1++;
      *p2 = mult(*p2, psign[b + 2]);
      p2++;
    }
  }
  p0 = rri2i3;
  p1 = rri2i4;
  for (int a = 2; a < L_SUBFR; a += STEP) {
    psign = sign_dn[a] < 0 ? sign_dn_inv : sign_dn;
    for (int b = 3; b < L_SUBFR; b += STEP) {
      *p0 = mult(*p0, psign[b]);
      p0++;
      *p1 = mult(*p1, psign[b + 1]);
      p1++;
    }
  }

  psk = -1;
  alpk = 1;
  Word16* ptr_rri0i3_i4 = rri0i3;
  Word16* ptr_rri1i3_i4 = rri1i3;
  Word16* ptr_rri2i3_i4 = rri2i3;
  Word16* ptr_rri3i3_i4 = rri3i3;
  ip0 = 0;
  ip1 = 1;
  ip2 = 2;
  ip3 = 3;
  ix = 0;
  iy = 0;
  ps = 0;

  for (Word16 track = 3; track < 5; track++) {
    // Depth-first search 3, phase A: track 2 and track 3 or 4.
    sq = -1;
    alp = 1;
    prev_i0 = -1;
    for (int i = 0; i < 2; i++) {
      max = -1;
      for (Word16 j = 2; j < L_SUBFR; j += STEP) {
        if (sub(dn[j], max) > 0 && sub(prev_i0, j) != 0) {
          max = dn[j];
          i0 = j;
        }
      }
      prev_i0 = i0;
      Word16 j = mult(i0, 6554);
      p0 = rri2i2 + j;
      ps1 = dn[i0];
      alp1 = L_mult(*p0, _1_4);
      p0 = ptr_rri2i3_i4 + shl(j, 3);
      p1 = ptr_rri3i3_i4;
      for (Word16 k1 = track; k1 < L_SUBFR; k1 += STEP) {
        ps2 = add(ps1, dn[k1]);
        alp2 = L_mac(alp1, *p0++, _1_2);
        alp2 = L_mac(alp2, *p1++, _1_4);
        sq2 = mult(ps2, ps2);
        alp_16 = round(alp2);
        s = L_msu(L_mult(alp, sq2), sq, alp_16);
        if (s > 0) {
          sq = sq2;
          ps = ps2;
          alp = alp_16;
          ix = i0;
          iy = k1;
        }
      }
    }
    i0 = ix;
    i1 = iy;
    i1_offset = shl(mult(i1, 6554), 3);

    // Phase B: tracks 0 and 1.
    ps0 = ps;
    alp0 = L_mult(alp, _1_4);
    sq = -1;
    alp = 1;
    p0 = rri1i2 + mult(i0, 6554);
    p1 = ptr_rri1i3_i4 + mult(i1, 6554);
    p2 = rri1i1;
    for (int i = 0; i < NB_POS; i++) {
      s = L_mult(*p0, _1_4);
      p0 += NB_POS;
      s = L_mac(s, *p1, _1_4);
      p1 += NB_POS;
      s = L_mac(s, *p2++, _1_8);
      tmp_vect[i] = round(s);
    }
    p0 = rri0i2 + mult(i0, 6554);
    p1 = ptr_rri0i3_i4 + mult(i1, 6554);
    p2 = rri0i0;
    p3 = rri0i1;
    for (i2 = 0; i2 < L_SUBFR; i2 += STEP) {
      ps1 = add(ps0, dn[i2]);
      alp1 = L_mac(alp0, *p0, _1_8);
      p0 += NB_POS;
      alp1 = L_mac(alp1, *p1, _1_8);
      p1 += NB_POS;
      alp1 = L_mac(alp1, *p2++, _1_16);
      p4 = tmp_vect;
      for (i3 = 1; i3 < L_SUBFR; i3 += STEP) {
        ps2 = add(ps1, dn[i3]);
        alp2 = L_mac(alp1, *p3++, _1_8);
        alp2 = L_mac(alp2, *p4++, _1_2);
        sq2 = mult(ps2, ps2);
        alp_16 = round(alp2);
        s = L_msu(L_mult(alp, sq2), sq, alp_16);
        if (s > 0) {
          sq = sq2;
          alp = alp_16;
          ix = i2;
          iy = i3;
        }
      }
    }
    s = L_msu(L_mult(alpk, sq), psk, alp);
    if (s > 0) {
      psk = sq;
      alpk = alp;
      ip2 = i0;
      ip3 = i1;
      ip0 = ix;
      ip1 = iy;
    }

    // Depth-first search 4, phase A: track 3 or 4 and track 0.
    sq = -1;
    alp = 1;
    prev_i0 = -1;
    for (int i = 0; i < 2; i++) {
      max = -1;
      for (Word16 j = track; j < L_SUBFR; j += STEP) {
        if (sub(dn[j], max) > 0 && sub(prev_i0, j) != 0) {
          max = dn[j];
          i0 = j;
        }
      }
      prev_i0 = i0;
      Word16 j = mult(i0, 6554);
      p0 = ptr_rri3i3_i4 + j;
      ps1 = dn[i0];
      alp1 = L_mult(*p0, _1_4);
      p0 = ptr_rri0i3_i4 + j;
      p1 = rri0i0;
      for (Word16 k1 = 0; k1 < L_SUBFR; k1 += STEP) {
        ps2 = add(ps1, dn[k1]);
        alp2 = L_mac(alp1, *p0, _1_2);
        p0 += NB_POS;
        alp2 = L_mac(alp2, *p1++, _1_4);
        sq2 = mult(ps2, ps2);
        alp_16 = round(alp2);
        s = L_msu(L_mult(alp, sq2), sq, alp_16);
        if (s > 0) {
          sq = sq2;
          ps = ps2;
          alp = alp_16;
          ix = i0;
          iy = k1;
        }
      }
    }
    i0 = ix;
    i1 = iy;
    i1_offset = shl(mult(i1, 6554), 3);

    // Phase B: tracks 1 and 2.
    ps0 = ps;
    alp0 = L_mult(alp, _1_4);
    sq = -1;
    alp = 1;
    p0 = ptr_rri2i3_i4 + mult(i0, 6554);
    p1 = rri0i2 + i1_offset;
    p2 = rri2i2;
    for (int i = 0; i < NB_POS; i++) {
      s = L_mult(*p0, _1_4);
      p0 += NB_POS;
      s = L_mac(s, *p1++, _1_4);
      s = L_mac(s, *p2++, _1_8);
      tmp_vect[i] = round(s);
    }
    p0 = ptr_rri1i3_i4 + mult(i0, 6554);
    p1 = rri0i1 + i1_offset;
    p2 = rri1i1;
    p3 = rri1i2;
    for (i2 = 1; i2 < L_SUBFR; i2 += STEP) {
      ps1 = add(ps0, dn[i2]);
      alp1 = L_mac(alp0, *p0, _1_8);
      p0 += NB_POS;
      alp1 = L_mac(alp1, *p1++, _1_8);
      alp1 = L_mac(alp1, *p2++, _1_16);
      p4 = tmp_vect;
      for (i3 = 2; i3 < L_SUBFR; i3 += STEP) {
        ps2 = add(ps1, dn[i3]);
        alp2 = L_mac(alp1, *p3++, _1_8);
        alp2 = L_mac(alp2, *p4++, _1_2);
        sq2 = mult(ps2, ps2);
        alp_16 = round(alp2);
        s = L_msu(L_mult(alp, sq2), sq, alp_16);
        if (s > 0) {
          sq = sq2;
          alp = alp_16;
          ix = i2;
          iy = i3;
        }
      }
    }
    s = L_msu(L_mult(alpk, sq), psk, alp);
    if (s > 0) {
      psk = sq;
      alpk = alp;
      ip3 = i0;
      ip0 = i1;
      ip1 = ix;
      ip2 = iy;
    }
    ptr_rri0i3_i4 = rri0i4;
    ptr_rri1i3_i4 = rri1i4;
    ptr_rri2i3_i4 = rri2i4;
    ptr_rri3i3_i4 = rri4i4;
  }

  Word16 s0 = sign_dn[ip0], s1 = sign_dn[ip1], s2 = sign_dn[ip2], s3 = sign_dn[ip3];
  for (int i = 0; i < L_SUBFR; i++) cod[i] = 0;
  cod[ip0] = shr(s0, 2);
  cod[ip1] = shr(s1, 2);
  cod[ip2] = shr(s2, 2);
  cod[ip3] = shr(s3, 2);
  for (int i = 0; i < ip0; i++) y[i] = 0;
  for (int i = ip0, j = 0; i < L_SUBFR; i++, j++) y[i] = s0 > 0 ? h[j] : negate(h[j]);
  for (int i = ip1, j = 0; i < L_SUBFR; i++, j++) y[i] = s1 > 0 ? add(y[i], h[j]) : sub(y[i], h[j]);
  for (int i = ip2, j = 0; i < L_SUBFR; i++, j++) y[i] = s2 > 0 ? add(y[i], h[j]) : sub(y[i], h[j]);
  for (int i = ip3, j = 0; i < L_SUBFR; i++, j++) y[i] = s3 > 0 ? add(y[i], h[j]) : sub(y[i], h[j]);

  Word16 sg = 0;
  if (s0 > 0) sg = add(sg, 1);
  if (s1 > 0) sg = add(sg, 2);
  if (s2 > 0) sg = add(sg, 4);
  if (s3 > 0) sg = add(sg, 8);
  *sign = sg;
  ip0 = mult(ip0, 6554);
  ip1 = mult(ip1, 6554);
  ip2 = mult(ip2, 6554);
  Word16 i = mult(ip3, 6554);
  Word16 j = add(i, shl(i, 2));
  j = sub(ip3, add(j, 3));
  ip3 = add(shl(i, 1), j);
  i = add(ip0, shl(ip1, 3));
  i = add(i, shl(ip2, 6));
  i = add(i, shl(ip3, 9));
  return i;
}

Word16 ACELP_Code_A(const Word16 x[], Word16 h[], Word16 T0, Word16 pitch_sharp, Word16 code[],
                    Word16 y[], Word16* sign) {
  Word16 Dn[L_SUBFR];
  Word16 rr[DIM_RR];
  Word16 sharp = shl(pitch_sharp, 1);
  if (sub(T0, L_SUBFR) < 0)
    for (int i = T0; i < L_SUBFR; i++) h[i] = add(h[i], mult(h[i - T0], sharp));
  Cor_h(h, rr);
  Cor_h_X(h, x, Dn);
  Word16 index = D4i40_17_fast(Dn, rr, h, code, y, sign);
  if (sub(T0, L_SUBFR) < 0)
    for (int i = T0; i < L_SUBFR; i++) code[i] = add(code[i], mult(code[i - T0], sharp));
  return index;
}

// ---- Gains ----

void Corr_xy2(const Word16 xn[], const Word16 y1[], const Word16 y2[], Word16 g_coeff[],
              Word16 exp_g_coeff[]) {
  Word16 scaled_y2[L_SUBFR];
  for (int i = 0; i < L_SUBFR; i++) scaled_y2[i] = shr(y2[i], 3);
  Word32 acc = 1;
  for (int i = 0; i < L_SUBFR; i++) acc = L_mac(acc, scaled_y2[i], scaled_y2[i]);
  Word16 exp = norm_l(acc);
  g_coeff[2] = round(L_shl(acc, exp));
  exp_g_coeff[2] = add(exp, 19 - 16);
  acc = 1;
  for (int i = 0; i < L_SUBFR; i++) acc = L_mac(acc, xn[i], scaled_y2[i]);
  exp = norm_l(acc);
  g_coeff[3] = negate(round(L_shl(acc, exp)));
  exp_g_coeff[3] = sub(add(exp, 10 - 16), 1);
  acc = 1;
  for (int i = 0; i < L_SUBFR; i++) acc = L_mac(acc, y1[i], scaled_y2[i]);
  exp = norm_l(acc);
  g_coeff[4] = round(L_shl(acc, exp));
  exp_g_coeff[4] = sub(add(exp, 9 - 16), 1);
}

void Gbk_presel(const Word16 best_gain[], Word16* cand1, Word16* cand2, Word16 gcode0) {
  Word32 L_cfbg = L_mult(coef[0][0], best_gain[0]);
  Word32 acc = L_shr(L_coef[1][1], 15);
  acc = L_add(L_cfbg, acc);
  Word16 acc_h = extract_h(acc);
  Word32 preg = L_mult(acc_h, gcode0);
  acc = L_shl(L_deposit_l(best_gain[1]), 7);
  acc = L_sub(acc, preg);
  acc_h = extract_h(L_shl(acc, 2));
  Word32 tmp_x = L_mult(acc_h, INV_COEF);

  acc = L_shr(L_coef[0][1], 10);
  acc = L_sub(L_cfbg, acc);
  acc_h = extract_h(acc);
  acc_h = mult(acc_h, gcode0);
  Word32 tmp = L_mult(acc_h, coef[1][0]);
  preg = L_mult(coef[0][0], best_gain[1]);
  acc = L_sub(tmp, L_shr(preg, 3));
  acc_h = extract_h(L_shl(acc, 2));
  Word32 tmp_y = L_mult(acc_h, INV_COEF);

  constexpr Word16 sft_y = (14 + 4 + 1) - 16;
  constexpr Word16 sft_x = (15 + 4 + 1) - 15;
  *cand1 = 0;
  *cand2 = 0;
  if (gcode0 > 0) {
    while (L_sub(tmp_y, L_shr(L_mult(thr1[*cand1], gcode0), sft_y)) > 0) {
      (*cand1)++;
      if (*cand1 >= NCODE1 - NCAN1) break;
    }
    while (L_sub(tmp_x, L_shr(L_mult(thr2[*cand2], gcode0), sft_x)) > 0) {
      (*cand2)++;
      if (*cand2 >= NCODE2 - NCAN2) break;
    }
  } else {
    while (L_sub(tmp_y, L_shr(L_mult(thr1[*cand1], gcode0), sft_y)) < 0) {
      (*cand1)++;
      if (*cand1 >= NCODE1 - NCAN1) break;
    }
    while (L_sub(tmp_x, L_shr(L_mult(thr2[*cand2], gcode0), sft_x)) < 0) {
      (*cand2)++;
      if (*cand2 >= NCODE2 - NCAN2) break;
    }
  }
}

// One of the three solutions of the 2x2 gain system, as a mantissa and
// exponent difference: (c_a e_a - c_b e_b) with the exponents aligned.
Word16 Qua_gain(const Word16 code[], const Word16 g_coeff[], const Word16 exp_coeff[],
                Word16 L_subfr, Word16* gain_pit, Word16* gain_cod, Word16 tameflag) {
  g729a_channel& c = *g729a_current;
  Word16 exp, gcode0, exp_gcode0, gcode0_org, e_min, nume, denom, inv_denom;
  Word16 exp1, exp2, exp_nume, exp_denom, exp_inv_denom, sft, tmp;
  Word16 coeff[5], coeff_lsf[5], exp_min[5], best_gain[2];
  Word32 L_tmp, L_tmp1, L_tmp2, L_acc;

  Gain_predict(c.enc_past_qua_en, code, L_subfr, &gcode0, &exp_gcode0);

  // -1 / (4 c0 c2 - c4^2)
  L_tmp1 = L_mult(g_coeff[0], g_coeff[2]);
  exp1 = add(add(exp_coeff[0], exp_coeff[2]), 1 - 2);
  L_tmp2 = L_mult(g_coeff[4], g_coeff[4]);
  exp2 = add(add(exp_coeff[4], exp_coeff[4]), 1);
  if (sub(exp1, exp2) > 0) {
    L_tmp = L_sub(L_shr(L_tmp1, sub(exp1, exp2)), L_tmp2);
    exp = exp2;
  } else {
    L_tmp = L_sub(L_tmp1, L_shr(L_tmp2, sub(exp2, exp1)));
    exp = exp1;
  }
  sft = norm_l(L_tmp);
  denom = extract_h(L_shl(L_tmp, sft));
  exp_denom = sub(add(exp, sft), 16);
  inv_denom = div_s(16384, denom);
  inv_denom = negate(inv_denom);
  exp_inv_denom = sub(14 + 15, exp_denom);

  // best_gain[0] = (2 c2 c1 - c3 c4) * tmp
  L_tmp1 = L_mult(g_coeff[2], g_coeff[1]);
  exp1 = add(exp_coeff[2], exp_coeff[1]);
  L_tmp2 = L_mult(g_coeff[3], g_coeff[4]);
  exp2 = add(add(exp_coeff[3], exp_coeff[4]), 1);
  if (sub(exp1, exp2) > 0) {
    L_tmp = L_sub(L_shr(L_tmp1, add(sub(exp1, exp2), 1)), L_shr(L_tmp2, 1));
    exp = sub(exp2, 1);
  } else {
    L_tmp = L_sub(L_shr(L_tmp1, 1), L_shr(L_tmp2, add(sub(exp2, exp1), 1)));
    exp = sub(exp1, 1);
  }
  sft = norm_l(L_tmp);
  nume = extract_h(L_shl(L_tmp, sft));
  exp_nume = sub(add(exp, sft), 16);
  sft = sub(add(exp_nume, exp_inv_denom), 9 + 16 - 1);
  L_acc = L_shr(L_mult(nume, inv_denom), sft);
  best_gain[0] = extract_h(L_acc);
  if (tameflag == 1 && sub(best_gain[0], GPCLIP2) > 0) best_gain[0] = GPCLIP2;

  // best_gain[1] = (2 c0 c3 - c1 c4) * tmp
  L_tmp1 = L_mult(g_coeff[0], g_coeff[3]);
  exp1 = add(exp_coeff[0], exp_coeff[3]);
  L_tmp2 = L_mult(g_coeff[1], g_coeff[4]);
  exp2 = add(add(exp_coeff[1], exp_coeff[4]), 1);
  if (sub(exp1, exp2) > 0) {
    L_tmp = L_sub(L_shr(L_tmp1, add(sub(exp1, exp2), 1)), L_shr(L_tmp2, 1));
    exp = sub(exp2, 1);
  } else {
    L_tmp = L_sub(L_shr(L_tmp1, 1), L_shr(L_tmp2, add(sub(exp2, exp1), 1)));
    exp = sub(exp1, 1);
  }
  sft = norm_l(L_tmp);
  nume = extract_h(L_shl(L_tmp, sft));
  exp_nume = sub(add(exp, sft), 16);
  sft = sub(add(exp_nume, exp_inv_denom), 2 + 16 - 1);
  L_acc = L_shr(L_mult(nume, inv_denom), sft);
  best_gain[1] = extract_h(L_acc);

  if (sub(exp_gcode0, 4) >= 0) {
    gcode0_org = shr(gcode0, sub(exp_gcode0, 4));
  } else {
    L_acc = L_deposit_l(gcode0);
    L_acc = L_shl(L_acc, sub(4 + 16, exp_gcode0));
    gcode0_org = extract_h(L_acc);
  }
  Word16 cand1, cand2;
  Gbk_presel(best_gain, &cand1, &cand2, gcode0_org);

  exp_min[0] = add(exp_coeff[0], 13);
  exp_min[1] = add(exp_coeff[1], 14);
  exp_min[2] = add(exp_coeff[2], sub(shl(exp_gcode0, 1), 21));
  exp_min[3] = add(exp_coeff[3], sub(exp_gcode0, 3));
  exp_min[4] = add(exp_coeff[4], sub(exp_gcode0, 4));
  e_min = exp_min[0];
  for (int i = 1; i < 5; i++)
    if (sub(exp_min[i], e_min) < 0) e_min = exp_min[i];
  for (int i = 0; i < 5; i++) {
    Word16 j = sub(exp_min[i], e_min);
    L_tmp = L_deposit_h(g_coeff[i]);
    L_tmp = L_shr(L_tmp, j);
    L_Extract(L_tmp, &coeff[i], &coeff_lsf[i]);
  }

  Word32 dist_min = MAX_32;
  Word16 index1 = cand1, index2 = cand2;
  for (int i = 0; i < NCAN1; i++) {
    for (int j = 0; j < NCAN2; j++) {
      Word16 g_pitch = add(gbk1[cand1 + i][0], gbk2[cand2 + j][0]);
      if (tameflag == 1 && g_pitch >= GP0999) continue;
      L_acc = L_add(L_deposit_l(gbk1[cand1 + i][1]), L_deposit_l(gbk2[cand2 + j][1]));
      tmp = extract_l(L_shr(L_acc, 1));
      Word16 g_code = mult(gcode0, tmp);
      Word16 g2_pitch = mult(g_pitch, g_pitch);
      Word16 g2_code = mult(g_code, g_code);
      Word16 g_pit_cod = mult(g_code, g_pitch);
      L_tmp = Mpy_32_16(coeff[0], coeff_lsf[0], g2_pitch);
      L_tmp = L_add(L_tmp, Mpy_32_16(coeff[1], coeff_lsf[1], g_pitch));
      L_tmp = L_add(L_tmp, Mpy_32_16(coeff[2], coeff_lsf[2], g2_code));
      L_tmp = L_add(L_tmp, Mpy_32_16(coeff[3], coeff_lsf[3], g_code));
      L_tmp = L_add(L_tmp, Mpy_32_16(coeff[4], coeff_lsf[4], g_pit_cod));
      if (L_sub(L_tmp, dist_min) < 0) {
        dist_min = L_tmp;
        index1 = add(cand1, static_cast<Word16>(i));
        index2 = add(cand2, static_cast<Word16>(j));
      }
    }
  }
  *gain_pit = add(gbk1[index1][0], gbk2[index2][0]);
  Word32 L_gbk12 = L_add(L_deposit_l(gbk1[index1][1]), L_deposit_l(gbk2[index2][1]));
  tmp = extract_l(L_shr(L_gbk12, 1));
  L_acc = L_mult(tmp, gcode0);
  L_acc = L_shl(L_acc, add(negate(exp_gcode0), -12 - 1 + 1 + 16));
  *gain_cod = extract_h(L_acc);
  Gain_update(c.enc_past_qua_en, L_gbk12);
  return add(static_cast<Word16>(map1[index1] * NCODE2), map2[index2]);
}

}  // namespace

void Init_Pre_Process() {
  g729a_channel& c = *g729a_current;
  c.in_y2_hi = c.in_y2_lo = c.in_y1_hi = c.in_y1_lo = c.in_x0 = c.in_x1 = 0;
}

void Pre_Process(Word16 signal[], Word16 lg) {
  g729a_channel& c = *g729a_current;
  for (int i = 0; i < lg; i++) {
    Word16 x2 = c.in_x1;
    c.in_x1 = c.in_x0;
    c.in_x0 = signal[i];
    Word32 t = Mpy_32_16(c.in_y1_hi, c.in_y1_lo, a140[1]);
    t = L_add(t, Mpy_32_16(c.in_y2_hi, c.in_y2_lo, a140[2]));
    t = L_mac(t, c.in_x0, b140[0]);
    t = L_mac(t, c.in_x1, b140[1]);
    t = L_mac(t, x2, b140[2]);
    t = L_shl(t, 3);
    signal[i] = round(t);
    c.in_y2_hi = c.in_y1_hi;
    c.in_y2_lo = c.in_y1_lo;
    L_Extract(t, &c.in_y1_hi, &c.in_y1_lo);
  }
}

void Init_Coder_ld8a() {
  g729a_channel& c = *g729a_current;
  for (int i = 0; i < L_TOTAL; i++) c.old_speech[i] = 0;
  for (int i = 0; i < EXC; i++) c.enc_old_exc[i] = 0;
  for (int i = 0; i < WSP; i++) c.old_wsp[i] = 0;
  for (int i = 0; i < M; i++) {
    c.mem_w[i] = 0;
    c.mem_w0[i] = 0;
    c.mem_zero[i] = 0;
  }
  c.enc_sharp = SHARPMIN;
  for (int i = 0; i < M; i++) c.lsp_old_q[i] = c.enc_lsp_old[i];
  // Lsp_encw_reset
  for (int k = 0; k < MA_NP; k++)
    for (int i = 0; i < M; i++) c.enc_freq_prev[k][i] = freq_prev_reset[i];
  Init_exc_err();
}

void Coder_ld8a(Word16 ana[]) {
  g729a_channel& c = *g729a_current;
  Word16* speech = c.old_speech + SPEECH;
  Word16* p_window = c.old_speech + P_WINDOW;
  Word16* wsp = c.old_wsp + WSP;
  Word16* exc = c.enc_old_exc + EXC;
  Word16 Aq_t[MP1 * 2], Ap_t[MP1 * 2];
  Word16 h1[L_SUBFR], xn[L_SUBFR], xn2[L_SUBFR], code[L_SUBFR], y1[L_SUBFR], y2[L_SUBFR];
  Word16 g_coeff[4], g_coeff_cs[5], exp_g_coeff_cs[5];

  {
    Word16 r_l[MP1], r_h[MP1], rc[M], lsp_new[M], lsp_new_q[M];
    Autocorr(p_window, M, r_h, r_l);
    Lag_window(M, r_h, r_l);
    Levinson(r_h, r_l, Ap_t, rc);
    Az_lsp(Ap_t, lsp_new, c.enc_lsp_old);
    Qua_lsp(lsp_new, lsp_new_q, ana);
    ana += 2;
    Int_qlpc(c.lsp_old_q, lsp_new_q, Aq_t);
    Weight_Az(&Aq_t[0], GAMMA1, M, &Ap_t[0]);
    Weight_Az(&Aq_t[MP1], GAMMA1, M, &Ap_t[MP1]);
    for (int i = 0; i < M; i++) {
      c.enc_lsp_old[i] = lsp_new[i];
      c.lsp_old_q[i] = lsp_new_q[i];
    }
  }

  Residu(&Aq_t[0], &speech[0], &exc[0], L_SUBFR);
  Residu(&Aq_t[MP1], &speech[L_SUBFR], &exc[L_SUBFR], L_SUBFR);
  {
    Word16 Ap1[MP1];
    Ap1[0] = 4096;
    for (int s = 0; s < 2; s++) {
      const Word16* Ap = &Ap_t[s * MP1];
      for (int i = 1; i <= M; i++) Ap1[i] = sub(Ap[i], mult(Ap[i - 1], 22938));
      Syn_filt(Ap1, &exc[s * L_SUBFR], &wsp[s * L_SUBFR], L_SUBFR, c.mem_w, 1);
    }
  }
  Word16 T_op = Pitch_ol_fast(wsp, PIT_MAX, L_FRAME);
  Word16 T0_min = sub(T_op, 3);
  if (sub(T0_min, PIT_MIN) < 0) T0_min = PIT_MIN;
  Word16 T0_max = add(T0_min, 6);
  if (sub(T0_max, PIT_MAX) > 0) {
    T0_max = PIT_MAX;
    T0_min = sub(T0_max, 6);
  }

  const Word16* Ap = Ap_t;
  for (int i_subfr = 0; i_subfr < L_FRAME; i_subfr += L_SUBFR) {
    h1[0] = 4096;
    for (int i = 1; i < L_SUBFR; i++) h1[i] = 0;
    Syn_filt(Ap, h1, h1, L_SUBFR, &h1[1], 0);
    Syn_filt(Ap, &exc[i_subfr], xn, L_SUBFR, c.mem_w0, 0);

    Word16 T0_frac;
    Word16 T0 = Pitch_fr3_fast(&exc[i_subfr], xn, h1, L_SUBFR, T0_min, T0_max,
                               static_cast<Word16>(i_subfr), &T0_frac);
    Word16 index = Enc_lag3(T0, T0_frac, &T0_min, &T0_max, static_cast<Word16>(i_subfr));
    *ana++ = index;
    if (i_subfr == 0) *ana++ = Parity_Pitch(index);

    Syn_filt(Ap, &exc[i_subfr], y1, L_SUBFR, c.mem_zero, 0);
    Word16 gain_pit = G_pitch(xn, y1, g_coeff, L_SUBFR);
    Word16 taming = test_err(T0, T0_frac);
    if (taming == 1 && sub(gain_pit, GPCLIP) > 0) gain_pit = GPCLIP;
    for (int i = 0; i < L_SUBFR; i++) {
      Word32 t = L_mult(y1[i], gain_pit);
      t = L_shl(t, 1);
      xn2[i] = sub(xn[i], extract_h(t));
    }

    Word16 sign;
    index = ACELP_Code_A(xn2, h1, T0, c.enc_sharp, code, y2, &sign);
    *ana++ = index;
    *ana++ = sign;

    g_coeff_cs[0] = g_coeff[0];
    exp_g_coeff_cs[0] = negate(g_coeff[1]);
    g_coeff_cs[1] = negate(g_coeff[2]);
    exp_g_coeff_cs[1] = negate(add(g_coeff[3], 1));
    Corr_xy2(xn, y1, y2, g_coeff_cs, exp_g_coeff_cs);
    Word16 gain_code;
    *ana++ = Qua_gain(code, g_coeff_cs, exp_g_coeff_cs, L_SUBFR, &gain_pit, &gain_code, taming);

    c.enc_sharp = gain_pit;
    if (sub(c.enc_sharp, SHARPMAX) > 0) c.enc_sharp = SHARPMAX;
    if (sub(c.enc_sharp, SHARPMIN) < 0) c.enc_sharp = SHARPMIN;

    for (int i = 0; i < L_SUBFR; i++) {
      Word32 t = L_mult(exc[i + i_subfr], gain_pit);
      t = L_mac(t, code[i], gain_code);
      t = L_shl(t, 1);
      exc[i + i_subfr] = round(t);
    }
    update_exc_err(gain_pit, T0);
    for (int i = L_SUBFR - M, j = 0; i < L_SUBFR; i++, j++) {
      Word16 temp = extract_h(L_shl(L_mult(y1[i], gain_pit), 1));
      Word16 k = extract_h(L_shl(L_mult(y2[i], gain_code), 2));
      c.mem_w0[j] = sub(xn[i], add(temp, k));
    }
    Ap += MP1;
  }
  for (int i = 0; i < L_TOTAL - L_FRAME; i++) c.old_speech[i] = c.old_speech[i + L_FRAME];
  for (int i = 0; i < PIT_MAX; i++) c.old_wsp[i] = c.old_wsp[i + L_FRAME];
  for (int i = 0; i < PIT_MAX + L_INTERPOL; i++) c.enc_old_exc[i] = c.enc_old_exc[i + L_FRAME];
}

}  // namespace g729a
