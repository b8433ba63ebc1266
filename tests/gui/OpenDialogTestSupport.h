// The open dialog's parts as tests find them, by their object names.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDialog>
#include <QLineEdit>
#include <QTreeView>

#include "platform/qt/OpenDialog.h"

namespace dbcs::testing {

inline QTreeView& ListOf(QDialog& d) {
  auto* list = d.findChild<QTreeView*>("fileList");
  EXPECT_NE(list, nullptr);
  return *list;
}

inline QLineEdit& NameFieldOf(QDialog& d) {
  auto* name = d.findChild<QLineEdit*>("fileNameEdit");
  EXPECT_NE(name, nullptr);
  return *name;
}

inline QLineEdit& LookInOf(QDialog& d) {
  auto* lookIn = d.findChild<QLineEdit*>("lookIn");
  EXPECT_NE(lookIn, nullptr);
  return *lookIn;
}

// The list's row whose name has these bytes; -1 when none.
inline int RowNamed(QTreeView& list, const QByteArray& name) {
  for (int row = 0; row < list.model()->rowCount(); ++row)
    if (list.model()->index(row, 0).data(NameBytesRole).toByteArray() == name) return row;
  return -1;
}

// The names the list shows, as bytes, in its order; ".." included.
inline std::vector<std::string> ListedNames(QTreeView& list) {
  std::vector<std::string> names;
  for (int row = 0; row < list.model()->rowCount(); ++row)
    names.push_back(list.model()->index(row, 0).data(NameBytesRole).toByteArray().toStdString());
  return names;
}

}  // namespace dbcs::testing
