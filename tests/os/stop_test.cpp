// SIGTERM and SIGINT as a stop request: one WM_CLOSE for the main window, and an open dialog
// ends as if cancelled.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/os/internal.h"
#include "platform/os/os.h"

namespace {

// Raises a real signal in the test process, then pumps the queue and counts the WM_CLOSE messages
// that reach CountCloses. Each test runs once for SIGTERM and once for SIGINT, with a window of
// its own. TearDown removes the hook, the window and any pending request, so one signal cannot
// count in the next test.
int g_closes = 0;

os::LResult CountCloses(os::Window*, std::uint32_t message, os::WParam, os::LParam) {
  if (message == os::WM_CLOSE) ++g_closes;
  return 0;
}

// Starts the count afresh on each call. The extra passes pick up messages that appear after the
// queue first ran empty.
int DispatchPending() {
  g_closes = 0;
  os::Message m;
  for (int pass = 0; pass < 3; ++pass) {
    while (os::PeekMessage(&m, true)) {
      if (m.message != os::WM_QUIT) os::DispatchMessage(m);
    }
  }
  return g_closes;
}

const os::DialogControl kControls[] = {
    {os::IDOK, os::ControlKind::DefaultButton, "OK", 10, 10, 40, 14, true},
};
const os::DialogTemplate kTemplate{"Stop", 100, 40, kControls, 1};

std::intptr_t EndOnButtons(os::Window* d, std::uint32_t message, os::WParam w, os::LParam) {
  if (message == os::WM_COMMAND) os::EndDialog(d, static_cast<std::intptr_t>(os::LowWord(w)));
  return 1;
}

class StopSignal : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    window_ = os::CreateMainWindow("stop", os::WS_CAPTION, 64, 64, CountCloses, 0);
    ASSERT_NE(window_, nullptr);
    DispatchPending();
    struct sigaction now {};
    sigaction(GetParam(), nullptr, &now);
    // An ignored signal would make raise do nothing, and the expected close would not come.
    if (now.sa_handler == SIG_IGN) GTEST_SKIP() << "the parent made this process ignore it";
  }
  void TearDown() override {
    os::SetDialogFrameHook(nullptr);
    os::DestroyWindow(window_);
    DispatchPending();
    os::detail::ClearStopRequest();
  }
  os::Window* window_ = nullptr;
};

TEST_P(StopSignal, ClosesTheMainWindowOnce) {
  std::raise(GetParam());
  EXPECT_EQ(DispatchPending(), 1);
  EXPECT_EQ(DispatchPending(), 0) << "the request is delivered once";
}

TEST_P(StopSignal, CancelsAnOpenDialog) {
  int frames = 0;
  os::SetDialogFrameHook([&](os::DialogSession& session, int frame) {
    frames = frame;
    if (frame == 1) std::raise(GetParam());
    if (frame > 50) session.Click(os::IDOK);  // never hang the suite
  });
  EXPECT_EQ(os::RunModalDialog(window_, kTemplate, EndOnButtons, 0), os::IDCANCEL);
  // Few frames and IDCANCEL show that the signal ended the dialog; the fallback click at frame 51
  // would give IDOK.
  EXPECT_LT(frames, 5);
  EXPECT_EQ(DispatchPending(), 1) << "the owner still gets its close";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT));

}  // namespace
