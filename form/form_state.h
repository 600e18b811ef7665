// The job form: its visible values are the main window's controls; the two
// flags live beside the window for the whole run.
#pragma once

#include "platform/win32_api.h"

extern int g_soundEnabled;
extern int g_fieldsFilled;

void ClearFrameList(HWND dialog);
void RemoveFrameAt(HWND dialog, int index);
void RemoveSelectedFrame(HWND dialog);
void AddFrameName(HWND dialog, const char* name);
void ResetForm(HWND dialog);
void ToggleSound(HWND dialog);
void SwitchSoundOn(HWND dialog);
void FillFromDirectory(HWND dialog, const char* directory);
