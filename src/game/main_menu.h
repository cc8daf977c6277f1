// The main menu (start, options, credits, quit) and the modal confirmation box that
// suspends the screen beneath it.
#pragma once

#include <cstdint>

extern std::int32_t MainMenuHoverButton;
extern std::uint8_t GameStartedBefore;

// The two message kinds show the title and lines below with a single button; the other two ask a
// fixed question with two buttons.
enum ConfirmDialogKind : std::int32_t {
  ConfirmQuit = 4,
  ConfirmBackToMenu = 5,
  ConfirmMessage = 6,
  ConfirmMessageThenMenu = 7,
};

constexpr std::int32_t ConfirmDialogFirstSlot = 1960;
constexpr std::int32_t ConfirmDialogLastSlot = 1967;
// For message kinds this slot holds the first text line instead.
constexpr std::int32_t ConfirmLeftSlot = 1962;
constexpr std::int32_t ConfirmRightSlot = 1967;
constexpr int ConfirmLineCount = 4;
constexpr int ConfirmTextSize = 256;

extern ConfirmDialogKind ConfirmKind;
// Title and lines are read only for message kinds and must be filled before OpenConfirmDialog.
extern char ConfirmDialogTitle[ConfirmTextSize];
extern char ConfirmDialogLines[ConfirmLineCount][ConfirmTextSize];

void EnterMainMenu();
void HandleMainMenuMessage(std::int32_t message);

void OpenConfirmDialog(ConfirmDialogKind kind);
void BuildConfirmDialog();
void HandleConfirmDialogMessage(std::int32_t message);
void CloseConfirmDialog();
