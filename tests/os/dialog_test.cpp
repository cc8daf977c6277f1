// A small template run through its procedure by the scripted driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/os.h"

namespace {

constexpr int kList = 100, kWindow = 101, kFull = 102, kOther = 103;

const os::DialogControl kControls[] = {
    {kList, os::ControlKind::ComboList, nullptr, 10, 10, 80, 100, false},
    {kWindow, os::ControlKind::RadioButton, "&Window", 10, 30, 60, 12, true},
    {kFull, os::ControlKind::RadioButton, "&Full", 10, 45, 60, 12, false},
    {kOther, os::ControlKind::RadioButton, "&Other", 10, 60, 60, 12, false},
    {os::IDOK, os::ControlKind::DefaultButton, "OK", 100, 10, 40, 14, true},
    {os::IDCANCEL, os::ControlKind::PushButton, "Cancel", 100, 30, 40, 14, false},
    {-1, os::ControlKind::GroupBox, "Frame", 5, 5, 90, 80, false},
};
// The 7 must match the number of entries in kControls.
const os::DialogTemplate kTemplate{"Test", 150, 90, kControls, 7};

// The state behind the dialog, owned by the test and handed to Proc through the last parameter of
// RunModalDialog. `events` holds "init" and then one "id/code" entry per command.
struct Log {
  std::vector<std::string> events;
  int chosen = -1;
  bool windowed = true;
};
// Set on WM_INITDIALOG and used by all later messages. It points at a local of the running test,
// so it is valid only during that test's dialog.
Log* g_log = nullptr;

// Rebuilds every control from the log, so the log is the one source of truth. The selection must
// be set again because the list has just been emptied.
void Refill(os::Window* d) {
  os::ComboReset(d, kList);
  for (int i = 0; i < 3; ++i) {
    int at = os::ComboAddString(d, kList, ("mode " + std::to_string(i)).c_str());
    // Item data is 10 plus the entry's number, which keeps it distinct from the list index; Proc
    // takes the 10 off again.
    os::ComboSetItemData(d, kList, at, 10 + i);
  }
  os::ComboSetSelection(d, kList, g_log->chosen);
  os::SetCheck(d, kWindow, g_log->windowed);
  os::SetCheck(d, kFull, !g_log->windowed);
  os::EnableControl(d, kList, !g_log->windowed);
}

std::intptr_t Proc(os::Window* d, std::uint32_t message, os::WParam w, os::LParam l) {
  if (message == os::WM_INITDIALOG) {
    g_log = reinterpret_cast<Log*>(l);
    g_log->events.push_back("init");
    g_log->chosen = 1;
    Refill(d);
    return 1;
  }
  if (message != os::WM_COMMAND) return 0;
  // Read before Refill, which would otherwise put the old radio state back over the user's click.
  g_log->windowed = os::GetCheck(d, kWindow);
  const int id = static_cast<int>(os::LowWord(w));
  const std::uint32_t code = os::HighWord(w);
  g_log->events.push_back(std::to_string(id) + "/" + std::to_string(code));
  if (id == os::IDOK) {
    os::EndDialog(d, 1);
    return 1;
  }
  if (id == os::IDCANCEL) {
    os::EndDialog(d, 2);
    return 1;
  }
  if (id == kList && code == os::CBN_SELENDOK) {
    // Entry 2 carries 12, so `chosen` becomes 2.
    g_log->chosen = static_cast<int>(
        os::ComboGetItemData(d, kList, os::ComboGetSelection(d, kList)) - 10);
  }
  // OK and Cancel have already returned, so a dialog that has ended isn't refilled.
  Refill(d);
  return 1;
}

}  // namespace

TEST(Dialog, ScriptDrivesTheProcedure) {
  Log log;
  os::SetDialogScript([](os::DialogSession& s) {
    os::Window* d = s.window();
    EXPECT_EQ(os::ComboCount(d, kList), 3);
    EXPECT_EQ(os::ComboText(d, kList, 1), "mode 1");
    EXPECT_FALSE(os::IsControlEnabled(d, kList));
    s.Choose(kList, 2);  // disabled: ignored
    EXPECT_EQ(os::ComboGetSelection(d, kList), 1);
    // Window is now unchecked, so Proc stores windowed = false and Refill checks Full and enables
    // the list.
    s.Click(kOther);  // same automatic group: unchecks Window
    EXPECT_FALSE(os::GetCheck(d, kWindow));
    EXPECT_TRUE(os::GetCheck(d, kFull));  // the refill turned Full on
    EXPECT_TRUE(os::IsControlEnabled(d, kList));
    s.Choose(kList, 2);
    EXPECT_EQ(os::ComboGetSelection(d, kList), 2);
    s.Click(os::IDOK);
    EXPECT_TRUE(s.Ended());
    s.Click(kWindow);  // after the end nothing reaches the procedure
  });
  const std::intptr_t result = os::RunModalDialog(nullptr, kTemplate, Proc, reinterpret_cast<os::LParam>(&log));
  os::SetDialogScript(nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(log.chosen, 2);
  EXPECT_FALSE(log.windowed);
  // The choice made while the list was disabled and the click after the end leave no entry. 103/0
  // is the click on Other, 100/9 the accepted choice and 1/0 the OK button.
  EXPECT_EQ(log.events, (std::vector<std::string>{"init", "103/0", "100/9", "1/0"}));
}

TEST(Dialog, ScriptThatEndsNothingCancels) {
  Log log;
  os::SetDialogScript([](os::DialogSession&) {});
  // When the script returns with the dialog still open, the driver sends Cancel, and Proc answers
  // by ending with 2.
  EXPECT_EQ(os::RunModalDialog(nullptr, kTemplate, Proc, reinterpret_cast<os::LParam>(&log)), 2);
  os::SetDialogScript(nullptr);
  EXPECT_EQ(log.events.back(), "2/0");
}

TEST(Dialog, NoDisplayAndNoScriptFails) {
  Log log;
  // Under the offscreen driver there is nothing to show the dialog on.
  EXPECT_EQ(os::RunModalDialog(nullptr, kTemplate, Proc, reinterpret_cast<os::LParam>(&log)), -1);
  // A missing procedure fails with the same -1, a value that Proc itself never passes to
  // EndDialog.
  EXPECT_EQ(os::RunModalDialog(nullptr, kTemplate, nullptr, 0), -1);
}
