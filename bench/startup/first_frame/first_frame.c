/* Preloaded into a program under measurement: at its first presented frame it writes the
   monotonic time in nanoseconds (8 bytes) to the descriptor named by FIRST_FRAME_FD, then
   ends the process at once. The frame counts as presented once the driver has finished
   drawing it: a swap on a headless surface may return before anything was drawn. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;
void* SDL_GL_GetProcAddress(const char* name);

void SDL_GL_SwapWindow(SDL_Window* window) {
  void (*swap)(SDL_Window*) = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  if (swap != NULL) swap(window);
  void (*finish)(void) = (void (*)(void))SDL_GL_GetProcAddress("glFinish");
  if (finish != NULL) finish();
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t ns = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
  const char* fd = getenv("FIRST_FRAME_FD");
  if (fd != NULL && write(atoi(fd), &ns, sizeof ns) != (ssize_t)sizeof ns) _exit(2);
  _exit(0);
}
