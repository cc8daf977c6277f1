// Helpers of the app tests: a scratch folder to run in, recorders for message
// boxes and debug output, and message-queue chores.
#pragma once

#include <string>
#include <vector>

#include "platform/os/os.h"

namespace test {

// A fresh folder under the current one, made current for the helper's lifetime.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Writes a file; backslashes separate folders, which are made as needed.
  void Write(const std::string& name, const std::string& content);

 private:
  std::string previous_;
  std::string path_;
};

enum class BoxIcon { Error, Warning, Information };

// Records message boxes instead of showing them.
class MessageBoxRecorder {
 public:
  void Start();
  void Stop();
  std::vector<std::string>& texts;
  std::vector<BoxIcon>& icons;
  MessageBoxRecorder();
};

// Collects the debug output.
class DebugCapture {
 public:
  void Start();
  void Stop();
  std::string& text;
  DebugCapture();
};

// Takes every queued message without dispatching it; true when WM_QUIT was among them.
bool DrainMessages();
inline bool QuitPosted() { return DrainMessages(); }
void SleepMilliseconds(unsigned ms);
// A main window whose messages go to ActiveApp; the caller destroys it.
os::Window* MakeWindow();

}  // namespace test
