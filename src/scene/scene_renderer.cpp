// The 3D pass of a frame and the stencil shadow passes.
#include "app/game_app.h"

os::Result GameApp::DrawScene() { return 0; }
os::Result GameApp::DrawWorldSprites() { return 0; }
void GameApp::QueueSceneObjectDraw(std::int32_t) {}
os::Result GameApp::DrawQueuedObjects() { return 0; }
os::Result GameApp::DrawSceneObject(SceneObject*) { return 0; }
os::Result GameApp::RenderShadowVolume() { return 0; }
os::Result GameApp::DarkenShadowedPixels() { return 0; }
