#include "platform/qt/X11Selection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "platform/Exceptions.h"

namespace dbcs {
namespace {

using Clock = std::chrono::steady_clock;
// Bytes of a transfer in parts that earn back the whole answer budget.
constexpr size_t kPaceBytes = size_t{1} << 20;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> Owned(T* p) { return Reply<T>(p, &std::free); }

[[noreturn]] void NoAnswer() {
  throw EClipboardException("Cannot open clipboard: the program that holds it does not answer");
}

// One requestor window on a private connection, for one read of the selection.
class Requestor {
 public:
  Requestor(const QByteArray& selection, std::chrono::milliseconds budget) : budget_(budget), left_(budget) {
    int screenNumber = 0;
    conn_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(conn_)) {
      xcb_disconnect(conn_);
      throw EClipboardException("Cannot open clipboard: the display cannot be reached");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    window_ = xcb_generate_id(conn_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, it.data->root_visual, XCB_CW_EVENT_MASK, &events);
    selection_ = Atom(selection);
    property_ = Atom("DBCSEDIT_SELECTION");
    incr_ = Atom("INCR");
  }
  ~Requestor() {
    xcb_destroy_window(conn_, window_);
    xcb_disconnect(conn_);
  }
  Requestor(const Requestor&) = delete;
  Requestor& operator=(const Requestor&) = delete;

  xcb_atom_t Atom(const QByteArray& name) {
    auto reply = Owned(xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  QByteArray AtomName(xcb_atom_t atom) {
    auto reply = Owned(xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, atom), nullptr));
    if (!reply) return {};
    return QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
  }

  xcb_window_t Owner() {
    auto reply = Owned(xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, selection_), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_NONE};
  }

  // The selection converted to target, or empty when the owner refuses it.
  std::optional<QByteArray> Convert(xcb_window_t owner, xcb_atom_t target) {
    QByteArray bytes;
    if (!Convert(owner, target, [&](QByteArrayView part) { bytes += part; }, {})) return std::nullopt;
    return bytes;
  }

  // The same, each part of the answer handed to take as it arrives; false
  // when the owner refuses the target.
  bool Convert(xcb_window_t owner, xcb_atom_t target, const std::function<void(QByteArrayView)>& take,
               const TSelectionProgress& progress) {
    xcb_delete_property(conn_, window_, property_);
    xcb_convert_selection(conn_, window_, selection_, target, property_, XCB_CURRENT_TIME);
    xcb_flush(conn_);
    xcb_atom_t answered = XCB_NONE;
    Wait(owner, [&](xcb_generic_event_t* e) {
      if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
      auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
      if (n->requestor != window_ || n->selection != selection_) return false;
      answered = n->property;
      return true;
    });
    if (answered == XCB_NONE) return false;
    xcb_atom_t type = XCB_NONE;
    const QByteArray first = TakeProperty(type);
    if (type != incr_) {
      take(first);
      return true;
    }
    // Sent in parts: each new value of the property is the next part, an empty
    // one the end. An owner that keeps sending is answering: each part gives
    // the wait its budget again, up to a bound on the whole transfer.
    std::uint64_t announced = 0, received = 0;
    if (first.size() >= 4) {
      std::uint32_t size = 0;
      std::memcpy(&size, first.constData(), sizeof size);
      announced = size;
    }
    auto transferEnds = Clock::now() + kLongestTransfer;
    for (;;) {
      if (Clock::now() > transferEnds) NoAnswer();
      Wait(owner, [&](xcb_generic_event_t* e) {
        if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
        return n->window == window_ && n->atom == property_ && n->state == XCB_PROPERTY_NEW_VALUE;
      });
      const QByteArray part = TakeProperty(type);
      if (part.isEmpty()) return true;
      // What is done with a part here is not the owner's time.
      const auto taking = Clock::now();
      take(part);
      received += static_cast<std::uint64_t>(part.size());
      if (progress) progress(received, announced);
      transferEnds += Clock::now() - taking;
      // Each part earns back time in proportion to its size, up to the whole
      // budget: a transfer goes on while it keeps a fair pace (the budget per
      // MiB), and an owner that trickles a few bytes now and then runs out.
      const long long earned =
          budget_.count() * static_cast<long long>(part.size()) / static_cast<long long>(kPaceBytes);
      left_ = std::min(budget_, left_ + std::chrono::milliseconds(earned));
    }
  }

 private:
  // Reads and deletes the property, in pieces of a few megabytes.
  QByteArray TakeProperty(xcb_atom_t& type) {
    QByteArray bytes;
    uint32_t offset = 0;  // in 32-bit units, as the protocol counts
    for (;;) {
      constexpr uint32_t kPiece = 1u << 20;
      auto reply = Owned(xcb_get_property_reply(
          conn_, xcb_get_property(conn_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, kPiece),
          nullptr));
      if (!reply) NoAnswer();
      type = reply->type;
      const int length = xcb_get_property_value_length(reply.get());
      bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
      if (reply->bytes_after == 0) break;
      offset += static_cast<uint32_t>(length) / 4;
    }
    xcb_delete_property(conn_, window_, property_);
    xcb_flush(conn_);
    return bytes;
  }

  // Waits for the first event `wanted` takes, out of the budget; gives up when
  // the budget is spent or the selection's owner has changed.
  template <class Wanted>
  void Wait(xcb_window_t owner, Wanted wanted) {
    for (;;) {
      while (auto event = Owned(xcb_poll_for_event(conn_)))
        if (wanted(event.get())) return;
      if (xcb_connection_has_error(conn_) || left_.count() <= 0) NoAnswer();
      const auto slice = std::min(left_, std::chrono::milliseconds(100));
      pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
      const auto start = Clock::now();
      poll(&fd, 1, static_cast<int>(slice.count()));
      left_ -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      if (!(fd.revents & POLLIN) && Owner() != owner) NoAnswer();  // it went away
    }
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t selection_ = XCB_NONE, property_ = XCB_NONE, incr_ = XCB_NONE;
  static constexpr std::chrono::seconds kLongestTransfer{120};
  std::chrono::milliseconds budget_;
  std::chrono::milliseconds left_;
};

}  // namespace

std::optional<TSelectionData> ReadClipboardSelection(const QList<QByteArray>& wanted,
                                                     std::chrono::milliseconds budget,
                                                     const QByteArray& selection) {
  // Collects the parts.
  class Whole : public TSelectionSink {
   public:
    void Begin(const QByteArray&) override {}
    void Take(QByteArrayView part) override { Bytes += part; }
    QByteArray Bytes;
  } whole;
  std::optional<QByteArray> target = StreamClipboardSelection(wanted, budget, whole, {}, selection);
  if (!target) return std::nullopt;
  return TSelectionData{*target, std::move(whole.Bytes)};
}

std::optional<QByteArray> StreamClipboardSelection(const QList<QByteArray>& wanted,
                                                   std::chrono::milliseconds budget, TSelectionSink& sink,
                                                   const TSelectionProgress& progress,
                                                   const QByteArray& selection) {
  Requestor requestor(selection, budget);
  const xcb_window_t owner = requestor.Owner();
  if (owner == XCB_NONE) return std::nullopt;
  QList<QByteArray> offered;
  if (std::optional<QByteArray> targets = requestor.Convert(owner, requestor.Atom("TARGETS"))) {
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets->constData());
    for (qsizetype i = 0; i < targets->size() / qsizetype(sizeof(xcb_atom_t)); ++i)
      offered.append(requestor.AtomName(atoms[i]));
  }
  for (const QByteArray& target : wanted) {
    // An owner that lists no targets may still convert to plain text.
    if (offered.isEmpty() ? target != "UTF8_STRING" : !offered.contains(target)) continue;
    bool begun = false;
    const auto take = [&](QByteArrayView part) {
      if (!std::exchange(begun, true)) sink.Begin(target);
      sink.Take(part);
    };
    if (requestor.Convert(owner, requestor.Atom(target), take, progress)) {
      if (!begun) sink.Begin(target);
      return target;
    }
  }
  return std::nullopt;
}

}  // namespace dbcs
