/*
 * Describes the form dialog as a template object in memory and creates it from that, so no
 * resource is loaded. The template is built on the first call and shared by later ones.
 */
#include "tests/support/hand_dialog.h"

#include "platform/core/dialog.h"
#include "res/resource.h"

namespace uitest {
namespace {

// Sets no position or size; those keep the defaults of DialogItem.
platform::DialogItem Item(uint16_t classAtom, uint32_t id, uint32_t style, const char* text) {
  platform::DialogItem item;
  item.classAtom = classAtom;
  item.id = id;
  item.style = style;
  item.text = text;
  return item;
}

const platform::DialogTemplate& FormTemplate() {
  static const platform::DialogTemplate form = [] {
    platform::DialogTemplate t;
    t.extended = true;
    t.style = 0x80CA08C0;
    t.cx = 383;
    t.cy = 265;
    t.caption = "Form";
    // The sound file's style has one bit more than the other edits, WS_DISABLED, so it starts
    // disabled.
    t.items = {
        Item(0x0081, IDC_ROQNAME, 0x50810080, ""),   Item(0x0081, IDC_ROQDIR, 0x50810080, ""),
        Item(0x0081, IDC_SOUNDFILE, 0x58810080, ""), Item(0x0080, IDC_SOUNDCHECK, 0x50000002, "Sound"),
        Item(0x0083, IDC_TGALIST, 0x50A10102, ""),
    };
    return t;
  }();
  return form;
}

}  // namespace

HWND MakeFormDialogByHand() {
  return platform::CreateDialogFromTemplate(FormTemplate(), GetModuleHandleA(nullptr), nullptr, nullptr, 0,
                                            false);
}

}  // namespace uitest
