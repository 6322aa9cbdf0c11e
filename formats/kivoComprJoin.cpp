#include "formats/kivoComprJoin.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "formats/kivoComprCommand.h"
#include "formats/kivoComprContexts.h"
#include "formats/kivoComprEncode.h"
#include "formats/kivoComprFormat.h"
#include "formats/kivoComprMatch.h"

namespace kfs::compr {
namespace {

constexpr size_t kAnywhere = std::numeric_limits<size_t>::max();

struct MatchAt {
  size_t position;
  Match match;
  size_t End() const { return position + match.length; }
};

// A parse that the join reads match by match. Positions between matches are
// literals, up to Limit(), beyond which the parse knows nothing.
class ParseSource {
 public:
  virtual ~ParseSource() = default;
  // The next match, when it starts before upTo.
  virtual const MatchAt* Peek(size_t upTo) = 0;
  virtual void Pop() = 0;
  virtual size_t Limit() const = 0;
};

// Reads the matches back from a piece's commands.
class PieceReader final : public ParseSource {
 public:
  explicit PieceReader(const ParsedPiece& piece)
      : piece_(piece), position_(piece.start), offset_(0) {
    ReadNext();
  }

  const MatchAt* Peek(size_t upTo) override {
    return next_ && next_->position < upTo ? &*next_ : nullptr;
  }
  void Pop() override {
    position_ = next_->End();
    offset_ = nextEnd_;
    ReadNext();
  }
  size_t Limit() const override { return piece_.parsedTo; }

  // The commands from the reader's place (right after a match) to the
  // checkpoint, when that lies ahead; they move the reader there.
  template <class Take>
  void TakeToCheckpoint(Take&& take) {
    if (piece_.checkpointOffset <= offset_) return;
    take(piece_.commands.data() + offset_, piece_.checkpointOffset - offset_,
         piece_.checkpointPosition);
    position_ = piece_.checkpointPosition;
    offset_ = piece_.checkpointOffset;
    ReadNext();
  }

 private:
  // Decodes commands from offset_ up to the next match. The commands were
  // written by our own encoder, so they are well formed and hold no end.
  void ReadNext() {
    next_.reset();
    size_t at = offset_;
    size_t position = position_;
    while (at < piece_.commands.size()) {
      const Command command = ParseCommand(piece_.commands.data() + at);
      if (command.length == 0) {  // a literal run
        at += command.size + command.literals;
        position += command.literals;
        continue;
      }
      next_ = MatchAt{position + command.literals, {command.length, command.distance}};
      nextEnd_ = at + command.size + command.literals;
      return;
    }
  }

  const ParsedPiece& piece_;
  size_t position_;  // where the commands from offset_ begin
  size_t offset_;
  std::optional<MatchAt> next_;
  size_t nextEnd_ = 0;  // offset after next_ and its literals
};

// The greedy parse from a visited position, for where the pieces do not
// meet: it indexes the window before that position and parses on demand.
class Reparse final : public ParseSource {
 public:
  Reparse(MatchTables& tables, const uint8_t* in, size_t size, size_t from)
      : finder_(tables, in, size, from > kWindow ? from - kWindow : 0), cursor_(from) {
    finder_.IndexRange(from > kWindow ? from - kWindow : 0, from);
  }

  const MatchAt* Peek(size_t upTo) override {
    while (!next_ && cursor_ < upTo && cursor_ < finder_.Size()) {
      const Match match = GreedyStep(finder_, cursor_);
      if (match.length != 0)
        next_ = MatchAt{cursor_, match};
      else
        ++cursor_;
    }
    return next_ && next_->position < upTo ? &*next_ : nullptr;
  }
  void Pop() override {
    finder_.IndexRange(next_->position + 1, next_->End());
    cursor_ = next_->End();
    next_.reset();
  }
  size_t Limit() const override { return finder_.Size(); }

 private:
  MatchFinder finder_;
  size_t cursor_;  // positions before it are indexed and decided
  std::optional<MatchAt> next_;
};

class Joiner {
 public:
  Joiner(const uint8_t* in, size_t size, const std::vector<const ParsedPiece*>& pieces,
         uint8_t* out)
      : in_(in), size_(size), pieces_(pieces), encoder_(in, out, 0) {}

  size_t Run() {
    encoder_.WriteHeader(size_);
    if (pieces_.empty()) return Finish();
    size_t k = 0;
    Adopt(Reader(k++));
    while (t_ < size_) {
      if (k < pieces_.size() && t_ >= pieces_[k]->start) {
        switch (Meet(Reader(k))) {
          case Meeting::kMet:
            Adopt(Reader(k++));
            break;
          case Meeting::kPassed:
            ++k;
            break;
          case Meeting::kRanOut:
            StartReparse();
            break;
        }
        continue;
      }
      const size_t upTo = k < pieces_.size() ? pieces_[k]->start : size_;
      if (const MatchAt* match = current_->Peek(upTo)) {
        Emit(*match);
        continue;
      }
      t_ = std::min(upTo, current_->Limit());
      if (t_ < upTo) StartReparse();
    }
    return Finish();
  }

 private:
  enum class Meeting { kMet, kPassed, kRanOut };

  PieceReader& Reader(size_t k) {
    if (readers_.size() <= k) readers_.resize(k + 1);
    if (!readers_[k]) readers_[k] = std::make_unique<PieceReader>(*pieces_[k]);
    return *readers_[k];
  }

  // Follows the true parse from t_ until it visits a position that next's
  // parse visits too (kMet), passes next's limit (kPassed), or the current
  // parse runs out (kRanOut, at its limit).
  Meeting Meet(PieceReader& next) {
    for (;;) {
      if (t_ >= next.Limit()) return Meeting::kPassed;
      while (const MatchAt* behind = next.Peek(kAnywhere)) {
        if (behind->End() > t_) break;
        next.Pop();
      }
      const MatchAt* across = next.Peek(t_);  // a match of next's that covers t_
      if (!across) return Meeting::kMet;
      const size_t target = across->End();
      while (t_ < target) {
        if (const MatchAt* match = current_->Peek(target)) {
          Emit(*match);
          continue;
        }
        t_ = std::min(target, current_->Limit());
        if (t_ < target) return Meeting::kRanOut;
      }
    }
  }

  // Makes reader's parse the current one from t_, which it visits: its next
  // match is written here (the literals before it may differ from the
  // piece's), the commands from there to its checkpoint are copied.
  void Adopt(PieceReader& reader) {
    current_ = &reader;
    if (const MatchAt* match = reader.Peek(kAnywhere)) Emit(*match);
    reader.TakeToCheckpoint([this](const uint8_t* commands, size_t count, size_t end) {
      encoder_.Append(commands, count, end);
      t_ = end;
    });
  }

  void StartReparse() {
    if (!context_) context_.emplace();
    reparse_ = std::make_unique<Reparse>((*context_)->Tables(), in_, size_, t_);
    current_ = reparse_.get();
  }

  void Emit(const MatchAt& match) {
    encoder_.WriteMatch(match.position, match.match);
    t_ = match.End();
    current_->Pop();
  }

  size_t Finish() {
    encoder_.WriteEnd(size_);
    return encoder_.Written();
  }

  const uint8_t* in_;
  size_t size_;
  const std::vector<const ParsedPiece*>& pieces_;
  Encoder encoder_;
  size_t t_ = 0;  // the true parse visits t_; everything before it is written or pending
  ParseSource* current_ = nullptr;
  std::vector<std::unique_ptr<PieceReader>> readers_;
  std::optional<ContextLease> context_;
  std::unique_ptr<Reparse> reparse_;
};

}  // namespace

size_t JoinPieces(const uint8_t* in, size_t size, const std::vector<const ParsedPiece*>& pieces,
                  uint8_t* out) {
  return Joiner(in, size, pieces, out).Run();
}

}  // namespace kfs::compr
