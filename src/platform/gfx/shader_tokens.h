// The token form of an assembled vertex shader: what gfxx::AssembleVertexShader
// writes and gfx::TranslateVertexShader reads. All words are 32 bits.
//
//   version word      kVersionTag | major << 8 | minor       (vs.1.1 = 0x51560101)
//   instruction       head word, then its operand words
//     head            opcode (bits 0-7) | operand word count (bits 16-23)
//                     | source line (bits 24-31, 0 when above 255)
//     destination     file (bits 28-31) | index (bits 0-11) | write mask (bits 16-19,
//                     x = bit 16) | kDestinationBit (bit 27)
//     source          file | index | swizzle (bits 16-23, two bits per output
//                     component, x lowest; 0 = x .. 3 = w) | kNegateBit (bit 24)
//                     | kRelativeBit (bit 25, index is an offset from a0.x)
//     def             head(kDef, 5), destination c register, four float bit patterns
//   end word          kEndToken
//
// Macro instructions (m4x4 ...) stay single instructions here; the translator
// expands them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx::shader {

constexpr std::uint32_t kVersionTag = 0x51560000u;
constexpr std::uint32_t kVersionMask = 0xFFFF0000u;
constexpr std::uint32_t kEndToken = 0x0000FFFFu;

constexpr std::uint32_t VersionToken(unsigned major, unsigned minor) {
  return kVersionTag | (major & 0xFFu) << 8 | (minor & 0xFFu);
}
constexpr bool IsVersionToken(std::uint32_t t) { return (t & kVersionMask) == kVersionTag; }
constexpr unsigned VersionMajor(std::uint32_t t) { return (t >> 8) & 0xFFu; }
constexpr unsigned VersionMinor(std::uint32_t t) { return t & 0xFFu; }

enum class Op : std::uint8_t {
  Nop = 0,
  Mov, Add, Sub, Mul, Mad,
  Dp3, Dp4,
  Rcp, Rsq,
  Min, Max, Slt, Sge,
  Exp,   // full-precision 2^x
  Expp,  // partial-precision 2^x (the four-component form)
  Log,   // full-precision log2
  Logp,  // partial-precision log2 (the four-component form)
  Lit, Dst, Frc,
  M4x4, M4x3, M3x4, M3x3, M3x2,
  Def,
  Count
};

// Operand words per instruction (destination first), or -1 for an unknown op.
constexpr int OperandCount(Op op) {
  switch (op) {
    case Op::Nop: return 0;
    case Op::Mov: case Op::Rcp: case Op::Rsq: case Op::Exp: case Op::Expp:
    case Op::Log: case Op::Logp: case Op::Lit: case Op::Frc: return 2;
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Dp3: case Op::Dp4: case Op::Min:
    case Op::Max: case Op::Slt: case Op::Sge: case Op::Dst: case Op::M4x4: case Op::M4x3:
    case Op::M3x4: case Op::M3x3: case Op::M3x2: return 3;
    case Op::Mad: return 4;
    case Op::Def: return 5;
    case Op::Count: break;
  }
  return -1;
}

constexpr std::uint32_t InstructionToken(Op op, unsigned words, unsigned line) {
  return static_cast<std::uint32_t>(op) | (words & 0xFFu) << 16 | (line > 255 ? 0u : line) << 24;
}
constexpr Op InstructionOp(std::uint32_t t) { return static_cast<Op>(t & 0xFFu); }
constexpr unsigned InstructionWords(std::uint32_t t) { return (t >> 16) & 0xFFu; }
constexpr unsigned InstructionLine(std::uint32_t t) { return t >> 24; }

enum class File : std::uint8_t {
  Temp = 0,        // r0..r11
  Input = 1,       // v0..v15
  Const = 2,       // c0..c95
  Address = 3,     // a0
  Position = 4,    // oPos
  Color = 5,       // oD0, oD1
  TexCoord = 6,    // oT0..oT7
  Fog = 7,         // oFog
  PointSize = 8,   // oPts
};

constexpr unsigned kTempCount = 12;
constexpr unsigned kInputCount = 16;
constexpr unsigned kConstCount = 96;
constexpr unsigned kColorCount = 2;
constexpr unsigned kTexCoordCount = 8;

constexpr std::uint32_t kDestinationBit = 1u << 27;
constexpr std::uint32_t kNegateBit = 1u << 24;
constexpr std::uint32_t kRelativeBit = 1u << 25;
constexpr std::uint32_t kIndexMask = 0xFFFu;
constexpr std::uint32_t kMaskX = 1u, kMaskY = 2u, kMaskZ = 4u, kMaskW = 8u, kMaskAll = 15u;
constexpr std::uint32_t kSwizzleIdentity = 0xE4u;  // x y z w

constexpr std::uint32_t DestinationToken(File f, unsigned index, unsigned mask) {
  return static_cast<std::uint32_t>(f) << 28 | kDestinationBit | (mask & 0xFu) << 16 |
         (index & kIndexMask);
}
constexpr std::uint32_t SourceToken(File f, unsigned index, unsigned swizzle, bool negate,
                                    bool relative) {
  return static_cast<std::uint32_t>(f) << 28 | (swizzle & 0xFFu) << 16 |
         (negate ? kNegateBit : 0u) | (relative ? kRelativeBit : 0u) | (index & kIndexMask);
}
constexpr File OperandFile(std::uint32_t t) { return static_cast<File>(t >> 28); }
constexpr unsigned OperandIndex(std::uint32_t t) { return t & kIndexMask; }
constexpr bool IsDestination(std::uint32_t t) { return (t & kDestinationBit) != 0; }
constexpr unsigned WriteMask(std::uint32_t t) { return (t >> 16) & 0xFu; }
constexpr unsigned Swizzle(std::uint32_t t) { return (t >> 16) & 0xFFu; }
// Which input component feeds output component i (0..3).
constexpr unsigned SwizzleComponent(unsigned swizzle, unsigned i) { return (swizzle >> (2 * i)) & 3u; }
constexpr bool IsNegated(std::uint32_t t) { return (t & kNegateBit) != 0; }
constexpr bool IsRelative(std::uint32_t t) { return (t & kRelativeBit) != 0; }

// Number of words up to and including the end token, reading no further than
// `limit` words; 0 when no well-formed program ends within the limit.
inline std::size_t TokenCount(const std::uint32_t* tokens, std::size_t limit) {
  if (tokens == nullptr || limit == 0 || !IsVersionToken(tokens[0])) return 0;
  std::size_t i = 1;
  while (i < limit) {
    std::uint32_t t = tokens[i];
    if (t == kEndToken) return i + 1;
    i += 1 + InstructionWords(t);
  }
  return 0;
}

}  // namespace gfx::shader
