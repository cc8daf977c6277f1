// The plain batched SDL2 + OpenGL side of the draw-path benchmarks: a hidden window and
// context of its own, an off-screen colour and depth target of the back-buffer size that
// is blitted to the window and swapped, as the device presents, and the overlay's states
// (blending, alpha test at 8, no depth, texture times vertex colour, point filtering) set
// once. Vertices are the device's pre-transformed ones: x, y, z, rhw, colour, u, v.
//
// Paired timing: Pair runs rounds of frames of two sides in turn and reports each side's
// wall time and main-thread time a frame and their ratios, so one run on a shared machine
// compares them under the same load. A round ends with glFinish on the context it drew with
// (the device's is current after its Present), so it holds its own rasterising and the
// switch to the other context waits for nothing; the switch itself is one in a round.
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

namespace glref {

struct Vertex {
  float x, y, z, rhw;
  std::uint32_t color;
  float u, v;
};
static_assert(sizeof(Vertex) == 28);

class Frame {
 public:
  bool Open(int width, int height) {
    width_ = width;
    height_ = height;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    window_ = SDL_CreateWindow("reference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return false;
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) return false;
    Current();
    SDL_GL_SetSwapInterval(0);
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 8.0f / 255.0f);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    return true;
  }

  ~Frame() {
    if (context_ != nullptr) {
      Current();
      for (GLuint t : textures_) glDeleteTextures(1, &t);
      for (GLuint b : buffers_) glDeleteBuffers(1, &b);
      glDeleteFramebuffers(1, &fbo_);
      glDeleteRenderbuffers(1, &color_);
      glDeleteRenderbuffers(1, &depth_);
      SDL_GL_DeleteContext(context_);
    }
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }

  void Current() {
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  }

  // A texture of 32-bit BGRA texels with point filtering.
  GLuint Texture(int width, int height, const std::uint32_t* texels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, texels);
    textures_.push_back(t);
    return t;
  }

  GLuint Buffer(GLenum target, std::size_t bytes, const void* data, GLenum usage) {
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(target, b);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
    buffers_.push_back(b);
    return b;
  }

  // Points the three arrays at vertices in the bound array buffer.
  static void UseVertices(GLuint buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex),
                   reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex),
                      reinterpret_cast<const void*>(offsetof(Vertex, u)));
  }

  void Begin(std::uint32_t argb) {
    Current();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                 (argb & 0xFF) / 255.0f, ((argb >> 24) & 0xFF) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  void Present() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    SDL_GL_SwapWindow(window_);
  }

 private:
  int width_ = 0, height_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
  std::vector<GLuint> textures_, buffers_;
};

// Indices drawing each 4-vertex strip quad (0 1 2, 2 1 3) as two listed triangles.
inline std::vector<std::uint16_t> QuadIndices(int quads) {
  std::vector<std::uint16_t> out;
  out.reserve(static_cast<std::size_t>(quads) * 6);
  for (int q = 0; q < quads; ++q) {
    const auto b = static_cast<std::uint16_t>(q * 4);
    for (int i : {0, 1, 2, 2, 1, 3}) out.push_back(static_cast<std::uint16_t>(b + i));
  }
  return out;
}

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One iteration: a round of frames of each side, in turn. Counters in milliseconds a frame.
template <class Project, class Reference>
void Pair(benchmark::State& state, Project project, Reference reference) {
  constexpr int kRound = 16;
  double wall[2] = {0, 0}, cpu[2] = {0, 0};
  auto timed = [&](int side, auto& frame) {
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = ThreadSeconds();
    for (int f = 0; f < kRound; ++f) frame();
    glFinish();
    cpu[side] += ThreadSeconds() - c0;
    wall[side] += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  };
  std::int64_t rounds = 0;
  for (auto _ : state) {
    // Alternating which side goes first keeps either from always following the other.
    if (rounds % 2 == 0) {
      timed(0, project);
      timed(1, reference);
    } else {
      timed(1, reference);
      timed(0, project);
    }
    ++rounds;
  }
  if (rounds == 0) return;
  const double frames = static_cast<double>(rounds) * kRound;
  state.counters["project_ms"] = 1e3 * wall[0] / frames;
  state.counters["reference_ms"] = 1e3 * wall[1] / frames;
  state.counters["ratio"] = wall[1] > 0 ? wall[0] / wall[1] : 0;
  state.counters["project_main_ms"] = 1e3 * cpu[0] / frames;
  state.counters["reference_main_ms"] = 1e3 * cpu[1] / frames;
  state.counters["main_ratio"] = cpu[1] > 0 ? cpu[0] / cpu[1] : 0;
}

}  // namespace glref
