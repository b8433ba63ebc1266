// The rows the open dialog lists for one folder: the way up first, then the
// folders, then the files, each group in the order asked for (by name, size,
// type or modification time, either way). Dot files are left out unless asked
// for, and the "Text files" type keeps only files with a text extension
// (folders always stay). Sizes and times are read when a row is first shown,
// or all at once when a sort needs them, so a large folder lists at once.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/FolderListing.h"

class QStyle;

namespace dbcs {

enum TFileColumn { NameColumn, SizeColumn, TypeColumn, ModifiedColumn, FileColumnCount };
enum class TFileTypes { All, Text };

class TFolderModel : public QAbstractTableModel {
 public:
  TFolderModel(QObject* parent, const QStyle& style);

  // Shows Folder as Listing read it; the model keeps the listing.
  void Show(TFolderListing listing, const std::string& folder, bool withParent);
  void SetShowHidden(bool show);
  bool ShowsHidden() const { return showHidden_; }
  void SetTypes(TFileTypes types);

  const TFolderListing& Listing() const { return listing_; }
  const TFolderEntry* EntryAt(int row) const;  // none for the way up
  int RowOf(std::string_view name) const;      // -1 when not listed

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  struct TInfo {
    bool Read = false;
    qint64 Size = -1;      // regular files only
    qint64 Modified = -1;  // seconds since the epoch; -1 when unknown
  };
  const TInfo& InfoOf(int entry) const;
  QString TypeOf(const TFolderEntry& entry) const;
  bool Listed(int entry) const;
  // Runs Change, then makes the rows anew from the listing, filter and order.
  template <class Change>
  void Rearrange(Change change);
  void Arrange();

  TFolderListing listing_;
  std::string folder_;
  bool withParent_ = false;
  bool showHidden_ = false;
  TFileTypes types_ = TFileTypes::All;
  int sortColumn_ = NameColumn;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  std::vector<QString> keys_;  // each entry's name, case-folded, for sorting
  std::vector<int> rows_;      // entries by index; -1 is the way up
  mutable std::vector<TInfo> info_;
  QIcon folderIcon_;
  QIcon fileIcon_;
};

}  // namespace dbcs
