#include "controls/ControlBase.h"

#include "controls/AbsPosScope.h"

namespace tov {

// The child registry marks removed slots with the low address bit.
static_assert(alignof(CControlBase) >= 2);

CControlBase::CControlBase(std::uint32_t kind) {
    CControlBase::SetAttribute(ATTR_KIND, 0);
    CControlBase::SetAttribute(ATTR_INHERITED_BASE, 0);
    CControlBase::SetAttribute(ATTR_LOCAL_BASE, 0);
    m_kind = kind;
}

CControlBase::CControlBase(const CControlBase& other)
    : COtherEventBase(),
      m_kind(other.m_kind),
      m_reservedText1(other.m_reservedText1),
      m_attributes(other.m_attributes),
      m_properties(other.m_properties),
      m_reservedText2(other.m_reservedText2),
      m_typeName(other.m_typeName),
      m_name(other.m_name) {
    if (m_attributes.Contains(ATTR_PARENT)) m_attributes.Set(ATTR_PARENT, 0);
}

CControlBase::~CControlBase() {
    if (m_registeredIn) m_registeredIn->RemoveControl(this);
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

bool CControlBase::DoFrameChildren() {
    ForEachChild([](CControlBase* child) { return child->DoFrameAll(); });
    return true;
}

void CControlBase::RegistControl1(CControlBase* child) {
    if (!child) return;
    for (const CControlBase* ancestor = this; ancestor; ancestor = ancestor->m_registeredIn) {
        if (ancestor == child) return;
    }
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
    ForEachChild([key, value](CControlBase* child) {
        child->SetAttribute(key, value);
        return true;
    });
}

AttrValue CControlBase::GetAttribute(AttrKey key) const { return m_attributes.Get(key); }

void CControlBase::SetParentControl(CControlBase* parent) {
    CAbsPosScope::Forget();
    m_attributes.Set(ATTR_PARENT, reinterpret_cast<AttrValue>(parent));
    m_parent = parent;
    if (!parent) return;
    // By index: parent may be this control, whose map the loop then writes (only
    // existing keys, so nothing moves).
    const CAttributeMap& inherited = parent->m_attributes;
    for (std::size_t i = 0; i < inherited.Size(); ++i) {
        const CAttributeMap::Entry entry = inherited.begin()[i];
        if (entry.key >= ATTR_LOCAL_BASE) break;
        m_attributes.Set(entry.key, entry.value);
    }
}

CControlBase* CControlBase::GetParentControl() const {
    return reinterpret_cast<CControlBase*>(GetAttribute(ATTR_PARENT));
}

bool CControlBase::DoFrame() { return DoFrameAll(); }

bool CControlBase::IsVisualControl() const { return (m_kind & KIND_VISUAL) != 0; }

std::uint32_t CControlBase::GetKind() const { return m_kind; }

int CControlBase::ReservedValue() { return 0; }

}  // namespace tov
