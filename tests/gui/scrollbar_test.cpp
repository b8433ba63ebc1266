// The vertical scroll bar as a relative control: notification order and
// positions (OnScroll with the old position, OnChange only on a real move),
// the page-size and maximum rules, the caret moves it causes in the window,
// and the clamp when the window itself lowers the maximum.
#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

struct Step {
  TScrollCode code;
  int track = 0;
};

// What a bar reports: "scroll <position held>" and "change <position>".
std::vector<std::string> Replay(TScrollBar& bar, const std::vector<Step>& steps) {
  std::vector<std::string> log;
  bar.OnScroll = [&](TScrollCode, int&) { log.push_back("scroll " + std::to_string(bar.Position())); };
  bar.OnChange = [&] { log.push_back("change " + std::to_string(bar.Position())); };
  for (const Step& s : steps) bar.Scroll(s.code, s.track);
  bar.OnScroll = nullptr;
  bar.OnChange = nullptr;
  return log;
}

TEST(ScrollBarRules, NotificationsFollowTheNotificationCodes) {
  struct Case {
    const char* name;
    int start;
    std::vector<Step> steps;
    std::vector<std::string> log;
  } cases[] = {
      {"up arrow at 0", 0, {{scLineUp}, {scEndScroll}}, {"scroll 0", "scroll 0"}},
      {"down arrow at 0", 0, {{scLineDown}, {scEndScroll}}, {"scroll 0", "change 1", "scroll 1"}},
      {"page down moves LargeChange", 20, {{scPageDown}}, {"scroll 20", "change 30"}},
      {"page up moves LargeChange", 20, {{scPageUp}}, {"scroll 20", "change 10"}},
      {"thumb drag in tracked steps", 3, {{scTrack, 7}, {scTrack, 12}, {scPosition, 12}, {scEndScroll}},
       {"scroll 3", "change 7", "scroll 7", "change 12", "scroll 12", "scroll 12"}},
      {"page down clamped at Max", 95, {{scPageDown}}, {"scroll 95", "change 100"}},
      {"down arrow at Max", 100, {{scLineDown}}, {"scroll 100"}},
      {"top and bottom", 50, {{scTop}, {scBottom}}, {"scroll 50", "change 0", "scroll 0", "change 100"}},
      {"track beyond the range", 50, {{scTrack, 500}, {scTrack, -5}}, {"scroll 50", "change 100", "scroll 100", "change 0"}},
  };
  QWidget parent;
  for (const Case& c : cases) {
    TScrollBar bar(Qt::Vertical, &parent);
    bar.SetPosition(c.start);
    EXPECT_EQ(Replay(bar, c.steps), c.log) << c.name;
  }
}

TEST(ScrollBarRules, MaxAndPageSize) {
  QWidget parent;
  TScrollBar bar(Qt::Vertical, &parent);
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_EQ(bar.PageSize(), 0);
  // Page size: equal to the current one or above Max is ignored.
  struct Case {
    int value, expected;
  } pages[] = {{17, 17}, {17, 17}, {101, 17}, {100, 100}, {3, 3}, {0, 0}};
  for (const Case& p : pages) {
    bar.SetPageSize(p.value);
    EXPECT_EQ(bar.PageSize(), p.expected) << p.value;
  }
  // A lower Max clamps the position and reports the move as a change.
  bar.SetPosition(90);
  std::vector<int> changes;
  bar.OnChange = [&] { changes.push_back(bar.Position()); };
  bar.SetMax(80);
  EXPECT_EQ(bar.Position(), 80);
  bar.SetMax(120);
  EXPECT_EQ(bar.Position(), 80);
  EXPECT_EQ(changes, std::vector<int>{80});
  bar.SetPageSize(50);
  EXPECT_THROW(bar.SetMax(40), std::invalid_argument);
  EXPECT_EQ(bar.Max(), 120);
}

// Range changes that leave the thumb where it is are not drawn, but the widget
// catches up before the user presses it, so a press acts on the real range.
TEST(ScrollBarRules, TheWidgetCatchesUpBeforeAPress) {
  QWidget parent;
  parent.resize(40, 400);
  TScrollBar bar(Qt::Vertical, &parent);
  bar.Widget()->setGeometry(0, 0, 16, 340);
  parent.show();
  bar.SetMax(1000100);
  bar.SetPageSize(17);
  bar.SetMax(1000101);  // the thumb does not move: the widget may lag
  std::vector<int> changes;
  bar.OnChange = [&] { changes.push_back(bar.Position()); };
  QTest::mousePress(bar.Widget(), Qt::LeftButton, {}, QPoint(8, 335));  // the down arrow
  EXPECT_EQ(bar.Widget()->maximum(), 1000101);
  QTest::mouseRelease(bar.Widget(), Qt::LeftButton, {}, QPoint(8, 335));
  EXPECT_EQ(bar.Position(), 1);
  EXPECT_EQ(changes, std::vector<int>{1});
  bar.OnChange = nullptr;
}

class ScrollWindowTest : public WindowTest {
 protected:
  QScrollBar& V() { return *form->ScrollV->Widget(); }
};

TEST_F(ScrollWindowTest, TheBarsOwnActionsMoveTheCaretByScrollSteps) {
  std::vector<std::string> lines(200, "x");
  Load(lines);
  V().triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(V().value(), 1);
  EXPECT_EQ(Ed().FCaretRow, 5);
  V().triggerAction(QAbstractSlider::SliderPageStepAdd);  // LargeChange, not the thumb size
  EXPECT_EQ(form->ScrollV->Position(), 11);
  EXPECT_EQ(V().value(), 11);
  EXPECT_EQ(Ed().FCaretRow, 55);
  V().triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(Ed().FCaretRow, 50);
  EXPECT_EQ(form->LastVPos(), 11);
  // A thumb drag: each tracked position is one move.
  V().setSliderDown(true);
  V().setSliderPosition(14);
  EXPECT_EQ(Ed().FCaretRow, 70);
  V().setSliderPosition(12);
  EXPECT_EQ(Ed().FCaretRow, 60);
  V().setSliderDown(false);
  V().triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(Ed().FCaretRow, 0);
  // At the top, the up arrow changes nothing, wherever the caret is.
  form->FormKeyDown(VkDown, TShiftState());
  V().triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(Ed().FCaretRow, 1);
  EXPECT_EQ(V().value(), 0);
}

TEST_F(ScrollWindowTest, TheHorizontalBarDrivesNothing) {
  Load({"abc", "def"});
  form->ScrollH->Widget()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(form->ScrollH->Position(), 10);
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{0, 1}));
}

TEST_F(ScrollWindowTest, KeysKeepTheRangeAndAnOwnClampDoesNotMoveTheCaret) {
  Load({"1", "2", "3", "4", "5"});
  EXPECT_EQ(form->ScrollV->Max(), 105);
  V().triggerAction(QAbstractSlider::SliderToMaximum);  // caret to the last line
  EXPECT_EQ(form->ScrollV->Position(), 105);
  EXPECT_EQ(Ed().FCaretRow, 4);
  // Joining two lines lowers Max to 104: the window's own clamp leaves the caret.
  form->FormKeyDown(VkHome, TShiftState());
  form->FormKeyDown(VkBack, TShiftState());  // Backspace at the line start
  EXPECT_EQ(Ed().LineCount(), 4);
  EXPECT_EQ(form->ScrollV->Max(), 104);
  EXPECT_EQ(form->ScrollV->Position(), 104);
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{3, 2}));
  EXPECT_EQ(form->LastVPos(), 104);
  // The next user move is measured from the clamped position.
  V().triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(Ed().FCaretRow, 0);
  // A drop of a shorter file clamps too, and opening keeps the position.
  form->WMDropFiles(dir.Write("one.txt", "only\r\n"));
  EXPECT_EQ(form->ScrollV->Position(), 101);
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{0, 1}));
  Load({"a", "b", "c", "d", "e", "f", "g", "h"});
  EXPECT_EQ(form->ScrollV->Position(), 101);
}

TEST_F(ScrollWindowTest, PageSizeFallsBackToTheThumbMinimumInAShortWindow) {
  form->resize(form->width(), 60);  // a bar shorter than its two arrows
  QApplication::processEvents();
  form->FormKeyPress('a');
  EXPECT_EQ(form->ScrollV->PageSize(),
            form->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, &V()));
}

}  // namespace
}  // namespace dbcs::testing
