// Modal dialogs: a template of controls in dialog units, run over the main window with a
// dialog procedure that receives WM_INITDIALOG and WM_COMMAND and drives the controls
// through the calls below. The real host draws the dialog in a second window; a scripted
// driver runs the same procedure with no window, for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/types.h"

namespace os {

enum class ControlKind {
  ComboList,      // drop-down list
  RadioButton,    // automatic radio button; a group runs from a group start to the next
  PushButton,
  DefaultButton,  // also pressed by Enter
  GroupBox,
  Label,
};

struct DialogControl {
  int id;                 // -1 for controls nothing addresses
  ControlKind kind;
  const char* text;       // '&' marks the mnemonic
  int x, y, width, height;  // dialog units
  bool groupStart;
};

struct DialogTemplate {
  const char* title;
  int width, height;  // dialog units
  const DialogControl* controls;
  int controlCount;
};

// Returns nonzero when it handled the message.
using DialogProc = std::intptr_t (*)(Window* dialog, std::uint32_t message, WParam wParam,
                                     LParam lParam);

// Runs the dialog modally over `owner` (whose input is blocked meanwhile) and returns the
// value given to EndDialog; Escape, the close box and a stop signal act as the IDCANCEL
// button. The window manager is told the owner (the dialog stays above it); the dialog
// opens raised with the focus, which goes back to the owner when it ends. -1 when the
// dialog cannot be shown.
std::intptr_t RunModalDialog(Window* owner, const DialogTemplate& dialogTemplate,
                             DialogProc proc, LParam initParam);
void EndDialog(Window* dialog, std::intptr_t result);

// Combo lists (unsorted). Index -1 means no selection or no such entry.
void ComboReset(Window* dialog, int id);
int ComboAddString(Window* dialog, int id, const char* text);
void ComboSetItemData(Window* dialog, int id, int index, std::intptr_t data);
std::intptr_t ComboGetItemData(Window* dialog, int id, int index);
void ComboSetSelection(Window* dialog, int id, int index);
int ComboGetSelection(Window* dialog, int id);
int ComboCount(Window* dialog, int id);
std::string ComboText(Window* dialog, int id, int index);

// Radio buttons: checking one through a click unchecks the rest of its group; SetCheck
// changes only the one button, as the program asks.
bool GetCheck(Window* dialog, int id);
void SetCheck(Window* dialog, int id, bool checked);

void EnableControl(Window* dialog, int id, bool enabled);
bool IsControlEnabled(Window* dialog, int id);

// What a user can do to a dialog; the real host and the scripted driver both act through it.
class DialogSession {
 public:
  explicit DialogSession(Window* dialog) : dialog_(dialog) {}
  Window* window() const { return dialog_; }
  // Clicks a button (radio buttons follow their group), as the user would.
  void Click(int id);
  // Picks an entry of a combo list and confirms it (CBN_SELENDOK).
  void Choose(int id, int index);
  // Escape or the close box.
  void Cancel();
  bool Ended() const;

 private:
  Window* dialog_;
};

// Test seam: while set, RunModalDialog opens no window; it sends WM_INITDIALOG, then calls
// `script`, which acts on the session; the dialog ends when the script ends it (or with
// IDCANCEL when the script returns without ending it).
using DialogScript = std::function<void(DialogSession& session)>;
void SetDialogScript(DialogScript script);

// Test seam for the real host: while set (and no script is), RunModalDialog opens its window
// even on a video driver with no display, and calls `hook` after every drawn frame, counting
// from 0. The hook must end the dialog through the session sooner or later.
using DialogFrameHook = std::function<void(DialogSession& session, int frame)>;
void SetDialogFrameHook(DialogFrameHook hook);

}  // namespace os
