// Dialog control model, the scripted driver and the modal host drawn with Dear ImGui.
#include <string>

#include <SDL_opengl.h>

#include "backends/imgui_impl_opengl2.h"
#include "backends/imgui_impl_sdl.h"
#include "imgui.h"
#include "platform/os/internal.h"

namespace os {
namespace {

// Function-local, so a script can be set during static construction and still find the object
// ready.
DialogScript& Script() {
  static DialogScript script;
  return script;
}

DialogFrameHook& FrameHook() {
  static DialogFrameHook hook;
  return hook;
}

// Looks up the live state of a control; null for a null window, a window that is no dialog, or an
// id the template did not name. The pointer goes into a std::map, so it stays good while the
// procedure changes other controls.
DialogControlState* Control(Window* dialog, int id) {
  if (dialog == nullptr || !dialog->dialog) return nullptr;
  auto it = dialog->dialog->controls.find(id);
  return it == dialog->dialog->controls.end() ? nullptr : &it->second;
}

// Calls the dialog procedure directly, not through the message queue, so its effects are visible
// when this returns. Once the dialog has ended nothing more is sent.
void SendCommand(Window* dialog, int id, std::uint32_t notification) {
  if (dialog == nullptr || !dialog->dialog || dialog->dialog->ended) return;
  // Notification in the high word, control id in the low one: id 5 with notification 2 gives
  // 0x20005.
  const WParam w = (static_cast<WParam>(notification) << 16) | (static_cast<WParam>(id) & 0xFFFF);
  dialog->dialog->proc(dialog, WM_COMMAND, w, 0);
}

// Builds the dialog record and its controls from the template; radio buttons are grouped
// from one group start to the next.
Window* MakeDialog(const DialogTemplate& t, DialogProc proc) {
  auto* w = new Window;
  w->dialog = std::make_unique<DialogState>();
  // Only the address is kept, so the template must outlive the run.
  w->dialog->dialogTemplate = &t;
  w->dialog->proc = proc;
  int group = 0;
  for (int i = 0; i < t.controlCount; ++i) {
    const DialogControl& c = t.controls[i];
    // Controls before the first group start share group 0. The counter moves before the id check,
    // so a control with id -1 can still open a group.
    if (c.groupStart) ++group;
    // Controls with id -1 get no state; DrawControls paints them straight from the template.
    if (c.id == -1) continue;
    DialogControlState& s = w->dialog->controls[c.id];
    s.kind = c.kind;
    s.text = c.text ? c.text : "";
    s.group = group;
  }
  return w;
}

// Drops single ampersands and turns a doubled one into one: "&Open" becomes "Open" and "A&&B"
// becomes "A&B". Null gives an empty string.
std::string StripMnemonic(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '&' && p[1] != '&') continue;
    out += *p;
  }
  return out;
}

// Runs the test script against the session in place of a window. A script that returns early has
// the dialog cancelled for it, so the caller finds a result set.
bool ScriptedRun(Window* dialog) {
  DialogSession session(dialog);
  if (Script()) Script()(session);
  if (!dialog->dialog->ended) session.Cancel();
  return true;
}

// Dialog units to pixels, roomy enough for the host font's labels.
constexpr float kUnitX = 2.0f;
constexpr float kUnitY = 1.9f;

// Draws one frame of the template in order and turns what the user did into session calls, which
// run the dialog procedure at once, in the middle of drawing. State is read from the control
// records in each frame, so a change made by the procedure shows without any redraw request.
void DrawControls(Window* dialog, DialogSession& session) {
  const DialogTemplate& t = *dialog->dialog->dialogTemplate;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetWindowPos();
  for (int i = 0; i < t.controlCount; ++i) {
    const DialogControl& c = t.controls[i];
    const ImVec2 pos(c.x * kUnitX, c.y * kUnitY);
    const float width = c.width * kUnitX;
    const std::string label = StripMnemonic(c.text);
    // ImGui hides what follows "##" but uses it to tell widgets apart. The template index is added
    // because several controls may share id -1 or the same label.
    const std::string id = "##" + std::to_string(c.id) + "_" + std::to_string(i);
    DialogControlState* s = c.id == -1 ? nullptr : Control(dialog, c.id);
    const bool enabled = s == nullptr || s->enabled;
    ImGui::SetCursorPos(pos);
    ImGui::BeginDisabled(!enabled);
    switch (c.kind) {
      case ControlKind::GroupBox: {
        // The draw list works in screen coordinates while SetCursorPos is relative to the window,
        // hence the origin. The frame starts 7 pixels down so that the title sits across its top
        // edge.
        const ImVec2 a(origin.x + pos.x, origin.y + pos.y + 7);
        const ImVec2 b(origin.x + pos.x + width, origin.y + pos.y + c.height * kUnitY);
        draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border));
        ImGui::SetCursorPos(ImVec2(pos.x + 8, pos.y));
        ImGui::TextUnformatted(label.c_str());
        break;
      }
      case ControlKind::Label:
        ImGui::TextUnformatted(label.c_str());
        break;
      case ControlKind::RadioButton:
        // The check mark comes from our state, not ImGui's; Click changes it together with the
        // rest of the group.
        if (ImGui::RadioButton((label + id).c_str(), s && s->checked)) session.Click(c.id);
        break;
      case ControlKind::PushButton:
      case ControlKind::DefaultButton:
        if (ImGui::Button((label + id).c_str(), ImVec2(width, c.height * kUnitY))) {
          session.Click(c.id);
        }
        break;
      case ControlKind::ComboList: {
        ImGui::SetNextItemWidth(width);
        // With no selection (-1) the closed list shows an empty text.
        const char* preview =
            s && s->selection >= 0 && s->selection < static_cast<int>(s->items.size())
                ? s->items[s->selection].c_str()
                : "";
        if (s && ImGui::BeginCombo(id.c_str(), preview)) {
          // The size is read again on each pass, because Choose runs the procedure, which may
          // empty or refill this list.
          for (int k = 0; k < static_cast<int>(s->items.size()); ++k) {
            // The index suffix keeps entries with equal text apart.
            if (ImGui::Selectable((s->items[k] + "##" + std::to_string(k)).c_str(),
                                  k == s->selection)) {
              session.Choose(c.id, k);
            }
          }
          ImGui::EndCombo();
        }
        break;
      }
    }
    // Must pair with BeginDisabled before the return below can leave the loop.
    ImGui::EndDisabled();
    // A click may have ended the dialog; the remaining controls are not drawn or offered for
    // input.
    if (dialog->dialog->ended) return;
  }
}

// The button Enter presses: the first default button in the template, or IDOK when there is none.
// If no control has that id, Click does nothing.
int DefaultButtonId(const DialogTemplate& t) {
  for (int i = 0; i < t.controlCount; ++i) {
    if (t.controls[i].kind == ControlKind::DefaultButton) return t.controls[i].id;
  }
  return IDOK;
}

// The windowed host: opens a second window with its own GL and ImGui contexts, loops over events
// and frames until the dialog has ended, then gives contexts and focus back to the owner. False
// means that the window or its context could not be made, and the procedure got no command.
bool WindowedRun(Window* owner, Window* dialog) {
  const DialogTemplate& t = *dialog->dialog->dialogTemplate;
  SDL_Window* ownerSdl = NativeWindow(owner);
  // Remembered now because creating the dialog's context makes that one current.
  SDL_GLContext ownerContext = SDL_GL_GetCurrentContext();
  SDL_Window* ownerCurrent = SDL_GL_GetCurrentWindow();

  const int width = static_cast<int>(t.width * kUnitX);
  const int height = static_cast<int>(t.height * kUnitY);
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  // Centred over the owner: an 800 by 600 owner at (100, 50) puts a 400 by 300 dialog at (300,
  // 200). Over a full-screen owner, or with none, SDL centres it on the display.
  if (ownerSdl != nullptr && !(owner && owner->fullscreenPresented)) {
    int ox = 0, oy = 0, ow = 0, oh = 0;
    SDL_GetWindowPosition(ownerSdl, &ox, &oy);
    SDL_GetWindowSize(ownerSdl, &ow, &oh);
    x = ox + (ow - width) / 2;
    y = oy + (oh - height) / 2;
  }
  SDL_Window* sdl = SDL_CreateWindow(t.title ? t.title : "", x, y, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (sdl == nullptr) return false;
  // Owned by the main window before it is mapped, so that the window manager keeps it above
  // its owner and treats it as that window's dialog.
  if (ownerSdl != nullptr) SDL_SetWindowModalFor(sdl, ownerSdl);
  SDL_ShowWindow(sdl);
  SDL_RaiseWindow(sdl);
  SDL_SetWindowInputFocus(sdl);
  SDL_GLContext context = SDL_GL_CreateContext(sdl);
  if (context == nullptr) {
    // Undo what was done so far; the owner's context is made current again for its next drawing.
    SDL_DestroyWindow(sdl);
    if (ownerContext != nullptr) SDL_GL_MakeCurrent(ownerCurrent, ownerContext);
    return false;
  }
  dialog->sdl = sdl;
  SDL_GL_MakeCurrent(sdl, context);
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  // The dialog gets an ImGui context of its own, so one the program may be using is left untouched
  // and is put back at the end.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui);
  // Keeps ImGui from writing its settings file.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(sdl, context);
  ImGui_ImplOpenGL2_Init();

  DialogSession session(dialog);
  const Uint32 dialogId = SDL_GetWindowID(sdl);
  const int defaultId = DefaultButtonId(t);
  int frame = 0;
  while (!dialog->dialog->ended) {
    // A stop request ends the dialog as a cancel. The request itself is not cleared here, so
    // PumpEvents can still close the main window for it.
    if (detail::StopRequested()) {
      session.Cancel();
      break;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      // The owner takes no input while the dialog is up.
      Uint32 target = 0;
      // Finds the window an event belongs to. Kinds without a case here, SDL_QUIT among them,
      // count as the dialog's own.
      switch (e.type) {
        case SDL_KEYDOWN: case SDL_KEYUP: target = e.key.windowID; break;
        case SDL_TEXTINPUT: target = e.text.windowID; break;
        case SDL_MOUSEMOTION: target = e.motion.windowID; break;
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: target = e.button.windowID; break;
        case SDL_MOUSEWHEEL: target = e.wheel.windowID; break;
        case SDL_WINDOWEVENT: target = e.window.windowID; break;
        default: target = dialogId; break;
      }
      if (target != dialogId) {
        // The owner takes no input, but keeps showing its last frame.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED &&
            IsWindow(owner)) {
          // Sent directly, since the owner's message loop does not run while this one does.
          SendMessage(owner, WM_PAINT, 0, 0);
        }
        continue;
      }
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        session.Cancel();
        continue;
      }
      if (e.type == SDL_QUIT) {
        session.Cancel();
        continue;
      }
      // While a drop-down list is open, Escape and Enter go to ImGui instead of cancelling the
      // dialog or pressing its default button.
      if (e.type == SDL_KEYDOWN && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) {
        if (e.key.keysym.sym == SDLK_ESCAPE) {
          session.Cancel();
          continue;
        }
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
          session.Click(defaultId);
          continue;
        }
      }
      ImGui_ImplSDL2_ProcessEvent(&e);
    }
    // An event may have ended the dialog, in which case no further frame is drawn.
    if (dialog->dialog->ended) break;

    // Made current for each frame, because the owner's paint or the dialog procedure may have
    // switched to another context.
    SDL_GL_MakeCurrent(sdl, context);
    // The two backends prepare their input first; ImGui::NewFrame then reads it.
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
    ImGui::Begin("dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    DrawControls(dialog, session);
    ImGui::End();
    ImGui::Render();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(sdl, &dw, &dh);
    glViewport(0, 0, dw, dh);
    glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(sdl);
    // Called after the frame is shown, also for the frame in which a click ended the dialog.
    if (FrameHook()) FrameHook()(session, frame++);
  }

  // The backends release their resources while both contexts still exist; then the ImGui context,
  // the GL context and the window go, in that order.
  ImGui_ImplOpenGL2_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(imgui);
  ImGui::SetCurrentContext(previous);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(sdl);
  dialog->sdl = nullptr;
  if (ownerContext != nullptr) SDL_GL_MakeCurrent(ownerCurrent, ownerContext);
  // The procedure may have destroyed the owner meanwhile, so it is checked again before it gets
  // the focus.
  if (ownerSdl != nullptr && IsWindow(owner)) {
    SDL_RaiseWindow(ownerSdl);
    SDL_SetWindowInputFocus(ownerSdl);
  }
  // Keys let go while the dialog had the keyboard never reached the owner's key state.
  detail::ForgetKeyState();
  return true;
}

}  // namespace

void SetDialogScript(DialogScript script) { Script() = std::move(script); }

void SetDialogFrameHook(DialogFrameHook hook) { FrameHook() = std::move(hook); }

// Sends WM_INITDIALOG first, then picks the scripted driver or the window. The record made for the
// dialog is freed on return, so the Window pointer given to the procedure must not be kept.
std::intptr_t RunModalDialog(Window* owner, const DialogTemplate& dialogTemplate,
                             DialogProc proc, LParam initParam) {
  if (proc == nullptr) return -1;
  std::unique_ptr<Window> dialog(MakeDialog(dialogTemplate, proc));
  proc(dialog.get(), WM_INITDIALOG, 0, initParam);
  bool ran = false;
  // The procedure may end the dialog while handling WM_INITDIALOG; then no window opens and its
  // result is returned.
  if (!dialog->dialog->ended) {
    if (Script()) {
      // A script takes precedence over the real window, even where a display exists.
      ran = ScriptedRun(dialog.get());
    } else if (Startup() && (!detail::HeadlessDisplay() || FrameHook())) {
      ran = WindowedRun(owner, dialog.get());
    }
  } else {
    ran = true;
  }
  if (!ran) {
    DebugOutput("os: the dialog cannot be shown\n");
    return -1;
  }
  return dialog->dialog->result;
}

// Only marks the dialog; the running host sees the mark and closes. A second call replaces the
// result.
void EndDialog(Window* dialog, std::intptr_t result) {
  if (dialog == nullptr || !dialog->dialog) return;
  dialog->dialog->ended = true;
  dialog->dialog->result = result;
}

// Texts and item data are two parallel lists, so both are emptied together. The selection is
// dropped as its index would point nowhere.
void ComboReset(Window* dialog, int id) {
  if (DialogControlState* c = Control(dialog, id)) {
    c->items.clear();
    c->itemData.clear();
    c->selection = -1;
  }
}

// Appends and returns the new entry's index, 0 for the first. The selection stays as it was.
int ComboAddString(Window* dialog, int id, const char* text) {
  DialogControlState* c = Control(dialog, id);
  if (c == nullptr || c->kind != ControlKind::ComboList) return -1;
  c->items.emplace_back(text ? text : "");
  // Keeps the data list as long as the text list; entries start with data 0.
  c->itemData.push_back(0);
  return static_cast<int>(c->items.size()) - 1;
}

void ComboSetItemData(Window* dialog, int id, int index, std::intptr_t data) {
  DialogControlState* c = Control(dialog, id);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->itemData.size())) return;
  c->itemData[index] = data;
}

// A stored value of -1 looks the same as a missing entry.
std::intptr_t ComboGetItemData(Window* dialog, int id, int index) {
  DialogControlState* c = Control(dialog, id);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->itemData.size())) return -1;
  return c->itemData[index];
}

// Any index outside the list clears the selection. Unlike DialogSession::Choose, this sends no
// WM_COMMAND, so the procedure can call it without hearing back from itself.
void ComboSetSelection(Window* dialog, int id, int index) {
  DialogControlState* c = Control(dialog, id);
  if (c == nullptr) return;
  c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
}

int ComboGetSelection(Window* dialog, int id) {
  DialogControlState* c = Control(dialog, id);
  return c ? c->selection : -1;
}

int ComboCount(Window* dialog, int id) {
  DialogControlState* c = Control(dialog, id);
  return c ? static_cast<int>(c->items.size()) : 0;
}

std::string ComboText(Window* dialog, int id, int index) {
  DialogControlState* c = Control(dialog, id);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[index];
}

bool GetCheck(Window* dialog, int id) {
  DialogControlState* c = Control(dialog, id);
  return c && c->checked;
}

// Leaves the other buttons of the group alone and sends no command.
void SetCheck(Window* dialog, int id, bool checked) {
  if (DialogControlState* c = Control(dialog, id)) c->checked = checked;
}

// A disabled control is drawn greyed, and Click and Choose refuse it.
void EnableControl(Window* dialog, int id, bool enabled) {
  if (DialogControlState* c = Control(dialog, id)) c->enabled = enabled;
}

bool IsControlEnabled(Window* dialog, int id) {
  DialogControlState* c = Control(dialog, id);
  return c && c->enabled;
}

// Updates the check marks first and sends BN_CLICKED last, so the procedure already reads the new
// state. Clicking a checked radio button sends the command again.
void DialogSession::Click(int id) {
  DialogControlState* c = Control(dialog_, id);
  if (c == nullptr || !c->enabled || Ended()) return;
  if (c->kind == ControlKind::RadioButton) {
    for (auto& [otherId, other] : dialog_->dialog->controls) {
      // The kind is compared too, because labels and boxes between two group starts carry the same
      // group number.
      if (other.kind == ControlKind::RadioButton && other.group == c->group) other.checked = false;
    }
    c->checked = true;
  }
  SendCommand(dialog_, id, BN_CLICKED);
}

void DialogSession::Choose(int id, int index) {
  DialogControlState* c = Control(dialog_, id);
  if (c == nullptr || !c->enabled || Ended() || c->kind != ControlKind::ComboList) return;
  if (index < 0 || index >= static_cast<int>(c->items.size())) return;
  // Set before the command goes out, so the procedure can read the choice through
  // ComboGetSelection.
  c->selection = index;
  SendCommand(dialog_, id, CBN_SELENDOK);
}

// Sends IDCANCEL straight to the procedure instead of using Click, so it also works when the
// template has no such button or the button is disabled.
void DialogSession::Cancel() {
  if (Ended()) return;
  SendCommand(dialog_, IDCANCEL, BN_CLICKED);
  // A procedure that ignores IDCANCEL still lets the dialog close.
  if (!Ended()) EndDialog(dialog_, IDCANCEL);
}

// A missing dialog counts as ended, which turns the other session calls into no-ops.
bool DialogSession::Ended() const {
  return dialog_ == nullptr || !dialog_->dialog || dialog_->dialog->ended;
}

}  // namespace os
