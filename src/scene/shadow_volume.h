// Scratch of the stencil shadow volumes: the triangle corners of one volume.
#pragma once

#include <cstdint>

#include "platform/gfx/types.h"

constexpr std::uint32_t ShadowVolumeCapacity = 32000;

struct ShadowVolumeBuffer {
  gfx::Vector3 positions[ShadowVolumeCapacity];
  std::uint32_t count;
};
