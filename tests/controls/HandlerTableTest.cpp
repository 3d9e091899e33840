/*
 * Tests a table that ties a pair of event codes to a member function and the object it runs on. A
 * fake mouse input carries the table, while fake screens and a two-base owner supply the handlers
 * and note each call they get. The tests register handlers, then either inspect the records byte
 * by byte or run them through Call and Dispatch and compare the notes. A record holds its owner's
 * address, so the owners are locals that live as long as the table is used.
 */
#include "controls/ControlBase.h"
#include "controls/HandlerRecord.h"
#include "controls/HandlerTable.h"
#include "controls/VisualControlBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tov::HandlerRecord;

// Stands in for the library's mouse input: a control with a handler table.
class CFakeMouse : public tov::CControlBase, public tov::CHandlerTable<CFakeMouse> {
 public:
  bool OnOwn(int a, int b) {
    calls.push_back("mouse " + std::to_string(a) + " " + std::to_string(b));
    return true;
  }
  std::vector<std::string> calls;
};

class CFakeScreen : public tov::CVisualControlBase {
 public:
  bool OnClick(int x, int y) { return Note("click", x, y); }
  bool OnHover(int x, int y) { return Note("hover", x, y); }
  bool OnWheel(int x, int y) { return Note("wheel", x, y); }
  // Notes the call before refusing, so a test can tell a handler that ran and said no from one
  // that was not reached.
  bool Refuse(int x, int y) {
    Note("refuse", x, y);
    return false;
  }
  // Registered through the base class's member pointer; the override in the derived screen shows
  // whether the call still goes through virtual dispatch.
  virtual bool OnVirtual(int x, int y) { return Note("base virtual", x, y); }

  bool Note(const char* what, int a, int b) {
    calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    return true;
  }
  std::vector<std::string> calls;
};

class CDerivedScreen : public CFakeScreen {
 public:
  bool OnVirtual(int x, int y) override { return Note("derived virtual", x, y); }
};

// A control that does not start with its control part, so its handlers need the
// adjustment word of the member pointer.
struct Padding {
  char bytes[24] = {};
};
class COffsetOwner : public Padding, public tov::CControlBase {
 public:
  bool OnEvent(int a, int) {
    seen = a;
    return true;
  }
  int seen = 0;
};

// The bytes of a record as the graphics library reads them.
template <class T>
T ReadAt(const HandlerRecord& record, std::size_t offset) {
  T value;
  // Copying the bytes avoids reading the record through a pointer of the wrong type. The offset
  // plus the size of T must stay inside the record.
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof value);
  return value;
}

TEST(HandlerTable, ThreeRegistrationsAreStoredInOrderInTheFixedLayout) {
  CFakeMouse mouse;
  CFakeScreen screen;
  mouse.RegistHandler(&screen, 2, 17, &CFakeScreen::OnClick);
  mouse.RegistHandler(&screen, 9, 0, &CFakeScreen::OnHover);
  mouse.RegistHandler(&screen, 9, 19, &CFakeScreen::OnWheel);

  // Offsets are counted in pointer words. With 8-byte pointers the owner is at 0, a zero word at
  // 8, the handler entry at 16, its second word at 24 and the codes at 32 and 34.
  constexpr std::size_t W = sizeof(void*);
  const std::uint16_t code1[] = {2, 9, 9};
  const std::uint16_t code2[] = {17, 0, 19};
  ASSERT_EQ(mouse.GetHandlers().size(), 3u);
  std::size_t i = 0;
  for (const HandlerRecord& record : mouse.GetHandlers()) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ReadAt<std::uintptr_t>(record, 0), reinterpret_cast<std::uintptr_t>(&screen));
    EXPECT_EQ(ReadAt<std::uintptr_t>(record, W), 0u);
    EXPECT_NE(ReadAt<std::uintptr_t>(record, 2 * W), 0u);
    EXPECT_EQ(ReadAt<std::uintptr_t>(record, 2 * W), record.HandlerEntry());
    EXPECT_EQ(ReadAt<std::uintptr_t>(record, 3 * W), 0u);  // second word
    EXPECT_EQ(record.SecondHandlerWord(), 0u);
    // The codes are stored in the reverse of the argument order: the first registration, (2, 17),
    // has 17 at 4 * W and 2 just behind it.
    EXPECT_EQ(ReadAt<std::uint16_t>(record, 4 * W), code2[i]);
    EXPECT_EQ(ReadAt<std::uint16_t>(record, 4 * W + 2), code1[i]);
    ++i;
  }
  // Call takes no codes and does no matching; it runs the handler with the two values as given.
  for (const HandlerRecord& record : mouse.GetHandlers()) record.Call(3, -4);
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"click 3 -4", "hover 3 -4", "wheel 3 -4"}));
}

TEST(HandlerTable, NoOwnerMeansTheMouseInputItself) {
  CFakeMouse mouse;
  // The class is spelled out because a bare nullptr says nothing about the owner's type.
  EXPECT_TRUE(mouse.RegistHandler<CFakeMouse>(nullptr, 1, 2, &CFakeMouse::OnOwn));
  ASSERT_EQ(mouse.GetHandlers().size(), 1u);
  const HandlerRecord& record = mouse.GetHandlers().front();
  EXPECT_EQ(ReadAt<std::uintptr_t>(record, 0), reinterpret_cast<std::uintptr_t>(&mouse));
  EXPECT_TRUE(record.Call(5, 6));
  EXPECT_EQ(mouse.calls, (std::vector<std::string>{"mouse 5 6"}));

  // A handler of another class cannot run on the mouse input: nothing is stored.
  EXPECT_FALSE(mouse.RegistHandler<CFakeScreen>(nullptr, 1, 2, &CFakeScreen::OnClick));
  EXPECT_EQ(mouse.GetHandlers().size(), 1u);
}

TEST(HandlerTable, CallRunsTheHandlerOnItsOwnerWhereverThePartsLie) {
  CDerivedScreen derived;
  COffsetOwner offset;
  CFakeMouse mouse;
  // The template argument is needed since the owner is a CDerivedScreen while the member pointer
  // belongs to CFakeScreen.
  mouse.RegistHandler<CFakeScreen>(&derived, 1, 1, &CFakeScreen::OnVirtual);
  mouse.RegistHandler(&offset, 1, 2, &COffsetOwner::OnEvent);

  const HandlerRecord& virtualRecord = mouse.GetHandlers().front();
  EXPECT_TRUE(virtualRecord.Call(1, 2));
  EXPECT_EQ(derived.calls, (std::vector<std::string>{"derived virtual 1 2"}));

  const HandlerRecord& offsetRecord = mouse.GetHandlers().back();
  EXPECT_TRUE(offsetRecord.Call(42, 0));
  EXPECT_EQ(offset.seen, 42);

  EXPECT_FALSE(HandlerRecord{}.Call(1, 2));  // nothing to call
}

TEST(HandlerTable, DispatchRunsMatchingRecordsInOrderUntilOneRefuses) {
  CFakeMouse mouse;
  CFakeScreen screen;
  mouse.RegistHandler(&screen, 2, 17, &CFakeScreen::OnClick);
  mouse.RegistHandler(&screen, 9, 0, &CFakeScreen::OnHover);
  mouse.RegistHandler(&screen, 2, 17, &CFakeScreen::OnClick);  // duplicates are kept
  mouse.RegistHandler(&screen, 17, 2, &CFakeScreen::OnWheel);  // the codes are not interchangeable

  // The result counts the handlers run: both (2, 17) records match, while (17, 2) does not.
  EXPECT_EQ(mouse.Dispatch(2, 17, 10, 20), 2u);
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"click 10 20", "click 10 20"}));

  screen.calls.clear();
  mouse.RegistHandler(&screen, 9, 0, &CFakeScreen::Refuse);
  mouse.RegistHandler(&screen, 9, 0, &CFakeScreen::OnHover);
  // The refusing handler is counted too, giving 2, and the second OnHover behind it is not
  // reached.
  EXPECT_EQ(mouse.Dispatch(9, 0, 1, 1), 2u);
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"hover 1 1", "refuse 1 1"}));
  EXPECT_EQ(mouse.Dispatch(5, 5, 0, 0), 0u);
}

TEST(HandlerTable, RecordsAddedDuringDispatchWaitForTheNextEvent) {
  struct CGrowing : tov::CControlBase, tov::CHandlerTable<CGrowing> {
    bool Grow(int, int) {
      ++runs;
      RegistHandler<CGrowing>(nullptr, 1, 1, &CGrowing::Grow);
      return true;
    }
    int runs = 0;
  } mouse;
  mouse.RegistHandler<CGrowing>(nullptr, 1, 1, &CGrowing::Grow);
  // The handler adds a record on each run. The first event runs 1 and leaves 2 in the table, the
  // second runs those 2, so runs ends at 3. A loop that looked at the growing table would not
  // finish.
  EXPECT_EQ(mouse.Dispatch(1, 1, 0, 0), 1u);
  EXPECT_EQ(mouse.Dispatch(1, 1, 0, 0), 2u);
  EXPECT_EQ(mouse.runs, 3);
}

}  // namespace
