// Reads the X display's CLIPBOARD selection straight from its owner, on a
// connection of its own, with a bounded wait: an owner that never answers, or
// goes away in the middle of a transfer, costs at most the given budget of
// waiting in all instead of one toolkit time-out per question.
#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>
#include <optional>

namespace dbcs {

struct TSelectionData {
  QByteArray Target;  // the target the owner answered for, e.g. "UTF8_STRING"
  QByteArray Bytes;
};

// Asks the owner once which targets it offers, then for the first of
// `wanted` (in order of preference) among them. Empty when the selection has
// no owner or offers none of them. Throws EClipboardException when the
// display cannot be reached, or the owner does not answer within `budget` of
// waiting in all, or goes away before it has answered. A text sent in parts
// may take longer while the parts keep coming, each within the budget.
std::optional<TSelectionData> ReadClipboardSelection(const QList<QByteArray>& wanted,
                                                     std::chrono::milliseconds budget);

}  // namespace dbcs
