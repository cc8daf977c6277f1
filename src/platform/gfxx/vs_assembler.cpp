/*
 * Turns vertex shader assembly text into tokens: a version token, then for each instruction a
 * header token followed by its operand words, then an end token. The file entry point loads the
 * text and hands it to the memory one, which runs an Assembler over it. Run splits the text into
 * lines, Line strips comments and picks the handler, and the operand parsers check ranges and
 * syntax before anything is encoded. The handlers append to one shared token list in source order,
 * so the version line has to come before the instructions. A bad line adds a message and parsing
 * goes on, so one run can report several errors, but a single error fails the whole assembly.
 */
#include "platform/gfxx/vs_assembler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/shader_tokens.h"
#include "platform/jpeg/file_read.h"

#if __has_include("platform/os/os.h")
#include "platform/os/os.h"
// Chooses at build time where DebugLine writes: defined only when the os header can be found.
#define GFXX_HAVE_OS 1
#endif

namespace gfxx {

namespace {

namespace sh = gfx::shader;
using sh::File;
using sh::Op;

// One instruction name and its opcode. The name is also what error messages print.
struct Mnemonic {
  const char* name;
  Op op;
};

// Names must be lower case, because Line compares them with the lowered text. A new entry may also
// need a place in IsScalarOp or MacroShape, and its operand count comes from sh::OperandCount.
constexpr Mnemonic kMnemonics[] = {
    {"nop", Op::Nop},   {"mov", Op::Mov},   {"add", Op::Add},   {"sub", Op::Sub},
    {"mul", Op::Mul},   {"mad", Op::Mad},   {"dp3", Op::Dp3},   {"dp4", Op::Dp4},
    {"rcp", Op::Rcp},   {"rsq", Op::Rsq},   {"min", Op::Min},   {"max", Op::Max},
    {"slt", Op::Slt},   {"sge", Op::Sge},   {"exp", Op::Exp},   {"expp", Op::Expp},
    {"log", Op::Log},   {"logp", Op::Logp}, {"lit", Op::Lit},   {"dst", Op::Dst},
    {"frc", Op::Frc},   {"m4x4", Op::M4x4}, {"m4x3", Op::M4x3}, {"m3x4", Op::M3x4},
    {"m3x3", Op::M3x3}, {"m3x2", Op::M3x2}, {"def", Op::Def},
};

// Operations that read a single source component. Instruction gives their sources .w when no
// component is written and rejects longer swizzles.
bool IsScalarOp(Op op) {
  return op == Op::Rcp || op == Op::Rsq || op == Op::Exp || op == Op::Expp || op == Op::Log ||
         op == Op::Logp;
}

// Rows read from the matrix operand and components written by a macro.
bool MacroShape(Op op, unsigned* rows, unsigned* mask) {
  // The second digit of the name is the row count, and each row yields one written component: m4x3
  // reads 3 rows and writes xyz, m3x4 reads 4 rows and writes xyzw. For other operations the
  // outputs stay untouched, so the caller presets them.
  switch (op) {
    case Op::M4x4: *rows = 4; *mask = sh::kMaskAll; return true;
    case Op::M4x3: *rows = 3; *mask = sh::kMaskX | sh::kMaskY | sh::kMaskZ; return true;
    case Op::M3x4: *rows = 4; *mask = sh::kMaskAll; return true;
    case Op::M3x3: *rows = 3; *mask = sh::kMaskX | sh::kMaskY | sh::kMaskZ; return true;
    case Op::M3x2: *rows = 2; *mask = sh::kMaskX | sh::kMaskY; return true;
    default: return false;
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for negative char values, which bytes above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns a view into the same characters, so the source text must outlive it. Carriage returns
// count as space, which is how CRLF files are accepted.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Maps a component letter of either case to its bit or swizzle number; -1 means it is not one of
// xyzw.
int ComponentOf(char c) {
  switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
  }
}

// Accepts decimal digits only, with space around them. The whole text must be used up, so "12x"
// fails, as do a sign, an empty text and a number too large for unsigned.
bool ParseUnsigned(std::string_view s, unsigned* out) {
  s = Trim(s);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// A parsed register, before it is known whether it is written or read. That is why the suffix
// stays as text: ParseMask reads it for a destination, ParseSwizzle for a source.
struct Operand {
  File file = File::Temp;
  // Includes any constant offset from the brackets; with relative set, a0.x is added to it when
  // the shader runs.
  unsigned index = 0;
  bool relative = false;
  bool negate = false;
  // Kept apart from suffix so that "r0." (a dot with nothing after it) is an error while "r0"
  // means all components.
  bool hasSuffix = false;
  std::string suffix;  // the letters after '.', lower case
};

// Good for one Run: tokens, errors and the version flag are not reset, so a second text would be
// rejected for its version line. The tokens are meaningful only when Run returned true.
class Assembler {
 public:
  bool Run(std::string_view text) {
    unsigned line = 1;
    std::size_t start = 0;
    // The <= lets an empty text, or the empty piece after a final newline, pass through as a blank
    // line. For "nop\n" (size 4) start goes 0, 4, 5 and the loop ends.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      Line(text.substr(start, end - start), line);
      start = end + 1;
      ++line;
    }
    // The two whole-program checks are skipped once there are errors, since a rejected version or
    // oPos line would otherwise be reported a second time in a misleading way.
    if (!sawVersion_ && errors_.empty()) Error(1, "no version line (vs.1.0 or vs.1.1)");
    if (sawVersion_ && positionMask_ != sh::kMaskAll && errors_.empty())
      Error(lastLine_, "oPos is not written in all four components");
    tokens_.push_back(sh::kEndToken);
    return errors_.empty();
  }

  const std::vector<std::uint32_t>& tokens() const { return tokens_; }
  const std::string& errors() const { return errors_; }

 private:
  void Error(unsigned line, const std::string& what) {
    // Messages are joined one per line, and an empty errors_ is the sign of success.
    errors_ += "line " + std::to_string(line) + ": " + what + "\n";
  }

  void Line(std::string_view raw, unsigned line) {
    // Comments run to the end of the line.
    std::size_t cut = raw.find(';');
    std::size_t slashes = raw.find("//");
    // Whichever comment mark comes first wins. A missing mark is npos, the largest value, so the
    // comparison still works, and the min below brings it back to the line's length.
    if (slashes < cut) cut = slashes;
    std::string_view s = Trim(raw.substr(0, std::min(cut, raw.size())));
    if (s.empty()) return;
    // Set after the blank-line test, so the message about oPos points at the last line with
    // content.
    lastLine_ = line;

    std::size_t nameEnd = 0;
    while (nameEnd < s.size() && !std::isspace(static_cast<unsigned char>(s[nameEnd]))) ++nameEnd;
    const std::string name = Lower(s.substr(0, nameEnd));
    std::string_view rest = Trim(s.substr(nameEnd));

    // A prefix test: rfind from position 0 can match only at the start. Versions such as vs.2.0
    // get here too, so Version can name them in its error.
    if (name.rfind("vs.", 0) == 0) {
      Version(name, rest, line);
      return;
    }
    if (name[0] == '#') {
      Error(line, "preprocessor lines are not supported");
      return;
    }
    const Mnemonic* m = nullptr;
    for (const Mnemonic& cand : kMnemonics)
      if (name == cand.name) m = &cand;
    if (m == nullptr) {
      Error(line, "unknown instruction '" + std::string(s.substr(0, nameEnd)) + "'");
      return;
    }
    if (!sawVersion_) {
      Error(line, "instruction before the version line");
      return;
    }
    std::vector<std::string_view> args;
    // Without this test an instruction with no operands, such as nop, would get one empty argument
    // and fail the operand count. An empty piece between or after commas is kept, so "mov r0," has
    // two arguments and fails later on the empty one.
    if (!rest.empty()) {
      std::size_t p = 0;
      while (true) {
        std::size_t comma = rest.find(',', p);
        args.push_back(Trim(rest.substr(p, comma == std::string_view::npos ? rest.npos : comma - p)));
        if (comma == std::string_view::npos) break;
        p = comma + 1;
      }
    }
    Instruction(*m, args, line);
  }

  void Version(const std::string& name, std::string_view rest, unsigned line) {
    if (!rest.empty()) {
      Error(line, "unexpected text after the version");
      return;
    }
    if (sawVersion_) {
      Error(line, "second version line");
      return;
    }
    if (name != "vs.1.0" && name != "vs.1.1") {
      Error(line, "unsupported version '" + name + "' (vs.1.0 or vs.1.1)");
      return;
    }
    if (!tokens_.empty()) {
      Error(line, "the version line must come first");
      return;
    }
    sawVersion_ = true;
    // The minor number is the only difference between the two accepted versions: vs.1.1 gives (1,
    // 1), vs.1.0 gives (1, 0).
    tokens_.push_back(sh::VersionToken(1, name == "vs.1.1" ? 1 : 0));
  }

  // Register syntax: [-] name [ '[' index-expression ']' ] [ '.' letters ].
  bool ParseOperand(std::string_view text, unsigned line, Operand* op) {
    // Needs a freshly constructed op, because negate and hasSuffix are set here but not cleared.
    // For "-c2[a0.x + 3].xy" it yields negate, file Const, index 2 + 3 = 5, relative and suffix
    // "xy".
    std::string_view s = text;
    if (!s.empty() && s[0] == '-') {
      op->negate = true;
      s = Trim(s.substr(1));
    }
    std::size_t i = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    const std::string letters = Lower(s.substr(0, i));
    std::size_t digitsStart = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    std::string_view digits = s.substr(digitsStart, i - digitsStart);
    unsigned index = 0;
    bool hasIndex = !digits.empty() && ParseUnsigned(digits, &index);
    // Digits that overflow unsigned leave hasIndex false and are caught here too, rather than
    // being taken for a register without a number.
    if (!digits.empty() && (!hasIndex || index > sh::kIndexMask)) {
      Error(line, "register number out of range: '" + std::string(text) + "'");
      return false;
    }

    bool bracket = false;
    unsigned offset = 0;
    if (i < s.size() && s[i] == '[') {
      std::size_t close = s.find(']', i);
      if (close == std::string_view::npos) {
        Error(line, "missing ']' in '" + std::string(text) + "'");
        return false;
      }
      if (!ParseIndexExpression(s.substr(i + 1, close - i - 1), line, &offset, &op->relative))
        return false;
      bracket = true;
      i = close + 1;
    }
    if (i < s.size()) {
      if (s[i] != '.') {
        Error(line, "bad register '" + std::string(text) + "'");
        return false;
      }
      op->hasSuffix = true;
      op->suffix = Lower(Trim(s.substr(i + 1)));
    }

    struct Name {
      const char* text;
      File file;
      bool indexed;
      unsigned count;
    };
    // Names are in lower case to match letters. indexed says whether a number belongs to the name:
    // "oT1" needs one, "oPos1" is refused. count is the exclusive upper limit for the index.
    static constexpr Name kNames[] = {
        {"r", File::Temp, true, sh::kTempCount},
        {"v", File::Input, true, sh::kInputCount},
        {"c", File::Const, true, sh::kConstCount},
        {"a", File::Address, true, 1},
        {"opos", File::Position, false, 1},
        {"od", File::Color, true, sh::kColorCount},
        {"ot", File::TexCoord, true, sh::kTexCoordCount},
        {"ofog", File::Fog, false, 1},
        {"opts", File::PointSize, false, 1},
    };
    const Name* found = nullptr;
    for (const Name& n : kNames)
      if (letters == n.text) found = &n;
    if (found == nullptr || (!found->indexed && !digits.empty())) {
      Error(line, "unknown register '" + std::string(text) + "'");
      return false;
    }
    if (bracket && found->file != File::Const) {
      Error(line, "only constant registers can be indexed: '" + std::string(text) + "'");
      return false;
    }
    // A bracket can stand in for the number, so c[5] is the same register as c5.
    if (found->indexed && !hasIndex && !bracket) {
      Error(line, "register without a number: '" + std::string(text) + "'");
      return false;
    }
    op->file = found->file;
    op->index = (hasIndex ? index : 0) + offset;
    // For a relative operand this covers only the fixed part, as the value of a0.x is not known
    // while assembling.
    if (op->index >= found->count) {
      Error(line, "register number out of range: '" + std::string(text) + "'");
      return false;
    }
    return true;
  }

  // "n", "a0.x", "a0.x + n", "n + a0.x".
  bool ParseIndexExpression(std::string_view s, unsigned line, unsigned* offset, bool* relative) {
    *offset = 0;
    *relative = false;
    std::size_t p = 0;
    bool any = false;
    // Terms are split at '+' and summed, so their order does not matter: "2 + a0.x + 3" gives
    // offset 5 and relative. Empty brackets or a stray '+' leave an empty term, which is a bad
    // index.
    while (p <= s.size()) {
      std::size_t plus = s.find('+', p);
      std::string_view term = Trim(s.substr(p, plus == std::string_view::npos ? s.npos : plus - p));
      const std::string t = Lower(term);
      unsigned n = 0;
      // A second a0.x falls through to the number parser and fails there, so the address register
      // can be added once at most.
      if (t == "a0.x" && !*relative) {
        *relative = true;
      } else if (ParseUnsigned(term, &n)) {
        // n is tested alone first so the sum cannot wrap: with *offset at 1, n = 4294967295 would
        // add up to 0 and pass.
        if (n >= sh::kConstCount || *offset + n >= sh::kConstCount) {
          Error(line, "register number out of range: c[" + std::string(s) + "]");
          return false;
        }
        *offset += n;
      } else {
        Error(line, "bad index '" + std::string(s) + "' (use a number, a0.x or a0.x + number)");
        return false;
      }
      any = true;
      if (plus == std::string_view::npos) break;
      p = plus + 1;
    }
    if (!any) {
      Error(line, "empty index");
      return false;
    }
    return true;
  }

  bool ParseMask(const Operand& o, unsigned line, unsigned* mask) {
    if (!o.hasSuffix) {
      *mask = sh::kMaskAll;
      return true;
    }
    unsigned m = 0;
    int last = -1;
    for (char c : o.suffix) {
      int comp = ComponentOf(c);
      // Requiring each component to be above the last rejects both wrong order and repeats. ".xz"
      // gives bits 1 and 4, so m = 5; ".zx" fails at x because 0 <= 2.
      if (comp < 0 || comp <= last) {
        Error(line, "bad write mask '." + o.suffix + "' (components of xyzw, in order)");
        return false;
      }
      m |= 1u << comp;
      last = comp;
    }
    if (m == 0) {
      Error(line, "empty write mask");
      return false;
    }
    *mask = m;
    return true;
  }

  bool ParseSwizzle(const Operand& o, unsigned line, unsigned* swizzle) {
    if (!o.hasSuffix) {
      *swizzle = sh::kSwizzleIdentity;
      return true;
    }
    // The empty case must go first, because size() - 1 below would wrap.
    if (o.suffix.empty() || o.suffix.size() > 4) {
      Error(line, "bad swizzle '." + o.suffix + "'");
      return false;
    }
    // Two bits per component, the first in the lowest bits: ".wzyx" is 3 | 2 << 2 | 1 << 4 | 0 <<
    // 6 = 0x1B. ".yx" is filled up to y, x, x, x and gives 1.
    int comps[4];
    for (std::size_t k = 0; k < 4; ++k) {
      // A short swizzle repeats its last component.
      char c = o.suffix[std::min(k, o.suffix.size() - 1)];
      comps[k] = ComponentOf(c);
      if (comps[k] < 0) {
        Error(line, "bad swizzle '." + o.suffix + "'");
        return false;
      }
    }
    *swizzle = comps[0] | comps[1] << 2 | comps[2] << 4 | comps[3] << 6;
    return true;
  }

  void Instruction(const Mnemonic& m, const std::vector<std::string_view>& args, unsigned line) {
    const int want = sh::OperandCount(m.op);
    // The count includes the destination. It is checked first because the code below and Def index
    // args without looking at its size.
    if (static_cast<int>(args.size()) != want) {
      Error(line, std::string(m.name) + " takes " + std::to_string(want) + " operand" +
                      (want == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
      return;
    }
    if (m.op == Op::Nop) {
      tokens_.push_back(sh::InstructionToken(Op::Nop, 0, line));
      return;
    }
    if (m.op == Op::Def) {
      Def(args, line);
      return;
    }

    Operand dst;
    if (!ParseOperand(args[0], line, &dst)) return;
    unsigned mask = 0;
    if (!ParseMask(dst, line, &mask)) return;
    // The parser accepts these forms for any register, so they are refused here, where it is known
    // that the operand is written.
    if (dst.negate || dst.relative) {
      Error(line, "a destination cannot be negated or indexed");
      return;
    }
    switch (dst.file) {
      case File::Input:
      case File::Const:
        Error(line, "cannot write to '" + std::string(args[0]) + "'");
        return;
      case File::Address:
        // ParseMask returns all components when no suffix is written, so a plain "mov a0, c1" is
        // refused as well; the .x must be spelled out.
        if (m.op != Op::Mov || mask != sh::kMaskX) {
          Error(line, "a0 is written only by mov a0.x");
          return;
        }
        break;
      case File::Fog:
      case File::PointSize:
        if (dst.hasSuffix && mask != sh::kMaskX) {
          Error(line, "'" + std::string(args[0]) + "' has only an x component");
          return;
        }
        // Replaces the full mask that a missing suffix produced, so "mov oFog, r0.x" and "mov
        // oFog.x, r0.x" encode alike.
        mask = sh::kMaskX;
        break;
      default:
        break;
    }

    unsigned rows = 0, macroMask = 0;
    const bool macro = MacroShape(m.op, &rows, &macroMask);
    if (macro) {
      if (dst.hasSuffix && mask != macroMask) {
        Error(line, std::string(m.name) + " writes ." + MaskText(macroMask) + " only");
        return;
      }
      // A macro's written components follow from its shape: "m4x3 r0, v0, c0" gets mask .xyz
      // without a suffix, and a written suffix has to equal it.
      mask = macroMask;
    }

    // Words gather here and join tokens_ only after every operand has passed, so a rejected line
    // leaves no half instruction behind.
    std::vector<std::uint32_t> words;
    words.push_back(sh::DestinationToken(dst.file, dst.index, mask));
    // The constant and the input register read so far, -1 for none. Repeating one is fine ("mul
    // r0, c1, c1"), while "add r0, c1, c2" is refused. Relative reads get 1000 added to their key,
    // so c[a0.x + 1] (1001) and c1 (1) count as different.
    int constRead = -1, inputRead = -1;
    for (std::size_t k = 1; k < args.size(); ++k) {
      Operand src;
      if (!ParseOperand(args[k], line, &src)) return;
      if (src.file != File::Temp && src.file != File::Input && src.file != File::Const) {
        Error(line, "cannot read '" + std::string(args[k]) + "'");
        return;
      }
      unsigned swizzle = 0;
      if (!ParseSwizzle(src, line, &swizzle)) return;
      if (IsScalarOp(m.op)) {
        if (!src.hasSuffix) {
          // Two bits of 3 for each of the four places, so "rcp r0, r1" reads r1.w.
          swizzle = 0xFFu;  // .w
        } else if (src.suffix.size() != 1) {
          Error(line, std::string(m.name) + " reads one component: use .x, .y, .z or .w");
          return;
        }
      }
      if (m.op == Op::Mov && dst.file == File::Address && src.hasSuffix && src.suffix.size() != 1) {
        Error(line, "mov a0.x reads one component");
        return;
      }
      unsigned readIndex = src.index;
      // Operand 2 of a macro is the first of several consecutive registers, so it has stricter
      // rules than an ordinary source.
      if (macro && k == 2) {
        if (src.hasSuffix || src.negate) {
          Error(line, "the matrix of " + std::string(m.name) + " takes no swizzle or negation");
          return;
        }
        // The last row must exist too: a four-row matrix may start no higher than four below the
        // register count.
        if (src.file == File::Input || src.relative ||
            src.index + rows > (src.file == File::Temp ? sh::kTempCount : sh::kConstCount)) {
          Error(line, "the matrix of " + std::string(m.name) + " needs " + std::to_string(rows) +
                          " registers from '" + std::string(args[k]) + "'");
          return;
        }
        // A macro stands for one dot product per row, so writing into the matrix could change a
        // row still to be read. "m4x4 r2, v0, r0" is refused because r2 lies in r0 to r3.
        if (dst.file == src.file && dst.index >= src.index && dst.index < src.index + rows) {
          Error(line, "the destination of " + std::string(m.name) + " overlaps its matrix");
          return;
        }
      }
      // The vector is needed again for each row, so it must not be overwritten by the first
      // result.
      if (macro && k == 1 && dst.file == src.file && dst.index == src.index) {
        Error(line, "the destination of " + std::string(m.name) + " cannot be its source");
        return;
      }
      // Reading more than one distinct constant (or input) register is not allowed.
      const int key = src.relative ? 1000 + static_cast<int>(readIndex) : static_cast<int>(readIndex);
      if (src.file == File::Const) {
        if (constRead >= 0 && constRead != key) {
          Error(line, "reads more than one constant register");
          return;
        }
        constRead = key;
      } else if (src.file == File::Input) {
        if (inputRead >= 0 && inputRead != key) {
          Error(line, "reads more than one input register");
          return;
        }
        inputRead = key;
      }
      words.push_back(sh::SourceToken(src.file, src.index, swizzle, src.negate, src.relative));
    }

    // Masks add up over the program: a write to oPos.xyz and another to oPos.w together satisfy
    // the check at the end of Run.
    if (dst.file == File::Position) positionMask_ |= mask;
    // The header carries the number of words after it and the source line. "mov oPos, v0" gives a
    // count of 2 and takes three tokens in all.
    tokens_.push_back(sh::InstructionToken(m.op, static_cast<unsigned>(words.size()), line));
    tokens_.insert(tokens_.end(), words.begin(), words.end());
  }

  // Spells a mask as letters for error messages: 7 gives "xyz".
  static std::string MaskText(unsigned mask) {
    std::string s;
    for (int c = 0; c < 4; ++c)
      if (mask & (1u << c)) s += "xyzw"[c];
    return s;
  }

  void Def(const std::vector<std::string_view>& args, unsigned line) {
    Operand dst;
    if (!ParseOperand(args[0], line, &dst)) return;
    if (dst.file != File::Const || dst.relative || dst.negate || dst.hasSuffix) {
      Error(line, "def sets a whole constant register (def cN, a, b, c, d)");
      return;
    }
    std::uint32_t bits[4];
    for (int k = 0; k < 4; ++k) {
      std::string_view t = args[1 + k];
      // from_chars takes neither an 'f' ending nor a leading '+', so both are removed first. A
      // value outside float's range, such as 1e50, is an error.
      if (!t.empty() && (t.back() == 'f' || t.back() == 'F')) t.remove_suffix(1);
      if (!t.empty() && t.front() == '+') t.remove_prefix(1);
      float v = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        Error(line, "bad number '" + std::string(args[1 + k]) + "' in def");
        return;
      }
      // The token stream holds the float's bit pattern, not a converted integer: 1.5 is stored as
      // 0x3FC00000.
      std::memcpy(&bits[k], &v, sizeof v);
    }
    // The 5 counts the destination word and the four values after it.
    tokens_.push_back(sh::InstructionToken(Op::Def, 5, line));
    tokens_.push_back(sh::DestinationToken(File::Const, dst.index, sh::kMaskAll));
    tokens_.insert(tokens_.end(), bits, bits + 4);
  }

  std::vector<std::uint32_t> tokens_;
  std::string errors_;
  bool sawVersion_ = false;
  // Components of oPos written by any instruction so far.
  unsigned positionMask_ = 0;
  unsigned lastLine_ = 1;
};

void DebugLine(const std::string& text) {
#ifdef GFXX_HAVE_OS
  os::DebugOutput(text.c_str());
#else
  // Without the os layer, messages go to stderr only when the environment variable is set, so
  // normal runs stay quiet.
  if (std::getenv("QUARVEND_DEBUG") != nullptr) std::fputs(text.c_str(), stderr);
#endif
}

void Clear(Buffer** b) {
  if (b != nullptr) *b = nullptr;
}

// Returns kFail whatever happens to the buffer, so callers can return its result directly. The
// copied size includes the terminating zero, which lets the buffer be read as a C string.
os::Result GiveErrors(const std::string& text, Buffer** errors) {
  if (errors != nullptr) *errors = Buffer::Copy(text.c_str(), text.size() + 1);
  return os::kFail;
}

}  // namespace

os::Result AssembleVertexShader(const char* source, std::size_t length, std::uint32_t /*flags*/,
                                Buffer** constants, Buffer** compiled, Buffer** errors) {
  // Cleared before any exit, so a failed call leaves no stale pointers. constants stays null on
  // success as well: def values travel inside the compiled tokens.
  Clear(constants);
  Clear(compiled);
  Clear(errors);
  if (source == nullptr) {
    DebugLine("vertex shader assembly: no source text\n");
    return GiveErrors("no source text\n", errors);
  }
  // Stops at the first zero byte or at length, whichever comes first, so length may count a
  // terminator.
  const std::size_t len = strnlen(source, length);
  Assembler a;
  if (!a.Run(std::string_view(source, len))) {
    DebugLine("vertex shader assembly failed:\n" + a.errors());
    return GiveErrors(a.errors(), errors);
  }
  // A null compiled is allowed and turns the call into a check of the source.
  if (compiled != nullptr) {
    const auto& t = a.tokens();
    *compiled = Buffer::Copy(t.data(), t.size() * sizeof(std::uint32_t));
    if (*compiled == nullptr) return os::kOutOfMemory;
  }
  return os::kOk;
}

os::Result AssembleVertexShaderFromFile(const char* path, std::uint32_t flags, Buffer** constants,
                                        Buffer** compiled, Buffer** errors) {
  // Needed although AssembleVertexShader clears them again, because a failed read returns before
  // that call.
  Clear(constants);
  Clear(compiled);
  Clear(errors);
  std::vector<std::uint8_t> text;
  if (path == nullptr || !jpeg::ReadWholeFile(path, &text)) {
    // The null test keeps std::string from being built from a null path; the message then shows
    // empty quotes.
    std::string msg = std::string("cannot read shader file '") + (path ? path : "") + "'\n";
    DebugLine(msg);
    return GiveErrors(msg, errors);
  }
  // The vector has no terminating zero, so its size is what bounds the text.
  return AssembleVertexShader(reinterpret_cast<const char*>(text.data()), text.size(), flags,
                              constants, compiled, errors);
}

}  // namespace gfxx
