#include "server/codecs/vq_metrics.h"

namespace {

int32_t byte_at(const str& block, int32_t i) { return i < block.length() ? block.at(i) : 0; }
// Big-endian; its first byte alone when only that one is there.
int32_t be16_at(const str& block, int32_t i) {
  if (i >= block.length()) return 0;
  if (i + 1 >= block.length()) return block.at(i);
  return (block.at(i) << 8) | block.at(i + 1);
}

}  // namespace

str vq_percent(int32_t value, int32_t scale) {
  if (scale <= 0) return str("0.0");
  const int64_t p = (int64_t{value} * 1000 + scale / 2) / scale;
  return str::format("%d.%d", fmt_int64(p / 10), fmt_int64(p % 10));
}

str vq_metrics_lines(const str& block, int32_t iaj) {
  if (block.length() <= 4) return str();
  str text;
  const int32_t jba = (byte_at(block, 28) >> 4) & 3, jbr = byte_at(block, 28) & 15;
  const int32_t jbn = be16_at(block, 30), jbm = be16_at(block, 32), jbx = be16_at(block, 34);
  if (jba != 0 || jbr != 0 || jbn != 0 || jbm != 0 || jbx != 0)
    text += str::format("JitterBuffer:JBA=%d JBR=%d JBN=%d JBM=%d JBX=%d\r\n", fmt_int(jba), fmt_int(jbr),
                        fmt_int(jbn), fmt_int(jbm), fmt_int(jbx));
  text += str::format("PacketLoss:NLR=%s JDR=%s\r\n", fmt_str(vq_percent(byte_at(block, 8), 255)),
                      fmt_str(vq_percent(byte_at(block, 9), 255)));
  text += str::format("BurstGapLoss:BLD=%s BD=%d GLD=%s GD=%d GMIN=%d\r\n",
                      fmt_str(vq_percent(byte_at(block, 10), 255)), fmt_int(be16_at(block, 12)),
                      fmt_str(vq_percent(byte_at(block, 11), 255)), fmt_int(be16_at(block, 14)),
                      fmt_int(byte_at(block, 23)));
  text += str::format("Delay:RTD=%d ESD=%d IAJ=%d\r\n", fmt_int(be16_at(block, 16)), fmt_int(be16_at(block, 18)),
                      fmt_int(iaj));
  const int32_t lq = byte_at(block, 26), cq = byte_at(block, 27);
  if (lq != 127 && cq != 127)
    text += str::format("QualityEst:MOSLQ=%d.%d MOSCQ=%d.%d\r\n", fmt_int(lq / 10), fmt_int(lq % 10),
                        fmt_int(cq / 10), fmt_int(cq % 10));
  const int32_t rerl = byte_at(block, 22);
  if (rerl != 127) text += str::format("Signal:RERL=%d\r\n", fmt_int(rerl));
  return text;
}
