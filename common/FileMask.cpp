/*
 * Compiles a mask once into a token list and then matches names against that list. Letters are
 * folded to lower case both when the mask is compiled and when a name is read, so case never
 * matters. Matching walks the name and the tokens together and keeps only the position of the
 * latest star to fall back to.
 */
#include "common/FileMask.h"

#include "common/Error.h"
#include "common/StrUtil.h"

namespace kfs {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

FileMask::FileMask(std::string_view mask) {
  for (size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    if (c == '*') {
      // A run of stars becomes one token. "**" matches the same names as "*", and fewer star
      // tokens leave fewer fallback positions.
      if (tokens_.empty() || tokens_.back().kind != Token::kStar) tokens_.emplace_back(Token::kStar);
    } else if (c == '?') {
      tokens_.emplace_back(Token::kAny);
    } else if (c == '[') {
      Token set(Token::kSet);
      size_t j = i + 1;
      if (j < mask.size() && mask[j] == '!') {
        set.negated = true;
        ++j;
      }
      for (; j < mask.size() && mask[j] != ']'; ++j) {
        const char low = Fold(mask[j]);
        // A '-' makes a range only when a character other than ']' follows it. "[a-]" therefore
        // holds the single characters 'a' and '-'.
        if (j + 2 < mask.size() && mask[j + 1] == '-' && mask[j + 2] != ']') {
          set.ranges.push_back({low, Fold(mask[j + 2])});
          j += 2;
        } else {
          set.ranges.push_back({low, low});
        }
      }
      // The scan ran off the end without finding ']'. The reported position is the 1-based place
      // of the '['.
      if (j >= mask.size())
        throw KfsError(Format("'%.*s' is an invalid mask at (%d)", static_cast<int>(mask.size()),
                              mask.data(), static_cast<int>(i + 1)));
      tokens_.push_back(set);
      // This moves i to the ']' so that the outer loop's ++i steps past it.
      i = j;
    } else {
      Token literal(Token::kLiteral);
      literal.literal = Fold(c);
      tokens_.push_back(literal);
    }
  }
}

bool FileMask::TokenMatches(const Token& token, char c) const {
  const char folded = Fold(c);
  switch (token.kind) {
    case Token::kLiteral: return token.literal == folded;
    case Token::kAny: return true;
    case Token::kSet: {
      bool inSet = false;
      // Range bounds were folded when the mask was compiled, so "[A-F]" is stored as 'a'..'f' and
      // also matches 'C'.
      for (const auto& [low, high] : token.ranges) inSet = inSet || (folded >= low && folded <= high);
      return inSet != token.negated;
    }
    // Stars are handled in Matches and never reach this function.
    case Token::kStar: return false;
  }
  return false;
}

// Greedy matching with one backtrack point per star: linear in practice and
// never exponential.
bool FileMask::Matches(std::string_view name) const {
  size_t t = 0, n = 0;
  size_t starToken = SIZE_MAX, starName = 0;
  while (n < name.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::kStar) {
      // The star first matches nothing; the name position is recorded for a later retry.
      starToken = t++;
      starName = n;
    } else if (t < tokens_.size() && TokenMatches(tokens_[t], name[n])) {
      ++t;
      ++n;
    } else if (starToken != SIZE_MAX) {
      // On a mismatch, the latest star takes one more character and the tokens after it are tried
      // again. For "a*c" against "abc", 'c' fails on 'b', the star takes 'b', and 'c' then
      // matches.
      t = starToken + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::kStar) ++t;
  return t == tokens_.size();
}

// The mask is compiled again on every call.
bool MatchesMask(std::string_view name, std::string_view mask) { return FileMask(mask).Matches(name); }

}  // namespace kfs
