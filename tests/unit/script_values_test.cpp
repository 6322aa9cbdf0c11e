// Variables, value expressions, "set" and "write" with the registry.
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "tests/unit/ScriptFixture.h"

namespace kfs::test {
namespace {

using platform::RegistryRoot;

// Adds no members; each test below uses the script fixture's interpreter `parser_`, its `logged_`
// messages and its `dir_` scratch directory as they stand.
class ValuesTest : public ScriptTest {};

TEST_F(ValuesTest, ConstantsKeepTheirFirstValueAndPlainStaysPlain) {
  // The first definition of a name decides whether it is constant: `$c$`, defined with the flag
  // set, keeps "5" through a later plain call. `$p$`, first defined without it, takes each new
  // value even after a call with the flag, so its last value "3" wins.
  parser_.SetVariable("$c$", "5", true);
  parser_.SetVariable("$c$", "9", false);
  parser_.SetVariable("$p$", "1", false);
  parser_.SetVariable("$p$", "2", true);
  parser_.SetVariable("$p$", "3", false);
  EXPECT_EQ(Variable("$c$"), "5");
  EXPECT_EQ(Variable("$p$"), "3");
  // A script "set" on a constant is refused without any log message, as the empty `logged_` below
  // confirms.
  RunLines({"set $c$, 7"});
  EXPECT_EQ(Variable("$c$"), "5");
  EXPECT_TRUE(logged_.empty());
}

// Expansion makes one pass over the variable list in the order of definition, replacing each name
// throughout the text it has so far.
TEST_F(ValuesTest, ExpansionRunsOnceThroughTheListInDefinitionOrder) {
  parser_.SetVariable("$a$", "$b$", false);
  parser_.SetVariable("$b$", "x", false);
  parser_.SetVariable("", "never", false);
  // Trace of the first list: `$a$` goes first and turns "[$a$|$b$|$none$]" into
  // "[$b$|$b$|$none$]". Then `$b$` turns both into "x". The unknown `$none$` stays as written, and
  // the empty-named variable changes nothing.
  EXPECT_EQ(parser_.ExpandVariables("[$a$|$b$|$none$]"), "[x|x|$none$]");
  // Clearing the list restarts the definition order. With `$b$` defined before `$a$`, `$b$` finds
  // nothing to replace and `$a$` then puts "$b$" in, which no later pass touches.
  parser_.Variables.clear();
  parser_.SetVariable("$b$", "x", false);
  parser_.SetVariable("$a$", "$b$", false);
  EXPECT_EQ(parser_.ExpandVariables("$a$"), "$b$");
  // The inserted value is not searched again, so a value that names its own variable expands once
  // and does not grow without end.
  parser_.SetVariable("$self$", "$self$$self$", false);
  EXPECT_EQ(parser_.ExpandVariables("$self$"), "$self$$self$");  // the value is not searched again
}

// Turns every '/' into '\' so that exists{} is also given a path written in Windows style.
std::string WithBackslashes(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Keyword forms are matched in any letter case. integer{} takes decimal, "0x" hex and "$" hex, and
// a full 32-bit pattern such as $FFFFFFFF reads as the signed value -1. string{} trims its
// content. exists{} answers "true" for a file or a directory and "false" when nothing is there. A
// word such as "stringent", which only begins with a keyword, gives "". Plain text is only
// trimmed.
TEST_F(ValuesTest, EvaluateValueResolvesTypedForms) {
  WriteText(dir_.File("present.txt"), "");
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"  plain text \t", "plain text"},
      {"integer{0x1F}", "31"},
      {"INTEGER{007}", "7"},
      {"integer{$FFFFFFFF}", "-1"},
      {"integer{-2147483648}", "-2147483648"},
      {"string{ hello world }", "hello world"},
      {"String{}", ""},
      {"stringent", ""},
      {"exists{" + dir_.File("present.txt") + "}", "true"},
      {"exists{" + dir_.Path().string() + "}", "true"},
      {"Exists{" + dir_.File("absent.txt") + "}", "false"},
      {"exists{" + WithBackslashes(dir_.File("present.txt")) + "}", "true"},  // as on Windows
  };
  for (const auto& [expression, expected] : cases)
    EXPECT_EQ(parser_.EvaluateValue(expression), expected) << expression;
  EXPECT_TRUE(logged_.empty());
}

TEST_F(ValuesTest, InvalidIntegersGiveZeroWithAWarning) {
  // Each case is rejected in a different way: trailing letters, empty braces, one past the signed
  // 32-bit maximum, and a hex value wider than 32 bits.
  const std::pair<std::string, std::string> cases[] = {{"integer{12abc}", "12abc"},
                                                       {"integer{}", ""},
                                                       {"integer{2147483648}", "2147483648"},
                                                       {"integer{0x100000000}", "0x100000000"}};
  for (const auto& [expression, content] : cases) {
    // The log is cleared for each case so that exactly one warning per expression is compared.
    logged_.clear();
    EXPECT_EQ(parser_.EvaluateValue(expression), "0");
    // The warning quotes the braced content exactly, so an empty content gives the text " is not a
    // valid integer".
    EXPECT_EQ(logged_,
              (std::vector<LoggedMessage>{{llWarning, content + " is not a valid integer"}}));
  }
}

TEST_F(ValuesTest, SetTakesItsArgumentsBeforeExpansion) {
  // Each line is split into arguments before variables are expanded. "a,b" therefore gives only
  // "a", the quoted 'a,b' stays one argument with its quotes, and "set" without a value stores "".
  // The value is fixed when the line runs: `$b$` is "12", although `$a$` later becomes "3".
  RunLines({"set $a$, 1", "set $b$, $a$2", "set $a$, 3", "set $x$, a,b", "set $q$, 'a,b'",
            "set $e$", "set $i$, integer{$a$}"});
  EXPECT_EQ(Variable("$a$"), "3");
  EXPECT_EQ(Variable("$b$"), "12");
  EXPECT_EQ(Variable("$x$"), "a");
  EXPECT_EQ(Variable("$q$"), "'a,b'");
  EXPECT_EQ(Variable("$e$"), "");
  // integer{$a$} sees the expanded "3", so expansion comes before evaluation.
  EXPECT_EQ(Variable("$i$"), "3");
}

TEST_F(ValuesTest, RegistryReadsLogTheValueAndItsSourceOrThatItIsEmpty) {
#ifdef _WIN32
  const std::string kStoreSource = "32-bit view";
#else
  const std::string kStoreSource = "registry store " + dir_.File("registry");
#endif
  platform::WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\kivoFS tests\\Read", "v",
                                "stored");
  // The root name is matched in any letter case and is logged in upper case. A value that is not
  // there and an unknown root both give "" with a warning. "Registry settings" has no braces, so
  // root, key and name are all empty, and the warning shows only the two joining backslashes.
  RunLines({"set $r$, registry{hkey_current_user:Software\\kivoFS tests\\Read:v}",
            "set $m$, registry{HKEY_CURRENT_USER:Software\\Nowhere:Nothing}",
            "set $o$, registry{HKEY_OTHER:Software:v}", "set $w$, Registry settings"});
  EXPECT_EQ(Variable("$r$"), "stored");
  EXPECT_EQ(Variable("$m$"), "");
  EXPECT_EQ(Variable("$w$"), "");
  EXPECT_EQ(logged_,
            (std::vector<LoggedMessage>{
                {llDetail, "HKEY_CURRENT_USER\\Software\\kivoFS tests\\Read\\v: 'stored' (" +
                               kStoreSource + ")"},
                {llWarning, "HKEY_CURRENT_USER\\Software\\Nowhere\\Nothing is empty"},
                {llWarning, "HKEY_OTHER\\Software\\v is empty"},
                {llWarning, "\\\\ is empty"}}));
}

TEST_F(ValuesTest, WriteStoresEvaluatedValuesUnderTheTwoRootsOnly) {
  // The key path shared by all of the writes in the script below.
  const std::string key = "Software\\kivoFS tests\\Write";
  // Write targets: a registry{} target with the root in any case is written with the evaluated
  // value, so integer{5} stores "5" and `$n$` stores "7". A target spelt "Registry{", a target
  // under another root, and a plain word all store nothing and log nothing.
  RunLines({"write registry{hkey_current_user:" + key + ":v}, integer{5}",
            "write Registry{HKEY_CURRENT_USER:" + key + ":upper}, 1",
            "write registry{HKEY_ELSEWHERE:" + key + ":v}, 1", "write plain, 1", "set $n$, 7",
            "write registry{HKEY_CURRENT_USER:" + key + ":n}, $n$"});
  EXPECT_EQ(platform::ReadRegistryString(RegistryRoot::kCurrentUser, key, "v"), "5");
  EXPECT_EQ(platform::ReadRegistryString(RegistryRoot::kCurrentUser, key, "n"), "7");
  EXPECT_EQ(platform::ReadRegistryString(RegistryRoot::kCurrentUser, key, "upper"), std::nullopt);
  EXPECT_TRUE(logged_.empty());
}

TEST_F(ValuesTest, RegistryNamesWithANulByteAreRefused) {
  // A one-byte string holding only NUL, spliced into a key path and into a value name below.
  const std::string nul(1, '\0');
  RunLines({"set $r$, registry{HKEY_CURRENT_USER:Software" + nul + "x:v}",
            "write registry{HKEY_CURRENT_USER:Software\\kivoFS tests:v" + nul + "x}, 1",
            "trace goes on"});
  // One warning for the read and one for the write. Nothing is stored, and the "trace" line still
  // runs, so neither refusal stops the script.
  EXPECT_EQ(Texts(llWarning).size(), 2u);
  EXPECT_EQ(platform::ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\kivoFS tests", "v"),
            std::nullopt);
  EXPECT_EQ(Texts(llTrace), (std::vector<std::string>{"goes on"}));
}

#ifndef _WIN32
// A store with a line that is not a value is treated as damaged as a whole. Even the well-formed
// "kept" reads as empty with a warning. The write fails with a warning that begins with the prefix
// checked by `rfind(..., 0)`, and the file stays byte for byte as it was.
TEST_F(ValuesTest, WriteToADamagedStoreWarnsAndKeepsTheFile) {
  const std::string damaged = "[HKEY_CURRENT_USER\\Software\\A]\nkept=1\nthis line is no value\n";
  WriteText(dir_.File("registry"), damaged);
  RunLines({"set $k$, registry{HKEY_CURRENT_USER:Software\\A:kept}",
            "write registry{HKEY_CURRENT_USER:Software\\A:new}, 2", "trace goes on"});
  EXPECT_EQ(Variable("$k$"), "");
  const std::vector<std::string> warnings = Texts(llWarning);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "HKEY_CURRENT_USER\\Software\\A\\kept is empty");
  EXPECT_EQ(warnings[1].rfind("Writing HKEY_CURRENT_USER\\Software\\A\\new failed: ", 0), 0u);
  EXPECT_EQ(ReadText(dir_.File("registry")), damaged);
}
#endif

}  // namespace
}  // namespace kfs::test
