// The configuration: the built-in document and how further documents merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/unit/ScriptFixture.h"

namespace kfs::test {
namespace {

// parser_, dir_, eventer_, logged_, Variable, Texts and RunLines all come from ScriptTest.
class ConfigTest : public ScriptTest {
 protected:
  // Loads only the given document (no built-in one, nothing beside the program).
  void LoadOnly(const std::string& document) { parser_.LoadConfigDocument(document); }
  // This throws instead of returning a sentinel, so a codename that is absent fails the test at
  // once with its name.
  const TGame& Game(const std::string& codename) const {
    for (const TGame& game : parser_.Games)
      if (game.Codename == codename) return game;
    throw std::runtime_error("no game " + codename);
  }
  std::vector<std::string> VariableNames() const {
    std::vector<std::string> names;
    for (const TVariable& variable : parser_.Variables) names.push_back(variable.Name);
    return names;
  }
};

TEST_F(ConfigTest, BuiltInConfigurationHoldsTheGamesInOrder) {
  // ExeDir points at a directory with no config.xml, so only the built-in document is loaded. The
  // 16th game, "dummy", has no rules and an empty FAT file name.
  parser_.ExeDir = dir_.Path().string();
  parser_.LoadConfiguration();
  const std::pair<std::string, size_t> expected[] = {
      {"kivo2005", 7},    {"ccup2005", 10},   {"kivo06", 9},      {"wc06demo", 9},
      {"kivowc06", 9},    {"fm06", 7},        {"fm07", 7},        {"kivo07demo", 11},
      {"kivo07", 11},     {"ccup07", 16},     {"kivo08demo", 11}, {"kivo08", 11},
      {"ncup08demo", 15}, {"kivo09demo", 13}, {"kivo09", 15},     {"dummy", 0}};
  ASSERT_EQ(parser_.Games.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    const TGame& game = parser_.Games[i];
    EXPECT_EQ(game.Codename, expected[i].first);
    EXPECT_EQ(game.FatExceptions.size(), expected[i].second) << game.Codename;
    EXPECT_EQ(game.FatFilename, i < 15 ? "kivo.fat" : "") << game.Codename;
    // A narrow rule shields the names it matches from the broad one after it.
    for (size_t r = 0; r < game.FatExceptions.size(); ++r) {
      if (game.FatExceptions[r].Match == "m228__*.o") {
        // at() throws if the wildcard were the first rule, which fails the test instead of reading
        // out of range.
        EXPECT_EQ(game.FatExceptions.at(r - 1).Match, "m228__morph_target.o") << game.Codename;
      }
    }
  }
  EXPECT_EQ(Game("kivo2005").Title, "KIVO 2005");
  EXPECT_EQ(Game("wc06demo").Title, "KIVO World Cup 06 Demo");
  EXPECT_EQ(Game("ccup07").Title, "CCUP 06-07");
  EXPECT_EQ(Game("dummy").Title, "Dummy");
  EXPECT_EQ(Game("kivo07").RootDir, "F:\\PC\\...");
  EXPECT_EQ(Game("kivo07demo").RootDir, "");
  EXPECT_EQ(Game("kivo2005").FatExceptions[0].Match, "ball____model58__*.o");
  EXPECT_EQ(Game("kivo2005").FatExceptions[1].Size, 25472);
  EXPECT_EQ(Game("kivo06").FatExceptions[1].Match, "m228__morph_target.o");
  EXPECT_EQ(parser_.DefaultGame, "kivo09");
  EXPECT_EQ(parser_.CurrentGame, "kivo09");
}

TEST_F(ConfigTest, BuiltInRulesOfKivo09) {
  parser_.LoadConfigDocument(parser_.InternalConfig);
  const TFatException expected[] = {
      {"m222__*.o", 97360, fcNoChange, false},  {"m228__morph_target.o", 0, fcNoChange, false},
      {"m228__*.o", 564704, fcNoChange, false}, {"m316__*.o", 26320, fcNoChange, false},
      {"m432__*.o", 313904, fcNoChange, false}, {"m495__*.o", 313904, fcNoChange, false},
      {"m43__*.o", 19632, fcNoChange, false},   {"m44__*.o", 19632, fcNoChange, false},
      {"m725__*.o", 70688, fcNoChange, false},  {"m726__*.o", 16496, fcNoChange, false},
      {"m727__*.o", 11760, fcNoChange, false},  {"m728__*.o", 58704, fcNoChange, false},
      {"setplays.big", 0, fcOff, true},         {"script.bin", 0, fcOff, true},
      {"event*_script.bin", 0, fcOff, true}};
  const TFatExceptionTable& rules = Game("kivo09").FatExceptions;
  ASSERT_EQ(rules.size(), std::size(expected));
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i].Match, expected[i].Match);
    EXPECT_EQ(rules[i].Size, expected[i].Size) << rules[i].Match;
    EXPECT_EQ(rules[i].Compression, expected[i].Compression) << rules[i].Match;
    EXPECT_EQ(rules[i].ActualSize, expected[i].ActualSize) << rules[i].Match;
  }
}

TEST_F(ConfigTest, BuiltInVariablesSectionsAndDataRules) {
  parser_.LoadConfigDocument(parser_.InternalConfig);
  std::vector<std::string> names = {"$mydocumentsfolder$", "$kivofs_ver_major$",
                                    "$kivofs_ver_minor$",  "$kivofs_ver_build$",
                                    "$kivofs_ver_date$",   "$kivofs_ver_status$"};
  // Every game except the last one ("dummy") gets a "$dir_<codename>$" variable, in game order.
  // These come between the version variables and $_SHOWPROGRESS$.
  for (size_t i = 0; i + 1 < parser_.Games.size(); ++i)
    names.push_back("$dir_" + parser_.Games[i].Codename + "$");
  names.push_back("$_SHOWPROGRESS$");
  EXPECT_EQ(VariableNames(), names);
  EXPECT_EQ(parser_.ExpandVariables("$kivofs_ver_major$.$kivofs_ver_minor$.$kivofs_ver_build$ "
                                    "[$kivofs_ver_date$] $kivofs_ver_status$ $_SHOWPROGRESS$"),
            "5.2.37 [10/04/08] ALPHA 0");
  // $kivofs_ver_major$ is a constant and $mydocumentsfolder$ is not. The merge test below relies
  // on this: the constant keeps its value and the other is replaced.
  EXPECT_TRUE(parser_.Variables[1].Constant);
  EXPECT_FALSE(parser_.Variables[0].Constant);
  // The test store holds no install directory for this game, so reading the built-in document logs
  // a warning for that empty registry value.
  EXPECT_NE(std::find(logged_.begin(), logged_.end(),
                      LoggedMessage{llWarning,
                                    "HKEY_LOCAL_MACHINE\\Software\\KIVO Sports\\Champions Cup "
                                    "2006-2007\\Install Dir is empty"}),
            logged_.end());

  EXPECT_EQ(eventer_.Title, "KIVOFS Working...");
  const TPBarSection sections[] = {{"parse", "Initalizing...", 5},
                                   {"mount", "Reading KIVO files...", 5},
                                   {"sort_tasks", "Prepairing tasks...", 5},
                                   {"load_files", "Loading files...", 15},
                                   {"fsh_hash", "Writing FSH hashes...", 20},
                                   {"compress", "Compressing files...", 20},
                                   {"big_work", "Importing files...", 25},
                                   {"create_fat", "Rebuilding kivo.fat && .bh files...", 5},
                                   {"verify", "Verifying files...", 95}};
  ASSERT_EQ(eventer_.Sections.size(), std::size(sections));
  for (size_t i = 0; i < std::size(sections); ++i) {
    EXPECT_EQ(eventer_.Sections[i].Codename, sections[i].Codename);
    EXPECT_EQ(eventer_.Sections[i].Text, sections[i].Text);
    EXPECT_EQ(eventer_.Sections[i].Part, sections[i].Part);
  }

  // Every game with rules has the data rules where they belong.
  for (const TGame& game : parser_.Games) {
    if (game.FatExceptions.empty()) continue;
    // The lambda finds the rule whose mask is exactly equal and requires both fcOff and
    // ActualSize. A mask that is absent counts as false.
    auto has = [&](const char* mask) {
      for (const TFatException& rule : game.FatExceptions)
        if (rule.Match == mask) return rule.Compression == fcOff && rule.ActualSize;
      return false;
    };
    // The codename checks encode the expected spread. setplays.big is in every game with rules.
    // script.bin is in codenames containing 07, 08 or 09, except fm07. event*_script.bin is only
    // in the four games listed.
    const bool fromKivo07Demo = game.Codename.find("07") != std::string::npos ||
                                game.Codename.find("08") != std::string::npos ||
                                game.Codename.find("09") != std::string::npos;
    const bool events = game.Codename == "ccup07" || game.Codename == "ncup08demo" ||
                        game.Codename == "kivo09demo" || game.Codename == "kivo09";
    EXPECT_TRUE(has("setplays.big")) << game.Codename;
    EXPECT_EQ(has("script.bin"), fromKivo07Demo && game.Codename != "fm07") << game.Codename;
    EXPECT_EQ(has("event*_script.bin"), events) << game.Codename;
  }
}

TEST_F(ConfigTest, RegistryBackedVariablesReadTheStore) {
  // The values are written to the store before the document is loaded, because registry-backed
  // variables read the store while loading.
  platform::WriteRegistryString(platform::RegistryRoot::kLocalMachine,
                                "Software\\KIVO Sports\\KIVO 08", "Install Dir", "/games/kivo08");
  platform::WriteRegistryString(
      platform::RegistryRoot::kCurrentUser,
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal", "/docs");
  parser_.LoadConfigDocument(parser_.InternalConfig);
  EXPECT_EQ(Variable("$dir_kivo08$"), "/games/kivo08");
  EXPECT_EQ(parser_.ExpandVariables("$mydocumentsfolder$/mods"), "/docs/mods");
}

TEST_F(ConfigTest, LaterDocumentsOverrideAsTheMergeRulesSay) {
  parser_.LoadConfigDocument(parser_.InternalConfig);
  const size_t rulesBefore = Game("kivo09").FatExceptions.size();
  // Merge rules shown by this document. The constant version variable keeps "5", a non-constant
  // variable is replaced, and an empty name is skipped. An integer value "0x10" is stored as "16",
  // and a boolean "1" yields "". Rule masks match case-insensitively and keep their position. An
  // unmatched mask is appended, taking fcOff for unknown compression text and fcOn for "ON". A new
  // game gets the default "kivo.fat". An empty progressbar clears the title.
  LoadOnly(R"(<?xml version="1.0"?>
<other>
  <variables>
    <variable><name>$kivofs_ver_major$</name><value>9</value></variable>
    <variable><name>$mydocumentsfolder$</name><value type="string">D:\Docs</value></variable>
    <variable><name></name><value>skipped</value></variable>
    <variable type="constant"><name>$new$</name><value type="integer">0x10</value></variable>
    <variable><name>$odd$</name><value type="boolean">1</value></variable>
  </variables>
  <games>
    <game>
      <codename>kivo09</codename>
      <filesystem>
        <fatexceptions>
          <fatexception><match>M228__MORPH_TARGET.O</match><size>5</size></fatexception>
          <fatexception><match>m222__*.o</match><compression>Yes</compression></fatexception>
          <fatexception><match>new.bin</match><compression>Yes</compression></fatexception>
          <fatexception><match>on.bin</match><compression>ON</compression><actualsize>TRUE</actualsize></fatexception>
        </fatexceptions>
      </filesystem>
    </game>
    <game><codename>fresh</codename><title>Fresh</title><filesystem/></game>
  </games>
  <progressbar/>
  <defaultgame>kivo08</defaultgame>
</other>)");
  EXPECT_EQ(std::count(logged_.begin(), logged_.end(),
                       LoggedMessage{llWarning, "config.xml is not well formed"}),
            0);
  EXPECT_EQ(Variable("$kivofs_ver_major$"), "5");
  EXPECT_EQ(Variable("$mydocumentsfolder$"), "D:\\Docs");
  EXPECT_EQ(Variable("$new$"), "16");
  EXPECT_EQ(Variable("$odd$"), "");
  EXPECT_EQ(Variable(""), "<undefined>");
  const TGame& kivo09 = Game("kivo09");
  EXPECT_EQ(kivo09.Title, "");  // always overwritten
  // Two masks matched existing rules (the morph_target rule and m222__*.o) and two were new
  // (new.bin and on.bin).
  ASSERT_EQ(kivo09.FatExceptions.size(), rulesBefore + 2);
  EXPECT_EQ(kivo09.FatExceptions[1].Match, "M228__MORPH_TARGET.O");
  EXPECT_EQ(kivo09.FatExceptions[1].Size, 5);
  EXPECT_EQ(kivo09.FatExceptions[0].Compression, fcNoChange);  // unknown text keeps the flag
  // An omitted size element resets the matched rule's size to 0.
  EXPECT_EQ(kivo09.FatExceptions[0].Size, 0);
  EXPECT_EQ(kivo09.FatExceptions[rulesBefore].Compression, fcOff);  // new rule: off
  EXPECT_EQ(kivo09.FatExceptions[rulesBefore + 1].Compression, fcOn);
  EXPECT_TRUE(kivo09.FatExceptions[rulesBefore + 1].ActualSize);
  EXPECT_EQ(Game("fresh").FatFilename, "kivo.fat");
  EXPECT_EQ(parser_.Games.back().Codename, "fresh");
  EXPECT_EQ(Variable("$_SHOWPROGRESS$"), "0");
  EXPECT_EQ(eventer_.Title, "");
  EXPECT_EQ(eventer_.Sections.size(), 9u);  // no "sections": they stay
  // defaultgame sets both the default game and the current game.
  EXPECT_EQ(parser_.DefaultGame, "kivo08");
  EXPECT_EQ(parser_.CurrentGame, "kivo08");

  // The game now counts as missing.
  RunLines({"gametype kivo09"});
  EXPECT_EQ(Texts(llWarning).back(),
            "Missing game info for 'kivo09'. Using default game type: kivo08");
}

TEST_F(ConfigTest, FaultyDocumentsKeepWhatWasAppliedBeforeTheFault) {
  struct Case {
    const char* name;
    std::string document;
  };
  // Each document fails after some elements have been applied, but before its trailing defaultgame
  // is reached.
  const Case cases[] = {
      {"not xml", "<config><defaultgame>x</defaultgame>"},
      {"empty", ""},
      {"section without part",
       "<c><progressbar><visible>1</visible><sections><section><codename>a</codename></section>"
       "</sections></progressbar><defaultgame>x</defaultgame></c>"},
      {"invalid part",
       "<c><progressbar><sections><section><part>many</part></section></sections></progressbar>"
       "<defaultgame>x</defaultgame></c>"},
      {"invalid size",
       "<c><games><game><codename>half</codename><title>Half</title><filesystem><fatexceptions>"
       "<fatexception><match>a</match></fatexception><fatexception><match>b</match><size>big</size>"
       "</fatexception></fatexceptions></filesystem></game></games><defaultgame>x</defaultgame></"
       "c>"},
      {"variable without value",
       "<c><variables><variable><name>$a$</name><value>1</value></variable><variable><name>$b$"
       "</name></variable></variables><defaultgame>x</defaultgame></c>"},
  };
  for (const Case& c : cases) {
    logged_.clear();
    // DefaultGame is reset on every round, so any round that applied the trailing defaultgame
    // would show it.
    parser_.DefaultGame = "before";
    LoadOnly(c.document);
    EXPECT_EQ(logged_, (std::vector<LoggedMessage>{{llWarning, "config.xml is not well formed"}}))
        << c.name;
    EXPECT_EQ(parser_.DefaultGame, "before") << c.name;
  }
  EXPECT_EQ(Variable("$_SHOWPROGRESS$"), "0");  // from the "invalid part" case
  EXPECT_EQ(Variable("$a$"), "1");
  EXPECT_EQ(Game("half").FatExceptions.size(), 2u);  // appended before the fault
  EXPECT_EQ(Game("half").Title, "Half");
}

TEST_F(ConfigTest, HostileDocumentsAreReadSafely) {
  // Full expansion of &c; would be 1000 characters, and &ext; refers to a local file.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
      "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
      "<c><variables><variable><name>$l$</name><value>&c;&ext;</value></variable></variables></c>";
  LoadOnly(laughs);
  // At most 20 characters means neither the nested expansion nor the file's content ended up in
  // the value.
  EXPECT_LE(Variable("$l$").size(), 20u);
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  LoadOnly("<c>" + deep);
  std::string groups;
  for (int i = 0; i < 100000; ++i) groups += "<![";
  LoadOnly("<!DOCTYPE c [" + groups + "]><c/>");
  std::string binary(4096, '\0');
  // Each byte is i*7 truncated to char, which gives data that is not text.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  LoadOnly(binary);
  // Exactly three warnings: one each for the deep nesting, the unterminated groups and the binary
  // data. The entity document loads without a warning.
  EXPECT_EQ(Texts(llWarning), std::vector<std::string>(3, "config.xml is not well formed"));
}

TEST_F(ConfigTest, LoadingReadsDocumentsInTheirOrder) {
  TempDir program;
  parser_.ExeDir = program.Path().string();
  auto defaultGame = [](const std::string& game) {
    return "<config><defaultgame>" + game + "</defaultgame></config>";
  };
  // Same-named files in both places tell the two load locations apart by the default game each one
  // sets.
  WriteText(program.File("config.xml"), defaultGame("fromexe"));
  WriteText(program.File("extra.xml"), defaultGame("extraexe"));
  WriteText(dir_.File("extra.xml"), defaultGame("extracwd"));
  WriteText(dir_.File("config.xml"), defaultGame("fromcwd"));
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Path());
  // The added files are looked up after both config.xml files. Each is looked for beside the
  // program first and then in the working directory, and absent.xml produces no "Loading" line.
  parser_.AddConfigFile("extra.xml");
  parser_.AddConfigFile("absent.xml");
  parser_.LoadConfiguration();
  std::filesystem::current_path(cwd);
  std::vector<std::string> loading;
  for (const LoggedMessage& message : logged_)
    if (message.Text.rfind("Loading ", 0) == 0) loading.push_back(message.Text);
  EXPECT_EQ(loading, (std::vector<std::string>{
                         "Loading " + program.File("config.xml"), "Loading config.xml",
                         "Loading " + program.File("extra.xml"), "Loading extra.xml"}));
  // The last document loaded wins, so the working directory's extra.xml decides the default game.
  EXPECT_EQ(parser_.DefaultGame, "extracwd");
  // Loading is wrapped in echo-off and echo-on records, with the heading as the second record.
  EXPECT_EQ(logged_.front(), (LoggedMessage{llEchoOff, ""}));
  EXPECT_EQ(logged_[1], (LoggedMessage{llHeading, "Initalizing parser"}));
  EXPECT_EQ(logged_.back(), (LoggedMessage{llEchoOn, ""}));
}

TEST_F(ConfigTest, MissingBuiltInDocumentIsFatalButLoadingGoesOn) {
  // An empty built-in document logs one fatal message, yet config.xml beside the program is still
  // read. Games stays empty, and GetCurrentGame then returns an entry with an empty title.
  parser_.InternalConfig = {};
  parser_.ExeDir = dir_.Path().string();
  WriteText(dir_.File("config.xml"), "<config><defaultgame>only</defaultgame></config>");
  parser_.LoadConfiguration();
  EXPECT_EQ(Texts(llFatal), (std::vector<std::string>{"Internal config missing"}));
  EXPECT_EQ(parser_.DefaultGame, "only");
  EXPECT_TRUE(parser_.Games.empty());
  EXPECT_EQ(parser_.GetCurrentGame().Title, "");
}

}  // namespace
}  // namespace kfs::test
