/*
 * Tests TGA decoding on files built in memory from known pictures, so the expected pixels never
 * come from the decoder itself. For the small picture a position gives a colour id and the id
 * gives a colour; MakeTga stores those in the wanted depth, origin and packing, and the test works
 * the same colours out again to compare. Broken files follow, each matched by a piece of its error
 * message. The last tests go through ReadTga and files on disk, to check the path in messages, the
 * caller's buffer and the refusal of a picture by its size.
 */
#include "encoder/tga.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "tests/encoder/input_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using fixtures::Put16;
using fixtures::TgaHeader;

constexpr int kWidth = 5, kHeight = 3;

// Colour ids of the test picture, top row first: runs of three that cross the
// end of the first line, then single pixels.
int ColourId(int x, int y) {
  // In reading order the ids are 0 0 0 1 1 1 2 2 2 3 4 5 6 7 8. The run of 1s covers pixels 3 to
  // 5, and so goes over the end of the five-pixel first line.
  const int i = y * kWidth + x;
  return i < 9 ? i / 3 : i - 6;
}

// Colours that 5 bits per channel hold exactly, so every depth decodes alike.
int Channel5(int id, int channel) {
  static const int mul[3] = {7, 13, 3}, add[3] = {3, 5, 11};
  // The multipliers are odd, so within one channel 32 ids in a row give 32 different values, and a
  // pixel or map entry taken from the wrong place shows up. Id 1 has red (7 + 3) % 32 = 10.
  return (id * mul[channel] + add[channel]) % 32;
}
// Widens 0..31 to 0..255 and cuts the fraction off: 10 gives 82 and 31 gives 255. The comparison
// is exact, so the decoder has to widen 15-bit and 16-bit colours to the same values.
uint8_t Channel8(int id, int channel) { return uint8_t(Channel5(id, channel) * 255 / 31); }

// One way of storing the test picture. The fields with defaults matter just to files with a colour
// map or an image ID, and the cases below fill them by position, so their order must stay.
struct TgaCase {
  const char* name;
  // 1 is colour-mapped, 2 true colour and 3 greyscale; adding 8 makes it run-length packed.
  int type;
  // Size of a stored pixel, which in a mapped image is the size of the index and not of the
  // colour.
  int bits;
  int descriptor;  // bit 4: right to left, bit 5: top to bottom
  int mapBits = 0;
  // The index value that means the first stored map entry.
  int mapFirst = 0;
  int idLength = 0;
  bool unusedMap = false;  // a true-colour image that carries a colour map
};

// GoogleTest finds this by argument type and prints the name in its messages in place of the
// struct's raw bytes.
void PrintTo(const TgaCase& c, std::ostream* os) { *os << c.name; }

// Bytes of one pixel or map entry as stored in the file. Any depth other than 15, 16 and 24 is
// written as 32 bits.
std::vector<uint8_t> EncodeColour(int id, int bits, bool grey) {
  const uint8_t r = Channel8(id, 0), g = Channel8(id, 1), b = Channel8(id, 2);
  // Red stands for the grey level. The 0xff of the 16-bit form is alpha, which must not reach the
  // picture.
  if (grey) return bits == 8 ? std::vector<uint8_t>{r} : std::vector<uint8_t>{r, 0xff};
  switch (bits) {
    case 15:
    case 16: {
      // The attribute bit of 16-bit pixels is set to show that it is ignored.
      const int v =
          (bits == 16 ? 0x8000 : 0) | Channel5(id, 0) << 10 | Channel5(id, 1) << 5 | Channel5(id, 2);
      // Low byte first. Id 0 has channels 3, 5 and 11, which pack to 0x0CAB; with the attribute
      // bit that is 0x8CAB, stored as AB 8C.
      return {uint8_t(v & 0xff), uint8_t(v >> 8)};
    }
    case 24:
      return {b, g, r};
    default:
      return {b, g, r, 0x80};
  }
}

// Packs pixels the way TGA does, each packet holding 1 to 128 pixels behind a header byte with the
// count less one. Lines are not looked at, so packets may cross them. Pixels A B C C become 01 A
// B, then 81 C.
std::vector<uint8_t> RunLength(const std::vector<std::vector<uint8_t>>& pixels) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < pixels.size()) {
    size_t run = 1;
    while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
    // The search stops at 128, so a longer run is split and its rest is handled by the next round.
    if (run >= 2) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), pixels[i].begin(), pixels[i].end());
      i += run;
      continue;
    }
    // A raw packet takes at least this pixel, already known to differ from the next one if there
    // is one. It grows until it is full, the pixels end, or two equal pixels follow that a run
    // packet can take.
    size_t raw = 1;
    while (i + raw < pixels.size() && raw < 128 &&
           !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1]))
      ++raw;
    out.push_back(uint8_t(raw - 1));
    for (size_t k = 0; k < raw; ++k) out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
    i += raw;
  }
  return out;
}

// Builds a whole file in the order the format asks for: header, image ID, colour map, pixels.
std::vector<uint8_t> MakeTga(const TgaCase& c) {
  const bool mapped = (c.type & 7) == 1;
  const bool grey = (c.type & 7) == 3;
  // Sixteen entries cover the picture's ids 0 to 8 with some to spare.
  const int mapLength = mapped ? 16 : c.unusedMap ? 3 : 0;
  std::vector<uint8_t> file = TgaHeader(c.type, kWidth, kHeight, c.bits, c.descriptor, c.idLength,
                                        mapLength ? 1 : 0, c.mapFirst, mapLength, c.mapBits);
  for (int i = 0; i < c.idLength; ++i) file.push_back(uint8_t('a' + i));
  for (int id = 0; id < mapLength; ++id) {
    // An unused map gets the colours of ids 9 to 11, which the picture does not contain, so a
    // decoder that wrongly looked them up would fail the comparison.
    const std::vector<uint8_t> entry = EncodeColour(id + (c.unusedMap ? 9 : 0), c.mapBits, false);
    file.insert(file.end(), entry.begin(), entry.end());
  }
  std::vector<std::vector<uint8_t>> pixels;
  const bool top = c.descriptor & 0x20, right = c.descriptor & 0x10;
  for (int s = 0; s < kHeight; ++s)
    for (int t = 0; t < kWidth; ++t) {
      // s and t count in file order and are turned into a place in the picture. With descriptor
      // 0x00 the first stored pixel is the bottom row's left one, x 0 and y 2, which is pixel 10
      // and so id 4.
      const int id = ColourId(right ? kWidth - 1 - t : t, top ? s : kHeight - 1 - s);
      if (mapped) {
        std::vector<uint8_t> index;
        Put16(index, id + c.mapFirst);
        // An 8-bit index keeps just the first of the two bytes. The largest index is 8 + 4 = 12,
        // so one byte is enough.
        if (c.bits == 8) index.pop_back();
        pixels.push_back(index);
      } else {
        pixels.push_back(EncodeColour(id, c.bits, grey));
      }
    }
  // The whole picture is packed in one go and not line by line, which is what lets a packet cross
  // a line end.
  if (c.type >= 8) {
    const std::vector<uint8_t> packed = RunLength(pixels);
    file.insert(file.end(), packed.begin(), packed.end());
  } else {
    for (const auto& p : pixels) file.insert(file.end(), p.begin(), p.end());
  }
  return file;
}

class TgaDecodes : public testing::TestWithParam<TgaCase> {};

TEST_P(TgaDecodes, ToTheSamePictureTopRowFirst) {
  const TgaCase& c = GetParam();
  const std::vector<uint8_t> file = MakeTga(c);
  roq::RgbImage image;
  std::string error;
  ASSERT_TRUE(roq::DecodeTga(file.data(), file.size(), image, error)) << error;
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  const bool grey = (c.type & 7) == 3;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        // A greyscale file was written from the red channel, so all three decoded channels must
        // equal it.
        const uint8_t want = Channel8(ColourId(x, y), grey ? 0 : ch);
        EXPECT_EQ(image.rgb[(size_t(y) * kWidth + x) * 3 + ch], want)
            << "x " << x << " y " << y << " ch " << ch;
      }
}

// The numbers after the descriptor are the map entry size, the first map index, the ID length and
// the unused-map flag. Names become part of the test names, so they have to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Tga, TgaDecodes,
    testing::Values(
        TgaCase{"TrueColour24BottomLeft", 2, 24, 0x00}, TgaCase{"TrueColour24TopLeft", 2, 24, 0x20},
        TgaCase{"TrueColour24BottomRight", 2, 24, 0x10}, TgaCase{"TrueColour24TopRight", 2, 24, 0x30},
        TgaCase{"TrueColour32WithAlpha", 2, 32, 0x28}, TgaCase{"TrueColour16AttributeBit", 2, 16, 0x21},
        TgaCase{"TrueColour15", 2, 15, 0x00}, TgaCase{"Grey8", 3, 8, 0x00},
        TgaCase{"Grey16WithAlpha", 3, 16, 0x28}, TgaCase{"Mapped8Index24Map", 1, 8, 0x00, 24},
        TgaCase{"Mapped8Index32Map", 1, 8, 0x20, 32}, TgaCase{"Mapped8Index16Map", 1, 8, 0x00, 16},
        TgaCase{"Mapped8Index15Map", 1, 8, 0x00, 15}, TgaCase{"Mapped16Index24Map", 1, 16, 0x00, 24},
        TgaCase{"MappedFirstEntryNotZero", 1, 8, 0x00, 24, 4},
        TgaCase{"RunLength24AcrossLines", 10, 24, 0x00}, TgaCase{"RunLength32TopRight", 10, 32, 0x38},
        TgaCase{"RunLength16", 10, 16, 0x20}, TgaCase{"RunLengthGrey8", 11, 8, 0x00},
        TgaCase{"RunLengthMapped16Map", 9, 8, 0x00, 16}, TgaCase{"RunLengthMapped16Index", 9, 16, 0x20, 24},
        TgaCase{"WithImageId", 2, 24, 0x00, 0, 0, 7},
        TgaCase{"TrueColourCarryingColourMap", 2, 24, 0x00, 24, 0, 0, true},
        TgaCase{"RunLengthCarryingColourMap", 10, 24, 0x20, 16, 0, 2, true}),
    [](const testing::TestParamInfo<TgaCase>& info) { return std::string(info.param.name); });

// The true-colour kinds most frames come in, on a picture wider than some
// packets and narrower than others, every origin, packets crossing lines, and
// a last packet that runs past the last pixel; decoded into an image that
// held a larger picture before.
TEST(TgaDecodes, TrueColourOfEveryOriginAndPacketingToThePicture) {
  constexpr int kW = 37, kH = 11;
  // The seed is fixed and the standard defines the sequence of mt19937, so the picture is the same
  // on every run.
  std::mt19937 random(12);
  std::vector<std::array<uint8_t, 3>> picture(kW * kH);  // R, G, B, top row first
  for (size_t i = 0; i < picture.size();) {
    const std::array<uint8_t, 3> colour = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
    // About one step in three draws a run of 1 to 150 pixels. Those above 37 must cross a line,
    // and those above 128 must be split into several packets.
    const size_t run = random() % 3 == 0 ? 1 + random() % 150 : 1;
    for (size_t k = 0; k < run && i < picture.size(); ++k) picture[i++] = colour;
  }
  for (const int type : {2, 10})
    for (const int bits : {24, 32})
      for (const int descriptor : {0x00, 0x10, 0x20, 0x30}) {
        const bool top = descriptor & 0x20, right = descriptor & 0x10;
        std::vector<std::vector<uint8_t>> pixels;
        for (int s = 0; s < kH; ++s)
          for (int t = 0; t < kW; ++t) {
            const auto& c = picture[size_t(top ? s : kH - 1 - s) * kW + size_t(right ? kW - 1 - t : t)];
            std::vector<uint8_t> p = {c[2], c[1], c[0]};
            // An alpha value that must not turn up in the decoded picture.
            if (bits == 32) p.push_back(0x5a);
            pixels.push_back(p);
          }
        // The low four bits of the descriptor give the number of alpha bits per pixel, 8 for
        // 32-bit pixels.
        std::vector<uint8_t> file = TgaHeader(type, kW, kH, bits, descriptor | (bits == 32 ? 8 : 0));
        if (type == 10) {
          // The last pixel as a packet of 128, which runs past the picture's end.
          const std::vector<uint8_t> last = pixels.back();
          pixels.pop_back();
          const std::vector<uint8_t> packed = RunLength(pixels);
          file.insert(file.end(), packed.begin(), packed.end());
          // 0xff is 0x80 | 127, a run of 128 pixels, while 406 of the 407 are already packed and
          // just one place is left. The decoder must fill that one and stop without an error.
          file.push_back(0xff);
          file.insert(file.end(), last.begin(), last.end());
        } else {
          for (const auto& p : pixels) file.insert(file.end(), p.begin(), p.end());
        }
        roq::RgbImage image;
        image.width = 64;
        image.height = 64;
        // Leaves 12288 old bytes where the new picture needs 37 * 11 * 3 = 1221, so the size check
        // below fails if the buffer is not cut down.
        image.rgb.assign(64 * 64 * 3, 0xee);
        std::string error;
        ASSERT_TRUE(roq::DecodeTga(file.data(), file.size(), image, error))
            << error << " type " << type << " bits " << bits << " descriptor " << descriptor;
        ASSERT_EQ(image.width, kW);
        ASSERT_EQ(image.height, kH);
        ASSERT_EQ(image.rgb.size(), size_t(kW) * kH * 3);
        for (size_t i = 0; i < picture.size(); ++i)
          for (int ch = 0; ch < 3; ++ch)
            ASSERT_EQ(image.rgb[i * 3 + size_t(ch)], picture[i][size_t(ch)])
                << "type " << type << " bits " << bits << " descriptor " << descriptor << " pixel " << i;
      }
}

// A file that must be refused. The two pointers are not owned, and the string literals used for
// them outlive every copy of the case.
struct BadTga {
  const char* name;
  std::vector<uint8_t> bytes;
  // A piece of the expected error text, looked for anywhere in it.
  const char* message;
};

// Works on its own copy, so the caller's file stays whole. The vector must not be empty.
std::vector<uint8_t> WithoutLastByte(std::vector<uint8_t> b) {
  b.pop_back();
  return b;
}

// A 4x1 colour-mapped image whose map holds `mapLength` 24-bit entries from
// `mapFirst` on; `body` is the pixel data as stored.
std::vector<uint8_t> MappedTga(int type, int indexBits, int mapFirst, int mapLength,
                               std::vector<uint8_t> body) {
  // The body must supply four indexes, one for each pixel of the single row. Map bytes count up
  // from 40, so entry 1 is 43, 44, 45.
  std::vector<uint8_t> file = TgaHeader(type, 4, 1, indexBits, 0x20, 0, 1, mapFirst, mapLength, 24);
  for (int i = 0; i < mapLength * 3; ++i) file.push_back(uint8_t(40 + i));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A run-length picture of 21846x65535 (4 GB of pixels, which wraps a 32-bit
// size), whole in 45 MB of packets of 128 pixels each.
std::vector<uint8_t> HugeRunLengthTga() {
  std::vector<uint8_t> file = TgaHeader(10, 21846, 65535, 24, 0x20);
  // 1431677610 pixels of 3 bytes make 4295032830 bytes, which in 32 bits wraps to just 65534. The
  // product is taken in 64 bits so that this count itself is right.
  const uint64_t pixels = uint64_t(21846) * 65535;
  // The packet count is rounded up, so the last packet has 42 pixels left to fill and runs past
  // the end.
  for (uint64_t done = 0; done < pixels; done += 128) file.insert(file.end(), {0xff, 1, 2, 3});
  return file;
}

std::vector<BadTga> BadTgaCases() {
  // 18 header bytes and 15 pixels of 3 bytes make 63, the number the truncation message below must
  // name; without its last byte the file has 62.
  const std::vector<uint8_t> plain = MakeTga({"", 2, 24, 0x00});
  const std::vector<uint8_t> packed = MakeTga({"", 10, 24, 0x00});
  std::vector<uint8_t> mapCut = MakeTga({"", 1, 8, 0x00, 24});
  // Keeps the header and 20 of the map's 48 bytes, so the file ends inside the colour map.
  mapCut.resize(18 + 20);
  // Several cases are a bare header with nothing after it. Their messages name the fault in the
  // header, so the decoder has to report that before it notices that the data is short. In the
  // run-length bodies 0x81 repeats one index twice and 0x03 puts four raw ones after it.
  return {
      {"ShortHeader", std::vector<uint8_t>(10, 0), "too short"},
      {"NoImageData", TgaHeader(0, 4, 4, 24, 0), "no image data"},
      {"UnknownType", TgaHeader(32, 4, 4, 24, 0), "unsupported TGA image type 32"},
      {"OddTrueColourDepth", TgaHeader(2, 4, 4, 12, 0), "unsupported true-colour TGA depth of 12 bits"},
      {"OddGreyDepth", TgaHeader(3, 4, 4, 24, 0), "unsupported greyscale TGA depth"},
      {"ZeroWidth", TgaHeader(2, 0, 4, 24, 0), "no pixels"},
      {"BadColourMapType", TgaHeader(2, 4, 4, 24, 0, 0, 2), "colour map type 2"},
      {"MappedWithoutMap", TgaHeader(1, 4, 4, 8, 0), "without a colour map"},
      {"MapEntryDepth", TgaHeader(1, 4, 4, 8, 0, 0, 1, 0, 2, 12), "colour map entry size of 12 bits"},
      {"MappedIndexDepth", TgaHeader(1, 4, 4, 24, 0, 0, 1, 0, 2, 24), "colour-map index size of 24 bits"},
      {"TruncatedPixels", WithoutLastByte(plain),
       "truncated TGA file: the header needs 63 bytes, the file has 62"},
      {"TruncatedRunLength", WithoutLastByte(packed), "truncated TGA file: the run-length data ends"},
      {"TruncatedColourMap", mapCut, "truncated TGA file: the image ID and colour map"},
      {"HeaderOnly", TgaHeader(10, 4, 4, 24, 0), "ends after 0 of 16 pixels"},
      {"MapIndexPastTheEnd", MappedTga(1, 8, 0, 2, {0, 1, 2, 1}),
       "uses colour-map index 2, but the colour map holds entries 0 to 1"},
      {"MapIndexBeforeTheFirstEntry", MappedTga(1, 8, 4, 2, {4, 5, 3, 4}),
       "uses colour-map index 3, but the colour map holds entries 4 to 5"},
      {"MapIndex16PastTheEnd", MappedTga(1, 16, 0, 3, {0, 0, 1, 0, 2, 0, 0, 1}),
       "uses colour-map index 256, but the colour map holds entries 0 to 2"},
      {"RunLengthMapIndexPastTheEnd", MappedTga(9, 8, 0, 2, {0x81, 1, 0x81, 7}),
       "uses colour-map index 7, but the colour map holds entries 0 to 1"},
      {"RawPacketMapIndexPastTheEnd", MappedTga(9, 8, 0, 2, {0x03, 0, 1, 1, 9}),
       "uses colour-map index 9, but the colour map holds entries 0 to 1"},
      {"PictureLargerThanAnInt", HugeRunLengthTga(), "cannot decode TGA image"},
  };
}

void PrintTo(const BadTga& c, std::ostream* os) { *os << c.name; }

class TgaRejects : public testing::TestWithParam<BadTga> {};

TEST_P(TgaRejects, WithAMessageSayingWhatIsWrong) {
  const BadTga& c = GetParam();
  roq::RgbImage image;
  std::string error;
  EXPECT_FALSE(roq::DecodeTga(c.bytes.data(), c.bytes.size(), image, error));
  // Searching for a piece of the text keeps the test independent of the wording around it.
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Tga, TgaRejects, testing::ValuesIn(BadTgaCases()),
                         [](const testing::TestParamInfo<BadTga>& info) {
                           return std::string(info.param.name);
                         });

TEST(TgaFile, MissingFileIsNamedInTheMessage) {
  roq::RgbImage image;
  std::string error;
  EXPECT_FALSE(roq::ReadTga("no/such/frame.tga", image, error));
  // rfind with position 0 can match just at the start, so this checks the beginning of the message
  // and leaves its ending free.
  EXPECT_EQ(error.rfind("no/such/frame.tga: cannot open", 0), 0u) << error;
}

TEST(TgaFile, MapIndexOutsideTheMapNamesTheFile) {
  const testing_support::TempDir dir;
  const std::string path = dir.File("bad_index.tga");
  ASSERT_TRUE(fixtures::WriteFile(path, MappedTga(1, 8, 0, 2, {0, 1, 5, 1})));
  roq::RgbImage image;
  std::string error;
  EXPECT_FALSE(roq::ReadTga(path, image, error));
  // Compares the whole text, which fixes the form: the path, a colon and a space, then the
  // decoder's own message.
  EXPECT_EQ(error,
            path + ": the TGA pixel data uses colour-map index 5, but the colour map holds entries 0 to 1");
}

TEST(TgaFile, EmptyFileIsTooShort) {
  const testing_support::TempDir dir;
  const std::string path = dir.Write("empty.tga", "");
  roq::RgbImage image;
  std::string error;
  EXPECT_FALSE(roq::ReadTga(path, image, error));
  EXPECT_NE(error.find("too short"), std::string::npos) << error;
}

// A reader's own buffer, larger or smaller than the file and holding other
// bytes, ends up holding the file's, and the picture is the same.
TEST(TgaFile, ReadsThroughTheCallersBuffer) {
  const testing_support::TempDir dir;
  roq::RgbImage picture;
  picture.width = 6;
  picture.height = 4;
  for (int i = 0; i < 6 * 4 * 3; ++i) picture.rgb.push_back(static_cast<uint8_t>(i * 7));
  const std::string path = dir.File("frame.tga");
  const std::vector<uint8_t> file = fixtures::Tga24(picture);
  ASSERT_TRUE(fixtures::WriteFile(path, file));
  // The buffer starts empty, too small and too large; the last must shrink, since comparing
  // vectors compares their sizes too.
  for (const size_t held : {size_t{0}, size_t{5}, file.size() * 3}) {
    std::vector<uint8_t> bytes(held, 0xAB);
    roq::RgbImage image;
    std::string error;
    // The empty braces stand where the next test passes its size check, so no limit applies here.
    ASSERT_TRUE(roq::ReadTga(path, image, error, {}, &bytes)) << error;
    EXPECT_EQ(bytes, file) << held;
    EXPECT_EQ(image.rgb, picture.rgb) << held;
  }
}

// 22 MB of run-length data that decodes to 65535x10922 pixels (over 2 GB).
TEST(TgaFile, HeaderRefusedByItsSizeIsReadNoFurther) {
  testing_support::TempDir dir;
  std::vector<uint8_t> bomb = TgaHeader(10, 65535, 10922, 24, 0);
  // 715773270 pixels need 2147319810 bytes, just under 2^31. The size still fits a signed 32-bit
  // int, so it is the caller's limit that has to refuse this picture.
  const uint64_t pixels = uint64_t(65535) * 10922;
  for (uint64_t done = 0; done < pixels; done += 128) bomb.insert(bomb.end(), {0xff, 1, 2, 3});
  const std::string bombPath = dir.File("bomb.tga");
  ASSERT_TRUE(fixtures::WriteFile(bombPath, bomb));
  const std::string smallPath = dir.File("small.tga");
  roq::RgbImage small;
  small.width = 64;
  small.height = 48;
  small.rgb.assign(64 * 48 * 3, 7);
  ASSERT_TRUE(fixtures::WriteFile(smallPath, fixtures::Tga24(small)));
  // An empty string accepts the size; any other text refuses it and becomes the error message
  // after the path.
  const auto upTo64x48 = [](int width, int height) -> std::string {
    return width <= 64 && height <= 48 ? "" : "larger than 64x48";
  };

  roq::RgbImage image;
  std::string error;
  // The tally keeps running across calls, so the test takes the difference around each one.
  uint64_t before = roq::TgaBytesRequested();
  EXPECT_FALSE(roq::ReadTga(bombPath, image, error, upTo64x48));
  // Under 1024 bytes for a 22 MB file means that neither the packets nor the picture had memory
  // requested for them.
  EXPECT_LT(roq::TgaBytesRequested() - before, 1024u);
  EXPECT_EQ(error, bombPath + ": larger than 64x48");

  // A frame within the limit asks for what its picture holds: the tally counts.
  before = roq::TgaBytesRequested();
  ASSERT_TRUE(roq::ReadTga(smallPath, image, error, upTo64x48)) << error;
  // At least 18432 bytes, twice the picture's 9216. Without this check a tally that never moved
  // would pass the test above.
  EXPECT_GE(roq::TgaBytesRequested() - before, 64u * 48 * 3 * 2);

  int width = 0, height = 0;
  // Asking for the size alone has no limit to pass, so it succeeds on the same file that was
  // refused above.
  ASSERT_TRUE(roq::ReadTgaSize(bombPath, width, height, error)) << error;
  EXPECT_EQ(width, 65535);
  EXPECT_EQ(height, 10922);
}

}  // namespace
