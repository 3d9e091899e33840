/*
 * Defines the root's destructor, which does not destroy the window.
 */
#include "host/QuorWndBase.h"

CQuorWndBase::~CQuorWndBase() = default;
