#pragma once

#include "platform/win32.h"

// Stores the screen's width and height in pixels and returns true; returns
// false, storing nothing, when the screen's device context cannot be had
// (for example when there is no display).
bool GetScreenSize(int* width, int* height);
