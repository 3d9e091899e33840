#include "filelist/FileItem.h"

#include <typeinfo>

#include <climits>

#include "filelist/EntryNotes.h"
#include "filelist/PathElision.h"
#include "gfx/TextRenderer.h"

namespace {
constexpr int kHeight = 15;
constexpr std::uint32_t kTextColor = 0x80000000;  // alpha 0x80 over black
// From 255 the highlight is gone after 32 frames: 31 steps leave 7, and the last one is held at 0.
constexpr int kFadeStep = 8;
}  // namespace

const std::string& CFileItem::TypeTag() {
  // Built at the first call and kept until the program ends, so the tags that borrow it keep a
  // valid text.
  static const std::string tag(kTypeName);
  return tag;
}

CFileItem::CFileItem() { m_typeName = tov::CName::Borrowing(TypeTag()); }

CFileItem::CFileItem(const brask::CFile& file, Kind kind) : m_listedKind(kind), m_file(file.GetPath()) {
  m_typeName = tov::CName::Borrowing(TypeTag());
}

CFileItem::CFileItem(const char* path, Kind kind) : m_listedKind(kind), m_file(path) {
  m_typeName = tov::CName::Borrowing(TypeTag());
}

CFileItem::CFileItem(const CFileItem& other)
    : CPellamText2(other),
      m_listedKind(other.m_listedKind),
      m_file(other.m_file.GetPath()),
      m_sqHighlight(other.m_sqHighlight),
      m_imgIcon(other.m_imgIcon) {
  // The copied texts are the copy's own until its OnRegist reads its own path.
  m_typeName = tov::CName::Borrowing(TypeTag());
}

CFileItem::~CFileItem() = default;

bool CFileItem::OnFrame() {
  const int alpha = m_sqHighlight.GetAlpha();
  // A faded highlight stays as it is: writing its 0 again each frame would
  // dirty a cache line of every entry of a long list.
  if (alpha == 0) return true;
  const int faded = alpha - kFadeStep;
  // The difference is taken in int so that a result below zero shows: 5 becomes -3 and is written
  // as 0, where a uint8_t would wrap to 253.
  m_sqHighlight.SetAlpha(static_cast<std::uint8_t>(faded < 0 ? 0 : faded));
  return true;
}

void CFileItem::OnDraw() {
  const tov::rect r = DrawRect();
  const kbt::ClipScope clip(FrameCanvas(), kbt::Rect{r.left, INT_MIN, r.left + kWidth - 1, INT_MAX});
  CPellamText2::OnDraw();
}

std::string_view CFileItem::DrawnText() {
  const std::string_view text = GetTextView();
  if (m_drawnFor != text.data()) {
    m_drawnFor = text.data();
    kbt::TextRenderer& renderer = kbt::TextRenderer::Shared();
    std::string elided =
        ElidedPath(text, kWidth, [&](std::string_view t) { return renderer.MeasureText(t, DrawnKind()); });
    m_elided = elided.empty() ? nullptr : std::make_unique<std::string>(std::move(elided));
  }
  return m_elided ? std::string_view(*m_elided) : text;
}

void CFileItem::OnRegist() {
  CPellamText2::OnRegist();
  RegistControl(&m_sqHighlight);
  RegistControl(&m_imgIcon);
  const std::string& path = m_file.GetPath();
  BorrowText(path);
  DrawAsPath(true);
  if (m_listedKind == Kind::Unknown) m_listedKind = m_file.IsDirectory() ? Kind::Folder : Kind::File;
  m_imgIcon.Load(m_listedKind == Kind::Folder ? "folder.bmp" : "file.bmp");
  m_imgIcon.SetPos(-16, -2);
  m_name = tov::CName::Borrowing(path);
  m_sqHighlight.SetRect(0, 0, kWidth, kHeight);
  m_sqHighlight.SetColor(0u);
  SetRect(0, 0, kWidth, kHeight);
  SetColor(kTextColor);
}

void CFileItem::SetPos(int x, int y) {
  CPellamText2::SetPos(x, y);
  NoteEntryMoved(*this);
}

void CFileItem::Move(int dx, int dy) {
  CPellamText2::Move(dx, dy);
  NoteEntryMoved(*this);
}

void CFileItem::SetRect(const tov::rect& r) {
  CPellamText2::SetRect(r);
  NoteEntryMoved(*this);
}

void CFileItem::SetRect(int left, int top, int right, int bottom) {
  CPellamText2::SetRect(left, top, right, bottom);
  NoteEntryMoved(*this);
}

// The caller can write through the pointer at any later time, so a move report would not be
// enough. For an indexed entry the changed report sets kTampered, which outlasts a Rebuild and
// keeps the list on the plain walks.
tov::rect* CFileItem::GetRectPtr() {
  // The rectangle may change behind the list's back from now on.
  NoteEntryChanged(*this);
  return CPellamText2::GetRectPtr();
}

void CFileItem::OnMouseMove(int x, int y, int a, int b) {
  CPellamText2::OnMouseMove(x, y, a, b);  // a drag moves the entry
  NoteEntryMoved(*this);
}

void CFileItem::SetAttribute(tov::AttrKey key, tov::AttrValue value) {
  CPellamText2::SetAttribute(key, value);
  // Whether the icon and the highlight are placed relative to the entry.
  if (key == tov::ATTR_KIND && value != tov::KIND_VISUAL) NoteEntryChanged(*this);
}

void CFileItem::SetParentControl(tov::CControlBase* parent) {
  CPellamText2::SetParentControl(parent);
  NoteEntryChanged(*this);
}

void CFileItem::RegistControl1(tov::CControlBase* child) {
  CPellamText2::RegistControl1(child);
  NoteEntryChanged(*this);
}

bool CFileItem::UnregistControl(tov::CControlBase* child) {
  const bool removed = CPellamText2::UnregistControl(child);
  // A failed removal leaves the subtree as it was, and a needless report would cost the list its
  // index.
  if (removed) NoteEntryChanged(*this);
  return removed;
}

bool CFileItem::RemoveControl(tov::CControlBase* child) {
  const bool removed = CPellamText2::RemoveControl(child);
  if (removed) NoteEntryChanged(*this);
  return removed;
}

CFileItem* CFileItem::CHighlight::Entry() {
  tov::CControlBase* registrar = GetRegistrar();
  // The exact type is required, so a class derived from CFileItem does not match, and the
  // static_cast below is valid.
  if (registrar == nullptr || typeid(*registrar) != typeid(CFileItem)) return nullptr;
  CFileItem* entry = static_cast<CFileItem*>(registrar);
  // Rejects a highlight that is registered under an entry other than the one it is a member of.
  return &entry->m_sqHighlight == this ? entry : nullptr;
}

void CFileItem::CHighlight::SetColor(std::uint32_t argb) {
  CPellam2dSquare2::SetColor(argb);
  if (CFileItem* entry = Entry()) NoteEntryLit(*entry);
}

void CFileItem::CHighlight::SetColor(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  CPellam2dSquare2::SetColor(a, r, g, b);
  if (CFileItem* entry = Entry()) NoteEntryLit(*entry);
}

void CFileItem::CHighlight::SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  CPellam2dSquare2::SetColor(r, g, b);
  if (CFileItem* entry = Entry()) NoteEntryLit(*entry);
}

void CFileItem::CHighlight::SetAlpha(std::uint8_t a) {
  CPellam2dSquare2::SetAlpha(a);
  if (CFileItem* entry = Entry()) NoteEntryLit(*entry);
}

// Reported as a change, not a move: the list measured the highlight's rectangle when it tracked
// the entry and does not measure it again.
void CFileItem::CHighlight::SetPos(int x, int y) {
  CPellam2dSquare2::SetPos(x, y);
  if (CFileItem* entry = Entry()) NoteEntryChanged(*entry);
}

void CFileItem::CHighlight::Move(int dx, int dy) {
  CPellam2dSquare2::Move(dx, dy);
  if (CFileItem* entry = Entry()) NoteEntryChanged(*entry);
}

void CFileItem::CHighlight::SetRect(const tov::rect& r) {
  CPellam2dSquare2::SetRect(r);
  if (CFileItem* entry = Entry()) NoteEntryChanged(*entry);
}

void CFileItem::CHighlight::SetRect(int left, int top, int right, int bottom) {
  CPellam2dSquare2::SetRect(left, top, right, bottom);
  if (CFileItem* entry = Entry()) NoteEntryChanged(*entry);
}

tov::rect* CFileItem::CHighlight::GetRectPtr() {
  if (CFileItem* entry = Entry()) NoteEntryChanged(*entry);
  return CPellam2dSquare2::GetRectPtr();
}

void CFileItem::CHighlight::OnMouseMove(int x, int y, int a, int b) {
  CPellam2dSquare2::OnMouseMove(x, y, a, b);
  // Without this test, mere hovering would mark the entry as tampered and turn the index off.
  if (IsDragging()) {
    if (CFileItem* entry = Entry()) NoteEntryChanged(*entry);
  }
}

void CFileItem::CHighlight::SetParentControl(tov::CControlBase* parent) {
  // Looked up before the base call, which may change the registrar that Entry goes by.
  CFileItem* entry = Entry();
  CPellam2dSquare2::SetParentControl(parent);
  if (entry) NoteEntryChanged(*entry);
}

void CFileItem::CHighlight::RegistControl1(tov::CControlBase* child) {
  CPellam2dSquare2::RegistControl1(child);
  if (CFileItem* entry = Entry()) NoteEntryChanged(*entry);
}
