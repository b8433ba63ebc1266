// The document's selection offered to other programs as the X primary
// selection, as desktop editors offer it: taken when a selection is made or
// changed, given up when the selection goes. Nothing is read or converted
// until a program asks; then it gets the selection as it is at that moment,
// in Unicode with LF line ends. A window system without a primary selection
// makes this do nothing.
#pragma once

#include <QMimeData>
#include <QPointer>
#include <functional>
#include <string>

namespace dbcs {

class TPrimarySelection {
 public:
  // Selected gives the selected bytes at the moment it is called (empty when
  // there is no selection); it is called only when a program asks.
  explicit TPrimarySelection(std::function<std::string()> Selected);
  ~TPrimarySelection();
  TPrimarySelection(const TPrimarySelection&) = delete;
  TPrimarySelection& operator=(const TPrimarySelection&) = delete;

  // After the selection changed: takes the primary selection when there is
  // a selection (again, if another program took it meanwhile) and gives it
  // up when there is none. Reads no text.
  void Changed(bool AnySelected);
  // Whether the primary selection is this object's offer.
  bool Offered() const;

 private:
  std::function<std::string()> FSelected;
  // The offer made last; the clipboard deletes it once another takes its place.
  QPointer<QMimeData> FOffer;
};

}  // namespace dbcs
