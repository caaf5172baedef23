// Channel initialisation and the 10-ms frame interface of the G.729 Annex A
// codec: 80 linear samples to and from the 10 bytes of one frame, packed in
// the bit order of the RTP payload format "G729".
#include "server/codecs/g729/g729a_basic_op.h"
#include "server/codecs/g729/g729a_channel.h"

using namespace g729a;

void g729a_init_channel(g729a_channel* record) {
  static constexpr int16_t lsp_reset[M] = {30000, 26000, 21000, 15000, 8000,
                                           0,     -8000, -15000, -21000, -26000};
  g729a_current = record;
  g729a_channel& c = *record;
  for (int i = 0; i < M; i++) {
    c.enc_lsp_old[i] = lsp_reset[i];
    c.dec_lsp_old[i] = lsp_reset[i];
  }
  for (int i = 0; i < 4; i++) {
    c.enc_past_qua_en[i] = -14336;
    c.dec_past_qua_en[i] = -14336;
  }
  c.old_A[0] = 4096;
  for (int i = 1; i < MP1; i++) c.old_A[i] = 0;
  c.old_rc[0] = c.old_rc[1] = 0;
  c.mem_pre = 0;
  c.past_gain = 4096;
  for (int i = 0; i < SYNTH; i++) c.synth_buf[i] = 0;
  c.bad_lsf = 0;
  Init_Decod_ld8a();
  Init_Post_Filter();
  Init_Post_Process();
  Init_Pre_Process();
  Init_Coder_ld8a();
  for (int i = 0; i < PRM_SIZE; i++) c.prm[i] = 0;
}

void g729a_encode_frame(g729a_channel* record, const int16_t* samples, uint8_t* bytes) {
  g729a_current = record;
  int16_t* new_speech = record->old_speech + NEW_SPEECH;
  for (int i = 0; i < L_FRAME; i++) new_speech[i] = samples[i];
  Pre_Process(new_speech, L_FRAME);
  Coder_ld8a(record->prm);
  prm2bits_ld8k(record->prm, bytes);
}

void g729a_decode_frame_flags(g729a_channel* record, const uint8_t* bytes, int bfi,
                              int parity_error, int16_t* samples) {
  bits2prm_ld8k(bytes, record->parm + 1);
  record->parm[0] = static_cast<int16_t>(bfi != 0);
  record->parm[4] = static_cast<int16_t>(parity_error != 0);
  g729a_current = record;
  int16_t* synth = record->synth_buf + SYNTH;
  Decod_ld8a(record->parm, synth, record->Az_dec, record->T2);
  Post_Filter(synth, record->Az_dec, record->T2);
  Post_Process(synth, L_FRAME);
  for (int i = 0; i < L_FRAME; i++) samples[i] = synth[i];
}

void g729a_decode_frame(g729a_channel* record, const uint8_t* bytes, int16_t* samples) {
  g729a_decode_frame_flags(record, bytes, 0, 0, samples);
}

void prm2bits_ld8k(const int16_t* prm, uint8_t* bytes) {
  uint64_t acc = 0;  // the 80 bits, first bit highest, in two words
  uint32_t tail = 0;
  int n = 0;
  for (int p = 0; p < PRM_SIZE; p++) {
    int w = bitsno[p];
    uint32_t v = static_cast<uint32_t>(static_cast<uint16_t>(prm[p])) & ((1u << w) - 1);
    for (int b = w - 1; b >= 0; b--, n++) {
      uint32_t bit = (v >> b) & 1u;
      if (n < 64)
        acc |= static_cast<uint64_t>(bit) << (63 - n);
      else
        tail |= bit << (79 - n);
    }
  }
  for (int i = 0; i < 8; i++) bytes[i] = static_cast<uint8_t>(acc >> (56 - 8 * i));
  bytes[8] = static_cast<uint8_t>(tail >> 8);
  bytes[9] = static_cast<uint8_t>(tail);
}

void bits2prm_ld8k(const uint8_t* bytes, int16_t* prm) {
  int n = 0;
  for (int p = 0; p < PRM_SIZE; p++) {
    uint32_t v = 0;
    for (int b = 0; b < bitsno[p]; b++, n++)
      v = (v << 1) | ((bytes[n >> 3] >> (7 - (n & 7))) & 1u);
    prm[p] = static_cast<int16_t>(v);
  }
}
