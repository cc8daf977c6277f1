/*
 * Translates a vs.1.0 or vs.1.1 token stream into the text of an ARB vertex program. Run splits
 * the stream into instructions, Check validates each one and records the registers, constants and
 * addressing it uses, and Emit writes declarations, body and closing code from those records.
 * Checking has to finish before any text is written, since a later instruction can change how an
 * earlier one is printed. The output structure is filled only at the very end, so a refused stream
 * leaves it untouched.
 */
#include "platform/gfx/vs_translate.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/gfx/shader_tokens.h"

namespace gfx {

namespace {

namespace sh = shader;
using sh::File;
using sh::Op;

// `words` points into the caller's token array and owns nothing, so the tokens must outlive the
// translation. Word 0 is the destination, the rest are sources or, for Def, four float values.
struct Instr {
  Op op;
  const std::uint32_t* words;  // operands
  unsigned count;
};

// Returns null for ops without a single ARB counterpart: Nop, Def and the matrix macros, which
// Body handles before asking for a name. Exp and Log map to the full-precision EX2 and LG2, Expp
// and Logp to the approximate EXP and LOG.
const char* ArbName(Op op) {
  switch (op) {
    case Op::Mov: return "MOV";
    case Op::Add: return "ADD";
    case Op::Sub: return "SUB";
    case Op::Mul: return "MUL";
    case Op::Mad: return "MAD";
    case Op::Dp3: return "DP3";
    case Op::Dp4: return "DP4";
    case Op::Rcp: return "RCP";
    case Op::Rsq: return "RSQ";
    case Op::Min: return "MIN";
    case Op::Max: return "MAX";
    case Op::Slt: return "SLT";
    case Op::Sge: return "SGE";
    case Op::Exp: return "EX2";
    case Op::Expp: return "EXP";
    case Op::Log: return "LG2";
    case Op::Logp: return "LOG";
    case Op::Lit: return "LIT";
    case Op::Dst: return "DST";
    case Op::Frc: return "FRC";
    default: return nullptr;
  }
}

// ARB syntax wants exactly one component as the source of these instructions, so Src prints a
// single letter for them.
bool IsScalar(Op op) {
  return op == Op::Rcp || op == Op::Rsq || op == Op::Exp || op == Op::Expp || op == Op::Log ||
         op == Op::Logp;
}

// Rows, dot size and write mask of a matrix macro.
bool Macro(Op op, unsigned* rows, unsigned* dot) {
  // The first digit of the name is the dot product size and the second the number of rows: M4x3 is
  // three DP4 instructions.
  switch (op) {
    case Op::M4x4: *rows = 4; *dot = 4; return true;
    case Op::M4x3: *rows = 3; *dot = 4; return true;
    case Op::M3x4: *rows = 4; *dot = 3; return true;
    case Op::M3x3: *rows = 3; *dot = 3; return true;
    case Op::M3x2: *rows = 2; *dot = 3; return true;
    default: return false;
  }
}

// Number of registers in a file, so valid indices lie below it. The 0 for an unknown file makes
// every index out of range.
unsigned FileCount(File f) {
  switch (f) {
    case File::Temp: return sh::kTempCount;
    case File::Input: return sh::kInputCount;
    case File::Const: return sh::kConstCount;
    case File::Address: return 1;
    case File::Position: return 1;
    case File::Color: return sh::kColorCount;
    case File::TexCoord: return sh::kTexCoordCount;
    case File::Fog: return 1;
    case File::PointSize: return 1;
  }
  return 0;
}

const char kComp[] = "xyzw";

// ARB programs add at most 63 to the address register; larger offsets move the register by
// kOffsetShift for the one instruction (floor(a + 64) = floor(a) + 64, so nothing rounds).
constexpr unsigned kArbMaxOffset = 63;
constexpr unsigned kOffsetShift = 64;

// Bit 0 stands for x and bit 3 for w: mask 0b1011 gives ".xyw". A full mask needs no suffix.
std::string MaskSuffix(unsigned mask) {
  if (mask == sh::kMaskAll) return "";
  std::string s = ".";
  for (int c = 0; c < 4; ++c)
    if (mask & (1u << c)) s += kComp[c];
  return s;
}

// Holds the state of one translation. The masks, flags and body text only ever accumulate, so an
// instance serves for a single Run.
class Translator {
 public:
  bool Run(const std::uint32_t* tokens, std::size_t count, TranslatedShader* out) {
    if (tokens == nullptr || count == 0) return Fail("no tokens");
    if (!sh::IsVersionToken(tokens[0]) || sh::VersionMajor(tokens[0]) != 1 ||
        sh::VersionMinor(tokens[0]) > 1)
      return Fail("not a vs.1.0 or vs.1.1 token stream");
    std::size_t i = 1;
    bool ended = false;
    while (i < count) {
      const std::uint32_t head = tokens[i];
      if (head == sh::kEndToken) {
        ended = true;
        break;
      }
      const Op op = sh::InstructionOp(head);
      const unsigned words = sh::InstructionWords(head);
      const int want = sh::OperandCount(op);
      // A negative count marks an unknown op. Requiring the token's length to equal the op's own
      // operand count lets Check and Body index `words` without further bounds tests.
      if (want < 0 || static_cast<unsigned>(want) != words || (head & 0x0000FF00u) != 0)
        return Fail("bad instruction token at word " + std::to_string(i));
      // The operands must lie inside the array: with 5 words in all, an instruction at word 3 with
      // 2 operands would need 6 and is refused.
      if (i + 1 + words > count) return Fail("token stream ends inside an instruction");
      instrs_.push_back({op, tokens + i + 1, words});
      i += 1 + words;
    }
    if (!ended) return Fail("no end token");

    // Every instruction is checked before the first is printed, because defs_ and bigOffsets_ must
    // be complete when Body runs.
    for (const Instr& in : instrs_)
      if (!Check(in)) return false;
    if (positionMask_ == 0) return Fail("oPos is never written");

    Emit(out);
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  bool Check(const Instr& in) {
    if (in.op == Op::Nop) return true;
    const std::uint32_t d = in.words[0];
    if (!sh::IsDestination(d)) return Fail("instruction without a destination");
    const File df = sh::OperandFile(d);
    const unsigned di = sh::OperandIndex(d);
    if (di >= FileCount(df)) return Fail("destination register out of range");
    if (in.op == Op::Def) {
      if (df != File::Const) return Fail("def of a register that is not a constant");
      std::array<float, 4> v;
      for (int k = 0; k < 4; ++k) {
        std::memcpy(&v[k], &in.words[1 + k], sizeof(float));
        // Infinity and NaN have no spelling as an ARB program constant.
        if (!std::isfinite(v[k])) return Fail("def with a value that is not finite");
      }
      // A second def of the same register replaces the first.
      defs_[di] = v;
      return true;
    }
    const unsigned mask = sh::WriteMask(d);
    if (mask == 0) return Fail("empty write mask");
    // Records what is written. positionMask_ collects components, whereas the temp, colour and
    // texture masks have one bit per register.
    switch (df) {
      case File::Input:
      case File::Const:
        return Fail("write to a read-only register");
      case File::Address:
        if (in.op != Op::Mov || mask != sh::kMaskX) return Fail("a0 is written only by mov a0.x");
        usesAddress_ = true;
        break;
      case File::Temp: tempMask_ |= 1u << di; break;
      case File::Position: positionMask_ |= mask; break;
      case File::Color: colorMask_ |= 1u << di; break;
      case File::TexCoord: texMask_ |= 1u << di; break;
      case File::Fog: fog_ = true; break;
      case File::PointSize: pointSize_ = true; break;
    }
    unsigned rows = 0, dot = 0;
    const bool macro = Macro(in.op, &rows, &dot);
    for (unsigned k = 1; k < in.count; ++k) {
      const std::uint32_t s = in.words[k];
      if (sh::IsDestination(s)) return Fail("destination token in a source position");
      const File sf = sh::OperandFile(s);
      const unsigned si = sh::OperandIndex(s);
      if (sf != File::Temp && sf != File::Input && sf != File::Const)
        return Fail("read from a register that cannot be read");
      // The second source of a macro names the first of `rows` consecutive registers, all of which
      // must exist: with 96 constants, an m4x4 may start at c92 but not at c93.
      const unsigned span = macro && k == 2 ? rows : 1;
      if (si + span > FileCount(sf)) return Fail("source register out of range");
      if (sh::IsRelative(s)) {
        if (sf != File::Const) return Fail("relative addressing of a register that is not a constant");
        if (macro && k == 2) return Fail("relative matrix operand");
        // One large offset anywhere makes every write to a0 keep its value in a0Value as well.
        if (si > kArbMaxOffset) bigOffsets_ = true;
        usesAddress_ = true;
      }
      // Marks the whole span as used so that Emit declares it: three rows from r2 give 0b111 << 2,
      // which is r2, r3 and r4.
      if (sf == File::Temp) tempMask_ |= ((1u << span) - 1) << si;
      if (sf == File::Input) inputMask_ |= 1u << si;
    }
    return true;
  }

  // Position and fog go to the temporaries oPos and oFog, because the closing code reads them back
  // and ARB result registers can only be written.
  std::string Dst(std::uint32_t d, unsigned mask) const {
    const unsigned i = sh::OperandIndex(d);
    switch (sh::OperandFile(d)) {
      case File::Temp: return "r" + std::to_string(i) + MaskSuffix(mask);
      case File::Address: return "A0.x";
      case File::Position: return "oPos" + MaskSuffix(mask);
      case File::Color: return (i == 0 ? "result.color" : "result.color.secondary") + MaskSuffix(mask);
      case File::TexCoord: return "result.texcoord[" + std::to_string(i) + "]" + MaskSuffix(mask);
      case File::Fog: return "oFog.x";
      case File::PointSize: return "result.pointsize.x";
      default: return "?";
    }
  }

  // A source with `indexAdd` added to its register number (matrix rows); relative reads
  // take `shift` off their offset (the address register holds it).
  std::string Src(std::uint32_t s, bool scalar, unsigned indexAdd = 0, unsigned shift = 0) const {
    std::string out = sh::IsNegated(s) ? "-" : "";
    const unsigned i = sh::OperandIndex(s) + indexAdd;
    switch (sh::OperandFile(s)) {
      case File::Temp: out += "r" + std::to_string(i); break;
      case File::Input: out += "vertex.attrib[" + std::to_string(i) + "]"; break;
      case File::Const:
        if (sh::IsRelative(s)) {
          // With a shift of 64, c95 relative to a0 becomes c[A0.x + 31] and c64 becomes plain
          // c[A0.x].
          const int offset = static_cast<int>(i) - static_cast<int>(shift);
          out += offset == 0  ? std::string("c[A0.x]")
                 : offset > 0 ? "c[A0.x + " + std::to_string(offset) + "]"
                              : "c[A0.x - " + std::to_string(-offset) + "]";
        } else if (defs_.count(i) != 0) {
          // A register set by def is read from its own named parameter, not from the shared
          // environment constants.
          out += "d" + std::to_string(i);
        } else {
          out += "c[" + std::to_string(i) + "]";
        }
        break;
      default: out += "?"; break;
    }
    const unsigned swz = sh::Swizzle(s);
    if (scalar) {
      out += '.';
      out += kComp[sh::SwizzleComponent(swz, 0)];
    } else if (swz != sh::kSwizzleIdentity) {
      out += '.';
      for (unsigned c = 0; c < 4; ++c) out += kComp[sh::SwizzleComponent(swz, c)];
    }
    return out;
  }

  void Line(const std::string& s) { body_ += s + ";\n"; }

  // Appends the ARB lines for one instruction that has already passed Check.
  void Body(const Instr& in) {
    if (in.op == Op::Nop || in.op == Op::Def) return;
    const std::uint32_t d = in.words[0];
    const unsigned mask = sh::WriteMask(d);
    if (sh::OperandFile(d) == File::Address) {
      // a0's value is kept so that large offsets can move the register and put it back.
      if (bigOffsets_) {
        Line("MOV a0Value.x, " + Src(in.words[1], true));
        Line("ARL A0.x, a0Value.x");
      } else {
        Line("ARL A0.x, " + Src(in.words[1], true));
      }
      return;
    }
    // The shift applies to all relative sources of the instruction, as they share one register. A
    // small offset beside a large one turns negative, 5 becoming -59, which ARB still allows since
    // its lower bound is -64.
    unsigned shift = 0;
    for (unsigned k = 1; k < in.count; ++k)
      if (sh::IsRelative(in.words[k]) && sh::OperandIndex(in.words[k]) > kArbMaxOffset)
        shift = kOffsetShift;
    if (shift != 0) {
      Line("ADD a0Value.y, a0Value.x, offsetShift.x");
      Line("ARL A0.x, a0Value.y");
    }
    unsigned rows = 0, dot = 0;
    // Each row is one dot product that writes one component: an m4x3 with matrix c4 gives DP4 into
    // x, y and z against c[4], c[5] and c[6].
    if (Macro(in.op, &rows, &dot)) {
      const char* name = dot == 4 ? "DP4 " : "DP3 ";
      for (unsigned r = 0; r < rows; ++r)
        Line(name + Dst(d, 1u << r) + ", " + Src(in.words[1], false, 0, shift) + ", " +
             Src(in.words[2], false, r, shift));
    } else {
      std::string text = std::string(ArbName(in.op)) + " " + Dst(d, mask);
      for (unsigned k = 1; k < in.count; ++k)
        text += ", " + Src(in.words[k], IsScalar(in.op), 0, shift);
      Line(text);
    }
    // Restores a0, since later instructions with small offsets expect the unshifted value.
    if (shift != 0) Line("ARL A0.x, a0Value.x");
  }

  static std::string Number(float v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);  // shortest form that reads back exactly
    std::string s(buf, res.ptr);
    // Whole numbers get a fraction so that they read as floats: 1 becomes "1.0", while 0.5 and
    // 1e+10 stay as they are.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  }

  void Emit(TranslatedShader* out) {
    for (const Instr& in : instrs_) Body(in);

    std::string t = "!!ARBvp1.0\n";
    t += "PARAM c[96] = { program.env[0..95] };\n";
    t += "PARAM pixelOffset = program.env[" + std::to_string(kPixelOffsetParameter) + "];\n";
    t += "PARAM k = { 0.0, 1.0, 2.0, 0.0 };\n";
    for (const auto& [index, v] : defs_)
      t += "PARAM d" + std::to_string(index) + " = { " + Number(v[0]) + ", " + Number(v[1]) + ", " +
           Number(v[2]) + ", " + Number(v[3]) + " };\n";
    std::string temps;
    // Only the temporaries seen by Check are declared.
    for (unsigned r = 0; r < sh::kTempCount; ++r)
      if (tempMask_ & (1u << r)) temps += (temps.empty() ? "" : ", ") + ("r" + std::to_string(r));
    if (!temps.empty()) t += "TEMP " + temps + ";\n";
    t += "TEMP oPos;\n";
    if (fog_) t += "TEMP oFog;\n";
    t += "PARAM tableFog = program.env[" + std::to_string(kTableFogParameter) + "];\n";
    if (usesAddress_) t += "ADDRESS A0;\n";
    if (bigOffsets_) {
      t += "TEMP a0Value;\n";
      t += "PARAM offsetShift = { " + std::to_string(kOffsetShift) + ".0, 0.0, 0.0, 0.0 };\n";
    }
    t += body_;
    // Clip y runs down the window rows, x and y move by pixelOffset * w, depth 0..w
    // becomes -w..w.
    t += "MOV oPos.y, -oPos.y;\n";
    // The offset is scaled by w so that the later division by w leaves the same shift at every
    // depth. It is added after y has been negated, so it applies to the flipped direction.
    t += "MAD result.position.xy, oPos.w, pixelOffset, oPos;\n";
    t += "MOV result.position.w, oPos.w;\n";
    // This is 2z - w: a depth of 0 gives -w and a depth of w gives w.
    t += "MAD result.position.z, oPos.z, k.z, -oPos.w;\n";
    // Table fog measures the position's w; otherwise the shader's factor.
    if (fog_) {
      // Computes oFog.x + tableFog.x * (w - oFog.x), so a tableFog.x of 0 selects the shader's
      // factor and 1 selects w, without a branch in the program.
      t += "SUB oFog.y, oPos.w, oFog.x;\n";
      t += "MAD result.fogcoord.x, tableFog.x, oFog.y, oFog.x;\n";
    } else {
      t += "MOV result.fogcoord.x, oPos.w;\n";
    }
    // Every texture coordinate that was written ends with z = 0 and w = 1. Coming after the body,
    // this replaces whatever the shader left in those two components.
    for (unsigned n = 0; n < sh::kTexCoordCount; ++n)
      if (texMask_ & (1u << n)) t += "MOV result.texcoord[" + std::to_string(n) + "].zw, k.xxxy;\n";
    // A shader that never writes the first colour gets 1 in all four components.
    if ((colorMask_ & 1u) == 0) t += "MOV result.color, k.y;\n";
    t += "END\n";

    out->text = std::move(t);
    out->writesFog = fog_;
    out->writesPointSize = pointSize_;
    out->inputMask = inputMask_;
    out->texCoordMask = texMask_;
  }

  std::vector<Instr> instrs_;
  // Ordered by register number, which fixes the order of the PARAM lines.
  std::map<unsigned, std::array<float, 4>> defs_;
  std::string body_;
  std::string error_;
  unsigned tempMask_ = 0, positionMask_ = 0, colorMask_ = 0, texMask_ = 0;
  std::uint32_t inputMask_ = 0;
  bool usesAddress_ = false, bigOffsets_ = false, fog_ = false, pointSize_ = false;
};

}  // namespace

// `error` may be null and is set only on failure. A null `out` gives kInvalidArg; anything wrong
// with the token stream gives kFail with the reason found by Translator.
os::Result TranslateVertexShader(const std::uint32_t* tokens, std::size_t count,
                                 TranslatedShader* out, std::string* error) {
  if (out == nullptr) {
    if (error != nullptr) *error = "no output";
    return os::kInvalidArg;
  }
  Translator t;
  if (!t.Run(tokens, count, out)) {
    if (error != nullptr) *error = "vertex shader translation: " + t.error();
    return os::kFail;
  }
  return os::kOk;
}

}  // namespace gfx
