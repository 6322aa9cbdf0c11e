// Routing of messages through the reporter, with and without a window.
#include <gtest/gtest.h>

#include "common/kivoFStypes.h"
#include "progress/Eventer.h"
#include "tests/support/TestSupport.h"

namespace kfs {
namespace {

std::vector<std::string> g_calls;

extern "C" void FakeSection(const char* text, int32_t part, int32_t) {
  g_calls.push_back("section " + std::string(text) + " " + std::to_string(part));
}
extern "C" void FakeProgress(int32_t position, int32_t total) {
  g_calls.push_back("progress " + std::to_string(position) + "/" + std::to_string(total));
}
extern "C" void FakeTitle(const char* title) { g_calls.push_back("title " + std::string(title)); }

struct Logged {
  uint8_t level;
  std::string text;
};

class EventerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    eventer_.OnLog = [this](const void*, uint8_t level, const std::string& text) {
      logged_.push_back({level, text});
    };
    eventer_.Sections = {{"mount", "Reading", 5}, {"big_work", "Importing", 25}, {"mount", "Again", 7}};
    eventer_.Title = "Working";
  }
  void FakeWindow() {
    eventer_.SectionProc = FakeSection;
    eventer_.ProgressProc = FakeProgress;
    eventer_.TitleProc = FakeTitle;
    eventer_.WindowShown = true;
  }

  TEventer eventer_;
  std::vector<Logged> logged_;
};

TEST_F(EventerTest, WithoutWindowEverythingGoesToTheLogEvent) {
  eventer_.Log(nullptr, llSection, "mount");
  eventer_.Log(nullptr, llWarning, "careful");
  eventer_.SetProgress(1, 2);
  ASSERT_EQ(logged_.size(), 2u);
  EXPECT_EQ(logged_[0].level, llSection);
  EXPECT_EQ(logged_[1].text, "careful");
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(EventerTest, SectionsGoToTheWindowEveryMatchInTurn) {
  FakeWindow();
  eventer_.Log(nullptr, llSection, "mount");
  eventer_.Log(nullptr, llSection, "Mount");  // codenames respect case
  eventer_.SetProgress(3, 4);
  eventer_.Log(nullptr, llDetail, "still logged");
  const std::vector<std::string> expected = {"title Working", "section Reading 5", "title Working",
                                             "section Again 7", "progress 3/4"};
  EXPECT_EQ(g_calls, expected);
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0].text, "still logged");
}

// The window library is built beside the tests; without it, runs are the
// same (see the end-to-end tests).
TEST_F(EventerTest, ShowWindowBindsTheLibraryBesideTheProgram) {
  const test::ScopedEnvironment noDisplay("DISPLAY", "");
  eventer_.ShowWindow();
  ASSERT_TRUE(eventer_.WindowShown);
  EXPECT_NE(eventer_.VersionProc, nullptr);
  EXPECT_NE(eventer_.CloseProc, nullptr);
  eventer_.Log(nullptr, llSection, "mount");
  eventer_.SetProgress(1, 2);
  EXPECT_TRUE(logged_.empty());

  // The end of a run lets go of the window before its last log lines: no
  // call may reach the unloaded library after that.
  eventer_.ReleaseWindow();
  EXPECT_FALSE(eventer_.WindowShown);
  EXPECT_EQ(eventer_.CloseProc, nullptr);
  eventer_.Log(nullptr, llSection, "sort_tasks");
  eventer_.SetProgress(2, 2);
  eventer_.Log(nullptr, llDetail, "after the window");
  ASSERT_EQ(logged_.size(), 2u);  // without a window the section goes to the log
  EXPECT_EQ(logged_[0].text, "sort_tasks");
  EXPECT_EQ(logged_[1].text, "after the window");
}

}  // namespace
}  // namespace kfs
