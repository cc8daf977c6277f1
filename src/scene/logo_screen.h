// The logo intro and title screen.
#pragma once

void EnterLogoScreen();
