/*
 * Builds the pieces of a RoQ file by appending bytes to a vector, low byte first. AppendChunk
 * takes the length from the finished payload, while the signature writes its header directly
 * because its length field is not a payload size.
 */
#include "encoder/roq_writer.h"

namespace roq {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

void AppendChunk(std::vector<uint8_t>& out, uint16_t id, uint16_t arg, std::span<const uint8_t> payload) {
  PutU16(out, id);
  PutU32(out, static_cast<uint32_t>(payload.size()));
  PutU16(out, arg);
  out.insert(out.end(), payload.begin(), payload.end());
}

void AppendSignature(std::vector<uint8_t>& out, int fps) {
  PutU16(out, kChunkSignature);
  PutU32(out, 0xFFFFFFFFu);
  PutU16(out, static_cast<uint16_t>(fps));
}

void AppendInfo(std::vector<uint8_t>& out, int width, int height) {
  std::vector<uint8_t> payload;
  PutU16(payload, static_cast<uint16_t>(width));
  PutU16(payload, static_cast<uint16_t>(height));
  // RoqDecoder refuses an info payload under 8 bytes, though it reads only the width and height.
  PutU16(payload, 8);
  PutU16(payload, 4);
  AppendChunk(out, kChunkInfo, 0, payload);
}

// Masking turns 256 into 0, so 256 and 10 give 0x000A.
uint16_t CodebookArgument(int count2x2, int count4x4) {
  return static_cast<uint16_t>(((count2x2 & 0xFF) << 8) | (count4x4 & 0xFF));
}

}  // namespace roq
