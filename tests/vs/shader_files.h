// The game's five shader sources, as the content generator ships them in the run folder.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vstest {

inline const char* const kGameShaders[] = {"membrane.nvv", "stand.nvv", "halo1.nvv", "morph.nvv",
                                           "fishm.nvv"};

inline std::string ShaderPath(const std::string& name) {
  return std::string(QUARVEND_GAME_DIR) + "/shader/" + name;
}

inline std::string ReadShader(const std::string& name) {
  std::ifstream in(ShaderPath(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vstest
