// Vertex-frame sets.
#pragma once

void FreeAllVertexFrames();
