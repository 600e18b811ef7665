// Resources as the program carries them: the dialog templates, the menu and
// the icon group, read from the platform's binary resource format (.res).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A resource name: an integer id or a string.
struct ResName {
  bool isId = true;
  uint16_t id = 0;
  std::string text;  // only when !isId, in upper case as the platform compares it
};

struct DialogItem {
  uint32_t helpId = 0;
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  uint32_t id = 0;                       // 0xFFFF (or 0xFFFFFFFF) for "no id"
  // The window class: an atom for the predefined ones, or a name.
  uint16_t classAtom = 0;  // 0x0080 button, 0x0081 edit, 0x0082 static, 0x0083 list box,
                           // 0x0084 scroll bar, 0x0085 combo box; 0 when className is used
                           // (unless className names one of these classes: then both are set)
  std::string className;
  std::string text;          // 8-bit text (the template's UTF-16, reduced)
  uint16_t textOrdinal = 0;  // when the text is a resource ordinal (e.g. an icon), else 0
};

struct DialogTemplate {
  bool extended = false;  // DLGTEMPLATEEX
  uint32_t helpId = 0;
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  ResName menu;  // id 0 and isId when none
  bool hasMenu = false;
  std::string className;
  std::string caption;
  uint16_t pointSize = 0;  // only with DS_SETFONT
  uint16_t weight = 0;
  bool italic = false;
  uint8_t charset = 0;
  std::string typeface;
  std::vector<DialogItem> items;
};

struct MenuItem {
  uint16_t flags = 0;  // MF_POPUP 0x10, MF_END 0x80, MF_SEPARATOR etc.
  uint16_t id = 0;     // command id (not for popups)
  std::string text;
  std::vector<MenuItem> children;  // for popups
};

struct Menu {
  std::vector<MenuItem> items;  // the menu bar's entries
};

// One image of an icon group, as stored in an RT_ICON resource (a BMP-style
// DIB: BITMAPINFOHEADER, palette, XOR bits, AND mask), decoded to RGBA.
struct IconImage {
  int width = 0;
  int height = 0;
  int colorCount = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, top row first
};

struct Icon {
  std::vector<IconImage> images;
};

// One raw entry of a .res file.
struct ResEntry {
  ResName type;
  ResName name;
  uint16_t language = 0;
  std::span<const uint8_t> data;
};

// Parsers for the binary forms. Each returns std::nullopt and sets *error to a
// message on malformed input; none ever reads outside the bytes it is given.
std::optional<std::vector<ResEntry>> ParseResFile(std::span<const uint8_t> bytes, std::string* error);
std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes, std::string* error);
std::optional<Menu> ParseMenuTemplate(std::span<const uint8_t> bytes, std::string* error);
// An icon group: the RT_GROUP_ICON directory, with its images looked up by id in entries.
std::optional<Icon> ParseIconGroup(std::span<const uint8_t> group, const std::vector<ResEntry>& entries,
                                   std::string* error);

// The resources compiled into this program (embedded .res), parsed once.
// Returns nullptr and fills *error when the embedded resources are malformed.
const std::vector<ResEntry>* ProgramResources(std::string* error);
const ResEntry* FindResource(const std::vector<ResEntry>& entries, uint16_t type, const char* name);

}  // namespace platform
