/*
 * Start runs through two virtual steps; the qualified base call keeps it from recursing.
 */
#include "screen/PellamWindow2.h"

CPellamWindow2::CPellamWindow2() = default;

CPellamWindow2::~CPellamWindow2() = default;

void CPellamWindow2::Start() { _Start(); }

void CPellamWindow2::_Start() { _StartWindow(); }

void CPellamWindow2::_StartWindow() { CDnxTovWindow::Start(); }
