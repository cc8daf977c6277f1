#include "game/options.h"

OptionsBlock Options{};

void InitOptions() {}
