// The game's application class: fills the framework's hooks and owns every pool
// of the program (fonts, sprites, cursor sprites, media pool, scene objects) for
// the whole run. Application is its one instance (program/game_hooks.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "app/app_framework.h"
#include "scene/scene_object.h"

class BitmapFont;
class Sprite;
class MeshObject;
struct ShadowVolumeBuffer;

constexpr int FontCount = 3;
constexpr int SpriteCount = 2000;     // also "no sprite"
constexpr int CursorSpriteCount = 2;
inline constexpr const char* CursorPictures[CursorSpriteCount] = {"interface\\cursor.tga",
                                                                  "interface\\cursor2.tga"};
constexpr int MeshPoolSize = 1000;    // also "not found"
constexpr int SceneObjectCount = 10000;  // also "not found"

// The scene objects, used in place. A record's zero bytes are its starting values and the
// one GameApp lives in zeroed static storage, so the pool is that storage as it is: no
// constructor writes the 11.8 MB record by record. Free records are only read, so most of
// the pool stays on the kernel's shared zero page.
class SceneObjectPool {
 public:
  SceneObject& operator[](std::size_t i) { return data()[i]; }
  const SceneObject& operator[](std::size_t i) const { return data()[i]; }
  SceneObject* begin() { return data(); }
  SceneObject* end() { return data() + SceneObjectCount; }
  const SceneObject* begin() const { return data(); }
  const SceneObject* end() const { return data() + SceneObjectCount; }
  void* storage() { return bytes_; }
  static constexpr std::size_t Bytes() { return sizeof bytes_; }

 private:
  SceneObject* data() { return std::launder(reinterpret_cast<SceneObject*>(bytes_)); }
  const SceneObject* data() const { return std::launder(reinterpret_cast<const SceneObject*>(bytes_)); }
  alignas(SceneObject) unsigned char bytes_[sizeof(SceneObject) * SceneObjectCount];
};

class GameApp : public AppFramework {
 public:
  GameApp();

  // Hooks (program/game_hooks.cpp; HandleMessage in program/game_input.cpp).
  os::Result OnCheckDevice(const gfx::Caps* caps, std::uint32_t behaviourFlags,
                           gfx::Format format) override;
  os::Result OnStartup() override;
  os::Result OnDeviceCreated() override;
  os::Result OnDeviceRestored() override;
  os::Result OnUpdate() override;
  os::Result OnDraw() override;
  os::Result OnDeviceLost() override;
  os::Result OnDeviceDestroyed() override;
  os::Result OnShutdown() override;
  os::Result OnDeviceRecreated() override;
  os::LResult HandleMessage(os::Window* window, std::uint32_t message, os::WParam wParam,
                            os::LParam lParam) override;

  // The files the game cannot be used without: the language text read at construction
  // (missing, without texts, or ending before the last text the screens show), the three
  // font pictures loaded with the device, and the quad mesh every pool picture is drawn
  // on. A fault gives one error box naming the file (ShowFileError) and a failure. In
  // program/game_hooks.cpp.
  os::Result CheckLanguageText();
  os::Result CheckFonts();
  os::Result CheckQuadMesh();

  // Cursor and picking (overlay/cursor_sprites.cpp).
  void TrackMouse();
  void SelectCursor(std::int32_t index);
  os::Result CreateCursorSprites();
  std::int32_t PickSpriteAtMouse();
  std::int32_t ListSpritesAtMouse(std::int32_t* outList, std::int32_t capacity);

  // Services of the frame drawing: the viewport mode (app/game_app.cpp), the sprite
  // services (overlay/sprite_pass.cpp).
  os::Result SetViewportMode(std::int32_t mode);
  os::Result ReleaseAllSprites();
  os::Result ShowFullScreenPicture(const char* imageFile);
  os::Result ShowFullScreenPictureFrom(const char* imageFile, std::uint8_t fromPool);
  os::Result DrawVisibleSprites();

  // Media pool (defined with the media pool).
  os::Result ReleaseMeshPool();
  os::Result UploadMeshPart(std::int32_t index, std::uint8_t force, std::int32_t level);
  os::Result UploadMesh(std::int32_t index, std::uint8_t force);
  os::Result UploadSceneObjectMesh(std::int32_t sceneIndex, std::uint8_t force);
  os::Result UploadSceneObjectMeshPart(std::int32_t sceneIndex, std::uint8_t force,
                                       std::int32_t level);
  std::int32_t PlaceUnit(std::int32_t kind);

  // Sprite pass (overlay/sprite_pass.cpp).
  os::Result DrawScreenSprites();

  // Asset lists (defined with the loading screen).
  os::Result LoadAssetList(const char* listFile, std::uint8_t countOnly);

  // 3D scene (defined with the scene renderer and the shadows).
  os::Result DrawScene();
  os::Result DrawWorldSprites();
  void QueueSceneObjectDraw(std::int32_t index);
  os::Result DrawQueuedObjects();
  os::Result DrawSceneObject(SceneObject* object);
  os::Result RenderShadowVolume();
  os::Result DarkenShadowedPixels();

  os::Cursor* handCursor;
  os::Cursor* arrowCursor;
  std::uint32_t objectsDrawn;
  std::uint32_t polygonsDrawn;
  BitmapFont* fonts[FontCount];
  Sprite* sprites[SpriteCount];
  Sprite* cursorSprites[CursorSpriteCount];
  std::int32_t currentCursor;
  gfx::Matrix viewMatrix;
  gfx::Matrix projectionMatrix;
  MeshObject* meshPool[MeshPoolSize];
  std::int32_t meshPoolCount;
  SceneObjectPool sceneObjects;
  std::uint8_t hasSecondTextureStage;
  std::uint8_t hasStencil;
  gfx::Format depthFormat;
  ShadowVolumeBuffer* shadowVolume;
  gfx::VertexBuffer* screenQuad;
  std::int32_t loadTotal;
  std::uint8_t loadDone;
  std::int32_t loadProgress;
  std::int32_t listsRemaining;
  std::uint8_t loadGo;
};

extern GameApp Application;

// Frame timing and drawing globals.
extern float FrameFactor;  // elapsed seconds / 0.04
extern float GameClock;    // seconds since the lander game started
extern gfx::Viewport ScreenViewport;
extern float AspectRatio;  // of the back buffer; SetViewportMode writes both
extern std::uint32_t ClearColour;
