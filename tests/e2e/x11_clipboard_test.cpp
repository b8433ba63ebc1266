// The clipboard against other X clients on a private X server: owners that
// answer (at once or in parts), that never answer, and that go away in the
// middle of a transfer; and what other clients get from this program's copy.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../gui/PrivateHome.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/qt/PrimarySelection.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/X11Selection.h"

using namespace dbcs;
using Clock = std::chrono::steady_clock;

namespace {

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return atom;
}

// Another X client holding the clipboard, served from a thread of its own.
class FakeOwner {
 public:
  enum class Mode {
    Answers,          // offers UTF8_STRING; large texts in parts
    NeverAnswers,     // takes the clipboard and ignores every request
    DiesMidTransfer,  // starts a transfer in parts, then disconnects
    Trickles,         // sends the transfer in small parts, slowly, without end
  };

  FakeOwner(Mode mode, QByteArray utf8 = {}) : mode_(mode), text_(std::move(utf8)) {
    conn_ = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    clipboard_ = Intern(conn_, "CLIPBOARD");
    targets_ = Intern(conn_, "TARGETS");
    utf8_ = Intern(conn_, "UTF8_STRING");
    incr_ = Intern(conn_, "INCR");
    xcb_set_selection_owner(conn_, window_, clipboard_, XCB_CURRENT_TIME);
    auto* owner = xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, clipboard_), nullptr);
    owns_ = owner && owner->owner == window_;
    std::free(owner);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeOwner() {
    stop_ = true;
    thread_.join();
    if (conn_) xcb_disconnect(conn_);
  }
  bool Owns() const { return owns_; }

 private:
  static constexpr qsizetype kPart = 64 * 1024;

  void Notify(const xcb_selection_request_event_t& r, xcb_atom_t property) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    xcb_send_event(conn_, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(conn_);
  }

  void Serve() {
    const int fd = xcb_get_file_descriptor(conn_);
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 20);
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        const bool quit = Handle(e);
        std::free(e);
        if (quit) {
          xcb_disconnect(conn_);
          conn_ = nullptr;
          return;
        }
      }
    }
  }

  // True when the owner is to go away now.
  bool Handle(xcb_generic_event_t* e) {
    const int type = e->response_type & 0x7F;
    if (type == XCB_PROPERTY_NOTIFY) {
      auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
      if (n->window != partsTo_ || n->atom != partsProperty_ || n->state != XCB_PROPERTY_DELETE) return false;
      if (mode_ == Mode::Trickles) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const QByteArray part = text_.mid(sent_, mode_ == Mode::Trickles ? 4096 : kPart);
      sent_ += part.size();
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, partsTo_, partsProperty_, utf8_, 8,
                          static_cast<uint32_t>(part.size()), part.constData());
      xcb_flush(conn_);
      if (part.isEmpty()) partsTo_ = XCB_NONE;
      return false;
    }
    if (type != XCB_SELECTION_REQUEST || mode_ == Mode::NeverAnswers) return false;
    const auto& r = *reinterpret_cast<xcb_selection_request_event_t*>(e);
    if (r.target == targets_) {
      const xcb_atom_t offered[] = {targets_, utf8_};
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, XCB_ATOM_ATOM, 32, 2, offered);
      Notify(r, r.property);
      return false;
    }
    if (r.target != utf8_) {
      Notify(r, XCB_NONE);
      return false;
    }
    if (text_.size() <= kPart && mode_ == Mode::Answers) {
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, utf8_, 8,
                          static_cast<uint32_t>(text_.size()), text_.constData());
      Notify(r, r.property);
      return false;
    }
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_, r.requestor, XCB_CW_EVENT_MASK, &events);
    const uint32_t size = static_cast<uint32_t>(text_.size());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, incr_, 32, 1, &size);
    partsTo_ = r.requestor;
    partsProperty_ = r.property;
    sent_ = 0;
    Notify(r, r.property);
    return mode_ == Mode::DiesMidTransfer;
  }

  Mode mode_;
  QByteArray text_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = 0, targets_ = 0, utf8_ = 0, incr_ = 0;
  bool owns_ = false;
  xcb_window_t partsTo_ = XCB_NONE;
  xcb_atom_t partsProperty_ = XCB_NONE;
  qsizetype sent_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string Repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCodePage(932); }
  void TearDown() override { SetCodePage(1252); }
  QtClipboard clipboard;
};

TEST_F(X11ClipboardTest, OwnersThatStallOrDieReportTheClipboardErrorAfterTheBudgetOrOnceGone) {
  struct Case {
    const char* name;
    FakeOwner::Mode mode;
  } cases[] = {
      {"never answers", FakeOwner::Mode::NeverAnswers},
      {"dies in the middle of a transfer", FakeOwner::Mode::DiesMidTransfer},
      {"sends a few bytes now and then", FakeOwner::Mode::Trickles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOwner owner(c.mode, QByteArray(200 * 1024, 'x'));
    ASSERT_TRUE(owner.Owns());
    const auto start = Clock::now();
    EXPECT_THROW(clipboard.AsText(), EClipboardException);
    const auto waited = Clock::now() - start;
    // A slow owner gets the whole budget: a busy machine can only add to the
    // wait, never fail this. A hang is left to the test's own time limit.
    if (c.mode != FakeOwner::Mode::DiesMidTransfer) {
      EXPECT_GE(waited, QtClipboard::kAnswerBudget);
    }
  }
}

TEST_F(X11ClipboardTest, TextOfAnotherClientWithEitherLineEndArrivesAsCodePageBytes) {
  struct Case {
    QByteArray utf8;
    std::string bytes;
  } cases[] = {
      {"one\ntwo\n", "one\ntwo\n"},
      {"one\r\ntwo", "one\r\ntwo"},
      {"日本語", "\x93\xfa\x96\x7b\x8c\xea"},
      {QByteArray(300 * 1024, 'a') + "あ", std::string(300 * 1024, 'a') + "\x82\xa0"},  // in parts
      {QByteArray(40 << 20, 'b'), std::string(40 << 20, 'b')},  // many parts, longer than the budget
      // Parts that split characters: each part converted as it arrives.
      {QByteArray("あ").repeated(100'000), Repeated("\x82\xa0", 100'000)},
      {QByteArray(100 * 1024, 'c') + '\0' + QByteArray(100 * 1024, 'd'), std::string(100 * 1024, 'c')},
  };
  for (const Case& c : cases) {
    FakeOwner owner(FakeOwner::Mode::Answers, c.utf8);
    ASSERT_TRUE(owner.Owns());
    EXPECT_TRUE(clipboard.AsText() == c.bytes) << c.utf8.left(40).toStdString();
  }
}

// A paste in parts goes through the window's paste runner, which is told how
// far it has come after each part; the characters the code page cannot hold
// are counted across the parts.
TEST_F(X11ClipboardTest, APasteInPartsRunsThroughTheRunnerWithItsProgress) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
  int runs = 0;
  QtClipboard::SetPasteRunner([&](const std::function<void(const TReadProgress&)>& read) {
    ++runs;
    read([&](unsigned long long done, unsigned long long total) { told.emplace_back(done, total); });
  });
  const QByteArray text = QByteArray("é?あ").repeated(40'000);  // 6 bytes each, in 64 KiB parts
  FakeOwner owner(FakeOwner::Mode::Answers, text);
  ASSERT_TRUE(owner.Owns());
  EXPECT_TRUE(clipboard.AsText() == Repeated("??\x82\xa0", 40'000));
  QtClipboard::SetPasteRunner({});
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(QtClipboard::LastPaste().Replaced, 40'000);
  ASSERT_GE(told.size(), 3u);
  for (size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].second, static_cast<std::uint64_t>(text.size())) << i;
    if (i > 0) {
      EXPECT_GT(told[i].first, told[i - 1].first) << i;
    }
  }
  EXPECT_EQ(told.back().first, static_cast<std::uint64_t>(text.size()));

  // An owner that dies in the middle fails through the runner as without it.
  QtClipboard::SetPasteRunner([&](const std::function<void(const TReadProgress&)>& read) { read({}); });
  FakeOwner dying(FakeOwner::Mode::DiesMidTransfer, text);
  ASSERT_TRUE(dying.Owns());
  EXPECT_THROW(clipboard.AsText(), EClipboardException);
  QtClipboard::SetPasteRunner({});
}

// The primary selection as another client reads it, while this program runs
// its events to answer.
auto ReadPrimary() {
  auto answer = std::async(std::launch::async, [] {
    return ReadClipboardSelection({"UTF8_STRING"}, std::chrono::seconds(10), "PRIMARY");
  });
  while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(10);
  return answer.get();
}

// A selection too large to read when a client asks (no memory for it): the
// client gets nothing, the program goes on, and a later ask is answered.
TEST_F(X11ClipboardTest, APrimarySelectionThatCannotBeReadAnswersNothingAndGoesOn) {
  bool fail = true;
  TPrimarySelection primary([&]() -> std::string {
    if (fail) throw EOutOfMemory("選択範囲を読む");
    return "abc";
  });
  primary.Changed(true);
  const auto none = ReadPrimary();
  EXPECT_TRUE(!none.has_value() || none->Bytes.isEmpty());
  fail = false;
  const auto data = ReadPrimary();
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->Bytes, QByteArray("abc"));
}

// The primary selection: taken when something is selected, read only when
// another client asks (as the selection is then), given up when nothing is.
TEST_F(X11ClipboardTest, ThePrimarySelectionIsReadOnlyWhenAskedAndGivenUpWithTheSelection) {
  std::string selected = "\x93\xfa\x96\x7b\r\nx";
  int reads = 0;
  TPrimarySelection primary([&] {
    ++reads;
    return selected;
  });
  primary.Changed(true);
  primary.Changed(true);  // extended: nothing to do
  EXPECT_TRUE(primary.Offered());
  EXPECT_EQ(reads, 0);
  auto data = ReadPrimary();
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->Bytes, QByteArray("日本\nx"));
  selected = "abc";  // the selection as it is when asked
  data = ReadPrimary();
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->Bytes, QByteArray("abc"));

  primary.Changed(false);
  EXPECT_FALSE(primary.Offered());
  EXPECT_FALSE(ReadPrimary().has_value());

  // Another client takes it: no longer offered. (Taking it back needs a
  // user's event later than the other client's, as the end-to-end test has.)
  primary.Changed(true);
  ASSERT_TRUE(primary.Offered());
  {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    xcb_set_selection_owner(c, w, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // done
    xcb_disconnect(c);
  }
  for (int i = 0; i < 500 && primary.Offered(); ++i) QTest::qWait(10);
  EXPECT_FALSE(primary.Offered());
}

// Another client reads this program's copy: text with LF, the exact bytes with CR LF.
TEST_F(X11ClipboardTest, OtherClientsGetLfTextAndTheExactBytes) {
  const std::string bytes = "\x93\xfa\x96\x7b\r\nx\x85\x40\r\n";
  clipboard.SetAsText(bytes);
  auto read = [](QByteArray target) {
    return std::async(std::launch::async, [target] {
      return ReadClipboardSelection({target}, std::chrono::seconds(10));
    });
  };
  for (auto [target, expected] : {std::pair<QByteArray, QByteArray>{"UTF8_STRING", "日本\nx\xef\xbf\xbd\n"},
                                  {QtClipboard::BytesMimeType().toLatin1(), QByteArray::fromStdString(bytes)}}) {
    auto answer = read(target);
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(10);
    const auto data = answer.get();
    ASSERT_TRUE(data.has_value()) << target.toStdString();
    EXPECT_EQ(data->Bytes, expected) << target.toStdString();
  }
  EXPECT_EQ(clipboard.AsText(), bytes);  // our own copy, read in the program
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  dbcs::testing::PrivateHome home;
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
