// Feeds arbitrary bytes to the resource readers: as a whole .res file (and
// every entry in it to the reader of its type), as a dialog template, as a
// menu template, and as the one image of an icon group.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/resources.h"

namespace {

constexpr uint16_t kTypeIcon = 3;
constexpr uint16_t kTypeMenu = 4;
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeGroupIcon = 14;

void ParseEntry(const platform::ResEntry& e, const std::vector<platform::ResEntry>& entries) {
  if (!e.type.isId) return;
  std::string error;
  switch (e.type.id) {
    case kTypeDialog:
      platform::ParseDialogTemplate(e.data, &error);
      break;
    case kTypeMenu:
      platform::ParseMenuTemplate(e.data, &error);
      break;
    case kTypeGroupIcon:
      platform::ParseIconGroup(e.data, entries, &error);
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::string error;
  if (const auto entries = platform::ParseResFile(bytes, &error)) {
    for (const platform::ResEntry& e : *entries) {
      if (e.data.data() < data || e.data.data() + e.data.size() > data + size) __builtin_trap();
      ParseEntry(e, *entries);
    }
  } else if (error.empty()) {
    __builtin_trap();  // every failure must say what is wrong
  }
  platform::ParseDialogTemplate(bytes, &error);
  platform::ParseMenuTemplate(bytes, &error);

  // A group of one image, whose bytes are the input.
  static const uint8_t group[] = {0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 1, 0, 4, 0, 0, 0, 0, 0, 1, 0};
  platform::ResEntry image;
  image.type.id = kTypeIcon;
  image.name.id = 1;
  image.data = bytes;
  if (const auto icon = platform::ParseIconGroup(group, {image}, &error)) {
    for (const platform::IconImage& i : icon->images) {
      if (i.rgba.size() != static_cast<size_t>(i.width) * i.height * 4) __builtin_trap();
    }
  }
  return 0;
}
