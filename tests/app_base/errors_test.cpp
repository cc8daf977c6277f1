/*
 * Checks how failures reach the player: the text, title and icon of the message box, and whether
 * the main window is closed afterwards. A hook records the boxes instead of showing them, and a
 * window procedure notes close messages; both write to one event list, so their order can be
 * compared. Most tests call ShowError on a framework object of their own. The language and font
 * checks run on the global Application instead, so that test saves what it changes and puts it
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_framework.h"
#include "app/errors.h"
#include "app/game_app.h"
#include "app/text_table.h"
#include "overlay/bitmap_font.h"
#include "platform/os/os.h"

namespace {

// What one message box would have shown, copied so that it can be checked after the call returns.
struct Box {
  std::string text;
  std::string title;
  os::MessageBoxIcon icon;
};
// Boxes and window closes share this list because the tests check their order, which two separate
// lists could not show.
std::vector<std::string> Events;
std::vector<Box> Boxes;

void RecordBox(const char* text, const char* title, os::MessageBoxIcon icon) {
  Boxes.push_back({text, title, icon});
  Events.push_back("box");
}

// Notes the close request, then passes it on like other messages, so the window behaves as usual.
os::LResult RecordingProc(os::Window* window, std::uint32_t message, os::WParam wParam,
                          os::LParam lParam) {
  if (message == os::WM_CLOSE) Events.push_back("close");
  return os::DefaultWindowProc(window, message, wParam, lParam);
}

// ShowError adds one of these endings to the text of the code, chosen by the error kind: this one
// for fatal errors, the next for the switch to the reference device.
const char FatalSentence[] = "\n\nThis sample will now exit.";
const char ReferenceSentence[] =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\n"
    "Direct3D feature set, but runs very slowly.";

class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Events.clear();
    Boxes.clear();
    os::SetMessageBoxHook(RecordBox);
    // The caption becomes the title of the box.
    app_.caption = "Quarvend";
    // Without a window a fatal error has nothing to close, so tests that do not need one run
    // without a display.
    app_.mainWindow = nullptr;
  }
  // The hook is global; left in place it would go on catching the boxes of later tests.
  void TearDown() override { os::SetMessageBoxHook(nullptr); }

  AppFramework app_;
};

TEST_F(ErrorsTest, EveryCodeHasItsText) {
  struct Case {
    os::Result code;
    const char* text;
  } cases[] = {
      {AppErrorInitDirect3D,
       "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
       "DirectX is correctly installed on your\nsystem.  Also make sure that this program\n"
       "was compiled with header files that match\nthe installed DirectX DLLs."},
      {AppErrorNoCompatibleDevice, "Could not find any compatible Direct3D\ndevices."},
      {AppErrorDesktopWindow,
       "This sample cannot run in a desktop\nwindow with the current display settings.\n"
       "Please change your desktop settings to a\n16- or 32-bit display mode and re-run this\n"
       "sample."},
      {AppErrorNoHardwareAccel, "No hardware-accelerated Direct3D devices\nwere found."},
      {AppErrorHardwareFeatures,
       "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
       "accelerator."},
      {AppErrorHardwareNoWindow,
       "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the "
       "app is running to see a\nlist of available devices and modes."},
      {AppErrorHardwareDesktopSettings,
       "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"
       "desktop display settings.\nPress F2 while the app is running to see a\nlist of "
       "available devices and modes."},
      {AppErrorHardwareFeaturesDesktop,
       "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
       "accelerator with the current desktop display\nsettings.\nPress F2 while the app is "
       "running to see a\nlist of available devices and modes."},
      {AppErrorReferenceCount,
       "A D3D object has a non-zero reference\ncount (meaning things were not properly\n"
       "cleaned up)."},
      {AppErrorLoadMedia, "Could not load required media."},
      {AppErrorResetDevice, "Could not reset the Direct3D device."},
      {static_cast<os::Result>(0x8007000Eu), "Not enough memory."},
      {static_cast<os::Result>(0x8876017Cu), "Not enough video memory."},
      {static_cast<os::Result>(0x82000002u),
       "Generic application error. Enable\ndebug output for detailed information."},
      {static_cast<os::Result>(0x80004005u),
       "Generic application error. Enable\ndebug output for detailed information."},
  };
  for (const Case& c : cases) {
    // Prints the failing code in hexadecimal, the form used in the table.
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    Boxes.clear();
    // ShowError hands back the code it was given, so a caller can report an error and return it in
    // one statement.
    EXPECT_EQ(app_.ShowError(c.code, ErrorKindFatal), c.code);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, std::string(c.text) + FatalSentence);
    EXPECT_EQ(Boxes[0].title, "Quarvend");
    EXPECT_EQ(Boxes[0].icon, os::MessageBoxError);

    // Emptied so that the count of one below covers the second call alone.
    Boxes.clear();
    EXPECT_EQ(app_.ShowError(c.code, ErrorKindReferenceDevice), c.code);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, std::string(c.text) + ReferenceSentence);
    EXPECT_EQ(Boxes[0].icon, os::MessageBoxWarning);
  }
}

// The values are compared as unsigned because the codes have their top bit set. The numbering has
// a gap here: 0x82000001 and 0x82000003 are named, and 0x82000002 appears in the text table only
// as a bare number.
TEST_F(ErrorsTest, CodesKeepTheirNumbers) {
  EXPECT_EQ(static_cast<std::uint32_t>(AppErrorInitDirect3D), 0x82000001u);
  EXPECT_EQ(static_cast<std::uint32_t>(AppErrorNoCompatibleDevice), 0x82000003u);
  EXPECT_EQ(static_cast<std::uint32_t>(AppErrorResetDevice), 0x8200000Cu);
  EXPECT_TRUE(os::Failed(AppErrorLoadMedia));
  EXPECT_EQ(ErrorKindFatal, 1);
  EXPECT_EQ(ErrorKindReferenceDevice, 2);
}

TEST_F(ErrorsTest, FatalErrorClosesTheMainWindowBeforeReturning) {
  os::Window* window =
      os::CreateMainWindow("Quarvend", os::WS_CAPTION, 320, 240, RecordingProc, 101);
  if (window == nullptr) GTEST_SKIP() << "no window on this display";
  app_.mainWindow = window;
  app_.ShowError(AppErrorResetDevice, ErrorKindFatal);
  // No message loop runs in this test, so the close must have been delivered inside ShowError,
  // after the box.
  EXPECT_EQ(Events, (std::vector<std::string>{"box", "close"}));
  EXPECT_EQ(Boxes[0].text, "Could not reset the Direct3D device.\n\nThis sample will now exit.");

  EXPECT_EQ(app_.failureShown, 1) << "the program must end with a failure code";

  // The reference warning lets the program go on, and end well.
  Events.clear();
  // The fatal call above set the flag; it is zeroed so the check below shows that the reference
  // warning does not set it.
  app_.failureShown = 0;
  app_.ShowError(os::kFail, ErrorKindReferenceDevice);
  EXPECT_EQ(Events, (std::vector<std::string>{"box"}));
  EXPECT_EQ(app_.failureShown, 0);
  // The framework forgets the window before it is destroyed, so app_ never holds a pointer to a
  // dead window.
  app_.mainWindow = nullptr;
  os::DestroyWindow(window);
}

// The game cannot be used without its texts or fonts: one box naming the file and what is
// wrong, then the window is closed.
TEST_F(ErrorsTest, LanguageFileOrFontPictureFaultGivesOneBoxNamingTheFile) {
  // Loading a file changes this global state, which CheckLanguageText then turns into a box. It is
  // saved here and restored after the loop.
  const TextFileState keptState = LastTextFileState;
  const char* const keptCaption = Application.caption;
  Application.caption = "Quarvend";
  // A file that exists but holds no quoted text. It must be reported as not a language file rather
  // than as missing.
  std::ofstream("no_texts.txt") << "SID0 no quotes\r\n";
  const struct {
    const char* file;
    const char* box;
  } texts[] = {{"not_here.txt", "not_here.txt is missing"},
               {"no_texts.txt", "no_texts.txt is not a language file"}};
  for (const auto& c : texts) {
    Boxes.clear();
    // The load itself shows no box; it leaves the outcome for the check on the next line.
    LoadTextResourceAs(LanguageEnglish, c.file);
    EXPECT_TRUE(os::Failed(Application.CheckLanguageText())) << c.file;
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, c.box);
    EXPECT_EQ(Boxes[0].title, "Quarvend");
    EXPECT_EQ(Boxes[0].icon, os::MessageBoxError);
  }
  std::remove("no_texts.txt");
  LastTextFileState = keptState;

  // No font has its atlas here; the first one is named, and the window is closed after. The
  // atlas lives in a folder of this test's own, so a run from the run folder keeps its pictures.
  os::Window* window =
      os::CreateMainWindow("Quarvend", os::WS_CAPTION, 320, 240, RecordingProc, 101);
  // This may be null when there is no display. The boxes are still checked then, and the close
  // events are skipped.
  Application.mainWindow = window;
  // The name uses a backslash, as the game's own names do, while the expected box texts show it
  // with a forward slash.
  std::snprintf(Application.fonts[FontLarge]->fileName, FontFileNameSize, "%s",
                "errors_fonts\\Font1E.tga");
  Events.clear();
  Boxes.clear();
  // The folder does not exist yet, so this call meets a missing file. The next one finds a file
  // whose content is no picture.
  EXPECT_TRUE(os::Failed(Application.CheckFonts()));
  std::filesystem::create_directories("errors_fonts");
  std::ofstream("errors_fonts/Font1E.tga") << "not a picture";
  EXPECT_TRUE(os::Failed(Application.CheckFonts()));
  // The folder, the font name, the window and the caption are put back before the remaining
  // checks, so a failed assertion there cannot leave them changed for other tests.
  std::filesystem::remove_all("errors_fonts");
  Application.fonts[FontLarge]->fileName[0] = '\0';
  Application.mainWindow = nullptr;
  Application.caption = keptCaption;
  if (window != nullptr) {
    os::DestroyWindow(window);
    // Each of the two font checks shows its box first and then closes the window, giving two
    // pairs.
    EXPECT_EQ(Events, (std::vector<std::string>{"box", "close", "box", "close"}));
  }
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].text, "errors_fonts/Font1E.tga is missing");
  EXPECT_EQ(Boxes[1].text, "errors_fonts/Font1E.tga is not a readable picture");
}

// SetUp left mainWindow null, so the error code still comes back and the box is the only event.
TEST_F(ErrorsTest, FatalErrorWithoutAWindowOnlyShowsTheBox) {
  EXPECT_EQ(app_.ShowError(AppErrorInitDirect3D, ErrorKindFatal), AppErrorInitDirect3D);
  EXPECT_EQ(Events, (std::vector<std::string>{"box"}));
}

}  // namespace
