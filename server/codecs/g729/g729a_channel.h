// G.729 Annex A codec (8 kbit/s CS-ACELP, 10-ms frames of 80 samples at
// 8000 Hz, 10 bytes per frame), fixed point and bit-exact with the
// Recommendation's reference.
//
// A g729a_channel is plain memory inside its owner (the codec state of a
// media direction) and holds the whole state of one encoder and one
// decoder; a user that encodes and decodes keeps two records, one per
// direction. Every procedure works on the record that g729a_current points
// at, and the operator flags and the random seed are process-wide, so one
// frame or initialisation runs at a time in the process: callers are the
// server side's media functions, which hold srv_run_mutex.
#pragma once

#include <cstdint>

#include "server/codecs/g729/g729a_tables.h"

struct g729a_channel {
  // Decoder work buffers, written every frame.
  int16_t Az_dec[2 * g729a::MP1];  // LP coefficients of both subframes, Q12
  int16_t parm[g729a::PRM_SIZE + 1];  // bfi, then the 11 parameters
  int16_t T2[2];                   // integer pitch lags of the subframes
  int16_t synth_buf[g729a::L_FRAME + g729a::M];  // 10 history + 80 samples
  int16_t bad_lsf;
  // Encoder output.
  int16_t prm[g729a::PRM_SIZE];
  // Encoder state.
  int16_t old_speech[g729a::L_TOTAL];  // p_window 0, speech 120, new_speech 160
  int16_t old_wsp[g729a::L_FRAME + g729a::PIT_MAX];  // wsp at 143
  int16_t enc_old_exc[g729a::L_FRAME + g729a::PIT_MAX + g729a::L_INTERPOL];  // exc at 154
  int16_t enc_lsp_old[g729a::M];   // Q15
  int16_t lsp_old_q[g729a::M];
  int16_t mem_w0[g729a::M];
  int16_t mem_w[g729a::M];
  int16_t mem_zero[g729a::M];
  int16_t enc_sharp;               // Q14
  int16_t enc_past_qua_en[4];      // Q10
  // Decoder state.
  int16_t dec_old_exc[g729a::L_FRAME + g729a::PIT_MAX + g729a::L_INTERPOL];  // exc at 154
  int16_t dec_lsp_old[g729a::M];
  int16_t mem_syn[g729a::M];
  int16_t dec_sharp;               // Q14
  int16_t old_T0;
  int16_t gain_code;               // Q1
  int16_t gain_pitch;              // Q14
  // LP analysis fallback for an unstable filter (encoder).
  int16_t old_A[g729a::MP1];       // Q12
  int16_t old_rc[2];
  int16_t dec_freq_prev[g729a::MA_NP][g729a::M];  // Q13
  int16_t prev_ma;
  int16_t prev_lsp[g729a::M];
  int16_t out_y2_hi, out_y2_lo, out_y1_hi, out_y1_lo, out_x0, out_x1;
  int16_t res2_buf[g729a::PIT_MAX + g729a::L_SUBFR];       // res2 at 143
  int16_t scal_res2_buf[g729a::PIT_MAX + g729a::L_SUBFR];  // scal_res2 at 143
  int16_t mem_syn_pst[g729a::M];
  int16_t mem_pre;
  int16_t past_gain;               // Q12
  int16_t in_y2_hi, in_y2_lo, in_y1_hi, in_y1_lo, in_x0, in_x1;
  int16_t dec_past_qua_en[4];      // Q10
  int16_t enc_freq_prev[g729a::MA_NP][g729a::M];  // Q13
  int32_t L_exc_err[4];
};

// The record every procedure of the codec works on.
extern g729a_channel* g729a_current;

// Sets up a record from any contents and leaves g729a_current on it.
void g729a_init_channel(g729a_channel* record);
// One frame: 80 linear samples into 10 bytes, with the encoding record.
void g729a_encode_frame(g729a_channel* record, const int16_t* samples, uint8_t* bytes);
// One frame: 10 bytes into 80 linear samples, with the decoding record.
// Every received frame is a good frame whose parity is taken as correct.
void g729a_decode_frame(g729a_channel* record, const uint8_t* bytes, int16_t* samples);
// The same with the bad-frame indicator and the parity-test result given.
void g729a_decode_frame_flags(g729a_channel* record, const uint8_t* bytes, int bfi,
                              int parity_error, int16_t* samples);

// The 11 parameters of a frame to and from its 10 bytes (RTP "G729" order).
void prm2bits_ld8k(const int16_t* prm, uint8_t* bytes);
void bits2prm_ld8k(const uint8_t* bytes, int16_t* prm);

namespace g729a {

extern Word16 seed;  // state of Random

// Shared procedures.
Word32 Pow2(Word16 exponent, Word16 fraction);
void Log2(Word32 L_x, Word16* exponent, Word16* fraction);
Word32 Inv_sqrt(Word32 L_x);
void Syn_filt(const Word16 a[], const Word16 x[], Word16 y[], Word16 lg, Word16 mem[],
              Word16 update);
void Residu(const Word16 a[], const Word16 x[], Word16 y[], Word16 lg);
void Pred_lt_3(Word16 exc[], Word16 T0, Word16 frac, Word16 L_subfr);
void Lsp_Az(const Word16 lsp[], Word16 a[]);
void Int_qlpc(const Word16 lsp_old[], const Word16 lsp_new[], Word16 Az[]);
void Weight_Az(const Word16 a[], Word16 gamma, Word16 m, Word16 ap[]);
void Lsf_lsp2(const Word16 lsf[], Word16 lsp[], Word16 m);
void Lsp_lsf2(const Word16 lsp[], Word16 lsf[], Word16 m);
void Lsp_expand_1(Word16 buf[], Word16 gap);
void Lsp_expand_2(Word16 buf[], Word16 gap);
void Lsp_expand_1_2(Word16 buf[], Word16 gap);
void Lsp_get_quant(const Word16 (*cb1)[M], const Word16 (*cb2)[M], Word16 code0,
                   Word16 code1, Word16 code2, const Word16 (*fgm)[M],
                   Word16 freq_prev[MA_NP][M], Word16 lspq[], const Word16 fgs[]);
void Lsp_prev_extract(const Word16 lsp[], Word16 lsp_ele[], const Word16 (*fgm)[M],
                      Word16 freq_prev[MA_NP][M], const Word16 fg_sum_inv_m[]);
void Lsp_prev_update(const Word16 lsp_ele[], Word16 freq_prev[MA_NP][M]);
void Lsp_stability(Word16 buf[]);
void Gain_predict(const Word16 past_qua_en[], const Word16 code[], Word16 L_subfr,
                  Word16* gcode0, Word16* exp_gcode0);
void Gain_update(Word16 past_qua_en[], Word32 L_gbk12);
void Gain_update_erasure(Word16 past_qua_en[]);
Word16 Random();

// Encoder (g729a_encoder.cpp).
void Init_Pre_Process();
void Pre_Process(Word16 signal[], Word16 lg);
void Init_Coder_ld8a();
void Coder_ld8a(Word16 ana[]);

// Decoder (g729a_decoder.cpp).
void Init_Decod_ld8a();
void Decod_ld8a(Word16 parm[], Word16 synth[], Word16 A_t[], Word16* T2);
void Init_Post_Filter();
void Post_Filter(Word16* syn, const Word16* Az_4, const Word16* T);
void Init_Post_Process();
void Post_Process(Word16 signal[], Word16 lg);

// Positions inside the record's buffers.
constexpr int NEW_SPEECH = L_TOTAL - L_FRAME;  // 160
constexpr int SPEECH = NEW_SPEECH - L_NEXT;    // 120
constexpr int P_WINDOW = L_TOTAL - L_WINDOW;   // 0
constexpr int WSP = PIT_MAX;                   // 143
constexpr int EXC = PIT_MAX + L_INTERPOL;      // 154
constexpr int SYNTH = M;                       // 10
constexpr int RES2 = PIT_MAX;                  // 143

}  // namespace g729a
