#pragma once

#include "controls/AttributeMap.h"
#include "controls/Attributes.h"
#include "controls/ChildRegistry.h"
#include "controls/Name.h"
#include "controls/OtherEventBase.h"
#include "controls/Point.h"
#include "controls/Rect.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace tov {

class CRectControl;
class CVisualControlBase;

// A node of the control tree: a registry of children (not owned), a parent link,
// attributes that flow down the tree, a kind word, a type tag and a name.
//
// Not thread-safe: one thread at a time works on a tree (the frame thread once the
// worker thread runs). A hook run by a walk may change the registries it walks,
// but must not destroy the control whose children are being walked or any of its
// ancestors.
//
// The virtual operations are declared in their fixed slot order, which the
// graphics library's classes share; do not reorder them or add any in between.
// Repeated entries of one operation carry the position in their group as a suffix,
// except the entry that callers use, which carries the plain name. Only the first
// entry of a group does the work (override that one); the others forward to it and
// are final.
class CControlBase : public COtherEventBase {
 public:
  // A new control is detached and holds ATTR_INHERITED_BASE, ATTR_LOCAL_BASE and
  // ATTR_KIND, all 0. Visual controls pass KIND_VISUAL.
  explicit CControlBase(std::uint32_t kind = 0);
  // A copy takes the source's attributes, kind word and texts, but starts detached
  // (no parent link, ATTR_PARENT 0 if present) and without children: a place in
  // the tree belongs to one object.
  CControlBase(const CControlBase& other);
  CControlBase& operator=(const CControlBase&) = delete;

  // Returns -1; spare slot.
  virtual int ReservedQuery(int);
  // Returns true; spare slot.
  virtual bool ReservedCheck();
  // Per-frame hook; answer false to skip this control's subtree and the siblings
  // after it for this frame.
  virtual bool OnFrame();
  // Called on a child right after it has been registered and attached; it may
  // register children of its own.
  virtual void OnRegist();
  // Called on a child by UnregistControl before it leaves the registry; detaches it.
  virtual void OnUnregist();
  // One frame of this subtree: OnFrame, then the children if it answered true.
  virtual bool DoFrameAll();
  // DoFrameAll of each child in ascending address order, up to the first that
  // answers false. Always returns true.
  virtual bool DoFrameChildren();
  // Leaves the registry that holds this control. Children still registered here
  // lose their parent link (and read ATTR_PARENT 0) instead of keeping a dangling one.
  virtual ~CControlBase();

  // Registers child under this control (once, however often it is called),
  // attaches it (SetParentControl) and then calls child->OnRegist(). A child still
  // registered under another control leaves that registry first. A null child, or
  // one that is this control or one of its ancestors, is ignored: walks would
  // never end.
  virtual void RegistControl1(CControlBase* child);
  // The entry to call: RegistControl(&child).
  virtual void RegistControl(CControlBase* child) final;
  virtual void RegistControl3(CControlBase* child) final;
  virtual void RegistControl4(CControlBase* child) final;
  virtual void RegistControl5(CControlBase* child) final;
  virtual void RegistControl6(CControlBase* child) final;
  virtual void RegistControl7(CControlBase* child) final;
  virtual void RegistControl8(CControlBase* child) final;

  // When child is registered here: calls child->OnUnregist(), takes it out of the
  // registry and returns true. Otherwise returns false and changes nothing.
  virtual bool UnregistControl(CControlBase* child);
  virtual bool UnregistControl2(CControlBase* child) final;
  virtual bool UnregistControl3(CControlBase* child) final;
  virtual bool UnregistControl4(CControlBase* child) final;
  virtual bool UnregistControl5(CControlBase* child) final;
  virtual bool UnregistControl6(CControlBase* child) final;

  // Takes child out of the registry without telling it (its parent link and
  // attributes stay); false when it is not registered here. child is not
  // dereferenced unless it is registered here.
  virtual bool RemoveControl(CControlBase* child);

  // Asks the parent to RemoveControl this control. Does nothing when the control
  // has no parent or has already left the parent's registry (the parent link may
  // then point at a control that no longer exists, so it is not followed).
  virtual void RemoveFromParent();
  virtual void RemoveFromParent2() final;
  virtual void RemoveFromParent3() final;
  virtual void RemoveFromParent4() final;

  // Stores value under key here and in every control of the subtree, whatever
  // the key's range.
  virtual void SetAttribute(AttrKey key, AttrValue value);
  // The value under key, or 0 when absent.
  virtual AttrValue GetAttribute(AttrKey key) const;
  // Records parent (ATTR_PARENT and the parent link) and copies the parent's
  // inherited attributes (keys below ATTR_LOCAL_BASE) into this control only.
  // With none, stores 0 under ATTR_PARENT and clears the link. RegistControl
  // calls it; it does not touch any registry.
  virtual void SetParentControl(CControlBase* parent);
  // ATTR_PARENT as a control: the last parent attached, 0 once detached.
  virtual CControlBase* GetParentControl() const;
  // The per-frame entry: DoFrameAll().
  virtual bool DoFrame();
  // Bit 4 of the kind word.
  virtual bool IsVisualControl() const;
  virtual std::uint32_t GetKind() const;
  // Returns 0; spare slot.
  virtual int ReservedValue();

  std::size_t GetChildCount() const { return m_children.Size(); }
  bool HasChild(const CControlBase* child) const { return m_children.Contains(child); }
  // Calls visit(child) for each registered child in ascending address order until
  // visit answers false; see CChildRegistry::ForEach for changes during the walk.
  // Fetches ahead what the walks read of each control.
  template <class Visit>
  bool ForEachChild(Visit&& visit) {
    return m_children.ForEach<WalkLayout>(std::forward<Visit>(visit));
  }
  // The parent link, which RemoveControl leaves in place; none when detached.
  CControlBase* GetParentLink() const { return m_parent; }
  // The control whose registry holds this one, or none.
  CControlBase* GetRegistrar() const { return m_registeredIn; }
  const CAttributeMap& GetAttributes() const { return m_attributes; }

 private:
  friend class CRectControl;
  friend class CVisualControlBase;

  // What an object really is, set by the constructors of the class chain. The
  // kind word is only a claim (any class can pass 16, and a copied kind is
  // copied); walks and position sums cast on this instead.
  enum class BuiltAs : std::uint8_t { Control, Rect, Visual };

  // Takes child out of the registry; false when it was not in it.
  bool Forget(CControlBase* child);

  // What walks fetch ahead of each control (see CChildRegistry::ForEach): its
  // first 64 bytes, which hold everything a walk reads of a control that it
  // passes by (one outside the frame, one the pointer is not over).
  struct WalkLayout {
    [[gnu::always_inline]] static void Prefetch(const CControlBase* control) {
      CChildRegistry::PrefetchLine(reinterpret_cast<std::uintptr_t>(control));
    }
    static const CChildRegistry& Registry(const CControlBase* control) { return control->m_children; }
  };

 protected:
  // CVisualControlBase's drag state (see there), kept with the spare state:
  // most controls are never pressed.
  struct DragState {
    // Pointer position of the last press over the control.
    point anchor;
    // m_rect as it was when the current drag began.
    rect startRect;
  };

 private:
  // The state that nothing in the system reads or writes, the drag state
  // and CRectControl's spare value, made on first use.
  struct SpareState {
    std::string reservedText1;
    std::map<std::string, std::string> properties;
    std::string reservedText2;
    DragState drag;
    std::uint32_t userValue = 0;
  };

  // The first 64 bytes, the vtable pointer included, hold what the walks read
  // of every control: the frame walk the registry; the hit test and the draw
  // walk also the kind word, the parent link, the rectangle and the colour.
  // A walk over 100,000 entries thus reads 64 bytes of each control that it
  // passes by (one or two cache lines), which the registry fetches ahead.
  // Everything else follows.
 protected:
  std::uint32_t m_kind = 0;
  // CVisualControlBase's colour, stored here for the draw walk's sake; only
  // that class and its descendants use it.
  std::uint32_t m_color = 0xFFFFFFFF;

 private:
  // ATTR_KIND's value as far as the walks ask for it (every child asks its
  // parent), kept beside the kind word so that the answer reads no further:
  // 0, KIND_VISUAL, or Other, when the attribute map holds something else.
  enum class KindAttribute : std::uint8_t { Zero, Visual, Other };

  BuiltAs m_builtAs = BuiltAs::Control;
  KindAttribute m_kindAttribute = KindAttribute::Zero;

 public:
  // Kept for the container whose registry holds this control, so that it can
  // find its place for the control again without a search (the file list's
  // index by position); 0 at construction, not copied, never read by the
  // framework. They fill what would otherwise be padding.
  std::uint8_t m_containerFlags = 0;

 protected:
  // CVisualControlBase's flags (bits of VisualFlag), stored here where they
  // fill what would be padding; only that class and its descendants use them.
  std::uint8_t m_visualFlags = 0;

 public:
  std::uint32_t m_containerSlot = 0;

 private:
  CChildRegistry m_children;
  CControlBase* m_parent = nullptr;

 protected:
  // CRectControl's rectangle, stored here for the walks' sake; only that class
  // and its descendants use it.
  rect m_rect;

 private:
  // Unlike m_parent, cleared whenever this control leaves that registry or that
  // control is destroyed, so it is always safe to follow.
  CControlBase* m_registeredIn = nullptr;
  CAttributeMap m_attributes;
  std::unique_ptr<SpareState> m_spare;

 protected:
  // The spare texts and the property map (empty until first asked for);
  // throws std::bad_alloc when they cannot be made.
  std::string& ReservedText1() { return Spare().reservedText1; }
  std::map<std::string, std::string>& Properties() { return Spare().properties; }
  std::string& ReservedText2() { return Spare().reservedText2; }
  DragState& Drag() { return Spare().drag; }
  // The drag state, or none while it has never been made.
  const DragState* DragIfMade() const { return m_spare ? &m_spare->drag : nullptr; }
  // CRectControl's spare value: 0 until set.
  void SetSpareValue(std::uint32_t value) {
    if (value != 0 || m_spare) Spare().userValue = value;
  }
  std::uint32_t GetSpareValue() const { return m_spare ? m_spare->userValue : 0; }

 private:
  SpareState& Spare();

 public:
  // Type tag of the control's class, compared by exact equality; set by the class's constructors.
  CName m_typeName;
  // Instance name, set by the owner; nothing in the framework reads it.
  CName m_name;
};

}  // namespace tov
