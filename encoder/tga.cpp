#include "encoder/tga.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encoder/file_bytes.h"

namespace roq {
namespace {

thread_local uint64_t g_bytesRequested = 0;

void* TgaMalloc(size_t size) {
  g_bytesRequested += size;
  return std::malloc(size);
}

[[maybe_unused]] void* TgaRealloc(void* p, size_t size) {
  g_bytesRequested += size;
  return std::realloc(p, size);
}

}  // namespace
}  // namespace roq

#define STBI_MALLOC(size) roq::TgaMalloc(size)
#define STBI_REALLOC(p, size) roq::TgaRealloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace roq {
namespace {

constexpr size_t kHeaderSize = 18;

struct TgaHeader {
  int idLength, colourMapType, imageType;
  int mapFirst, mapLength, mapEntryBits;
  int width, height, bitsPerPixel, descriptor;
};

int U16(const uint8_t* p) { return p[0] | (p[1] << 8); }

TgaHeader ParseHeader(const uint8_t* d) {
  return {d[0], d[1], d[2], U16(d + 3), U16(d + 5), d[7], U16(d + 12), U16(d + 14), d[16], d[17]};
}

bool IsColourMapped(const TgaHeader& h) { return (h.imageType & 7) == 1; }
bool IsRunLength(const TgaHeader& h) { return h.imageType >= 8; }
size_t MapEntryBytes(const TgaHeader& h) { return (size_t(h.mapEntryBits) + 7) / 8; }
size_t PixelBytes(const TgaHeader& h) { return (size_t(h.bitsPerPixel) + 7) / 8; }
size_t MapBytes(const TgaHeader& h) { return h.colourMapType == 1 ? h.mapLength * MapEntryBytes(h) : 0; }

std::string CheckHeader(const TgaHeader& h) {
  const int t = h.imageType;
  if (t == 0) return "the TGA file holds no image data (type 0)";
  if (t != 1 && t != 2 && t != 3 && t != 9 && t != 10 && t != 11)
    return "unsupported TGA image type " + std::to_string(t) + " (supported: 1, 2, 3, 9, 10, 11)";
  if (h.colourMapType > 1) return "invalid TGA colour map type " + std::to_string(h.colourMapType);
  if (h.width == 0 || h.height == 0) return "the TGA image has no pixels (width or height is 0)";
  const std::string bits = std::to_string(h.bitsPerPixel);
  if (IsColourMapped(h)) {
    if (h.colourMapType != 1) return "colour-mapped TGA image without a colour map";
    if (h.mapLength == 0) return "the TGA colour map has no entries";
    if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32)
      return "unsupported TGA colour map entry size of " + std::to_string(h.mapEntryBits) + " bits";
    if (h.bitsPerPixel != 8 && h.bitsPerPixel != 16)
      return "unsupported colour-map index size of " + bits + " bits";
    if (h.mapFirst + h.mapLength > 65535) return "the TGA colour map reaches past entry 65535";
  } else if ((t & 7) == 2) {
    if (h.bitsPerPixel != 15 && h.bitsPerPixel != 16 && h.bitsPerPixel != 24 && h.bitsPerPixel != 32)
      return "unsupported true-colour TGA depth of " + bits + " bits";
  } else if (h.bitsPerPixel != 8 && h.bitsPerPixel != 16) {
    return "unsupported greyscale TGA depth of " + bits + " bits";
  }
  return {};
}

// stb_image reads zeros past the end of its input, so the pixel data must be
// known to be complete before it decodes.
std::string CheckPixelData(const TgaHeader& h, const uint8_t* data, size_t start, size_t size) {
  const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
  const size_t bpp = PixelBytes(h);
  if (!IsRunLength(h)) {
    const uint64_t need = start + pixels * bpp;
    if (need > size)
      return "truncated TGA file: the header needs " + std::to_string(need) + " bytes, the file has " +
             std::to_string(size);
    return {};
  }
  // Packets may run across lines; one that runs past the last pixel is cut there.
  uint64_t done = 0;
  size_t pos = start;
  while (done < pixels && pos < size) {
    const uint8_t packet = data[pos];
    const size_t count = size_t(1) + (packet & 0x7f);
    const size_t payload = (packet & 0x80) ? bpp : count * bpp;
    if (size - pos - 1 < payload) break;
    pos += 1 + payload;
    done += count;
  }
  if (done < pixels)
    return "truncated TGA file: the run-length data ends after " + std::to_string(done) + " of " +
           std::to_string(pixels) + " pixels";
  return {};
}

// stb_image shows an index outside the colour map as colour 0; such a file is
// refused instead, since its picture cannot be known.
std::string CheckMapIndices(const TgaHeader& h, const uint8_t* data, size_t start) {
  if (!IsColourMapped(h)) return {};
  const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
  const size_t bpp = PixelBytes(h);
  const int first = h.mapFirst, last = h.mapFirst + h.mapLength - 1;
  const auto outside = [&](const uint8_t* p) {
    const int index = bpp == 1 ? p[0] : U16(p);
    return index < first || index > last ? index : -1;
  };
  const auto describe = [&](int index) {
    return "the TGA pixel data uses colour-map index " + std::to_string(index) +
           ", but the colour map holds entries " + std::to_string(first) + " to " + std::to_string(last);
  };
  // The data is known to be complete here: the length checks come first.
  if (!IsRunLength(h)) {
    for (uint64_t i = 0; i < pixels; ++i) {
      const int index = outside(data + start + i * bpp);
      if (index >= 0) return describe(index);
    }
    return {};
  }
  uint64_t done = 0;
  size_t pos = start;
  while (done < pixels) {
    const uint8_t packet = data[pos++];
    const size_t count = size_t(1) + (packet & 0x7f);
    const size_t stride = (packet & 0x80) ? 0 : bpp;
    // A packet running past the last pixel is cut there, as when decoding.
    const size_t used = size_t(std::min<uint64_t>(count, pixels - done));
    for (size_t i = 0; i < (stride ? used : 1); ++i) {
      const int index = outside(data + pos + i * stride);
      if (index >= 0) return describe(index);
    }
    pos += stride ? count * stride : bpp;
    done += count;
  }
  return {};
}

// stb_image skips the image ID, but reads the colour map as if its first entry
// were always 0 and refuses a colour map in a true-colour or greyscale file.
// Such files are rewritten into the plain layout it reads correctly: the map
// dropped where no pixel uses it, or shifted so that an index selects the entry
// it names.
bool NeedsRewrite(const TgaHeader& h) {
  return h.colourMapType == 1 && (!IsColourMapped(h) || h.mapFirst != 0);
}

std::vector<uint8_t> Rewrite(const TgaHeader& h, const uint8_t* data, size_t size) {
  const size_t mapStart = kHeaderSize + h.idLength;
  const size_t pixelStart = mapStart + MapBytes(h);
  std::vector<uint8_t> out(data, data + kHeaderSize);
  out[0] = 0;
  if (!IsColourMapped(h)) {
    out[1] = 0;
    std::memset(&out[3], 0, 5);
  } else {
    const int length = h.mapFirst + h.mapLength;
    out[3] = out[4] = 0;
    out[5] = uint8_t(length & 0xff);
    out[6] = uint8_t(length >> 8);
    out.resize(out.size() + h.mapFirst * MapEntryBytes(h), 0);
    out.insert(out.end(), data + mapStart, data + pixelStart);
  }
  out.insert(out.end(), data + pixelStart, data + size);
  return out;
}

// True colour of 24 or 32 bits, plain or run-length, as most programs write
// frames: decoded here straight into the picture, without the general
// decoder's buffer of its own, its pass per pixel and the copy out of it.
bool IsPlainTrueColour(const TgaHeader& h) {
  return (h.imageType == 2 || h.imageType == 10) && (h.bitsPerPixel == 24 || h.bitsPerPixel == 32);
}

// The data is known to be complete (CheckPixelData). Rows come out top row
// first; a right-to-left file is mirrored afterwards, as for the general decoder.
template <size_t kBytes>
void DecodeTrueColour(const TgaHeader& h, const uint8_t* data, RgbImage& image) {
  const int width = h.width, height = h.height;
  const bool bottomUp = !(h.descriptor & 0x20);
  const auto rowStart = [&](int s) {
    return &image.rgb[size_t(bottomUp ? height - 1 - s : s) * size_t(width) * 3];
  };
  const auto copy = [](const uint8_t* from, uint8_t* to, int count) {
    for (int i = 0; i < count; ++i, from += kBytes, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  };
  if (h.imageType == 2) {
    for (int s = 0; s < height; ++s, data += size_t(width) * kBytes) copy(data, rowStart(s), width);
    return;
  }
  // Packets may run across lines; one that runs past the last pixel is cut there.
  int s = 0, x = 0;
  uint8_t* row = rowStart(0);
  while (s < height) {
    const uint8_t packet = *data++;
    int count = 1 + (packet & 0x7f);
    const bool repeated = packet & 0x80;
    while (count > 0 && s < height) {
      const int n = std::min(count, width - x);
      uint8_t* to = row + size_t(x) * 3;
      if (repeated) {
        const uint8_t r = data[2], g = data[1], b = data[0];
        for (int i = 0; i < n; ++i, to += 3) {
          to[0] = r;
          to[1] = g;
          to[2] = b;
        }
      } else {
        copy(data, to, n);
        data += size_t(n) * kBytes;
      }
      count -= n;
      x += n;
      if (x == width) {
        x = 0;
        if (++s < height) row = rowStart(s);
      }
    }
    if (repeated) data += kBytes;
  }
}

void MirrorRows(RgbImage& image) {
  for (int y = 0; y < image.height; ++y) {
    uint8_t* line = &image.rgb[size_t(y) * image.width * 3];
    for (int l = 0, r = image.width - 1; l < r; ++l, --r)
      std::swap_ranges(line + l * 3, line + l * 3 + 3, line + r * 3);
  }
}

}  // namespace

bool DecodeTga(const uint8_t* data, size_t size, RgbImage& image, std::string& error,
               const TgaSizeCheck& checkSize) {
  if (size < kHeaderSize) {
    error = "not a TGA file: " + std::to_string(size) + " bytes is too short for the 18-byte header";
    return false;
  }
  const TgaHeader h = ParseHeader(data);
  error = CheckHeader(h);
  if (error.empty() && checkSize) error = checkSize(h.width, h.height);
  if (!error.empty()) return false;
  const size_t pixelStart = kHeaderSize + h.idLength + MapBytes(h);
  if (pixelStart > size) {
    error = "truncated TGA file: the image ID and colour map need " + std::to_string(pixelStart) +
            " bytes, the file has " + std::to_string(size);
    return false;
  }
  error = CheckPixelData(h, data, pixelStart, size);
  if (!error.empty()) return false;
  error = CheckMapIndices(h, data, pixelStart);
  if (!error.empty()) return false;

  if (size > size_t(INT_MAX)) {
    error = "TGA file too large (over 2 GB)";
    return false;
  }
  // A picture whose bytes would not fit an int (a 32-bit size_t could wrap)
  // is left to the general decoder, which refuses it.
  if (IsPlainTrueColour(h) && uint64_t(h.width) * h.height * 3 <= uint64_t(INT_MAX)) {
    image.width = h.width;
    image.height = h.height;
    image.rgb.resize(size_t(h.width) * h.height * 3);
    g_bytesRequested += image.rgb.size();
    if (h.bitsPerPixel == 24)
      DecodeTrueColour<3>(h, data + pixelStart, image);
    else
      DecodeTrueColour<4>(h, data + pixelStart, image);
    if (h.descriptor & 0x10) MirrorRows(image);
    return true;
  }
  std::vector<uint8_t> rewritten;
  if (NeedsRewrite(h)) {
    rewritten = Rewrite(h, data, size);
    data = rewritten.data();
    size = rewritten.size();
  }
  int width = 0, height = 0, components = 0;
  stbi_uc* pixels = stbi_load_from_memory(data, int(size), &width, &height, &components, 3);
  if (!pixels) {
    error = std::string("cannot decode TGA image: ") + stbi_failure_reason();
    return false;
  }
  image.width = width;
  image.height = height;
  g_bytesRequested += size_t(width) * height * 3;
  image.rgb.assign(pixels, pixels + size_t(width) * height * 3);
  stbi_image_free(pixels);
  if (h.descriptor & 0x10) MirrorRows(image);
  return true;
}

namespace {

// The file's first bytes, up to the header's size; an open stream in `file`.
bool OpenTga(const std::string& path, std::FILE*& file, uint8_t (&header)[kHeaderSize], size_t& got,
             std::string& error) {
  file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  got = std::fread(header, 1, kHeaderSize, file);
  if (std::ferror(file)) {
    // A directory opens on some systems and fails only here.
    error = path + ": cannot read: " + std::strerror(errno);
    std::fclose(file);
    return false;
  }
  return true;
}

}  // namespace

bool ReadTga(const std::string& path, RgbImage& image, std::string& error, const TgaSizeCheck& checkSize,
             std::vector<uint8_t>* into) {
  std::FILE* file = nullptr;
  uint8_t header[kHeaderSize];
  size_t got = 0;
  if (!OpenTga(path, file, header, got, error)) return false;
  if (got == kHeaderSize) {
    const TgaHeader h = ParseHeader(header);
    error = CheckHeader(h);
    if (error.empty() && checkSize) error = checkSize(h.width, h.height);
    if (!error.empty()) {
      std::fclose(file);
      error = path + ": " + error;
      return false;
    }
  }
  std::vector<uint8_t> own;
  std::vector<uint8_t>& bytes = into ? *into : own;
  bytes.assign(header, header + got);
  const bool failed = !AppendRestOfFile(file, bytes);
  const int saved = errno;
  std::fclose(file);
  if (failed) {
    error = path + ": cannot read: " + std::strerror(saved);
    return false;
  }
  g_bytesRequested += bytes.size();
  if (!DecodeTga(bytes.data(), bytes.size(), image, error, checkSize)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool ReadTgaSize(const std::string& path, int& width, int& height, std::string& error) {
  std::FILE* file = nullptr;
  uint8_t header[kHeaderSize];
  size_t got = 0;
  if (!OpenTga(path, file, header, got, error)) return false;
  std::fclose(file);
  if (got < kHeaderSize) {
    error = path + ": not a TGA file: " + std::to_string(got) + " bytes is too short for the 18-byte header";
    return false;
  }
  const TgaHeader h = ParseHeader(header);
  error = CheckHeader(h);
  if (!error.empty()) {
    error = path + ": " + error;
    return false;
  }
  width = h.width;
  height = h.height;
  return true;
}

uint64_t TgaBytesRequested() { return g_bytesRequested; }

}  // namespace roq
