// gfxx: the graphics helper library that sits on top of gfx.
//
// Stands in for the helper library the game was written against: matrix,
// vector, plane and quaternion maths with row vectors, left-handed axes and
// depth 0..1; the vertex-shader assembler; (with the media helpers) texture
// loading from files and .x mesh loading.
//
// Promises: the maths is plain value code with no device and no state, every
// out argument may alias an input, and a singular inverse or a parallel line
// gives null rather than garbage. The assembler never crashes on bad text: it
// fails with a line-numbered error text.
//
// Does not: cover more of the original library than the game calls; pixel
// shaders; shader versions other than vs.1.0 and vs.1.1.
#pragma once

#include "platform/gfxx/buffer.h"
#include "platform/gfxx/math.h"
#include "platform/gfxx/mesh.h"
#include "platform/gfxx/texture.h"
#include "platform/gfxx/vs_assembler.h"
#include "platform/gfxx/xfile.h"
