#include "test_support.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "app/app_framework.h"

namespace test {

namespace {

std::vector<std::string> BoxTexts;
std::vector<BoxIcon> BoxIcons;
std::string DebugText;

void RecordBox(const char* text, const char*, os::MessageBoxIcon icon) {
  BoxTexts.emplace_back(text);
  BoxIcons.push_back(icon == os::MessageBoxError     ? BoxIcon::Error
                     : icon == os::MessageBoxWarning ? BoxIcon::Warning
                                                     : BoxIcon::Information);
}

void RecordDebug(const char* text) { DebugText += text; }

}  // namespace

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  previous_ = std::filesystem::current_path().string();
  path_ = previous_ + "/scratch_" + std::to_string(::getpid()) + "_" +
          std::to_string(counter++);
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  std::filesystem::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::string& content) {
  std::string host = name;
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  const std::filesystem::path p(host);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

MessageBoxRecorder::MessageBoxRecorder() : texts(BoxTexts), icons(BoxIcons) {}

void MessageBoxRecorder::Start() {
  BoxTexts.clear();
  BoxIcons.clear();
  os::SetMessageBoxHook(RecordBox);
}

void MessageBoxRecorder::Stop() { os::SetMessageBoxHook(nullptr); }

DebugCapture::DebugCapture() : text(DebugText) {}

void DebugCapture::Start() {
  DebugText.clear();
  os::SetDebugSink(RecordDebug);
}

void DebugCapture::Stop() { os::SetDebugSink(nullptr); }

bool DrainMessages() {
  bool quit = false;
  os::Message msg;
  while (os::PeekMessage(&msg, true)) {
    if (msg.message == os::WM_QUIT) quit = true;
  }
  return quit;
}

void SleepMilliseconds(unsigned ms) { os::SleepMilliseconds(ms); }

os::Window* MakeWindow() {
  return os::CreateMainWindow("test window", WindowStyleWindowed, 800, 600, ForwardWindowMessage,
                              0);
}

}  // namespace test
