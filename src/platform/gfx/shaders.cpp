// Vertex shaders: declarations, creation through the ARB translation, constant registers.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/shader_tokens.h"
#include "platform/gfx/vs_translate.h"

namespace gfx::gl {

namespace {

// Turns vertex shader declarations and token streams into shader objects behind odd handles, and
// keeps the constant registers those shaders read. Creation parses the layout and translates the
// text, but compiling waits until ReadyProgram, unless a spare program with identical text exists.
// Setters either write into the active recording or go through DoSetShader and DoSetConstant,
// which update the CPU copy and the log. ApplyProgram later brings GL into line, skipping calls
// that cache_ shows to be redundant and uploading the dirty constants. Code that deletes or binds
// a program must keep cache_.program truthful.
constexpr std::size_t kMaxDeclarationTokens = 4096;
constexpr std::size_t kMaxFunctionTokens = 1u << 16;

// Declaration tokens to a layout; false (with a debug line) when malformed.
bool ParseDeclaration(const std::uint32_t* decl, VertexShader* out) {
  // Each stream has its own running byte offset, so a declaration may leave a stream and later
  // carry on where it stopped.
  std::uint32_t stream = 0;
  std::uint32_t offset[kMaxStreams] = {};
  for (std::size_t i = 0; i < kMaxDeclarationTokens; ++i) {
    const std::uint32_t t = decl[i];
    // Tested before the kind switch, so the end token is never decoded as a declaration entry.
    if (t == DeclEnd()) {
      if (out->layout.elements.empty()) {
        Debug("gfx: vertex declaration with no inputs");
        return false;
      }
      return true;
    }
    // The top three bits give the token's kind.
    switch (t >> 29) {
      case 0:  // nop
        break;
      case 1:  // stream selector
        if (t & (1u << 28)) {
          Debug("gfx: tessellator streams are not offered");
          return false;
        }
        stream = t & 0xF;
        break;
      case 2: {  // stream data
        if (t & (1u << 28)) {
          // A skip counts in 32-bit units: a count of 3 moves the next element on by 12 bytes. It
          // does not raise the extent by itself; only an element placed after it does.
          offset[stream] += 4 * ((t >> 16) & 0xF);
          break;
        }
        const std::uint32_t reg = t & 0x1F;
        const auto type = static_cast<DeclType>((t >> 16) & 0xF);
        if (reg >= kMaxVertexInputs || type > DeclShort4) {
          Debug("gfx: vertex declaration names register %u type %u", reg,
                static_cast<unsigned>(type));
          return false;
        }
        // An input register may be fed only once, whichever stream it comes from.
        for (const auto& e : out->layout.elements)
          if (e.reg == reg) {
            Debug("gfx: vertex declaration names v%u twice", reg);
            return false;
          }
        out->layout.elements.push_back(
            {static_cast<std::uint8_t>(stream), static_cast<std::uint8_t>(reg), type,
             static_cast<std::uint16_t>(offset[stream])});
        out->layout.streamMask = static_cast<std::uint16_t>(out->layout.streamMask | (1u << stream));
        offset[stream] += DeclTypeSize(type);
        // The extent is the end of the furthest element in the stream, in bytes.
        out->layout.extent[stream] = std::max(out->layout.extent[stream],
                                              static_cast<std::uint16_t>(offset[stream]));
        break;
      }
      case 4: {  // constants
        const std::uint32_t count = (t >> 25) & 0xF;
        const std::uint32_t address = t & 0x7F;
        // Checked before copying, because DoSetConstant later indexes the register array without a
        // check of its own.
        if (address + count > kMaxVertexShaderConstants) {
          Debug("gfx: vertex declaration constants c%u..c%u out of range", address,
                address + count - 1);
          return false;
        }
        for (std::uint32_t r = 0; r < count; ++r) {
          std::array<float, 4> v;
          std::memcpy(v.data(), decl + i + 1 + r * 4, sizeof(float) * 4);
          out->declConstants.emplace_back(address + r, v);
        }
        // Steps over the payload; the loop's own increment steps over the token. With the token at
        // 6 and a count of 2, the values fill 7 to 14, i becomes 14 and parsing goes on at 15.
        i += count * 4;
        break;
      }
      case 5:  // extension data
        i += (t >> 24) & 0x1F;
        break;
      default:
        Debug("gfx: vertex declaration token 0x%08X not understood", t);
        return false;
    }
  }
  Debug("gfx: vertex declaration without an end token");
  return false;
}

}  // namespace

Result GLDevice::CreateVertexShader(const std::uint32_t* declaration,
                                    const std::uint32_t* function, std::uint32_t* handle,
                                    std::uint32_t) {
  if (!handle) return kInvalidCall;
  *handle = 0;
  if (!declaration) {
    Debug("gfx: CreateVertexShader without a declaration");
    return kInvalidCall;
  }
  // The object enters shaders_ only after every step has succeeded, so each failure path has just
  // this one allocation to release.
  auto* vs = new VertexShader();
  if (!ParseDeclaration(declaration, vs)) {
    delete vs;
    return kInvalidCall;
  }
  // Without a function the shader is only a vertex layout for the fixed pipeline, which needs no
  // driver support for vertex programs.
  if (!function) {
    vs->fixedFunction = true;
  } else {
    if (!Driver().vertexProgram) {
      delete vs;
      Debug("gfx: the driver runs no vertex programs");
      return kNotAvailable;
    }
    const std::size_t count = shader::TokenCount(function, kMaxFunctionTokens);
    TranslatedShader translated;
    std::string error;
    // A zero count short-circuits, so the translator only sees streams whose end token was found.
    if (count == 0 || TranslateVertexShader(function, count, &translated, &error) < 0) {
      Debug("gfx: vertex shader not translated: %s",
            count == 0 ? "no well-formed token stream" : error.c_str());
      delete vs;
      return kInvalidCall;
    }
    // A program another shader of the same text left is used again; otherwise the driver
    // compiles it at the first draw, which a shader the first frames do not draw never
    // waits for.
    vs->program = TakeSpareProgram(translated.text);
    // The text is moved only after the spare lookup has used it. It stays with the shader for a
    // later compile and as the key when the program becomes a spare.
    vs->programText = std::move(translated.text);
    vs->writesFog = translated.writesFog;
    vs->writesPointSize = translated.writesPointSize;
  }
  // The lowest free slot is taken. Bit 0 marks a shader handle and the slot is stored plus one:
  // slot 0 gives 3, slot 1 gives 5.
  std::size_t i = 0;
  while (i < shaders_.size() && shaders_[i]) ++i;
  if (i == shaders_.size()) shaders_.push_back(nullptr);
  shaders_[i] = vs;
  *handle = static_cast<std::uint32_t>((i + 1) << 1 | 1);
  return kOk;
}

Result GLDevice::SetVertexShader(std::uint32_t handle) {
  if (handle & 1) {
    // Handle 1 wraps to 0xFFFFFFFF here and fails the size test below.
    std::uint32_t index = (handle >> 1) - 1;
    if (index >= shaders_.size() || !shaders_[index]) {
      Debug("gfx: SetVertexShader with unknown handle 0x%X", handle);
      return kInvalidCall;
    }
  }
  // While recording, the current shader and its declaration constants stay untouched.
  if (recording_) {
    recording_->shader = handle;
    return kOk;
  }
  DoSetShader(handle);
  return kOk;
}

void GLDevice::DoSetShader(std::uint32_t handle) {
  // A vertex format again changes nothing; a shader again sets its constants again.
  if (state_.shader == handle && !(handle & 1)) return;
  if (state_.shader != handle) StateChanged();
  state_.shader = handle;
  // Logged ahead of the declaration constants, which DoSetConstant logs itself, so the log keeps
  // the order in which they took effect.
  if (logging_) Log(LogOp::Shader, &handle, 1);
  if (handle & 1) {
    std::uint32_t index = (handle >> 1) - 1;
    if (index < shaders_.size() && shaders_[index])
      for (const auto& c : shaders_[index]->declConstants) DoSetConstant(c.first, c.second.data());
  }
}

Result GLDevice::GetVertexShader(std::uint32_t* handle) {
  // Reports the shader in effect; one set during a recording does not show here.
  if (!handle) return kInvalidCall;
  *handle = state_.shader;
  return kOk;
}

Result GLDevice::DeleteVertexShader(std::uint32_t handle) {
  std::uint32_t index = (handle >> 1) - 1;
  if (!(handle & 1) || index >= shaders_.size() || !shaders_[index]) {
    Debug("gfx: DeleteVertexShader with unknown handle 0x%X", handle);
    return kInvalidCall;
  }
  // Handles are reused: no frame that named this one may be taken for a later frame.
  SettleFrame();
  log_.whole = shown_.whole = false;
  VertexShader* vs = shaders_[index];
  // A pending draw may still name this shader's layout.
  MakeCurrent();
  arraysValid_ = false;
  // The compiled program outlives its shader as a spare. KeepSpareProgram may delete an older one
  // through GL, so it relies on the MakeCurrent above.
  if (vs->program) KeepSpareProgram(std::move(vs->programText), vs->program);
  delete vs;
  shaders_[index] = nullptr;
  // Falls back to 0, an even value and so not a shader handle, rather than leaving a handle whose
  // slot is now empty.
  if (state_.shader == handle) state_.shader = 0;
  return kOk;
}

Result GLDevice::SetVertexShaderConstant(std::uint32_t reg, const void* data,
                                         std::uint32_t count) {
  // Added in 64 bits so that a huge register cannot wrap past the limit: 0xFFFFFFFF + 2 would be 1
  // in 32 bits.
  if (!data || static_cast<std::uint64_t>(reg) + count > kMaxVertexShaderConstants) {
    Debug("gfx: vertex shader constants c%u + %u out of range", reg, count);
    return kInvalidCall;
  }
  const auto* f = static_cast<const float*>(data);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (recording_) {
      std::array<float, 4> v;
      std::memcpy(v.data(), f + i * 4, sizeof(float) * 4);
      bool found = false;
      // A register set twice in one recording keeps a single entry with the last value.
      for (auto& e : recording_->constants)
        if (e.first == reg + i) {
          e.second = v;
          found = true;
        }
      if (!found) recording_->constants.emplace_back(reg + i, v);
    } else {
      DoSetConstant(reg + i, f + i * 4);
    }
  }
  return kOk;
}

void GLDevice::DoSetConstant(std::uint32_t reg, const float* v) {
  std::memcpy(state_.constants[reg].data(), v, sizeof(float) * 4);
  if (logging_) {
    std::uint32_t w[5] = {reg};
    std::memcpy(&w[1], v, sizeof(float) * 4);
    Log(LogOp::Constant, w, 5);
  }
  // An empty range has low >= high. Otherwise the range grows to cover both ends: c4 then c10
  // gives 4 to 11 exclusive. Registers between them are uploaded too, harmlessly, since state_
  // holds their current values.
  if (constantsDirtyLo_ >= constantsDirtyHi_) {
    constantsDirtyLo_ = reg;
    constantsDirtyHi_ = reg + 1;
  } else {
    constantsDirtyLo_ = std::min(constantsDirtyLo_, reg);
    constantsDirtyHi_ = std::max(constantsDirtyHi_, reg + 1);
  }
}

Result GLDevice::GetVertexShaderConstant(std::uint32_t reg, void* data, std::uint32_t count) {
  if (!data || static_cast<std::uint64_t>(reg) + count > kMaxVertexShaderConstants)
    return kInvalidCall;
  // Answered from the CPU copy, so values not yet flushed to GL are included.
  std::memcpy(data, state_.constants[reg].data(), sizeof(float) * 4 * count);
  return kOk;
}

Result GLDevice::CreatePixelShader(const std::uint32_t*, std::uint32_t* handle) {
  if (handle) *handle = 0;
  Debug("gfx: pixel shaders are not offered");
  return kNotAvailable;
}

GLuint GLDevice::TakeSpareProgram(const std::string& text) {
  // Searches from the newest entry; 0 means no match and leaves the compile to ReadyProgram.
  for (auto it = sparePrograms_.rbegin(); it != sparePrograms_.rend(); ++it)
    if (it->first == text) {
      const GLuint name = it->second;
      // Converts the reverse iterator to the forward iterator of the same element, which erase
      // needs.
      sparePrograms_.erase(std::next(it).base());
      return name;
    }
  return 0;
}

void GLDevice::KeepSpareProgram(std::string text, GLuint program) {
  constexpr std::size_t kSparePrograms = 32;
  // At 32 entries the oldest is deleted to make room. GL may hand its name out again, so the
  // cached binding is voided to force a fresh bind.
  if (sparePrograms_.size() == kSparePrograms) {
    glDeleteProgramsARB(1, &sparePrograms_.front().second);
    sparePrograms_.erase(sparePrograms_.begin());
    cache_.program = 0xFFFFFFFFu;
  }
  sparePrograms_.emplace_back(std::move(text), program);
}

void GLDevice::DropSparePrograms() {
  for (auto& spare : sparePrograms_) glDeleteProgramsARB(1, &spare.second);
  sparePrograms_.clear();
  cache_.program = 0xFFFFFFFFu;
}

bool GLDevice::ReadyProgram(VertexShader* shader) {
  // A nonzero program is ready, and refused marks text the driver has already rejected.
  // Remembering the refusal keeps a bad shader from being compiled again on each call.
  if (shader->program != 0) return true;
  if (shader->refused) return false;
  shader->program = CompileProgram(shader->programText);
  shader->refused = shader->program == 0;
  return !shader->refused;
}

GLuint GLDevice::CompileProgram(const std::string& text) {
  MakeCurrent();
  GLuint name = 0;
  glGenProgramsARB(1, &name);
  glBindProgramARB(GL_VERTEX_PROGRAM_ARB, name);
  // Compiling replaces the bound program, so the cache has to follow.
  cache_.program = name;
  glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                     static_cast<GLsizei>(text.size()), text.data());
  GLint position = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  // GL reports -1 when the text was accepted, otherwise the offset of the error.
  if (position >= 0) {
    const char* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    Debug("gfx: vertex program rejected at %d: %s", position, message ? message : "");
    glDeleteProgramsARB(1, &name);
    cache_.program = 0xFFFFFFFFu;
    return 0;
  }
  ++counters_.programsCompiled;
  return name;
}

std::string FixedTextureCoordinates() {
  // Bounded by the driver's units, since naming a texture unit beyond them would make the program
  // text invalid.
  const auto units = std::min<std::uint32_t>(kMaxTextureStages,
                                             static_cast<std::uint32_t>(Driver().maxTextureUnits));
  std::string t;
  for (std::uint32_t u = 0; u < units; ++u)
    for (int row = 0; row < 4; ++row) {
      const std::string n = std::to_string(u);
      // Unit 1, row 2 gives: DP4 result.texcoord[1].z, state.matrix.texture[1].row[2],
      // vertex.texcoord[1];
      t += std::string("DP4 result.texcoord[") + n + "]." + "xyzw"[row] + ", state.matrix.texture[" +
           n + "].row[" + std::to_string(row) + "], vertex.texcoord[" + n + "];\n";
    }
  return t;
}

const VertexShader* GLDevice::PreTransformedFogShader() {
  // Built on first use; after one rejection the answer stays null without another compile.
  if (!Driver().vertexProgram || preTransformedFogRejected_) return nullptr;
  if (preTransformedFog_.program == 0) {
    // Positions and texture matrices as the fixed path applies them; local[0] switches the
    // specular colour on or off, its alpha is the fog factor.
    std::string t = "!!ARBvp1.0\nOPTION ARB_position_invariant;\n";
    t += "PARAM specular = program.local[0];\n";
    t += "MOV result.color, vertex.color;\n";
    t += "MUL result.color.secondary, vertex.color.secondary, specular;\n";
    t += "MOV result.fogcoord.x, vertex.color.secondary.w;\n";
    t += FixedTextureCoordinates();
    t += "END\n";
    preTransformedFog_.program = CompileProgram(t);
    if (preTransformedFog_.program == 0) {
      preTransformedFogRejected_ = true;
      return nullptr;
    }
    // Local parameters belong to the program object, so a value remembered from before says
    // nothing about this new one.
    cache_.preTransformedSpecular = -1;
  }
  return &preTransformedFog_;
}

void GLDevice::FlushConstants() {
  if (constantsDirtyLo_ >= constantsDirtyHi_) return;
  // Environment parameters are shared by all vertex programs, so switching programs needs no new
  // upload.
  for (std::uint32_t r = constantsDirtyLo_; r < constantsDirtyHi_; ++r)
    glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, r, state_.constants[r].data());
  constantsDirtyLo_ = constantsDirtyHi_ = 0;
}

void GLDevice::ApplyProgram(const VertexShader* shader) {
  GlCache& c = cache_;
  const int on = shader != nullptr;
  if (c.vertexProgram != on) {
    if (Driver().vertexProgram) {
      if (on)
        glEnable(GL_VERTEX_PROGRAM_ARB);
      else
        glDisable(GL_VERTEX_PROGRAM_ARB);
    }
    c.vertexProgram = on;
    ++counters_.stateChanges;
  }
  // With programs off, the binding and dirty constants are left for the next shader that is
  // applied.
  if (!shader) return;
  if (c.programPointSize != static_cast<int>(shader->writesPointSize)) {
    if (shader->writesPointSize)
      glEnable(GL_VERTEX_PROGRAM_POINT_SIZE_ARB);
    else
      glDisable(GL_VERTEX_PROGRAM_POINT_SIZE_ARB);
    c.programPointSize = shader->writesPointSize;
    ++counters_.stateChanges;
  }
  // Binds the name as it stands, so a shader whose compile was put off must pass ReadyProgram
  // first.
  if (c.program != shader->program) {
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, shader->program);
    c.program = shader->program;
    ++counters_.stateChanges;
  }
  FlushConstants();
}

}  // namespace gfx::gl
