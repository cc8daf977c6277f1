// File writers of the generator: every file goes through an Output rooted at the run folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace cg {

class Output {
 public:
  explicit Output(std::string root) : root_(std::move(root)) {}
  // `name` uses the game's backslash form ("textures\\land.tga").
  std::string PathOf(const std::string& name) const;
  void MakeFolder(const std::string& name) const;
  // Files whose bytes are already there are left untouched unless `always` is set.
  void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes, bool always = false);
  void WriteText(const std::string& name, const std::string& text, bool always = false);
  // 32-bit uncompressed TGA, top-down, 8 alpha bits.
  void WriteTga(const std::string& name, const Image& img);
  // Baseline JPEG, quality 90, no alpha (composited on black).
  void WriteJpeg(const std::string& name, const Image& img);

  struct Shown {
    std::string name;
    Image img;
  };
  const std::vector<Shown>& Pictures() const { return pictures_; }
  int FilesWritten() const { return files_; }

 private:
  std::string root_;
  std::vector<Shown> pictures_;
  int files_ = 0;
};

std::vector<std::uint8_t> EncodeTga(const Image& img);
bool WritePng(const std::string& path, const Image& img);

// 16-bit mono PCM RIFF file from samples in [-1, 1].
std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, int rate);

}  // namespace cg
