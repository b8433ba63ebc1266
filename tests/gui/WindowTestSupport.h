// The main window on the offscreen platform, with a document loaded the way a
// drop loads it, and helpers to read its pixels and to answer its modal boxes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "Unit1.h"

namespace dbcs::testing {

// How long a test waits for a state (a window shown or focused, a box, an
// event) before it fails: only a hang takes this long, a busy machine never.
inline constexpr int kStateWaitMs = 60000;

// Turns the event loop until ready() holds, or kStateWaitMs have passed;
// whether it holds. A caller that goes on either way checks the state itself.
template <class Ready>
bool WaitUntil(Ready ready) {
  return QTest::qWaitFor(ready, kStateWaitMs);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>();
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kStateWaitMs));
  }
  void TearDown() override { form.reset(); }

  // Loads lines (joined by CR LF) through the drop handler.
  void Load(const std::vector<std::string>& lines) { form->WMDropFiles(dir.Write("doc.txt", Joined(lines))); }
  TTextEditor& Ed() { return *Editor; }
  // The view as painted now.
  QImage View() { return form->PaintBox1->grab().toImage(); }
  QString Status() {
    form->PaintBox1->repaint();
    return form->StatusPanel0->text();
  }

  CodePageScope codePage{932};  // before the window, gone after it
  TempDir dir;
  std::unique_ptr<TForm1> form;
};

inline QRgb Rgb(TColor c) { return ToQColor(c).rgb(); }

// Runs Action, which brings up a modal dialog that Find recognises; Answer
// gets the dialog once it shows and must close it. Fails when none shows
// within kStateWaitMs.
template <class Dialog>
void AnswerModalFound(const std::function<Dialog*(QWidget*)>& Find, const std::function<void()>& Action,
                      const std::function<void(Dialog&)>& Answer) {
  bool answered = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    Dialog* dialog = Find(QApplication::activeModalWidget());
    if (!dialog || answered) return;
    answered = true;
    Answer(*dialog);
  });
  poll.start(10);
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  giveUp.start(kStateWaitMs);
  Action();
  // A box posted for after the event shows once the event loop runs.
  WaitUntil([&] { return answered; });
  EXPECT_TRUE(answered) << "no modal dialog appeared";
}

template <class Dialog>
void AnswerModal(const std::function<void()>& Action, const std::function<void(Dialog&)>& Answer) {
  AnswerModalFound<Dialog>([](QWidget* w) { return qobject_cast<Dialog*>(w); }, Action, Answer);
}

// Runs Action, which brings up the File menu's open dialog, and answers it.
inline void AnswerOpenDialog(const std::function<void()>& Action, const std::function<void(QDialog&)>& Answer) {
  AnswerModalFound<QDialog>(
      [](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        return dialog && dialog->objectName() == "openDialog" ? dialog : nullptr;
      },
      Action, Answer);
}

// The title and text of the error box Action brings up, which is then closed.
inline std::pair<QString, QString> ErrorBoxOf(const std::function<void()>& Action) {
  std::pair<QString, QString> seen;
  AnswerModal<QMessageBox>(Action, [&](QMessageBox& box) {
    seen = {box.windowTitle(), box.text()};
    box.accept();
  });
  return seen;
}

// Opens path through the File menu's dialog, typing it into the name field as
// a user would. The dialog's own handling of the name (a folder is entered,
// not chosen) is skipped, as when the file goes or changes between the choice
// and the load.
inline void OpenThroughDialog(TForm1& form, const std::string& path) {
  AnswerOpenDialog([&] { form.Open1->trigger(); },
                   [&](QDialog& d) {
                     auto* name = d.findChild<QLineEdit*>("fileNameEdit");
                     ASSERT_NE(name, nullptr);
                     name->setText(QFile::decodeName(path.c_str()));
                     d.accept();
                   });
}

// The "file:" URI of a path, its bytes percent-encoded.
inline QByteArray FileUri(const std::string& path) {
  return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
}

// Drags a text/uri-list with exactly these bytes onto the window and drops it.
inline void DropUriList(TForm1& form, const QByteArray& uriList) {
  QMimeData data;
  data.setData("text/uri-list", uriList);
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  EXPECT_TRUE(drop.isAccepted());
}

}  // namespace dbcs::testing
