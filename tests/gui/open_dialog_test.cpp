// What the open dialog offers besides the list of names: places (the user's
// folders, the root, bookmarks in any bytes), sorting by each column with
// folders first, dot files shown by Ctrl+H, a location to type a folder into,
// a type filter, and the folder kept from a cancelled run.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>

#include "OpenDialogTestSupport.h"
#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

// HOME and the desktop's configuration pointed at a folder of the test's own
// while it lives.
class HomeScope {
 public:
  explicit HomeScope(const std::string& home)
      : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", QByteArray::fromStdString(home));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/.config"));
  }
  ~HomeScope() {
    qputenv("HOME", home_);
    qputenv("XDG_CONFIG_HOME", config_);
  }

 private:
  QByteArray home_, config_;
};

void SetModified(const std::string& path, time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class OpenDialogTest : public WindowTest {
 protected:
  // Runs the dialog on the folder of Start and gives it to Answer, which must close it.
  void Run(const std::string& start, const std::function<void(QDialog&)>& answer) {
    form->OpenDialog1->FileName = start;
    AnswerOpenDialog([&] { form->Open1->trigger(); }, answer);
  }
  // The folder's names as the list shows them, after Step.
  std::vector<std::string> NamesAfter(QDialog& d, const std::function<void()>& step) {
    step();
    return ListedNames(ListOf(d));
  }
};

TEST_F(OpenDialogTest, PlacesAreTheUserFoldersTheRootAndLocalBookmarks) {
  const std::string home = dir.Path("home");
  for (const char* folder : {"home/Bureau", "home/Docs", "home/.config/gtk-3.0", "home/\x93\xFA", "home/work"})
    std::filesystem::create_directories(dir.Path(folder));
  dir.Write("home/.config/user-dirs.dirs",
            "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DOWNLOAD_DIR=\"$HOME/gone\"\n");
  const QByteArray homeUri = "file://" + QByteArray::fromStdString(home).toPercentEncoding("/");
  dir.Write("home/.config/gtk-3.0/bookmarks",
            (homeUri + "/%93%FA\n" +                 // Shift-JIS bytes, no label
             homeUri + "/work Work things\n" +       // labelled
             "file://otherhost/srv/share\n" +         // another host's
             "sftp://host/home\n" +                   // not a file
             homeUri + "/missing\n" +                 // gone
             homeUri + "/%00x\n")                     // a zero byte
                .toStdString());
  HomeScope scope(home);
  std::vector<std::pair<QString, std::string>> places;
  QString after;
  Run(dir.Write("start.txt", ""), [&](QDialog& d) {
    auto* list = d.findChild<QListWidget*>("places");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i)
      places.emplace_back(list->item(i)->text(), list->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    // Chosen by keyboard: the Shift-JIS bookmark, then Enter.
    list->setFocus();
    for (int i = 0; i < list->count(); ++i)
      if (places[static_cast<size_t>(i)].second == home + "/\x93\xFA") list->setCurrentRow(i);
    QTest::keyClick(list, Qt::Key_Return);
    after = LookInOf(d).text();
    d.reject();
  });
  using Place = std::pair<QString, std::string>;
  ASSERT_GE(places.size(), 4u);
  EXPECT_EQ(places[0], Place("Home", home));
  EXPECT_EQ(places[1], Place("Desktop", home + "/Bureau"));
  EXPECT_EQ(places[2], Place("Documents", home + "/Docs"));
  EXPECT_EQ(places[3], Place("File System", "/"));  // no downloads: that folder does not exist
  ASSERT_GE(places.size(), 6u);
  EXPECT_EQ(places[places.size() - 2], Place("日", home + "/\x93\xFA"));
  EXPECT_EQ(places.back(), Place("Work things", home + "/work"));
  for (const Place& p : places) EXPECT_EQ(p.second.find("missing"), std::string::npos) << p.second;
  EXPECT_EQ(after, QString::fromStdString(home) + "/日");
}

// A click on a column's header or Ctrl+1 to Ctrl+4 sorts by it, again the
// other way; folders stay first, ".." above them.
TEST_F(OpenDialogTest, EachColumnSortsBothWaysWithFoldersFirst) {
  std::filesystem::create_directory(dir.Path("b_dir"));
  std::filesystem::create_directory(dir.Path("A_dir"));
  SetModified(dir.Write("a.txt", std::string(30, 'a')), 1000000);
  SetModified(dir.Write("B.log", std::string(10, 'b')), 3000000);
  SetModified(dir.Write("c", std::string(20, 'c')), 2000000);
  using Names = std::vector<std::string>;
  const struct {
    int column;
    Names ascending;  // after "..", the folders and the files
  } cases[] = {
      {0, {"A_dir", "b_dir", "a.txt", "B.log", "c"}},
      {1, {"A_dir", "b_dir", "B.log", "c", "a.txt"}},
      {2, {"A_dir", "b_dir", "c", "B.log", "a.txt"}},  // File, LOG file, TXT file
      {3, {"A_dir", "b_dir", "a.txt", "c", "B.log"}},
  };
  const auto reversed = [](const Names& n) {
    Names r = {n[1], n[0]};
    r.insert(r.end(), n.rbegin(), n.rend() - 2);
    return r;
  };
  const auto withParent = [](Names n) {
    n.insert(n.begin(), "..");
    return n;
  };
  Run(dir.Path("c"), [&](QDialog& d) {
    QTreeView& list = ListOf(d);
    QHeaderView* header = list.header();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.column);
      const QPoint on(header->sectionViewportPosition(c.column) + 5, header->height() / 2);
      // By the mouse: once to sort by the column (the name column already
      // is: once turns it), twice the other way.
      const Names first = NamesAfter(d, [&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on); });
      const Names second = NamesAfter(d, [&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on); });
      EXPECT_EQ(c.column == 0 ? second : first, withParent(c.ascending));
      EXPECT_EQ(c.column == 0 ? first : second, withParent(reversed(c.ascending)));
      // By the keyboard, from the name field: the column sorted already, so
      // the other way, then back.
      const Qt::Key digit = static_cast<Qt::Key>(Qt::Key_1 + c.column);
      QWidget* field = &NameFieldOf(d);
      field->setFocus();
      const Names byKey = NamesAfter(d, [&] { QTest::keyClick(field, digit, Qt::ControlModifier); });
      const Names byKeyAgain = NamesAfter(d, [&] { QTest::keyClick(field, digit, Qt::ControlModifier); });
      EXPECT_EQ(byKey, withParent(c.column == 0 ? reversed(c.ascending) : c.ascending));
      EXPECT_EQ(byKeyAgain, second);
    }
    d.reject();
  });
}

// The row the user is on stays current when the order or filter changes.
TEST_F(OpenDialogTest, SortingAndFilteringKeepTheCurrentRow) {
  for (const char* name : {"a.txt", "b.bin", "c.txt", "d.bin"}) dir.Write(name, name);
  std::string current, afterSort, afterFilter;
  Run(dir.Path("b.bin"), [&](QDialog& d) {
    QTreeView& list = ListOf(d);
    list.setCurrentIndex(list.model()->index(RowNamed(list, "c.txt"), 0));
    current = list.currentIndex().data(NameBytesRole).toByteArray().toStdString();
    QTest::keyClick(&list, Qt::Key_1, Qt::ControlModifier);  // name, the other way
    afterSort = list.currentIndex().data(NameBytesRole).toByteArray().toStdString();
    d.findChild<QComboBox*>("fileType")->setCurrentIndex(1);
    afterFilter = list.currentIndex().data(NameBytesRole).toByteArray().toStdString();
    d.reject();
  });
  EXPECT_EQ(current, "c.txt");
  EXPECT_EQ(afterSort, "c.txt");
  EXPECT_EQ(afterFilter, "c.txt");
}

TEST_F(OpenDialogTest, CtrlHShowsAndHidesDotFiles) {
  std::filesystem::create_directory(dir.Path(".dot folder"));
  dir.Write(".profile", "");
  dir.Write("seen.txt", "");
  using Names = std::vector<std::string>;
  Names before, shown, hiddenAgain;
  Run(dir.Path("seen.txt"), [&](QDialog& d) {
    QWidget* field = &NameFieldOf(d);  // the key works from a text field too
    before = ListedNames(ListOf(d));
    shown = NamesAfter(d, [&] { QTest::keyClick(field, Qt::Key_H, Qt::ControlModifier); });
    ListOf(d).setFocus();
    hiddenAgain = NamesAfter(d, [&] { QTest::keyClick(&ListOf(d), Qt::Key_H, Qt::ControlModifier); });
    d.reject();
  });
  EXPECT_EQ(before, (Names{"..", "seen.txt"}));
  EXPECT_EQ(shown, (Names{"..", ".dot folder", ".profile", "seen.txt"}));
  EXPECT_EQ(hiddenAgain, before);
}

// "Look in" takes a typed folder: Enter lists it, a path that is no folder
// is said in words, and completion offers folders only.
TEST_F(OpenDialogTest, AFolderTypedInTheLocationIsListed) {
  std::filesystem::create_directories(dir.Path("sub/inner"));
  std::filesystem::create_directory(dir.Path("\x93\xFA"));
  dir.Write("sub/in.txt", "");
  dir.Write("some.txt", "");
  dir.Write("\x93\xFA/sjis.txt", "");
  std::filesystem::create_directories(dir.Path("far/target"));
  std::filesystem::create_directory(dir.Path("far/near"));
  dir.Write("far/near/beside.txt", "");
  std::filesystem::create_directory_symlink(dir.Path("far/target"), dir.Path("link"));
  const QString root = QString::fromStdString(dir.Path(""));
  const struct {
    QString typed;
    QString lookIn;           // after Enter
    std::string listed;       // a name then listed; empty: the list as it was
    QString problem;          // what the dialog says
  } cases[] = {
      {"sub", root + "sub", "in.txt", ""},  // relative to the folder shown
      {root + "sub/../sub/inner/", root + "sub/inner", "..", ""},
      {root + "日", root + "日", "sjis.txt", ""},  // a Shift-JIS name typed as shown
      {root + "nowhere", root + "nowhere", "", "There is no folder “" + root + "nowhere”."},
      {root + "some.txt", root + "some.txt", "", "“" + root + "some.txt” is a file, not a folder."},
      // ".." after a link to a folder elsewhere: where the kernel goes, when
      // taking it by name leads nowhere
      {root + "link/../near", QString::fromStdString(std::filesystem::canonical(dir.Path("far/near"))), "beside.txt",
       ""},
  };
  // Each run starts where the one before was left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    QString lookIn, problem;
    int listedRow = -1;
    std::vector<std::string> before, after;
    Run(dir.Path("some.txt"), [&](QDialog& d) {
      QLineEdit& field = LookInOf(d);
      before = ListedNames(ListOf(d));
      field.setFocus();
      field.setText(c.typed);
      QTest::keyClick(&field, Qt::Key_Return);
      lookIn = field.text();
      auto* label = d.findChild<QLabel*>("folderProblem");
      problem = label->isVisibleTo(&d) ? label->text() : QString();
      after = ListedNames(ListOf(d));
      if (!c.listed.empty()) listedRow = RowNamed(ListOf(d), QByteArray::fromStdString(c.listed));
      d.reject();
    });
    EXPECT_EQ(lookIn.toStdString(), c.lookIn.toStdString());
    EXPECT_EQ(problem.toStdString(), c.problem.toStdString());
    if (c.listed.empty())
      EXPECT_EQ(after, before);
    else
      EXPECT_GE(listedRow, 0);
  }

  QStringList offered;
  Run(dir.Path("some.txt"), [&](QDialog& d) {
    QLineEdit& field = LookInOf(d);
    field.setFocus();
    field.setText(root);
    QTest::keyClick(&field, Qt::Key_S);
    auto* popup = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget());
    if (popup) {
      for (int row = 0; row < popup->model()->rowCount(); ++row)
        offered << popup->model()->index(row, 0).data().toString();
      QTest::keyClick(popup, Qt::Key_Escape);
    }
    d.reject();
  });
  EXPECT_EQ(offered, QStringList{root + "sub/"});
}

// "Text files" keeps folders and files with a text extension; "All files",
// the first choice, lists everything.
TEST_F(OpenDialogTest, TheTypeFilterKeepsTextFilesAndFolders) {
  std::filesystem::create_directory(dir.Path("folder.bin"));
  for (const char* name : {"a.TXT", "b.log", "c.csv", "d.bin", "noext", "e.txt.gz"}) dir.Write(name, "");
  using Names = std::vector<std::string>;
  Names all, text, allAgain;
  QString first;
  Run(dir.Path("a.TXT"), [&](QDialog& d) {
    auto* types = d.findChild<QComboBox*>("fileType");
    ASSERT_NE(types, nullptr);
    first = types->currentText();
    all = ListedNames(ListOf(d));
    text = NamesAfter(d, [&] { types->setCurrentIndex(1); });
    allAgain = NamesAfter(d, [&] { types->setCurrentIndex(0); });
    d.reject();
  });
  EXPECT_EQ(first, "All files");
  EXPECT_EQ(all, (Names{"..", "folder.bin", "a.TXT", "b.log", "c.csv", "d.bin", "e.txt.gz", "noext"}));
  EXPECT_EQ(text, (Names{"..", "folder.bin", "a.TXT", "b.log", "c.csv"}));
  EXPECT_EQ(allAgain, all);
}

// A run cancelled in another folder leaves the next run there; a file chosen,
// or a name set since, starts it in that file's folder.
TEST_F(OpenDialogTest, TheFolderOfACancelledRunIsWhereTheNextStarts) {
  std::filesystem::create_directory(dir.Path("sub"));
  std::filesystem::create_directory(dir.Path("other"));
  const std::string top = dir.Write("top.txt", "top\r\n");
  const std::string inner = dir.Write("sub/inner.txt", "inner\r\n");
  const std::string root = dir.Path("").substr(0, dir.Path("").size() - 1);
  form->OpenDialog1->FileName = top;
  // The folder a run starts in; then goes to Folder, if any, and cancels,
  // or with Path chooses that file.
  const auto run = [&](const QString& folder, const std::string& path = {}) {
    QString start;
    AnswerOpenDialog([&] { form->Open1->trigger(); },
                     [&](QDialog& d) {
                       start = LookInOf(d).text();
                       if (!folder.isEmpty()) {
                         LookInOf(d).setText(folder);
                         QTest::keyClick(&LookInOf(d), Qt::Key_Return);
                       }
                       if (path.empty()) return d.reject();
                       NameFieldOf(d).setText(QString::fromStdString(path));
                       QTest::keyClick(&NameFieldOf(d), Qt::Key_Return);
                     });
    return start.toStdString();
  };
  EXPECT_EQ(run("sub"), root);
  EXPECT_EQ(run("", top), root + "/sub");
  EXPECT_EQ(Ed().Line(0), "top");
  EXPECT_EQ(run("other"), root);  // the chosen file's folder
  form->OpenDialog1->FileName = inner;  // a name set since starts in its own folder
  EXPECT_EQ(run(""), root + "/sub");
}

}  // namespace
}  // namespace dbcs::testing
