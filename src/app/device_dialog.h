// The "Select Device" dialog's procedure.
#pragma once

#include <cstdint>

#include "platform/os/types.h"

// The application object comes as the WM_INITDIALOG parameter.
std::intptr_t HandleDeviceDialogMessage(os::Window* dialog, std::uint32_t message,
                                        os::WParam wParam, os::LParam lParam);
