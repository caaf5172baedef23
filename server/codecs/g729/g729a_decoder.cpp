// G.729 Annex A decoder: LSP decoding with its erasure concealment, the
// adaptive and fixed codebooks, the gain decoding, the synthesis filter, the
// adaptive post-filter and the output high-pass filter. Works on the decoder
// half of *g729a_current.
#include "server/codecs/g729/g729a_basic_op.h"
#include "server/codecs/g729/g729a_channel.h"

namespace g729a {

namespace {

constexpr Word16 SHARPMAX = 13017;
constexpr Word16 SHARPMIN = 3277;
constexpr Word16 GAMMA2_PST = 18022;  // 0.55, numerator of the post-filter
constexpr Word16 GAMMA1_PST = 22938;  // 0.70, denominator
constexpr Word16 MU = 26214;          // 0.8, tilt factor
constexpr Word16 GAMMAP = 16384;      // 0.5, long-term post-filter
constexpr Word16 INV_GAMMAP = 21845;  // 1 / (1 + GAMMAP)
constexpr Word16 GAMMAP_2 = 10923;    // GAMMAP / (1 + GAMMAP)
constexpr Word16 AGC_FAC = 29491;     // 0.9
constexpr Word16 AGC_FAC1 = 32767 - AGC_FAC;

void Lsp_iqua_cs(const Word16 prm[], Word16 lsp_q[], Word16 erase) {
  g729a_channel& c = *g729a_current;
  if (erase == 0) {
    Word16 mode_index = static_cast<Word16>(shr(prm[0], NC0_B) & 1);
    Word16 code0 = static_cast<Word16>(prm[0] & (NC0 - 1));
    Word16 code1 = static_cast<Word16>(shr(prm[1], NC1_B) & (NC1 - 1));
    Word16 code2 = static_cast<Word16>(prm[1] & (NC1 - 1));
    Lsp_get_quant(lspcb1, lspcb2, code0, code1, code2, fg[mode_index], c.dec_freq_prev,
                  lsp_q, fg_sum[mode_index]);
    for (int i = 0; i < M; i++) c.prev_lsp[i] = lsp_q[i];
    c.prev_ma = mode_index;
  } else {
    Word16 buf[M];
    for (int i = 0; i < M; i++) lsp_q[i] = c.prev_lsp[i];
    Lsp_prev_extract(c.prev_lsp, buf, fg[c.prev_ma], c.dec_freq_prev, fg_sum_inv[c.prev_ma]);
    Lsp_prev_update(buf, c.dec_freq_prev);
  }
}

void D_lsp(const Word16 prm[], Word16 lsp_q[], Word16 erase) {
  Word16 lsf_q[M];
  Lsp_iqua_cs(prm, lsf_q, erase);
  Lsf_lsp2(lsf_q, lsp_q, M);
}

void Dec_lag3(Word16 index, Word16 i_subfr, Word16* T0, Word16* T0_frac) {
  if (i_subfr == 0) {
    if (sub(index, 197) < 0) {
      *T0 = add(mult(add(index, 2), 10923), 19);
      Word16 i = add(add(*T0, *T0), *T0);
      *T0_frac = add(sub(index, i), 58);
    } else {
      *T0 = sub(index, 112);
      *T0_frac = 0;
    }
    return;
  }
  Word16 T0_min = sub(*T0, 5);
  if (sub(T0_min, PIT_MIN) < 0) T0_min = PIT_MIN;
  Word16 T0_max = add(T0_min, 9);
  if (sub(T0_max, PIT_MAX) > 0) {
    T0_max = PIT_MAX;
    T0_min = sub(T0_max, 9);
  }
  Word16 i = sub(mult(add(index, 2), 10923), 1);
  *T0 = add(i, T0_min);
  i = add(add(i, i), i);
  *T0_frac = sub(sub(index, 2), i);
}

void Decod_ACELP(Word16 sign, Word16 index, Word16 cod[]) {
  Word16 pos[4];
  Word16 i = static_cast<Word16>(index & 7);
  pos[0] = add(i, shl(i, 2));
  index = shr(index, 3);
  i = static_cast<Word16>(index & 7);
  i = add(i, shl(i, 2));
  pos[1] = add(i, 1);
  index = shr(index, 3);
  i = static_cast<Word16>(index & 7);
  i = add(i, shl(i, 2));
  pos[2] = add(i, 2);
  index = shr(index, 3);
  Word16 j = static_cast<Word16>(index & 1);
  index = shr(index, 1);
  i = static_cast<Word16>(index & 7);
  i = add(i, shl(i, 2));
  i = add(i, 3);
  pos[3] = add(i, j);
  for (int k = 0; k < L_SUBFR; k++) cod[k] = 0;
  for (int k = 0; k < 4; k++) {
    cod[pos[k]] = (sign & 1) ? 8191 : -8192;
    sign = shr(sign, 1);
  }
}

void Dec_gain(Word16 index, const Word16 code[], Word16 bfi, Word16* gain_pit,
              Word16* gain_cod) {
  g729a_channel& c = *g729a_current;
  if (bfi != 0) {
    *gain_pit = mult(*gain_pit, 29491);
    if (sub(*gain_pit, 29491) > 0) *gain_pit = 29491;
    *gain_cod = mult(*gain_cod, 32111);
    Gain_update_erasure(c.dec_past_qua_en);
    return;
  }
  Word16 index1 = imap1[shr(index, NCODE2_B)];
  Word16 index2 = imap2[index & (NCODE2 - 1)];
  *gain_pit = add(gbk1[index1][0], gbk2[index2][0]);
  Word16 gcode0, exp_gcode0;
  Gain_predict(c.dec_past_qua_en, code, L_SUBFR, &gcode0, &exp_gcode0);
  Word32 L_gbk12 = L_add(L_deposit_l(gbk1[index1][1]), L_deposit_l(gbk2[index2][1]));
  Word16 tmp = extract_l(L_shr(L_gbk12, 1));
  Word32 acc = L_mult(tmp, gcode0);
  acc = L_shl(acc, add(negate(exp_gcode0), -12 - 1 + 1 + 16));
  *gain_cod = extract_h(acc);
  Gain_update(c.dec_past_qua_en, L_gbk12);
}

// Long-term post-filter on the residual: the lag of best correlation in
// [t0_min, t0_max], applied when its prediction gain reaches 3 dB.
void pit_pst_filt(const Word16* signal, const Word16* scal_sig, Word16 t0_min, Word16 t0_max,
                  Word16 L_subfr, Word16* signal_pst) {
  Word32 cor_max = MIN_32;
  Word16 t0 = t0_min;
  const Word16* deb_sig = &scal_sig[-t0_min];
  for (Word16 i = t0_min; i <= t0_max; i++) {
    Word32 corr = L_mac_n(0, scal_sig, deb_sig, L_subfr);
    if (L_sub(corr, cor_max) > 0) {
      cor_max = corr;
      t0 = i;
    }
    deb_sig--;
  }
  Word32 ener = 1;
  const Word16* p = scal_sig - t0;
  for (int i = 0; i < L_subfr; i++) ener = L_mac(ener, p[i], p[i]);
  Word32 ener0 = 1;
  for (int i = 0; i < L_subfr; i++) ener0 = L_mac(ener0, scal_sig[i], scal_sig[i]);
  if (cor_max < 0) cor_max = 0;
  Word32 temp = cor_max;
  if (ener > temp) temp = ener;
  if (ener0 > temp) temp = ener0;
  Word16 j = norm_l(temp);
  Word16 cmax = round(L_shl(cor_max, j));
  Word16 en = round(L_shl(ener, j));
  Word16 en0 = round(L_shl(ener0, j));
  temp = L_mult(cmax, cmax);
  temp = L_sub(temp, L_shr(L_mult(en, en0), 1));
  if (temp < 0) {
    for (int i = 0; i < L_subfr; i++) signal_pst[i] = signal[i];
    return;
  }
  Word16 g0, gain;
  if (sub(cmax, en) > 0) {
    g0 = INV_GAMMAP;
    gain = GAMMAP_2;
  } else {
    cmax = shr(mult(cmax, GAMMAP), 1);
    en = shr(en, 1);
    Word16 i = add(cmax, en);
    if (i > 0) {
      gain = div_s(cmax, i);
      g0 = sub(32767, gain);
    } else {
      g0 = 32767;
      gain = 0;
    }
  }
  for (int i = 0; i < L_subfr; i++)
    signal_pst[i] = add(mult(g0, signal[i]), mult(gain, signal[i - t0]));
}

void preemphasis(Word16* signal, Word16 g, Word16 L) {
  g729a_channel& c = *g729a_current;
  Word16 temp = signal[L - 1];
  for (int i = L - 1; i > 0; i--) signal[i] = sub(signal[i], mult(g, signal[i - 1]));
  signal[0] = sub(signal[0], mult(g, c.mem_pre));
  c.mem_pre = temp;
}

// Scales the post-filtered subframe to the energy of the synthesis.
void agc(const Word16* sig_in, Word16* sig_out, Word16 l_trm) {
  g729a_channel& c = *g729a_current;
  Word16 temp = shr(sig_out[0], 2);
  Word32 s = L_mult(temp, temp);
  for (int i = 1; i < l_trm; i++) {
    temp = shr(sig_out[i], 2);
    s = L_mac(s, temp, temp);
  }
  if (s == 0) {
    c.past_gain = 0;
    return;
  }
  Word16 exp = sub(norm_l(s), 1);
  Word16 gain_out = round(L_shl(s, exp));
  temp = shr(sig_in[0], 2);
  s = L_mult(temp, temp);
  for (int i = 1; i < l_trm; i++) {
    temp = shr(sig_in[i], 2);
    s = L_mac(s, temp, temp);
  }
  Word16 g0;
  if (s == 0) {
    g0 = 0;
  } else {
    Word16 i = norm_l(s);
    Word16 gain_in = round(L_shl(s, i));
    exp = sub(exp, i);
    s = L_deposit_l(div_s(gain_out, gain_in));
    s = L_shl(s, 7);
    s = L_shr(s, exp);
    s = Inv_sqrt(s);
    i = round(L_shl(s, 9));
    g0 = mult(i, AGC_FAC1);
  }
  Word16 gain = c.past_gain;
  for (int i = 0; i < l_trm; i++) {
    gain = mult(gain, AGC_FAC);
    gain = add(gain, g0);
    sig_out[i] = extract_h(L_shl(L_mult(sig_out[i], gain), 3));
  }
  c.past_gain = gain;
}

}  // namespace

void Init_Decod_ld8a() {
  g729a_channel& c = *g729a_current;
  for (int i = 0; i < EXC; i++) c.dec_old_exc[i] = 0;
  for (int i = 0; i < M; i++) c.mem_syn[i] = 0;
  c.dec_sharp = SHARPMIN;
  c.old_T0 = 60;
  c.gain_code = 0;
  c.gain_pitch = 0;
  // Lsp_decw_reset
  for (int k = 0; k < MA_NP; k++)
    for (int i = 0; i < M; i++) c.dec_freq_prev[k][i] = freq_prev_reset[i];
  c.prev_ma = 0;
  for (int i = 0; i < M; i++) c.prev_lsp[i] = freq_prev_reset[i];
}

void Decod_ld8a(Word16 parm[], Word16 synth[], Word16 A_t[], Word16* T2) {
  g729a_channel& c = *g729a_current;
  Word16* exc = c.dec_old_exc + EXC;
  Word16 lsp_new[M];
  Word16 code[L_SUBFR];
  Word16 T0 = 0, T0_frac = 0;

  Word16 bfi = *parm++;
  D_lsp(parm, lsp_new, add(bfi, c.bad_lsf));
  parm += 2;
  Int_qlpc(c.dec_lsp_old, lsp_new, A_t);
  for (int i = 0; i < M; i++) c.dec_lsp_old[i] = lsp_new[i];

  Word16* Az = A_t;
  for (int i_subfr = 0; i_subfr < L_FRAME; i_subfr += L_SUBFR) {
    Word16 index = *parm++;
    Word16 bad_pitch = bfi;
    if (i_subfr == 0) bad_pitch = add(bfi, *parm++);
    if (bad_pitch == 0) {
      Dec_lag3(index, static_cast<Word16>(i_subfr), &T0, &T0_frac);
      c.old_T0 = T0;
    } else {
      T0 = c.old_T0;
      T0_frac = 0;
      c.old_T0 = add(c.old_T0, 1);
      if (sub(c.old_T0, PIT_MAX) > 0) c.old_T0 = PIT_MAX;
    }
    *T2++ = T0;

    Pred_lt_3(&exc[i_subfr], T0, T0_frac, L_SUBFR);

    if (bfi != 0) {
      parm[0] = static_cast<Word16>(Random() & 0x1fff);
      parm[1] = static_cast<Word16>(Random() & 0x000f);
    }
    Decod_ACELP(parm[1], parm[0], code);
    parm += 2;
    Word16 j = shl(c.dec_sharp, 1);
    if (sub(T0, L_SUBFR) < 0) {
      for (int i = T0; i < L_SUBFR; i++) code[i] = add(code[i], mult(code[i - T0], j));
    }

    index = *parm++;
    Dec_gain(index, code, bfi, &c.gain_pitch, &c.gain_code);

    c.dec_sharp = c.gain_pitch;
    if (sub(c.dec_sharp, SHARPMAX) > 0) c.dec_sharp = SHARPMAX;
    if (sub(c.dec_sharp, SHARPMIN) < 0) c.dec_sharp = SHARPMIN;

    for (int i = 0; i < L_SUBFR; i++) {
      Word32 t = L_mult(exc[i + i_subfr], c.gain_pitch);
      t = L_mac(t, code[i], c.gain_code);
      t = L_shl(t, 1);
      exc[i + i_subfr] = round(t);
    }

    Overflow = 0;
    Syn_filt(Az, &exc[i_subfr], &synth[i_subfr], L_SUBFR, c.mem_syn, 0);
    if (Overflow != 0) {
      // The synthesis saturated: scale the excitation history down and
      // synthesise the subframe again.
      for (int i = 0; i < PIT_MAX + L_INTERPOL + L_FRAME; i++)
        c.dec_old_exc[i] = shr(c.dec_old_exc[i], 2);
      Syn_filt(Az, &exc[i_subfr], &synth[i_subfr], L_SUBFR, c.mem_syn, 1);
    } else {
      for (int i = 0; i < M; i++) c.mem_syn[i] = synth[i_subfr + L_SUBFR - M + i];
    }
    Az += MP1;
  }
  for (int i = 0; i < PIT_MAX + L_INTERPOL; i++) c.dec_old_exc[i] = c.dec_old_exc[i + L_FRAME];
}

void Init_Post_Filter() {
  g729a_channel& c = *g729a_current;
  for (int i = 0; i < M; i++) c.mem_syn_pst[i] = 0;
  for (int i = 0; i < PIT_MAX + L_SUBFR; i++) {
    c.res2_buf[i] = 0;
    c.scal_res2_buf[i] = 0;
  }
}

void Post_Filter(Word16* syn, const Word16* Az_4, const Word16* T) {
  g729a_channel& c = *g729a_current;
  Word16* res2 = c.res2_buf + RES2;
  Word16* scal_res2 = c.scal_res2_buf + RES2;
  Word16 res2_pst[L_SUBFR];
  Word16 syn_pst[L_FRAME];
  Word16 Ap3[MP1], Ap4[MP1];
  Word16 h[L_H];
  const Word16* Az = Az_4;
  for (int i_subfr = 0; i_subfr < L_FRAME; i_subfr += L_SUBFR) {
    Word16 t0_min = sub(*T++, 3);
    Word16 t0_max = add(t0_min, 6);
    if (sub(t0_max, PIT_MAX) > 0) {
      t0_max = PIT_MAX;
      t0_min = sub(t0_max, 6);
    }
    Weight_Az(Az, GAMMA2_PST, M, Ap3);
    Weight_Az(Az, GAMMA1_PST, M, Ap4);
    Residu(Ap3, &syn[i_subfr], res2, L_SUBFR);
    for (int j = 0; j < L_SUBFR; j++) scal_res2[j] = shr(res2[j], 2);
    pit_pst_filt(res2, scal_res2, t0_min, t0_max, L_SUBFR, res2_pst);

    // Tilt compensation from the impulse response of Ap3 / Ap4.
    for (int i = 0; i < MP1; i++) h[i] = Ap3[i];
    for (int i = MP1; i < L_H; i++) h[i] = 0;
    Syn_filt(Ap4, h, h, L_H, &h[M + 1], 0);
    Word32 t = L_mult(h[0], h[0]);
    for (int i = 1; i < L_H; i++) t = L_mac(t, h[i], h[i]);
    Word16 temp1 = extract_h(t);
    t = L_mult(h[0], h[1]);
    for (int i = 1; i < L_H - 1; i++) t = L_mac(t, h[i], h[i + 1]);
    Word16 temp2 = extract_h(t);
    if (temp2 <= 0) {
      temp2 = 0;
    } else {
      temp2 = mult(temp2, MU);
      temp2 = div_s(temp2, temp1);
    }
    preemphasis(res2_pst, temp2, L_SUBFR);

    Syn_filt(Ap4, res2_pst, &syn_pst[i_subfr], L_SUBFR, c.mem_syn_pst, 1);
    agc(&syn[i_subfr], &syn_pst[i_subfr], L_SUBFR);

    for (int i = 0; i < PIT_MAX; i++) {
      c.res2_buf[i] = c.res2_buf[i + L_SUBFR];
      c.scal_res2_buf[i] = c.scal_res2_buf[i + L_SUBFR];
    }
    Az += MP1;
  }
  for (int i = 0; i < M; i++) syn[i - M] = syn[L_FRAME - M + i];
  for (int i = 0; i < L_FRAME; i++) syn[i] = syn_pst[i];
}

void Init_Post_Process() {
  g729a_channel& c = *g729a_current;
  c.out_y2_hi = c.out_y2_lo = c.out_y1_hi = c.out_y1_lo = c.out_x0 = c.out_x1 = 0;
}

void Post_Process(Word16 signal[], Word16 lg) {
  g729a_channel& c = *g729a_current;
  for (int i = 0; i < lg; i++) {
    Word16 x2 = c.out_x1;
    c.out_x1 = c.out_x0;
    c.out_x0 = signal[i];
    Word32 t = Mpy_32_16(c.out_y1_hi, c.out_y1_lo, a100[1]);
    t = L_add(t, Mpy_32_16(c.out_y2_hi, c.out_y2_lo, a100[2]));
    t = L_mac(t, c.out_x0, b100[0]);
    t = L_mac(t, c.out_x1, b100[1]);
    t = L_mac(t, x2, b100[2]);
    t = L_shl(t, 2);
    c.out_y2_hi = c.out_y1_hi;
    c.out_y2_lo = c.out_y1_lo;
    L_Extract(t, &c.out_y1_hi, &c.out_y1_lo);
    signal[i] = round(L_shl(t, 1));
  }
}

}  // namespace g729a
