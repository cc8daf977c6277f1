// The reference for the game's memory at its main menu: a plain SDL2 + OpenGL program that
// draws the same menu in an 800 x 600 window the way the game draws it — the menu's
// background picture and four labels of the large font, from the run folder, into an
// off-screen colour texture with a depth and stencil buffer, then that texture as one quad
// to the window — for a second of frames, keeping no pixels of its own once GL has them.
// Run from the run folder; it ends by writing its peak resident memory (kB) to standard
// output.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "../../common/jpeg_file.h"
#include "../../common/reference_window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

GLuint Texture(GLint internal, int w, int h, GLenum format, GLenum type, const void* pixels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return name;
}

GLuint JpegTexture(const char* name, int* w, int* h) {
  std::vector<std::uint8_t> rgb;
  if (!ReadJpegRgb(name, &rgb, w, h)) return 0;
  return Texture(GL_RGB8, *w, *h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

// An uncompressed 32-bit TGA, rows bottom up.
GLuint TgaTexture(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return 0;
  std::uint8_t head[18];
  if (std::fread(head, 1, 18, file) != 18 || head[2] != 2 || head[16] != 32) {
    std::fclose(file);
    return 0;
  }
  const int w = head[12] | head[13] << 8, h = head[14] | head[15] << 8;
  std::fseek(file, 18 + head[0], SEEK_SET);
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w) * h * 4);
  const bool read = std::fread(bgra.data(), 1, bgra.size(), file) == bgra.size();
  std::fclose(file);
  return read ? Texture(GL_RGBA8, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data()) : 0;
}

void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  glTexCoord2f(u0, v0);
  glVertex2f(x0, y0);
  glTexCoord2f(u1, v0);
  glVertex2f(x1, y0);
  glTexCoord2f(u1, v1);
  glVertex2f(x1, y1);
  glTexCoord2f(u0, v1);
  glVertex2f(x0, y1);
}

}  // namespace

int main(int, char**) {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  if (!OpenReferenceWindow("menu reference", kWidth, kHeight, 0, &window, &context)) return 1;
  GLuint fbo = 0, colour = 0;
  if (!MakeBackBuffer(kWidth, kHeight, &fbo, &colour)) return 1;

  int pw = 0, ph = 0;
  const GLuint background = JpegTexture("interface/plain.jpg", &pw, &ph);
  const GLuint font = TgaTexture("interface/Font1E.tga");
  if (background == 0 || font == 0) return 1;

  const float labels[4][2] = {{270, 202}, {270, 237}, {270, 272}, {270, 342}};
  const int letters[4] = {10, 7, 7, 4};
  for (int frame = 0; frame < 60; ++frame) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, background);
    glBegin(GL_QUADS);
    Quad(0, 0, kWidth, kHeight, 0, 0, 1, 1);
    glEnd();
    // The labels: a quad a letter from the font's 16 x 16 cells, blended over the picture.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 8 / 255.0f);
    glBindTexture(GL_TEXTURE_2D, font);
    glColor4f(0.2f, 1.0f, 0.2f, 1.0f);
    glBegin(GL_QUADS);
    for (int l = 0; l < 4; ++l)
      for (int i = 0; i < letters[l]; ++i) {
        const int cell = 33 + (l * 11 + i * 5) % 90;
        const float u = (cell % 16) / 16.0f, v = (cell / 16) / 16.0f;
        const float x = labels[l][0] + 18.0f * i, y = labels[l][1];
        Quad(x, y, x + 24, y + 28, u, v, u + 1 / 16.0f, v + 1 / 16.0f);
      }
    glEnd();
    glColor4f(1, 1, 1, 1);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    // The back buffer into the window.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    glViewport(0, 0, dw, dh);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, colour);
    glBegin(GL_QUADS);
    Quad(-1, -1, 1, 1, 0, 0, 1, 1);
    glEnd();
    SDL_GL_SwapWindow(window);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
  }
  glFinish();
  // The kernel's count for this address space alone.
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      long kb = 0;
      if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) std::printf("%ld\n", kb);
    }
    std::fclose(status);
  }

  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
