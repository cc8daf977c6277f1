#include "scene/vertex_frames.h"

void FreeAllVertexFrames() {}
