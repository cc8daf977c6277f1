/*
 * Checks the translator that turns vertex shader tokens into ARB program text. Tokens assembles
 * shader source into a token vector, Translate feeds that to the translator and expects success,
 * and the first three tests search the returned text and flags. The last test skips the assembler
 * and builds token streams by hand, since it needs streams that break the rules in one chosen way.
 * No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/shader_tokens.h"
#include "platform/gfx/vs_translate.h"
#include "platform/gfxx/gfxx.h"
#include "shader_files.h"

namespace {

namespace sh = gfx::shader;
using sh::File;
using sh::Op;

// Copies the assembled words into a vector so that the assembler's buffer can be released before
// returning. A failed assembly is recorded as a test failure carrying the assembler's message and
// gives an empty vector, which the translator in turn rejects with "no tokens".
std::vector<std::uint32_t> Tokens(const std::string& source) {
  gfxx::Buffer* code = nullptr;
  gfxx::Buffer* errors = nullptr;
  std::vector<std::uint32_t> out;
  if (gfxx::AssembleVertexShader(source.data(), source.size(), 0, nullptr, &code, &errors) < 0) {
    ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();
    return out;
  }
  const auto* w = static_cast<const std::uint32_t*>(code->GetBufferPointer());
  // The buffer size is in bytes and a token takes four, so 20 bytes become 5 tokens.
  out.assign(w, w + code->GetBufferSize() / 4);
  code->Release();
  return out;
}

gfx::TranslatedShader Translate(const std::string& source) {
  const std::vector<std::uint32_t> t = Tokens(source);
  gfx::TranslatedShader out;
  std::string error;
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
  // After a failure the caller still gets out and goes on to its own checks.
  EXPECT_EQ(gfx::TranslateVertexShader(t.data(), t.size(), &out, &error), os::kOk) << error;
  return out;
}

struct Expansion {
  const char* source;  // after "vs.1.1\nmov oPos, v0\n"
  // Fragments that must occur somewhere in the output. They are searched for one by one, so their
  // order is not checked unless a single entry spans two lines with a newline inside.
  std::vector<const char*> lines;
};

TEST(VsTranslate, MapsInstructionsAndRegisters) {
  const Expansion cases[] = {
      {"m4x4 r0, v1, c4", {"DP4 r0.x, vertex.attrib[1], c[4];", "DP4 r0.y, vertex.attrib[1], c[5];",
                           "DP4 r0.z, vertex.attrib[1], c[6];", "DP4 r0.w, vertex.attrib[1], c[7];"}},
      {"m4x3 r0, v1, c4", {"DP4 r0.z, vertex.attrib[1], c[6];"}},
      {"m3x4 r0, v1, r4", {"DP3 r0.x, vertex.attrib[1], r4;", "DP3 r0.w, vertex.attrib[1], r7;"}},
      {"m3x3 r0, -r1.zyxw, c10", {"DP3 r0.z, -r1.zyxw, c[12];"}},
      {"m3x2 r0, r1, c10", {"DP3 r0.x, r1, c[10];", "DP3 r0.y, r1, c[11];"}},
      {"mad r2.xw, -v3.yx, c1.w, r0", {"MAD r2.xw, -vertex.attrib[3].yxxx, c[1].wwww, r0;"}},
      {"exp r0, c1.y", {"EX2 r0, c[1].y;"}},
      {"expp r0, c1.y", {"EXP r0, c[1].y;"}},
      {"log r0.x, -c1.z", {"LG2 r0.x, -c[1].z;"}},
      {"logp r0, c1", {"LOG r0, c[1].w;"}},
      {"rcp r0.y, r1.x\nrsq r0.z, r1.y", {"RCP r0.y, r1.x;", "RSQ r0.z, r1.y;"}},
      {"lit r0, r1\ndst r2, r0, c3\nfrc r3.xy, r1", {"LIT r0, r1;", "DST r2, r0, c[3];", "FRC r3.xy, r1;"}},
      {"slt r0, r1, c2\nsge r0, r1, c2\nmin r0, r1, c2\nmax r0, r1, c2\nsub r0, r1, c2",
       {"SLT r0, r1, c[2];", "SGE r0, r1, c[2];", "MIN r0, r1, c[2];", "MAX r0, r1, c[2];", "SUB r0, r1, c[2];"}},
      {"mov a0.x, r1.y\nmov r0, c[a0.x + 3]\nmov r1, c[a0.x]",
       {"ADDRESS A0;", "ARL A0.x, r1.y;", "MOV r0, c[A0.x + 3];", "MOV r1, c[A0.x];"}},
      // ARB offsets stop at 63: larger ones move the address register for that instruction.
      {"mov a0.x, r1.y\nmov r0, c[a0.x + 80]\nadd r1, r0, c[a0.x + 2]",
       {"MOV a0Value.x, r1.y;", "ARL A0.x, a0Value.x;", "ADD a0Value.y, a0Value.x, offsetShift.x;",
        "ARL A0.x, a0Value.y;", "MOV r0, c[A0.x + 16];", "ARL A0.x, a0Value.x;\nADD r1, r0, c[A0.x + 2];"}},
      {"def c5, 1, -0.5, 2.5e-3, 0\nmov r0, c5.x\nmov r1, c[a0.x + 5]",
       {"PARAM d5 = { 1.0, -0.5, 0.0025, 0.0 };", "MOV r0, d5.xxxx;", "MOV r1, c[A0.x + 5];"}},
      {"mov oD0, v1\nmov oD1.xyz, c3", {"MOV result.color, vertex.attrib[1];", "MOV result.color.secondary.xyz, c[3];"}},
      {"mov oFog, r0.z\nmov oPts, c4.x", {"MOV oFog.x, r0.zzzz;", "MAD result.fogcoord.x, tableFog.x, oFog.y, oFog.x;",
                                     "MOV result.pointsize.x, c[4].xxxx;"}},
      {"mov oT2.xy, v2", {"MOV result.texcoord[2].xy, vertex.attrib[2];", "MOV result.texcoord[2].zw, k.xxxy;"}},
  };
  for (const Expansion& c : cases) {
    // The fixed prefix writes oPos from v0, because a program that never writes oPos is refused.
    // Cases can therefore hold just the instructions they are about.
    const gfx::TranslatedShader t = Translate(std::string("vs.1.1\nmov oPos, v0\n") + c.source + "\n");
    for (const char* line : c.lines)
      EXPECT_NE(t.text.find(line), std::string::npos) << c.source << "\nwant: " << line << "\n" << t.text;
  }
}

TEST(VsTranslate, FramesTheProgram) {
  const gfx::TranslatedShader t = Translate("vs.1.1\nm4x4 oPos, v0, c0\nmov r3, v1\nmov oT0, r3\n");
  const std::string& s = t.text;
  EXPECT_EQ(s.rfind("!!ARBvp1.0\n", 0), 0u);
  EXPECT_EQ(s.substr(s.size() - 4), "END\n");
  EXPECT_NE(s.find("PARAM c[96] = { program.env[0..95] };"), std::string::npos);
  EXPECT_NE(s.find("TEMP r3;"), std::string::npos) << "only the temporaries in use";
  EXPECT_EQ(s.find("ADDRESS"), std::string::npos);
  // Depth 0..w to -w..w, after every write of oPos.
  const std::size_t depth = s.find("MAD result.position.z, oPos.z, k.z, -oPos.w;");
  // Must stop here on a miss: npos is the largest size_t, so the comparison below would pass with
  // a depth line that was not found.
  ASSERT_NE(depth, std::string::npos);
  EXPECT_GT(depth, s.find("DP4 oPos.w"));
  EXPECT_NE(s.find("MOV result.position.w, oPos.w;"), std::string::npos);
  EXPECT_NE(s.find("MOV result.color, k.y;"), std::string::npos) << "white when oD0 is not written";
  EXPECT_GT(s.find("MOV result.texcoord[0].zw, k.xxxy;"), s.find("MOV result.texcoord[0], r3;"));
  EXPECT_FALSE(t.writesFog);
  // One bit per input register read: v0 and v1 give binary 11. The texture mask works the same
  // way, with bit 0 for oT0.
  EXPECT_EQ(t.inputMask, 0x3u);
  EXPECT_EQ(t.texCoordMask, 0x1u);
}

// Runs the shipped shaders through the assembler and translator and compares the flags. An input
// mask of 0x7 means v0 to v2 are read, 0x1F v0 to v4, and 0x3F v0 to v5.
TEST(VsTranslate, GameShaderFlags) {
  struct Want {
    const char* file;
    bool fog;
    std::uint32_t inputs;
  };
  const Want wants[] = {{"membrane.nvv", false, 0x7}, {"stand.nvv", true, 0x7}, {"halo1.nvv", false, 0x7},
                        {"morph.nvv", false, 0x3F}, {"fishm.nvv", true, 0x1F}};
  for (const Want& w : wants) {
    const gfx::TranslatedShader t = Translate(vstest::ReadShader(w.file));
    EXPECT_EQ(t.writesFog, w.fog) << w.file;
    EXPECT_EQ(t.inputMask, w.inputs) << w.file;
    // This is the line that supplies white when oD0 is not written, so its absence shows that the
    // shader sets its own colour.
    EXPECT_EQ(t.text.find("MOV result.color, k.y;"), std::string::npos) << w.file;
  }
}

// Each stream differs from a valid one in the point named by its text. Parts that are not under
// test stay valid, so that an earlier check doesn't reject the stream for another reason.
TEST(VsTranslate, RejectsBrokenTokens) {
  const std::uint32_t v = sh::VersionToken(1, 1);
  const std::uint32_t end = sh::kEndToken;
  const std::uint32_t pos = sh::DestinationToken(File::Position, 0, sh::kMaskAll);
  const std::uint32_t v0 = sh::SourceToken(File::Input, 0, sh::kSwizzleIdentity, false, false);
  // The second argument is the number of tokens that follow: destination plus one source for mov,
  // 3 for m4x4, and 5 for def with its register and four floats.
  const std::uint32_t mov = sh::InstructionToken(Op::Mov, 2, 0);
  const float inf = 1.0f / 0.0f;
  std::uint32_t infBits;
  // Tokens carry floats as raw bits, so the infinity is copied bit by bit; a cast to an integer
  // would convert the value instead.
  std::memcpy(&infBits, &inf, 4);
  struct Bad {
    // Part of the expected error message, and also the label printed when a check fails.
    const char* what;
    std::vector<std::uint32_t> tokens;
  };
  // The range cases sit at or just past the limits: r12, v16 and c96 are each the first register
  // that doesn't exist. The m4x4 case starts at c93, which is valid by itself, but the instruction
  // reads four rows, c93 to c96, and the last is outside c[96].
  const Bad cases[] = {
      {"no tokens", {}},
      {"token stream", {0x12345678u, mov, pos, v0, end}},
      {"not a vs.1.0 or vs.1.1", {sh::VersionToken(2, 0), mov, pos, v0, end}},
      {"no end token", {v, mov, pos, v0}},
      {"ends inside an instruction", {v, mov, pos}},
      {"bad instruction token", {v, sh::InstructionToken(Op::Count, 2, 0), pos, v0, end}},
      {"bad instruction token", {v, sh::InstructionToken(Op::Mov, 3, 0), pos, v0, v0, end}},
      {"read-only", {v, mov, pos, v0, mov, sh::DestinationToken(File::Const, 0, 15), v0, end}},
      {"destination register out of range", {v, mov, pos, v0, mov, sh::DestinationToken(File::Temp, 12, 15), v0, end}},
      {"source register out of range", {v, mov, pos, sh::SourceToken(File::Input, 16, 0xE4, false, false), end}},
      {"source register out of range",
       {v, sh::InstructionToken(Op::M4x4, 3, 0), pos, v0, sh::SourceToken(File::Const, 93, 0xE4, false, false), end}},
      {"relative addressing", {v, mov, pos, sh::SourceToken(File::Temp, 0, 0xE4, false, true), end}},
      {"source register out of range", {v, mov, pos, sh::SourceToken(File::Const, 96, 0xE4, false, true), end}},
      {"cannot be read", {v, mov, pos, sh::SourceToken(File::Position, 0, 0xE4, false, false), end}},
      {"without a destination", {v, mov, v0, v0, end}},
      {"oPos is never written", {v, mov, sh::DestinationToken(File::Temp, 0, 15), v0, end}},
      {"not finite",
       {v, sh::InstructionToken(Op::Def, 5, 0), sh::DestinationToken(File::Const, 0, 15), 0, 0, infBits, 0, mov, pos, v0, end}},
  };
  for (const Bad& c : cases) {
    gfx::TranslatedShader out;
    std::string error;
    EXPECT_EQ(gfx::TranslateVertexShader(c.tokens.data(), c.tokens.size(), &out, &error), os::kFail) << c.what;
    EXPECT_NE(error.find(c.what), std::string::npos) << c.what << " / got: " << error;
    // A rejected stream must leave no partial program text behind for a caller to load.
    EXPECT_TRUE(out.text.empty()) << c.what;
  }
  // The count bounds the read even when the stream goes on.
  const std::vector<std::uint32_t> good = {v, mov, pos, v0, end};
  gfx::TranslatedShader out;
  // Four of the five tokens are passed, so the end token is in memory but beyond the count. Both
  // calls also pass a null error pointer, which the translator has to accept on failure as well as
  // on success.
  EXPECT_EQ(gfx::TranslateVertexShader(good.data(), good.size() - 1, &out, nullptr), os::kFail);
  EXPECT_EQ(gfx::TranslateVertexShader(good.data(), good.size(), &out, nullptr), os::kOk);
}

}  // namespace
