// Text .x meshes (logo blocks, the quad every pool picture uses, the unit models).
#pragma once

#include "writers.h"

namespace cg {
void WriteMeshes(Output& out);
}
