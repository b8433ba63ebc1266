// Opening files: through the real open dialog (chosen, cancelled, pre-selected,
// reached by Ctrl+O, names in any bytes and code page, by keyboard alone,
// entries that are no file, large and unreadable folders), by drops of one or
// several files with any name bytes, and the error box when a file cannot be
// opened.
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include "EngineSnapshot.h"
#include "OpenDialogTestSupport.h"
#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

QString ShownAt(QTreeView& list, int row) { return list.model()->index(row, 0).data().toString(); }

// The row the list has selected; -1 when none.
int SelectedRow(QTreeView& list) {
  const QModelIndexList rows = list.selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

std::string Repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void WaitForFocus(QWidget& w) {
  WaitUntil([&] { return w.hasFocus(); });
}

void WaitForFocusOn(QWidget* w) {
  WaitUntil([&] { return QApplication::focusWidget() == w; });
}

// The system call that thread tid of this process is blocked in; -1 while it
// runs or can run.
long BlockedIn(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return f >> number ? number : -1;  // "running" reads as no number
}

enum class Way { ListEnter, ListDoubleClick, Typed };

class OpenTest : public WindowTest {
 protected:
  // Opens through the File menu, typing Path in the dialog.
  void OpenThroughDialog(const std::string& path) { dbcs::testing::OpenThroughDialog(*form, path); }
  void Drop(const QByteArray& uriList) { DropUriList(*form, uriList); }
  static QByteArray Uri(const std::string& path) { return FileUri(path); }

  // Runs the dialog and chooses the entry with these name bytes: Enter or a
  // double click on its row, or its text as the list shows it typed into the
  // name field. Returns that text; empty when the entry is not listed.
  QString ChooseListed(const std::string& name, Way way) {
    QString shown;
    AnswerOpenDialog([&] { form->Open1->trigger(); },
                     [&](QDialog& d) {
                       QTreeView& list = ListOf(d);
                       const int row = RowNamed(list, QByteArray::fromStdString(name));
                       if (row < 0) {
                         ADD_FAILURE() << "not listed: " << name;
                         d.reject();
                         return;
                       }
                       shown = ShownAt(list, row);
                       const QModelIndex index = list.model()->index(row, 0);
                       if (way == Way::Typed) {
                         NameFieldOf(d).setText(shown);
                         QTest::keyClick(&NameFieldOf(d), Qt::Key_Return);
                         return;
                       }
                       list.setFocus();
                       list.setCurrentIndex(index);
                       if (way == Way::ListEnter) {
                         QTest::keyClick(&list, Qt::Key_Return);
                       } else {
                         const QPoint at = list.visualRect(index).center();
                         // As a mouse sends it: a click, then the second press as a double click.
                         QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
                         QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
                         QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
                       }
                     });
    return shown;
  }
};

TEST_F(OpenTest, DialogOpensTheChosenFileAndSetsTheScrollRange) {
  const std::string path = dir.Write("five.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n");
  form->FormKeyPress('x');  // an edit that the open replaces
  OpenThroughDialog(path);
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(form->ScrollV->Max(), 105);
  EXPECT_FALSE(Ed().UndoStack().AtLeast(1));
  EXPECT_EQ(Status(), "Row:1 Col:1");

  // The next run shows the previous file's folder with the file chosen; cancelling changes nothing.
  form->FormKeyDown(VkDown, TShiftState());
  QString folder, name;
  QByteArray selected;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     folder = d.findChild<QLineEdit*>("lookIn")->text();
                     name = NameFieldOf(d).text();
                     const int row = SelectedRow(ListOf(d));
                     if (row >= 0) selected = ListOf(d).model()->index(row, 0).data(NameBytesRole).toByteArray();
                     d.reject();
                   });
  EXPECT_EQ(folder, QString::fromStdString(dir.Path("")).chopped(1));
  EXPECT_EQ(name, "five.txt");
  EXPECT_EQ(selected, "five.txt");
  EXPECT_EQ(Ed().LineCount(), 5);
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{1, 1}));
  EXPECT_EQ(form->ScrollV->Max(), 105);
}

// Where a real key press goes: the open pop-up if there is one, else the focus.
QWidget* KeyTarget() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  return QApplication::focusWidget();
}

void TypeAsUser(const QString& text) {
  for (QChar c : text) QTest::keyClick(KeyTarget(), c.toLatin1());
}

TEST_F(OpenTest, KeyboardOnlyThroughTheDialogThenTypingReachesTheDocument) {
  dir.Write("alpha.txt", "alpha\r\n");
  dir.Write("alpine.txt", "alpine\r\n");
  const std::string beta = dir.Write("beta.txt", "beta\r\n");
  // First run: a typed path (the completion list opens on the way), then Enter.
  bool popupSeen = false;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     WaitForFocus(NameFieldOf(d));
                     TypeAsUser(QString::fromStdString(dir.Path("alp")));
                     WaitUntil([] { return QApplication::activePopupWidget() != nullptr; });
                     TypeAsUser("ha.txt");
                     popupSeen = QApplication::activePopupWidget() != nullptr;
                     QTest::keyClick(KeyTarget(), Qt::Key_Return);
                   });
  EXPECT_EQ(Ed().Line(0), "alpha");
  EXPECT_TRUE(popupSeen) << "the completion list never opened: the case tests nothing";
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  WaitForFocusOn(form.get());
  ASSERT_EQ(QApplication::focusWidget(), form.get());
  QTest::keyClick(KeyTarget(), Qt::Key_X);
  EXPECT_EQ(Ed().Line(0), "xalpha");

  // Second run: the previous name is there and selected, so a typed path replaces it.
  QString shown, selected;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     QLineEdit& name = NameFieldOf(d);
                     WaitUntil([&] { return name.hasSelectedText() && name.hasFocus(); });
                     shown = name.text();
                     selected = name.selectedText();
                     TypeAsUser(QString::fromStdString(beta));
                     QTest::keyClick(KeyTarget(), Qt::Key_Return);
                   });
  EXPECT_EQ(shown, "alpha.txt");
  EXPECT_EQ(selected, "alpha.txt");
  EXPECT_EQ(Ed().Line(0), "beta");
  WaitForFocusOn(form.get());
  QTest::keyClick(KeyTarget(), Qt::Key_Y);
  EXPECT_EQ(Ed().Line(0), "ybeta");
}

// A file that grew after an earlier run is listed with its size now.
TEST_F(OpenTest, EachRunListsTheFolderAsItIsNow) {
  const std::string path = dir.Write("growing.txt", "");
  OpenThroughDialog(path);
  dir.Write("growing.txt", std::string(5000, 'g'));
  dir.Write("new.txt", "");
  qint64 listed = -1;
  int newRow = -1;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     QTreeView& list = ListOf(d);
                     listed = list.model()->index(RowNamed(list, "growing.txt"), 0).data(FileSizeRole).toLongLong();
                     newRow = RowNamed(list, "new.txt");
                     d.reject();
                   });
  EXPECT_EQ(listed, 5000);
  EXPECT_GE(newRow, 0);
}

TEST_F(OpenTest, CtrlOOpensTheDialogAndNoKeyReachesTheEngine) {
  bool shown = false;
  AnswerOpenDialog([&] { QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier); },
                   [&](QDialog& d) {
                     shown = true;
                     d.reject();
                   });
  EXPECT_TRUE(shown);
  EXPECT_EQ(Ed().Line(0), "");  // no 'o' typed
}

// Names in any bytes: listed readably, and opened by their exact bytes whether
// chosen in the list or typed as the list shows them.
TEST_F(OpenTest, NamesThatAreNotUtf8AreListedAndOpenByTheirBytes) {
  struct Case {
    const char* what;
    std::string name;
    std::string shown;  // in code page 932, as UTF-8
  } cases[] = {
      {"Shift-JIS", "\x93\xFA\x96\x7B.txt", "日本.txt"},
      {"invalid UTF-8", "bad\xFF\xFE.txt", "bad\\xFF\\xFE.txt"},
      {"lone lead byte at the end", "lead\x93", "lead\\x93"},
      {"UTF-8", "日本語.txt", "日本語.txt"},
      {"newline", "new\nline.txt", "new\\x0Aline.txt"},
      {"leading dash", "-n.txt", "-n.txt"},
      {"direction override", "a\u202Etxt.exe", "a\\xE2\\x80\\xAEtxt.exe"},
      {"the longest name", std::string(251, '\xFF') + ".txt", Repeated("\\xFF", 251) + ".txt"},
  };
  for (const Case& c : cases) dir.Write(c.name, "content of " + std::string(c.what) + "\r\n");
  OpenThroughDialog(dir.Write("start.txt", ""));  // each run then starts in the folder
  for (const Case& c : cases) {
    for (Way way : {Way::ListEnter, Way::ListDoubleClick, Way::Typed}) {
      const std::string step = std::string(c.what) + (way == Way::Typed            ? " typed as shown"
                                                      : way == Way::ListEnter ? " chosen by Enter in the list"
                                                                              : " double-clicked in the list");
      form->FormKeyPress('!');
      const QString shown = ChooseListed(c.name, way);
      EXPECT_EQ(shown.toStdString(), c.shown) << step;
      EXPECT_EQ(Ed().Line(0), "content of " + std::string(c.what)) << step;
      EXPECT_EQ(form->OpenDialog1->FileName, dir.Path(c.name)) << step;
    }
  }
}
// A typed path may pass through folders whose names are not UTF-8, typed as
// the list shows them; completion offers what is inside them.
TEST_F(OpenTest, ATypedPathGoesThroughFoldersNamedInAnyBytes) {
  std::filesystem::create_directories(dir.Path("\x93\xFA/\xFF"));
  dir.Write("\x93\xFA/\xFF/x.txt", "deep\r\n");
  const QString folder = QString::fromStdString(dir.Path("")) + QString::fromUtf8("日/\\xFF/");
  QStringList offered;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     QLineEdit& name = NameFieldOf(d);
                     name.setText(folder);
                     QTest::keyClick(&name, Qt::Key_X);
                     auto* popup = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget());
                     if (!popup) return d.reject();
                     for (int row = 0; row < popup->model()->rowCount(); ++row)
                       offered << popup->model()->index(row, 0).data().toString();
                     QTest::keyClick(popup, Qt::Key_Down);
                     QTest::keyClick(popup, Qt::Key_Return);
                   });
  EXPECT_EQ(offered, QStringList{folder + "x.txt"});
  EXPECT_EQ(Ed().Line(0), "deep");
  EXPECT_EQ(form->OpenDialog1->FileName, dir.Path("\x93\xFA/\xFF/x.txt"));
}

// Names whose renderings would be alike: a Shift-JIS name decoding to a UTF-8
// name's text, two code points of code page 932 for one character, and a name
// spelling another's escapes. Each must be shown apart and open by its bytes.
TEST_F(OpenTest, NamesThatWouldLookAlikeAreShownApart) {
  struct Case {
    std::string name;
    const char* shown;  // as UTF-8
  } cases[] = {
      {"日本.txt", "日本.txt"},  // UTF-8 keeps its text
      {"\x93\xFA\x96\x7B.txt", "\\x93\\xFA\\x96{.txt"},
      {"\x87\x90.txt", "\\x87\\x90.txt"},  // both ≒ in code page 932
      {"\x81\xE0.txt", "\\x81\\xE0.txt"},
      {"\\x93\\xFA\\x96{.txt", "\\\\x93\\\\xFA\\\\x96{.txt"},  // spells the Shift-JIS name's escapes
  };
  for (size_t i = 0; i < std::size(cases); ++i) dir.Write(cases[i].name, "file " + std::to_string(i) + "\r\n");
  OpenThroughDialog(dir.Write("start.txt", ""));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const QString shown = ChooseListed(c.name, Way::Typed);
    EXPECT_EQ(shown.toStdString(), c.shown);
    EXPECT_EQ(Ed().Line(0), "file " + std::to_string(i)) << c.shown;
  }
}

// A hidden file is not listed, but when it was the last choice its name is
// offered as the listing renders it, so Enter opens that file again and not
// another whose name decodes alike.
TEST_F(OpenTest, AHiddenPreviousChoiceIsOfferedByItsOwnRendering) {
  dir.Write(".\xE4\xB8\x80", "utf-8\r\n");  // "." and 一 in UTF-8
  dir.Write(".\x88\xEA", "cp932\r\n");       // "." and 一 in code page 932
  auto enter = [&](const QString& typed) {
    QString offered;
    AnswerOpenDialog([&] { form->Open1->trigger(); },
                     [&](QDialog& d) {
                       offered = NameFieldOf(d).text();
                       if (!typed.isEmpty()) NameFieldOf(d).setText(typed);
                       QTest::keyClick(&NameFieldOf(d), Qt::Key_Return);
                     });
    return offered;
  };
  enter(QString::fromStdString(dir.Path("")) + ".\\x88\\xEA");
  ASSERT_EQ(Ed().Line(0), "cp932");
  EXPECT_EQ(enter({}).toStdString(), ".\\x88\\xEA");
  EXPECT_EQ(Ed().Line(0), "cp932");
}

// The dialog by keyboard alone: Tab goes round every control in the order
// they are laid out: the location, the places, the list, the name, the type,
// Open and Cancel;
// in the list, Enter enters a folder or opens a file, ".." and Backspace go
// up with the folder left behind current; Escape and Cancel change nothing.
TEST_F(OpenTest, TheDialogWorksByKeyboardAlone) {
  std::filesystem::create_directory(dir.Path("sub"));
  const std::string top = dir.Write("top.txt", "top\r\n");
  dir.Write("sub/inner.txt", "inner\r\n");
  OpenThroughDialog(top);
  std::vector<QString> focusRound;
  QString inSub;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     WaitForFocus(NameFieldOf(d));
                     for (int i = 0; i < 8; ++i) {  // a whole round, back to the name
                       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                       focusRound.push_back(QApplication::focusWidget()->objectName() +
                                            QApplication::focusWidget()->metaObject()->className());
                     }
                     QTreeView& list = ListOf(d);
                     QTest::keyClick(&NameFieldOf(d), Qt::Key_Backtab);
                     QTest::keyClick(&list, Qt::Key_Home);
                     QTest::keyClick(&list, Qt::Key_Down);  // "..", then "sub"
                     QTest::keyClick(&list, Qt::Key_Return);
                     inSub = d.findChild<QLineEdit*>("lookIn")->text();
                     QTest::keyClick(&list, Qt::Key_Down);  // "..", then "inner.txt"
                     QTest::keyClick(&list, Qt::Key_Return);
                   });
  EXPECT_EQ(focusRound, (std::vector<QString>{"fileTypeQComboBox", "codePageChoiceQComboBox", "openButtonQPushButton",
                                              "cancelButtonQPushButton", "lookInQLineEdit", "placesQListWidget",
                                              "fileListQTreeView", "fileNameEditQLineEdit"}));
  EXPECT_EQ(inSub, QString::fromStdString(dir.Path("sub")));
  EXPECT_EQ(Ed().Line(0), "inner");

  // Up by Backspace, then by "..": each time the folder come from is current.
  QByteArray afterBackspace, afterParentRow;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     QTreeView& list = ListOf(d);
                     list.setFocus();
                     QTest::keyClick(&list, Qt::Key_Backspace);
                     afterBackspace = list.currentIndex().data(NameBytesRole).toByteArray();
                     QTest::keyClick(&list, Qt::Key_Return);  // back into "sub"
                     QTest::keyClick(&list, Qt::Key_Home);
                     QTest::keyClick(&list, Qt::Key_Return);  // ".."
                     afterParentRow = list.currentIndex().data(NameBytesRole).toByteArray();
                     QTest::keyClick(&list, Qt::Key_Escape);
                   });
  EXPECT_EQ(afterBackspace, "sub");
  EXPECT_EQ(afterParentRow, "sub");
  EXPECT_EQ(Ed().Line(0), "inner");

  // Enter on the focused Cancel button cancels.
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     auto* cancel = d.findChild<QPushButton*>("cancelButton");
                     ASSERT_NE(cancel, nullptr);
                     cancel->setFocus();
                     QTest::keyClick(cancel, Qt::Key_Return);
                   });
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(Ed().Line(0), "inner");

  // Escape closes the completion list first, then the dialog.
  bool openAfterFirstEscape = false;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     QLineEdit& name = NameFieldOf(d);
                     name.setText(QString::fromStdString(dir.Path("")));
                     QTest::keyClick(&name, Qt::Key_T);  // "top.txt" offered
                     ASSERT_NE(QApplication::activePopupWidget(), nullptr);
                     QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
                     openAfterFirstEscape = d.isVisible() && !QApplication::activePopupWidget();
                     QTest::keyClick(&name, Qt::Key_Escape);
                   });
  EXPECT_TRUE(openAfterFirstEscape);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(Ed().Line(0), "inner");
}

// A folder the user may not read is entered with a message saying so, and
// the dialog goes on.
TEST_F(OpenTest, AFolderThatCannotBeReadSaysSo) {
  const std::string top = dir.Write("top.txt", "top\r\n");
  ASSERT_EQ(chmod(dir.Path("").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.Path("locked").c_str(), 0), 0);
  OpenThroughDialog(top);
  const bool root = geteuid() == 0;  // root reads any folder: look as nobody
  if (root) setfsuid(65534);
  QString problem;
  int rows = -1;
  bool shown = false;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     NameFieldOf(d).setText("locked");
                     QTest::keyClick(&NameFieldOf(d), Qt::Key_Return);
                     auto* label = d.findChild<QLabel*>("folderProblem");
                     problem = label->text();
                     shown = label->isVisibleTo(&d);
                     rows = ListOf(d).model()->rowCount();
                     QTest::keyClick(&NameFieldOf(d), Qt::Key_Escape);
                   });
  if (root) setfsuid(0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(problem, QString("This folder cannot be read: %1.").arg(QString::fromLocal8Bit(std::strerror(EACCES))));
  EXPECT_EQ(rows, 1);  // the way up
  EXPECT_EQ(Ed().Line(0), "top");
}

// Each code page decodes the names written in it; what it cannot show as a
// character of its own is escaped.
TEST_F(OpenTest, NamesAreDecodedInTheCodePageInForce) {
  struct Case {
    int page;
    std::string name;
    std::string shown;  // as UTF-8
  } cases[] = {
      {932, "\x93\xFA\x96\x7B.txt", "日本.txt"},
      {932, "\xF0\x40.txt", "\\xF0\\x40.txt"},  // user-defined: no face draws it apart
      {936, "\xC4\xE3\xBA\xC3.txt", "你好.txt"},
      {949, "\xC7\xD1\xB1\xDB.txt", "한글.txt"},
      {950, "\xA4\xA4\xA4\xE5.txt", "中文.txt"},
      {936, "\x93\xFA\x96\x7B.txt", "擔杮.txt"},  // the Shift-JIS bytes of 日本, read as GBK
      {1252, "caf\xE9.txt", "café.txt"},
      {1252, "\x81.txt", "\\x81.txt"},  // no character in 1252
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string folder = "page" + std::to_string(i);
    std::filesystem::create_directory(dir.Path(folder));
    dir.Write(folder + "/" + c.name, "case " + std::to_string(i) + "\r\n");
    SetCodePage(c.page);
    form->OpenDialog1->FileName = dir.Path(folder + "/x");  // the next run lists that folder
    const QString shown = ChooseListed(c.name, Way::ListEnter);
    EXPECT_EQ(shown.toStdString(), c.shown) << "code page " << c.page;
    EXPECT_EQ(Ed().Line(0), "case " + std::to_string(i)) << c.shown;
  }
  SetCodePage(932);
}

// Entries that are no file to read give the open error when chosen, at once;
// a link to a folder is a folder.
TEST_F(OpenTest, EntriesThatAreNoFileGiveTheOpenErrorWhenChosen) {
  ASSERT_EQ(mkfifo(dir.Path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir.Path("pipe").c_str(), dir.Path("link to pipe").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", dir.Path("device").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path("nowhere").c_str(), dir.Path("dangling").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path("loop").c_str(), dir.Path("loop").c_str()), 0);
  std::filesystem::create_directory(dir.Path("sub"));
  dir.Write("sub/in.txt", "in\r\n");
  ASSERT_EQ(symlink(dir.Path("sub").c_str(), dir.Path("folder link").c_str()), 0);
  form->OpenDialog1->FileName = dir.Path("x");
  for (const char* name : {"pipe", "link to pipe", "device", "dangling", "loop"}) {
    const auto [title, text] = ErrorBoxOf([&] { ChooseListed(name, Way::ListEnter); });
    EXPECT_EQ(text, QString::fromStdString("ファイル " + dir.Path(name) + " は開けません")) << name;
  }

  bool listedAsFolder = false;
  int inside = -1;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     QTreeView& list = ListOf(d);
                     const QModelIndex link = list.model()->index(RowNamed(list, "folder link"), 0);
                     listedAsFolder = link.data(IsFolderRole).toBool();
                     list.setCurrentIndex(link);
                     QTest::keyClick(&list, Qt::Key_Return);
                     inside = RowNamed(list, "in.txt");
                     d.reject();
                   });
  EXPECT_TRUE(listedAsFolder);
  EXPECT_GE(inside, 0);
}

// The name field takes no zero character, which would cut the path short.
TEST_F(OpenTest, ANameWithAZeroCharacterIsNotTaken) {
  const std::string a = dir.Write("a", "short name\r\n");
  QString field;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     QGuiApplication::clipboard()->setText(QString::fromStdString(a) + QChar(0) + "b");
                     NameFieldOf(d).clear();
                     NameFieldOf(d).paste();
                     field = NameFieldOf(d).text();
                     d.reject();
                   });
  EXPECT_EQ(field, "");
}

// A folder of 100,000 files lists every name, and completes a typed name
// against all of them. (How long that takes is the window benchmark's
// "dialog" part.)
TEST_F(OpenTest, AHundredThousandFilesListAtOnce) {
  std::filesystem::create_directory(dir.Path("big"));
  for (int i = 0; i < 100000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "big/file%06d.txt", i);
    const int fd = open(dir.Path(name).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  form->OpenDialog1->FileName = dir.Path("big/file099999.txt");
  int rows = 0, completions = 0;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     rows = ListOf(d).model()->rowCount();
                     NameFieldOf(d).clear();
                     QTest::keyClick(&NameFieldOf(d), Qt::Key_F);
                     if (auto* popup = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget()))
                       completions = popup->model()->rowCount();
                     QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
                     d.reject();
                   });
  EXPECT_EQ(rows, 100001);
  EXPECT_EQ(completions, 100000);
}

TEST_F(OpenTest, DropOpensTheFirstLocalFileWithItsExactNameBytes) {
  const std::string first = dir.Write("\x93\xFA\x96\x7B.txt", "sjis name\r\n");  // not UTF-8
  const std::string second = dir.Write("second.txt", "two\r\n");
  const std::string spaced = dir.Write("with space %41.txt", "spaced\r\n");
  struct Case {
    const char* name;
    QByteArray list;
    const char* firstLine;
  } cases[] = {
      {"non-UTF-8 name", Uri(first) + "\r\n", "sjis name"},
      {"three files at once", Uri(second) + "\r\n" + Uri(first) + "\r\n" + Uri(spaced) + "\r\n", "two"},
      {"comments and a remote URI first", "# from a file manager\r\nhttp://example.invalid/x\r\n" + Uri(spaced), "spaced"},
      {"localhost form", "file://localhost" + QByteArray::fromStdString(second).toPercentEncoding("/"), "two"},
  };
  for (const Case& c : cases) {
    form->FormKeyPress('!');
    Drop(c.list);
    EXPECT_EQ(Ed().Line(0), c.firstLine) << c.name;
    EXPECT_EQ(Ed().LineCount(), 1) << c.name;
    EXPECT_EQ(form->ScrollV->Max(), 101) << c.name;
  }
}

// Drop data whose URIs come only as parsed URLs, not as "text/uri-list" bytes.
class UrlsOnlyMime : public QMimeData {
 public:
  explicit UrlsOnlyMime(QList<QUrl> urls) : urls_(std::move(urls)) {}
  bool hasFormat(const QString& type) const override { return type == "text/uri-list"; }
  QStringList formats() const override { return {"text/uri-list"}; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType as) const override {
    if (type != "text/uri-list" || as.id() == QMetaType::QByteArray) return {};
    QVariantList list;
    for (const QUrl& url : urls_) list.append(url);
    return list;
  }

 private:
  QList<QUrl> urls_;
};

// Drop data that counts how often its URI list is read.
class CountingMime : public QMimeData {
 public:
  mutable int reads = 0;

 protected:
  QVariant retrieveData(const QString& type, QMetaType as) const override {
    if (type == "text/uri-list") ++reads;
    return QMimeData::retrieveData(type, as);
  }
};

TEST_F(OpenTest, DroppedUrisNameALocalFileOnlyByTheSameRulesInEitherForm) {
  struct Case {
    const char* uris;  // one per line
    std::string path;  // what the drop opens; empty: nothing
  } cases[] = {
      {"file:///etc/shadow%00/x.txt", ""},  // a zero byte would open a shorter path
      {"file:///tmp/a%00", ""},
      {"file://otherhost/tmp/x.txt", ""},
      {"file:relative/x.txt", ""},
      {"file:", ""},
      {"http://example.invalid/x.txt", ""},
      {"file:///tmp/a%00\nfile:///tmp/next.txt", "/tmp/next.txt"},
      {"file://otherhost/x\nfile://localhost/tmp/a%20b", "/tmp/a b"},
      {"file://LocalHost/tmp/x", "/tmp/x"},
      {"file:/tmp/one-slash.txt", "/tmp/one-slash.txt"},
      {"file:///tmp/%93%FA.txt", "/tmp/\x93\xFA.txt"},
  };
  for (const Case& c : cases) {
    const QByteArray uris(c.uris);
    QMimeData listed;
    listed.setData("text/uri-list", QByteArray(uris).replace("\n", "\r\n"));
    QList<QUrl> parsed;
    for (const QByteArray& line : uris.split('\n')) parsed.append(QUrl::fromEncoded(line));
    UrlsOnlyMime urlsOnly(parsed);
    for (const QMimeData* data : {static_cast<const QMimeData*>(&listed), static_cast<const QMimeData*>(&urlsOnly)}) {
      const bool fromUrls = data == &urlsOnly;
      EXPECT_EQ(FirstDroppedFile(*data), c.path) << c.uris << (fromUrls ? " as URLs" : " as a URI list");
      QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form.get(), &enter);
      EXPECT_EQ(enter.isAccepted(), !c.path.empty()) << c.uris;
      QDragLeaveEvent leave;
      QApplication::sendEvent(form.get(), &leave);
    }
  }
}

TEST_F(OpenTest, ADragReadsItsUriListOnceHoweverLongItMoves) {
  const std::string path = dir.Write("dragged.txt", "dragged\r\n");
  CountingMime data;
  data.setData("text/uri-list", Uri(path) + "\r\n");
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  for (int i = 0; i < 100; ++i) {
    QDragMoveEvent move(QPoint(10 + i, 10 + i), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &move);
    ASSERT_TRUE(move.isAccepted());
  }
  QDropEvent drop(QPointF(110, 110), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(Ed().Line(0), "dragged");
  EXPECT_EQ(data.reads, 1);

  // A drag that names nothing is refused while it moves too.
  QMimeData nothing;
  nothing.setData("text/uri-list", "http://example.invalid/x\r\n");
  QDragEnterEvent enter2(QPoint(10, 10), Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter2);
  QDragMoveEvent move2(QPoint(20, 20), Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &move2);
  EXPECT_FALSE(enter2.isAccepted());
  EXPECT_FALSE(move2.isAccepted());
}

TEST_F(OpenTest, PageSizeUsesTheMaximumInOpenOrDropOrder) {
  // A bar tall enough that the page size is the arrows-free height div the positions.
  form->resize(form->width(), 3000);
  QApplication::processEvents();
  const int available = form->ScrollV->ClientHeight() -
                        2 * form->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, form->ScrollV->Widget());
  ASSERT_GT(available / 106, form->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, form->ScrollV->Widget()));
  const std::string path = dir.Write("five.txt", "1\n2\n3\n4\n5\n");
  OpenThroughDialog(path);  // page size first, with Max 100
  EXPECT_EQ(form->ScrollV->PageSize(), available / 101);
  EXPECT_EQ(form->ScrollV->Max(), 105);

  form->ScrollV->SetPageSize(1);
  form->ScrollV->SetMax(100);
  Drop(Uri(path));  // Max first, then the page size with 106 positions
  EXPECT_EQ(form->ScrollV->PageSize(), available / 106);
  EXPECT_EQ(form->ScrollV->Max(), 105);
}

// Every way an open fails leaves the document, caret, selection, view and
// both histories as they were, and the window shows that document.
TEST_F(OpenTest, AFailedOpenShowsTheErrorAndChangesNothing) {
  std::vector<std::string> lines(300);
  for (int i = 0; i < 300; ++i) lines[static_cast<size_t>(i)] = "line " + std::to_string(i + 1);
  Load(lines);
  form->FormKeyPress('q');
  form->FormKeyPress('r');
  QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
  for (int i = 0; i < 3; ++i) QTest::keyClick(form.get(), Qt::Key_PageDown);
  QTest::keyClick(form.get(), Qt::Key_Right, Qt::ShiftModifier);
  const QString status = Status();  // painted, so the view has scrolled to the caret
  const QImage view = View();
  const EngineSnapshot before = Snapshot(Ed());
  const int max = form->ScrollV->Max();
  ASSERT_GT(Ed().FTopRow, 0);

  const std::string fifo = dir.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path("folder"));
  const struct {
    const char* what;
    std::string path;
    bool dialog;
  } cases[] = {
      {"a missing file dropped", dir.Path("missing.txt"), false},
      {"a typo typed in the dialog", dir.Path("lnie 1.txt"), true},
      {"a pattern typed in the dialog", dir.Path("*.csv"), true},
      {"a folder dropped", dir.Path("folder"), false},
      {"a FIFO chosen in the dialog", fifo, true},  // it exists, so the dialog takes it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [title, text] = ErrorBoxOf([&] {
      if (c.dialog)
        OpenThroughDialog(c.path);
      else
        Drop(Uri(c.path));
    });
    EXPECT_EQ(title, "dbcsedit");
    EXPECT_EQ(text, QString::fromStdString("ファイル " + c.path + " は開けません"));
    EXPECT_EQ(Snapshot(Ed()), before);
    EXPECT_EQ(form->ScrollV->Max(), max);
    EXPECT_EQ(Status(), status);
    EXPECT_EQ(View(), view);
  }

  QTest::keyClick(form.get(), Qt::Key_Y, Qt::ControlModifier);  // the history is whole
  EXPECT_EQ(Ed().Line(0), "qrline 1");
}

// Only a regular file is opened for reading: a FIFO's writer is left waiting
// with its data, and streams that reading would drain are refused.
TEST_F(OpenTest, NothingButARegularFileIsOpenedForReading) {
  const std::string fifo = dir.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> wrote{false};
  std::atomic<pid_t> writerThread{0};
  std::thread writer([&] {
    writerThread = gettid();
    const int fd = open(fifo.c_str(), O_WRONLY);  // waits for a reader
    if (fd < 0) return;
    wrote = write(fd, "kept", 4) == 4;
    close(fd);
  });
  const auto waitingForAReader = [&] { return writerThread != 0 && BlockedIn(writerThread) == SYS_openat; };
  ASSERT_TRUE(WaitUntil(waitingForAReader)) << "the writer never reached its open";
  const auto [title, text] = ErrorBoxOf([&] { Drop(Uri(fifo)); });
  EXPECT_EQ(text, QString::fromStdString("ファイル " + fifo + " は開けません"));
  // A reader would have woken it: it would run now, not wait in its open.
  EXPECT_TRUE(waitingForAReader()) << "the writer was let go while the editor looked at the FIFO";
  EXPECT_FALSE(wrote) << "the writer was let go while the editor looked at the FIFO";
  const int reader = open(fifo.c_str(), O_RDONLY);
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 4);
  EXPECT_STREQ(got, "kept");
  close(reader);
  writer.join();

  std::vector<std::string> others = {"/dev/null", "/dev/zero", dir.Path("")};
  if (access("/proc/kmsg", R_OK) == 0) {
    others.push_back("/proc/kmsg");
    // Known by what it is, not by the name it is reached through.
    const std::string link = dir.Path("klog");
    if (symlink("/proc/kmsg", link.c_str()) == 0) others.push_back(link);
  }
  for (const std::string& path : others) {
    const auto [title2, text2] = ErrorBoxOf([&] { Drop(Uri(path)); });
    EXPECT_EQ(text2, QString::fromStdString("ファイル " + path + " は開けません"));
  }
  Drop(Uri("/proc/self/status"));  // a file of /proc that reading does not drain still opens
  EXPECT_EQ(Ed().Line(0).rfind("Name:", 0), 0u) << Ed().Line(0);
}

}  // namespace
}  // namespace dbcs::testing
