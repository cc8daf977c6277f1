// Shared set-up of the shadow and effect tests: an offscreen device on the one
// Application object, meshes put into media-pool entries, and pixel read-back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "media/mesh_object.h"
#include "platform/gfx/gfx.h"

namespace fxtest {

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;

// The device of one test on Application, released at the end.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts a mesh into pool entry `index` at `level`, with device buffers.
  void PutMesh(std::int32_t index, std::int32_t level, const std::vector<MeshVertex>& vertices,
               const std::vector<std::uint16_t>& indices);
  // Pixels of the back buffer, 0xAARRGGBB, top row first.
  std::vector<std::uint32_t> ReadPixels();
  std::uint32_t Pixel(const std::vector<std::uint32_t>& pixels, int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
  }
  // Where a world point lands on the screen with the application's view and projection.
  void Project(float x, float y, float z, int* sx, int* sy) const;
  // View from above looking down at the origin, +z up the screen.
  void LookDownFrom(float height);

  gfx::Device* device = nullptr;
  std::vector<std::int32_t> usedEntries;
};

// A closed box between the corners, faces wound clockwise seen from outside.
void MakeBox(gfx::Vector3 lo, gfx::Vector3 hi, std::vector<MeshVertex>* vertices,
             std::vector<std::uint16_t>* indices);
// A square in the plane y = height, facing up.
void MakeSquare(float half, float height, std::vector<MeshVertex>* vertices,
                std::vector<std::uint16_t>* indices);

std::uint8_t Red(std::uint32_t c);
std::uint8_t Green(std::uint32_t c);
std::uint8_t Blue(std::uint32_t c);

// Writes a file in the current folder (forward slashes make folders).
void WriteFile(const std::string& name, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace fxtest
