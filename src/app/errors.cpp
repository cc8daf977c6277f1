/*
 * Turns result codes into message boxes and ends the program on fatal ones. The text is looked up
 * by code, extended with a sentence for the kind of error and shown under the application's
 * caption. The code is handed back, so a caller can report and return in one statement. Fatal
 * errors and file errors also set failureShown and send WM_CLOSE to the main window if there is
 * one.
 */
#include "app/errors.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_framework.h"
#include "platform/os/os.h"

namespace {

constexpr os::Result OutOfVideoMemory = static_cast<os::Result>(0x8876017Cu);

struct ErrorText {
  os::Result code;
  const char* text;
};

// Searched from the top by exact code. A code without a row here gets GenericText, so a new error
// needs its own row to be explained.
const ErrorText ErrorTexts[] = {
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
     "Your Direct3D hardware accelerator cannot\nrender into a window.\n"
     "Press F2 while the app is running to see a\nlist of available devices and modes."},
    {AppErrorHardwareDesktopSettings,
     "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"
     "desktop display settings.\n"
     "Press F2 while the app is running to see a\nlist of available devices and modes."},
    {AppErrorHardwareFeaturesDesktop,
     "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
     "accelerator with the current desktop display\nsettings.\n"
     "Press F2 while the app is running to see a\nlist of available devices and modes."},
    {AppErrorReferenceCount,
     "A D3D object has a non-zero reference\ncount (meaning things were not properly\n"
     "cleaned up)."},
    {AppErrorLoadMedia, "Could not load required media."},
    {AppErrorResetDevice, "Could not reset the Direct3D device."},
    {os::kOutOfMemory, "Not enough memory."},
    {OutOfVideoMemory, "Not enough video memory."},
};

const char GenericText[] =
    "Generic application error. Enable\ndebug output for detailed information.";
const char FatalSentence[] = "\n\nThis sample will now exit.";
const char ReferenceSentence[] =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\n"
    "Direct3D feature set, but runs very slowly.";

const char* TextOf(os::Result code) {
  for (const ErrorText& e : ErrorTexts)
    if (e.code == code) return e.text;
  return GenericText;
}

// Appends as much of `tail` as the buffer holds; the buffer stays terminated.
void Append(char* buffer, const char* tail) {
  // The buffer must hold ErrorTextSize bytes and be terminated already. strncat adds its
  // terminator beyond the count it is given, hence the extra 1: with 100 characters used, at most
  // 411 are added and the terminator lands in the last of the 512 bytes.
  const std::size_t used = std::strlen(buffer);
  std::strncat(buffer, tail, ErrorTextSize - 1 - used);
}

}  // namespace

os::Result AppFramework::ShowError(os::Result code, ErrorKind kind) {
  // Zeroed because Append measures the existing text first.
  char text[ErrorTextSize] = {};
  Append(text, TextOf(code));
  const char* title = caption != nullptr ? caption : "";
  if (kind == ErrorKindFatal) {
    // Set before the box and the close message, so code that runs during either can already see
    // it.
    failureShown = 1;
    Append(text, FatalSentence);
    os::ShowMessageBox(text, title, os::MessageBoxError);
    if (mainWindow != nullptr) os::SendMessage(mainWindow, os::WM_CLOSE, 0, 0);
  } else if (kind == ErrorKindReferenceDevice) {
    Append(text, ReferenceSentence);
    os::ShowMessageBox(text, title, os::MessageBoxWarning);
  }
  return code;
}

// Ends the program like a fatal ShowError, but with a text built from the file name, and returns
// AppErrorLoadMedia whatever the problem was.
os::Result AppFramework::ShowFileError(const char* file, const char* problem) {
  char text[ErrorTextSize];
  // Named as the player finds it on disk.
  std::snprintf(text, sizeof text, "%s %s", os::ToHostPath(file).c_str(), problem);
  failureShown = 1;
  os::ShowMessageBox(text, caption != nullptr ? caption : "", os::MessageBoxError);
  if (mainWindow != nullptr) os::SendMessage(mainWindow, os::WM_CLOSE, 0, 0);
  return AppErrorLoadMedia;
}
