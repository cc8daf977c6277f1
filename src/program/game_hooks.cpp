// The game's application object: construction, start-up and the device hooks.
#include "app/game_app.h"

#include <cstdio>
#include <vector>

#include "app/clock.h"
#include "app/screens.h"
#include "app/text_table.h"
#include "app/util.h"
#include "audio/audio_manager.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/fade.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/gfxx/gfxx.h"
#include "platform/jpeg/jpeg.h"
#include "platform/os/os.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/logo_screen.h"
#include "scene/planar_shadows.h"
#include "scene/shader_effects.h"
#include "scene/shadow_volume.h"

// Built before main runs, but after HoldStartupWork, whose constructor priority puts it ahead of
// ordinary static objects. Background work started by the constructor below is therefore already
// held.
GameApp Application;

namespace {

constexpr const char* FontFiles[FontCount] = {"interface\\Font1E.tga", "interface\\Font1F.tga",
                                             "interface\\Font1G.tga"};

// Zero colour with alpha 0x7F, which is 127 of 255: black at about half strength.
constexpr std::uint32_t ScreenQuadColour = 0x7F000000u;
constexpr std::uint32_t ScreenQuadBytes = 80;  // four ScreenColourVertex

// Must match the vertex format given to CreateVertexBuffer, FvfXyzRhw and FvfDiffuse: four floats
// and one colour, 16 + 4 = 20 bytes, so four corners fill the 80 bytes above.
struct ScreenColourVertex {
  float x, y, z, rhw;
  std::uint32_t colour;
};
static_assert(sizeof(ScreenColourVertex) == 20);

}  // namespace

// No device exists yet, so fonts, sprites and pool meshes are made as bare objects that the device
// hooks fill later. Their arrays hold no null from here until OnShutdown, which is why the hooks
// walk them without checking.
GameApp::GameApp() {
  // sceneObjects are used in place. Their pages are mapped for reading beside the main
  // thread; records never written stay on the kernel's zero page.
  os::PrefaultForReading(sceneObjects.storage(), SceneObjectPool::Bytes());
  // The pictures of the first frames decode while the window opens: the fonts, which
  // their loads at the device's creation take, and the logo's blocks, which the logo's
  // own picture loader reads.
  gfxx::PrefetchImageFiles({FontFiles[FontLarge], FontFiles[FontMedium], FontFiles[FontSmall]});
  jpeg::PrefetchImages({LogoBlockTexture});
  caption = "Vendrasco: Quarvend";
  wantDepthBuffer = 1;
  stencilBitsWanted = 0;
  meshPoolCount = 0;
  hasSecondTextureStage = 0;
  hasStencil = 0;
  depthFormat = gfx::Format::Unknown;
  shadowVolume = nullptr;
  screenQuad = nullptr;

  for (MeshObject*& entry : meshPool) {
    entry = new MeshObject(EmptyMeshName);
    for (std::int32_t& count : entry->vertexCount) count = 0;
  }
  for (BitmapFont*& font : fonts) font = new BitmapFont();
  for (Sprite*& sprite : sprites) sprite = new Sprite();
  currentCursor = 0;
  for (Sprite*& sprite : cursorSprites) sprite = new Sprite();

  // Problems with the language file are left to CheckLanguageText: main has not called os::Startup
  // yet, so there is no display for a message.
  ClearTextResources();
  LoadLanguageText(ReadLanguageChoice());
  LoadGlobalTextArrays();

  StartAudio();
  LoadSounds();

  objectsDrawn = 0;
  polygonsDrawn = 0;
  handCursor = nullptr;
  arrowCursor = nullptr;
  loadTotal = 0;
  loadDone = 0;
  loadProgress = 0;
  listsRemaining = 0;
  loadGo = 0;
}

// Yields 0 when the texts are usable, otherwise what ShowFileError returns. A state other than
// loaded or missing is reported as a file of the wrong kind.
os::Result GameApp::CheckLanguageText() {
  switch (LastTextFileState) {
    case TextFileLoaded: break;
    case TextFileMissing: return ShowFileError(CurrentTextFileName(), "is missing");
    default: return ShowFileError(CurrentTextFileName(), "is not a language file");
  }
  // Texts are numbered by their place in the file: one that ends early leaves every later
  // label empty. Texts left empty in place keep their numbers and are shown as empty.
  if (TextCount > HighestScreenText) return 0;
  char problem[96];
  // HighestScreenText is an index, so the count needed is one more. If it were 299, a file of 299
  // texts would fail the test above and be told that 300 are needed. The longest message is about
  // 60 characters and fits the buffer.
  std::snprintf(problem, sizeof problem, "is cut short (%d texts, the game needs %d)",
                static_cast<int>(TextCount), static_cast<int>(HighestScreenText + 1));
  return ShowFileError(CurrentTextFileName(), problem);
}

// OnDeviceCreated does not look at the outcome of its font loads, so a failed one shows up here as
// a null atlas. It has to run after that hook, and it reports only the first bad font.
os::Result GameApp::CheckFonts() {
  for (const BitmapFont* font : fonts) {
    if (font->atlas != nullptr) continue;
    return ShowFileError(font->fileName,
                         FileExists(font->fileName) ? "is not a readable picture" : "is missing");
  }
  return 0;
}

// A trial load: the mesh goes to system memory, is asked for its faces and is released again. The
// device must exist by then, as the loader is given it.
os::Result GameApp::CheckQuadMesh() {
  char path[MaxPath];
  char name[MaxPath];
  std::snprintf(name, sizeof name, "%s", QuadMeshFile);
  ResolveMediaPath(path, name);
  gfxx::Mesh* mesh = nullptr;
  std::vector<gfxx::XMaterial> materials;
  if (gfxx::LoadMeshFromX(path, gfxx::MeshSystemMem, device, &materials, &mesh) >= 0 &&
      mesh != nullptr) {
    // Read before Release, after which the pointer may no longer be used. A file that loads but
    // has no faces is reported as unreadable.
    const bool hasFaces = mesh->GetNumFaces() > 0;
    mesh->Release();
    if (hasFaces) return 0;
  }
  return ShowFileError(QuadMeshFile, FileExists(path) ? "is not a readable mesh" : "is missing");
}

// Open calls this once the window exists and before the device does, so nothing here may use the
// device.
os::Result GameApp::OnStartup() {
  os::SeedRandom(os::MillisecondsNow());
  // Only records in use are written: a free one's page may never need memory of its own.
  for (SceneObject& object : sceneObjects)
    if (object.inUse != 0) object.inUse = 0;
  shadowVolume = new ShadowVolumeBuffer();
  return 0;
}

os::Result GameApp::OnCheckDevice(const gfx::Caps* deviceCaps, std::uint32_t behaviourFlags,
                                  gfx::Format) {
  // Vertex shader 1.0 is demanded only where the hardware may process vertices. With software
  // processing the shaders run on the processor, so a card without them is still accepted.
  const bool hardwareProcessing =
      (behaviourFlags & (gfx::CreateHardwareVertexProcessing | gfx::CreateMixedVertexProcessing)) != 0;
  if (hardwareProcessing && deviceCaps->vertexShaderVersion < gfx::VertexShaderVersion(1, 0)) {
    return os::kFail;
  }
  return 0;
}

os::Result GameApp::OnUpdate() {
  // The reference device renders far too slowly for real time, so each of its frames counts as a
  // fixed 0.05 seconds.
  const float elapsed = caps.deviceType == gfx::DeviceType::Ref ? 0.05f : frameSeconds;
  // Movement scale relative to a frame of 0.04 seconds, or 25 a second: 0.02 seconds gives 0.5,
  // and the reference device's 0.05 gives 1.25.
  FrameFactor = elapsed / 0.04f;
  if (FadeTime > 0.0f) AdvanceFade();
  if (ScreenUpdateCallback != nullptr) ScreenUpdateCallback(elapsed);
  return 0;
}

// Later layers cover earlier ones: scene and world sprites, the render callback, screen sprites,
// the fade, the statistics line and last the cursor. The counters are cleared even when the screen
// is not ready and nothing is drawn.
os::Result GameApp::OnDraw() {
  objectsDrawn = 0;
  polygonsDrawn = 0;
  if (ScreenReady == 0) return 0;
  // Raised by WM_ACTIVATE in fullscreen. It waits through frames that return early above and is
  // cleared once the slots have been rewritten.
  if (ReactivatedFlag) {
    RewriteVisibleSlots();
    ReactivatedFlag = 0;
  }
  SetViewportMode(0);

  std::uint32_t clearFlags = gfx::ClearTarget | gfx::ClearZBuffer;
  // Direct3D refuses a clear that names a stencil buffer when there is none, so the flag is added
  // only with one present.
  if (hasStencil) clearFlags |= gfx::ClearStencil;
  device->Clear(0, nullptr, clearFlags, ClearColour, 1.0f, 0);

  // Both matrices are rebuilt every frame, so a change to the camera, field of view or far plane
  // shows in the next one.
  gfxx::MatrixPerspectiveFovLH(&projectionMatrix, FieldOfView, AspectRatio, 1.0f, FarPlane);
  device->SetTransform(gfx::TransformType::Projection, &projectionMatrix);
  gfxx::MatrixLookAtLH(&viewMatrix, &CameraEye, &CameraTarget, &CameraUp);
  device->SetTransform(gfx::TransformType::View, &viewMatrix);

  // The frame is skipped without reporting a failure, and EndScene is left out because it may only
  // follow a BeginScene that succeeded.
  if (os::Failed(device->BeginScene())) return 0;
  if (SceneEnabled) {
    DrawScene();
    DrawWorldSprites();
  }
  CallRenderCallback();
  DrawScreenSprites();
  if (FadeTime > 0.0f) DrawFade();
  if (DebugMarker) {
    BitmapFont* font = fonts[FontSmall];
    font->textColour = 0xFFFFFF00u;
    font->shadowColour = 0xFF000000u;
    font->DrawStringShadowed(4.0f, 2.0f, statsLine);
  }
  if (!windowed) {
    // Taken just before drawing, so that the sprite stands at the latest mouse position.
    TrackMouse();
    Sprite* cursor = cursorSprites[currentCursor];
    if (cursor->visible) cursor->Draw();
  }
  device->EndScene();
  return 0;
}

// The screen quad lives in the managed pool and so survives a device reset; OnDeviceDestroyed
// releases it, not OnDeviceLost. Its corners are written in OnDeviceRestored, because they depend
// on the back buffer's size.
os::Result GameApp::OnDeviceCreated() {
  for (std::int32_t type : {FontLarge, FontMedium, FontSmall})
    fonts[type]->Load(device, &caps, FontFiles[type], type);
  if (os::Failed(device->CreateVertexBuffer(ScreenQuadBytes, gfx::UsageWriteOnly,
                                            gfx::FvfXyzRhw | gfx::FvfDiffuse,
                                            gfx::Pool::Managed, &screenQuad))) {
    screenQuad = nullptr;
    return os::kFail;
  }
  return 0;
}

// The counterpart of OnDeviceLost: what that hook gives up is made again here, along with whatever
// depends on the back buffer's size.
os::Result GameApp::OnDeviceRestored() {
  for (BitmapFont* font : fonts) font->OnDeviceRestored();
  for (Sprite* sprite : sprites) sprite->OnDeviceRestored();
  for (Sprite* sprite : cursorSprites) sprite->OnDeviceRestored();
  for (MeshObject* entry : meshPool) entry->CreateDeviceCopy(device);
  LoadVertexShaders();

  ScreenColourVertex* v = nullptr;
  if (screenQuad != nullptr && os::Succeeded(screenQuad->Lock(0, 0, &v, 0)) && v != nullptr) {
    const float w = static_cast<float>(backBuffer.width);
    const float h = static_cast<float>(backBuffer.height);
    // Bottom left, top left, bottom right, top right, an order that covers the screen as a
    // triangle strip. At 640x480 they are (0,480), (0,0), (640,480) and (640,0). These are already
    // screen positions, hence the rhw of 1.
    const float corners[4][2] = {{0, h}, {0, 0}, {w, h}, {w, 0}};
    for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 0.0f, 1.0f, ScreenQuadColour};
    screenQuad->Unlock();
  }

  CreateFadeQuad();
  // Only computed here; OnDraw sets them on the device.
  gfxx::MatrixLookAtLH(&viewMatrix, &CameraEye, &CameraTarget, &CameraUp);
  gfxx::MatrixPerspectiveFovLH(&projectionMatrix, FieldOfView, AspectRatio, 1.0f, FarPlane);
  InitSceneLights();

  // A reset puts the device's states back to their defaults, so they have to be set again after
  // each one.
  device->SetRenderState(gfx::RenderState::SpecularEnable, 0);
  device->SetRenderState(gfx::RenderState::ZEnable, gfx::ZbTrue);
  device->SetRenderState(gfx::RenderState::DitherEnable, 1);
  device->SetTextureStageState(0, gfx::StageState::AddressU, gfx::TaddressWrap);
  device->SetTextureStageState(0, gfx::StageState::AddressV, gfx::TaddressWrap);
  device->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::TexfLinear);
  device->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::TexfLinear);
  device->SetTextureStageState(0, gfx::StageState::MipFilter, gfx::TexfLinear);
  return 0;
}

// Direct3D cannot reset a device while resources in its default pool are still held, so device
// copies must go before the reset.
os::Result GameApp::OnDeviceLost() {
  DeleteVertexShaders();
  ReleaseFadeQuad();
  for (Sprite* sprite : sprites) sprite->OnDeviceLost();
  for (Sprite* sprite : cursorSprites) sprite->OnDeviceLost();
  for (MeshObject* entry : meshPool) entry->ReleaseDeviceCopy();
  for (BitmapFont* font : fonts) font->OnDeviceLost();
  return 0;
}

// Frees what belongs to the device but keeps the font, sprite and mesh objects themselves, so that
// a new device can fill them again.
os::Result GameApp::OnDeviceDestroyed() {
  for (BitmapFont* font : fonts) font->OnDeviceDestroyed();
  for (Sprite* sprite : sprites) sprite->OnDeviceDestroyed();
  for (Sprite* sprite : cursorSprites) sprite->OnDeviceDestroyed();
  for (MeshObject* entry : meshPool) entry->Destroy();
  if (screenQuad != nullptr) {
    screenQuad->Release();
    screenQuad = nullptr;
  }
  FreeShadowScratch();
  return 0;
}

// Covers the pool entries and sprites only; the fonts are loaded by OnDeviceCreated.
os::Result GameApp::OnDeviceRecreated() {
  // The pool first: a sprite's state blocks take its pool entry's texture.
  ReloadPoolEntries();
  for (Sprite* sprite : sprites) sprite->OnDeviceRecreated(device, &caps);
  for (Sprite* sprite : cursorSprites) sprite->OnDeviceRecreated(device, &caps);
  return 0;
}

// Ends the ownership begun in the constructor and OnStartup. The other hooks dereference these
// entries unchecked, so none of them may run afterwards.
os::Result GameApp::OnShutdown() {
  for (BitmapFont*& font : fonts) {
    delete font;
    font = nullptr;
  }
  for (Sprite*& sprite : sprites) {
    delete sprite;
    sprite = nullptr;
  }
  for (Sprite*& sprite : cursorSprites) {
    delete sprite;
    sprite = nullptr;
  }
  for (MeshObject*& entry : meshPool) {
    delete entry;
    entry = nullptr;
  }
  for (SceneObject& object : sceneObjects) {
    ReleaseSceneBuffers(object);
  }
  delete shadowVolume;
  shadowVolume = nullptr;
  ShutdownAudio();
  return 0;
}
