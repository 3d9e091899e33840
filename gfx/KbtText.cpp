/*
 * Construction and destruction are defaulted: the members' own initializers and destructors
 * suffice.
 */
#include "gfx/KbtText.h"

CKbtText::CKbtText() = default;

CKbtText::~CKbtText() = default;
