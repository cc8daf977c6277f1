// The window and back buffer of the plain reference programs: a window with a 2.1
// compatibility context that swaps without waiting, and an off-screen colour texture with a
// depth and stencil buffer, as the game's device has them.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

// The window titled `title` with `flags` besides SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN, its
// context current; false when either cannot be made.
inline bool OpenReferenceWindow(const char* title, int width, int height, Uint32 flags, SDL_Window** window,
                                SDL_GLContext* context) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
  *window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | flags);
  if (*window == nullptr) return false;
  *context = SDL_GL_CreateContext(*window);
  if (*context == nullptr) return false;
  SDL_GL_SetSwapInterval(0);
  return true;
}

// The back buffer, bound: its framebuffer in *fbo, its colour texture in *colour; false when
// the framebuffer is incomplete.
inline bool MakeBackBuffer(int width, int height, GLuint* fbo, GLuint* colour) {
  glGenFramebuffers(1, fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  glGenTextures(1, colour);
  glBindTexture(GL_TEXTURE_2D, *colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *colour, 0);
  GLuint depth = 0;
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
