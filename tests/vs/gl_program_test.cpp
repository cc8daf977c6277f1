// Loads translated programs into Mesa through the offscreen SDL driver and runs
// them on a quad, reading back colour and depth.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gfx/vs_translate.h"
#include "platform/gfxx/gfxx.h"
#include "shader_files.h"

namespace {

constexpr int kSize = 16;

// One hidden window and GL context serve the whole suite, while the programs belong to the
// individual tests. Load turns source text into a bound program, DrawQuad runs it over the
// viewport, and Centre or a depth read picks up the result.
class GlProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failure here only leaves context_ null. SetUp then skips each test instead of failing it,
    // so the suite can run on machines without GL.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    // SDL applies these attributes when the window and context are created, so they have to be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow("vs", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ != nullptr) context_ = SDL_GL_CreateContext(window_);
  }
  static void TearDownTestSuite() {
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
  }
  void SetUp() override {
    if (context_ == nullptr) GTEST_SKIP() << "no GL context: " << SDL_GetError();
    ASSERT_TRUE(epoxy_has_gl_extension("GL_ARB_vertex_program"));
    glViewport(0, 0, kSize, kSize);
    // Environment parameters belong to the context, not to a program, so values from an earlier
    // test would still be there. Covers c0 to c95 and the slot after them.
    for (GLuint i = 0; i < 97; ++i) glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, i, 0, 0, 0, 0);
  }

  // Assembles, translates and loads; returns the program or 0 with a failure recorded.
  static GLuint Load(const std::string& source, gfx::TranslatedShader* translated = nullptr) {
    gfxx::Buffer* code = nullptr;
    gfxx::Buffer* errors = nullptr;
    if (gfxx::AssembleVertexShader(source.data(), source.size(), 0, nullptr, &code, &errors) < 0) {
      // A failed assembly always comes with an error buffer, which has to be released here once
      // its text is recorded.
      ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
      errors->Release();
      return 0;
    }
    gfx::TranslatedShader t;
    std::string error;
    const os::Result r = gfx::TranslateVertexShader(static_cast<const std::uint32_t*>(code->GetBufferPointer()),
                                                    code->GetBufferSize() / 4, &t, &error);
    // Released before the result is looked at, so the success and failure paths both free it.
    code->Release();
    if (r < 0) {
      ADD_FAILURE() << error;
      return 0;
    }
    GLuint id = 0;
    glGenProgramsARB(1, &id);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, id);
    // Drains errors left by earlier calls, so that the check after loading speaks for this program
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(t.text.size()),
                       t.text.c_str());
    GLint errorPos = 0, native = 0;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPos);
    glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    // GL reports an error position of -1 when the program text was accepted, and otherwise the
    // offset where parsing stopped.
    if (glGetError() != GL_NO_ERROR || errorPos != -1) {
      ADD_FAILURE() << "rejected at " << errorPos << ": "
                    << reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB)) << "\n"
                    << t.text;
      glDeleteProgramsARB(1, &id);
      return 0;
    }
    // A program over the native limits is recorded as a failure but still returned, so the caller
    // can go on and draw with it.
    EXPECT_EQ(native, 1) << t.text;
    if (translated != nullptr) *translated = t;
    return id;
  }

  // Draws a quad over the whole viewport at clip depth z (w = 1) with the bound program.
  static void DrawQuad(float z) {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // GL writes depth only while the depth test is enabled. Enabling it with GL_ALWAYS stores the
    // depth of each fragment, whatever was there before.
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glBegin(GL_QUADS);
    // Attribute 0 is what the shaders read as v0, and setting it is also what emits a vertex.
    glVertexAttrib4fARB(0, -1, -1, z, 1);
    glVertexAttrib4fARB(0, 1, -1, z, 1);
    glVertexAttrib4fARB(0, 1, 1, z, 1);
    glVertexAttrib4fARB(0, -1, 1, z, 1);
    glEnd();
    glDisable(GL_VERTEX_PROGRAM_ARB);
  }

  // Reads the pixel at (8, 8), well inside the quad, and drops the alpha.
  static std::array<int, 3> Centre() {
    unsigned char p[4] = {};
    glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }

  static inline SDL_Window* window_ = nullptr;
  static inline SDL_GLContext context_ = nullptr;
};

TEST_F(GlProgram, MesaAcceptsTheGameShaders) {
  for (const char* name : vstest::kGameShaders) {
    SCOPED_TRACE(name);
    GLuint id = Load(vstest::ReadShader(name));
    EXPECT_NE(id, 0u);
    // Also fine after a failed load, since GL ignores a program name of 0.
    glDeleteProgramsARB(1, &id);
  }
}

TEST_F(GlProgram, MesaAcceptsEveryInstruction) {
  // Asks only whether Mesa accepts the translated text. What the instructions compute is checked
  // by the colour cases below.
  GLuint id = Load(
      "vs.1.1\n"
      "def c90, 1, 2, 3, 4\n"
      "m4x4 oPos, v0, c0\n"
      "m4x3 r0.xyz, v1, c4\nm3x4 r1, v1, c8\nm3x3 r2, v1, c8\nm3x2 r3.xy, v1, c90\n"
      "mov r4, c1\nadd r4, r4, c2\nsub r4, r4, -c3.wzyx\nmul r5, r4, r4.x\nmad r5, r5, c1, r4\n"
      "dp3 r6.x, r5, r4\ndp4 r6.y, r5, r4\nrcp r6.z, r6.x\nrsq r6.w, r6.y\n"
      "min r7, r6, r5\nmax r7, r7, c90\nslt r8, r7, r6\nsge r8, r8, r6\n"
      "exp r9, r6.x\nexpp r9, r6.y\nlog r10, r6.z\nlogp r10, r6.w\n"
      "lit r11, r10\ndst r11, r11, r10\nfrc r11.xy, r11\n"
      "mov a0.x, r11.x\nmov r0, c[a0.x + 10]\n"
      "mov oD0, r0\nmov oD1, r1\nmov oT0, v2\nmov oT7.xy, r2\nmov oFog, r3.x\nmov oPts, r4.x\nnop\n");
  EXPECT_NE(id, 0u);
  glDeleteProgramsARB(1, &id);
}

struct ColourCase {
  const char* body;  // after the position and before the end
  // Pairs of constant register and value. Registers not listed read as zero, and some cases depend
  // on that.
  std::vector<std::pair<int, std::array<float, 4>>> constants;
  // Expected colour in 0 to 255, so 0.25 is 64 and 0.5 is 128. Results outside 0 to 1 are clamped
  // when written.
  std::array<int, 3> rgb;
};

TEST_F(GlProgram, InstructionsComputeWhatTheyShould) {
  // Scale factors bring results into the visible range. For logp of 6 the exponent 2 times 0.1
  // gives 51, the mantissa 1.5 times 0.5 gives 191, and the logarithm 2.585 times 0.1 gives 66.
  // For expp of -1.5 the floor is -2, so x is 2 to the power -2, or 64, and the fraction 0.5 gives
  // 128.
  const ColourCase cases[] = {
      {"mov oD0, c0", {{0, {0.25f, 0.5f, 0.75f, 1}}}, {64, 128, 191}},
      {"mov r0, c0\nadd oD0, -r0.zyxw, c1.x", {{0, {0.25f, 0.5f, 0.75f, 1}}, {1, {1, 0, 0, 0}}}, {64, 128, 191}},
      {"mov oD0, c1\nmov oD0.y, c2.x", {{1, {1, 1, 1, 1}}}, {255, 0, 255}},
      {"rcp r0.x, c3.x\nrsq r0.y, c3.y\nmov r0.z, c3.w\nmov oD0, r0", {{3, {4, 16, 0, 1}}}, {64, 64, 255}},
      {"exp oD0, c3.z", {{3, {0, 0, -1, 0}}}, {128, 128, 128}},
      {"expp r0, c3.z\nmov oD0.xy, r0\nmov oD0.z, c3.x", {{3, {0, 0, -1.5f, 0}}}, {64, 128, 0}},
      {"log r0, c3.x\nmov oD0, -r0", {{3, {0.5f, 0, 0, 0}}}, {255, 255, 255}},
      {"logp r0, c3.x\nmul oD0, r0, c4", {{3, {6, 0, 0, 0}}, {4, {0.1f, 0.5f, 0.1f, 1}}}, {51, 191, 66}},
      {"lit oD0, c3", {{3, {0.5f, 0.5f, 0, 2}}}, {255, 128, 64}},
      {"lit oD0, c3", {{3, {-0.5f, 0.5f, 0, 2}}}, {255, 0, 0}},
      {"mov r0, c3\ndst oD0, r0, c4", {{3, {9, 0.5f, 0.25f, 9}}, {4, {9, 0.5f, 9, 9}}}, {255, 64, 64}},
      {"frc oD0.xy, c3\nmov oD0.z, c4.x", {{3, {1.25f, -0.25f, 0, 0}}}, {64, 191, 0}},
      {"slt r0, c3, c3.y\nsge r1, c3, c3.y\nmad oD0, r1, c4, r0",
       {{3, {0.1f, 0.5f, 0.9f, 0}}, {4, {0.5f, 0.5f, 0.5f, 0}}}, {255, 128, 128}},
      {"min r0, c3, c3.y\nmax oD0, r0, c3.x", {{3, {0.25f, 0.5f, 0.75f, 0}}}, {64, 128, 128}},
      {"mov r0, c3\ndp3 oD0.x, r0, c4\ndp4 oD0.y, r0, c4\nmov oD0.z, c3.w",
       {{3, {0.1f, 0.2f, 0.3f, 0.5f}}, {4, {1, 1, 1, 1}}}, {153, 255, 128}},
      {"mov r0, c3\nmul r1, r0, c4\nmad oD0, r0, c4.x, r1\n", {{3, {0.1f, 0.2f, 0.3f, 0}}, {4, {1, 2, 0, 0}}},
       {51, 153, 77}},
      {"mov r0, c5\nm3x3 oD0.xyz, r0, c6", {{5, {1, 0.5f, 0, 0}}, {6, {0.5f, 0, 0, 0}}, {7, {0, 1, 0, 0}},
                                           {8, {0.2f, 0.2f, 0, 0}}}, {128, 128, 77}},
      // a0.x takes the floor: 2.7 reads c[2 + 1].
      {"mov a0.x, c3.x\nmov oD0, c[a0.x + 1]", {{3, {2.7f, 0, 0, 0}}, {4, {0, 1, 0, 0}}}, {255, 0, 0}},
      // Offsets past ARB's 63, and a0 as it was for the next read.
      {"mov a0.x, c3.x\nmov r0, c[a0.x + 80]\nadd oD0, r0, c[a0.x + 1]",
       {{3, {2.7f, 0, 0, 0}}, {82, {0, 0, 1, 0}}}, {255, 0, 255}},
      {"mov a0.x, c3.x\nmov oD0, c[a0.x + 95]", {{3, {0.5f, 0, 0, 0}}, {95, {0, 1, 1, 0}}}, {0, 255, 255}},
      {"def c0, 0, 1, 0, 1\nmov oD0, c0", {{0, {1, 0, 0, 1}}}, {0, 255, 0}},
      {"mov oT0, v0", {}, {255, 255, 255}},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.body);
    GLuint id = Load(std::string("vs.1.1\nmov oPos, v0\n") + c.body + "\n");
    // Load has already recorded the failure, so the remaining cases still get their turn.
    if (id == 0) continue;
    for (const auto& [reg, v] : c.constants) glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, reg, v.data());
    DrawQuad(0.5f);
    const std::array<int, 3> got = Centre();
    // Two steps of 255 leave room for rounding and for approximate exponent and logarithm
    // instructions.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.rgb[k], 2) << "component " << k;
    // Puts the registers back to zero, because they outlive the program and the next case may read
    // them.
    for (const auto& [reg, v] : c.constants) glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, reg, 0, 0, 0, 0);
    glDeleteProgramsARB(1, &id);
  }
}

TEST_F(GlProgram, ClipDepthZeroToWLandsInTheDepthBuffer) {
  GLuint id = Load("vs.1.1\nmov oPos, v0\nmov oD0, c0\n");
  ASSERT_NE(id, 0u);
  // The shader's clip depth runs from 0 to w but GL's from -w to w, so the translated program must
  // remap it as 2z - w. For z = 0.25 that is -0.5, which GL's depth range turns back into 0.25.
  // Without the remapping, z = 0 would be stored as 0.5.
  for (float z : {0.0f, 0.25f, 0.9f}) {
    DrawQuad(z);
    float depth = -1;
    glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, z, 1e-4) << "clip z " << z;
  }
  glDeleteProgramsARB(1, &id);
}

TEST_F(GlProgram, ConstantsPersistAcrossPrograms) {
  GLuint a = Load("vs.1.1\nmov oPos, v0\nmov oD0, c9\n");
  GLuint b = Load("vs.1.1\nmov oPos, v0\nmov oD0, c9.zxyw\n");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Set once, after both programs are loaded, and expected to reach both.
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 9, 1, 0, 0, 1);
  // Loading leaves the newest program bound, but each draw here binds its own explicitly. With c9
  // = (1, 0, 0, 1), the swizzle .zxyw reads (0, 1, 0, 1), so b draws green where a draws red.
  glBindProgramARB(GL_VERTEX_PROGRAM_ARB, b);
  DrawQuad(0.5f);
  EXPECT_EQ(Centre(), (std::array<int, 3>{0, 255, 0}));
  glBindProgramARB(GL_VERTEX_PROGRAM_ARB, a);
  DrawQuad(0.5f);
  EXPECT_EQ(Centre(), (std::array<int, 3>{255, 0, 0}));
  glDeleteProgramsARB(1, &a);
  glDeleteProgramsARB(1, &b);
}

}  // namespace
