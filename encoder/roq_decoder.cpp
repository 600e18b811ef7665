/*
 * Turns a RoQ file into chunks and decodes them one at a time into a picture and sound samples.
 * SplitRoqChunks cuts the file, and Feed hands each chunk to the step for its id. An info chunk
 * has to come before the first picture, since it sizes the two frame buffers, and a codebook
 * before the pictures that use its vectors. Each picture is drawn into the buffer not on show,
 * with motion copies read from the one that is, and the two change roles once it is complete.
 */
#include "encoder/roq_decoder.h"

#include <cstring>

#include "encoder/roq_writer.h"

namespace roq {
namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }

// The VQ chunk as a decoder meets it: 2-bit codes from 16-bit words, argument
// bytes in between. Reading past the end yields zeros and marks the stream bad.
struct VqStream {
  const uint8_t* p;
  const uint8_t* end;
  uint32_t word = 0;
  int left = 0;
  bool overrun = false;

  // At the end this returns zeros rather than stopping, so callers can finish a block and test
  // overrun once.
  int Byte() {
    if (p == end) {
      overrun = true;
      return 0;
    }
    return *p++;
  }
  // Codes come from the top of the word down: the bytes 00 E4 make 0xE400, read as 3, 2, 1, 0. A
  // word is fetched only when a code is needed, so the argument bytes of its eight codes lie
  // between it and the next word.
  int Code() {
    if (left == 0) {
      word = uint32_t(Byte());
      word |= uint32_t(Byte()) << 8;
      left = 16;
    }
    left -= 2;
    return int(word >> left) & 3;
  }
};

// Where the frame being drawn lives and where motion copies come from.
struct Planes {
  uint8_t* dst[3];
  const uint8_t* src[3];
  int stride, width, height;
};

}  // namespace

// Chunks are appended to whatever the vector already holds. Their payload pointers lead into the
// file's bytes, which must therefore outlive them.
bool SplitRoqChunks(std::span<const uint8_t> file, std::vector<RoqChunk>& chunks, std::string& error) {
  size_t pos = 0;
  while (pos < file.size()) {
    if (file.size() - pos < kChunkHeaderSize) {
      error = "the file ends inside a chunk header at byte " + std::to_string(pos);
      return false;
    }
    RoqChunk c;
    c.offset = pos;
    c.id = U16(&file[pos]);
    c.size = U32(&file[pos + 2]);
    c.arg = U16(&file[pos + 6]);
    pos += kChunkHeaderSize;
    // The signature's length field is no real length, so it counts as 0 and the next chunk starts
    // right after the header.
    if (c.id == kChunkSignature) c.size = 0;
    // Comparing with the bytes that remain, instead of adding the size to pos, cannot overflow for
    // a huge size.
    if (file.size() - pos < c.size) {
      error = "the file ends inside a chunk of " + std::to_string(c.size) + " bytes at byte " +
              std::to_string(c.offset);
      return false;
    }
    c.payload = file.data() + pos;
    pos += c.size;
    chunks.push_back(c);
  }
  return true;
}

// The codebook arrays keep their old bytes, but with both counts at 0 no block can name a vector
// in them.
void RoqDecoder::Reset() {
  error_.clear();
  width_ = height_ = fps_ = frames_ = 0;
  for (Picture& p : buf_) p.Resize(0, 0);
  current_ = 0;
  count2_ = count4_ = 0;
  sound_.clear();
  soundChannels_ = 0;
}

bool RoqDecoder::Fail(const char* why) {
  error_ = why;
  return false;
}

bool RoqDecoder::Feed(const RoqChunk& c) {
  error_.clear();
  switch (c.id) {
    case kChunkSignature:
      fps_ = c.arg;
      return true;
    case kChunkInfo:
      return Info(c);
    case kChunkCodebook:
      return Codebook(c);
    case kChunkVq:
      return Vq(c);
    case kChunkSoundMono:
      return Sound(c, 1);
    case kChunkSoundStereo:
      return Sound(c, 2);
    default:
      return true;
  }
}

bool RoqDecoder::Info(const RoqChunk& c) {
  if (c.size < 8) return Fail("the info chunk is shorter than 8 bytes");
  const int w = U16(c.payload), h = U16(c.payload + 2);
  // Vq walks whole 16x16 blocks, so any other size would make it draw past the planes.
  if (w == 0 || h == 0 || w % 16 || h % 16) return Fail("the picture size is not a multiple of 16");
  if (w > kMaxDecodeSize || h > kMaxDecodeSize) return Fail("the picture is larger than 4096 pixels");
  // A repeated info chunk of the same size leaves the buffers alone, because later frames build on
  // their pixels.
  if (width_ == w && height_ == h) return true;
  if (frames_ > 0) return Fail("the picture size changes in the middle of the video");
  width_ = w;
  height_ = h;
  buf_[0].Resize(w, h);
  buf_[1].Resize(w, h);
  return true;
}

bool RoqDecoder::Codebook(const RoqChunk& c) {
  // A count byte of 0 means 256 for the 2x2 vectors. For the 4x4 vectors the size decides: with an
  // argument of 0, 2560 bytes hold 256 of each (1536 + 1024), while 1536 bytes hold no 4x4
  // vectors.
  const int count2 = (c.arg >> 8) ? (c.arg >> 8) : 256;
  int count4 = c.arg & 0xFF;
  if (count4 == 0 && c.size > uint32_t(count2) * 6) count4 = 256;
  // This exact match bounds both copies below. It comes before any member changes, so a refused
  // codebook leaves the former one in use.
  if (c.size != uint32_t(count2 * 6 + count4 * 4)) return Fail("a codebook's size does not match its counts");
  count2_ = count2;
  count4_ = count4;
  std::memcpy(cells_, c.payload, size_t(count2) * 6);
  std::memcpy(quadCells_, c.payload + count2 * 6, size_t(count4) * 4);
  for (int e = 0; e < count4; ++e) {
    quadBad_[e] = false;
    for (int q = 0; q < 4; ++q) {
      const uint8_t cell = quadCells_[e][q];
      // A quarter naming a missing 2x2 vector only marks the entry, and decoding fails if a block
      // uses it. The lookup below stays inside the table even then, as a byte cannot exceed 255.
      quadBad_[e] |= cell >= count2;
      const uint8_t* v = cells_[cell];
      // For the bottom-right quarter, q = 3, this is 10, and its pixels go to 10, 11, 14 and 15.
      const int at = (q >> 1) * 8 + (q & 1) * 2;  // top-left pixel of the quarter in rows of four
      for (int k = 0; k < 4; ++k) {
        const int i = at + (k >> 1) * 4 + (k & 1);
        quadY_[e][i] = v[k];
        quadU_[e][i] = v[4];
        quadV_[e][i] = v[5];
      }
    }
  }
  return true;
}

bool RoqDecoder::Sound(const RoqChunk& c, int channels) {
  if (strict_ && c.size % channels) return Fail("a stereo sound chunk holds an odd number of bytes");
  if (soundChannels_ && soundChannels_ != channels) return Fail("the sound changes between mono and stereo");
  soundChannels_ = channels;
  int predictor[2];
  if (channels == 1) {
    predictor[0] = int16_t(c.arg);
  } else {
    // Each stereo predictor starts from an upper byte alone: 0x12FE gives 4608 on the left and
    // -512 on the right.
    predictor[0] = int16_t(c.arg & 0xFF00);
    predictor[1] = int16_t(uint16_t(c.arg << 8));
  }
  // Outside strict mode an odd last byte of a stereo chunk is dropped.
  const size_t n = c.size - c.size % channels;
  sound_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // A reference, so that each decoded sample becomes the predictor for the next one of its
    // channel.
    int& p = predictor[i % channels];
    p = DpcmDecode(p, c.payload[i]);
    sound_[i] = int16_t(p);
  }
  return true;
}

namespace {

void Fill2x2(uint8_t* p, int stride, uint8_t v) { p[0] = p[1] = p[stride] = p[stride + 1] = v; }

// Draws a 2x2 vector: four Y values, then one U and one V shared by all four pixels. The chroma
// planes have full resolution, so one offset serves all three.
void Cell(const Planes& f, int x, int y, const uint8_t* v) {
  const size_t at = size_t(y) * f.stride + x;
  uint8_t* py = f.dst[0] + at;
  py[0] = v[0];
  py[1] = v[1];
  py[f.stride] = v[2];
  py[f.stride + 1] = v[3];
  Fill2x2(f.dst[1] + at, f.stride, v[4]);
  Fill2x2(f.dst[2] + at, f.stride, v[5]);
}

void Quad4(const Planes& f, int x, int y, const uint8_t* const vy, const uint8_t* const vu,
           const uint8_t* const vv) {
  const size_t at = size_t(y) * f.stride + x;
  const uint8_t* const from[3] = {vy, vu, vv};
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 4; ++r) std::memcpy(f.dst[p] + at + size_t(r) * f.stride, from[p] + r * 4, 4);
}

// Draws a 4x4 vector at double size, each entry covering 2x2 pixels: column 5 of row 2 takes entry
// 6.
void Quad8(const Planes& f, int x, int y, const uint8_t* const vy, const uint8_t* const vu,
           const uint8_t* const vv) {
  const size_t at = size_t(y) * f.stride + x;
  const uint8_t* const from[3] = {vy, vu, vv};
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 8; ++r) {
      uint8_t* row = f.dst[p] + at + size_t(r) * f.stride;
      const uint8_t* v = from[p] + (r >> 1) * 4;
      for (int i = 0; i < 8; ++i) row[i] = v[i >> 1];
    }
}

// Each half of the byte is an offset from 8, and the chunk's mean motion is subtracted as well.
// With x = 16, y = 32, b = 0x79, mx = -1 and my = 2 the source is (18, 29). Source and target are
// different buffers, so the copies cannot overlap.
bool Move(const Planes& f, int x, int y, int size, int b, int mx, int my) {
  const int sx = x + 8 - (b >> 4) - mx, sy = y + 8 - (b & 15) - my;
  if (sx < 0 || sy < 0 || sx + size > f.width || sy + size > f.height) return false;
  const size_t to = size_t(y) * f.stride + x, from = size_t(sy) * f.stride + sx;
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < size; ++r)
      std::memcpy(f.dst[p] + to + size_t(r) * f.stride, f.src[p] + from + size_t(r) * f.stride, size_t(size));
  return true;
}

}  // namespace

bool RoqDecoder::Vq(const RoqChunk& c) {
  if (width_ == 0) return Fail("a picture comes before the info chunk");
  // Both halves of the argument are signed: 0xFF02 means mx = -1 and my = 2.
  const int mx = int8_t(c.arg >> 8), my = int8_t(c.arg & 0xFF);
  Picture& draw = buf_[1 - current_];
  const Picture& previous = buf_[current_];
  const Planes f = {{draw.plane[0].data(), draw.plane[1].data(), draw.plane[2].data()},
                    {previous.plane[0].data(), previous.plane[1].data(), previous.plane[2].data()},
                    width_,
                    width_,
                    height_};
  const bool first = frames_ == 0;
  VqStream s{c.payload, c.payload + c.size};
  for (int y16 = 0; y16 < height_; y16 += 16)
    for (int x16 = 0; x16 < width_; x16 += 16)
      for (int b = 0; b < 4; ++b) {
        const int x = x16 + (b & 1) * 8, y = y16 + (b >> 1) * 8;
        // Code 0 matches no branch below and leaves the block as the drawing buffer has it, which
        // is the picture from two frames back, not the one on show.
        const int code = s.Code();
        if (first && strict_ && code < 2) return Fail("the first frame keeps or moves a block");
        if (code == 1) {
          if (!Move(f, x, y, 8, s.Byte(), mx, my)) return Fail("a motion vector points outside the frame");
        } else if (code == 2) {
          const int e = s.Byte();
          // The count is tested first, since quadBad_ is only current for entries below it.
          if (e >= count4_ || quadBad_[e]) return Fail("a block names a vector beyond the table");
          Quad8(f, x, y, quadY_[e], quadU_[e], quadV_[e]);
        } else if (code == 3) {
          for (int q = 0; q < 4; ++q) {
            const int qx = x + (q & 1) * 4, qy = y + (q >> 1) * 4;
            const int sub = s.Code();
            if (first && strict_ && sub < 2) return Fail("the first frame keeps or moves a block");
            if (sub == 1) {
              if (!Move(f, qx, qy, 4, s.Byte(), mx, my))
                return Fail("a motion vector points outside the frame");
            } else if (sub == 2) {
              const int e = s.Byte();
              if (e >= count4_ || quadBad_[e]) return Fail("a block names a vector beyond the table");
              Quad4(f, qx, qy, quadY_[e], quadU_[e], quadV_[e]);
            } else if (sub == 3) {
              for (int k = 0; k < 4; ++k) {
                const int e = s.Byte();
                if (e >= count2_) return Fail("a block names a vector beyond the table");
                Cell(f, qx + (k & 1) * 2, qy + (k >> 1) * 2, cells_[e]);
              }
            }
          }
        }
        // Tested once per 8x8 block, which is enough to stop soon after the data runs out.
        if (s.overrun) return Fail("the picture's data ends too soon");
      }
  if (strict_ && s.p != s.end) return Fail("a picture chunk has bytes left over");
  // Reached only by a complete picture, so after a failure Shown() is still the last good frame.
  current_ = 1 - current_;
  // The second frame is drawn over the other buffer, so that one needs the first picture too for
  // blocks that are kept.
  if (first) buf_[1 - current_] = buf_[current_];
  ++frames_;
  return true;
}

}  // namespace roq
