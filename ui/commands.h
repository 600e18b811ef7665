// The main window's commands that go through the platform's file dialogs.
#pragma once

#include "platform/win32_api.h"

// File, "Add TGAs": picks frames and adds their names to the frame list.
void AddTgaFiles(HWND window);
// File, "Open Param": reads a parameter file into the form.
void OpenParamFile(HWND window);
// File, "Save Param": writes the form to a parameter file of the user's choice.
void SaveParamFile(HWND window);
