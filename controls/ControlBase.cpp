/*
 * Carries frames and attributes down the control tree and keeps its links consistent as controls
 * join, leave or die. Two upward links exist: m_registeredIn names the control whose registry
 * holds this one and is cleared when that ends, while m_parent and ATTR_PARENT record the last
 * attachment and can outlive it. Registration fills the registry first, then attaches, then runs
 * the child's hook; unregistration runs the hook before the removal. Changes that can move a
 * control's position drop the positions remembered by CAbsPosScope.
 */
#include "controls/ControlBase.h"

#include "controls/AbsPosScope.h"

namespace tov {

// The child registry marks removed slots with the low address bit.
static_assert(alignof(CControlBase) >= 2);

// ATTR_KIND starts at 0 even when kind is KIND_VISUAL: the kind word and the attribute are
// separate values, and setting one leaves the other alone.
CControlBase::CControlBase(std::uint32_t kind) {
  CControlBase::SetAttribute(ATTR_KIND, 0);
  CControlBase::SetAttribute(ATTR_INHERITED_BASE, 0);
  CControlBase::SetAttribute(ATTR_LOCAL_BASE, 0);
  m_kind = kind;
}

// The spare state is copied deeply, so the two controls never share it. Members not listed here,
// such as the registry, both upward links and the container fields, keep their defaults.
CControlBase::CControlBase(const CControlBase& other)
    : COtherEventBase(),
      m_kind(other.m_kind),
      m_color(other.m_color),
      m_kindAttribute(other.m_kindAttribute),
      m_visualFlags(other.m_visualFlags),
      m_rect(other.m_rect),
      m_attributes(other.m_attributes),
      m_spare(other.m_spare ? std::make_unique<SpareState>(*other.m_spare) : nullptr),
      m_typeName(other.m_typeName),
      m_name(other.m_name) {
  if (m_attributes.Contains(ATTR_PARENT)) m_attributes.Set(ATTR_PARENT, 0);
  // Positions remembered for a control that lived at this address are not this one's.
  CAbsPosScope::Forget();
}

CControlBase::~CControlBase() {
  if (m_registeredIn) m_registeredIn->RemoveControl(this);
  // A child may have been attached elsewhere by a direct SetParentControl call, so its parent link
  // is cleared only if it points here.
  ForEachChild([this](CControlBase* child) {
    child->m_registeredIn = nullptr;
    if (child->m_parent == this) {
      child->m_parent = nullptr;
      // Present, since SetParentControl stored it: overwriting allocates nothing.
      if (child->m_attributes.Contains(ATTR_PARENT)) child->m_attributes.Set(ATTR_PARENT, 0);
    }
    return true;
  });
}

int CControlBase::ReservedQuery(int) { return -1; }

bool CControlBase::ReservedCheck() { return true; }

bool CControlBase::OnFrame() { return true; }

void CControlBase::OnRegist() {}

void CControlBase::OnUnregist() { SetParentControl(nullptr); }

bool CControlBase::DoFrameAll() {
  if (!OnFrame()) return false;
  DoFrameChildren();
  return true;
}

// A false answer ends this loop but goes no higher. With children A, B, C in address order and B's
// OnFrame answering false, A runs, B's subtree and C are skipped, and this control's own siblings
// still get their frame.
bool CControlBase::DoFrameChildren() {
  ForEachChild([](CControlBase* child) { return child->DoFrameAll(); });
  return true;
}

void CControlBase::RegistControl1(CControlBase* child) {
  if (!child) return;
  // Climbs by m_registeredIn, not m_parent, which may dangle after RemoveControl.
  for (const CControlBase* ancestor = this; ancestor; ancestor = ancestor->m_registeredIn) {
    if (ancestor == child) return;
  }
  // A repeated registration skips this block but still attaches again and reruns OnRegist. If
  // Insert throws, the child has already left its former registry and is registered nowhere.
  if (child->m_registeredIn != this) {
    if (child->m_registeredIn) child->m_registeredIn->RemoveControl(child);
    m_children.Insert(child);
    child->m_registeredIn = this;
  }
  child->SetParentControl(this);
  child->OnRegist();
}

void CControlBase::RegistControl(CControlBase* child) { RegistControl1(child); }
void CControlBase::RegistControl3(CControlBase* child) { RegistControl1(child); }
void CControlBase::RegistControl4(CControlBase* child) { RegistControl1(child); }
void CControlBase::RegistControl5(CControlBase* child) { RegistControl1(child); }
void CControlBase::RegistControl6(CControlBase* child) { RegistControl1(child); }
void CControlBase::RegistControl7(CControlBase* child) { RegistControl1(child); }
void CControlBase::RegistControl8(CControlBase* child) { RegistControl1(child); }

bool CControlBase::Forget(CControlBase* child) {
  // Erase compares addresses only, so child is followed only once it is known to be registered
  // here.
  if (!m_children.Erase(child)) return false;
  child->m_registeredIn = nullptr;
  return true;
}

bool CControlBase::UnregistControl(CControlBase* child) {
  if (!m_children.Contains(child)) return false;
  child->OnUnregist();
  Forget(child);  // false if OnUnregist took it out already
  return true;
}

bool CControlBase::UnregistControl2(CControlBase* child) { return UnregistControl(child); }
bool CControlBase::UnregistControl3(CControlBase* child) { return UnregistControl(child); }
bool CControlBase::UnregistControl4(CControlBase* child) { return UnregistControl(child); }
bool CControlBase::UnregistControl5(CControlBase* child) { return UnregistControl(child); }
bool CControlBase::UnregistControl6(CControlBase* child) { return UnregistControl(child); }

bool CControlBase::RemoveControl(CControlBase* child) { return Forget(child); }

void CControlBase::RemoveFromParent() {
  if (m_parent && m_registeredIn == m_parent) m_parent->RemoveControl(this);
}

void CControlBase::RemoveFromParent2() { RemoveFromParent(); }
void CControlBase::RemoveFromParent3() { RemoveFromParent(); }
void CControlBase::RemoveFromParent4() { RemoveFromParent(); }

void CControlBase::SetAttribute(AttrKey key, AttrValue value) {
  CAbsPosScope::Forget();  // ATTR_KIND decides whose position children add
  m_attributes.Set(key, value);
  if (key == ATTR_KIND) {
    m_kindAttribute = value == 0             ? KindAttribute::Zero
                      : value == KIND_VISUAL ? KindAttribute::Visual
                                             : KindAttribute::Other;
  }
  // Goes through the virtual call, so overrides in descendants run too. Only children registered
  // now are reached: ATTR_HWND (0xA00000C8) is not below ATTR_LOCAL_BASE, so a child registered
  // later does not inherit it, whereas it does get ATTR_HWND_SHARED (0x20000190).
  ForEachChild([key, value](CControlBase* child) {
    child->SetAttribute(key, value);
    return true;
  });
}

AttrValue CControlBase::GetAttribute(AttrKey key) const {
  // Zero and Visual are answered without touching the map; a stored 5, say, is classed as Other
  // and read from it.
  if (key == ATTR_KIND && m_kindAttribute != KindAttribute::Other)
    return m_kindAttribute == KindAttribute::Visual ? KIND_VISUAL : 0;
  return m_attributes.Get(key);
}

// Attachment copies only inherited keys, so ATTR_KIND is only ever stored by
// SetAttribute (and the copy), which keep m_kindAttribute in step.
static_assert(ATTR_KIND >= ATTR_LOCAL_BASE);

void CControlBase::SetParentControl(CControlBase* parent) {
  CAbsPosScope::Forget();
  // Detaching resets only the parent entry; attributes inherited earlier stay in the map.
  if (!parent) {
    m_attributes.Set(ATTR_PARENT, 0);
    m_parent = nullptr;
    return;
  }
  // parent may be this control; Inherit reads a copy of its map.
  m_attributes.Inherit(parent->m_attributes, reinterpret_cast<AttrValue>(parent));
  m_parent = parent;
}

// Reads the map, not m_parent; SetAttribute on ATTR_PARENT changes this answer but not the link.
CControlBase* CControlBase::GetParentControl() const {
  return reinterpret_cast<CControlBase*>(GetAttribute(ATTR_PARENT));
}

bool CControlBase::DoFrame() { return DoFrameAll(); }

bool CControlBase::IsVisualControl() const { return (m_kind & KIND_VISUAL) != 0; }

std::uint32_t CControlBase::GetKind() const { return m_kind; }

int CControlBase::ReservedValue() { return 0; }

CControlBase::SpareState& CControlBase::Spare() {
  if (!m_spare) m_spare = std::make_unique<SpareState>();
  return *m_spare;
}

}  // namespace tov
