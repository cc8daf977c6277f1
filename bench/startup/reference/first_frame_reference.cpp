// The reference for the game's start-up: a plain SDL2 + OpenGL program that opens the
// window the game ends up with (desktop-size full screen, a 2.1 compatibility context) and
// draws the logo intro's first frame the way the game draws it: the block picture read
// from the run folder with libjpeg, eleven lit, textured boxes from vertex and index
// buffers, where the game's first frame has them (above the top edge, about to fall in),
// into an 800 x 600 off-screen colour texture with a depth and stencil buffer, then that
// texture as one quad scaled into the window, keeping its shape. Run from the run folder.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "../../common/jpeg_file.h"
#include "../../common/reference_window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};

// The game keeps the blocks' picture as 5-6-5 texels.
bool ReadBlocks(const char* name, std::vector<std::uint16_t>* texels, int* width, int* height) {
  std::vector<std::uint8_t> rgb;
  if (!ReadJpegRgb(name, &rgb, width, height)) return false;
  texels->resize(static_cast<std::size_t>(*width) * *height);
  for (std::size_t i = 0; i < texels->size(); ++i) {
    const std::uint8_t* p = &rgb[i * 3];
    (*texels)[i] = static_cast<std::uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
  }
  return true;
}

// A box of side 100 around the origin: four vertices and two triangles a face, each face
// showing a quarter of the picture.
void Box(std::vector<Vertex>* vertices, std::vector<std::uint16_t>* indices) {
  const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int f = 0; f < 6; ++f) {
    const float* d = n[f];
    // Two axes across the face.
    const float a[3] = {d[1] + d[2] != 0 ? 1.0f : 0.0f, d[0] != 0 ? 1.0f : 0.0f, 0};
    const float b[3] = {d[1] * a[2] - d[2] * a[1], d[2] * a[0] - d[0] * a[2], d[0] * a[1] - d[1] * a[0]};
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const auto base = static_cast<std::uint16_t>(vertices->size());
    for (const auto& c : corners) {
      Vertex v;
      v.x = 50 * (d[0] + c[0] * a[0] + c[1] * b[0]);
      v.y = 50 * (d[1] + c[0] * a[1] + c[1] * b[1]);
      v.z = 50 * (d[2] + c[0] * a[2] + c[1] * b[2]);
      v.nx = d[0], v.ny = d[1], v.nz = d[2];
      v.u = (f % 4) * 0.25f + (c[0] + 1) * 0.12f;
      v.v = (f / 4) * 0.25f + (1 - c[1]) * 0.12f;
      vertices->push_back(v);
    }
    for (int i : {0, 1, 2, 0, 2, 3}) indices->push_back(static_cast<std::uint16_t>(base + i));
  }
}

void Perspective(float fovY, float aspect, float nearZ, float farZ) {
  const float top = nearZ * std::tan(fovY / 2);
  glFrustum(-top * aspect, top * aspect, -top, top, nearZ, farZ);
}

}  // namespace

int main(int, char**) {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  if (!OpenReferenceWindow("reference", kWidth, kHeight, SDL_WINDOW_FULLSCREEN_DESKTOP, &window, &context)) return 1;
  GLuint fbo = 0, colour = 0;
  if (!MakeBackBuffer(kWidth, kHeight, &fbo, &colour)) return 1;

  // The blocks' picture and geometry.
  std::vector<std::uint16_t> texels;
  int tw = 0, th = 0;
  if (!ReadBlocks("textures/blocktex.jpg", &texels, &tw, &th)) return 1;
  GLuint picture = 0;
  glGenTextures(1, &picture);
  glBindTexture(GL_TEXTURE_2D, picture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  std::vector<Vertex> vertices;
  std::vector<std::uint16_t> indices;
  Box(&vertices, &indices);
  GLuint buffers[2];
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
               indices.data(), GL_STATIC_DRAW);

  // The logo's first frame: the camera, one directional light, the boxes high over the
  // floor where they start their fall.
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  const float diffuse[4] = {0.91f, 0.91f, 0.91f, 1}, ambient[4] = {0.7f, 0.7f, 0.7f, 1};
  const float towards[4] = {-0.5f, 0.5f, -0.5f, 0};
  const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  Perspective(3.14159265f / 4, static_cast<float>(kWidth) / kHeight, 1, 5000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_POSITION, towards);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(0));
  glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(12));
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(24));
  // Where the logo places its blocks, and their turns about x, y and z.
  const float offsets[11] = {59, 59, 59, 59, 59, 57, 55, 55, 55, 55, 55};
  const float turns[3][11] = {{0, 180, 0, 0, 90, 0, 0, 0, 0, 90, 270},
                              {0, 0, 90, 270, 0, 90, 180, 90, 0, 0, 0},
                              {0, 180, 0, 0, 180, -90, 0, 0, 0, 180, 180}};
  for (int i = 0; i < 11; ++i) {
    glLoadIdentity();
    // The camera at (0, 10, 0) looks at (-7, 0, -120).
    glRotatef(std::atan2(10.0f, 120.2f) * 57.29578f, 1, 0, 0);
    glRotatef(std::atan2(-7.0f, 120.0f) * -57.29578f, 0, 1, 0);
    glTranslatef(0, -10, 0);
    glTranslatef(-7 + 11.0f * i - offsets[i], 50.0f + static_cast<float>(i * 7 % 10), -120);
    glRotatef(turns[1][i], 0, 1, 0);
    glRotatef(turns[0][i], 1, 0, 0);
    glRotatef(turns[2][i], 0, 0, 1);
    glScalef(0.1f, 0.1f, 0.1f);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

  // The back buffer into the window, as large as it fits.
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  const double scale = std::fmin(dw / static_cast<double>(kWidth), dh / static_cast<double>(kHeight));
  const int w = static_cast<int>(std::lround(kWidth * scale)), h = static_cast<int>(std::lround(kHeight * scale));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport((dw - w) / 2, (dh - h) / 2, w, h);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glEnd();
  SDL_GL_SwapWindow(window);

  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
