/*
 * Runs vertex shader source through the gfxx assembler and checks the result code, the exact token
 * stream and the error text. Most tests go through one helper that copies the assembler's buffers
 * into ordinary containers, so a case needs no cleanup. The tests cover the game's own shaders,
 * one program compared token by token, input cut short by length or by a zero byte, and a table of
 * bad sources matched by line number and message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/shader_tokens.h"
#include "platform/gfxx/gfxx.h"
#include "shader_files.h"

namespace {

namespace sh = gfx::shader;
using sh::File;
using sh::Op;

// What one assembly produced, held by value. The result starts as a failure, and tokens or errors
// stay empty when the assembler returns no such buffer.
struct Assembled {
  os::Result result = os::kFail;
  std::vector<std::uint32_t> tokens;
  std::string errors;
};

// Copies both output buffers and releases them here, so callers own nothing but the returned
// struct.
Assembled Assemble(const std::string& text) {
  gfxx::Buffer* code = nullptr;
  gfxx::Buffer* errors = nullptr;
  // Not a real buffer: the odd address is there to show that the assembler sets this output to
  // null itself. It must never be dereferenced.
  gfxx::Buffer* constants = reinterpret_cast<gfxx::Buffer*>(1);
  Assembled a;
  a.result = gfxx::AssembleVertexShader(text.data(), text.size(), 0, &constants, &code, &errors);
  EXPECT_EQ(constants, nullptr);
  if (code != nullptr) {
    const auto* w = static_cast<const std::uint32_t*>(code->GetBufferPointer());
    // The buffer size is in bytes, and a token takes four.
    a.tokens.assign(w, w + code->GetBufferSize() / 4);
    code->Release();
  }
  if (errors != nullptr) {
    const char* e = static_cast<const char*>(errors->GetBufferPointer());
    // The reported size includes the closing zero, which is what lets the text be read as a C
    // string on the next line.
    EXPECT_EQ(e[errors->GetBufferSize() - 1], '\0');
    a.errors = e;
    errors->Release();
  }
  return a;
}

// The swizzle expected for a source written without one, except on scalar instructions such as
// rcp.
constexpr std::uint32_t kXyzw = sh::kSwizzleIdentity;

TEST(VsAssembler, GameShadersAssemble) {
  for (const char* name : vstest::kGameShaders) {
    const std::string text = vstest::ReadShader(name);
    ASSERT_FALSE(text.empty()) << name;
    // The game hands over all but the last byte of the file.
    Assembled a = Assemble(text.substr(0, text.size() - 1));
    EXPECT_EQ(a.result, os::kOk) << name << ":\n" << a.errors;
    // Walking the tokens must end exactly at the last one, with nothing missing and nothing left
    // over.
    EXPECT_EQ(sh::TokenCount(a.tokens.data(), a.tokens.size()), a.tokens.size()) << name;

    // The same shader by path, with null for the constants and errors outputs, so both have to be
    // optional.
    gfxx::Buffer* code = nullptr;
    EXPECT_EQ(gfxx::AssembleVertexShaderFromFile(vstest::ShaderPath(name).c_str(), 0, nullptr, &code,
                                                 nullptr),
              os::kOk)
        << name;
    ASSERT_NE(code, nullptr);
    code->Release();
  }
}

TEST(VsAssembler, EncodesOperands) {
  // Mixes upper and lower case, both line endings, both comment styles, leading spaces and a
  // number with an f suffix, none of which may change the tokens.
  const Assembled a = Assemble(
      "VS.1.1\r\n"
      "// a comment line\n"
      "  m4x4 oPos, v0, c4   ; trailing comment\n"
      "mov a0.x, r1.y\n"
      "mad R2.xz, -c[a0.x + 3].yx, v2.w, r0\n"
      "def c90, 1.5, -2, 0.25f, 1e3\n"
      "Mov oT3.xy, c[7]\n"
      "rcp oFog, r2\n"
      "nop\n");
  ASSERT_EQ(a.result, os::kOk) << a.errors;
  float f[4] = {1.5f, -2.0f, 0.25f, 1000.0f};
  std::uint32_t fb[4];
  // def stores its numbers as raw float bits, so the expected tokens are copied bit for bit, not
  // converted.
  std::memcpy(fb, f, sizeof f);
  const std::vector<std::uint32_t> want = {
      sh::VersionToken(1, 1),
      sh::InstructionToken(Op::M4x4, 3, 3),
      sh::DestinationToken(File::Position, 0, sh::kMaskAll),
      sh::SourceToken(File::Input, 0, kXyzw, false, false),
      sh::SourceToken(File::Const, 4, kXyzw, false, false),
      sh::InstructionToken(Op::Mov, 2, 4),
      sh::DestinationToken(File::Address, 0, sh::kMaskX),
      sh::SourceToken(File::Temp, 1, 0x55, false, false),  // .y
      sh::InstructionToken(Op::Mad, 4, 5),
      sh::DestinationToken(File::Temp, 2, sh::kMaskX | sh::kMaskZ),
      sh::SourceToken(File::Const, 3, 1 | 0 << 2 | 0 << 4 | 0 << 6, true, true),  // .yxxx
      sh::SourceToken(File::Input, 2, 0xFF, false, false),                        // .w
      sh::SourceToken(File::Temp, 0, kXyzw, false, false),
      sh::InstructionToken(Op::Def, 5, 6),
      sh::DestinationToken(File::Const, 90, sh::kMaskAll),
      fb[0], fb[1], fb[2], fb[3],
      sh::InstructionToken(Op::Mov, 2, 7),
      sh::DestinationToken(File::TexCoord, 3, sh::kMaskX | sh::kMaskY),
      sh::SourceToken(File::Const, 7, kXyzw, false, false),
      sh::InstructionToken(Op::Rcp, 2, 8),
      sh::DestinationToken(File::Fog, 0, sh::kMaskX),
      sh::SourceToken(File::Temp, 2, 0xFF, false, false),  // no swizzle on a scalar op: .w
      sh::InstructionToken(Op::Nop, 0, 9),
      sh::kEndToken,
  };
  EXPECT_EQ(a.tokens, want);
}

TEST(VsAssembler, StopsAtTheGivenLengthOrAZeroByte) {
  const std::string text = "vs.1.1\nmov oPos, v0";
  // The text has no final newline, so its last line must be accepted when the length runs out.
  EXPECT_EQ(Assemble(text).result, os::kOk);
  // Without its last character the source names a register with no number.
  Assembled cut = Assemble(text.substr(0, text.size() - 1));
  EXPECT_LT(cut.result, 0);
  EXPECT_NE(cut.errors.find("line 2"), std::string::npos) << cut.errors;

  // Calls the assembler directly because a std::string made from this array would stop at the
  // zero. sizeof passes the bytes after it too, and they would be rejected as an instruction if
  // they were read.
  const char withZero[] = "vs.1.1\nmov oPos, v0\n\0garbage here";
  gfxx::Buffer* code = nullptr;
  EXPECT_EQ(gfxx::AssembleVertexShader(withZero, sizeof withZero, 0, nullptr, &code, nullptr), os::kOk);
  ASSERT_NE(code, nullptr);
  code->Release();
}

// A source that must fail, the line to be blamed, counted from 1, and a piece of the message
// expected for it.
struct BadCase {
  const char* source;
  unsigned line;
  const char* says;
};

TEST(VsAssembler, RejectsBadSourceNamingTheLine) {
  // Cases about other rules mostly include a valid write to oPos, since leaving that out is an
  // error of its own. The limits are r0 to r11, v0 to v15 and c0 to c95, so m4x4 from c93 would
  // need c96. The indices 4294967295 + 1 and 4294967296 would both wrap to 0 in 32 bits and must
  // be refused, not wrapped.
  const BadCase cases[] = {
      {"", 1, "no version line"},
      {"mov oPos, v0\n", 1, "before the version line"},
      {"vs.2.0\nmov oPos, v0\n", 1, "unsupported version"},
      {"vs.1.1\nvs.1.1\nmov oPos, v0\n", 2, "second version line"},
      {"vs.1.1\nfoo r0, r1\n", 2, "unknown instruction 'foo'"},
      {"vs.1.1\nmov oPos, v0\nmov_sat r0, v0\n", 3, "unknown instruction"},
      {"vs.1.1\nmov oPos, v0, v1\n", 2, "takes 2 operands, not 3"},
      {"vs.1.1\nmad oPos, v0, c0\n", 2, "takes 4 operands"},
      {"vs.1.1\nmov oPos, r12\n", 2, "out of range"},
      {"vs.1.1\nmov oPos, c96\n", 2, "out of range"},
      {"vs.1.1\nmov oPos, v16\n", 2, "out of range"},
      {"vs.1.1\nmov oPos, c[a0.x + 96]\n", 2, "out of range"},
      {"vs.1.1\nmov oPos, c[4294967295 + 1]\n", 2, "out of range"},
      {"vs.1.1\nmov oPos, r4294967296\n", 2, "out of range"},
      {"vs.1.1\nmov oPos, q0\n", 2, "unknown register"},
      {"vs.1.1\nmov oPos, r\n", 2, "without a number"},
      {"vs.1.1\nmov oPos, r0[1]\n", 2, "only constant registers can be indexed"},
      {"vs.1.1\nmov oPos, c[a1.x]\n", 2, "bad index"},
      {"vs.1.1\nmov oPos, v0\nmov v1, r0\n", 3, "cannot write"},
      {"vs.1.1\nmov oPos, v0\nmov c1, r0\n", 3, "cannot write"},
      {"vs.1.1\nmov oPos, v0\nmov r0, oPos\n", 3, "cannot read"},
      {"vs.1.1\nmov oPos, v0\nmov r0.yx, v0\n", 3, "bad write mask"},
      {"vs.1.1\nmov oPos, v0\nmov r0, v0.xq\n", 3, "bad swizzle"},
      {"vs.1.1\nmov oPos, v0\nmov r0, v0.xyzwx\n", 3, "bad swizzle"},
      {"vs.1.1\nmov oPos, v0\nadd r0, c1, c2\n", 3, "more than one constant"},
      {"vs.1.1\nmov oPos, v0\nadd r0, v1, v2\n", 3, "more than one input"},
      {"vs.1.1\nmov oPos, v0\nrcp r0, r1.xy\n", 3, "reads one component"},
      {"vs.1.1\nmov oPos, v0\nmov a0, r0.x\n", 3, "a0 is written only by mov a0.x"},
      {"vs.1.1\nmov oPos, v0\nadd a0.x, r0.x, r1.x\n", 3, "a0 is written only by mov a0.x"},
      {"vs.1.1\nmov oPos, v0\nmov oFog.y, r0.x\n", 3, "only an x component"},
      {"vs.1.1\nmov r0, v0\nm4x4 r0, r0, c0\nmov oPos, r0\n", 3, "cannot be its source"},
      {"vs.1.1\nm4x4 r1, v0, r0\nmov oPos, r1\n", 2, "overlaps its matrix"},
      {"vs.1.1\nm4x4 oPos, v0, c93\n", 2, "needs 4 registers"},
      {"vs.1.1\nm4x4 oPos, v0, v1\n", 2, "needs 4 registers"},
      {"vs.1.1\nm4x4 oPos, v0, c0.x\n", 2, "no swizzle"},
      {"vs.1.1\nm3x3 oPos.xy, v0, c0\nmov oPos.w, v0\n", 2, "writes .xyz only"},
      {"vs.1.1\nmov oPos, v0\ndef c0, 1, 2, x, 4\n", 3, "bad number 'x'"},
      {"vs.1.1\nmov oPos, v0\ndef c0.x, 1, 2, 3, 4\n", 3, "whole constant register"},
      {"vs.1.1\n#define K c0\nmov oPos, v0\n", 2, "preprocessor"},
      {"vs.1.1\nmov oPos.xyz, v0\n", 2, "oPos is not written in all four components"},
      {"vs.1.1\nmov oPos, v0\n\x01\xff\x80 r0\n", 3, "unknown instruction"},
  };
  for (const BadCase& c : cases) {
    const Assembled a = Assemble(c.source);
    EXPECT_LT(a.result, 0) << c.source;
    // A failed assembly must not hand out a partial program.
    EXPECT_TRUE(a.tokens.empty()) << c.source;
    const std::string where = "line " + std::to_string(c.line) + ":";
    EXPECT_NE(a.errors.find(where), std::string::npos) << c.source << "\ngot: " << a.errors;
    EXPECT_NE(a.errors.find(c.says), std::string::npos) << c.source << "\ngot: " << a.errors;
  }
}

TEST(VsAssembler, ReportsEveryBadLineAndMissingFiles) {
  // The assembler has to go on after the first bad line, so both mistakes are reported in one run.
  const Assembled a = Assemble("vs.1.1\nmov oPos, v0\nfoo\nmov r0, r99\n");
  EXPECT_NE(a.errors.find("line 3:"), std::string::npos);
  EXPECT_NE(a.errors.find("line 4:"), std::string::npos);

  // A pointer that is neither null nor valid, to show that the output is reset even when the file
  // cannot be opened.
  gfxx::Buffer* code = reinterpret_cast<gfxx::Buffer*>(1);
  gfxx::Buffer* errors = nullptr;
  EXPECT_LT(gfxx::AssembleVertexShaderFromFile("no\\such\\shader.nvv", 0, nullptr, &code, &errors), 0);
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(errors, nullptr);
  errors->Release();
  // A null source must fail even though a length is given, and without any output to report
  // through.
  EXPECT_LT(gfxx::AssembleVertexShader(nullptr, 10, 0, nullptr, nullptr, nullptr), 0);
}

}  // namespace
