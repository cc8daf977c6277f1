// Planar shadows.
#pragma once

void FreeShadowScratch();
