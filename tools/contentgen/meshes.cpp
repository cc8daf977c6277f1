#include "meshes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace cg {
namespace {

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

struct Vertex {
  V3 p, n;
  float u, v;
};

struct MeshData {
  std::vector<Vertex> verts;
  std::vector<int> tris;  // three indices per triangle, clockwise seen from outside
};

struct UvRect {
  float u0, v0, u1, v1;
};

// One face of a box: outward normal, the axis that reads as "up" on it, and its UVs.
// The texture runs with u to the right and v downwards as seen from outside.
void AddFace(MeshData& m, V3 centre, V3 half, V3 normal, V3 up, UvRect uv) {
  V3 right = Cross(up, normal * -1.0f);
  auto scale = [&](V3 a) { return V3{a.x * half.x, a.y * half.y, a.z * half.z}; };
  V3 c = centre + scale(normal);
  V3 r = scale(right), u = scale(up);
  int base = static_cast<int>(m.verts.size());
  m.verts.push_back({c + r * -1.0f + u, normal, uv.u0, uv.v0});  // top left
  m.verts.push_back({c + r + u, normal, uv.u1, uv.v0});          // top right
  m.verts.push_back({c + r + u * -1.0f, normal, uv.u1, uv.v1});  // bottom right
  m.verts.push_back({c + r * -1.0f + u * -1.0f, normal, uv.u0, uv.v1});
  m.tris.insert(m.tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

struct FaceDef {
  V3 normal, up;
  int tile;  // 0..15 on the 4 x 4 block texture
};

UvRect Tile(int t) {
  const float inset = 2.0f / 512.0f;
  float u0 = (t % 4) * 0.25f, v0 = (t / 4) * 0.25f;
  return {u0 + inset, v0 + inset, u0 + 0.25f - inset, v0 + 0.25f - inset};
}

void AddBox(MeshData& m, V3 centre, V3 half, UvRect uv) {
  const FaceDef faces[6] = {{{0, 0, -1}, {0, 1, 0}, 0}, {{0, 0, 1}, {0, 1, 0}, 0},
                             {{1, 0, 0}, {0, 1, 0}, 0},  {{-1, 0, 0}, {0, 1, 0}, 0},
                             {{0, 1, 0}, {0, 0, 1}, 0},  {{0, -1, 0}, {0, 0, -1}, 0}};
  for (const FaceDef& f : faces) AddFace(m, centre, half, f.normal, f.up, uv);
}

std::string F(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6f", static_cast<double>(v));
  return b;
}

std::string ToX(const std::string& name, const MeshData& m) {
  std::string s = "xof 0302txt 0032\n\nHeader {\n 1;\n 0;\n 1;\n}\n\n";
  s += "Mesh " + name + " {\n " + std::to_string(m.verts.size()) + ";\n";
  for (size_t i = 0; i < m.verts.size(); ++i) {
    const V3& p = m.verts[i].p;
    s += " " + F(p.x) + ";" + F(p.y) + ";" + F(p.z) + ";" + (i + 1 < m.verts.size() ? "," : ";") + "\n";
  }
  size_t faces = m.tris.size() / 3;
  auto faceList = [&](std::string indent) {
    std::string t = indent + std::to_string(faces) + ";\n";
    for (size_t f = 0; f < faces; ++f)
      t += indent + "3;" + std::to_string(m.tris[f * 3]) + "," + std::to_string(m.tris[f * 3 + 1]) + "," +
           std::to_string(m.tris[f * 3 + 2]) + ";" + (f + 1 < faces ? "," : ";") + "\n";
    return t;
  };
  s += faceList(" ");
  s += "\n MeshMaterialList {\n  1;\n  " + std::to_string(faces) + ";\n";
  for (size_t f = 0; f < faces; ++f) s += std::string("  0") + (f + 1 < faces ? "," : ";;") + "\n";
  s += "  Material {\n   1.000000;1.000000;1.000000;1.000000;;\n   0.000000;\n"
       "   0.000000;0.000000;0.000000;;\n   0.000000;0.000000;0.000000;;\n  }\n }\n";
  s += "\n MeshNormals {\n  " + std::to_string(m.verts.size()) + ";\n";
  for (size_t i = 0; i < m.verts.size(); ++i) {
    const V3& n = m.verts[i].n;
    s += "  " + F(n.x) + ";" + F(n.y) + ";" + F(n.z) + ";" + (i + 1 < m.verts.size() ? "," : ";") + "\n";
  }
  s += faceList("  ");
  s += " }\n\n MeshTextureCoords {\n  " + std::to_string(m.verts.size()) + ";\n";
  for (size_t i = 0; i < m.verts.size(); ++i)
    s += "  " + F(m.verts[i].u) + ";" + F(m.verts[i].v) + ";" + (i + 1 < m.verts.size() ? "," : ";") + "\n";
  s += " }\n}\n";
  return s;
}

// Logo blocks: which tile each face carries, and which way is up on it, so that the face
// turned to the camera when a block comes to rest reads upright.
MeshData Block(const FaceDef (&faces)[6]) {
  MeshData m;
  for (const FaceDef& f : faces) AddFace(m, {0, 0, 0}, {50, 50, 50}, f.normal, f.up, Tile(f.tile));
  return m;
}

}  // namespace

void WriteMeshes(Output& out) {
  // Tiles: 0 S, 1 P, 2 A, 3 C, 4 E, 5 G, 6 M, 7 star, 8 plain emblem.
  const FaceDef first[6] = {{{0, 0, -1}, {0, 1, 0}, 0}, {{0, 0, 1}, {0, 1, 0}, 1},
                             {{1, 0, 0}, {0, 1, 0}, 2},  {{-1, 0, 0}, {0, 1, 0}, 3},
                             {{0, 1, 0}, {0, 0, -1}, 4}, {{0, -1, 0}, {0, 0, 1}, 8}};
  const FaceDef second[6] = {{{0, 1, 0}, {-1, 0, 0}, 7}, {{0, 0, 1}, {0, 1, 0}, 5},
                              {{1, 0, 0}, {0, 1, 0}, 2},  {{0, 0, -1}, {0, 1, 0}, 6},
                              {{0, -1, 0}, {0, 0, 1}, 0}, {{-1, 0, 0}, {0, 1, 0}, 8}};
  out.WriteText("xdata\\bvendra.x", ToX("bvendra", Block(first)));
  out.WriteText("xdata\\bscoria.x", ToX("bscoria", Block(second)));

  MeshData quad;
  AddFace(quad, {0, 0, 0}, {0.5f, 0.5f, 0.0f}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1, 1});
  out.WriteText("xdata\\dummy.x", ToX("dummy", quad));

  // A soldier of stacked boxes and a headquarters with a roof block.
  MeshData soldier;
  const UvRect full{0, 0, 1, 1};
  AddBox(soldier, {-1.5f, 3, 0}, {1.2f, 3, 1.2f}, full);  // legs
  AddBox(soldier, {1.5f, 3, 0}, {1.2f, 3, 1.2f}, full);
  AddBox(soldier, {0, 9, 0}, {3, 3, 1.6f}, full);  // body
  AddBox(soldier, {0, 13.5f, 0}, {1.5f, 1.5f, 1.5f}, full);  // head
  out.WriteText("xdata\\sold1.x", ToX("sold1", soldier));
  MeshData hq;
  AddBox(hq, {0, 10, 0}, {30, 10, 20}, full);
  AddBox(hq, {0, 23, 0}, {20, 3, 14}, full);
  AddBox(hq, {18, 30, 8}, {1, 6, 1}, full);  // mast
  out.WriteText("xdata\\hq.x", ToX("hq", hq));
}

}  // namespace cg
