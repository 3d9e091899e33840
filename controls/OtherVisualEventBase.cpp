/*
 * Gives the event an empty default that controls may override.
 */
#include "controls/OtherVisualEventBase.h"

namespace tov {

void COtherVisualEventBase::OnVisualEvent() {}

}  // namespace tov
