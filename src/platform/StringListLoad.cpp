// The line store's loader: a text or a file split into packed blocks as it
// arrives, long lines into trees.
#include <array>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/FileReader.h"
#include "platform/MemoryBudget.h"
#include "platform/SizeTuning.h"
#include "platform/StringListBlock.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbcs {

// Splits text into packed blocks as it arrives, finding each line's terminal
// (see Block) 64 bytes at a time. Whatever it throws leaves the list alone:
// the blocks are its own until Commit.
class TStringList::Indexer : public TextSink {
 public:
  void Take(const std::shared_ptr<ByteChunk>& chunk, size_t size, bool last) override {
    if (!chunk_) chunk_ = chunk;
    const char* d = chunk->Data();
    // Bytes before `ready` are known to be terminals or not: a CR needs the
    // byte after it.
    const size_t ready = last ? size : size - (size > 0);
    while (pos_ + 64 <= ready) {
      Lines(d, size, Terminals64(d + pos_, pos_ + 64 < size && d[pos_ + 64] == '\n'));
      pos_ += 64;
    }
    for (; pos_ < ready; ++pos_) {
      const char c = d[pos_];
      if (c == '\n' || (c == '\r' && !(pos_ + 1 < size && d[pos_ + 1] == '\n'))) Line(d, pos_, size);
    }
    // A line still open must fit the limit as it grows.
    if (ready > lineStart_ && ready - lineStart_ - 1 > static_cast<size_t>(LineLimits().MaxLineBytes))
      RequireLineLength(static_cast<long long>(ready - lineStart_ - 1));
    if (!last) return;
    if (lineStart_ < size) Line(d, size, size);  // the last line has no break
    Close();
  }
  size_t MemoryUsed() const override { return memory_; }

  // Readies the blocks for Commit: the one allocation left.
  void Finish() { seq_.Insert(0, std::move(blocks_)); }
  // Makes the blocks the lines of list; cannot fail.
  void Commit(TStringList& list) noexcept {
    list.blocks_ = std::move(seq_);
    list.count_ = static_cast<int>(lines_);
  }

 private:
  // The lines ending at the terminals marked in mask, bit i for byte pos_ + i.
  // Most lines take the few steps of the loop; the rest, Line.
  void Lines(const char* d, size_t size, uint64_t mask) {
    if (!mask) return;
    uint32_t* term = term_.data();
    int count = count_;
    const int n = BitCount(mask);
    if (count > 0 && count + n <= cap_ && pos_ + 63 - base_ <= fastSpan_ && pos_ + 64 - lineStart_ < treeBytes_) {
      // No line here can close the block or pass a limit.
      const auto rel = static_cast<uint32_t>(pos_ - base_);
      if (n == 64) {
        for (uint32_t i = 0; i < 64; ++i) term[count + static_cast<int>(i)] = rel + i;
        count += 64;
      } else {
        count = Decode(mask, n, rel, term, count);
      }
      count_ = count;
      lineStart_ = base_ + term[count - 1] + 1;
      return;
    }
    for (; mask; mask &= mask - 1) {
      const size_t t = pos_ + static_cast<size_t>(__builtin_ctzll(mask));
      if (count == cap_ || t - base_ > fastSpan_ || t - lineStart_ >= treeBytes_) {
        count_ = count;
        Line(d, t, size);
        count = count_;
        continue;
      }
      term[count++] = static_cast<uint32_t>(t - base_);
      lineStart_ = t + 1;
    }
    count_ = count;
  }
  // Writes rel plus the offset of each of the n bits set in mask to term from
  // index count on, in order; may write up to 7 entries past them. Returns the
  // new count.
  static int Decode(uint64_t mask, int n, uint32_t rel, uint32_t* term, int count) {
#if defined(__SSE2__)
    if (n >= 12) {
      // Eight bits at a time: the offsets of a byte's set bits from a table.
      // Entry v: the offsets of v's set bits, then (last byte) how many there are.
      static const std::array<std::array<uint8_t, 9>, 256> kBits = [] {
        std::array<std::array<uint8_t, 9>, 256> t{};
        for (int v = 0; v < 256; ++v) {
          int k = 0;
          for (int b = 0; b < 8; ++b)
            if (v >> b & 1) t[static_cast<size_t>(v)][static_cast<size_t>(k++)] = static_cast<uint8_t>(b);
          t[static_cast<size_t>(v)][8] = static_cast<uint8_t>(k);
        }
        return t;
      }();
      const __m128i zero = _mm_setzero_si128();
      for (int byte = 0; byte < 8; ++byte) {
        const auto v = static_cast<uint8_t>(mask >> (8 * byte));
        if (!v) continue;
        const __m128i bits = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBits[v].data()));
        const __m128i words = _mm_unpacklo_epi8(bits, zero);
        const __m128i at = _mm_set1_epi32(static_cast<int>(rel + 8 * static_cast<uint32_t>(byte)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(term + count), _mm_add_epi32(_mm_unpacklo_epi16(words, zero), at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(term + count + 4), _mm_add_epi32(_mm_unpackhi_epi16(words, zero), at));
        count += kBits[v][8];
      }
      return count;
    }
#endif
    (void)n;
    for (; mask; mask &= mask - 1) term[count++] = rel + static_cast<uint32_t>(__builtin_ctzll(mask));
    return count;
  }
  // The line from lineStart_ ends at terminal t.
  void Line(const char* d, size_t t, size_t size) {
    if (t - lineStart_ > static_cast<size_t>(LineLimits().MaxLineBytes))
      RequireLineLength(static_cast<long long>(ContentEnd(d, lineStart_, t, size) - lineStart_));
    if (t - lineStart_ >= treeBytes_) {
      const size_t end = ContentEnd(d, lineStart_, t, size);
      if (end - lineStart_ >= treeBytes_) return TreeLine(end, t);
    }
    if (count_ == cap_) {
      // A block of very short lines may go on.
      if (cap_ == kMaxLines && t - base_ <= kDenseBytes)
        cap_ = kMaxDenseLines;
      else
        Close();
    } else if (count_ > 0 && t - base_ > (cap_ == kMaxLines ? packedBytes_ : kDenseBytes)) {
      Close();
    }
    if (count_ == 0) base_ = lineStart_;
    term_[static_cast<size_t>(count_++)] = static_cast<uint32_t>(t - base_);
    lineStart_ = t + 1;
    fastSpan_ = std::min<uint64_t>(cap_ == kMaxLines ? packedBytes_ : kDenseBytes,
                                   static_cast<uint64_t>(LineLimits().MaxLineBytes));
  }
  // The long line from lineStart_ to end (its terminal t): a block of its own,
  // a tree of pieces of the text, summarised now so no key reads it whole.
  void TreeLine(size_t end, size_t t) {
    Close();
    RequireLineCount(lines_ + 1);
    auto b = std::make_unique<Block>();
    b->tree = TRope::View(chunk_, lineStart_, end - lineStart_);
    memory_ += b->MemoryUsed();
    const size_t before = blocks_.capacity();
    blocks_.push_back(Slot{1, std::move(b)});
    memory_ += (blocks_.capacity() - before) * sizeof(Slot);
    CheckMemory();
    ++lines_;
    lineStart_ = t + 1;
    base_ = lineStart_;  // the next block starts here
  }
  void CheckMemory() {
    if (memory_ - checked_ > (size_t{64} << 20)) {
      RequireMemory(memory_ - checked_, "行の索引");
      checked_ = memory_;
    }
  }
  void Close() {
    if (count_ == 0) return;
    RequireLineCount(lines_ + count_);
    const size_t before = blocks_.capacity();
    auto b = std::make_unique<Block>();
    b->base = base_;
    b->Pack(term_.data(), count_);
    b->chunk = chunk_;
    memory_ += b->MemoryUsed() + 16 * 2;  // with the allocator's own share
    blocks_.push_back(Slot{count_, std::move(b)});
    memory_ += (blocks_.capacity() - before) * sizeof(Slot);
    CheckMemory();
    lines_ += count_;
    count_ = 0;
    cap_ = kMaxLines;
  }

  std::shared_ptr<const ByteChunk> chunk_;
  std::vector<Slot> blocks_;
  TBlockSequence<Slot> seq_;
  // The open block's terminals from base_, with room for Decode's overrun.
  std::array<uint32_t, kMaxDenseLines + 8> term_{};
  int count_ = 0;                                // lines in the open block
  int cap_ = kMaxLines;                          // lines it may hold
  uint64_t base_ = 0;
  uint64_t fastSpan_ = 0;  // a line ending within this of base_ needs no checks
  const uint64_t packedBytes_ = SizeTuning().PackedBlockBytes;
  const size_t treeBytes_ = std::max<size_t>(SizeTuning().TreeLineBytes, 1);
  size_t pos_ = 0;         // next byte to classify
  size_t lineStart_ = 0;   // start of the open line
  long long lines_ = 0;    // lines in closed blocks
  size_t memory_ = 0;      // held by the blocks
  size_t checked_ = 0;     // of which found to fit
};

void TStringList::SetText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty()) {
    Clear();
    return;
  }
  auto chunk = ChunkFromText(text);
  Indexer indexer;
  indexer.Take(chunk, chunk->Size(), true);
  indexer.Finish();
  indexer.Commit(*this);
}

void TStringList::LoadFromFile(const std::string& fileName, TFileEnd* end, const TReadProgress& progress) {
  Indexer indexer;
  ReadWholeFile(fileName, &indexer, end, progress);
  indexer.Finish();
  indexer.Commit(*this);
}


}  // namespace dbcs
