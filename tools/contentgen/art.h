// Picture generation: every picture of the run folder.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "text.h"
#include "writers.h"

namespace cg {

struct Fonts {
  Face* bold;       // DejaVu Sans Bold
  Face* condensed;  // DejaVu Sans Condensed Bold
};

// Resampled, cropped text mask fitted into a box (used for captions, buttons and tiles).
Mask FitText(Face& face, const std::string& utf8, int boxW, int boxH, float minSquash = 0.72f);

enum class Align { Left, Centre };
// Bold caption with a dark outline on a transparent picture of exactly w x h; the ink,
// outline included, keeps clear of the top and bottom margins.
Image Caption(Face& face, const std::string& utf8, int w, int h, Align align, Color top,
              Color bottom, int marginTop = 1, int marginBottom = 1);

// The caption pictures of the game screen ("textures\\<name>.tga").
struct CaptionPicture {
  const char* name;
  const char* text;
  int w, h;
  Align align;
  int marginTop = 1, marginBottom = 1;
};
const std::vector<CaptionPicture>& Captions();

void WritePictures(Output& out, const Fonts& fonts);

}  // namespace cg
