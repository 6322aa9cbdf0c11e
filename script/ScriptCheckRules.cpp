/*
 * Applies the check's rules in two passes over the gathered lines. A survey first collects what
 * the script defines anywhere: variables, mount IDs with their first line, every line's trimmed
 * text, goto targets, and the first mountfs with its directory. Each line is then checked for
 * if/else/endif balance, duplicate labels, unknown commands, archive numbers, unset variables,
 * argument counts and its command's own rules. Files are only looked up, never changed.
 */
#include "script/ScriptCheckRules.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "common/StrUtil.h"
#include "common/kivoFStypes.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "script/CommandTable.h"
#include "script/Condition.h"
#include "script/KFSscnparser.h"

namespace kfs {
namespace {

using Kind = CheckFinding::Kind;

bool IsVariableCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// The "$name$" texts of a line, as scripts write variables.
std::vector<std::string> VariableNames(std::string_view text) {
  std::vector<std::string> names;
  size_t p = text.find('$');
  while (p != std::string_view::npos) {
    size_t q = p + 1;
    while (q < text.size() && IsVariableCharacter(text[q])) ++q;
    // A name needs one character or more, and its closing '$' is used up: "$x$y$" yields only
    // "$x$", while "$$a$" resumes at the second '$' and yields "$a$".
    if (q < text.size() && text[q] == '$' && q > p + 1) {
      names.emplace_back(text.substr(p, q - p + 1));
      ++q;
    }
    p = text.find('$', q);
  }
  return names;
}

// The words whose lines are checked as tasks; "-del" names its archive ID second, the others
// third.
bool IsTaskWord(std::string_view word) {
  return word == "-r" || word == "-a" || word == "-ar" || word == "-e" || word == "-del";
}

// Windows compares without case; other platforms compare exact bytes.
bool StartsWithPath(const std::string& path, const std::string& dir) {
#ifdef _WIN32
  return StartsWithNoCase(path, dir);
#else
  return path.starts_with(dir);
#endif
}

struct OpenBlock {
  size_t Line;
  bool HasElse;
};

class ScriptRules {
 public:
  ScriptRules(const std::vector<CheckedLine>& lines, const scnparser& configured,
              CheckReport& report)
      : lines_(lines), configured_(configured), report_(report) {}

  // The survey must come first, because line checks consult labels, mounts and variables defined
  // later in the script; blocks still open after the last line lack their endif.
  void Run() {
    Survey();
    for (size_t i = 0; i < lines_.size(); ++i) CheckLine(i);
    for (const OpenBlock& block : blocks_) Add(Kind::kError, block.Line, "if without endif");
  }

 private:
  // What the whole script defines, wherever: variables, mounts, labels.
  void Survey() {
    for (const TVariable& variable : configured_.Variables) variables_.insert(variable.Name);
    variables_.insert("$_SHOWPROGRESS$");
    for (size_t i = 0; i < lines_.size(); ++i) {
      const CheckedLine& line = lines_[i];
      // Every line's trimmed text is entered, and try_emplace keeps its first line, so a duplicate
      // label can name where it was first defined.
      labels_.try_emplace(Trim(line.Text), i);
      if (line.Head.Ignored || line.Head.Word.empty()) continue;
      const std::string word = CommandWordOf(line.Head);
      if (word == "set") variables_.insert(SplitArgs(line.Head.Rest, ',')[0]);
      if (word == "mountbig" || word == "createbig")
        mounts_.try_emplace(SplitArgs(line.Expanded, ',')[1], i);
      if (word == "mountfs" && !firstMountFs_) {
        firstMountFs_ = i;
        fsDir_ = NormalizePath(line.Expanded, true);
      }
      if (word == "goto") {
        // Both the written and the expanded argument are recorded, so either spelling makes a line
        // a label.
        gotoTargets_.insert(line.Head.Rest);
        gotoTargets_.insert(line.Expanded);
      }
    }
  }

  bool IsLabel(const std::string& trimmed) const {
    return trimmed.starts_with(':') || gotoTargets_.contains(trimmed);
  }

  void CheckLine(size_t i) {
    const CheckedLine& line = lines_[i];
    const LineHead& head = line.Head;
    CheckBlocks(i, head);
    const std::string trimmed = Trim(line.Text);
    // Reported at each later copy; labels_ holds the first.
    if (IsLabel(trimmed) && labels_.at(trimmed) != i)
      Add(Kind::kWarning, i,
          "Label defined twice (first at " + Where(labels_.at(trimmed)) +
              "): " + ShowNulBytes(trimmed));
    if (head.Ignored) return;
    const CommandSpec* spec = FindCommand(head);
    if (!spec) {
      // An unknown word is fine on a label line; on any other line it is an error.
      if (IsLabel(head.Whole)) return;
      Add(Kind::kError, i, NoCommandProblem(head));
      return;
    }
    CheckArchiveNumber(i, head);
    CheckVariables(i, head);
    // Command rules run only when the arguments fit, since those rules read arguments by position.
    if (!CheckArguments(i, *spec, head, line.Expanded)) return;
    CheckCommand(i, std::string(spec->Word), line.Expanded);
  }

  void CheckBlocks(size_t i, const LineHead& head) {
    const std::string& text = lines_[i].Text;
    const bool isIf = IsIfLine(head);
    const bool isEndif = IsEndifLine(head);
    // Only inside a block, or on an if itself, can skipping meet this line. There, a raw text that
    // CountsAsIf or CountsAsEndif treats as an if or endif, while its parsed head is not one,
    // would shift the nesting a skip counts.
    if (!blocks_.empty() || isIf) {
      if (!isIf && CountsAsIf(text))
        Add(Kind::kWarning, i, "When its block is skipped, this line counts as a nested \"if\"");
      if (!isEndif && CountsAsEndif(text))
        Add(Kind::kWarning, i, "When its block is skipped, this line counts as an \"endif\"");
    }
    if (isIf) blocks_.push_back({i, false});
    if (IsElseLine(head)) {
      // An else belongs to the innermost open if; a second else is reported and leaves the block
      // unchanged.
      if (blocks_.empty())
        Add(Kind::kError, i, "else without if");
      else if (blocks_.back().HasElse)
        Add(Kind::kError, i, "A second else for the if at " + Where(blocks_.back().Line));
      else
        blocks_.back().HasElse = true;
    }
    if (isEndif) {
      if (blocks_.empty())
        Add(Kind::kError, i, "endif without if");
      else
        blocks_.pop_back();
    }
  }

  void CheckArchiveNumber(size_t i, const LineHead& head) {
    // A number may follow '|' in the word; an invalid one is reported in archive file form.
    const size_t bar = head.Word.find('|');
    if (bar == std::string::npos) return;
    const std::string suffix = Trim(std::string_view(head.Word).substr(bar + 1));
    if (!ArchiveNumber(suffix))
      Add(Kind::kError, i, "Invalid big number: zdata_" + suffix + ".big");
  }

  void CheckVariables(size_t i, const LineHead& head) {
    std::string_view used = head.Rest;
    // For set, only the value after the first comma can use variables; without a comma, none are
    // checked.
    if (head.Word == "set") {
      const size_t comma = used.find(',');
      used = comma == std::string_view::npos ? std::string_view() : used.substr(comma + 1);
    }
    for (const std::string& name : VariableNames(used))
      if (!variables_.contains(name) && reportedVariables_.insert(name).second)
        Add(Kind::kWarning, i, "Variable never set: " + name);
  }

  // False when the line is too malformed for the rules of its command.
  bool CheckArguments(size_t i, const CommandSpec& spec, const LineHead& head,
                      const std::string& expanded) {
    const std::string word(spec.Word);
    // A comment starting with ';' may follow a command that takes no arguments.
    if (spec.Form == ArgumentForm::kNone && !head.Word.empty() && !head.Rest.starts_with(';')) {
      Add(Kind::kError, i, word + " takes no arguments");
      return false;
    }
    if (spec.Form == ArgumentForm::kCondition) {
      ParsedCondition condition = SplitCondition(head.Rest);
      // A variable may supply the operator: "$c$" set to "a == b" passes once expanded.
      if (!condition.Sides && SplitCondition(expanded).Sides) return true;
      if (!condition.Sides)
        Add(Kind::kError, i,
            "Malformed condition taken as false (" + condition.Problem + "): " + head.Rest);
      return condition.Sides.has_value();
    }
    if (spec.Form != ArgumentForm::kList) return true;
    // set is counted as written, so commas that come from expansion do not change its count; other
    // commands are counted after expansion.
    const size_t count = SplitItems(word == "set" ? head.Rest : expanded, ",", "").size();
    if (count >= static_cast<size_t>(spec.MinArguments) &&
        count <= static_cast<size_t>(spec.MaxArguments))
      return true;
    // For example, 2 to 2 gives "takes 2 arguments", and 1 to 3 gives "takes 1 to 3 arguments, not
    // 4".
    const std::string wanted =
        spec.MinArguments == spec.MaxArguments
            ? std::to_string(spec.MinArguments)
            : std::to_string(spec.MinArguments) + " to " + std::to_string(spec.MaxArguments);
    Add(Kind::kError, i, word + " takes " + wanted + " arguments, not " + std::to_string(count));
    return false;
  }

  void CheckCommand(size_t i, const std::string& word, const std::string& expanded) {
    const std::vector<std::string> args = SplitArgs(expanded, ',');
    if (IsTaskWord(word)) CheckTaskLine(i, word, args);
    if (word == "-e") NoteOutside(i, "extract writes ", NormalizePath(args[1], false));
    if (word == "copy") {
      std::string dest = NormalizePath(args[1], false);
      // For a wildcard destination, only its directory is judged.
      if (HasWildcard(dest)) dest = ExtractFilePath(dest);
      NoteOutside(i, "copy writes ", dest);
    }
    if (word == "mkdir") NoteOutside(i, "mkdir creates ", NormalizePath(expanded, true));
    if (word == "rmdir") NoteOutside(i, "rmdir deletes ", NormalizePath(expanded, true));
    if (word == "write") CheckWrite(i, args);
    if (word == "mountfs") CheckMountFs(i);
    if (word == "mountbig" && !platform::FileExists(NormalizePath(args[0], false)))
      Add(Kind::kWarning, i, NormalizePath(args[0], false) + " not found");
    // The expanded target must equal the trimmed text of some line.
    if (word == "goto" && !labels_.contains(expanded))
      Add(Kind::kError, i, "Label missing: " + expanded);
    if (word == "fshhashing" && !FshHashingMode(expanded))
      Add(Kind::kError, i, "Unknown FSH hashing mode: " + expanded);
    if (word == "gametype" && !KnowsGame(expanded))
      Add(Kind::kWarning, i, "Missing game info for '" + expanded + "'");
  }

  void CheckTaskLine(size_t i, const std::string& word, const std::vector<std::string>& args) {
    const std::string& id = word == "-del" ? args[1] : args[2];
    // A file-system task needs the first mountfs on an earlier line: with the mountfs at index 5,
    // a task at index 3 fails.
    if (id.empty() && (!firstMountFs_ || *firstMountFs_ > i))
      Add(Kind::kError, i, "No file or FS mounted for this operation: no mountfs before it");
    if (!id.empty()) {
      const auto mount = mounts_.find(id);
      // An ID that is never mounted and one mounted only after the task get different messages.
      if (mount == mounts_.end())
        Add(Kind::kError, i, "Invalid ID: " + id + " (no mountbig or createbig names it)");
      else if (mount->second > i)
        Add(Kind::kError, i,
            "Invalid ID: " + id + " (mounted only later, at " + Where(mount->second) + ")");
    }
    if (word == "-r" || word == "-a" || word == "-ar") CheckSourceFiles(i, args[1]);
  }

  // A missing file may be shipped later; the author and the player should know.
  void CheckSourceFiles(size_t i, const std::string& source) {
    // An existing plain file needs no search; otherwise each directory and name pattern is
    // searched once, and the result is cached under a key of the two joined by a newline.
    const std::string pattern = NormalizePath(source, false);
    if (!HasWildcard(pattern) && platform::FileExists(pattern)) return;
    const std::string key = ExtractFilePath(pattern) + '\n' + ExtractFileName(pattern);
    auto found = foundFiles_.find(key);
    if (found == foundFiles_.end())
      found =
          foundFiles_
              .emplace(
                  key,
                  !platform::FindFiles(ExtractFilePath(pattern), ExtractFileName(pattern)).empty())
              .first;
    if (!found->second) Add(Kind::kWarning, i, "No file on this machine matches " + pattern);
  }

  void CheckWrite(size_t i, const std::vector<std::string>& args) {
    if (!args[0].starts_with("registry")) {
      Add(Kind::kError, i, "write does nothing: its target is no registry{root:key:name}");
      return;
    }
    const std::vector<std::string> parts = SplitArgs(BracedContent(args[0]), ':');
    // Parts are root, key and name from the braces; the root is looked up upper-cased, so "hkcu"
    // is matched as "HKCU".
    const std::string root = ToUpperAsciiText(parts[0]);
    if (!platform::RegistryRootByName(root)) {
      Add(Kind::kError, i, "write does nothing: unknown registry root '" + parts[0] + "'");
      return;
    }
    Add(Kind::kNote, i,
        "write sets the registry value " + root + "\\" + parts[1] + "\\" + parts[2]);
  }

  void CheckMountFs(size_t i) {
    // Any mountfs after the first is an error that names the first.
    if (*firstMountFs_ != i) {
      Add(Kind::kError, i, "FS already mounted (at " + Where(*firstMountFs_) + ")");
      return;
    }
    // fsDir_ is the expanded directory of the first mountfs; FatFileName must exist there.
    if (fsDir_.empty())
      Add(Kind::kWarning, i, "mountfs names no directory here: " + lines_[i].Head.Rest);
    else if (!platform::FileExists(fsDir_ + FatFileName))
      Add(Kind::kWarning, i,
          "No file system found in " + fsDir_ + " (" + FatFileName + " missing)");
  }

  // A game with this codename but an empty title still counts as missing.
  bool KnowsGame(const std::string& codename) const {
    for (const TGame& game : configured_.Games)
      if (game.Codename == codename && !game.Title.empty()) return true;
    return false;
  }

  void NoteOutside(size_t i, const std::string& what, const std::string& path) {
    // Paths under the mounted directory belong to the game and are not noted; when the script has
    // no mountfs, every non-empty path is noted.
    if (path.empty() || (!fsDir_.empty() && StartsWithPath(path, fsDir_))) return;
    Add(Kind::kNote, i, what + path);
  }

  static std::string ToUpperAsciiText(std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
  }

  std::string Where(size_t i) const { return OriginPlace(lines_[i].Origin); }

  // The line index serves as the finding's order, which matches reading order.
  void Add(Kind kind, size_t i, const std::string& text) {
    report_.Add(kind, lines_[i].Origin, text, i);
  }

  const std::vector<CheckedLine>& lines_;
  const scnparser& configured_;
  CheckReport& report_;
  // Names set anywhere in the script or by the configuration.
  std::unordered_set<std::string> variables_;
  // Unset names already warned about, so each is reported once.
  std::unordered_set<std::string> reportedVariables_;
  std::unordered_set<std::string> gotoTargets_;
  std::unordered_map<std::string, size_t> labels_;  // trimmed text -> first line
  std::map<std::string, size_t> mounts_;            // archive ID -> first mount line
  std::map<std::string, bool> foundFiles_;
  // Index of the first mountfs line; empty when there is none.
  std::optional<size_t> firstMountFs_;
  std::string fsDir_;
  // The ifs open at the current line, innermost last.
  std::vector<OpenBlock> blocks_;
};

}  // namespace

void CheckScriptLines(const std::vector<CheckedLine>& lines, const scnparser& configured,
                      CheckReport& report) {
  ScriptRules(lines, configured, report).Run();
}

}  // namespace kfs
