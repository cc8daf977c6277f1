// Lit fixed-function draws with point or spot lights: GL's fixed lighting has neither a range
// nor Direct3D's spot cone, so those draws run an ARB program that lights as Direct3D does.
// Everything else (matrices, light colours and positions, material) is GL state the fixed path
// already set; the range and cone of light n sit in program.env[kLightParameters + n].
#include <cmath>
#include <string>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/vs_translate.h"

namespace gfx::gl {

namespace {

std::string N(std::uint32_t v) { return std::to_string(v); }

// Which material colour the vertex colour stands in for.
constexpr std::uint32_t kTrackAmbientAndDiffuse = 1, kTrackDiffuse = 2, kTrackAmbient = 3,
                        kTrackEmission = 4;

// The program for one arrangement of lights and switches (see LightingKey).
std::string LightingProgramText(std::uint32_t key) {
  const std::uint32_t track = (key >> 16) & 7;
  const bool localViewer = (key >> 19) & 1, normalize = (key >> 20) & 1, radialFog = (key >> 21) & 1;
  auto tracks = [&](std::uint32_t what) {
    return track == what || (track == kTrackAmbientAndDiffuse &&
                             (what == kTrackAmbient || what == kTrackDiffuse));
  };
  std::string t = "!!ARBvp1.0\nOPTION ARB_position_invariant;\n";
  t += "PARAM mv[4] = { state.matrix.modelview };\n";
  t += "PARAM mvit[4] = { state.matrix.modelview.invtrans };\n";
  t += "PARAM k = { 0.0, 1.0, 0.0, 0.0 };\n";
  t += "TEMP eye, n, l, d, f, lit, h, amb, diff, spec, col;\n";
  auto source = [&](const char* name, std::uint32_t what, const char* material) {
    t += tracks(what) ? std::string("ATTRIB ") + name + " = vertex.color;\n"
                      : std::string("PARAM ") + name + " = state.material." + material + ";\n";
  };
  source("ma", kTrackAmbient, "ambient");
  source("md", kTrackDiffuse, "diffuse");
  source("me", kTrackEmission, "emission");
  for (int r = 0; r < 4; ++r) t += "DP4 eye." + std::string(1, "xyzw"[r]) + ", mv[" + N(r) + "], vertex.position;\n";
  for (int r = 0; r < 3; ++r) t += "DP3 n." + std::string(1, "xyz"[r]) + ", mvit[" + N(r) + "], vertex.normal;\n";
  if (normalize) t += "DP3 n.w, n, n;\nRSQ n.w, n.w;\nMUL n.xyz, n, n.w;\n";
  t += "MOV amb, k.x;\nMOV diff, k.x;\nMOV spec, k.x;\n";
  for (std::uint32_t i = 0; i < kMaxFixedLights; ++i) {
    const std::uint32_t type = (key >> (2 * i)) & 3;
    if (type == 0) continue;
    const std::string L = "state.light[" + N(i) + "]";
    const std::string P = "program.env[" + N(kLightParameters + i) + "]";
    if (type == LightDirectional) {
      t += "DP3 l.w, " + L + ".position, " + L + ".position;\nRSQ l.w, l.w;\n";
      t += "MUL l.xyz, " + L + ".position, l.w;\n";
      t += "MOV f.x, k.y;\n";
    } else {
      // d = (1, dist, dist^2, 1 / dist); attenuation 1 / (a0 + a1 dist + a2 dist^2), none
      // past the range.
      t += "SUB l, " + L + ".position, eye;\n";
      t += "DP3 l.w, l, l;\nRSQ d.w, l.w;\nMUL l.xyz, l, d.w;\n";
      t += "DST d, l.wwww, d.wwww;\n";
      t += "DP3 f.x, d, " + L + ".attenuation;\nRCP f.x, f.x;\n";
      t += "SGE f.y, " + P + ".x, d.y;\nMUL f.x, f.x, f.y;\n";
      if (type == LightSpot) {
        // rho = cos of the angle off the axis; the cone factor ((rho - cos phi/2) /
        // (cos theta/2 - cos phi/2)) ^ falloff clamped to 0..1, 0 outside the outer cone.
        t += "DP3 h.w, " + L + ".spot.direction, " + L + ".spot.direction;\nRSQ h.w, h.w;\n";
        t += "MUL h.xyz, " + L + ".spot.direction, h.w;\n";
        t += "DP3 h.x, -l, h;\n";
        t += "SUB h.x, h.x, " + P + ".y;\nMUL h.x, h.x, " + P + ".z;\n";
        t += "MIN h.x, h.x, k.y;\nMOV h.y, h.x;\nMOV h.w, " + P + ".w;\nLIT h, h;\n";
        t += "MUL f.x, f.x, h.z;\n";
      }
    }
    // lit = (1, max(n.l, 0), n.l > 0 ? max(n.h, 0) ^ power : 0, 1).
    if (localViewer)
      t += "DP3 h.w, eye, eye;\nRSQ h.w, h.w;\nMAD h.xyz, -eye, h.w, l;\n";
    else
      t += "ADD h.xyz, l, k.xxyx;\n";
    t += "DP3 h.w, h, h;\nRSQ h.w, h.w;\nMUL h.xyz, h, h.w;\n";
    t += "DP3 lit.x, n, l;\nDP3 lit.y, n, h;\nMOV lit.w, state.material.shininess.x;\n";
    t += "LIT lit, lit.xyzw;\n";
    t += "MAD amb, f.x, " + L + ".ambient, amb;\n";
    t += "MUL d, " + L + ".diffuse, lit.y;\nMAD diff, f.x, d, diff;\n";
    t += "MUL d, " + L + ".specular, lit.z;\nMAD spec, f.x, d, spec;\n";
  }
  t += "MAD col, state.lightmodel.ambient, ma, me;\n";
  t += "MAD col, amb, ma, col;\n";
  t += "MAD col, diff, md, col;\n";
  t += "MOV col.w, md.w;\n";
  t += "MOV result.color, col;\n";
  t += "MUL result.color.secondary, spec, state.material.specular;\n";
  t += FixedTextureCoordinates();
  t += radialFog ? "DP3 d.x, eye, eye;\nRSQ d.x, d.x;\nRCP result.fogcoord.x, d.x;\n"
                 : "ABS result.fogcoord.x, eye.z;\n";
  t += "END\n";
  return t;
}

}  // namespace

void GLDevice::SetLightParameters(std::uint32_t index, const Light& l) {
  if (!Driver().vertexProgram || index >= kMaxFixedLights) return;
  // cos theta/2 == cos phi/2 is a hard edge: the factor jumps from 0 to 1 at the outer cone.
  const float cosTheta = std::cos(l.theta * 0.5f), cosPhi = std::cos(l.phi * 0.5f);
  const float inverse = cosTheta > cosPhi ? 1.0f / (cosTheta - cosPhi) : 1e30f;
  const float p[4] = {l.range, cosPhi, inverse, l.falloff};
  glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, kLightParameters + index, p);
}

const VertexShader* GLDevice::LightingShader() {
  // Only point and spot lights need the program.
  bool positional = false;
  for (std::uint32_t i = 0; i < kMaxFixedLights; ++i) {
    const std::uint32_t type = (lightTypes_ >> (2 * i)) & 3;
    positional |= type == LightPoint || type == LightSpot;
  }
  if (!positional || !Driver().vertexProgram) return nullptr;
  const auto& rs = state_.rs;
  auto R = [&](RenderState s) { return rs[static_cast<std::uint32_t>(s)]; };
  const GLenum mode = cache_.colorMaterial == 1 ? cache_.colorMaterialMode : 0;
  const std::uint32_t track = mode == GL_AMBIENT_AND_DIFFUSE ? kTrackAmbientAndDiffuse
                              : mode == GL_DIFFUSE           ? kTrackDiffuse
                              : mode == GL_AMBIENT           ? kTrackAmbient
                              : mode == GL_EMISSION          ? kTrackEmission
                                                             : 0;
  const bool radial = Driver().fogDistance && cache_.fogDistance == GL_EYE_RADIAL_NV;
  const std::uint32_t key = lightTypes_ | (track & 7) << 16 | (R(RenderState::LocalViewer) != 0) << 19 |
                            (R(RenderState::NormalizeNormals) != 0) << 20 | radial << 21;
  VertexShader& vs = lightingPrograms_[key];
  if (vs.program == 0 && !vs.fixedFunction) {
    vs.program = CompileProgram(LightingProgramText(key));
    vs.fixedFunction = vs.program == 0;  // rejected: the fixed path draws, without range
  }
  return vs.program ? &vs : nullptr;
}

}  // namespace gfx::gl
