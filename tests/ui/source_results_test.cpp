// The boxes and window states of every outcome of opening a source, with a scripted engine that
// answers the password check and the card mount with chosen codes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "engine/kv_ctrl.h"
#include "engine/media_play_ctrl.h"
#include "ui/source_texts.h"
#include "ui/source_window_fixture.h"

namespace trackette {
namespace {

// An engine whose answers come from its public fields: each test sets codes before the opener
// runs, then reads back what the opener asked for in calls, lists and timezones.
struct ScriptedEngine : SourceEngine {
  // Returned by CheckCardPassword; IsRecorderCard treats only 0 as a recorder card, so any nonzero
  // code fails both checks.
  int password_result = 0;
  int open_result = 0;
  int card_count = 2;
  int file_count = 2;
  // Written through the status pointer of Entries, whether or not entries is empty.
  int entry_status = 0;
  std::vector<KVFileInfo> entries;
  // Each entry is a command name plus its argument, e.g. "OpenIndex 0", so tests can check order
  // and filter by prefix.
  std::vector<std::string> calls;
  // One element per LoadFileList call, holding the paths in the order they were given.
  std::vector<std::vector<std::string>> lists;
  std::vector<int> timezones;

  // A source counts as open exactly while entries holds recordings, so clearing entries makes the
  // engine look closed.
  bool IsOpen() override { return !entries.empty(); }
  bool IsPlaying() override { return false; }
  void Play() override { calls.push_back("Play"); }
  void Pause() override { calls.push_back("Pause"); }
  void Stop() override { calls.push_back("Stop"); }
  void OpenIndex(int index) override { calls.push_back("OpenIndex " + std::to_string(index)); }
  void SetSpeed(int step) override { calls.push_back("SetSpeed " + std::to_string(step)); }
  void SetRange(int, int) override {}
  void SetFlip(int) override {}
  void CloseJob() override {}
  void SetSource(const std::string& text) override { calls.push_back("SetSource " + text); }
  void SetSourceType(int type) override {
    calls.push_back("SetSourceType " + std::to_string(type));
  }
  int LoadFile(const std::string&) override { return file_count; }
  int LoadFileList(const std::vector<std::string>& paths) override {
    lists.push_back(paths);
    return file_count;
  }
  // Records the drive letter, e.g. "OpenCard E", so a test can assert that no mount was tried.
  int OpenCard(char letter, const std::string&) override {
    calls.push_back(std::string("OpenCard ") + letter);
    return open_result;
  }
  int LoadCardList() override { return card_count; }
  std::vector<KVFileInfo> Entries(int* status) override {
    *status = entry_status;
    return entries;
  }
  void CloseList() override { calls.push_back("CloseList"); }
  void CloseCard() override { calls.push_back("CloseCard"); }
  void SetVolumePath(const std::string& path) override { calls.push_back("Volume " + path); }
  // A single drive, number 1 and letter E; the fixture copies it into the dialog services so both
  // sides see the same drive.
  std::vector<DriveEntry> Drives() override {
    DriveEntry drive;
    drive.number = 1;
    drive.letter = 'E';
    drive.path = "/dev/null";
    return {drive};
  }
  int DeviceNumber(const DriveEntry& drive) override { return drive.number; }
  int CheckCardPassword(char, const std::string&) override { return password_result; }
  bool IsRecorderCard(char, const std::string&) override { return password_result == 0; }
  // Returns the hours as one byte: -5 gives 0xFB (251), +3 gives 3.
  int SetTimeZone(char, int hours) override {
    timezones.push_back(hours);
    return hours & 0xFF;
  }
};

// Two recordings whose six-byte start stamps differ only in the last byte, 0 and 10; at 300 frames
// and 30 fps each lasts 10 s, so the second starts as the first ends.
std::vector<KVFileInfo> TwoRecordings() {
  std::vector<KVFileInfo> out(2);
  for (int i = 0; i < 2; ++i) {
    const uint8_t stamp[6] = {24, 5, 17, 9, 0, static_cast<uint8_t>(10 * i)};
    std::memcpy(out[static_cast<size_t>(i)].start, stamp, 6);
    out[static_cast<size_t>(i)].total_frames = 300;  // 10 s: back to back
    out[static_cast<size_t>(i)].fps = 30;
  }
  return out;
}

struct Fixture {
  // engine is declared before w, so it is initialized first and takes the raw pointer before the
  // unique_ptr is moved into the window; swapping the two members would leave engine null.
  explicit Fixture(std::unique_ptr<ScriptedEngine> e) : engine(e.get()), w(std::move(e)) {
    w.services.drives = engine->Drives();
    // Every OpenCommand picks the first drive and confirms, unless a test replaces the script.
    w.dialog_script = [](CSourcegetDlg& dialog) {
      dialog.DriveList()->setCurrentIndex(0);
      dialog.ConfirmButton()->click();
    };
  }
  ScriptedEngine* engine;
  test::TestSourceWindow w;
};

std::unique_ptr<ScriptedEngine> Engine() {
  auto e = std::make_unique<ScriptedEngine>();
  e->entries = TwoRecordings();
  return e;
}

// The state every failed or cancelled open must leave: opening state, Open enabled, no source, an
// empty grid and list, and no file index in the browser.
void ExpectEmptyWindow(const test::TestSourceWindow& w, const std::string& what) {
  EXPECT_EQ(w.ui_state, kUiStateOpening) << what;
  EXPECT_TRUE(w.open_enabled) << what;
  EXPECT_FALSE(w.opener->SourceOpen()) << what;
  EXPECT_TRUE(w.GridLabels().empty()) << what;
  EXPECT_EQ(w.list.topLevelItemCount(), 0) << what;
  EXPECT_EQ(w.browser->LastFileIndex(), -1) << what;
}

// Each password-check code yields exactly one box with its text, and the opener stops before any
// mount.
TEST(SourceResults, CardPasswordCheckFailures) {
  struct Case {
    int code;
    int box;
    const char* text;
  };
  const std::vector<Case> cases = {
      {-13, text_id::kNoPrivilege, "No Privilege, Request Administrator Privilege!!!"},
      {-8, text_id::kCardTooSmall, "The card capacity can't be less than 2G !!"},
      {-4, text_id::kWrongPassword, "Wrong password !!\""},
      {-1, text_id::kCheckDisk, "Please make sure your disk is E:\\ ."},
  };
  for (const Case& c : cases) {
    auto e = Engine();
    e->password_result = c.code;
    Fixture f(std::move(e));
    f.w.opener->OpenCommand();
    // ASSERT, so that boxes[0] below is read only when exactly one box appeared.
    ASSERT_EQ(f.w.BoxIds(), std::vector<int>{c.box}) << c.code;
    EXPECT_EQ(f.w.boxes[0].text.toStdString(), c.text) << c.code;
    EXPECT_TRUE(f.w.password_enabled) << c.code;  // the search found no card
    ExpectEmptyWindow(f.w, std::to_string(c.code));
    // rfind at position 0 is a prefix test: it returns 0 only when the call starts with OpenCard.
    for (const std::string& call : f.engine->calls)
      EXPECT_NE(call.rfind("OpenCard", 0), 0u) << c.code;  // nothing mounted
  }
}

// Mount codes map onto boxes: -8 to no privilege; -1, -2, -3 and 4 to check disk; -5, -6 and -99
// to not formatted; -7, and 0 with no cards, to no video data.
TEST(SourceResults, CardLoadResults) {
  struct Case {
    int open;
    int count;
    int box;
    bool timezone;  // set before the box
  };
  const std::vector<Case> cases = {
      {-8, 0, text_id::kNoPrivilege, false},  {-1, 0, text_id::kCheckDisk, false},
      {-2, 0, text_id::kCheckDisk, false},    {-3, 0, text_id::kCheckDisk, false},
      {4, 0, text_id::kCheckDisk, false},     {-5, 0, text_id::kNotFormatted, false},
      {-6, 0, text_id::kNotFormatted, false}, {-99, 0, text_id::kNotFormatted, false},
      {-7, 0, text_id::kNoVideoData, true},   {0, 0, text_id::kNoVideoData, true},
  };
  for (const Case& c : cases) {
    auto e = Engine();
    e->open_result = c.open;
    e->card_count = c.count;
    Fixture f(std::move(e));
    f.w.opener->OpenCommand();
    const std::string what = "open " + std::to_string(c.open);
    EXPECT_EQ(f.w.BoxIds(), std::vector<int>{c.box}) << what;
    // Only -7 and 0 reach the time-zone step before their box; the other codes stop earlier and
    // leave timezones empty.
    EXPECT_EQ(f.engine->timezones.size(), c.timezone ? 1u : 0u) << what;
    ExpectEmptyWindow(f.w, what);
  }
}

TEST(SourceResults, CardOpensWithTimeZoneVolumePathAndState3) {
  Fixture f(Engine());
  f.w.opener->OpenCommand();
  EXPECT_TRUE(f.w.boxes.empty());
  EXPECT_EQ(f.w.ui_state, kUiStateCard);
  // The zone sent is the local UTC offset in whole hours, truncated toward zero: -18000 s gives
  // -5, and TimeZoneValue then holds -5 & 0xFF = 251.
  EXPECT_EQ(f.engine->timezones, std::vector<int>{KVCtrl::UtcOffset() / 3600});
  EXPECT_EQ(f.w.opener->TimeZoneValue(), (KVCtrl::UtcOffset() / 3600) & 0xFF);
  EXPECT_EQ(f.w.services.sources_set, std::vector<std::string>{"car2://1"});
  // The volume path is the device path built from drive letter E.
  const std::vector<std::string> expected = {"SetSourceType 2", "OpenCard E",
                                             "Volume \\\\.\\E:", "SetSpeed 4", "OpenIndex 0"};
  std::vector<std::string> calls;
  // Only commands starting with Set, Open or Volume are kept, so Play, Stop, CloseList and the
  // like may occur anywhere without breaking the order check; since no SetSource entry is
  // expected, the source text reaches only the dialog services.
  for (const std::string& call : f.engine->calls) {
    if (call.rfind("Set", 0) == 0 || call.rfind("Open", 0) == 0 || call.rfind("Volume", 0) == 0)
      calls.push_back(call);
  }
  EXPECT_EQ(calls, expected);
  // One label per recording, read from the grid's first column below row 0.
  EXPECT_EQ(f.w.GridLabels(), (std::vector<std::string>{"G1-1", "G1-2"}));
}

// Failures while the recording list is built, after the card has mounted, still leave the window
// empty.
TEST(SourceResults, BuildFailuresAfterLoading) {
  // The list reports -7: not formatted; an empty list: no video data.
  for (int status : {-7, 0}) {
    auto e = Engine();
    e->entry_status = status;
    // Status 0 with recordings would succeed, so the list is emptied to reach the no-video-data
    // case.
    if (status == 0) e->entries.clear();
    Fixture f(std::move(e));
    f.w.opener->OpenCommand();
    EXPECT_EQ(f.w.BoxIds(),
              std::vector<int>{status == -7 ? text_id::kNotFormatted : text_id::kNoVideoData});
    ExpectEmptyWindow(f.w, std::to_string(status));
  }
}

// Dropped files go straight to LoadFileList with no dialog; a count of 0 shows the file-not-found
// box.
TEST(SourceResults, FilesThatDoNotLoadShow355) {
  auto e = Engine();
  e->file_count = 0;
  Fixture f(std::move(e));
  f.w.opener->OpenDropped({"/nowhere/a.avi", "/nowhere/b.avi"});
  EXPECT_EQ(f.w.dialog_runs, 0);
  EXPECT_EQ(f.w.BoxIds(), std::vector<int>{text_id::kFileNotFound});
  ExpectEmptyWindow(f.w, "files");
  ASSERT_EQ(f.engine->lists.size(), 1u);
  EXPECT_EQ(f.engine->lists[0], (std::vector<std::string>{"/nowhere/a.avi", "/nowhere/b.avi"}));
}

// A drop passes the paths unsorted, exactly as dropped, and opens in the files state without any
// card search.
TEST(SourceResults, DropOrderReachesTheListAndNoSearchRuns) {
  auto e = Engine();
  e->password_result = -4;  // a search would show up as the dialog's password being enabled
  Fixture f(std::move(e));
  f.w.opener->OpenDropped({"/c.avi", "/a.avi", "/b.avi"});
  EXPECT_TRUE(f.w.boxes.empty());
  ASSERT_EQ(f.engine->lists.size(), 1u);
  EXPECT_EQ(f.engine->lists[0], (std::vector<std::string>{"/c.avi", "/a.avi", "/b.avi"}));
  EXPECT_EQ(f.w.ui_state, kUiStateFiles);
  EXPECT_FALSE(f.w.opener->Selection().card_needs_password);
}

// Rejecting the dialog ends the command with no message: one dialog run, no box, the window
// unchanged.
TEST(SourceResults, CancelledDialogEndsTheCommand) {
  Fixture f(Engine());
  f.w.dialog_script = [](CSourcegetDlg& dialog) { dialog.reject(); };
  f.w.opener->OpenCommand();
  EXPECT_EQ(f.w.dialog_runs, 1);
  EXPECT_TRUE(f.w.boxes.empty());
  ExpectEmptyWindow(f.w, "cancel");
}

TEST(SourceResults, LostSourceDropsPendingNextRecordingNotices) {
  Fixture f(Engine());
  f.w.opener->OpenCommand();
  ASSERT_TRUE(f.w.opener->SourceOpen());
  // Two current-entry notices are queued but not handled, so the removal has to drop them.
  f.w.sink.Post(kMsgCurrentEntry, 0, 1);
  f.w.sink.Post(kMsgCurrentEntry, 0, 0);
  EXPECT_TRUE(f.w.opener->HandleMessage(kMsgCardRemoved, 0));
  // Both queued notices were discarded by the drain, not handled.
  EXPECT_EQ(f.w.dropped_8027, 2);
  ExpectEmptyWindow(f.w, "8043");
  // A stale notice that still arrives changes nothing.
  EXPECT_TRUE(f.w.opener->HandleMessage(kMsgCurrentEntry, 1));
  // The row stays 0 although the stale notice asked for entry 1.
  EXPECT_EQ(f.w.browser->CurrentRow(), 0);
  // With no source open, the opener does not take position messages.
  EXPECT_FALSE(f.w.opener->HandleMessage(kMsgPosition, 10));
}

}  // namespace
}  // namespace trackette
