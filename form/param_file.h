// The parameter file: the form written out for the encoder or the user's own
// .param file, and read back into the form.
#pragma once

#include <cstdio>

#include "platform/win32_api.h"

// The first line of every file written.
extern const char kParamHeader[];

// Writes the form into a stream opened "w+b" and closes it. Returns 0 when
// every write and the close succeeded, EOF otherwise (a full disk, say).
int WriteParamFile(HWND dialog, std::FILE* out);

// Resets the form, fills it from a stream opened "r", and closes the stream.
void LoadParamFile(HWND dialog, std::FILE* in);
