// Every line of two and three bytes: the byte classification, the character
// steps and every caret command agree with reading the line from its start, and
// no caret step lands on a trail byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace dbcs::testing {
namespace {

class Exhaustive : public ::testing::TestWithParam<int> {
 protected:
  CodePageScope codePage{GetParam()};
};

bool LineByte(int b) { return b != 0 && b != '\r' && b != '\n'; }

// Every byte value, CR, LF and zero included: ByteType against the scan.
TEST_P(Exhaustive, ByteTypeMatchesForwardScanForAllThreeByteStrings) {
  std::string s(3, '\0');
  long long mismatches = 0;
  for (int a = 0; a < 256; ++a) {
    s[0] = static_cast<char>(a);
    for (int b = 0; b < 256; ++b) {
      s[1] = static_cast<char>(b);
      for (int c = 0; c < 256; ++c) {
        s[2] = static_cast<char>(c);
        TMbcsByteType want[3], want2[2];
        ScanTypesInto(s, want);
        ScanTypesInto(std::string_view(s).substr(0, 2), want2);
        for (int i = 1; i <= 3; ++i) {
          if (ByteType(s, i) != want[i - 1] && ++mismatches <= 5)
            ADD_FAILURE() << "bytes " << a << ' ' << b << ' ' << c << " index " << i;
        }
        // Shorter strings are the prefixes; past the end is a single byte.
        if (ByteType(std::string_view(s).substr(0, 2), 2) != want2[1] ||
            ByteType(s, 4) != mbSingleByte || ByteType(s, 0) != mbSingleByte)
          if (++mismatches <= 5) ADD_FAILURE() << "prefix of " << a << ' ' << b << ' ' << c;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The sanitizer build runs about ten times slower: there the first byte takes
// every eighth value and the edges of the lead ranges instead of all values.
#ifdef DBCSEDIT_SANITIZED_BUILD
constexpr int kFirstByteStride = 8;
#else
constexpr int kFirstByteStride = 1;
#endif

// All lines of three line bytes, one document per first byte: PrevCharPos and
// NextCharPos from every column. A longer line follows each, so the store
// keeps an index of where lines start instead of finding each of these very
// short lines by reading its neighbours (the steps are the same either way).
TEST_P(Exhaustive, CharStepsMatchForwardScanForAllThreeByteLines) {
  Engine e;
  std::vector<int> bytes, firsts;
  for (int b = 0; b < 256; ++b) {
    if (!LineByte(b)) continue;
    bytes.push_back(b);
    const bool edge = b == 0x80 || b == 0x81 || b == 0x9F || b == 0xA0 || b == 0xDF || b == 0xE0 ||
                      b == 0xFC || b == 0xFD || b == 0xFE || b == 0xFF;
    if (b % kFirstByteStride == 0 || edge) firsts.push_back(b);
  }
  long long mismatches = 0;
  std::string doc;
  for (int a : firsts) {
    doc.clear();
    for (int b : bytes)
      for (int c : bytes) {
        doc += static_cast<char>(a);
        doc += static_cast<char>(b);
        doc += static_cast<char>(c);
        doc += "\na longer line between the lines under test: the store indexes where each starts\n";
      }
    e.LoadBytes(doc);
    ASSERT_EQ(e.ed.LineCount(), static_cast<int>(2 * bytes.size() * bytes.size()));
    for (int row = 0; row < e.ed.LineCount(); row += 2) {
      std::string_view line = e.ed.Line(row);
      TMbcsByteType t[3];  // every line here is three bytes
      ScanTypesInto(line, t);
      e.ed.FCaretRow = row;
      for (int col = 1; col <= 4; ++col) {
        e.ed.FCaretCol = col;
        int wantPrev = col - 1;
        if (wantPrev > 0 && t[static_cast<size_t>(wantPrev - 1)] == mbTrailByte) --wantPrev;
        bool ok = e.ed.PrevCharPos() == wantPrev;
        if (col <= 3) {
          int wantNext = col + 1;
          if (wantNext <= 3 && t[static_cast<size_t>(wantNext - 1)] == mbTrailByte) ++wantNext;
          ok = ok && e.ed.NextCharPos() == wantNext;
        }
        if (!ok && ++mismatches <= 5)
          ADD_FAILURE() << "line " << static_cast<int>(static_cast<unsigned char>(line[0])) << ' '
                        << static_cast<int>(static_cast<unsigned char>(line[1])) << ' '
                        << static_cast<int>(static_cast<unsigned char>(line[2])) << " col " << col;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Caret columns of the line that are character boundaries, from the scan.
std::vector<int> Boundaries(std::string_view line) {
  std::vector<TMbcsByteType> t = ScanTypes(line);
  std::vector<int> out;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] != mbTrailByte) out.push_back(static_cast<int>(i) + 1);
  out.push_back(static_cast<int>(line.size()) + 1);
  return out;
}

// The test document for the caret commands: every line of one and two line
// bytes, then every line of three and four bytes over one byte of each kind
// (ASCII, TAB, space, the lead ranges' edges, bytes that are only trails).
std::string CaretDocument() {
  std::string doc;
  for (int a = 0; a < 256; ++a) {
    if (!LineByte(a)) continue;
    doc += static_cast<char>(a);
    doc += '\n';
    for (int b = 0; b < 256; ++b) {
      if (!LineByte(b)) continue;
      doc += static_cast<char>(a);
      doc += static_cast<char>(b);
      doc += '\n';
    }
  }
  const std::string kinds("a\t \x40\x7F\x80\x81\x82\x9F\xA0\xDF\xE0\xFC\xFD\xFE\xFF");
  for (char a : kinds)
    for (char b : kinds)
      for (char c : kinds) {
        doc += {a, b, c, '\n'};
        for (char d : kinds) doc += {a, b, c, d, '\n'};
      }
  return doc;
}

// Left and Right walk exactly the boundaries, every display column maps to a
// boundary that does not lie right of it, and a boundary's own display column
// maps back to it.
TEST_P(Exhaustive, CaretCommandsStayOnBoundaries) {
  Engine e;
  e.LoadBytes(CaretDocument());
  long long mismatches = 0;
  auto fail = [&](std::string_view line, const char* what, int detail) {
    if (++mismatches > 5) return;
    std::string hex;
    for (unsigned char ch : line) hex += std::to_string(ch) + ' ';
    ADD_FAILURE() << "line " << hex << what << ' ' << detail;
  };
  for (int row = 0; row < e.ed.LineCount(); ++row) {
    std::string_view line = e.ed.Line(row);
    const std::vector<int> stops = Boundaries(line);
    const int end = static_cast<int>(line.size()) + 1;
    e.ed.FCaretRow = row;

    e.ed.FCaretCol = 1;
    for (size_t k = 1; k < stops.size(); ++k) {
      e.ed.MoveRight({});
      if (e.ed.FCaretRow != row || e.ed.FCaretCol != stops[k]) fail(line, "right to", stops[k]);
      e.ed.FCaretRow = row;
      e.ed.FCaretCol = stops[k];
    }
    for (size_t k = stops.size() - 1; k > 0; --k) {
      e.ed.MoveLeft({});
      if (e.ed.FCaretRow != row || e.ed.FCaretCol != stops[k - 1]) fail(line, "left to", stops[k - 1]);
      e.ed.FCaretRow = row;
      e.ed.FCaretCol = stops[k - 1];
    }

    const int cells = static_cast<int>(ExpandTabs(line).size());
    for (int d = 1; d <= cells + 6; ++d) {
      e.ed.FDisplayCol = d;
      e.ed.ApplyDisplayCol();
      const int c = e.ed.FCaretCol.Value();
      bool onStop = std::find(stops.begin(), stops.end(), c) != stops.end();
      if (!onStop || c < 1 || c > end) fail(line, "display column lands off a boundary", d);
      if (ExpandTabs(line.substr(0, static_cast<size_t>(c - 1))).size() + 1 > static_cast<size_t>(d))
        fail(line, "display column lands right of itself", d);
      if (e.ed.FDisplayCol != d) fail(line, "ApplyDisplayCol changed the display column", d);
    }
    for (int c : stops) {
      e.ed.FCaretCol = c;
      e.ed.UpdateDisplayCol();
      e.ed.ApplyDisplayCol();
      if (e.ed.FCaretCol != c) fail(line, "display column round trip from", c);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(CodePages, Exhaustive, ::testing::Values(932, 936, 1252),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "Cp" + std::to_string(i.param);
                         });

}  // namespace
}  // namespace dbcs::testing
