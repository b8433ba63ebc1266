// Keystrokes on a long line that the window benchmark does not send, timed in
// the real main window on Qt's offscreen platform from the event to the end of
// the paint it causes.
//
//   long_line_keys_bench FILE...
//
// Each FILE holds one long line followed by a short one (as the shape files
// do). Per file: the line's first change at its start, typing at its start
// and at its end, Backspace at column 1 of the short line below (joins it on),
// Delete at the end of the long line, Enter in its middle, the undo and redo
// right after each, a paste of 10 MB into it, Shift+End then Delete from its
// middle. Prints "name: value" lines, milliseconds. Code page 932.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CaretPlacement.h"
#include "Unit1.h"
#include "bench_util.h"
#include "platform/Clipboard.h"

namespace {

using namespace dbcsbench;
using dbcs::Editor;
using dbcs::testing::PlaceCaret;

double Millis(Clock::duration d) { return Micros(d) / 1000; }

void Settle() {
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
}

double Key(TForm1& f, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  auto t0 = Clock::now();
  QTest::keyClick(&f, key, mods);
  Settle();
  return Millis(Clock::now() - t0);
}

// Shows the window with the keyboard, as a user has it.
void Show(TForm1& form) {
  form.show();
  QApplication::setActiveWindow(&form);
  if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "window not exposed\n");
}

// A fresh load of path, the caret put at `where` of the long line, then `key`
// timed: a line's first change, or Enter, where the caret usually is.
void FreshKey(const std::string& path, const char* what, int where, Qt::Key key) {
  TForm1 form;
  Show(form);
  form.WMDropFiles(path);
  Settle();
  Key(form, Qt::Key_Home, Qt::ControlModifier);
  if (where == 1) Key(form, Qt::Key_End);
  if (where == 2) PlaceCaret(*Editor, 0, static_cast<long long>(Editor->Line(0).size() / 2) + 1);
  const char* places[] = {"start", "end", "middle"};
  Print(path.substr(path.rfind('/') + 1) + "." + what + "_at_the_" + places[where] + "_ms", Key(form, key));
}

// A fresh load of path, whose long line starts the file; the line's first
// change at its end, then a paste that fills its room to the last byte (the
// room its first change gives it: an eighth more, to whole 2 MiB pages), then
// one letter typed.
void KeyPastTheRoom(const std::string& path) {
  TForm1 form;
  Show(form);
  form.WMDropFiles(path);
  Settle();
  const size_t n = Editor->Line(0).size();
  constexpr size_t kHuge = size_t{2} << 20;
  const size_t capacity = (std::max(n + n / 8 + 64, size_t{4} << 20) + kHuge - 1) / kHuge * kHuge;
  Key(form, Qt::Key_Home, Qt::ControlModifier);
  Key(form, Qt::Key_End);
  Key(form, Qt::Key_A);
  dbcs::Clipboard().SetAsText(std::string(capacity - (n + 1), 'p'));
  const double paste = Key(form, Qt::Key_V, Qt::ControlModifier);
  const std::string name = path.substr(path.rfind('/') + 1);
  Print(name + ".paste_filling_the_room_ms", paste);
  Print(name + ".key_past_the_room_ms", Key(form, Qt::Key_B));
  Print(name + ".key_after_that_ms", Key(form, Qt::Key_C));
}

void Run(const std::string& path) {
  KeyPastTheRoom(path);
  for (int where = 0; where < 3; ++where) FreshKey(path, "fresh_first_change", where, Qt::Key_A);
  for (int where = 0; where < 2; ++where) FreshKey(path, "fresh_enter", where, Qt::Key_Return);
  TForm1 form;
  Show(form);
  Settle();
  WarmCache(path);
  form.WMDropFiles(path);
  Settle();
  const std::string name = path.substr(path.rfind('/') + 1);
  auto print = [&](const std::string& what, double ms) { Print(name + "." + what + "_ms", ms); };
  // Three letters typed where the caret is, then three at the long line's end.
  auto typeThree = [&](const std::string& what) {
    for (int i = 0; i < 3; ++i) print(what + "_key" + std::to_string(i + 1), Key(form, Qt::Key_T));
  };
  const size_t length = Editor->Line(0).size();
  Print(name + ".line_bytes", static_cast<double>(length));

  Key(form, Qt::Key_Home, Qt::ControlModifier);
  print("first_change_at_column_1", Key(form, Qt::Key_A));
  std::vector<double> typed;
  for (int i = 0; i < 10; ++i) typed.push_back(Key(form, Qt::Key_B));
  print("typing_at_the_start_median", Median(typed));
  print("typing_at_the_start_max", Quantile(typed, 1.0));
  typed.clear();
  for (int i = 0; i < 10; ++i) typed.push_back(Key(form, Qt::Key_Backspace));
  print("backspace_near_the_start_median", Median(typed));
  Key(form, Qt::Key_End);
  typed.clear();
  for (int i = 0; i < 10; ++i) typed.push_back(Key(form, Qt::Key_C));
  print("typing_at_the_end_median", Median(typed));

  // Backspace at column 1 of the line below joins it onto the long line.
  Key(form, Qt::Key_Down);
  Key(form, Qt::Key_Home);
  print("backspace_joining_the_next_line", Key(form, Qt::Key_Backspace));
  print("undo_right_after", Key(form, Qt::Key_Z, Qt::ControlModifier));
  print("redo_right_after", Key(form, Qt::Key_Y, Qt::ControlModifier));
  print("undo_again", Key(form, Qt::Key_Z, Qt::ControlModifier));

  // Delete at the end of the long line.
  Key(form, Qt::Key_Home, Qt::ControlModifier);
  Key(form, Qt::Key_End);
  print("delete_at_the_end", Key(form, Qt::Key_Delete));
  print("undo_delete", Key(form, Qt::Key_Z, Qt::ControlModifier));

  // Enter in the middle.
  Key(form, Qt::Key_Home, Qt::ControlModifier);
  PlaceCaret(*Editor, 0, static_cast<long long>(length / 2) + 1);
  print("enter_in_the_middle", Key(form, Qt::Key_Return));
  print("typing_after_enter", Key(form, Qt::Key_D));
  print("undo_typing", Key(form, Qt::Key_Z, Qt::ControlModifier));
  print("undo_enter", Key(form, Qt::Key_Z, Qt::ControlModifier));
  print("redo_enter", Key(form, Qt::Key_Y, Qt::ControlModifier));
  print("undo_enter_again", Key(form, Qt::Key_Z, Qt::ControlModifier));
  typeThree("typing_after_undoing_enter");

  // The whole long line cut and pasted back at the top, then typed into.
  Key(form, Qt::Key_Home, Qt::ControlModifier);
  print("shift_down_selects_the_line", Key(form, Qt::Key_Down, Qt::ShiftModifier));
  print("cut_the_line", Key(form, Qt::Key_X, Qt::ControlModifier));
  print("paste_it_back", Key(form, Qt::Key_V, Qt::ControlModifier));
  Key(form, Qt::Key_Up);
  Key(form, Qt::Key_End);
  typeThree("typing_at_the_end_of_the_pasted_line");
  Key(form, Qt::Key_Home);
  typeThree("typing_at_the_start_of_the_pasted_line");

  // A paste of 10 MB in the middle.
  dbcs::Clipboard().SetAsText(std::string(10'000'000, 'p'));
  print("paste_10mb", Key(form, Qt::Key_V, Qt::ControlModifier));
  print("typing_after_the_paste", Key(form, Qt::Key_F));
  print("paste_10mb_again", Key(form, Qt::Key_V, Qt::ControlModifier));
  print("undo_paste", Key(form, Qt::Key_Z, Qt::ControlModifier));

  // Shift+End, then Delete.
  print("shift_end", Key(form, Qt::Key_End, Qt::ShiftModifier));
  print("delete_to_the_end", Key(form, Qt::Key_Delete));
  print("undo_delete_to_the_end", Key(form, Qt::Key_Z, Qt::ControlModifier));
  print("redo_delete_to_the_end", Key(form, Qt::Key_Y, Qt::ControlModifier));
  print("typing_after", Key(form, Qt::Key_G));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dbcs::SetCodePage(932);
  dbcs::PinWindowFontFamily();
  for (int i = 1; i < argc; ++i) Run(argv[i]);
  return 0;
}
