#include "scene/logo_screen.h"

void EnterLogoScreen() {}
