#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "fs/File.h"
#include "screen/Pellam2dSquare2.h"
#include "screen/PellamImage2.h"
#include "screen/PellamText2.h"

// One entry of the file list: a text control showing a path, with a folder or
// file icon to its left and a highlight rectangle behind it that fades out by
// itself, one step per frame.
//
// Entries are built as temporaries, copied into the file list (CFileItemArray)
// and set up by OnRegist there; other code recognises them among the controls
// a hit test returns by their type tag, kTypeName. Frame thread only.
class CFileItem : public CPellamText2 {
 public:
  static constexpr const char* kTypeName = "qx/ol/tavrel/CFileItem";

  // An empty path. The file list builds one to learn the entry's kind word.
  CFileItem();
  // What a listing already knows of the entry's path; Unknown leaves the
  // question to the path object when the entry is set up.
  enum class Kind : std::uint8_t { Unknown, Folder, File };

  // An entry for file's path; the stream of `file`, if any, is not taken over.
  explicit CFileItem(const brask::CFile& file, Kind kind = Kind::Unknown);
  // An entry for `path` (up to its NUL), as from a path object made of it.
  CFileItem(const char* path, Kind kind);
  // Copies the text control, the path (the copy's stream starts closed), the
  // highlight and the icon. Registers nothing: the copy is set up by its own
  // OnRegist once it is registered.
  CFileItem(const CFileItem& other);
  CFileItem& operator=(const CFileItem&) = delete;

  // Fades the highlight: its alpha falls by 8 a frame down to 0. Returns true.
  bool OnFrame() override;
  // Draws the text within the entry's width only (see DrawnText); the icon
  // and the highlight are its children, drawn as ever.
  void OnDraw() override;
  // Registers the highlight and the icon under the entry, shows the path and
  // names the entry by it (reading the path object's text: the entry holds
  // the path once), loads the folder or file picture (from the working
  // directory; a missing one leaves the entry without an icon), chosen by
  // the kind given at construction or, when that is Unknown, by asking the
  // path object, and gives the entry its 400 by 15 extent.
  void OnRegist() override;
  ~CFileItem() override;

  // Changes of the entry's place and subtree, told to the file list that
  // holds it (it keeps an index by position; see CFileItemArray). Each does
  // what the base does first.
  void SetPos(int x, int y) override;
  void Move(int dx, int dy) override;
  void SetRect(const tov::rect& r) override;
  void SetRect(int left, int top, int right, int bottom) override;
  tov::rect* GetRectPtr() override;
  void OnMouseMove(int x, int y, int a, int b) override;
  void SetAttribute(tov::AttrKey key, tov::AttrValue value) override;
  void SetParentControl(tov::CControlBase* parent) override;
  void RegistControl1(tov::CControlBase* child) override;
  bool UnregistControl(tov::CControlBase* child) override;
  bool RemoveControl(tov::CControlBase* child) override;

  const brask::CFile& GetFile() const { return m_file; }
  // The kind given at construction; once registered, never Unknown (the
  // path object's answer then).
  Kind GetListedKind() const { return m_listedKind; }
  // The rectangle behind the text; the hover handler lights it.
  CPellam2dSquare2& GetHighlight() { return m_sqHighlight; }
  const CPellam2dSquare2& GetHighlight() const { return m_sqHighlight; }
  const CPellamImage2& GetIcon() const { return m_imgIcon; }
  // The row's width: the text is drawn within it, and the entry, its icon
  // left of it included, answers the pointer over it.
  static constexpr int kWidth = 400;

 protected:
  // The text, or when it is wider than the entry the path with its middle
  // elided (ElidedPath), measured by the shared renderer at the first draw
  // and kept until the text changes. The entry's text stays the full path.
  std::string_view DrawnText() override;

 private:
  // The highlight rectangle, which tells the list holding its entry when it
  // is lit (a colour or alpha set) and when it is moved.
  class CHighlight final : public CPellam2dSquare2 {
   public:
    void SetColor(std::uint32_t argb) override;
    void SetColor(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) override;
    void SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) override;
    void SetAlpha(std::uint8_t a) override;
    void SetPos(int x, int y) override;
    void Move(int dx, int dy) override;
    void SetRect(const tov::rect& r) override;
    void SetRect(int left, int top, int right, int bottom) override;
    tov::rect* GetRectPtr() override;
    void OnMouseMove(int x, int y, int a, int b) override;
    void SetParentControl(tov::CControlBase* parent) override;
    void RegistControl1(tov::CControlBase* child) override;

   private:
    // The entry this is the highlight of, when registered under it.
    CFileItem* Entry();
  };

  // The type tag's one copy, which every entry's tag reads.
  static const std::string& TypeTag();

  Kind m_listedKind = Kind::Unknown;
  // The text DrawnText last worked out for (its characters' address), and
  // what it draws for it; null when the text is drawn whole.
  const char* m_drawnFor = nullptr;
  std::unique_ptr<std::string> m_elided;
  // Declared in this order on purpose: the draw walk paints children in
  // ascending address order, so the highlight goes under the icon.
  brask::CFile m_file;
  CHighlight m_sqHighlight;
  CPellamImage2 m_imgIcon;
};
