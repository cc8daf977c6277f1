// The five game shaders with the device, and the effects drawn through them.
#include <cstring>
#include <string>
#include <vector>

#include "fx_support.h"
#include "platform/gfxx/gfxx.h"
#include "platform/os/os.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/scene_renderer.h"
#include "scene/shader_effects.h"
#include "scene/shadow_volume.h"
#include "scene/vertex_frames.h"

namespace {

using fxtest::DeviceTest;

const char* const kShaders[] = {"membrane.nvv", "stand.nvv", "halo1.nvv", "morph.nvv",
                                "fishm.nvv"};
const RenderType kTypes[] = {RenderMembrane, RenderStand, RenderHalo, RenderMorph, RenderFish};

// The sink is a plain function pointer, so the text has to gather in a global. It grows until a
// test clears it, so a search also finds messages from earlier steps.
std::string DebugText;
void Record(const char* text) { DebugText += text; }

// The run folder's shaders copied into shader/ of the test's own folder.
void CopyGameShaders() {
  // ReadFile gives an empty string for a missing file, so a wrong game folder is reported here by
  // shader name. The ASSERT leaves only this helper, not the test.
  for (const char* name : kShaders) {
    std::string text = fxtest::ReadFile(std::string(QUARVEND_GAME_DIR) + "/shader/" + name);
    ASSERT_FALSE(text.empty()) << name;
    fxtest::WriteFile(std::string("shader/") + name, text);
  }
}

// Each SetUp copies the shaders afresh, so a test may overwrite or delete one without affecting
// the next. TearDown deletes the handles while the device that owns them still exists.
class ShaderTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    CopyGameShaders();
    DebugText.clear();
    os::SetDebugSink(Record);
  }
  void TearDown() override {
    os::SetDebugSink(nullptr);
    DeleteVertexShaders();
    std::remove("shader/stand.nvv");
    DeviceTest::TearDown();
  }
};

TEST_F(ShaderTest, TheGameShadersLoadAtARestoreAndGoAtALoss) {
  // Through the application's own device hooks.
  Application.OnDeviceRestored();
  // The messages for a missing file and for a failed assembly both contain this word.
  EXPECT_EQ(DebugText.find("Shader"), std::string::npos) << DebugText;
  for (RenderType type : kTypes) EXPECT_NE(ShaderTable[type], 0u) << type;
  Application.OnDeviceLost();
  for (std::uint32_t handle : ShaderTable) EXPECT_EQ(handle, 0u);

  DebugText.clear();
  EXPECT_EQ(LoadVertexShaders(), 1);
  EXPECT_EQ(DebugText, "");
  for (RenderType type : kTypes) EXPECT_NE(ShaderTable[type], 0u) << type;
  // The five types all lie below 7, so the rest of the table has to stay empty.
  for (int type = 7; type < ShaderTableSize; ++type) EXPECT_EQ(ShaderTable[type], 0u);
  // The handles are the device's own.
  EXPECT_TRUE(os::Succeeded(device->SetVertexShader(ShaderTable[RenderMorph])));
  // Taken before the delete zeroes the table. The device refusing this old handle shows that the
  // shader itself is gone, not just its table entry.
  const std::uint32_t stand = ShaderTable[RenderStand];
  DeleteVertexShaders();
  for (std::uint32_t handle : ShaderTable) EXPECT_EQ(handle, 0u);
  EXPECT_FALSE(os::Succeeded(device->SetVertexShader(stand)));
  // And again at the next restore.
  EXPECT_EQ(ReloadVertexShaders(), 1);
  for (RenderType type : kTypes) EXPECT_NE(ShaderTable[type], 0u) << type;
}

TEST_F(ShaderTest, AMissingFileStopsTheChainThere) {
  std::remove("shader/stand.nvv");
  // Membrane is loaded before stand and keeps its handle, while halo, morph and fish come later
  // and are not reached. A missing file gives the result 0; a failed assembly, tested below, still
  // gives 1.
  EXPECT_EQ(LoadVertexShaders(), 0);
  EXPECT_NE(ShaderTable[RenderMembrane], 0u);
  EXPECT_EQ(ShaderTable[RenderStand], 0u);
  EXPECT_EQ(ShaderTable[RenderHalo], 0u);
  EXPECT_EQ(ShaderTable[RenderMorph], 0u);
  EXPECT_EQ(ShaderTable[RenderFish], 0u);
  // The message spells the path with a backslash, although the test wrote the file with a forward
  // slash.
  EXPECT_NE(DebugText.find("Could not find Shader shader\\stand.nvv"), std::string::npos)
      << DebugText;
}

TEST_F(ShaderTest, TheLastByteIsLeftOutAndAFailedAssemblyGoesOn) {
  // Without a final line break the last character is lost: "v2" becomes "v".
  fxtest::WriteFile("shader/halo1.nvv", "vs.1.1\nm4x4 oPos, v0, c0\nmov oT0.xy, v2");
  // A failed assembly leaves its own entry at 0, but the result stays 1 and morph is still loaded.
  EXPECT_EQ(LoadVertexShaders(), 1);
  EXPECT_EQ(ShaderTable[RenderHalo], 0u);
  EXPECT_NE(ShaderTable[RenderMorph], 0u);
  EXPECT_NE(DebugText.find("Failed to assemble Shader shader\\halo1.nvv"), std::string::npos);
  // With the line break the same text assembles.
  DeleteVertexShaders();
  // Now the dropped byte is the line break, and v2 stays whole.
  fxtest::WriteFile("shader/halo1.nvv", "vs.1.1\nm4x4 oPos, v0, c0\nmov oT0.xy, v2\n");
  EXPECT_EQ(LoadVertexShaders(), 1);
  EXPECT_NE(ShaderTable[RenderHalo], 0u);
}

TEST_F(ShaderTest, ANameWithVsoIsReadAsTokens) {
  const std::string source = "vs.1.1\nm4x4 oPos, v0, c0\nmov oT0.xy, v2\n";
  gfxx::Buffer* compiled = nullptr;
  ASSERT_TRUE(os::Succeeded(
      gfxx::AssembleVertexShader(source.data(), source.size(), 0, nullptr, &compiled, nullptr)));
  // Compiled tokens may contain zero bytes, so the string is built with an explicit size. The name
  // has .vso in the middle, which shows that it need not be the ending.
  fxtest::WriteFile("shader/plain.vso.bin",
                    std::string(static_cast<const char*>(compiled->GetBufferPointer()),
                                compiled->GetBufferSize()));
  compiled->Release();
  std::uint32_t handle = 0;
  EXPECT_EQ(LoadShaderFile("shader\\plain.vso.bin", SingleStreamDeclaration, 0, 0, &handle),
            os::kOk);
  EXPECT_NE(handle, 0u);
  // The handle is held here and not in ShaderTable, so the DeleteVertexShaders call in TearDown
  // does not cover it.
  device->DeleteVertexShader(handle);
  // The same text under a .vso name is not tokens.
  fxtest::WriteFile("shader/text.vso", source);
  handle = 0;
  // The text is valid assembly, as shown above, so the failure comes from the name: .vso makes the
  // loader hand the bytes over as tokens.
  EXPECT_EQ(LoadShaderFile("shader\\text.vso", SingleStreamDeclaration, 0, 0, &handle),
            os::kFail);
  EXPECT_NE(DebugText.find("Failed to create shader shader\\text.vso"), std::string::npos);
  EXPECT_EQ(LoadShaderFile("shader\\none.vso", SingleStreamDeclaration, 0, 0, &handle),
            os::kFail);
  EXPECT_NE(DebugText.find("Could not find Shader shader\\none.vso"), std::string::npos);
}

// A square seen from above, drawn by the fixed path and by each effect.
class EffectDrawTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    ASSERT_EQ(LoadVertexShaders(), 1);
    InitSceneLights();
    std::vector<MeshVertex> v;
    std::vector<std::uint16_t> i;
    fxtest::MakeSquare(3.0f, 0.0f, &v, &i);
    // Both entries hold the same square at each detail level, so the level an effect picks cannot
    // change the outline.
    for (int level = 0; level < MeshDetailLevels; ++level) {
      PutMesh(0, level, v, i);
      PutMesh(1, level, v, i);
    }
    LookDownFrom(20.0f);
    object = &Application.sceneObjects[0];
    object->inUse = 1;
    object->meshIndex = 0;
    object->detailLevel = 0;
    // Placed off the centre, so that a world matrix that is dropped or loaded the wrong way round
    // moves the square visibly.
    gfxx::MatrixTranslation(&object->world, 2.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    FreeAllVertexFrames();
    ShaderTest::TearDown();
  }

  // The pixels that differ from the clear colour.
  std::vector<bool> Covered(const std::vector<std::uint32_t>& pixels) {
    std::vector<bool> covered(pixels.size());
    for (std::size_t k = 0; k < pixels.size(); ++k) {
      // Alpha is masked out, so a pixel counts as untouched when its colour is 0x2040C0.
      covered[k] = (pixels[k] & 0xFFFFFFu) != (kClear & 0xFFFFFFu);
    }
    return covered;
  }
  // The reference outline, drawn straight on the device without effect code, so
  // Application.objectsDrawn does not change. Culling is off here and in DrawEffect, so winding
  // cannot hide the square.
  std::vector<bool> DrawFixed() {
    device->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, kClear, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(gfx::RenderState::Lighting, 0);
    device->SetRenderState(gfx::RenderState::CullMode, gfx::CullNone);
    device->SetTransform(gfx::TransformType::World, &object->world);
    device->SetVertexShader(MeshVertexFvf);
    MeshObject* m = Application.meshPool[0];
    device->SetStreamSource(0, m->vertexBuffers[0], sizeof(MeshVertex));
    device->SetIndices(m->indexBuffers[0], 0);
    device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 4, 0, 2);
    device->EndScene();
    return Covered(ReadPixels());
  }
  // PrepareShaderFrame comes first, as the object is drawn with the frame's set-up in place.
  // Unlike DrawFixed, this method sets no world transform on the device; the object's own matrix
  // has to reach the shader.
  std::vector<bool> DrawEffect(RenderType type) {
    object->renderType = type;
    device->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, kClear, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(gfx::RenderState::CullMode, gfx::CullNone);
    PrepareShaderFrame();
    DrawShadedObject(object);
    device->EndScene();
    return Covered(ReadPixels());
  }

  static constexpr std::uint32_t kClear = 0xFF2040C0u;
  SceneObject* object = nullptr;
};

TEST_F(EffectDrawTest, EachEffectCoversWhatTheFixedPathCovers) {
  std::string frames;
  auto u32 = [&](std::uint32_t v) {
    // Lowest byte first: 7 becomes the bytes 7, 0, 0, 0.
    for (int k = 0; k < 4; ++k) frames.push_back(static_cast<char>(v >> (8 * k)));
  };
  // Two frames with the square's own positions.
  u32(7), u32(4), u32(0), u32(2), u32(10), u32(10), u32(0);
  // After the 28 header bytes come 2 x 4 x 3 floats, or 96 bytes, which makes a file of 124. The
  // memcpy keeps the exact bits of each float.
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < 4; ++k) {
      const MeshVertex& v = Application.meshPool[0]->vertices[0][k];
      for (float c : {v.x, v.y, v.z}) {
        std::uint32_t bits;
        std::memcpy(&bits, &c, 4);
        u32(bits);
      }
    }
  }
  fxtest::WriteFile("square.vfr", frames);
  ASSERT_EQ(LoadVertexFrames("square.vfr", 0, 0), 1);
  object->currentAnimation = 0;
  object->frame[0] = 0;
  object->nextFrame[0] = 1;
  // Both frames are equal, so blending them with this weight gives back the same positions, and
  // the morph must match the still square.
  object->morphWeight[0] = 0.25f;

  const std::vector<bool> fixed = DrawFixed();
  int fixedCount = 0;
  for (bool b : fixed) fixedCount += b;
  // Without this check two empty pictures would also compare as equal.
  ASSERT_GT(fixedCount, 200);
  // Halo is left out because its shell may cover more than the square; the next test handles it.
  for (RenderType type : {RenderStand, RenderMembrane, RenderMorph, RenderFish}) {
    const std::uint32_t before = Application.objectsDrawn;
    const std::vector<bool> shaded = DrawEffect(type);
    EXPECT_EQ(Application.objectsDrawn, before + 1) << type;
    int mismatched = 0;
    // Counts both missing and extra pixels. From height 20 the square is about 37 pixels a side,
    // near 1390 in all, so about 69 may differ. A shift by one whole pixel would already change
    // about 74.
    for (std::size_t k = 0; k < fixed.size(); ++k) mismatched += fixed[k] != shaded[k];
    // Edge pixels may round the other way; the shape may not move.
    EXPECT_LE(mismatched, fixedCount / 20) << type;
  }
}

TEST_F(EffectDrawTest, TheHaloDrawsItsShellAndThenTheBasePass) {
  const std::uint32_t before = Application.objectsDrawn;
  // Set to 0 so that the -1 expected below has to come from the halo draw resetting both cached
  // values.
  LastSceneBlendMode = 0;
  LastSceneTextureIndex = 0;
  const std::vector<bool> fixed = DrawFixed();
  const std::vector<bool> halo = DrawEffect(RenderHalo);
  // One for the shell and one for the base pass; DrawFixed is not counted.
  EXPECT_EQ(Application.objectsDrawn, before + 2);
  EXPECT_EQ(LastSceneBlendMode, -1);
  EXPECT_EQ(LastSceneTextureIndex, -1);
  // The base pass covers the square at least.
  for (std::size_t k = 0; k < fixed.size(); ++k) {
    if (fixed[k]) {
      ASSERT_TRUE(halo[k]) << k;
    }
  }
  // Both start at values that fail the checks, so a read that writes nothing is noticed.
  std::uint32_t zwrite = 0, coordinates = 7;
  device->GetRenderState(gfx::RenderState::ZWriteEnable, &zwrite);
  device->GetTextureStageState(1, gfx::StageState::TexCoordIndex, &coordinates);
  EXPECT_EQ(zwrite, 1u);
  EXPECT_EQ(coordinates, 0u);
}

TEST_F(EffectDrawTest, ATypeWithoutShaderDrawsNothing) {
  // SetUp has loaded the shaders, so they are dropped again to leave the handle at 0. The draw
  // count can be compared with 0 because no other draw runs in this test.
  DeleteVertexShaders();
  const std::vector<bool> shaded = DrawEffect(RenderStand);
  for (bool b : shaded) ASSERT_FALSE(b);
  EXPECT_EQ(Application.objectsDrawn, 0u);
}

TEST_F(EffectDrawTest, TheStandEffectLoadsTheWorldAndTheLightsWhereItsProgramReadsThem) {
  object->renderType = RenderStand;
  PrepareShaderFrame();
  SetStandConstants(object);
  float world[4][4];
  // Reads four registers from 27 on. The object's matrix holds its translation in the last row;
  // transposed, it becomes the fourth component of each register, so x = 2 is in world[0][3] and z
  // = 1 in world[2][3].
  device->GetVertexShaderConstant(27, world, 4);
  // Loaded transposed: row 3 of the program's registers holds the translation column.
  EXPECT_EQ(world[0][3], 2.0f);
  EXPECT_EQ(world[2][3], 1.0f);
  float fog[4];
  device->GetVertexShaderConstant(23, fog, 1);
  EXPECT_EQ(fog[0], ShaderFogStart);
  EXPECT_EQ(fog[1], ShaderFogEnd);
  EXPECT_EQ(fog[2], ShaderFogRange);
  EXPECT_EQ(fog[3], 0.5f);
}

TEST_F(EffectDrawTest, AMorphThatCastsAVolumeBuildsItFromItsCurrentFrame) {
  std::string frames;
  auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) frames.push_back(static_cast<char>(v >> (8 * k)));
  };
  u32(7), u32(4), u32(0), u32(0), u32(0);
  // 4 vertices x 3 coordinates. The mesh's own corners lie at -3 and 3, so zeros in the volume
  // show that the frame was read instead.
  for (int k = 0; k < 12; ++k) u32(0);  // every vertex at the origin
  fxtest::WriteFile("flat.vfr", frames);
  ASSERT_EQ(LoadVertexFrames("flat.vfr", 0, 1), 1);
  object->renderType = RenderMorph;
  object->castsVolumeShadow = 1;
  object->currentAnimation = 1;
  object->frame[1] = 0;
  object->nextFrame[1] = 0;
  ShadowLightPosition = {0.0f, -5.0f, 0.0f};
  Application.shadowVolume->Reset();
  // Zero-area faces have a zero normal, and a product of 0 counts as lit. The diagonal shared by
  // the two triangles is not dropped, so the count is 2 faces x 3 edges x 6 positions = 36.
  DrawShadedObject(object);
  // Two degenerate faces, both counted lit: six edges at the origin and their copies.
  ASSERT_EQ(Application.shadowVolume->count, 36u);
  EXPECT_EQ(Application.shadowVolume->positions[0].x, 0.0f);
  // The far copy of the first corner: 0 - 10 x -5 = 50.
  EXPECT_EQ(Application.shadowVolume->positions[2].y, 50.0f);

  // Frames made for a smaller mesh are neither read nor drawn over a bigger one.
  std::vector<MeshVertex> v;
  std::vector<std::uint16_t> i;
  fxtest::MakeBox({-1, -1, -1}, {1, 1, 1}, &v, &i);
  // The box has 24 vertices and the frame only 4, so using the frame would read past its end. The
  // object is still drawn and counted, but adds no volume.
  PutMesh(4, 0, v, i);
  object->meshIndex = 4;
  Application.shadowVolume->Reset();
  const std::uint32_t drawn = Application.objectsDrawn;
  DrawShadedObject(object);
  EXPECT_EQ(Application.shadowVolume->count, 0u);
  EXPECT_EQ(Application.objectsDrawn, drawn + 1);
}

// Three frames of 10, 20 and 30 in slot 0.
class MorphClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VertexFrameCount[0] = 3;
    // The first index is the frame, the second the slot.
    VertexFrameDurations[0][0] = 10;
    VertexFrameDurations[1][0] = 20;
    VertexFrameDurations[2][0] = 30;
    o = &Application.sceneObjects[1];
    *o = SceneObject{};
    o->inUse = 1;
    o->animated = 1;
    o->nextFrame[0] = 1;
    o->timeScale[0] = 1.0f;
  }
  void TearDown() override {
    *o = SceneObject{};
    // Both are globals: a count of 0 empties the slot, and a step of 0 keeps later tests from
    // moving the clocks.
    VertexFrameCount[0] = 0;
    AnimationTimeStep = 0.0f;
  }
  SceneObject* o = nullptr;
};

TEST_F(MorphClockTest, FramesStepWrapAndWeighTheTimeLeft) {
  AnimationTimeStep = 15.0f;
  struct Step {
    int frame, next;
    float time, weight;
  };
  // Durations are 10, 20 and 30, and the step is 15. First 15 - 10 = 5 in frame 1, with weight 1 -
  // 5 / 20 = 0.75. Then exactly 20 stays in frame 1, as a frame ends only once its time is
  // exceeded. Next 35 - 20 = 15 enters frame 2, and 30 stays there. Last, 45 - 30 = 15 passes
  // through frame 0 as well and leaves 5 in frame 1.
  const Step steps[] = {{1, 2, 5, 0.75f}, {1, 2, 20, 0.0f}, {2, 0, 15, 0.5f}, {2, 0, 30, 0.0f},
                        {1, 2, 5, 0.75f}};  // past frame 0 as well
  for (const Step& s : steps) {
    AdvanceMorphAnimations();
    EXPECT_EQ(o->frame[0], s.frame);
    EXPECT_EQ(o->nextFrame[0], s.next);
    EXPECT_FLOAT_EQ(o->frameTime[0], s.time);
    EXPECT_FLOAT_EQ(o->morphWeight[0], s.weight);
  }
}

TEST_F(MorphClockTest, ObjectsOutsideTheSlotOrWithoutTimeAreLeftAlone) {
  AnimationTimeStep = 15.0f;
  o->timeScale[0] = 0.0f;
  AdvanceMorphAnimations();
  EXPECT_EQ(o->frame[0], 0);
  EXPECT_EQ(o->frameTime[0], 15.0f);  // the time runs, the frame cannot move
  EXPECT_EQ(o->morphWeight[0], 0.0f);
  o->timeScale[0] = 1.0f;
  o->frame[0] = 7;  // beyond the slot's three frames
  AdvanceMorphAnimations();
  EXPECT_EQ(o->frame[0], 7);
  o->frame[0] = 0;
  o->currentAnimation = 2;
  AdvanceMorphAnimations();
  // Still 15 from the first call, so neither the frame out of range nor the switch to another slot
  // let this clock run.
  EXPECT_EQ(o->frameTime[0], 15.0f);
  // A tiny time scale against a long step returns instead of spinning.
  o->currentAnimation = 0;
  o->timeScale[0] = 1e-6f;
  AnimationTimeStep = 1e6f;
  AdvanceMorphAnimations();
  // Which frame it lands on does not matter, only that the call returns with one of the slot's
  // three.
  EXPECT_GE(o->frame[0], 0);
  EXPECT_LT(o->frame[0], 3);
}

TEST(ShaderClockTest, TheClocksStandStillWithoutAStepAndTheFishPosesSwap) {
  FishTime = 0.1f;
  FishFrameA = 0;
  FishFrameB = 1;
  FishPeriod = 0.5f;
  AnimationTimeStep = 0.0f;
  AdvanceFishAnimation();
  EXPECT_EQ(FishTime, 0.1f);
  EXPECT_EQ(FishFrameA, 0);
  // The weight is the share of the period still left: 1 - 0.1 / 0.5 = 0.8.
  EXPECT_FLOAT_EQ(FishWeight, 0.8f);
  AnimationTimeStep = 0.5f;
  // 0.1 + 0.5 = 0.6 exceeds the period of 0.5, so 0.1 is carried over and the two poses change
  // places.
  AdvanceFishAnimation();
  EXPECT_EQ(FishFrameA, 1);
  EXPECT_EQ(FishFrameB, 0);
  EXPECT_NEAR(FishTime, 0.1f, 1e-6);
  // A period of zero never loops.
  FishPeriod = 0.0f;
  // The step is still 0.5 here. Taking off a period of 0 would never bring the time down, so the
  // call has to return without trying.
  AdvanceFishAnimation();
  FishPeriod = 0.5f;
  AnimationTimeStep = 0.0f;

  // The membrane clock runs up to 1 and back down.
  ShaderTime = 0.9995f;
  // Each call moves the clock by 0.001, although AnimationTimeStep is 0 here. It overshoots to
  // 1.0005, then turns: 0.9995, 0.9985. The test needs the clock to be rising when it starts.
  AdvanceShaderTime();
  EXPECT_NEAR(ShaderTime, 1.0005f, 1e-5);
  AdvanceShaderTime();
  AdvanceShaderTime();
  EXPECT_NEAR(ShaderTime, 0.9985f, 1e-5);
}

}  // namespace
