// The hand-built form dialog on the real platform: an extended dialog template
// laid out in memory and created with CreateDialogIndirectParamA.
#include <iterator>
#include <utility>
#include <vector>

#include "res/resource.h"
#include "tests/support/hand_dialog.h"

namespace uitest {
namespace {

// The predefined control classes by their atoms.
constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kListBox = 0x0083;

class TemplateWriter {
 public:
  void Word(WORD value) { words_.push_back(value); }
  void Dword(DWORD value) {
    Word(static_cast<WORD>(value & 0xFFFF));
    Word(static_cast<WORD>(value >> 16));
  }
  void Text(const char* text) {
    for (const char* c = text; *c; ++c) Word(static_cast<unsigned char>(*c));
    Word(0);
  }
  void AlignToDword() {
    if (words_.size() % 2) Word(0);
  }
  std::vector<WORD> Take() { return std::move(words_); }

 private:
  std::vector<WORD> words_;
};

struct Item {
  WORD classAtom;
  DWORD id;
  DWORD style;
  const char* text;
};

const std::vector<WORD>& FormTemplate() {
  static const std::vector<WORD> bytes = [] {
    const Item items[] = {
        {kEdit, IDC_ROQNAME, 0x50810080, ""},    {kEdit, IDC_ROQDIR, 0x50810080, ""},
        {kEdit, IDC_SOUNDFILE, 0x58810080, ""},  {kButton, IDC_SOUNDCHECK, 0x50000002, "Sound"},
        {kListBox, IDC_TGALIST, 0x50A10102, ""},
    };
    TemplateWriter t;
    t.Word(1);  // version
    t.Word(0xFFFF);
    t.Dword(0);  // help id
    t.Dword(0);  // extended style
    t.Dword(0x80CA08C0);
    t.Word(static_cast<WORD>(std::size(items)));
    t.Word(0);  // x, y, cx, cy
    t.Word(0);
    t.Word(383);
    t.Word(265);
    t.Word(0);  // no menu
    t.Word(0);  // the dialog class
    t.Text("Form");
    t.Word(8);  // DS_SETFONT: point size, weight, italic and charset, face
    t.Word(400);
    t.Word(0);
    t.Text("MS Sans Serif");
    WORD y = 0;
    for (const Item& item : items) {
      t.AlignToDword();
      t.Dword(0);  // help id
      t.Dword(0);  // extended style
      t.Dword(item.style);
      t.Word(10);
      t.Word(y);
      t.Word(100);
      t.Word(item.classAtom == kListBox ? 100 : 12);
      y = static_cast<WORD>(y + 14);
      t.Dword(item.id);
      t.Word(0xFFFF);
      t.Word(item.classAtom);
      t.Text(item.text);
      t.Word(0);  // no creation data
    }
    return t.Take();
  }();
  return bytes;
}

}  // namespace

HWND MakeFormDialogByHand() {
  return CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                    reinterpret_cast<const DLGTEMPLATE*>(FormTemplate().data()), nullptr,
                                    nullptr, 0);
}

}  // namespace uitest
