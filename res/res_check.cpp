// Build-time check of the compiled resource script: the program cannot start
// without its main window, About box, menu and icon, so a .res that lacks one
// of them, or holds one the platform layer cannot read, fails the build here
// rather than at start-up.
//   res_check <file.res>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/resources.h"
#include "res/resource.h"

// The reader's ProgramResources refers to the embedded copy, which is built
// from the very file checked here; this tool never calls it.
extern "C" const unsigned char fw_embedded_res[] = {0};
extern "C" const unsigned long fw_embedded_res_size = 0;

namespace {

constexpr uint16_t kTypeMenu = 4;
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeGroupIcon = 14;
constexpr uint16_t kUsEnglish = 1033;

struct Required {
  const char* symbol;
  const char* kind;
  uint16_t type;
  uint16_t id;
};

constexpr Required kRequired[] = {
    {"IDD_MAIN", "dialog", kTypeDialog, IDD_MAIN},
    {"IDD_ABOUT", "dialog", kTypeDialog, IDD_ABOUT},
    {"IDR_MAINMENU", "menu", kTypeMenu, IDR_MAINMENU},
    {"IDI_MAIN", "icon group", kTypeGroupIcon, IDI_MAIN},
};

const char* AsName(uint16_t id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }

// Returns an empty string when the resource is present and readable.
std::string Check(const std::vector<platform::ResEntry>& entries, const Required& r) {
  const platform::ResEntry* entry = platform::FindResource(entries, r.type, AsName(r.id));
  if (entry == nullptr) return "is missing";
  if (entry->language != kUsEnglish)
    return "is in language " + std::to_string(entry->language) + ", not " + std::to_string(kUsEnglish);
  std::string error;
  bool ok = false;
  switch (r.type) {
    case kTypeDialog:
      ok = platform::ParseDialogTemplate(entry->data, &error).has_value();
      break;
    case kTypeMenu:
      ok = platform::ParseMenuTemplate(entry->data, &error).has_value();
      break;
    default:
      ok = platform::ParseIconGroup(entry->data, entries, &error).has_value();
      break;
  }
  return ok ? std::string() : "is malformed: " + error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: res_check <file.res>\n");
    return 2;
  }
  const char* path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "res_check: %s: cannot be opened\n", path);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "res_check: %s: cannot be read\n", path);
    return 1;
  }
  std::string error;
  const auto entries = platform::ParseResFile(bytes, &error);
  if (!entries) {
    std::fprintf(stderr, "res_check: %s: %s\n", path, error.c_str());
    return 1;
  }
  int failures = 0;
  for (const Required& r : kRequired) {
    const std::string problem = Check(*entries, r);
    if (!problem.empty()) {
      std::fprintf(stderr, "res_check: %s: %s (%s %u) %s\n", path, r.symbol, r.kind, r.id, problem.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
