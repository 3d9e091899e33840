// Window classes, the module handle and the stock icons, cursors and brushes.
#include <X11/cursorfont.h>

#include <cctype>

#include "platform/WindowInternal.h"

namespace tavrel::platform {
namespace {

// Keeps the table of registered window classes and hands out the stock icons, cursors and brushes
// as handles. A stock handle is the address of an entry in a constant table, so nothing is
// allocated for it, and BrushColour and CursorForLocked recognise one by testing whether it lies
// inside their table. Registration copies the caller's structure and strings into the shared state
// under the state lock. Lookups then go through FindClassLocked, by upper-cased name or by atom,
// and the class's window count decides whether it may be unregistered.
constexpr DWORD kErrorModNotFound = 126;
constexpr DWORD kErrorResourceTypeNotFound = 1813;
constexpr DWORD kErrorResourceNameNotFound = 1814;

// The program's one module; its address is the instance handle.
char g_module;

HINSTANCE ModuleHandle() { return reinterpret_cast<HINSTANCE>(&g_module); }

// Class atoms are drawn from Windows' range for registered names.
constexpr ATOM kFirstAtom = 0xC000;

// A pointer value below 0x10000 is a number in disguise (MAKEINTATOM, MAKEINTRESOURCE) and must
// not be read as a string. Null passes this test too, as number 0.
bool IsAtom(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

ATOM AtomOf(LPCSTR name) { return static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name)); }

// Class names compare without regard to ASCII case.
std::string ClassKey(const char* name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

struct StockResource {
  WORD id;
  unsigned int xShape;  // for cursors: the X cursor font shape
};

// The system's icons (IDI_*) and cursors (IDC_*), by resource number.
const StockResource kIcons[] = {{32512, 0}, {32513, 0}, {32514, 0}, {32515, 0}, {32516, 0}, {32517, 0}, {32518, 0}};
const StockResource kCursors[] = {{32512, XC_left_ptr},
                                  {32513, XC_xterm},
                                  {32514, XC_watch},
                                  {32515, XC_crosshair},
                                  {32516, XC_sb_up_arrow},
                                  {32640, XC_fleur},
                                  {32641, XC_fleur},
                                  {32642, XC_bottom_right_corner},
                                  {32643, XC_bottom_left_corner},
                                  {32644, XC_sb_h_double_arrow},
                                  {32645, XC_sb_v_double_arrow},
                                  {32646, XC_fleur},
                                  {32648, XC_X_cursor},
                                  {32649, XC_hand2},
                                  {32650, XC_watch},
                                  {32651, XC_question_arrow}};

struct StockBrush {
  bool hollow;
  unsigned long rgb;
};
// WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH.
const StockBrush kBrushes[] = {{false, 0xFFFFFF}, {false, 0xC0C0C0}, {false, 0x808080},
                               {false, 0x404040}, {false, 0x000000}, {true, 0}};

template <std::size_t N>
const StockResource* FindStock(const StockResource (&table)[N], LPCSTR name) {
  // A resource named by a string has no stock entry. A null name counts as number 0, which matches
  // no id in either table.
  if (!IsAtom(name)) return nullptr;
  for (const StockResource& entry : table)
    if (entry.id == AtomOf(name)) return &entry;
  return nullptr;
}

template <std::size_t N>
bool InTable(const StockResource (&table)[N], const void* handle) {
  return handle >= static_cast<const void*>(table) && handle < static_cast<const void*>(table + N);
}

// Loads a stock icon or cursor; resources of a module do not exist here.
const StockResource* LoadStock(const StockResource* found, HINSTANCE instance) {
  // Any instance fails, even the one GetModuleHandleA returns: stock resources are asked for with
  // a null instance.
  if (instance != nullptr) {
    SetLastError(kErrorResourceTypeNotFound);
    return nullptr;
  }
  if (found == nullptr) SetLastError(kErrorResourceNameNotFound);
  return found;
}

}  // namespace

// Needs the state lock held, and the pointer is good until the class is erased, since map entries
// do not move. Atoms are found by a scan because the map is keyed by name.
WindowClass* FindClassLocked(LPCSTR name) {
  PlatformState& state = State();
  if (name == nullptr) return nullptr;
  if (IsAtom(name)) {
    for (auto& [key, cls] : state.classes)
      if (cls.atom == AtomOf(name)) return &cls;
    return nullptr;
  }
  const auto it = state.classes.find(ClassKey(name));
  return it == state.classes.end() ? nullptr : &it->second;
}

// Leaves *rgb untouched when it returns false. A system colour index cast to a brush, such as
// COLOR_WINDOW + 1, lies outside the table and so counts as no brush.
bool BrushColour(HBRUSH brush, unsigned long* rgb) {
  const void* handle = brush;
  const void* end = kBrushes + sizeof(kBrushes) / sizeof(kBrushes[0]);
  if (handle < static_cast<const void*>(kBrushes) || handle >= end) return false;
  const StockBrush* stock = static_cast<const StockBrush*>(handle);
  if (stock->hollow) return false;
  *rgb = stock->rgb;
  return true;
}

Cursor CursorForLocked(HCURSOR cursor) {
  static std::map<unsigned int, Cursor> cache;  // on the main connection, guarded by the state lock
  if (!InTable(kCursors, cursor)) return None;
  // Does not open the display: before the first successful MainDisplay() call the answer is None,
  // and nothing is cached.
  Display* display = MainDisplayIfOpen();
  if (display == nullptr) return None;
  const unsigned int shape = reinterpret_cast<const StockResource*>(cursor)->xShape;
  auto it = cache.find(shape);
  // One X cursor serves each shape, so 32640, 32641 and 32646, all XC_fleur, share it.
  if (it == cache.end()) it = cache.emplace(shape, XCreateFontCursor(display, shape)).first;
  return it->second;
}

}  // namespace tavrel::platform

using namespace tavrel::platform;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  // The order matters: IsAtom must rule out small numbers before the first character of the name
  // is read.
  if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXA) || wc->lpfnWndProc == nullptr ||
      wc->lpszClassName == nullptr || IsAtom(wc->lpszClassName) || wc->lpszClassName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  StateLock lock;
  PlatformState& state = lock.state();
  const std::string key = ClassKey(wc->lpszClassName);
  // The instance plays no part in the key, so "Viewer" and "VIEWER" collide even when registered
  // for different instances.
  if (state.classes.count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ATOM atom = 0;
  // Takes the lowest free atom, so those of unregistered classes are used again: with 0xC000 and
  // 0xC002 taken, the next is 0xC001. The counter is wider than ATOM so that it can pass 0xFFFF
  // and end the loop; 0 is left to mean failure.
  for (unsigned candidate = kFirstAtom; candidate <= 0xFFFF && atom == 0; ++candidate) {
    bool used = false;
    for (const auto& [k, cls] : state.classes) used = used || cls.atom == candidate;
    if (!used) atom = static_cast<ATOM>(candidate);
  }
  if (atom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The entry is made in place and filled there. The pointers set below lead into its own strings,
  // so a WindowClass copied elsewhere would still point into this one.
  WindowClass& cls = state.classes[key];
  cls.wc = *wc;
  cls.name = wc->lpszClassName;
  cls.hasMenuName = wc->lpszMenuName != nullptr;
  // A numeric menu name stays as the value copied with *wc; a string is copied, so the caller may
  // free its buffer afterwards.
  if (cls.hasMenuName && !IsAtom(wc->lpszMenuName)) cls.menuName = wc->lpszMenuName;
  cls.wc.lpszClassName = cls.name.c_str();
  if (cls.hasMenuName && !IsAtom(wc->lpszMenuName)) cls.wc.lpszMenuName = cls.menuName.c_str();
  // UnregisterClassA replaces a null instance in the same way, so a class registered with null can
  // be unregistered with null or with the module handle.
  if (cls.wc.hInstance == nullptr) cls.wc.hInstance = ModuleHandle();
  cls.atom = atom;
  return atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  StateLock lock;
  PlatformState& state = lock.state();
  WindowClass* cls = FindClassLocked(className);
  if (instance == nullptr) instance = ModuleHandle();
  if (cls == nullptr || cls->wc.hInstance != instance) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // CreateWindowExA raises this count for each window it completes.
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The key is rebuilt from the stored name because className may be an atom, which is no key of
  // the map.
  state.classes.erase(ClassKey(cls->name.c_str()));
  return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName == nullptr) return ModuleHandle();
  SetLastError(kErrorModNotFound);
  return nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  const StockResource* icon = LoadStock(FindStock(kIcons, name), instance);
  return reinterpret_cast<HICON>(const_cast<StockResource*>(icon));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  const StockResource* cursor = LoadStock(FindStock(kCursors, name), instance);
  return reinterpret_cast<HCURSOR>(const_cast<StockResource*>(cursor));
}

HGDIOBJ WINAPI GetStockObject(int index) {
  // Valid indexes are 0 to 5, in the order of kBrushes. Others give null without setting the last
  // error.
  if (index < 0 || index >= static_cast<int>(sizeof(kBrushes) / sizeof(kBrushes[0]))) return nullptr;
  return const_cast<StockBrush*>(&kBrushes[index]);
}

bool TavrelGetClassInfo(const char* name, WNDCLASSEXA* out) {
  StateLock lock;
  const WindowClass* cls = FindClassLocked(name);
  if (cls == nullptr || out == nullptr) return false;
  *out = cls->wc;
  return true;
}
