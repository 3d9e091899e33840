/*
 * Drives the explorer program from a test: starts it, clicks and hovers with an X pointer, and
 * judges the result by the window's caption and pixels. Start leaves the pointer parked, and the
 * waits then poll until a frame matches and keep that frame in m_image for the test's own checks.
 * Start and the view waits also note when the view was seen, and ClickAt holds each click back by
 * that time. The record path and the set of child processes taken in Start are what the opener
 * checks and LeftBehind compare against, so Start must come before them.
 */
#include "tests/e2e/ExplorerFixture.h"

#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "gfx/Canvas.h"
#include "gfx/TextRenderer.h"
#include "platform/NameOrder.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"

namespace tavrel::test::explorer {

using namespace std::chrono_literals;

namespace {

std::string Describe(const std::vector<int>& rows) {
  std::ostringstream out;
  out << "{";
  for (std::size_t i = 0; i < rows.size(); ++i) out << (i ? " " : "") << rows[i];
  out << "}";
  return out.str();
}

}  // namespace

// Reads the names straight from the disk and sorts them with the platform's own list, so a test
// expects the platform's order and not that of readdir.
std::vector<std::string> ListingOrder(const std::string& folder) {
  TavrelNameList list;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") list.Add(name, 0);
    }
    closedir(dir);
  }
  list.Sort();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.size(); ++i) names.push_back(list.Name(i));
  return names;
}

// The first listed name has index 0 and is entry 2, because ".." takes entry 1. The 0 for a
// missing name can never be a real entry, and ClickEntry refuses it.
int EntryOf(const std::string& folder, const std::string& name) {
  const std::vector<std::string> names = ListingOrder(folder);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i) + 2;
  return 0;
}

// Call it once for each root: copy_file throws when the picture is already there.
std::string WorkingFolderWithPictures(const TempDir& root) {
  root.MakeDir("work");
  for (const char* picture : {"folder.bmp", "file.bmp"})
    std::filesystem::copy_file(std::string(TAVREL_PICTURES_DIR) + "/" + picture,
                               root / ("work/" + std::string(picture)));
  return root / "work";
}

// A failed ASSERT returns from this function only, so an override that calls it has to look at
// HasFatalFailure before going on.
void ExplorerFixture::SetUp() {
  ASSERT_TRUE(TestDisplay().ok()) << "no Xvfb";
  // Anything the program leaves running when it ends comes to this
  // process, where the end of each run looks for it.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  m_x = std::make_unique<XClient>();
  ASSERT_TRUE(m_x->ok());
  std::filesystem::create_directories(TAVREL_SCREENSHOT_DIR);
}

void ExplorerFixture::TearDown() { m_program.reset(); }

// A second Start in one test needs the earlier run closed first. The window is found by its
// caption, so one left open by the earlier run could be taken for the new one.
void ExplorerFixture::Start(const std::string& workingFolder, const std::vector<std::string>& launcher) {
  m_record = m_opener.NextRecord();
  // Taken before the launch, so that helpers already running, such as a window manager, are not
  // counted as left behind by the program.
  m_testChildren = ChildPids(getpid());
  m_program = std::make_unique<ExplorerProcess>(launcher, m_programPath, workingFolder);
  ASSERT_TRUE(m_program->started()) << "cannot start " << m_programPath;
  m_window = m_x->WaitForWindowByName(kTitle, 20s);
  ASSERT_NE(m_window, 0u) << "no window with the explorer's caption";
  XClient::Geometry geometry;
  ASSERT_TRUE(m_x->GetGeometry(m_window, &geometry));
  EXPECT_EQ(geometry.width, static_cast<unsigned>(Device(kWidth)));
  EXPECT_EQ(geometry.height, static_cast<unsigned>(Device(kHeight)));
  // The first frame has the screen's colour where nothing is drawn.
  Image image;
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && image.At(Device(790), Device(10)) == kScreenColor; }, 20s))
      << "no frame in the window";
  // Counts as the first view, so that a click right after Start also waits out the double-click
  // time.
  m_viewSeen = std::chrono::steady_clock::now();
  Park();
}

bool ExplorerFixture::Capture(Image* image) {
  return m_x->Capture(m_window, image) && image->width == Device(kWidth) && image->height == Device(kHeight);
}

int ExplorerFixture::Device(int v) const { return kbt::Canvas::DeviceEdge(v, m_dpi); }

void ExplorerFixture::Shot(const std::string& step) {
  EXPECT_TRUE(m_x->Screenshot(m_window, std::string(TAVREL_SCREENSHOT_DIR) + "/" + step + ".png")) << step;
}

void ExplorerFixture::Park() { m_x->MovePointerIn(m_window, Device(kParkX), Device(kParkY)); }

void ExplorerFixture::ClickAt(int x, int y, unsigned button) {
  // The deadline is 600 ms after the view was seen, not after this call: a test that has already
  // spent that long goes on at once.
  std::this_thread::sleep_until(m_viewSeen + std::chrono::milliseconds(kDoubleClickMs) + 100ms);
  ASSERT_TRUE(m_x->MovePointerIn(m_window, Device(x), Device(y)));
  ASSERT_TRUE(m_x->Press(button));
  std::this_thread::sleep_for(30ms);
  ASSERT_TRUE(m_x->Release(button));
  Park();
}

void ExplorerFixture::ClickEntry(int n, int scroll) {
  ASSERT_GT(n, 0) << "no such entry";
  // Seven pixels below the top falls inside the entry's row. Entry 41 has its top at 697; scrolled
  // by -153 it lies at 544 and is clicked at 551.
  ClickAt(60, EntryTop(n, scroll) + 7);
}

::testing::AssertionResult ExplorerFixture::WaitForView(const std::string& caption, int entries) {
  return WaitForRows(caption, entries, kHeight, nullptr);
}

::testing::AssertionResult ExplorerFixture::WaitForMessage(const std::string& caption, int entries,
                                                           const std::string& message) {
  return WaitForRows(caption, entries, kMessageTop, &message);
}

::testing::AssertionResult ExplorerFixture::WaitForRows(const std::string& caption, int entries, int bottom,
                                                        const std::string* message) {
  std::vector<int> expected;
  // Only rows that end above `bottom` are expected. In a list of 41 entries the last would end at
  // 697 + 13 = 710, past 600, so it is left out although the folder holds it.
  for (int n = 1; n <= entries && EntryTop(n) + 13 < bottom; ++n) expected.push_back(n);
  // The program draws with the shared face, as this process does.
  const int messageWidth = message ? kbt::TextRenderer::Shared().MeasureText(*message) : 0;
  // These live outside the lambda so that a failure can report what the last attempts saw.
  std::string seenCaption;
  std::vector<int> seenRows;
  int seenMessage = 0;
  const bool shown = WaitUntil(
      [&] {
        seenCaption = m_x->NetWmName(m_window);
        Image image;
        // While the caption is wrong no frame is read, so the rows reported with a wrong caption
        // come from an earlier attempt or are empty.
        if (seenCaption != caption || !Capture(&image)) return false;
        seenRows = RowsWithInk(image, 0, bottom);
        seenMessage = MessageInkWidth(image);
        if (seenRows != expected) return false;
        // Ink and advances differ by a glyph's bearings.
        if (message && std::abs(seenMessage - messageWidth) > 3) return false;
        // Set only once everything matches, so it is never earlier than the change of view and
        // ClickAt cannot click too soon.
        m_viewSeen = std::chrono::steady_clock::now();
        m_image = std::move(image);
        return true;
      },
      10s);
  if (shown) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure()
                 << "expected caption \"" << Printable(caption) << "\" with entries " << Describe(expected);
  if (message) failure << " and a message " << messageWidth << " wide";
  failure << ", saw \"" << Printable(seenCaption) << "\" with " << Describe(seenRows);
  if (message) failure << " and a message " << seenMessage << " wide";
  return failure;
}

::testing::AssertionResult ExplorerFixture::WaitForNoHighlight() {
  Image image;
  if (WaitUntil([&] { return Capture(&image) && !AnyHighlight(image); }, 10s)) {
    // m_image changes only on success; after a failure it still holds the frame of the last wait
    // that succeeded.
    m_image = std::move(image);
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "a highlight stays lit";
}

::testing::AssertionResult ExplorerFixture::WaitForListMovedUp(const Image& home, int dy) {
  Image image;
  if (WaitUntil([&] { return Capture(&image) && ListMovedUp(home, image, dy); }, 10s)) {
    m_image = std::move(image);
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the list did not come to " << -dy << " pixels from where it was";
}

::testing::AssertionResult ExplorerFixture::HoverUntilLit(int n, int scroll, double opacity) {
  const int y = EntryTop(n, scroll) + 7;
  int step = 0;
  // Stays negative when no frame could be read, which the failure text then shows.
  double seen = -1;
  Image image;
  const bool lit = WaitUntil(
      [&] {
        // A pixel at a time, so that every frame sees a move.
        m_x->MovePointerIn(m_window, kHighlightProbeX - 20 + (++step & 1), y);
        if (!Capture(&image)) return false;
        seen = HighlightOpacity(image.At(kHighlightProbeX, y));
        return seen >= opacity;
      },
      10s);
  if (!lit) return ::testing::AssertionFailure() << "entry " << n << " not lit, opacity " << seen;
  m_image = std::move(image);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ExplorerFixture::HandledSoFar(int n, int scroll) {
  // The hover is sent after all earlier input, and X delivers events in order, so a lit entry
  // shows that the earlier clicks and wheel steps were taken in.
  const ::testing::AssertionResult lit = HoverUntilLit(n, scroll, 0.9);
  // Comes before the check of `lit`, so the pointer is back at rest even when the hover failed.
  Park();
  if (!lit) return lit;
  return WaitForNoHighlight();
}

std::vector<std::string> ExplorerFixture::OpenedArguments() {
  std::vector<std::string> args;
  EXPECT_TRUE(XdgOpenStandIn::WaitForRecord(m_record, args)) << "xdg-open did not run";
  // Without this NoOpenerStarted would take the old record for a new run of xdg-open.
  std::filesystem::remove(m_record);
  return args;
}

::testing::AssertionResult ExplorerFixture::NoOpenerStarted() {
  // Looks once and does not wait, so let HandledSoFar pass first. Children come before the record:
  // an opener that ends between the two checks has left its record by then, while the other order
  // could miss it.
  if (!m_program->Children().empty()) return ::testing::AssertionFailure() << "the program has a child";
  if (access(m_record.c_str(), F_OK) == 0) {
    std::vector<std::string> args;
    XdgOpenStandIn::WaitForRecord(m_record, args);
    std::string all;
    for (const std::string& a : args) all += "[" + Printable(a) + "] ";
    return ::testing::AssertionFailure() << "xdg-open ran with " << all;
  }
  return ::testing::AssertionSuccess();
}

void ExplorerFixture::ExpectCleanClose(const std::string& step) {
  // The xdg-open runs it started have ended and been reaped.
  EXPECT_TRUE(WaitUntil([&] { return m_program->Children().empty(); }, 10s)) << "a child of the program stays";
  // Asked only after the children are gone: an opener still running when the program ends would
  // pass to this process and be listed by LeftBehind.
  ASSERT_TRUE(m_x->SendDeleteWindow(m_window));
  const std::optional<int> status = m_program->WaitForExit(10s);
  ASSERT_TRUE(status.has_value()) << step << ": the program did not end after the close request";
  EXPECT_EQ(*status, 0) << step;
  EXPECT_TRUE(m_x->WaitForGone(m_window, 5s));
  // WaitForExit has reaped the program by now, so the program itself is not in this list.
  const std::string left = LeftBehind();
  EXPECT_TRUE(left.empty()) << step << ": left behind:" << left;
}

std::string ExplorerFixture::LeftBehind() const {
  std::string left;
  // Zombies count too. An orphan that has ended but was not reaped shows up with its state, as in
  // " name(Z)".
  for (const ProcessInfo& child : ChildrenOf(getpid()))
    if (m_testChildren.count(child.pid) == 0) left += " " + child.name + "(" + child.state + ")";
  return left;
}

}  // namespace tavrel::test::explorer
