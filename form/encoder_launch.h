// Make RoQ: writes RoQ.param beside the program and starts the encoder on it.
#pragma once

#include "platform/win32_api.h"

void MakeRoq(HWND dialog);
