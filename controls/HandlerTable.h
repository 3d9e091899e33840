#pragma once

#include "controls/HandlerRecord.h"
#include "controls/OtherEventBase.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <type_traits>

namespace tov {

// The pointer handler table of a mouse input object. Self is the class that
// derives from it (class CMouse : public CControlBase, public CHandlerTable<CMouse>),
// so that a registration without an owner can run the handler on that object.
// Records are never removed; they live as long as the object. Frame thread only.
template <class Self>
class CHandlerTable {
 public:
  // Appends a record for the event pair (code1, code2) that runs handler on
  // owner; nothing checks for duplicates. With no owner, the table's own object
  // is the owner: that needs Self to be a T, and otherwise registers nothing and
  // returns false. Throws only what std::list throws when it cannot grow.
  //   m_mouse.RegistHandler(this, pellam_pointer::kClicks, pellam_pointer::kLeftClick, &CMyFrame::OnClick);
  template <class T>
  bool RegistHandler(std::type_identity_t<T>* owner, std::uint16_t code1, std::uint16_t code2,
                     bool (T::*handler)(int, int)) {
    static_assert(std::is_base_of_v<COtherEventBase, T>, "a handler's owner must be a control");
    static_assert(std::is_base_of_v<CHandlerTable, Self>, "Self derives from CHandlerTable<Self>");
    T* target = owner;
    if (!target) {
      if constexpr (std::is_base_of_v<T, Self>) {
        target = static_cast<Self*>(this);
      } else {
        return false;
      }
    }
    HandlerRecord record;
    record.m_owner = static_cast<COtherEventBase*>(target);
    record.m_handler = static_cast<HandlerFn>(handler);
    record.m_code2 = code2;
    record.m_code1 = code1;
    m_handlers.push_back(record);
    return true;
  }

  // Runs, in registration order, every record registered for (code1, code2) with
  // (a, b), up to the first handler that answers false. Records that a handler
  // appends wait for the next event. Returns how many handlers ran.
  std::size_t Dispatch(std::uint16_t code1, std::uint16_t code2, int a, int b) {
    if (m_handlers.empty()) return 0;
    const auto last = std::prev(m_handlers.end());
    std::size_t ran = 0;
    for (auto it = m_handlers.begin();; ++it) {
      if (it->Matches(code1, code2)) {
        ++ran;
        if (!it->Call(a, b)) break;
      }
      if (it == last) break;
    }
    return ran;
  }

  // The records in registration order.
  const std::list<HandlerRecord>& GetHandlers() const { return m_handlers; }

 protected:
  CHandlerTable() = default;
  // Records may name the object itself as owner, so a copy would run them on the original.
  CHandlerTable(const CHandlerTable&) = delete;
  CHandlerTable& operator=(const CHandlerTable&) = delete;
  ~CHandlerTable() = default;

  std::list<HandlerRecord> m_handlers;
};

}  // namespace tov
