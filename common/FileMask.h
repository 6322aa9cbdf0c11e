// File masks as scripts and the configuration write them: "*" (any run of
// characters, "/" included), "?" (any one character) and bracketed sets such
// as "[abc]", "[a-f]" or "[!a-f]"; the whole name must match, letter case
// ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kfs {

class FileMask {
 public:
  // Raises KfsError "'<mask>' is an invalid mask at (<position>)" for a set
  // that is never closed.
  explicit FileMask(std::string_view mask);
  bool Matches(std::string_view name) const;

 private:
  struct Token {
    enum Kind { kLiteral, kAny, kStar, kSet };
    explicit Token(Kind k) : kind(k) {}
    Kind kind;
    char literal = 0;
    bool negated = false;
    std::vector<std::pair<char, char>> ranges;
  };
  bool TokenMatches(const Token& token, char c) const;

  std::vector<Token> tokens_;
};

// One-off match; raises like the FileMask constructor.
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace kfs
