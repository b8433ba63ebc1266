#include "platform/qt/OpenDialog.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QListWidget>
#include <QCompleter>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStringListModel>
#include <QTimer>
#include <QTreeView>
#include <QValidator>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/qt/CodePageChoice.h"
#include "platform/qt/FolderListing.h"
#include "platform/qt/OpenDialogModel.h"
#include "platform/qt/OpenDialogPlaces.h"

namespace dbcs {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Bytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

// The file list: Enter opens the current row, Backspace goes up a folder.
class TFileList : public QTreeView {
 public:
  using QTreeView::QTreeView;
  std::function<void(const QModelIndex&)> OnActivate;
  std::function<void()> OnUp;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
      if (currentIndex().isValid()) OnActivate(currentIndex());
      return;  // taken here, not also by the dialog
    }
    if (event->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
      OnUp();
      return;
    }
    QTreeView::keyPressEvent(event);
  }
};

// A path never holds a zero character: the system would read a shorter one.
class TNameValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override { return input.contains(QChar(0)) ? Invalid : Acceptable; }
};

// A completion list for a path typed into a field: the names of the folder
// typed so far that start as typed (only folders, for the location).
struct TPathCompletion {
  QCompleter* Completer = nullptr;
  QStringListModel* Names = nullptr;
  std::optional<QString> For;  // the typed folder the names are of
  bool FoldersOnly = false;
};

class TOpenDialogWindow : public QDialog {
 public:
  TOpenDialogWindow(QWidget* owner, const std::string& previous, const std::string& startFolder, int codePage)
      : QDialog(owner) {
    setObjectName(QStringLiteral("openDialog"));
    setWindowTitle(QStringLiteral("Open"));
    setSizeGripEnabled(true);
    rows_ = new QGridLayout;
    // Widgets are made in Tab order, and each row below the list is one line.
    BuildLocationRow();
    BuildPlaces();
    BuildList();
    BuildNameRow();
    BuildTypeRow();
    BuildCodePageRow(codePage);
    BuildButtonRow();
    BuildShortcuts();
    LayOut(owner);
    ShowStart(previous, startFolder);
    name_->setFocus(Qt::OtherFocusReason);
  }

  // The chosen path's bytes once the dialog is accepted: the entry opened in
  // the list, else the name field's path.
  std::string Chosen() const { return chosen_ ? *chosen_ : PathOf(name_->text()); }
  const std::string& Folder() const { return folder_; }
  int ChosenCodePage() const { return codePage_->Page(); }

  void FocusName() {
    name_->setFocus(Qt::OtherFocusReason);
    name_->selectAll();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // The fields and the lists act on it themselves; a button that has
      // the focus is pressed.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
      return;
    }
    if (!DialogKey(*event)) QDialog::keyPressEvent(event);  // Escape cancels
  }

  // The dialog's keys reach it from its text fields too, where Ctrl+H would
  // delete a character.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && DialogKey(*static_cast<QKeyEvent*>(event))) return true;
    return QDialog::eventFilter(watched, event);
  }

 private:
  // A row below the list: its label, its field, and what sits at its end.
  void AddRow(QLabel* label, QWidget* field) {
    const int row = rows_->rowCount();
    label->setBuddy(field);
    rows_->addWidget(label, row, 0);
    rows_->addWidget(field, row, 1);
  }

  // "Look in": the folder shown; a folder typed there and Enter goes to it.
  void BuildLocationRow() {
    lookInLabel_ = new QLabel(QStringLiteral("&Look in:"), this);
    lookIn_ = new QLineEdit(this);
    lookIn_->setObjectName(QStringLiteral("lookIn"));
    lookInLabel_->setBuddy(lookIn_);
    lookIn_->setValidator(new TNameValidator(lookIn_));
    folderCompletion_ = MakeCompletion(lookIn_, true);
    connect(lookIn_, &QLineEdit::returnPressed, this, [this] { GoTo(lookIn_->text()); });
    up_ = new QPushButton(QStringLiteral("Up"), this);
    up_->setObjectName(QStringLiteral("upButton"));
    up_->setFocusPolicy(Qt::NoFocus);  // Alt+Up and Backspace do it from the keyboard
    up_->setAutoDefault(false);
    connect(up_, &QPushButton::clicked, this, [this] { GoUp(); });
  }

  void BuildPlaces() {
    places_ = new QListWidget(this);
    places_->setObjectName(QStringLiteral("places"));
    places_->setAccessibleName(QStringLiteral("Places"));
    places_->setTextElideMode(Qt::ElideMiddle);  // a long label keeps its ends
    places_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const TPlace& place : UserPlaces()) {
      auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), place.Label, places_);
      item->setData(Qt::UserRole, QByteArray::fromStdString(place.Path));
      item->setToolTip(ShownName(place.Path));
    }
    const auto go = [this](QListWidgetItem* item) {
      if (item) Enter(item->data(Qt::UserRole).toByteArray().toStdString());
    };
    connect(places_, &QListWidget::itemActivated, this, go);
    connect(places_, &QListWidget::itemClicked, this, go);
  }

  void BuildList() {
    model_ = new TFolderModel(this, *style());
    list_ = new TFileList(this);
    list_->setObjectName(QStringLiteral("fileList"));
    list_->setAccessibleName(QStringLiteral("Files"));
    list_->setModel(model_);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideMiddle);  // a long name keeps its start and its ending
    QHeaderView* header = list_->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    const QFontMetrics metrics = fontMetrics();
    header->resizeSection(SizeColumn, metrics.horizontalAdvance(QStringLiteral("0000.00 MiB")) + 24);
    header->resizeSection(TypeColumn, metrics.horizontalAdvance(QStringLiteral("Folder file")) + 24);
    header->resizeSection(ModifiedColumn, metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00")) + 24);
    list_->setSortingEnabled(true);
    list_->sortByColumn(NameColumn, Qt::AscendingOrder);
    // A new order or filter keeps the row the user was on.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
      const TFolderEntry* entry = model_->EntryAt(list_->currentIndex().row());
      keep_ = entry ? entry->Name : std::string();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
      const int row = keep_.empty() ? -1 : model_->RowOf(keep_);
      if (row >= 0) {
        list_->setCurrentIndex(model_->index(row, 0));
        list_->scrollTo(model_->index(row, 0));
      }
    });
    list_->OnActivate = [this](const QModelIndex& index) { Activate(index); };
    list_->OnUp = [this] { GoUp(); };
    connect(list_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { Activate(index); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
      const QModelIndexList rows = list_->selectionModel()->selectedRows();
      const TFolderEntry* entry = rows.isEmpty() ? nullptr : model_->EntryAt(rows.first().row());
      if (entry && !entry->Folder) name_->setText(entry->Shown);
    });

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("folderProblem"));
    problem_->setWordWrap(true);
    problem_->hide();
  }

  void BuildNameRow() {
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("fileNameEdit"));
    name_->setValidator(new TNameValidator(name_));
    nameCompletion_ = MakeCompletion(name_, false);
    connect(name_, &QLineEdit::returnPressed, this, [this] { Open(); });
    AddRow(new QLabel(QStringLiteral("File &name:"), this), name_);
  }

  void BuildTypeRow() {
    types_ = new QComboBox(this);
    types_->setObjectName(QStringLiteral("fileType"));
    types_->addItem(QStringLiteral("All files"), static_cast<int>(TFileTypes::All));
    types_->addItem(QStringLiteral("Text files (*.txt, *.log, *.csv, …)"), static_cast<int>(TFileTypes::Text));
    connect(types_, &QComboBox::currentIndexChanged, this,
            [this] { model_->SetTypes(static_cast<TFileTypes>(types_->currentData().toInt())); });
    AddRow(new QLabel(QStringLiteral("Files of &type:"), this), types_);
  }

  // The code page to read the file in; the choice carries its own label.
  void BuildCodePageRow(int codePage) {
    codePage_ = new TCodePageChoice(codePage, this);
    rows_->addWidget(codePage_, rows_->rowCount(), 0, 1, 2);
  }

  void BuildButtonRow() {
    open_ = new QPushButton(QStringLiteral("&Open"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    open_->setObjectName(QStringLiteral("openButton"));
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton* button : {open_, cancel_}) {
      button->setAutoDefault(false);  // Enter is the dialog's own: see keyPressEvent
      button->setDefault(false);
    }
    connect(open_, &QPushButton::clicked, this, [this] { Open(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  }

  void BuildShortcuts() {
    new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this, [this] { GoUp(); });
    for (QLineEdit* field : {lookIn_, name_}) field->installEventFilter(this);
  }

  void LayOut(QWidget* owner) {
    auto* top = new QHBoxLayout;
    top->addWidget(lookInLabel_);
    top->addWidget(lookIn_, 1);
    top->addWidget(up_);
    auto* files = new QVBoxLayout;
    files->addWidget(list_, 1);
    files->addWidget(problem_);
    auto* middle = new QHBoxLayout;
    middle->addWidget(places_);
    middle->addLayout(files, 1);
    rows_->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(open_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(rows_);
    layout->addLayout(buttons);
    resize(780, 460);
    // No larger than the screen, with room for a frame: a large scale factor
    // leaves a small screen fewer logical pixels than that.
    if (const QScreen* screen = owner ? owner->screen() : nullptr)
      resize(size().boundedTo(screen->availableGeometry().size() * 0.9));
    // The places beside the list take no more than a quarter of its width.
    places_->setMaximumWidth(std::min(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 22, width() / 4));
  }

  // Where the previous choice is, with it selected; else where a cancelled
  // run was left; else the current folder.
  void ShowStart(const std::string& previous, const std::string& startFolder) {
    const std::string clean = previous.empty() ? std::string() : CleanPath(previous);
    if (!startFolder.empty() && (clean.empty() || startFolder != ParentPath(clean))) {
      Enter(startFolder);
      if (!model_->Listing().Error || !model_->Listing().Entries.empty()) return;
    }
    if (clean.empty()) {
      Enter(CurrentFolder());
      return;
    }
    const std::string_view name = BaseName(clean);
    Enter(ParentPath(clean), name);
    if (model_->Listing().Error && model_->Listing().Entries.empty()) {
      Enter(CurrentFolder());
      name_->setText(ShownName(previous));
    } else if (!model_->EntryAt(list_->currentIndex().row())) {
      // Hidden, so not in the list: offered as the listing renders it, which
      // names it alone; gone since: its name still offered.
      const TFolderEntry* entry = model_->Listing().Named(name);
      name_->setText(entry ? entry->Shown : ShownName(name));
    }
  }

  // Shows Folder (clean path bytes), with the entry named Select current.
  void Enter(std::string folder, std::string_view select = {}) {
    folder_ = std::move(folder);
    model_->Show(ListFolder(folder_), folder_, folder_ != "/");
    const int error = model_->Listing().Error;
    lookIn_->setText(ShownName(folder_));
    up_->setEnabled(folder_ != "/");
    Say(error ? QStringLiteral("This folder cannot be read: %1.").arg(QString::fromLocal8Bit(strerrordesc_np(error)))
              : QString());
    nameCompletion_.For.reset();
    folderCompletion_.For.reset();
    const int row = select.empty() ? -1 : model_->RowOf(select);
    if (row >= 0) {
      list_->setCurrentIndex(model_->index(row, 0));
      list_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
    } else {
      list_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
      list_->scrollToTop();
    }
  }

  // A message under the list; none when empty.
  void Say(const QString& text) {
    problem_->setText(text);
    problem_->setVisible(!text.isEmpty());
  }

  // The location's Enter: a folder is shown, anything else said in words.
  void GoTo(const QString& typed) {
    const std::string path = typed.isEmpty() ? std::string() : PathOf(typed);
    if (!path.empty() && IsFolder(path)) {
      Enter(FolderOf(path));
      list_->setFocus(Qt::OtherFocusReason);
      return;
    }
    Say(!path.empty() && Exists(path) ? QStringLiteral("“%1” is a file, not a folder.").arg(typed)
               : QStringLiteral("There is no folder “%1”.").arg(typed));
  }

  // Ctrl+H shows or hides dot files; Ctrl+1 to Ctrl+4, which no control here
  // takes, sort by a column. Whether Event was one of them.
  bool DialogKey(const QKeyEvent& event) {
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    if (event.key() == Qt::Key_H) {
      model_->SetShowHidden(!model_->ShowsHidden());
      return true;
    }
    const int column = event.key() - Qt::Key_1;
    if (column < 0 || column >= FileColumnCount) return false;
    SortBy(column);
    return true;
  }

  // Ctrl+1 to Ctrl+4: sorts by that column, or the other way when it already does.
  void SortBy(int column) {
    const QHeaderView* header = list_->header();
    const bool again = header->sortIndicatorSection() == column;
    const Qt::SortOrder order = again && header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                             : Qt::AscendingOrder;
    list_->sortByColumn(column, order);
  }

  void GoUp() {
    if (folder_ == "/") return;
    const std::string from(BaseName(folder_));
    Enter(ParentPath(folder_), from);
  }

  void Activate(const QModelIndex& index) {
    const TFolderEntry* entry = model_->EntryAt(index.row());
    if (!entry) {
      GoUp();
      return;
    }
    const std::string path = JoinPath(folder_, entry->Name);
    if (IsFolder(path)) {
      Enter(path);
      return;
    }
    Choose(path);
  }

  // The Open button, or Enter in the name field: a folder is entered, any
  // other name chosen (opening it reports whatever is wrong with it).
  void Open() {
    const QString text = name_->text();
    if (text.isEmpty()) {
      const QModelIndex current = list_->currentIndex();
      if (current.isValid() && list_->selectionModel()->isSelected(current)) Activate(current);
      return;
    }
    const std::string path = PathOf(text);
    if (IsFolder(path)) {
      name_->clear();
      Enter(FolderOf(path));
      return;
    }
    Choose(path);
  }

  void Choose(std::string path) {
    chosen_ = std::move(path);
    accept();
  }

  // The bytes of a typed path, relative to the folder shown. Each name is
  // taken as the list shows it when no file has its UTF-8 bytes, so a name
  // that is not UTF-8 can be typed as shown.
  std::string PathOf(const QString& typed) const {
    if (typed.isEmpty()) return {};
    if (!typed.contains(u'/'))
      if (const TFolderEntry* entry = model_->Listing().ShownAs(typed)) return JoinPath(folder_, entry->Name);
    std::string path;
    QString rest = typed;
    if (typed == u"~" || typed.startsWith(u"~/")) {
      path = HomeFolder();
      rest = typed.mid(1);
    } else if (!typed.startsWith(u'/')) {
      path = JoinPath(folder_, "");
    }
    const std::string plain = path + Bytes(rest);
    if (Exists(plain)) return plain;
    const QStringList names = rest.split(u'/');  // empty parts too: the slashes stay as typed
    for (qsizetype i = 0; i < names.size(); ++i) {
      if (i > 0) path += '/';
      const QString& name = names[i];
      std::string bytes = Bytes(name);
      if (!name.isEmpty() && name != u"." && name != u".." && !Exists(path + bytes)) {
        const std::string folder = path.empty() ? "." : path;
        TFolderListing other;
        const TFolderListing& listing = CleanPath(folder) == folder_ ? model_->Listing() : (other = ListFolder(folder));
        if (const TFolderEntry* entry = listing.ShownAs(name)) bytes = entry->Name;
      }
      path += bytes;
    }
    return path;
  }

  TPathCompletion MakeCompletion(QLineEdit* field, bool foldersOnly) {
    TPathCompletion c;
    c.FoldersOnly = foldersOnly;
    c.Names = new QStringListModel(this);
    c.Completer = new QCompleter(c.Names, this);
    c.Completer->setWidget(field);
    c.Completer->setCompletionMode(QCompleter::PopupCompletion);
    c.Completer->setCaseSensitivity(Qt::CaseSensitive);
    c.Completer->setModelSorting(QCompleter::CaseSensitivelySortedModel);
    auto* popup = new QListView;
    popup->setUniformItemSizes(true);
    popup->setTextElideMode(Qt::ElideMiddle);
    c.Completer->setPopup(popup);  // the completer owns it
    connect(c.Completer, qOverload<const QString&>(&QCompleter::activated), field, &QLineEdit::setText);
    connect(c.Completer, qOverload<const QString&>(&QCompleter::highlighted), field, &QLineEdit::setText);
    TPathCompletion* self = foldersOnly ? &folderCompletion_ : &nameCompletion_;
    connect(field, &QLineEdit::textEdited, this, [this, self](const QString& text) { Complete(*self, text); });
    return c;
  }

  // Offers the names of the folder being typed that start as typed.
  void Complete(TPathCompletion& c, const QString& text) {
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString folderPart = text.left(slash + 1);
    if (text.size() == folderPart.size()) {
      c.Completer->popup()->hide();
      return;
    }
    if (c.For != folderPart) {
      c.For = folderPart;
      const std::string folder = folderPart.isEmpty() ? folder_ : PathOf(folderPart);
      TFolderListing other;
      const TFolderListing& listing = CleanPath(folder) == folder_ ? model_->Listing() : (other = ListFolder(folder));
      QStringList names;
      names.reserve(static_cast<qsizetype>(listing.Entries.size()));
      for (const TFolderEntry& entry : listing.Entries)
        if (entry.Folder || !c.FoldersOnly)
          names.append(folderPart + entry.Shown + (entry.Folder ? QStringLiteral("/") : QString()));
      names.sort(Qt::CaseSensitive);
      c.Names->setStringList(names);
    }
    c.Completer->setCompletionPrefix(text);
    if (c.Completer->completionCount() == 0)
      c.Completer->popup()->hide();
    else
      c.Completer->complete();
  }

  std::string folder_;
  std::string keep_;  // the entry current while the list is rearranged
  QGridLayout* rows_;
  QLabel* lookInLabel_;
  QLineEdit* lookIn_;
  QPushButton* up_;
  QListWidget* places_;
  TFolderModel* model_;
  TFileList* list_;
  QLabel* problem_;
  QLineEdit* name_;
  QComboBox* types_;
  QPushButton* open_;
  QPushButton* cancel_;
  TPathCompletion nameCompletion_;
  TPathCompletion folderCompletion_;
  std::optional<std::string> chosen_;
  TCodePageChoice* codePage_;
};
}  // namespace

bool TOpenDialog::Execute() {
  TOpenDialogWindow dialog(owner_, FileName, FileName == folderFor_ ? folder_ : std::string(), CodePage);
  // Once shown: the previous name selected in the focused name field.
  QTimer::singleShot(0, &dialog, [&dialog] {
    dialog.activateWindow();
    dialog.FocusName();
  });
  bool chosen = dialog.exec() == QDialog::Accepted;
  if (chosen) {
    std::string path = dialog.Chosen();
    chosen = !path.empty();
    if (chosen) FileName = std::move(path);
    if (chosen) CodePage = dialog.ChosenCodePage();
  }
  // A cancelled run's folder is where the next one starts; a choice starts it
  // in the chosen file's folder.
  folder_ = chosen ? std::string() : dialog.Folder();
  folderFor_ = FileName;
  // A completion list still open would keep the keyboard after the dialog is gone.
  for (QCompleter* completer : dialog.findChildren<QCompleter*>())
    if (completer->popup()) completer->popup()->hide();
  if (owner_) {
    owner_->activateWindow();
    owner_->setFocus(Qt::ActiveWindowFocusReason);
  }
  return chosen;
}

}  // namespace dbcs
