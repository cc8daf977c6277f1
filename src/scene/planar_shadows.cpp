#include "scene/planar_shadows.h"

void FreeShadowScratch() {}
