/*
 * Works on the form through messages to the dialog's controls, so texts and frame names stay there
 * and only two flags are kept here. The two sound switches each set flag, file field and check
 * mark together, so the three agree. ResetForm also sets g_fieldsFilled, after which
 * FillFromDirectory leaves the fields alone.
 */
#include "form/form_state.h"

#include <string>

#include "form/path_separator.h"
#include "res/resource.h"

int g_soundEnabled = 0;
int g_fieldsFilled = 0;

void ClearFrameList(HWND dialog) {
  const LRESULT count = SendDlgItemMessageA(dialog, IDC_TGALIST, LB_GETCOUNT, 0, 0);
  // Each deletion moves the next name up to index 0, so three names go by deleting index 0 three
  // times.
  for (LRESULT i = 0; i < count; ++i) SendDlgItemMessageA(dialog, IDC_TGALIST, LB_DELETESTRING, 0, 0);
}

void RemoveFrameAt(HWND dialog, int index) {
  SendDlgItemMessageA(dialog, IDC_TGALIST, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void RemoveSelectedFrame(HWND dialog) {
  // Without a selection this is LB_ERR, an index the list box refuses, so nothing is removed.
  const LRESULT selection = SendDlgItemMessageA(dialog, IDC_TGALIST, LB_GETCURSEL, 0, 0);
  RemoveFrameAt(dialog, static_cast<int>(selection));
}

void AddFrameName(HWND dialog, const char* name) {
  SendDlgItemMessageA(dialog, IDC_TGALIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
}

static void SwitchSoundOff(HWND dialog) {
  g_soundEnabled = 0;
  EnableWindow(GetDlgItem(dialog, IDC_SOUNDFILE), FALSE);
  CheckDlgButton(dialog, IDC_SOUNDCHECK, 0);
}

void SwitchSoundOn(HWND dialog) {
  g_soundEnabled = 1;
  EnableWindow(GetDlgItem(dialog, IDC_SOUNDFILE), TRUE);
  CheckDlgButton(dialog, IDC_SOUNDCHECK, 1);
}

void ResetForm(HWND dialog) {
  ClearFrameList(dialog);
  SwitchSoundOff(dialog);
  SetDlgItemTextA(dialog, IDC_ROQDIR, "");
  SetDlgItemTextA(dialog, IDC_ROQNAME, "");
  SetDlgItemTextA(dialog, IDC_SOUNDFILE, "");
  g_fieldsFilled = 1;
}

void ToggleSound(HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_SOUNDCHECK) == 1) {
    SwitchSoundOff(dialog);
  } else {
    SwitchSoundOn(dialog);
  }
}

void FillFromDirectory(HWND dialog, const char* directory) {
  if (g_fieldsFilled == 1) return;
  const std::string withSeparator = std::string(directory) + FW_PATH_SEPARATOR;
  SetDlgItemTextA(dialog, IDC_ROQDIR, directory);
  SetDlgItemTextA(dialog, IDC_ROQNAME, withSeparator.c_str());
  SetDlgItemTextA(dialog, IDC_SOUNDFILE, withSeparator.c_str());
}
