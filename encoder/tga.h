#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "encoder/image.h"

namespace roq {

// Judges the picture size a TGA header declares before any pixel is read or
// decoded: returns what is wrong with it, or nothing. The memory a file takes
// grows with the size its header claims, so a caller with limits says so here.
using TgaSizeCheck = std::function<std::string(int width, int height)>;

// Decodes a TGA image held in memory (types 1, 2, 3, 9, 10, 11; 8, 15, 16, 24
// and 32 bits; any origin) into RGB, top row first. Alpha is dropped. On
// failure returns false and `error` says what is wrong with the data.
bool DecodeTga(const uint8_t* data, size_t size, RgbImage& image, std::string& error,
               const TgaSizeCheck& checkSize = {});

// Reads and decodes a TGA file; `error` names the file. The header is read and
// judged first; a file it refuses is read no further. The file's bytes go to
// `bytes` when given: a caller that reads frame after frame keeps that
// memory, which for a frame of a few hundred kilobytes the system's heap may
// hand back and fault in again each time (under Wine, longer than reading
// the file takes).
bool ReadTga(const std::string& path, RgbImage& image, std::string& error, const TgaSizeCheck& checkSize = {},
             std::vector<uint8_t>* bytes = nullptr);

// Reads the 18-byte header of a TGA file alone: the picture size it declares,
// after the same checks of the header as DecodeTga makes.
bool ReadTgaSize(const std::string& path, int& width, int& height, std::string& error);

// The memory the TGA reader has asked for on this thread so far, in bytes:
// the file's bytes, the decoder's buffers and the pictures. For tests and
// benchmarks.
uint64_t TgaBytesRequested();

}  // namespace roq
