// Readers for the platform's binary resource forms: the .res container, dialog
// templates (classic and extended), menu templates (standard and extended) and
// icon groups with their DIB images. Every read goes through a Cursor that
// knows how many bytes are left, so malformed input ends in a message, not in
// a read outside the span.
#include <cstdio>
#include <cstring>

#include "platform/core/resources.h"

// The compiled resource script, embedded by the build (res/CMakeLists.txt).
extern "C" const unsigned char fw_embedded_res[];
extern "C" const unsigned long fw_embedded_res_size;

namespace platform {
namespace {

// ParseIconGroup uses this to find the single images that a group refers to by id.
constexpr uint16_t kTypeIcon = 3;

constexpr uint32_t kDsSetFont = 0x40;  // also part of DS_SHELLFONT

// Bits of a standard item's flags word. ReadMenuExItems produces the same two bits, so the
// MenuItem tree looks alike whichever form it came from.
constexpr uint16_t kMfPopup = 0x10;
constexpr uint16_t kMfEnd = 0x80;
// Menus deeper than this are not something a resource compiler writes; the
// limit keeps a malformed template from recursing without bound.
constexpr int kMaxMenuDepth = 16;

// Applies to the width and to half the stored height, so one decoded image takes at most 256 * 256
// * 4 = 262144 bytes.
constexpr int kMaxIconSide = 256;
// A group may name one image many times over; this bounds what it decodes to.
constexpr size_t kMaxIconGroupBytes = 16u << 20;

// Returns false so that a reader can report and leave in one statement. A null error pointer means
// the caller does not want the text.
bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// A reading position over bytes it does not own. The invariant is pos <= bytes.size(): without it
// the unsigned subtraction in Left would wrap and every bounds check would pass. Each fixed-size
// read checks Left before it moves, and leaves pos and the output unchanged on failure. Callers
// chain reads with ||, so the first failure stops the chain and its message is the one reported.
struct Cursor {
  std::span<const uint8_t> bytes;
  std::string* error;
  std::string context;  // names what is being read, for messages
  size_t pos = 0;

  size_t Left() const { return bytes.size() - pos; }

  bool Truncated(const char* what) {
    return Fail(error, context + ": " + what + " runs past the end of the data (at byte " +
                           std::to_string(pos) + " of " + std::to_string(bytes.size()) + ")");
  }
  bool Invalid(const std::string& what) { return Fail(error, context + ": " + what); }

  bool U8(uint8_t* v, const char* what) {
    if (Left() < 1) return Truncated(what);
    *v = bytes[pos++];
    return true;
  }
  // Put together byte by byte in little-endian order, so neither the host's byte order nor the
  // alignment of the data matters: bytes 34 12 give 0x1234.
  bool U16(uint16_t* v, const char* what) {
    if (Left() < 2) return Truncated(what);
    *v = static_cast<uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    pos += 2;
    return true;
  }
  bool U32(uint32_t* v, const char* what) {
    if (Left() < 4) return Truncated(what);
    *v = static_cast<uint32_t>(bytes[pos]) | static_cast<uint32_t>(bytes[pos + 1]) << 8 |
         static_cast<uint32_t>(bytes[pos + 2]) << 16 | static_cast<uint32_t>(bytes[pos + 3]) << 24;
    pos += 4;
    return true;
  }
  bool I16(int16_t* v, const char* what) {
    uint16_t u = 0;
    if (!U16(&u, what)) return false;
    *v = static_cast<int16_t>(u);
    return true;
  }
  bool I32(int32_t* v, const char* what) {
    uint32_t u = 0;
    if (!U32(&u, what)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  // Compares n with what is left instead of computing pos + n, which could overflow for a large n.
  bool Skip(size_t n, const char* what) {
    if (Left() < n) return Truncated(what);
    pos += n;
    return true;
  }
  // Aligns relative to the start of this cursor's span, not to a memory address: pos 6 skips 2
  // bytes, pos 8 skips none. The span must therefore begin where the format counts from, such as
  // the first byte of a template.
  bool Align4(const char* what) { return Skip((4 - pos % 4) % 4, what); }

  // A zero-terminated UTF-16 string, reduced to 8 bits: Latin-1 as it is,
  // anything else (a surrogate pair counts once) as '?'.
  bool WideString(std::string* out, const char* what) {
    out->clear();
    bool afterHighSurrogate = false;
    for (;;) {
      uint16_t c = 0;
      // Tested here, ahead of U16, so that the message speaks of a missing terminator. It also
      // means the read on the next line cannot fail.
      if (Left() < 2) return Fail(error, context + ": " + what + " is not terminated");
      U16(&c, what);
      if (c == 0) return true;
      const bool lowSurrogate = c >= 0xDC00 && c <= 0xDFFF;
      // The low half of a pair is dropped because its high half has already written the '?'. D83D
      // DE00 thus gives one '?', and a low surrogate standing alone gives one too.
      if (!(lowSurrogate && afterHighSurrogate)) out->push_back(c < 0x100 ? static_cast<char>(c) : '?');
      afterHighSurrogate = c >= 0xD800 && c <= 0xDBFF;
    }
  }

  // The sz_Or_Ord form: 0x0000 for nothing, 0xFFFF and an ordinal, or a string.
  struct NameOrOrdinal {
    bool present = false;
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::string text;
  };
  bool NameOrOrd(NameOrOrdinal* out, const char* what) {
    *out = {};
    if (Left() < 2) return Truncated(what);
    // Looks at the first word without moving past it: if it is neither marker, it is already the
    // first character of the string and WideString has to read it again.
    const uint16_t first = static_cast<uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    if (first == 0x0000) {
      pos += 2;
      return true;
    }
    out->present = true;
    if (first == 0xFFFF) {
      pos += 2;
      out->isOrdinal = true;
      return U16(&out->ordinal, what);
    }
    return WideString(&out->text, what);
  }
};

// Changes ASCII letters only and does not depend on the locale. Names from the file and names
// being looked up both pass through here, which makes resource lookup ignore ASCII case.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// The predefined control classes, by the atom a template uses for them and by name.
struct PredefinedClass {
  uint16_t atom;
  const char* name;
};
constexpr PredefinedClass kPredefinedClasses[] = {
    {0x0080, "BUTTON"},  {0x0081, "EDIT"},      {0x0082, "STATIC"},
    {0x0083, "LISTBOX"}, {0x0084, "SCROLLBAR"}, {0x0085, "COMBOBOX"},
};

// An ordinal must be in the table, otherwise the item is rejected. An unknown class name is
// accepted: className keeps it and classAtom is not touched, so such a control is not an error at
// this stage.
bool ReadItemClass(Cursor& c, DialogItem* item) {
  Cursor::NameOrOrdinal cls;
  if (!c.NameOrOrd(&cls, "window class")) return false;
  if (!cls.present || (!cls.isOrdinal && cls.text.empty()))
    return c.Invalid("the control has no window class");
  if (cls.isOrdinal) {
    for (const PredefinedClass& p : kPredefinedClasses) {
      if (p.atom == cls.ordinal) {
        item->classAtom = p.atom;
        return true;
      }
    }
    return c.Invalid("unknown control class ordinal " + Hex(cls.ordinal));
  }
  item->className = cls.text;
  // The platform treats a predefined class's name and its atom alike.
  const std::string upper = Upper(cls.text);
  for (const PredefinedClass& p : kPredefinedClasses) {
    if (upper == p.name) item->classAtom = p.atom;
  }
  return true;
}

// The two forms differ in order and width, not just in extra fields. The extended item starts with
// help id and extended style, then style, and has a 32-bit id; the classic one starts with style,
// then extended style, and has a 16-bit id.
bool ReadItem(Cursor& c, bool extended, DialogItem* item) {
  // The strings and creation data of the item before can end anywhere, while each item starts on a
  // 4-byte boundary counted from the template's first byte.
  if (!c.Align4("control")) return false;
  if (extended) {
    if (!c.U32(&item->helpId, "help id") || !c.U32(&item->exStyle, "extended style") ||
        !c.U32(&item->style, "style"))
      return false;
  } else {
    if (!c.U32(&item->style, "style") || !c.U32(&item->exStyle, "extended style")) return false;
  }
  if (!c.I16(&item->x, "x") || !c.I16(&item->y, "y") || !c.I16(&item->cx, "width") ||
      !c.I16(&item->cy, "height"))
    return false;
  if (extended) {
    if (!c.U32(&item->id, "id")) return false;
  } else {
    uint16_t id = 0;
    if (!c.U16(&id, "id")) return false;
    item->id = id;
  }
  if (!ReadItemClass(c, item)) return false;
  Cursor::NameOrOrdinal title;
  if (!c.NameOrOrd(&title, "text")) return false;
  // Either textOrdinal or text is filled in. CreateDialogFromTemplate takes a nonzero ordinal as
  // the sign that there is no literal text.
  if (title.isOrdinal) {
    item->textOrdinal = title.ordinal;
  } else {
    item->text = std::move(title.text);
  }
  // The creation data is not kept, but it must be stepped over or the next control would be read
  // from the middle of it.
  uint16_t extra = 0;
  return c.U16(&extra, "creation data size") && c.Skip(extra, "creation data");
}

// An absent name becomes an empty text that is not an id, so callers that care test present before
// converting, as ParseDialogTemplate does with hasMenu.
ResName ToResName(Cursor::NameOrOrdinal n) {
  ResName r;
  r.isId = n.isOrdinal;
  r.id = n.ordinal;
  if (!n.isOrdinal) r.text = Upper(std::move(n.text));
  return r;
}

// Declared ahead because items and lists call each other: a popup item contains a list, which is
// read with depth + 1.
bool ReadMenuItems(Cursor& c, int depth, std::vector<MenuItem>* out);

// A popup has no id word in the standard form; its text follows the flags at once, and its
// children follow the text. Reading an id for it would shift everything after it by two bytes.
bool ReadMenuItem(Cursor& c, int depth, MenuItem* item) {
  if (!c.U16(&item->flags, "item flags")) return false;
  if (!(item->flags & kMfPopup) && !c.U16(&item->id, "item id")) return false;
  if (!c.WideString(&item->text, "item text")) return false;
  return !(item->flags & kMfPopup) || ReadMenuItems(c, depth + 1, &item->children);
}

bool ReadMenuItems(Cursor& c, int depth, std::vector<MenuItem>* out) {
  // The top level is depth 0, so lists at depth 16 are still read and one at depth 17 is refused.
  if (depth > kMaxMenuDepth)
    return c.Invalid("popups nested deeper than " + std::to_string(kMaxMenuDepth) + " levels");
  for (;;) {
    MenuItem item;
    if (!ReadMenuItem(c, depth, &item)) return false;
    // The last item of each list carries the end mark; no count is stored. A list without the mark
    // runs on until the cursor is out of data and fails, and an empty list cannot be expressed.
    const bool last = item.flags & kMfEnd;
    out->push_back(std::move(item));
    if (last) return true;
  }
}

// MENUEX: the item's type and state words share their values with the MF_
// flags, except MFS_HILITE, which would read as MF_END, and the popup and
// last-item marks, which live in a word of their own.
bool ReadMenuExItems(Cursor& c, int depth, std::vector<MenuItem>* out) {
  if (depth > kMaxMenuDepth)
    return c.Invalid("popups nested deeper than " + std::to_string(kMaxMenuDepth) + " levels");
  for (;;) {
    uint32_t type = 0, state = 0, id = 0;
    uint16_t resInfo = 0;
    MenuItem item;
    // Alignment is needed before each item because the text before it can end on an odd multiple
    // of two bytes.
    if (!c.Align4("item") || !c.U32(&type, "item type") || !c.U32(&state, "item state") ||
        !c.U32(&id, "item id") || !c.U16(&resInfo, "item kind") || !c.WideString(&item.text, "item text"))
      return false;
    const bool popup = resInfo & 0x01;
    const bool last = resInfo & 0x80;
    // Both marks are masked out of type and state, then set again from resInfo. State 0x83 with
    // resInfo 0x01 becomes 0x03, then 0x13: a popup, and not the last item although bit 0x80 was
    // set in the state. Bits above the low 16 are dropped.
    item.flags = static_cast<uint16_t>(((type | state) & 0xFFFF & ~(kMfPopup | kMfEnd)) |
                                       (popup ? kMfPopup : 0) | (last ? kMfEnd : 0));
    item.id = static_cast<uint16_t>(id);
    if (popup) {
      // Only popups have this field. It is read to reach the children and then discarded.
      uint32_t helpId = 0;
      if (!c.Align4("popup") || !c.U32(&helpId, "popup help id") ||
          !ReadMenuExItems(c, depth + 1, &item.children))
        return false;
    }
    out->push_back(std::move(item));
    if (last) return true;
  }
}

// Decodes one icon image to RGBA rows, top row first. The header, palette and both bit areas are
// checked against the data before the pixel loops, since those loops index the bytes directly
// without the cursor. On failure the image may be partly filled, and the caller is expected to
// discard it.
bool DecodeIconImage(std::span<const uint8_t> data, const std::string& context, std::string* error,
                     IconImage* image) {
  Cursor c{data, error, context};
  // Such images begin with this signature instead of a bitmap header; testing it first gives a
  // clearer message than a nonsensical header size would.
  if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    return c.Invalid("PNG-compressed images are not supported");
  uint32_t headerSize = 0, compression = 0, sizeImage = 0, colorsUsed = 0, colorsImportant = 0;
  int32_t width = 0, height = 0, xppm = 0, yppm = 0;
  uint16_t planes = 0, bitCount = 0;
  if (!c.U32(&headerSize, "bitmap header size")) return false;
  // 40 bytes are the fields read below. A longer header is accepted and its remainder skipped, and
  // this test keeps headerSize - 40 from wrapping.
  if (headerSize < 40)
    return c.Invalid("bitmap header of " + std::to_string(headerSize) + " bytes is not supported");
  if (!c.I32(&width, "width") || !c.I32(&height, "height") || !c.U16(&planes, "planes") ||
      !c.U16(&bitCount, "bit count") || !c.U32(&compression, "compression") ||
      !c.U32(&sizeImage, "image size") || !c.I32(&xppm, "resolution") || !c.I32(&yppm, "resolution") ||
      !c.U32(&colorsUsed, "colours used") || !c.U32(&colorsImportant, "important colours") ||
      !c.Skip(headerSize - 40, "bitmap header"))
    return false;
  // Bounding width and height here keeps the stride and size calculations below small enough not
  // to overflow.
  if (width < 1 || width > kMaxIconSide)
    return c.Invalid("width " + std::to_string(width) + " is out of range");
  // The height covers the colour bits and the mask.
  if (height < 2 || height % 2 != 0 || height / 2 > kMaxIconSide)
    return c.Invalid("height " + std::to_string(height) + " is not twice an image height of 1 to 256");
  if (planes != 1) return c.Invalid(std::to_string(planes) + " colour planes (only 1 is supported)");
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    return c.Invalid(std::to_string(bitCount) + " bits per pixel are not supported");
  if (compression != 0) return c.Invalid("compressed bitmaps are not supported");
  const int h = height / 2;

  // Zero means a full palette for indexed images, so 4 bits per pixel gives 16 colours. Images of
  // 24 or 32 bits may also carry a colour table; it is stepped over but not used.
  uint32_t paletteSize = colorsUsed;
  if (bitCount <= 8) {
    if (paletteSize == 0) paletteSize = 1u << bitCount;
    if (paletteSize > (1u << bitCount))
      return c.Invalid(std::to_string(colorsUsed) + " palette colours for " + std::to_string(bitCount) +
                       " bits per pixel");
  }
  // Dividing what is left avoids paletteSize * 4, which could wrap in 32 bits for a bad count and
  // slip past the check.
  if (paletteSize > c.Left() / 4) return c.Truncated("palette");
  const size_t paletteAt = c.pos;
  c.pos += paletteSize * 4;

  // Rows are padded to whole 32-bit units. 17 pixels at 4 bits are 68 bits, which round up to 3
  // units, so 12 bytes.
  const size_t colourStride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
  const size_t maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
  if (colourStride * h > c.Left()) return c.Truncated("colour bits");
  const size_t colourAt = c.pos;
  c.pos += colourStride * h;
  // The mask has to be present at every colour depth, including 32-bit images whose alpha makes it
  // unnecessary.
  if (maskStride * h > c.Left()) return c.Truncated("mask bits");
  const size_t maskAt = c.pos;

  image->width = width;
  image->height = h;
  image->colorCount = bitCount <= 8 ? static_cast<int>(paletteSize) : 0;
  image->rgba.assign(static_cast<size_t>(width) * h * 4, 0);
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom-up.
    const uint8_t* row = data.data() + colourAt + colourStride * (h - 1 - y);
    const uint8_t* mask = data.data() + maskAt + maskStride * (h - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &image->rgba[(static_cast<size_t>(y) * width + x) * 4];
      // The leftmost pixel is the highest bit of its byte: for x = 10 that is bit 0x20 of byte 1.
      // A set bit makes the pixel transparent.
      const bool clear = mask[x / 8] & (0x80 >> (x % 8));
      if (bitCount <= 8) {
        const int perByte = 8 / bitCount;
        // Pixels are packed from the high bits down. At 4 bits per pixel, x = 2 gives shift 4, the
        // high half of byte 1, and x = 3 gives shift 0, its low half.
        const int shift = 8 - bitCount * (x % perByte + 1);
        const uint32_t index = (row[x / perByte] >> shift) & ((1u << bitCount) - 1);
        // A palette may hold fewer colours than the bit count can address, so an index that fits
        // its bits can still lie past the palette's end.
        if (index >= paletteSize)
          return c.Invalid("a pixel uses colour " + std::to_string(index) + " of a " +
                           std::to_string(paletteSize) + "-colour palette");
        const uint8_t* entry = data.data() + paletteAt + index * 4;
        // Colours are stored blue, green, red, so the order is reversed here. The fourth byte of a
        // palette entry is ignored.
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
        out[3] = clear ? 0 : 255;
      } else {
        const uint8_t* px = row + static_cast<size_t>(x) * (bitCount / 8);
        out[0] = px[2];
        out[1] = px[1];
        out[2] = px[0];
        out[3] = bitCount == 32 ? px[3] : (clear ? 0 : 255);
        if (bitCount == 32 && px[3] != 0) anyAlpha = true;
      }
    }
  }
  // A 32-bit image whose alpha bytes are all zero predates alpha channels: its mask decides.
  if (bitCount == 32 && !anyAlpha) {
    // This needs a second pass, because only after the last pixel is it certain that no alpha byte
    // was set.
    for (int y = 0; y < h; ++y) {
      const uint8_t* mask = data.data() + maskAt + maskStride * (h - 1 - y);
      for (int x = 0; x < width; ++x)
        image->rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] =
            (mask[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    }
  }
  return true;
}

}  // namespace

// Walks the entries one after another. The returned entries refer to their data inside bytes
// without copying it, so bytes must outlive them.
std::optional<std::vector<ResEntry>> ParseResFile(std::span<const uint8_t> bytes, std::string* error) {
  std::vector<ResEntry> entries;
  size_t pos = 0;
  bool first = true;
  while (pos < bytes.size()) {
    const std::string context = "resource entry at byte " + std::to_string(pos);
    Cursor c{bytes.subspan(pos), error, context};
    uint32_t dataSize = 0, headerSize = 0;
    if (!c.U32(&dataSize, "data size") || !c.U32(&headerSize, "header size")) return std::nullopt;
    // c.pos is 8 here, after the two sizes. A header shorter than that could not even hold them,
    // and the header cursor below would start past its own end.
    if (headerSize < c.pos) {
      Fail(error, context + ": header size " + std::to_string(headerSize) + " is too small");
      return std::nullopt;
    }
    if (headerSize > c.bytes.size()) {
      Fail(error, context + ": header of " + std::to_string(headerSize) + " bytes runs past the end");
      return std::nullopt;
    }
    // Relies on the header test just above: with headerSize no larger than what remains, the
    // subtraction cannot wrap.
    if (dataSize > c.bytes.size() - headerSize) {
      Fail(error, context + ": data of " + std::to_string(dataSize) + " bytes runs past the end");
      return std::nullopt;
    }
    // A second cursor that ends with the header, so that an unterminated type or name fails there
    // and does not run on into the resource's data.
    Cursor header{c.bytes.first(headerSize), error, context};
    header.pos = c.pos;
    Cursor::NameOrOrdinal type, name;
    uint32_t dataVersion = 0, version = 0, characteristics = 0;
    uint16_t memoryFlags = 0, language = 0;
    if (!header.NameOrOrd(&type, "type") || !header.NameOrOrd(&name, "name") || !header.Align4("header") ||
        !header.U32(&dataVersion, "data version") || !header.U16(&memoryFlags, "memory flags") ||
        !header.U16(&language, "language") || !header.U32(&version, "version") ||
        !header.U32(&characteristics, "characteristics"))
      return std::nullopt;
    // Type and name must both be the ordinal 0, with no data. Such an entry has to come first;
    // later ones are tolerated and skipped.
    const bool empty =
        type.isOrdinal && type.ordinal == 0 && name.isOrdinal && name.ordinal == 0 && dataSize == 0;
    if (first && !empty) {
      Fail(error, "not a 32-bit resource file: it does not begin with the empty entry");
      return std::nullopt;
    }
    first = false;
    // The empty entry marks the format; it is no resource.
    if (!empty) {
      if (!type.present || !name.present) {
        Fail(error, context + ": the entry has no " + (type.present ? "name" : "type"));
        return std::nullopt;
      }
      ResEntry entry;
      entry.type = ToResName(std::move(type));
      entry.name = ToResName(std::move(name));
      entry.language = language;
      entry.data = c.bytes.subspan(headerSize, dataSize);
      entries.push_back(std::move(entry));
    }
    const size_t end = pos + headerSize + dataSize;  // within bytes, checked above
    // The next entry starts on a 4-byte boundary: an end at 50 continues at 52. When the file's
    // last entry lacks its padding, pos lands past the end, and the loop condition accepts that as
    // finished.
    pos = end + (4 - end % 4) % 4;
  }
  // Still set only if the loop never ran, that is, for a file of no bytes.
  if (first) {
    Fail(error, "the resource file is empty");
    return std::nullopt;
  }
  return entries;
}

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes, std::string* error) {
  DialogTemplate t;
  Cursor c{bytes, error, "dialog template"};
  // The first two words are read before the form is known: they are either version and signature,
  // or the two halves of the classic style.
  uint16_t w0 = 0, w1 = 0, count = 0;
  if (!c.U16(&w0, "header") || !c.U16(&w1, "header")) return std::nullopt;
  // DLGTEMPLATEEX starts with version 1 and the signature 0xFFFF; a classic
  // template starts with its style, whose high word is never 0xFFFF.
  if (w1 == 0xFFFF) {
    if (w0 != 1) {
      c.Invalid("unknown extended template version " + std::to_string(w0));
      return std::nullopt;
    }
    t.extended = true;
    if (!c.U32(&t.helpId, "help id") || !c.U32(&t.exStyle, "extended style") || !c.U32(&t.style, "style"))
      return std::nullopt;
  } else {
    // Joins the words already taken: w0 = 0x00C0 and w1 = 0x80C8 give style 0x80C800C0.
    t.style = static_cast<uint32_t>(w0) | static_cast<uint32_t>(w1) << 16;
    if (!c.U32(&t.exStyle, "extended style")) return std::nullopt;
  }
  if (!c.U16(&count, "control count") || !c.I16(&t.x, "x") || !c.I16(&t.y, "y") || !c.I16(&t.cx, "width") ||
      !c.I16(&t.cy, "height"))
    return std::nullopt;
  Cursor::NameOrOrdinal menu, cls;
  if (!c.NameOrOrd(&menu, "menu") || !c.NameOrOrd(&cls, "window class") ||
      !c.WideString(&t.caption, "caption"))
    return std::nullopt;
  t.hasMenu = menu.present;
  t.menu = ToResName(std::move(menu));
  // A class given by number is kept as text, so ordinal 5 becomes "#5".
  if (cls.present) t.className = cls.isOrdinal ? "#" + std::to_string(cls.ordinal) : std::move(cls.text);
  // The font fields exist only when this style bit is set. Reading them without it, or missing
  // them with it, would put the first control at the wrong place.
  if (t.style & kDsSetFont) {
    if (!c.U16(&t.pointSize, "font size")) return std::nullopt;
    // The extended form has weight, italic flag and character set between the font size and the
    // font name.
    if (t.extended) {
      uint8_t italic = 0;
      if (!c.U16(&t.weight, "font weight") || !c.U8(&italic, "font italic flag") ||
          !c.U8(&t.charset, "font character set"))
        return std::nullopt;
      t.italic = italic != 0;
    }
    if (!c.WideString(&t.typeface, "font name")) return std::nullopt;
  }
  for (int i = 0; i < count; ++i) {
    // Later messages name the control by its position counted from 1, since the cursor puts its
    // context in front of each one.
    c.context = "dialog template: control " + std::to_string(i + 1) + " of " + std::to_string(count);
    DialogItem item;
    if (!ReadItem(c, t.extended, &item)) return std::nullopt;
    t.items.push_back(std::move(item));
  }
  return t;
}

std::optional<Menu> ParseMenuTemplate(std::span<const uint8_t> bytes, std::string* error) {
  Menu menu;
  Cursor c{bytes, error, "menu template"};
  uint16_t version = 0, offset = 0;
  if (!c.U16(&version, "header") || !c.U16(&offset, "header")) return std::nullopt;
  // Both headers give the distance from their end to the first item; in the
  // extended one it spans the menu's help id.
  if (version != 0 && version != 1) {
    c.Invalid("unknown menu template version " + std::to_string(version));
    return std::nullopt;
  }
  // With version 1 and an offset of 4, the first item is at byte 8, behind the help id. An offset
  // of 0 starts the items directly after the header.
  if (!c.Skip(offset, "header")) return std::nullopt;
  if (!(version == 0 ? ReadMenuItems(c, 0, &menu.items) : ReadMenuExItems(c, 0, &menu.items)))
    return std::nullopt;
  return menu;
}

std::optional<Icon> ParseIconGroup(std::span<const uint8_t> group, const std::vector<ResEntry>& entries,
                                   std::string* error) {
  Icon icon;
  Cursor c{group, error, "icon group"};
  uint16_t reserved = 0, type = 0, count = 0;
  if (!c.U16(&reserved, "header") || !c.U16(&type, "header") || !c.U16(&count, "image count"))
    return std::nullopt;
  if (reserved != 0 || type != 1) {
    c.Invalid("not an icon directory");
    return std::nullopt;
  }
  if (count == 0) {
    c.Invalid("the group has no images");
    return std::nullopt;
  }
  // Counts decoded bytes, not stored ones, because each directory entry that repeats an image
  // makes another full copy.
  size_t decodedBytes = 0;
  for (int i = 0; i < count; ++i) {
    c.context = "icon group: image " + std::to_string(i + 1) + " of " + std::to_string(count);
    uint8_t width = 0, height = 0, colors = 0, res = 0;
    uint16_t planes = 0, bitCount = 0, id = 0;
    uint32_t bytesInRes = 0;
    // These fields are read mainly to reach the id. Size and colours are taken from the image's
    // own bitmap header, and the values here are not compared with it.
    if (!c.U8(&width, "width") || !c.U8(&height, "height") || !c.U8(&colors, "colour count") ||
        !c.U8(&res, "reserved byte") || !c.U16(&planes, "planes") || !c.U16(&bitCount, "bit count") ||
        !c.U32(&bytesInRes, "size") || !c.U16(&id, "image id"))
      return std::nullopt;
    // The first icon with this id is used, whatever its language.
    const ResEntry* found = nullptr;
    for (const ResEntry& e : entries) {
      if (e.type.isId && e.type.id == kTypeIcon && e.name.isId && e.name.id == id) {
        found = &e;
        break;
      }
    }
    if (found == nullptr) {
      c.Invalid("its image (icon " + std::to_string(id) + ") is missing");
      return std::nullopt;
    }
    // Tested before decoding, so the total can pass the limit by one image, at most 256 KiB,
    // before the next one is refused.
    if (decodedBytes > kMaxIconGroupBytes) {
      c.Invalid("the group's images take more than " + std::to_string(kMaxIconGroupBytes >> 20) + " MiB");
      return std::nullopt;
    }
    IconImage image;
    if (!DecodeIconImage(found->data, c.context + " (icon " + std::to_string(id) + ")", error, &image))
      return std::nullopt;
    decodedBytes += image.rgba.size();
    icon.images.push_back(std::move(image));
  }
  return icon;
}

// Parses the embedded bytes on the first call and keeps the outcome, success or failure, so a
// later call repeats the same message without parsing again. The vector does not change or move
// afterwards; callers may keep pointers to its entries, and the caches of the loaders depend on
// that.
const std::vector<ResEntry>* ProgramResources(std::string* error) {
  struct Parsed {
    std::optional<std::vector<ResEntry>> entries;
    std::string error;
  };
  static const Parsed parsed = [] {
    Parsed p;
    p.entries = ParseResFile(std::span<const uint8_t>(fw_embedded_res, fw_embedded_res_size), &p.error);
    if (!p.entries) p.error = "embedded resources: " + p.error;
    return p;
  }();
  if (!parsed.entries) {
    Fail(error, parsed.error);
    return nullptr;
  }
  return &*parsed.entries;
}

const ResEntry* FindResource(const std::vector<ResEntry>& entries, uint16_t type, const char* name) {
  if (name == nullptr) return nullptr;
  ResName wanted;
  // A value that fits in 16 bits is an id in pointer form and must not be dereferenced.
  const uintptr_t value = reinterpret_cast<uintptr_t>(name);
  if (value >> 16 == 0) {
    wanted.id = static_cast<uint16_t>(value);
  } else if (name[0] == '#') {
    // "#123" names the resource with id 123, as the platform reads it.
    unsigned long id = 0;
    const char* p = name + 1;
    if (*p == '\0') return nullptr;
    for (; *p != '\0'; ++p) {
      // Testing id before the multiplication keeps it at 65535 * 10 + 9 at most, so a long run of
      // digits cannot overflow. Anything but digits after the '#' matches nothing.
      if (*p < '0' || *p > '9' || id > 0xFFFF) return nullptr;
      id = id * 10 + static_cast<unsigned long>(*p - '0');
    }
    if (id > 0xFFFF) return nullptr;
    wanted.id = static_cast<uint16_t>(id);
  } else {
    wanted.isId = false;
    wanted.text = Upper(name);
  }
  // A linear search in file order: of several entries that differ only in language, the first is
  // returned. Entries whose type is a name are passed over.
  for (const ResEntry& e : entries) {
    if (!e.type.isId || e.type.id != type || e.name.isId != wanted.isId) continue;
    if (wanted.isId ? e.name.id == wanted.id : e.name.text == wanted.text) return &e;
  }
  return nullptr;
}

}  // namespace platform
