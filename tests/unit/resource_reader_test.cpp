// The compiled resource script read back through the platform layer's reader,
// and the reader's behaviour on templates it was not built from: the classic
// and extended forms, and malformed input of every kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/resources.h"
#include "res/resource.h"

namespace platform {
namespace {

// Win32's predefined resource type numbers. A group entry of type 14 is only a directory that
// names separate type 3 entries by id, so the icon tests need both kinds.
constexpr uint16_t kTypeIcon = 3;
constexpr uint16_t kTypeMenu = 4;
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeGroupIcon = 14;
// The numbers a dialog template stores after a 0xFFFF marker in place of a class name. The reader
// reports the same number when the class is spelled out instead, as with "edit" further down.
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83;
// The id of a control that has none, in the 32-bit id field of an extended template. Classic
// templates have a 16-bit field, where the same idea reads back as 0xFFFF.
constexpr uint32_t kNoId = 0xFFFFFFFF;

// Packs a number into a pointer, as MAKEINTRESOURCE does, since FindResource takes either an id or
// a string through one parameter. The result is not an address and must not be dereferenced.
const char* Id(uint16_t id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }

// Fetches the parsed resources for the tests. A failed load is recorded without stopping the
// caller, because ASSERT macros cannot return from a function with a result. The caller then gets
// an empty list, static so that the returned reference stays valid.
const std::vector<ResEntry>& Program() {
  std::string error;
  const std::vector<ResEntry>* entries = ProgramResources(&error);
  if (entries == nullptr) ADD_FAILURE() << error;
  static const std::vector<ResEntry> none;
  return entries != nullptr ? *entries : none;
}

// Finds one of the program's own resources and returns a view of its bytes. A missing one is
// recorded as a failure and gives an empty span, so the parser under test then reports an error
// too.
std::span<const uint8_t> Data(uint16_t type, uint16_t id) {
  const ResEntry* e = FindResource(Program(), type, Id(id));
  if (e == nullptr) {
    ADD_FAILURE() << "resource " << id << " of type " << type << " is missing";
    return {};
  }
  return e->data;
}

// Little-endian bytes for hand-built templates.
struct Bytes {
  // Its size doubles as the current offset, which is why Align4 pads relative to the start of the
  // buffer.
  std::vector<uint8_t> b;
  // Returns the object itself, as do the other writers, so that a template can be written as one
  // chain in field order.
  Bytes& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Low byte first: 0x1030 becomes 30 10. U32 builds on this with the low half first, so the order
  // holds on a host of any endianness.
  Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // Writes UTF-16 units, so a character beyond U+FFFF goes out as its two surrogates. An empty
  // string is just the zero unit, which a template also uses for "no menu" or "no class". Passing
  // false leaves out the terminator for the malformed cases.
  Bytes& Wide(std::u16string_view s, bool terminate = true) {
    for (char16_t c : s) U16(c);
    return terminate ? U16(0) : *this;
  }
  // The 0xFFFF marker followed by a number, the form that stands where a name string could be: a
  // resource type or name, a menu, a control class or a control text.
  Bytes& Ord(uint16_t v) { return U16(0xFFFF).U16(v); }
  // Adds nothing when the size is already a multiple of 4; a size of 109 gets three zero bytes and
  // becomes 112.
  Bytes& Align4() {
    while (b.size() % 4 != 0) U8(0);
    return *this;
  }
  Bytes& Append(std::span<const uint8_t> more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// ---- The program's own resources ----

TEST(ProgramResources, AreParsedOnceAndAllInUsEnglish) {
  std::string error;
  const std::vector<ResEntry>* first = ProgramResources(&error);
  ASSERT_NE(first, nullptr) << error;
  // The same address on a second call shows that the list is kept rather than parsed again, so
  // pointers into it from an earlier call remain usable.
  EXPECT_EQ(ProgramResources(&error), first);
  for (const ResEntry& e : *first) EXPECT_EQ(e.language, 1033) << "resource " << e.name.id;
  for (auto [type, id] : {std::pair{kTypeDialog, IDD_MAIN},
                          {kTypeDialog, IDD_ABOUT},
                          {kTypeMenu, IDR_MAINMENU},
                          {kTypeGroupIcon, IDI_MAIN}})
    EXPECT_NE(FindResource(*first, type, Id(id)), nullptr) << "type " << type << " id " << id;
}

// One row of the expected control table. Position and size are in dialog units as the template
// stores them, not pixels.
struct ExpectedControl {
  uint32_t id;
  uint16_t classAtom;
  const char* text;
  int16_t x, y, cx, cy;
  uint32_t style;
};

TEST(MainWindowTemplate, HasTheWindowsSizeCaptionFontMenuAndStyle) {
  std::string error;
  const auto t = ParseDialogTemplate(Data(kTypeDialog, IDD_MAIN), &error);
  // Stops the test here on failure, because the lines below dereference the optional.
  ASSERT_TRUE(t) << error;
  EXPECT_TRUE(t->extended);
  EXPECT_EQ(t->style, 0x80CA08C0u);
  EXPECT_EQ(t->exStyle, 0u);
  EXPECT_EQ(t->cx, 383);
  EXPECT_EQ(t->cy, 265);
  EXPECT_EQ(t->caption, "Filmwright v1.0 by Tamberlo");
  EXPECT_EQ(t->pointSize, 8);
  EXPECT_EQ(t->typeface, "MS Sans Serif");
  EXPECT_TRUE(t->hasMenu);
  EXPECT_TRUE(t->menu.isId);
  EXPECT_EQ(t->menu.id, IDR_MAINMENU);
  EXPECT_EQ(t->className, "");
}

// Compares by position, because the order of controls in a template also sets the tab order and
// stacking order. A control moved in the script fails here even if its fields are unchanged.
TEST(MainWindowTemplate, HoldsEveryControlInTemplateOrderExactly) {
  const ExpectedControl expected[] = {
      {kNoId, kStatic, "", 7, 0, 369, 1, 0x50020010},
      {kNoId, kStatic, "", 7, 5, 369, 253, 0x50020012},
      {IDC_MAKEROQ, kButton, "Make RoQ", 13, 238, 357, 12, 0x50010000},
      {kNoId, kStatic, "TGA Files", 13, 11, 112, 8, 0x50010200},
      {IDC_ROQNAME, kEdit, "", 147, 61, 210, 13, 0x50810080},
      {IDC_ROQDIR, kEdit, "", 147, 26, 210, 13, 0x50810080},
      {IDC_SOUNDFILE, kEdit, "", 145, 116, 210, 13, 0x58810080},
      {kNoId, kStatic, "Sound", 145, 104, 22, 8, 0x50010200},
      {IDC_SOUNDCHECK, kButton, "Sound", 145, 94, 38, 8, 0x50000002},
      {kNoId, kButton, "RoQ Directory", 133, 15, 237, 32, 0x50000007},
      {kNoId, kButton, "RoQ File Name", 133, 49, 237, 32, 0x50000007},
      {kNoId, kButton, "Optional", 133, 83, 237, 148, 0x50000007},
      {IDC_TGALIST, kListBox, "", 13, 36, 105, 195, 0x50A10102},
      {IDC_CLEARLIST, kButton, "Clear List", 13, 21, 52, 13, 0x50010F00},
      {IDC_REMOVE, kButton, "Remove", 66, 21, 53, 13, 0x50010F00},
  };
  std::string error;
  const auto t = ParseDialogTemplate(Data(kTypeDialog, IDD_MAIN), &error);
  ASSERT_TRUE(t) << error;
  // Must be fatal: the loop indexes both lists by the same i, and a shorter result would be read
  // past its end.
  ASSERT_EQ(t->items.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Counted from 1 to match the reader's own messages, such as "control 16 of 16".
    SCOPED_TRACE("control " + std::to_string(i + 1));
    const DialogItem& got = t->items[i];
    const ExpectedControl& want = expected[i];
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.classAtom, want.classAtom);
    EXPECT_EQ(got.text, want.text);
    // Zero says the text was stored as a string; a text given as 0xFFFF and a number would show
    // that number here.
    EXPECT_EQ(got.textOrdinal, 0);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
    EXPECT_EQ(got.style, want.style) << std::hex << got.style;
    EXPECT_EQ(got.exStyle, 0u);
    EXPECT_EQ(got.helpId, 0u);
  }
}

TEST(AboutBoxTemplate, ShowsNameAndVersionWithOneCancelButtonInsideTheBox) {
  std::string error;
  const auto t = ParseDialogTemplate(Data(kTypeDialog, IDD_ABOUT), &error);
  ASSERT_TRUE(t) << error;
  EXPECT_TRUE(t->extended);
  EXPECT_EQ(t->style, 0x80C008C0u);
  EXPECT_EQ(t->exStyle, 0u);
  EXPECT_EQ(t->cx, 100);
  EXPECT_EQ(t->cy, 60);
  EXPECT_EQ(t->caption, "About Filmwright");
  EXPECT_EQ(t->pointSize, 8);
  EXPECT_EQ(t->typeface, "MS Sans Serif");
  EXPECT_FALSE(t->hasMenu);
  std::vector<std::string> texts;
  int buttons = 0;
  for (const DialogItem& item : t->items) {
    EXPECT_GE(item.x, 0);
    EXPECT_GE(item.y, 0);
    // The far edge may touch the border but not cross it: x + cx = 100 passes and 101 fails. The
    // limits repeat the box size checked above, so a resized box needs both changed.
    EXPECT_LE(item.x + item.cx, 100) << item.text;
    EXPECT_LE(item.y + item.cy, 60) << item.text;
    EXPECT_EQ(item.exStyle, 0u);
    if (item.classAtom == kButton) {
      ++buttons;
      // The dialog manager sends this id for the Escape key, so a button carrying it answers both
      // the mouse and the keyboard. The cast avoids comparing signed with unsigned.
      EXPECT_EQ(item.id, static_cast<uint32_t>(IDCANCEL));
    } else {
      EXPECT_EQ(item.classAtom, kStatic);
      texts.push_back(item.text);
    }
  }
  EXPECT_EQ(buttons, 1);
  // Compares the whole list, so the order of the two texts counts and an extra static control
  // fails.
  EXPECT_EQ(texts, (std::vector<std::string>{"Filmwright", "Version 1.0"}));
}

TEST(MainMenu, HasFileAndHelpWithTheirFiveCommands) {
  std::string error;
  const auto menu = ParseMenuTemplate(Data(kTypeMenu, IDR_MAINMENU), &error);
  ASSERT_TRUE(menu) << error;
  ASSERT_EQ(menu->items.size(), 2u);
  const MenuItem& file = menu->items[0];
  const MenuItem& help = menu->items[1];
  EXPECT_EQ(file.text, "File");
  EXPECT_EQ(file.flags, 0x10);
  EXPECT_EQ(help.text, "Help");
  // 0x10 marks a popup and 0x80 the last item of its level. Help closes the top level, so it has
  // both, while File has only the first.
  EXPECT_EQ(help.flags, 0x10 | 0x80);
  struct Command {
    const char* text;
    uint16_t id;
  };
  const Command fileCommands[] = {{"Open Param", IDM_OPENPARAM},
                                  {"Save Param", IDM_SAVEPARAM},
                                  {"Add TGAs", IDM_ADDTGAS},
                                  {"Close", IDCLOSE}};
  // Fatal for the sake of the loop below, which reads one child for each expected command.
  ASSERT_EQ(file.children.size(), std::size(fileCommands));
  for (size_t i = 0; i < std::size(fileCommands); ++i) {
    EXPECT_EQ(file.children[i].text, fileCommands[i].text);
    EXPECT_EQ(file.children[i].id, fileCommands[i].id);
    // Only the final command of the popup carries the end mark. Appending a command in the script
    // moves the 0x80 to the new last item.
    EXPECT_EQ(file.children[i].flags, i + 1 == std::size(fileCommands) ? 0x80 : 0) << file.children[i].text;
  }
  ASSERT_EQ(help.children.size(), 1u);
  EXPECT_EQ(help.children[0].text, "About");
  EXPECT_EQ(help.children[0].id, IDM_ABOUT);
  EXPECT_EQ(help.children[0].flags, 0x80);
}

TEST(ProgramIcon, HasA32And16PixelImageOf16ColoursWithTransparency) {
  std::string error;
  const auto icon = ParseIconGroup(Data(kTypeGroupIcon, IDI_MAIN), Program(), &error);
  ASSERT_TRUE(icon) << error;
  ASSERT_EQ(icon->images.size(), 2u);
  const int sides[] = {32, 16};
  for (size_t i = 0; i < 2; ++i) {
    const IconImage& image = icon->images[i];
    EXPECT_EQ(image.width, sides[i]);
    EXPECT_EQ(image.height, sides[i]);
    EXPECT_EQ(image.colorCount, 16);
    // Four bytes for each pixel: 32 x 32 x 4 = 4096 for the large image and 1024 for the small
    // one.
    ASSERT_EQ(image.rgba.size(), static_cast<size_t>(sides[i] * sides[i] * 4));
    int clear = 0, opaque = 0;
    // Starts at byte 3 and steps by 4, so it visits just the alpha bytes. The conditional picks
    // which counter to increment; whatever is not fully clear counts as opaque.
    for (size_t p = 3; p < image.rgba.size(); p += 4) (image.rgba[p] == 0 ? clear : opaque)++;
    EXPECT_GT(clear, 0);
    EXPECT_GT(opaque, clear);
  }
}

// ---- Forms the script does not use ----

TEST(DialogTemplateReader, ReadsTheClassicFormWithOrdinalsAndCreationData) {
  Bytes t;
  // The classic header: style, extended style, control count 2, then x, y, cx and cy. There is no
  // version or signature in front, which is how the reader tells it from the extended form.
  t.U32(0x80C800C0).U32(0x00000200).U16(2).U16(10).U16(20).U16(100).U16(50);
  // Menu by number, class by name, caption, then point size and typeface. The last two are present
  // because the style has bit 0x40 set; the extended template in the next test lacks the bit and
  // has neither.
  t.Ord(7).Wide(u"MyClass").Wide(u"Caf\u00E9 \u20AC \U0001F600!").U16(9).Wide(u"Tahoma");
  // Each control starts on a 4-byte boundary. In the classic form style comes before extended
  // style and the id has 16 bits.
  t.Align4().U32(0x50000003).U32(0x4).U16(1).U16(2).U16(30).U16(10).U16(42).Ord(kButton).Wide(u"Go");
  // Creation data whose length word counts just the bytes after it. The data ends at offset 109,
  // so the next control starts at 112. If the 3 included the length word, the data would end at
  // 107 and the control would be sought at 108.
  t.U16(3).U8(0xAA).U8(0xBB).U8(0xCC);
  // The second control covers the opposite choices: the class as a string, the text as a number,
  // and no creation data.
  t.Align4().U32(0x50000003).U32(0).U16(5).U16(6).U16(7).U16(8).U16(0xFFFF).Wide(u"edit").Ord(130).U16(0);
  std::string error;
  const auto got = ParseDialogTemplate(t.b, &error);
  ASSERT_TRUE(got) << error;
  EXPECT_FALSE(got->extended);
  EXPECT_EQ(got->style, 0x80C800C0u);
  EXPECT_EQ(got->exStyle, 0x200u);
  EXPECT_EQ(got->x, 10);
  EXPECT_EQ(got->cy, 50);
  EXPECT_TRUE(got->hasMenu);
  EXPECT_EQ(got->menu.id, 7);
  EXPECT_EQ(got->className, "MyClass");
  // Text comes back with one byte for each character. U+00E9 fits and becomes E9, the euro sign
  // does not and becomes "?", and the surrogate pair gives one "?" rather than two.
  EXPECT_EQ(got->caption, "Caf\xE9 ? ?!");
  EXPECT_EQ(got->pointSize, 9);
  EXPECT_EQ(got->typeface, "Tahoma");
  ASSERT_EQ(got->items.size(), 2u);
  EXPECT_EQ(got->items[0].classAtom, kButton);
  EXPECT_EQ(got->items[0].id, 42u);
  EXPECT_EQ(got->items[0].exStyle, 4u);
  EXPECT_EQ(got->items[0].text, "Go");
  // The 16-bit id keeps its value and is not widened to kNoId, so code that looks for controls
  // without an id must know which form it read.
  EXPECT_EQ(got->items[1].id, 0xFFFFu);
  EXPECT_EQ(got->items[1].classAtom, kEdit);  // a predefined class named, in any case
  EXPECT_EQ(got->items[1].className, "edit");
  EXPECT_EQ(got->items[1].textOrdinal, 130);
  EXPECT_EQ(got->items[1].cy, 8);
}

TEST(DialogTemplateReader, ReadsAnExtendedTemplateWithoutFontAndWithANamedMenu) {
  Bytes t;
  // Version 1 and then 0xFFFF mark the extended form. The help id follows, and extended style now
  // comes before style, the reverse of the classic order.
  t.U16(1).U16(0xFFFF).U32(77).U32(0).U32(0x80C80080).U16(1).U16(0).U16(0).U16(50).U16(40);
  t.Wide(u"mainmenu").U16(0).Wide(u"");
  // An extended control opens with its help id and has a 32-bit id, placed after the size. The two
  // closing zeros are an empty text and no creation data.
  t.Align4().U32(5).U32(0).U32(0x50000000).U16(1).U16(1).U16(2).U16(2).U32(1000).Ord(kListBox).U16(0).U16(0);
  std::string error;
  const auto got = ParseDialogTemplate(t.b, &error);
  ASSERT_TRUE(got) << error;
  EXPECT_EQ(got->helpId, 77u);
  EXPECT_FALSE(got->menu.isId);
  // The reader folds resource names to upper case, the form in which ParseResFile also returns
  // names, so the menu name can be matched against an entry.
  EXPECT_EQ(got->menu.text, "MAINMENU");
  EXPECT_EQ(got->typeface, "");
  EXPECT_EQ(got->pointSize, 0);
  ASSERT_EQ(got->items.size(), 1u);
  EXPECT_EQ(got->items[0].helpId, 5u);
  EXPECT_EQ(got->items[0].id, 1000u);
  EXPECT_EQ(got->items[0].classAtom, kListBox);
}

TEST(MenuTemplateReader, ReadsTheExtendedFormIntoTheSameItems) {
  Bytes m;
  // The offset word is counted from its own end: 4 skips the help id, and the first item starts at
  // byte 8.
  m.U16(1).U16(4).U32(0);
  // The extended item has type, state, id, a flag word and text. Flag 0x01 marks a popup; such an
  // item has a help id after the padding, and its children follow directly.
  m.U32(0).U32(0).U32(0).U16(0x01).Wide(u"File").Align4().U32(0);
  m.U32(0).U32(0x3).U32(300).U16(0).Wide(u"Grey").Align4();
  m.U32(0x800).U32(0).U32(0).U16(0).Wide(u"").Align4();
  // "Checked" ends at byte 30 of its item, so this is where the padding matters: two bytes are
  // needed before the next item. The 0x80 ends the File popup, and Help then belongs to the top
  // level.
  m.U32(0).U32(0x8).U32(301).U16(0x80).Wide(u"Checked").Align4();
  m.U32(0).U32(0).U32(400).U16(0x80).Wide(u"Help");
  std::string error;
  const auto menu = ParseMenuTemplate(m.b, &error);
  ASSERT_TRUE(menu) << error;
  ASSERT_EQ(menu->items.size(), 2u);
  EXPECT_EQ(menu->items[0].flags, 0x10);
  ASSERT_EQ(menu->items[0].children.size(), 3u);
  EXPECT_EQ(menu->items[0].children[0].id, 300);
  EXPECT_EQ(menu->items[0].children[0].flags, 0x3);
  EXPECT_EQ(menu->items[0].children[1].flags, 0x800);
  // The reader merges type, state and end mark into one value in the classic manner, so users of
  // the result need not know which form was read. The popup flag 0x01 likewise arrives as 0x10.
  EXPECT_EQ(menu->items[0].children[2].flags, 0x8 | 0x80);
  EXPECT_EQ(menu->items[0].children[2].text, "Checked");
  EXPECT_EQ(menu->items[1].id, 400);
  EXPECT_EQ(menu->items[1].flags, 0x80);
}

// A 2x2 icon image: BITMAPINFOHEADER, palette, colour rows, mask rows (bottom-up).
std::vector<uint8_t> IconImageBytes(uint16_t bitCount, uint32_t colorsUsed, std::vector<uint8_t> colourRows,
                                    std::vector<uint8_t> maskRows, int32_t height = 4) {
  Bytes d;
  // The header's height counts the colour rows and the mask rows together, so the default of 4
  // describes an image of 2 rows.
  d.U32(40).U32(2).U32(static_cast<uint32_t>(height)).U16(1).U16(bitCount).U32(0).U32(0).U32(0).U32(0);
  d.U32(colorsUsed).U32(0);
  // A colour count of 0 means the full palette for the depth, so 4 bits give 16 entries. Above 8
  // bits there is no palette. An explicit count is written as given, even one too large for the
  // depth.
  const uint32_t palette = bitCount <= 8 ? (colorsUsed ? colorsUsed : 1u << bitCount) : 0;
  // Entries are stored blue, green, red, reserved. Blue holds the index, so colour 3 decodes to
  // red 0x20, green 0x10, blue 3, and each expected pixel shows which index it came from.
  for (uint32_t i = 0; i < palette; ++i) d.U8(static_cast<uint8_t>(i)).U8(0x10).U8(0x20).U8(0);
  // Rows are appended as they are, so the caller must pad each to 4 bytes: two 8-bit pixels are
  // passed as {1, 2, 0, 0}.
  return d.Append(colourRows).Append(maskRows).b;
}

// Wraps one image as icon 9 and writes to *group a directory with a single entry that names it.
// The directory says 8 bits and no colour count whatever the image holds, so the tests show that
// the reader takes these from the image itself.
std::vector<ResEntry> IconEntries(const std::vector<uint8_t>& image, std::vector<uint8_t>* group) {
  Bytes g;
  g.U16(0)
      .U16(1)
      .U16(1)
      .U8(2)
      .U8(2)
      .U8(0)
      .U8(0)
      .U16(1)
      .U16(8)
      .U32(static_cast<uint32_t>(image.size()))
      .U16(9);
  *group = g.b;
  ResEntry e;
  e.type.id = kTypeIcon;
  e.name.id = 9;
  e.data = image;
  return {e};
}

TEST(IconGroupReader, DecodesPaletteAndTrueColourImagesTopRowFirst) {
  // Bottom row first in the data: bottom row colours 1,2; top row colours 3,0 with 0 masked out.
  const std::vector<uint8_t> eightBit =
      IconImageBytes(8, 4, {1, 2, 0, 0, 3, 0, 0, 0}, {0, 0, 0, 0, 0x40, 0, 0, 0});
  std::vector<uint8_t> group;
  std::vector<ResEntry> entries = IconEntries(eightBit, &group);
  std::string error;
  auto icon = ParseIconGroup(group, entries, &error);
  ASSERT_TRUE(icon) << error;
  ASSERT_EQ(icon->images.size(), 1u);
  EXPECT_EQ(icon->images[0].colorCount, 4);
  // Top row first: index 3 opaque, then index 0 with alpha 0 because mask byte 0x40 sets the bit
  // of the second pixel. The masked pixel keeps its colour. The bottom row, indices 1 and 2,
  // follows.
  EXPECT_EQ(icon->images[0].rgba, (std::vector<uint8_t>{0x20, 0x10, 3, 255, 0x20, 0x10, 0, 0,  //
                                                        0x20, 0x10, 1, 255, 0x20, 0x10, 2, 255}));

  // 32 bits per pixel with alpha: the mask does not matter.
  const std::vector<uint8_t> alpha = IconImageBytes(
      32, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {0xC0, 0, 0, 0, 0xC0, 0, 0, 0});
  entries = IconEntries(alpha, &group);
  icon = ParseIconGroup(group, entries, &error);
  ASSERT_TRUE(icon) << error;
  EXPECT_EQ(icon->images[0].colorCount, 0);
  // Pixels are stored blue, green, red, alpha, so 9, 10, 11, 12 from the second stored row becomes
  // 11, 10, 9, 12 at the start. The mask bits 0xC0 would clear both pixels of each row if they
  // were applied.
  EXPECT_EQ(icon->images[0].rgba,
            (std::vector<uint8_t>{11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8}));
}

// ---- Malformed input: an error with a message, never a read outside the bytes ----

TEST(ResourceReaders, RejectEveryTruncationOfTheProgramsTemplates) {
  const auto dialogs = {Data(kTypeDialog, IDD_MAIN), Data(kTypeDialog, IDD_ABOUT)};
  for (std::span<const uint8_t> full : dialogs) {
    // Stops short of the full size, which is valid. Length 0 is included, so an empty template
    // must give an error as well.
    for (size_t n = 0; n < full.size(); ++n) {
      // A copy of exactly n bytes, so that the sanitizers see any read past them.
      const std::vector<uint8_t> prefix(full.begin(), full.begin() + n);
      std::string error;
      EXPECT_FALSE(ParseDialogTemplate(prefix, &error)) << n << " of " << full.size();
      EXPECT_FALSE(error.empty()) << n;
    }
  }
  const std::span<const uint8_t> menu = Data(kTypeMenu, IDR_MAINMENU);
  for (size_t n = 0; n < menu.size(); ++n) {
    const std::vector<uint8_t> prefix(menu.begin(), menu.begin() + n);
    std::string error;
    EXPECT_FALSE(ParseMenuTemplate(prefix, &error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  const std::span<const uint8_t> group = Data(kTypeGroupIcon, IDI_MAIN);
  for (size_t n = 0; n < group.size(); ++n) {
    const std::vector<uint8_t> prefix(group.begin(), group.begin() + n);
    std::string error;
    // Only the directory is cut here; the images are the program's complete ones, so a failure
    // must come from reading the directory.
    EXPECT_FALSE(ParseIconGroup(prefix, Program(), &error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
}

TEST(ResourceReaders, RejectEveryTruncationOfTheIconImages) {
  for (const ResEntry& image : Program()) {
    // The id means something only when isId is set, so that is tested first.
    if (!image.type.isId || image.type.id != kTypeIcon) continue;
    for (size_t n = 0; n < image.data.size(); ++n) {
      // A fresh copy for each length, so that one image is cut and the others stay whole. The
      // group must still fail: the reader does not return the images it could decode.
      std::vector<ResEntry> entries = Program();
      const std::vector<uint8_t> prefix(image.data.begin(), image.data.begin() + n);
      for (ResEntry& e : entries) {
        if (e.type.isId && e.type.id == kTypeIcon && e.name.id == image.name.id) e.data = prefix;
      }
      std::string error;
      EXPECT_FALSE(ParseIconGroup(Data(kTypeGroupIcon, IDI_MAIN), entries, &error))
          << "icon " << image.name.id << " cut to " << n;
      EXPECT_FALSE(error.empty());
    }
  }
}

// The whole .res, rebuilt from the parsed entries as windres lays it out.
// For each entry (the empty one first) it notes where its data ends and where
// the padding after it ends.
std::vector<uint8_t> ResFileOf(const std::vector<ResEntry>& entries,
                               std::vector<std::pair<size_t, size_t>>* ends) {
  Bytes f;
  // A 32-bit .res file opens with an empty entry: no data, a 32-byte header, and type and name
  // both 0. The reader demands it and refuses a file that starts with a real entry.
  f.U32(0).U32(32).Ord(0).Ord(0).U32(0).U16(0).U16(0).U32(0).U32(0);
  // An empty entry has no data to pad, so both ends are 32.
  ends->push_back({f.b.size(), f.b.size()});
  for (const ResEntry& e : entries) {
    Bytes header;
    for (const ResName* n : {&e.type, &e.name}) {
      if (n->isId) {
        header.Ord(n->id);
      } else {
        header.Wide(std::u16string(n->text.begin(), n->text.end()));
      }
    }
    // Aligning within this separate buffer gives the right padding in the file too, because each
    // entry starts on a 4-byte boundary and the two size fields before this part take 8 bytes.
    header.Align4().U32(0).U16(0x1030).U16(e.language).U32(0).U32(0);
    // The header size includes the two size fields themselves, hence the 8. With numbers for type
    // and name it is 8 + 8 + 16 = 32.
    f.U32(static_cast<uint32_t>(e.data.size())).U32(static_cast<uint32_t>(header.b.size() + 8));
    f.Append(header.b).Append(e.data);
    // Noted before padding, since a file may stop right after the data of its last entry.
    const size_t dataEnd = f.b.size();
    f.Align4();
    ends->push_back({dataEnd, f.b.size()});
  }
  return f.b;
}

TEST(ResFileReader, ReadsTheEntriesOfEveryPrefixThatEndsWithAnEntryAndRejectsTheRest) {
  std::vector<std::pair<size_t, size_t>> ends;
  const std::vector<uint8_t> file = ResFileOf(Program(), &ends);
  std::string error;
  const auto all = ParseResFile(file, &error);
  ASSERT_TRUE(all) << error;
  // The empty first entry is not returned, so the counts match without an adjustment.
  ASSERT_EQ(all->size(), Program().size());
  for (size_t i = 0; i < all->size(); ++i) {
    EXPECT_EQ((*all)[i].type.id, Program()[i].type.id);
    EXPECT_EQ((*all)[i].name.id, Program()[i].name.id);
    EXPECT_TRUE(std::equal((*all)[i].data.begin(), (*all)[i].data.end(), Program()[i].data.begin(),
                           Program()[i].data.end()));
  }
  for (size_t n = 0; n < file.size(); ++n) {
    SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(file.size()) + " bytes");
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + n);
    int wholeEntries = -1;  // counting the empty first entry as none
    for (size_t k = 0; k < ends.size(); ++k) {
      // A cut inside the padding still ends with a whole entry. With 5 data bytes after a 32-byte
      // header, the first real entry ends at 69 and its padding at 72, so lengths 69 to 72 give
      // one entry and 73 must fail. The ranges do not overlap, so one k at most matches.
      if (ends[k].first <= n && n <= ends[k].second) wholeEntries = static_cast<int>(k);
    }
    // The string is shared by all rounds, and a message left from an earlier one would hide a
    // rejection that gave none.
    error.clear();
    const auto got = ParseResFile(prefix, &error);
    if (wholeEntries < 0) {
      EXPECT_FALSE(got);
      EXPECT_FALSE(error.empty());
    } else {
      ASSERT_TRUE(got) << error;
      EXPECT_EQ(got->size(), static_cast<size_t>(wholeEntries));
    }
  }
}

TEST(ResFileReader, ReadsNamedEntriesInUpperCaseAndAlignedData) {
  Bytes f;
  f.U32(0).U32(32).Ord(0).Ord(0).U32(0).U16(0).U16(0).U32(0).U32(0);
  // Header size 48: 8 for the sizes, 10 for "Pics" and 12 for "about" with their terminators, 2 of
  // padding, and 16 for the fixed fields.
  f.U32(3).U32(48).Wide(u"Pics").Wide(u"about").Align4().U32(0).U16(0x1030).U16(0x407).U32(0).U32(0);
  f.U8(1).U8(2).U8(3).Align4();
  // The one data byte ends the file without padding, which the reader accepts for the last entry.
  f.U32(1).U32(32).Ord(5).Ord(7).U32(0).U16(0).U16(1033).U32(0).U32(0).U8(9);
  // Guards the hand-counted sizes above, so that a mistake in the test's bytes does not look like
  // one in the reader.
  ASSERT_EQ(f.b.size(), 32u + 48 + 4 + 33);
  std::string error;
  const auto entries = ParseResFile(f.b, &error);
  ASSERT_TRUE(entries) << error;
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_FALSE((*entries)[0].type.isId);
  EXPECT_EQ((*entries)[0].type.text, "PICS");
  EXPECT_EQ((*entries)[0].name.text, "ABOUT");
  EXPECT_EQ((*entries)[0].language, 0x407);
  EXPECT_EQ(std::vector<uint8_t>((*entries)[0].data.begin(), (*entries)[0].data.end()),
            (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ((*entries)[1].name.id, 7);
  EXPECT_EQ((*entries)[1].data.size(), 1u);
  // FindResource points into the list it was given, so the list must outlive the result.
  EXPECT_EQ(FindResource(*entries, 5, "#7"), &(*entries)[1]);
}

// One bad input, the parser it goes to, and a fragment of the expected message. The fragment
// ensures that the input is refused for the intended reason and not for some earlier one.
struct MalformedCase {
  const char* name;
  enum Kind { Res, Dialog, Menu, IconGroup } kind;
  std::vector<uint8_t> bytes;
  const char* message;  // a part of the error
};

// Builds a chain of popups. Each is the only item of its level and so needs the end mark as well
// as the popup mark; a popup has no id in the classic form. One plain item closes the innermost
// level.
std::vector<uint8_t> Nested(int depth) {
  Bytes m;
  m.U16(0).U16(0);
  for (int i = 0; i < depth; ++i) m.U16(0x10 | 0x80).Wide(u"p");
  return m.U16(0x80).U16(1).Wide(u"x").b;
}

// Copies valid data and changes one byte, so that only this byte can be the cause of the error. If
// the resource was missing and the span is empty, at() throws instead of writing outside.
std::vector<uint8_t> WithByte(std::span<const uint8_t> base, size_t at, uint8_t value) {
  std::vector<uint8_t> b(base.begin(), base.end());
  b.at(at) = value;
  return b;
}

// A dialog without controls, menu, class or font, so the caption is its last field. Without a
// terminator the text runs straight into the end of the data.
std::vector<uint8_t> Classic(std::u16string_view caption, bool terminate) {
  Bytes t;
  t.U32(0x80C00000).U32(0).U16(0).U16(0).U16(0).U16(10).U16(10).U16(0).U16(0).Wide(caption, terminate);
  return t.b;
}

std::vector<MalformedCase> MalformedCases() {
  const std::span<const uint8_t> mainDialog = Data(kTypeDialog, IDD_MAIN);
  // Ends in .b so that the bytes are copied out before the temporary Bytes is destroyed at the end
  // of the statement.
  const auto emptyEntry = Bytes().U32(0).U32(32).Ord(0).Ord(0).U32(0).U16(0).U16(0).U32(0).U32(0).b;
  return {
      {"empty file", MalformedCase::Res, {}, "empty"},
      {"no empty first entry", MalformedCase::Res,
       Bytes().U32(0).U32(32).Ord(5).Ord(1).U32(0).U16(0).U16(0).U32(0).U32(0).b, "32-bit"},
      {"header size below its fields", MalformedCase::Res, Bytes().Append(emptyEntry).U32(0).U32(4).U32(0).b,
       "too small"},
      {"header size past the end", MalformedCase::Res,
       Bytes().Append(emptyEntry).U32(0).U32(0x7FFFFFFF).U32(0).b, "runs past the end"},
      {"data size past the end", MalformedCase::Res,
       Bytes().Append(emptyEntry).U32(0xFFFFFFF0).U32(32).Ord(5).Ord(1).U32(0).U16(0).U16(0).U32(0).U32(0).b,
       "runs past the end"},
      {"header fields past the header size", MalformedCase::Res,
       Bytes().Append(emptyEntry).U32(0).U32(20).Ord(5).Ord(1).U32(0).U16(0).U16(0).U32(0).U32(0).b,
       "runs past the end"},
      // The control count of DLGTEMPLATEEX is at byte 16.
      {"control count too high", MalformedCase::Dialog, WithByte(mainDialog, 16, 16), "control 16 of 16"},
      {"control count 0xFFFF", MalformedCase::Dialog, WithByte(WithByte(mainDialog, 16, 0xFF), 17, 0xFF),
       "of 65535"},
      {"unknown extended version", MalformedCase::Dialog, WithByte(mainDialog, 0, 2), "version 2"},
      {"unterminated caption", MalformedCase::Dialog, Classic(u"Caption", false),
       "caption is not terminated"},
      {"control without class", MalformedCase::Dialog,
       [] {
         Bytes t;
         t.U32(0x80C00000).U32(0).U16(1).U16(0).U16(0).U16(10).U16(10).U16(0).U16(0).U16(0);
         // The first zero after the id is where the class belongs, so the control has an empty
         // class name.
         t.Align4().U32(0x50000000).U32(0).U16(0).U16(0).U16(1).U16(1).U16(1).U16(0).U16(0).U16(0);
         return t.b;
       }(),
       "no window class"},
      {"unknown class ordinal", MalformedCase::Dialog,
       [] {
         Bytes t;
         t.U32(0x80C00000).U32(0).U16(1).U16(0).U16(0).U16(10).U16(10).U16(0).U16(0).U16(0);
         // 0x99 follows the ordinal marker correctly but is not the number of a predefined class.
         t.Align4().U32(0x50000000).U32(0).U16(0).U16(0).U16(1).U16(1).U16(1).Ord(0x99).U16(0).U16(0);
         return t.b;
       }(),
       "ordinal 0x99"},
      {"creation data past the end", MalformedCase::Dialog,
       [] {
         Bytes t;
         t.U32(0x80C00000).U32(0).U16(1).U16(0).U16(0).U16(10).U16(10).U16(0).U16(0).U16(0);
         // Announces 40 bytes of creation data and ends there.
         t.Align4().U32(0x50000000).U32(0).U16(0).U16(0).U16(1).U16(1).U16(1).Ord(kButton).U16(0).U16(40);
         return t.b;
       }(),
       "creation data runs past the end"},
      {"unknown menu version", MalformedCase::Menu, Bytes().U16(2).U16(0).U16(0x80).U16(1).Wide(u"x").b,
       "version 2"},
      {"menu without its last item", MalformedCase::Menu, Bytes().U16(0).U16(0).U16(0).U16(1).Wide(u"x").b,
       "runs past the end"},
      {"menu header offset past the end", MalformedCase::Menu, Bytes().U16(0).U16(100).U16(0x80).b,
       "runs past the end"},
      {"popups nested too deep", MalformedCase::Menu, Nested(40), "deeper than"},
      {"unterminated menu text", MalformedCase::Menu,
       Bytes().U16(0).U16(0).U16(0x80).U16(1).Wide(u"x", false).b, "not terminated"},
      {"icon group of no images", MalformedCase::IconGroup, Bytes().U16(0).U16(1).U16(0).b, "no images"},
      {"not an icon directory", MalformedCase::IconGroup, Bytes().U16(0).U16(2).U16(1).b, "not an icon"},
      {"icon image count past the end", MalformedCase::IconGroup,
       [] {
         std::vector<uint8_t> g(Data(kTypeGroupIcon, IDI_MAIN).begin(), Data(kTypeGroupIcon, IDI_MAIN).end());
         // Byte 4 is the low byte of the image count. The directory holds two images, so the third
         // would start at its end.
         g[4] = 3;
         return g;
       }(),
       "image 3 of 3"},
      {"icon image missing", MalformedCase::IconGroup,
       [] {
         std::vector<uint8_t> g(Data(kTypeGroupIcon, IDI_MAIN).begin(), Data(kTypeGroupIcon, IDI_MAIN).end());
         // The directory has a 6-byte header and 14 bytes for each image, with the icon id in the
         // last two. Offset 18 is thus the low byte of the first id, now 99, which no entry has.
         g[6 + 12] = 99;
         return g;
       }(),
       "icon 99) is missing"},
  };
}

TEST(ResourceReaders, RejectMalformedInputWithAMessage) {
  for (MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    std::string error;
    // The parsers return different optional types, so each result is reduced to a bool and the
    // checks below serve all four.
    bool parsed = false;
    switch (c.kind) {
      case MalformedCase::Res:
        parsed = ParseResFile(c.bytes, &error).has_value();
        break;
      case MalformedCase::Dialog:
        parsed = ParseDialogTemplate(c.bytes, &error).has_value();
        break;
      case MalformedCase::Menu:
        parsed = ParseMenuTemplate(c.bytes, &error).has_value();
        break;
      case MalformedCase::IconGroup:
        parsed = ParseIconGroup(c.bytes, Program(), &error).has_value();
        break;
    }
    EXPECT_FALSE(parsed);
    // Looks for a part of the message, so its wording may change around the fragment.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

struct BadIconCase {
  const char* name;
  std::vector<uint8_t> image;
  const char* message;
};

TEST(IconGroupReader, RejectsImagesItCannotDecode) {
  // Two rows of 4 bytes each for the 4-bit image; the mask rows have the same size.
  const std::vector<uint8_t> rows4(8, 0), mask(8, 0);
  // Overwrites one 32-bit header field of a valid 2x2 image of 16 colours. Offset 0 is the header
  // size, 4 the width, 8 the doubled height and 16 the compression.
  auto withHeaderField = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = IconImageBytes(4, 0, rows4, mask);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  // Each image breaks one rule. The palette case claims 200 colours and ends after the header, and
  // the mask case supplies 4 of the 8 mask bytes, so both show that sizes are checked against the
  // data.
  const BadIconCase cases[] = {
      {"PNG image", Bytes().U32(0x474E5089).U32(0x0A1A0A0D).U32(0).b, "PNG"},
      {"core header", withHeaderField(0, 12), "12 bytes"},
      {"zero width", withHeaderField(4, 0), "width 0"},
      {"width over 256", withHeaderField(4, 257), "width 257"},
      {"odd height", withHeaderField(8, 3), "height 3"},
      {"negative height", withHeaderField(8, static_cast<uint32_t>(-4)), "height -4"},
      {"three bits per pixel", IconImageBytes(3, 0, rows4, mask), "3 bits"},
      {"compressed", withHeaderField(16, 2), "compressed"},
      {"more colours than bits", IconImageBytes(4, 17, rows4, mask), "17 palette colours"},
      {"pixel beyond the palette", IconImageBytes(8, 2, {1, 5, 0, 0, 0, 0, 0, 0}, mask),
       "colour 5 of a 2-colour"},
      {"palette past the end",
       Bytes().U32(40).U32(2).U32(4).U16(1).U16(8).U32(0).U32(0).U32(0).U32(0).U32(200).U32(0).b,
       "palette runs past the end"},
      {"mask past the end", IconImageBytes(4, 0, rows4, {0, 0, 0, 0}), "mask bits runs past the end"},
  };
  for (const BadIconCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> group;
    const std::vector<ResEntry> entries = IconEntries(c.image, &group);
    std::string error;
    EXPECT_FALSE(ParseIconGroup(group, entries, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(IconGroupReader, RejectsAGroupThatNamesOneLargeImageOverAndOver) {
  Bytes image;
  // 256 x 256 pixels at one bit each; the height field is 512 because it includes the mask.
  image.U32(40).U32(256).U32(512).U16(1).U16(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
  // Two palette entries, then 256 rows of 32 bytes for the colours and as many for the mask: 16384
  // bytes in all.
  image.U32(0).U32(0x00FFFFFF).Append(std::vector<uint8_t>(2 * 32 * 256, 0));
  ResEntry entry;
  entry.type.id = kTypeIcon;
  entry.name.id = 1;
  entry.data = image.b;
  Bytes group;
  group.U16(0).U16(1).U16(100);
  // In a directory a width or height byte of 0 stands for 256. All 100 entries name icon 1.
  // Decoded, each takes 256 x 256 x 4 bytes, or 256 KiB, so 64 reach 16 MiB and 100 would need 25
  // MiB from an input of a few kilobytes.
  for (int i = 0; i < 100; ++i) group.U8(0).U8(0).U8(2).U8(0).U16(1).U16(1).U32(0).U16(1);
  std::string error;
  EXPECT_FALSE(ParseIconGroup(group.b, {entry}, &error));
  EXPECT_NE(error.find("more than 16 MiB"), std::string::npos) << error;
}

TEST(FindResource, MatchesByIdByNumberTextAndByNameIgnoringCase) {
  // Type and name count as numbers unless isId is cleared, which is done just for the name of the
  // last entry.
  std::vector<ResEntry> entries(3);
  entries[0].type.id = kTypeDialog;
  entries[0].name.id = 103;
  entries[1].type.id = kTypeMenu;
  entries[1].name.id = 103;
  entries[2].type.id = kTypeDialog;
  entries[2].name.isId = false;
  entries[2].name.text = "ABOUTBOX";
  EXPECT_EQ(FindResource(entries, kTypeDialog, Id(103)), &entries[0]);
  // The same id under another type is a different resource, so type and name must both match.
  EXPECT_EQ(FindResource(entries, kTypeMenu, Id(103)), &entries[1]);
  EXPECT_EQ(FindResource(entries, kTypeDialog, "#103"), &entries[0]);
  // The entry holds its name in upper case, and the name asked for is matched whatever its case.
  EXPECT_EQ(FindResource(entries, kTypeDialog, "AboutBox"), &entries[2]);
  EXPECT_EQ(FindResource(entries, kTypeDialog, Id(104)), nullptr);
  EXPECT_EQ(FindResource(entries, kTypeIcon, Id(103)), nullptr);
  // Resource ids have 16 bits, so a number above 65535 matches nothing, and neither does a "#"
  // without digits. The null pointer is the same value as Id(0) and gives no match.
  EXPECT_EQ(FindResource(entries, kTypeDialog, "#99999"), nullptr);
  EXPECT_EQ(FindResource(entries, kTypeDialog, "#"), nullptr);
  EXPECT_EQ(FindResource(entries, kTypeDialog, nullptr), nullptr);
}

}  // namespace
}  // namespace platform
