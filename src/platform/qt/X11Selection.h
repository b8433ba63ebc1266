// Reads an X selection (the CLIPBOARD for a paste) straight from its owner, on a
// connection of its own, with a bounded wait: an owner that never answers, or
// goes away in the middle of a transfer, costs at most the given budget of
// waiting in all instead of one toolkit time-out per question.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace dbcs {

struct TSelectionData {
  QByteArray Target;  // the target the owner answered for, e.g. "UTF8_STRING"
  QByteArray Bytes;
};

// Asks the owner of `selection` (the clipboard unless told, e.g. "PRIMARY")
// once which targets it offers, then for the first of
// `wanted` (in order of preference) among them. Empty when the selection has
// no owner or offers none of them. Throws EClipboardException when the
// display cannot be reached, or the owner does not answer within `budget` of
// waiting in all, or goes away before it has answered. A text sent in parts
// may take longer while the parts keep coming, each within the budget.
std::optional<TSelectionData> ReadClipboardSelection(const QList<QByteArray>& wanted,
                                                     std::chrono::milliseconds budget,
                                                     const QByteArray& selection = "CLIPBOARD");

// Takes the answer as it arrives, so that a large text sent in parts is never
// held whole: Begin once with the target chosen, then each part in order.
class TSelectionSink {
 public:
  virtual ~TSelectionSink() = default;
  virtual void Begin(const QByteArray& target) = 0;
  virtual void Take(QByteArrayView part) = 0;
};

// How far a transfer in parts has come: bytes received so far, and the size
// its owner announced (a lower bound; 0 when it gave none).
using TSelectionProgress = std::function<void(std::uint64_t received, std::uint64_t announced)>;

// The same read, the answer going to `sink` part by part. Returns the target
// the owner answered for, empty as above; progress, when given, is told after
// each part of a transfer in parts. May run on any thread.
std::optional<QByteArray> StreamClipboardSelection(const QList<QByteArray>& wanted,
                                                   std::chrono::milliseconds budget, TSelectionSink& sink,
                                                   const TSelectionProgress& progress = {},
                                                   const QByteArray& selection = "CLIPBOARD");

}  // namespace dbcs
