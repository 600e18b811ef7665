#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace roq {

constexpr uint16_t kChunkSignature = 0x1084;
constexpr uint16_t kChunkInfo = 0x1001;
constexpr uint16_t kChunkCodebook = 0x1002;
constexpr uint16_t kChunkVq = 0x1011;
constexpr uint16_t kChunkSoundMono = 0x1020;
constexpr uint16_t kChunkSoundStereo = 0x1021;

// Common players refuse a chunk with a larger payload.
constexpr size_t kMaxChunkPayload = 65536;
constexpr size_t kChunkHeaderSize = 8;

// Appends the 8-byte header (id, payload length, argument) and the payload.
void AppendChunk(std::vector<uint8_t>& out, uint16_t id, uint16_t arg, std::span<const uint8_t> payload);

// The first 8 bytes of every file; its length field is 0xFFFFFFFF.
void AppendSignature(std::vector<uint8_t>& out, int fps);

void AppendInfo(std::vector<uint8_t>& out, int width, int height);

// The codebook chunk argument: high byte the 2x2 count, low byte the 4x4
// count, where 0 stands for 256 (the 4x4 count 0 reads as 256 only when the
// payload has room after the 2x2 vectors, so 0 vectors also encodes as 0).
uint16_t CodebookArgument(int count2x2, int count4x4);

void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);

}  // namespace roq
