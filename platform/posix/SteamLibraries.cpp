/*
 * Pulls Steam library paths out of a KeyValues text. A tokenizer splits the text into strings and
 * braces, skipping blanks and "//" comments. The parser keeps a lower-case stack of the block
 * names it is inside and pairs each key string with the string that follows it. It stops at the
 * first structural damage and returns what it has collected up to that point.
 */
#include "platform/posix/SteamLibraries.h"

#include <optional>

#include "common/StrUtil.h"

namespace kfs::platform::steam {
namespace {

// Tokens of a KeyValues text: quoted or bare strings, "{" and "}".
class Tokenizer {
 public:
  // Holds only a view, so the text must outlive the tokenizer.
  explicit Tokenizer(std::string_view text) : text_(text) {}

  struct Token {
    bool IsString = false;
    std::string Text;  // "{" or "}" when not a string
  };

  // Gives nothing at the end of the text or for an unterminated quoted string, and either one ends
  // parsing.
  std::optional<Token> Next() {
    SkipBlanksAndComments();
    if (pos_ >= text_.size()) return std::nullopt;
    const char c = text_[pos_];
    if (c == '{' || c == '}') {
      ++pos_;
      return Token{false, std::string(1, c)};
    }
    if (c == '"') return Quoted();
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != '{' &&
           text_[pos_] != '}' && text_[pos_] != '"')
      ++pos_;
    return Token{true, std::string(text_.substr(start, pos_ - start))};
  }

 private:
  // Every byte up to and including space counts as blank, control characters too.
  static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

  void SkipBlanksAndComments() {
    for (;;) {
      while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
      // A "//" comment runs to the end of the line, then the loop skips blanks again.
      if (text_.substr(pos_, 2) != "//") return;
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }
  }

  std::optional<Token> Quoted() {
    std::string text;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return Token{true, text};
      }
      // \n and \t become control characters, and any other escaped character is kept literally, so
      // \" gives ". A backslash as the last byte is kept as it is.
      if (c == '\\' && pos_ + 1 < text_.size()) {
        c = text_[++pos_];
        if (c == 'n') c = '\n';
        if (c == 't') c = '\t';
      }
      text += c;
    }
    return std::nullopt;  // unterminated
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Only ASCII digits count, and an empty string is not a number.
bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::vector<std::string> LibraryFolderPaths(std::string_view vdfText) {
  std::vector<std::string> paths;
  Tokenizer tokens(vdfText);
  // Path of keys from the root to the current block, lower case.
  std::vector<std::string> blocks;
  // Holds a string that is still waiting for its value; the next string is that value.
  std::optional<std::string> key;
  while (const std::optional<Tokenizer::Token> token = tokens.Next()) {
    if (!token->IsString) {
      if (token->Text == "{") {
        // A "{" with no pending key means damage, so the paths read so far are returned.
        if (!key) return paths;  // a block without a name
        blocks.push_back(ToLowerAscii(*key));
        key.reset();
      } else {
        // A "}" with no open block, or with a key still waiting for its value, is damage too.
        if (blocks.empty() || key) return paths;
        blocks.pop_back();
      }
      continue;
    }
    if (!key) {
      key = token->Text;
      continue;
    }
    // inList matches the older "1" "/mnt/games" form; inEntry matches "path" inside a numbered
    // block, as in "libraryfolders" { "1" { "path" "/mnt/x" } }.
    const bool inList = blocks.size() == 1 && blocks[0] == "libraryfolders";
    const bool inEntry = blocks.size() == 2 && blocks[0] == "libraryfolders" && IsNumber(blocks[1]);
    if ((inList && IsNumber(*key)) || (inEntry && EqualsNoCase(*key, "path")))
      paths.push_back(token->Text);
    // After a value, the next string is a key again.
    key.reset();
  }
  return paths;
}

}  // namespace kfs::platform::steam
