#pragma once

#include "controls/VisualControlBase.h"

#include <cstddef>
#include <utility>

namespace tov {

// A visual control that owns controls of type T by value in Container (a list
// whose elements never move) and registers each of them as its child, so that the
// tree frames, draws and hit-tests them. Extra plays no part. The container takes
// the kind word of T, so walks treat it as the same kind of control as its entries.
template <class T, class Container, class Extra>
class CControlArrayT : public CVisualControlBase {
 public:
  CControlArrayT() {
    const T probe;
    m_kind = probe.GetKind();
  }
  // Registered entries point into m_items; a copy would hold entries registered
  // nowhere, so containers are not copied.
  CControlArrayT(const CControlArrayT&) = delete;
  CControlArrayT& operator=(const CControlArrayT&) = delete;
  // Destroys the entries as Clear does.
  ~CControlArrayT() override { Clear(); }

  // Appends a copy of item, registers the copy under this container (its
  // OnRegist runs) and returns it; the caller's item stays unregistered and the
  // caller's. The reference stays valid until Clear or destruction. On an
  // exception (allocation, or from the copy's registration) the list is unchanged,
  // no child is registered, and the exception passes on.
  T& Add(const T& item) { return Emplace(item); }

  // Appends an entry built from args in place, registers it under this
  // container (its OnRegist runs) and returns it: Add without the copy.
  // On an exception the list is unchanged and no child is registered.
  template <class... Args>
  T& Emplace(Args&&... args) {
    m_items.emplace_back(std::forward<Args>(args)...);
    T& stored = m_items.back();
    try {
      RegistControl(&stored);
    } catch (...) {
      m_items.pop_back();  // its destruction takes it out of the registry
      throw;
    }
    return stored;
  }

  // Empties the list first (GetCount() is 0 from then on), then destroys the
  // former entries first to last; each leaves the registry as it is destroyed.
  void Clear() {
    Container former;
    former.swap(m_items);
    while (!former.empty()) former.pop_front();
  }

  // The number of stored entries.
  std::size_t GetCount() const { return m_items.size(); }
  const Container& GetItems() const { return m_items; }

 protected:
  Container m_items;
};

}  // namespace tov
