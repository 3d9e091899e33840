/*
 * Out-of-line construction and destruction of an object that has no state.
 */
#include "screen/KbtText.h"

CKbtText::CKbtText() = default;

CKbtText::~CKbtText() = default;
