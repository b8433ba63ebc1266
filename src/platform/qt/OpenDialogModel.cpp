/*
 * The model behind the open dialog's file list: it holds one folder listing and maps each list row
 * to an entry of it, with an optional parent row on top. Show, SetShowHidden, SetTypes and sort
 * all go through Rearrange, which resets the model around Arrange so that views reload. Arrange
 * filters entries with Listed and then sorts them: folders first, then by the chosen column, with
 * the name as tie-break. Size and modification time are read lazily by stat through InfoOf and
 * cached per entry until the next Show.
 */
#include "platform/qt/OpenDialogModel.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QLocale>
#include <QStyle>
#include <algorithm>
#include <utility>

#include "platform/qt/OpenDialog.h"

namespace dbcs {

namespace {

// The extension of a shown name, without its dot; none for a dot file's only dot.
QStringView Extension(const QString& shown) {
  // A dot at index 0 gives no extension: ".bashrc" has none, "a.tar.gz" gives "gz", and "notes."
  // gives an empty view, so it is not a text name.
  const qsizetype dot = shown.lastIndexOf(u'.');
  return dot > 0 ? QStringView(shown).mid(dot + 1) : QStringView();
}

// The match ignores case, so "README.TXT" counts as text; a name without an extension never does.
bool IsTextName(const QString& shown) {
  static const char* const kText[] = {"txt", "text", "log", "csv", "tsv", "ini", "cfg", "conf", "md",
                                      "c",   "h",    "cpp", "hpp", "cc",  "cs",  "java", "py", "pl",
                                      "sh",  "bat",  "xml", "html", "htm", "json", "yaml", "yml", "sql",
                                      "pas", "dpr",  "inc", "asm", "js",  "css", "tex", "rst", "srt"};
  const QStringView ext = Extension(shown);
  if (ext.isEmpty()) return false;
  for (const char* text : kText)
    if (ext.compare(QLatin1StringView(text), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

TFolderModel::TFolderModel(QObject* parent, const QStyle& style)
    : QAbstractTableModel(parent),
      folderIcon_(style.standardIcon(QStyle::SP_DirIcon)),
      fileIcon_(style.standardIcon(QStyle::SP_FileIcon)) {}

// The change runs between the begin and end of the reset, so a handler of modelAboutToBeReset
// still reads the old rows and a handler of modelReset reads the new arrangement.
template <class Change>
void TFolderModel::Rearrange(Change change) {
  beginResetModel();  // the rows still name the entries they showed
  change();
  Arrange();
  endResetModel();
}

void TFolderModel::Show(TFolderListing listing, const std::string& folder, bool withParent) {
  Rearrange([&] {
    listing_ = std::move(listing);
    folder_ = folder;
    withParent_ = withParent;
    // keys_ holds each entry's case-folded shown name for the name order, and info_ goes back to
    // unread so that no size or time of an earlier listing is kept.
    keys_.resize(listing_.Entries.size());
    for (size_t i = 0; i < keys_.size(); ++i) keys_[i] = listing_.Entries[i].Shown.toCaseFolded();
    info_.assign(listing_.Entries.size(), TInfo());
  });
}

void TFolderModel::SetShowHidden(bool show) {
  // The model is reset only when the value really changes.
  if (show != showHidden_) Rearrange([&] { showHidden_ = show; });
}

void TFolderModel::SetTypes(TFileTypes types) {
  if (types != types_) Rearrange([&] { types_ = types; });
}

void TFolderModel::sort(int column, Qt::SortOrder order) {
  // An out-of-range column is ignored without any reset.
  if (column < 0 || column >= FileColumnCount) return;
  Rearrange([&] {
    sortColumn_ = column;
    sortOrder_ = order;
  });
}

bool TFolderModel::Listed(int entry) const {
  const TFolderEntry& e = listing_.Entries[entry];
  if (!showHidden_ && e.Name[0] == '.') return false;  // hidden, as file managers keep them
  // Folders pass the type filter whatever it is, so the Text filter still lets the user move
  // between folders.
  return e.Folder || types_ == TFileTypes::All || IsTextName(e.Shown);
}

void TFolderModel::Arrange() {
  std::vector<int> entries;
  entries.reserve(listing_.Entries.size());
  for (size_t i = 0; i < listing_.Entries.size(); ++i)
    if (Listed(static_cast<int>(i))) entries.push_back(static_cast<int>(i));
  if (sortColumn_ == SizeColumn || sortColumn_ == ModifiedColumn)
    for (int i : entries) InfoOf(i);  // read once, not in every comparison
  // Indexed by entry index and sized to all entries, but filled only for the listed ones.
  std::vector<QString> types;
  if (sortColumn_ == TypeColumn) {
    types.resize(listing_.Entries.size());
    for (int i : entries) types[i] = TypeOf(listing_.Entries[i]).toCaseFolded();
  }
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  // Case-folded names compare first; the raw bytes break ties, so "A" and "a" still keep a fixed
  // order.
  const auto byName = [&](int a, int b) {
    if (const int c = keys_[a].compare(keys_[b])) return c < 0;
    return listing_.Entries[a].Name < listing_.Entries[b].Name;
  };
  std::sort(entries.begin(), entries.end(), [&](int a, int b) {
    const TFolderEntry& x = listing_.Entries[a];
    const TFolderEntry& y = listing_.Entries[b];
    if (x.Folder != y.Folder) return x.Folder;  // folders first, either way
    // Swapping a and b reverses every comparison below, the name tie-break included, so descending
    // reverses the whole order within folders and within files.
    if (descending) std::swap(a, b);
    switch (sortColumn_) {
      case SizeColumn:
        if (info_[a].Size != info_[b].Size) return info_[a].Size < info_[b].Size;
        break;
      case ModifiedColumn:
        if (info_[a].Modified != info_[b].Modified) return info_[a].Modified < info_[b].Modified;
        break;
      case TypeColumn:
        if (const int c = types[a].compare(types[b])) return c < 0;
        break;
      default:
        break;
    }
    return byName(a, b);
  });
  rows_.clear();
  // The parent row is -1 and stays on top whatever the sort.
  if (withParent_) rows_.push_back(-1);
  rows_.insert(rows_.end(), entries.begin(), entries.end());
}

const TFolderModel::TInfo& TFolderModel::InfoOf(int entry) const {
  TInfo& info = info_[entry];
  if (!info.Read) {
    // Read is set before the stat, so a failed stat is not tried again.
    info.Read = true;
    struct stat st;
    if (stat(JoinPath(folder_, listing_.Entries[entry].Name).c_str(), &st) == 0) {
      info.Modified = static_cast<qint64>(st.st_mtime);
      // Only regular files get a size; folders and other kinds keep their default.
      if (S_ISREG(st.st_mode)) info.Size = static_cast<qint64>(st.st_size);
    }
  }
  return info;
}

QString TFolderModel::TypeOf(const TFolderEntry& entry) const {
  if (entry.Folder) return QStringLiteral("Folder");
  const QStringView ext = Extension(entry.Shown);
  return ext.isEmpty() ? QStringLiteral("File") : ext.toString().toUpper() + QStringLiteral(" file");
}

const TFolderEntry* TFolderModel::EntryAt(int row) const {
  // The parent row gives null, which the dialog takes as "go up".
  if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[row] < 0) return nullptr;
  return &listing_.Entries[rows_[row]];
}

int TFolderModel::RowOf(std::string_view name) const {
  for (size_t row = 0; row < rows_.size(); ++row)
    if (rows_[row] >= 0 && listing_.Entries[rows_[row]].Name == name) return static_cast<int>(row);
  return -1;
}

int TFolderModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TFolderModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FileColumnCount; }

QVariant TFolderModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const int entryIndex = rows_[index.row()];
  const TFolderEntry* entry = EntryAt(index.row());
  // The parent row counts as a folder, for its icon and for IsFolderRole.
  const bool folder = !entry || entry->Folder;
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case NameColumn:
          return entry ? entry->Shown : QStringLiteral("..");
        case SizeColumn:
          if (entry && InfoOf(entryIndex).Size >= 0)
            return QLocale(QLocale::English).formattedDataSize(InfoOf(entryIndex).Size);
          return {};
        case TypeColumn:
          return entry ? TypeOf(*entry) : QStringLiteral("Folder");
        case ModifiedColumn:
          if (entry && InfoOf(entryIndex).Modified >= 0)
            return QDateTime::fromSecsSinceEpoch(InfoOf(entryIndex).Modified).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
          return {};
        default:
          return {};
      }
    case Qt::DecorationRole:
      if (index.column() == NameColumn) return folder ? folderIcon_ : fileIcon_;
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == SizeColumn) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case NameBytesRole:
      return entry ? QByteArray::fromStdString(entry->Name) : QByteArray("..");
    case IsFolderRole:
      return folder;
    case FileSizeRole:
      // InfoOf is reached only for a real entry, never with the parent row's -1.
      return entry ? InfoOf(entryIndex).Size : qint64(-1);
    case ModifiedRole:
      return entry ? InfoOf(entryIndex).Modified : qint64(-1);
    default:
      return {};
  }
}

QVariant TFolderModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"Name", "Size", "Type", "Modified"};
  // The titles are in column order: name, size, type, modified.
  return section >= 0 && section < FileColumnCount ? QString::fromLatin1(kTitles[section]) : QVariant();
}

}  // namespace dbcs
