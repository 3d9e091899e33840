#pragma once

namespace tov {

// A spare event interface of visual controls; its one handler does nothing.
class COtherVisualEventBase {
 public:
  virtual void OnVisualEvent();

 protected:
  // An interface of visual controls, never deleted through this type.
  COtherVisualEventBase() = default;
  COtherVisualEventBase(const COtherVisualEventBase&) = default;
  COtherVisualEventBase& operator=(const COtherVisualEventBase&) = default;
  ~COtherVisualEventBase() = default;
};

}  // namespace tov
