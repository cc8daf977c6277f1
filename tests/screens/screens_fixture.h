// The menu screens on a real offscreen device, with block fonts, the game's English
// texts and files written into the scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/clock.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "app/text_table.h"
#include "overlay/overlay_fixture.h"
#include "overlay/sprite.h"
#include "platform/os/os.h"
#include "screen_input.h"

namespace screenstest {

// Writes a file; backslashes separate folders, which are made as needed.
inline void WriteFile(const std::string& name, const std::string& content) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void CopyFromGame(const std::string& name) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  WriteFile(name, ReadWholeFile(std::string(QUARVEND_GAME_DIR) + "/" + path));
}

class ScreensTest : public overlaytest::OverlayTest, protected ScreenInput {
 protected:
  static void SetUpTestSuite() {
    ClearTextResources();
    LoadTextResourceAs(LanguageEnglish, QUARVEND_GAME_DIR "/english.txt");
  }

  void SetUp() override {
    OverlayTest::SetUp();
    LoadBlockFonts();
    HandleClockRequest(ClockStart);
    ScreenInputCallback = nullptr;
    ScreenUpdateCallback = nullptr;
    LastMessage = 0;
    std::filesystem::remove_all("level");
    std::filesystem::remove_all("saves");
    std::filesystem::remove_all("interface");
    std::filesystem::remove_all("xdata");
  }

  void TearDown() override {
    GoToScreen(0);  // no screen: tears the last one down
    Application.ReleaseMeshPool();
    OverlayTest::TearDown();
  }

  static std::string LabelText(std::int32_t slot) { return Application.sprites[slot]->text; }
};

}  // namespace screenstest
