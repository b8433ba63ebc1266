#include "platform/qt/OpenDialog.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QApplication>
#include <QBoxLayout>
#include <QCompleter>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStringListModel>
#include <QStyle>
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

namespace dbcs {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Bytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

// The rows of one folder: the way up first, then its folders, then its files,
// each group by name. Sizes are read when a row is first shown, so a large
// folder lists at once.
class TFolderModel : public QAbstractTableModel {
 public:
  explicit TFolderModel(QObject* parent, const QStyle& style)
      : QAbstractTableModel(parent),
        folderIcon_(style.standardIcon(QStyle::SP_DirIcon)),
        fileIcon_(style.standardIcon(QStyle::SP_FileIcon)) {}

  // Shows Folder as Listing read it; the model keeps the listing.
  void Show(TFolderListing listing, const std::string& folder, bool withParent) {
    beginResetModel();
    listing_ = std::move(listing);
    const std::vector<TFolderEntry>& all = listing_.Entries;
    folder_ = folder;
    rows_.clear();
    if (withParent) rows_.push_back(-1);
    std::vector<QString> keys(all.size());
    std::vector<int> entries;
    entries.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].Name[0] == '.') continue;  // hidden, as file managers keep them
      keys[i] = all[i].Shown.toCaseFolded();
      entries.push_back(static_cast<int>(i));
    }
    std::sort(entries.begin(), entries.end(), [&](int a, int b) {
      const TFolderEntry& x = all[a];
      const TFolderEntry& y = all[b];
      if (x.Folder != y.Folder) return x.Folder;
      if (const int c = keys[a].compare(keys[b])) return c < 0;
      return x.Name < y.Name;
    });
    rows_.insert(rows_.end(), entries.begin(), entries.end());
    sizes_.assign(rows_.size(), kUnread);
    endResetModel();
  }

  const TFolderListing& Listing() const { return listing_; }

  // The entry a row shows; none for the way up.
  const TFolderEntry* EntryAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[row] < 0) return nullptr;
    return &listing_.Entries[rows_[row]];
  }

  int RowOf(std::string_view name) const {
    for (size_t row = 0; row < rows_.size(); ++row)
      if (rows_[row] >= 0 && listing_.Entries[rows_[row]].Name == name) return static_cast<int>(row);
    return -1;
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const TFolderEntry* entry = EntryAt(index.row());
    const bool folder = !entry || entry->Folder;
    switch (role) {
      case Qt::DisplayRole:
        if (index.column() == 0) return entry ? entry->Shown : QStringLiteral("..");
        if (const qint64 size = SizeAt(index.row()); size >= 0) return QLocale().formattedDataSize(size);
        return {};
      case Qt::DecorationRole:
        if (index.column() == 0) return folder ? folderIcon_ : fileIcon_;
        return {};
      case Qt::TextAlignmentRole:
        if (index.column() == 1) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
      case NameBytesRole:
        return entry ? QByteArray::fromStdString(entry->Name) : QByteArray("..");
      case IsFolderRole:
        return folder;
      case FileSizeRole:
        return SizeAt(index.row());
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Name") : QStringLiteral("Size");
  }

 private:
  static constexpr qint64 kUnread = -2;

  // The size of a regular file as it is now; -1 for anything else.
  qint64 SizeAt(int row) const {
    qint64& size = sizes_[row];
    if (size == kUnread) {
      const TFolderEntry* entry = EntryAt(row);
      struct stat st;
      size = entry && !entry->Folder && stat(JoinPath(folder_, entry->Name).c_str(), &st) == 0 && S_ISREG(st.st_mode)
                 ? static_cast<qint64>(st.st_size)
                 : -1;
    }
    return size;
  }

  TFolderListing listing_;
  std::string folder_;
  std::vector<int> rows_;  // entries by index; -1 is the way up
  mutable std::vector<qint64> sizes_;
  QIcon folderIcon_;
  QIcon fileIcon_;
};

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

class TOpenDialogWindow : public QDialog {
 public:
  TOpenDialogWindow(QWidget* owner, const std::string& previous, int codePage) : QDialog(owner) {
    setObjectName(QStringLiteral("openDialog"));
    setWindowTitle(QStringLiteral("Open"));
    setSizeGripEnabled(true);

    lookIn_ = new QLineEdit(this);
    lookIn_->setReadOnly(true);
    lookIn_->setFocusPolicy(Qt::NoFocus);
    lookIn_->setObjectName(QStringLiteral("lookIn"));
    auto* lookInLabel = new QLabel(QStringLiteral("Look in:"), this);

    model_ = new TFolderModel(this, *style());
    list_ = new TFileList(this);
    list_->setObjectName(QStringLiteral("fileList"));
    list_->setModel(model_);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideMiddle);  // a long name keeps its start and its ending
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    list_->header()->resizeSection(1, fontMetrics().horizontalAdvance(QStringLiteral("0000.00 MiB")) + 16);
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

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("fileNameEdit"));
    name_->setValidator(new TNameValidator(name_));
    auto* nameLabel = new QLabel(QStringLiteral("File &name:"), this);
    nameLabel->setBuddy(name_);
    connect(name_, &QLineEdit::returnPressed, this, [this] { Open(); });
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { Complete(text); });

    completions_ = new QStringListModel(this);
    completer_ = new QCompleter(completions_, this);
    completer_->setWidget(name_);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseSensitive);
    completer_->setModelSorting(QCompleter::CaseSensitivelySortedModel);
    auto* popup = new QListView;
    popup->setUniformItemSizes(true);
    popup->setTextElideMode(Qt::ElideMiddle);
    completer_->setPopup(popup);  // the completer owns it
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), name_, &QLineEdit::setText);
    connect(completer_, qOverload<const QString&>(&QCompleter::highlighted), name_, &QLineEdit::setText);

    open_ = new QPushButton(QStringLiteral("&Open"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* button : {open_, cancel_}) {
      button->setAutoDefault(false);  // Enter is the dialog's own: see keyPressEvent
      button->setDefault(false);
    }
    connect(open_, &QPushButton::clicked, this, [this] { Open(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this, [this] { GoUp(); });

    auto* top = new QHBoxLayout;
    top->addWidget(lookInLabel);
    top->addWidget(lookIn_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(nameLabel);
    bottom->addWidget(name_, 1);
    bottom->addWidget(open_);
    bottom->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addWidget(problem_);
    layout->addLayout(bottom);
    layout->addWidget(codePage_ = new TCodePageChoice(codePage, this));
    setTabOrder(list_, name_);
    setTabOrder(name_, open_);
    setTabOrder(open_, cancel_);
    resize(640, 420);
    // No larger than the screen, with room for a frame: a large scale factor
    // leaves a small screen fewer logical pixels than that.
    if (const QScreen* screen = owner ? owner->screen() : nullptr)
      resize(size().boundedTo(screen->availableGeometry().size() * 0.9));

    // Where the previous choice is, with it selected; else the current folder.
    if (!previous.empty()) {
      const std::string clean = CleanPath(previous);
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
    } else {
      Enter(CurrentFolder());
    }
    name_->setFocus(Qt::OtherFocusReason);
  }

  // The chosen path's bytes once the dialog is accepted: the entry opened in
  // the list, else the name field's path.
  std::string Chosen() const { return chosen_ ? *chosen_ : PathOf(name_->text()); }
  int ChosenCodePage() const { return codePage_->Page(); }

  void FocusName() {
    name_->setFocus(Qt::OtherFocusReason);
    name_->selectAll();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // The name field and the list act on it themselves; a button that has
      // the focus is pressed.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
      return;
    }
    QDialog::keyPressEvent(event);  // Escape cancels
  }

 private:
  // Shows Folder (clean path bytes), with the entry named Select current.
  void Enter(std::string folder, std::string_view select = {}) {
    folder_ = std::move(folder);
    model_->Show(ListFolder(folder_), folder_, folder_ != "/");
    const int error = model_->Listing().Error;
    lookIn_->setText(ShownName(folder_));
    problem_->setVisible(error != 0);
    if (error)
      problem_->setText(QStringLiteral("This folder cannot be read: %1.").arg(QString::fromLocal8Bit(std::strerror(error))));
    completionsFor_.reset();
    const int row = select.empty() ? -1 : model_->RowOf(select);
    if (row >= 0) {
      list_->setCurrentIndex(model_->index(row, 0));
      list_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
    } else {
      list_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
      list_->scrollToTop();
    }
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
      Enter(CleanPath(path));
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

  // Offers the names of the folder being typed that start as typed.
  void Complete(const QString& text) {
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString folderPart = text.left(slash + 1);
    if (text.size() == folderPart.size()) {
      completer_->popup()->hide();
      return;
    }
    if (completionsFor_ != folderPart) {
      completionsFor_ = folderPart;
      const std::string folder = folderPart.isEmpty() ? folder_ : PathOf(folderPart);
      TFolderListing other;
      const TFolderListing& listing = CleanPath(folder) == folder_ ? model_->Listing() : (other = ListFolder(folder));
      QStringList names;
      names.reserve(static_cast<qsizetype>(listing.Entries.size()));
      for (const TFolderEntry& entry : listing.Entries)
        names.append(folderPart + entry.Shown + (entry.Folder ? QStringLiteral("/") : QString()));
      names.sort(Qt::CaseSensitive);
      completions_->setStringList(names);
    }
    completer_->setCompletionPrefix(text);
    if (completer_->completionCount() == 0)
      completer_->popup()->hide();
    else
      completer_->complete();
  }

  std::string folder_;
  QLineEdit* lookIn_;
  TFolderModel* model_;
  TFileList* list_;
  QLabel* problem_;
  QLineEdit* name_;
  QPushButton* open_;
  QPushButton* cancel_;
  QCompleter* completer_;
  QStringListModel* completions_;
  std::optional<QString> completionsFor_;  // the typed folder the completions list
  std::optional<std::string> chosen_;
  TCodePageChoice* codePage_;
};

}  // namespace

bool TOpenDialog::Execute() {
  TOpenDialogWindow dialog(owner_, FileName, CodePage);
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
