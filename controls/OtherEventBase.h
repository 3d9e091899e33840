#pragma once

namespace tov {

// Empty root of every control. Pointer handlers are stored as member pointers of
// this class (see HandlerRecord), so any control can own a handler.
class COtherEventBase {};

}  // namespace tov
