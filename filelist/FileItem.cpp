#include "filelist/FileItem.h"

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 15;
constexpr std::uint32_t kTextColor = 0x80000000;  // alpha 0x80 over black
constexpr int kFadeStep = 8;
}  // namespace

CFileItem::CFileItem() { m_typeName = kTypeName; }

CFileItem::CFileItem(const brask::CFile& file) : m_file(file.GetPath()) { m_typeName = kTypeName; }

CFileItem::CFileItem(const CFileItem& other)
    : CPellamText2(other),
      m_file(other.m_file.GetPath()),
      m_sqHighlight(other.m_sqHighlight),
      m_imgIcon(other.m_imgIcon) {}

CFileItem::~CFileItem() = default;

bool CFileItem::OnFrame() {
  const int alpha = m_sqHighlight.GetAlpha();
  // A faded highlight stays as it is: writing its 0 again each frame would
  // dirty a cache line of every entry of a long list.
  if (alpha == 0) return true;
  const int faded = alpha - kFadeStep;
  m_sqHighlight.SetAlpha(static_cast<std::uint8_t>(faded < 0 ? 0 : faded));
  return true;
}

void CFileItem::OnRegist() {
  CPellamText2::OnRegist();
  RegistControl(&m_sqHighlight);
  RegistControl(&m_imgIcon);
  const std::string& path = m_file.GetPath();
  SetText(path.c_str());
  m_imgIcon.Load(m_file.IsDirectory() ? "folder.bmp" : "file.bmp");
  m_imgIcon.SetPos(-16, -2);
  m_name = path;
  m_sqHighlight.SetRect(0, 0, kWidth, kHeight);
  m_sqHighlight.SetColor(0u);
  SetRect(0, 0, kWidth, kHeight);
  SetColor(kTextColor);
}
