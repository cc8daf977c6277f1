/*
 * Builds indexed triangle meshes from parsed .x objects and keeps, converts and draws them. A
 * loader runs a Builder over the document: AddFrame walks nested frames and accumulates their
 * matrices, AddMesh appends each mesh to shared vertex, index and attribute arrays, and Finish
 * packs these into a vertex format and hands them to Mesh::Create. Create validates, sorts the
 * faces by attribute, builds the ranges DrawSubset relies on and, for a device mesh, uploads. The
 * arrays in system memory stay the master copy: locking exposes them, and unlocking copies them to
 * the device buffers again.
 */
#include "platform/gfxx/mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/gfxx/math.h"

namespace gfxx {
namespace {

// Where each element of a flexible vertex format sits in a vertex.
struct Layout {
  // Offsets count bytes from the start of a vertex, and -1 marks an element the format lacks.
  // CopyElement tests for that value, so the offsets are signed.
  std::uint32_t stride = 0;
  std::uint32_t positionSize = 0;
  std::int32_t normal = -1, psize = -1, diffuse = -1, specular = -1;
  std::uint32_t texCount = 0;
  std::int32_t tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::uint32_t texSize[8] = {};
};

// Adds up element sizes in the fixed order position, normal, point size, diffuse, specular,
// texture coordinates. Position, normal and one two-float coordinate set give normal = 12, tex[0]
// = 24 and stride = 32. An unlisted position type fails, so a successful layout has a stride of at
// least 12 and can be divided by.
bool MakeLayout(std::uint32_t fvf, Layout* l) {
  std::uint32_t o = 0;
  switch (fvf & gfx::FvfPositionMask) {
    case gfx::FvfXyz: o = 12; break;
    case gfx::FvfXyzRhw: o = 16; break;
    case gfx::FvfXyzB1: o = 16; break;
    case gfx::FvfXyzB2: o = 20; break;
    case gfx::FvfXyzB3: o = 24; break;
    case gfx::FvfXyzB4: o = 28; break;
    case gfx::FvfXyzB5: o = 32; break;
    default: return false;
  }
  l->positionSize = o;
  if (fvf & gfx::FvfNormal) { l->normal = static_cast<std::int32_t>(o); o += 12; }
  if (fvf & gfx::FvfPSize) { l->psize = static_cast<std::int32_t>(o); o += 4; }
  if (fvf & gfx::FvfDiffuse) { l->diffuse = static_cast<std::int32_t>(o); o += 4; }
  if (fvf & gfx::FvfSpecular) { l->specular = static_cast<std::int32_t>(o); o += 4; }
  l->texCount = (fvf & gfx::FvfTexCountMask) >> gfx::FvfTexCountShift;
  // tex and texSize hold eight entries, so a larger count must stop here, before the loop writes
  // to them.
  if (l->texCount > 8) return false;
  for (std::uint32_t i = 0; i < l->texCount; ++i) {
    // Two bits per coordinate set, starting at bit 16, choose its size. The value 0 stands for the
    // usual two floats, which is why the table starts with 8 and puts the single float last.
    static constexpr std::uint32_t kSizes[4] = {8, 12, 16, 4};
    l->tex[i] = static_cast<std::int32_t>(o);
    l->texSize[i] = kSizes[(fvf >> (16 + i * 2)) & 3];
    o += l->texSize[i];
  }
  l->stride = o;
  return true;
}

// Does nothing when either format lacks the element, so the destination keeps whatever it held
// before; CloneMeshFVF fills it with zeros first.
void CopyElement(std::uint8_t* dst, std::int32_t dstOffset, const std::uint8_t* src,
                 std::int32_t srcOffset, std::uint32_t size) {
  if (dstOffset >= 0 && srcOffset >= 0) std::memcpy(dst + dstOffset, src + srcOffset, size);
}

constexpr std::uint32_t kCountLimit = 1u << 24;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Polygons as one list of corners: face f has corners [start[f], start[f + 1]).
struct Faces {
  // Holds one more entry than there are faces. A quad followed by a triangle gives start = {0, 4,
  // 7}, so Size(0) is 4 and Size(1) is 3. Two equal start tables therefore mean the same polygon
  // sizes in the same order.
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> corners;
  std::size_t Count() const { return start.empty() ? 0 : start.size() - 1; }
  std::uint32_t Size(std::size_t f) const { return start[f + 1] - start[f]; }
};

// Storage follows the counts the file states, never more than its text can hold.
bool ReadFaces(XValueReader& r, std::uint32_t vertexLimit, Faces* faces) {
  std::uint32_t faceCount;
  if (!r.Count(&faceCount, kCountLimit)) return false;
  // Each face takes at least one value, its own corner count, so a face count above what the
  // reader can still deliver is refused before anything is reserved for it.
  if (faceCount > r.MostLeft()) return false;
  faces->start.clear();
  faces->corners.clear();
  faces->start.reserve(std::size_t(faceCount) + 1);
  faces->corners.reserve(std::min<std::size_t>(std::size_t(faceCount) * 3, r.MostLeft()));
  faces->start.push_back(0);
  for (std::uint32_t f = 0; f < faceCount; ++f) {
    std::uint32_t n;
    if (!r.Count(&n, 1024)) return false;
    for (std::uint32_t k = 0; k < n; ++k) {
      std::uint32_t c;
      // Every corner kept is below vertexLimit. AddMesh depends on this when it uses corners to
      // index positions and normals without testing them again.
      if (!r.Count(&c, kCountLimit) || c >= vertexLimit) return false;
      faces->corners.push_back(c);
    }
    faces->start.push_back(static_cast<std::uint32_t>(faces->corners.size()));
  }
  return true;
}

template <std::size_t N>
bool ReadVectors(XValueReader& r, std::uint32_t count, std::vector<std::array<float, N>>* out) {
  // Dividing what is left by N, instead of multiplying count by N, bounds the allocation without
  // any chance of overflow. When a later value fails to parse, out stays at its full size with the
  // rest zero, so callers must go by the return value and not by the size.
  if (count > r.MostLeft() / N) return false;
  out->resize(count);
  for (auto& v : *out)
    for (float& x : v)
      if (!r.Float(&x)) return false;
  return true;
}

const XDataObject* FirstChild(const XDataObject& o, XTemplate type) {
  for (const XChild& c : o.children)
    if (c.object != nullptr && c.object->type == type) return c.object;
  return nullptr;
}

// Reads eleven floats in order: four for diffuse, one for power, three for specular, three for
// emissive. Too few floats fail the material, while a missing or unreadable texture name only
// leaves hasTextureFile false.
bool ReadMaterial(const XDataObject& o, XMaterial* out) {
  XValueReader r(o);
  gfx::Material& m = out->material;
  m = gfx::Material{};
  float f[11];
  for (float& x : f)
    if (!r.Float(&x)) return false;
  m.diffuse = {f[0], f[1], f[2], f[3]};
  m.power = f[4];
  m.specular = {f[5], f[6], f[7], 1.0f};
  m.emissive = {f[8], f[9], f[10], 1.0f};
  if (const XDataObject* t = FirstChild(o, XTemplate::TextureFilename)) {
    XValueReader tr(*t);
    std::string_view name;
    if (tr.String(&name)) {
      out->textureFile = std::string(name);
      out->hasTextureFile = true;
    }
  }
  return true;
}

// Collects the merged mesh across the objects of a file.
struct Builder {
  // Both flags cover the whole merged mesh. One mesh with normals or coordinates is enough to put
  // that element into every output vertex, so vertices from a mesh without coordinates carry u = v
  // = 0.
  bool hasNormals = false;
  bool hasTexCoords = false;
  struct Vertex {
    Vector3 p, n;
    float u = 0, v = 0;
  };
  std::vector<Vertex> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<std::uint32_t> attributes;
  std::vector<XMaterial>* materials = nullptr;

  // Appends one mesh, moved by world, to the shared arrays. Positions and faces must parse or the
  // load fails; normals, coordinates and materials are optional and are dropped when unreadable. A
  // false return can leave part of the mesh appended, so the callers give up the whole Builder.
  bool AddMesh(const XDataObject& mesh, const Matrix& world) {
    XValueReader r(mesh);
    std::uint32_t vertexCount;
    // More positions than 16-bit indices reach: refused before any array is read.
    if (!r.Count(&vertexCount, kMaxMeshVertices)) return false;
    std::vector<std::array<float, 3>> positions;
    if (!ReadVectors(r, vertexCount, &positions)) return false;
    Faces faces;
    if (!ReadFaces(r, vertexCount, &faces)) return false;
    const std::size_t faceCount = faces.Count();

    // Normals: per corner when the normal faces match the faces, else per vertex.
    std::vector<std::array<float, 3>> normals;
    Faces normalFaces;
    bool cornerNormals = false, vertexNormals = false;
    if (const XDataObject* mn = FirstChild(mesh, XTemplate::MeshNormals)) {
      XValueReader nr(*mn);
      std::uint32_t n;
      if (nr.Count(&n, kCountLimit) && n <= nr.MostLeft() / 3) {
        const bool ok = ReadVectors(nr, n, &normals);
        // Limiting the normal faces to n keeps each normal index inside normals. Corner normals
        // also need an identical start table, because corner() uses the same k in both lists. If
        // the normal faces are unreadable or differ, the normals can still serve one per position,
        // provided there are exactly vertexCount of them.
        if (ok && ReadFaces(nr, n, &normalFaces) && normalFaces.Count() == faceCount)
          cornerNormals = normalFaces.start == faces.start;
        if (ok && !cornerNormals && n == vertexCount) vertexNormals = true;
      }
    }
    std::vector<std::array<float, 2>> uv;
    if (const XDataObject* tc = FirstChild(mesh, XTemplate::MeshTextureCoords)) {
      XValueReader tr(*tc);
      std::uint32_t n;
      // A failed read leaves uv at full size with partial data, so it is cleared to count as
      // having no coordinates.
      if (tr.Count(&n, kCountLimit) && !ReadVectors(tr, n, &uv)) uv.clear();
    }
    if (cornerNormals || vertexNormals) hasNormals = true;
    if (!uv.empty()) hasTexCoords = true;

    // Per-face material index, offset by the materials of earlier meshes.
    std::vector<std::uint32_t> faceMaterial(faceCount, 0);
    // Must be taken before this mesh adds its own materials. If earlier meshes left 3 materials,
    // index 1 in this mesh becomes 4 in the merged list.
    const std::uint32_t materialBase = static_cast<std::uint32_t>(materials->size());
    if (const XDataObject* ml = FirstChild(mesh, XTemplate::MeshMaterialList)) {
      XValueReader mr(*ml);
      std::uint32_t materialCount, indexCount;
      if (mr.Count(&materialCount, kCountLimit) && mr.Count(&indexCount, kCountLimit) &&
          indexCount <= mr.MostLeft() && indexCount <= mr.CountLeft()) {
        std::uint32_t last = 0;
        for (std::uint32_t i = 0; i < indexCount; ++i) {
          std::uint32_t m = 0;
          if (!mr.Count(&m, kCountLimit)) break;
          if (i < faceMaterial.size()) faceMaterial[i] = m;
          last = m;
        }
        // A list shorter than the faces repeats its last index: a single index 2 for twelve faces
        // gives all twelve material 2. Indices beyond the face count are read but not stored.
        for (std::size_t i = indexCount; i < faceMaterial.size(); ++i) faceMaterial[i] = last;
        for (const XChild& c : ml->children) {
          if (c.object == nullptr || c.object->type != XTemplate::Material) continue;
          XMaterial xm;
          if (ReadMaterial(*c.object, &xm)) materials->push_back(std::move(xm));
        }
      }
    }
    for (std::uint32_t& m : faceMaterial) m += materialBase;

    // Output vertices, one per distinct (position, normal) pair in order of first use:
    // each position heads a short list of the normals it has been seen with.
    struct Made {
      // One link in a position's list: which normal it was paired with, which output vertex that
      // made, and the next entry in made, or kNone at the end.
      std::uint32_t normal, vertex, next;
    };
    std::vector<std::uint32_t> firstMade(vertexCount, kNone);
    std::vector<Made> made;
    made.reserve(vertexCount);
    // Finds or makes the output vertex for corner k of a face. With corner normals, a cube of 8
    // positions and 6 face normals becomes 24 vertices, as each position meets three normals.
    // Without any normals ni is 0 throughout, so a position makes just one vertex.
    auto corner = [&](std::size_t face, std::uint32_t k, std::uint32_t* out) -> bool {
      const std::uint32_t vi = faces.corners[faces.start[face] + k];
      std::uint32_t ni = vertexNormals ? vi : 0;
      if (cornerNormals) ni = normalFaces.corners[normalFaces.start[face] + k];
      for (std::uint32_t m = firstMade[vi]; m != kNone; m = made[m].next)
        if (made[m].normal == ni) {
          *out = made[m].vertex;
          return true;
        }
      // vertices also holds what earlier meshes added, so the limit applies to the merged mesh.
      // With at most 65535 vertices the highest index is 65534, which the 16-bit casts below keep
      // intact.
      if (vertices.size() >= kMaxMeshVertices) return false;
      Vertex v;
      const Vector3 p{positions[vi][0], positions[vi][1], positions[vi][2]};
      Vec3TransformCoord(&v.p, &p, &world);
      if (cornerNormals || vertexNormals) {
        const Vector3 n{normals[ni][0], normals[ni][1], normals[ni][2]};
        // The matrix may scale, which changes the length of a normal, so the result is normalised
        // again.
        Vec3TransformNormal(&v.n, &n, &world);
        Vec3Normalize(&v.n, &v.n);
      }
      // The coordinate list may be shorter than the positions; vertices past its end keep u = v =
      // 0.
      if (vi < uv.size()) {
        v.u = uv[vi][0];
        v.v = uv[vi][1];
      }
      *out = static_cast<std::uint32_t>(vertices.size());
      vertices.push_back(v);
      // The new entry goes to the head of the position's list, with the old head as its next.
      made.push_back({ni, *out, firstMade[vi]});
      firstMade[vi] = static_cast<std::uint32_t>(made.size() - 1);
      return true;
    };
    // Counts the triangles ahead so the arrays grow once: a polygon of n corners makes n - 2 of
    // them. Faces with fewer than three corners add nothing here or in the loop below.
    std::size_t triangles = 0;
    for (std::size_t f = 0; f < faceCount; ++f)
      if (faces.Size(f) > 2) triangles += faces.Size(f) - 2;
    indices.reserve(indices.size() + triangles * 3);
    attributes.reserve(attributes.size() + triangles);
    for (std::size_t f = 0; f < faceCount; ++f) {
      const std::uint32_t n = faces.Size(f);
      // Fans the polygon around corner 0, so a pentagon gives (0, 1, 2), (0, 2, 3) and (0, 3, 4),
      // all in the polygon's own direction. The test is written k + 1 < n because n - 1 would wrap
      // around for an empty face.
      for (std::uint32_t k = 1; k + 1 < n; ++k) {
        std::uint32_t a, b, c;
        if (!corner(f, 0, &a) || !corner(f, k, &b) || !corner(f, k + 1, &c)) return false;
        indices.push_back(static_cast<std::uint16_t>(a));
        indices.push_back(static_cast<std::uint16_t>(b));
        indices.push_back(static_cast<std::uint16_t>(c));
        attributes.push_back(faceMaterial[f]);
      }
    }
    return true;
  }

  // Walks a frame and its children depth first, passing the combined matrix down. Nesting beyond
  // the depth limit fails the whole load instead of dropping the branch.
  bool AddFrame(const XDataObject& frame, const Matrix& parent, int depth) {
    if (depth > 64) return false;
    Matrix local;
    MatrixIdentity(&local);
    if (const XDataObject* t = FirstChild(frame, XTemplate::FrameTransformMatrix)) {
      float m[16];
      // The floats go through a temporary array, so a matrix that can't be read in full leaves
      // local as identity.
      if (t->GetFloats(m, 16)) std::memcpy(local.m, m, sizeof m);
    }
    Matrix world;
    MatrixMultiply(&world, &local, &parent);
    for (const XChild& c : frame.children) {
      if (c.object == nullptr) continue;
      if (c.object->type == XTemplate::Mesh) {
        if (!AddMesh(*c.object, world)) return false;
      } else if (c.object->type == XTemplate::Frame && !c.isReference) {
        if (!AddFrame(*c.object, world, depth + 1)) return false;
      }
    }
    return true;
  }

  // Packs the vertices into the smallest of four formats: 12 bytes for position, 12 more with
  // normals, 8 more with coordinates. It moves the indices and attributes out, so a Builder can be
  // finished only once.
  os::Result Finish(std::uint32_t options, gfx::Device* device, Mesh** out) {
    // Also reached when meshes were read but none of their faces had three corners.
    if (vertices.empty() || indices.empty()) return kXFileBadData;
    std::uint32_t fvf = gfx::FvfXyz;
    if (hasNormals) fvf |= gfx::FvfNormal;
    if (hasTexCoords) fvf |= gfx::FvfTex1;
    Layout l;
    MakeLayout(fvf, &l);
    std::vector<std::uint8_t> data(vertices.size() * l.stride);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      std::uint8_t* d = data.data() + i * l.stride;
      std::memcpy(d, &vertices[i].p, 12);
      if (hasNormals) std::memcpy(d + l.normal, &vertices[i].n, 12);
      if (hasTexCoords) {
        std::memcpy(d + l.tex[0], &vertices[i].u, 4);
        std::memcpy(d + l.tex[0] + 4, &vertices[i].v, 4);
      }
    }
    return Mesh::Create(options, fvf, device, std::move(data), std::move(indices),
                        std::move(attributes), out);
  }
};

}  // namespace

// Runs when Release drops the last reference. A system-memory mesh, or one whose upload failed
// halfway, still has null pointers here.
Mesh::~Mesh() {
  if (vertexBuffer_ != nullptr) vertexBuffer_->Release();
  if (indexBuffer_ != nullptr) indexBuffer_->Release();
  if (device_ != nullptr) device_->Release();
}

// The count is held in a local because refs_ is gone once the object deletes itself.
std::uint32_t Mesh::Release() {
  const std::uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

// Takes the arrays by value and moves them into the mesh, which starts with one reference owned by
// the caller. All input is validated before anything is allocated, and out stays null unless the
// whole call succeeds.
os::Result Mesh::Create(std::uint32_t options, std::uint32_t fvf, gfx::Device* device,
                        std::vector<std::uint8_t> vertexData, std::vector<std::uint16_t> indices,
                        std::vector<std::uint32_t> faceAttributes, Mesh** out) {
  if (out == nullptr) return os::kInvalidArg;
  *out = nullptr;
  Layout l;
  if (!MakeLayout(fvf, &l)) return os::kInvalidArg;
  if (indices.size() % 3 != 0 || faceAttributes.size() != indices.size() / 3)
    return os::kInvalidArg;
  const std::size_t count = vertexData.size() / l.stride;
  // The product differs from the size when the data ends in a partial vertex.
  if (count * l.stride != vertexData.size() || count > kMaxMeshVertices) return os::kInvalidArg;
  for (std::uint16_t i : indices)
    if (i >= count) return os::kInvalidArg;
  // Any options value other than MeshSystemMem makes a device mesh, so a device is then required.
  if (options != MeshSystemMem && device == nullptr) return os::kInvalidArg;

  Mesh* m = new Mesh;
  m->options_ = options;
  m->fvf_ = fvf;
  m->stride_ = l.stride;
  m->vertexCount_ = static_cast<std::uint32_t>(count);
  m->vertices_ = std::move(vertexData);

  // Faces sorted stably by attribute, so each attribute draws as one range.
  const std::size_t faces = faceAttributes.size();
  if (std::is_sorted(faceAttributes.begin(), faceAttributes.end())) {
    m->indices_ = std::move(indices);
    m->attributes_ = std::move(faceAttributes);
  } else {
    std::vector<std::uint32_t> order(faces);
    std::iota(order.begin(), order.end(), 0u);
    // Sorts face numbers, not faces, so indices and attributes can follow one order. Attributes
    // {2, 0, 2, 1} give order {1, 3, 0, 2} and become {0, 1, 2, 2}; the two faces with attribute 2
    // keep their relative order.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return faceAttributes[a] < faceAttributes[b];
    });
    m->indices_.resize(indices.size());
    m->attributes_.resize(faces);
    for (std::size_t i = 0; i < faces; ++i) {
      std::memcpy(&m->indices_[i * 3], &indices[order[i] * 3], 3 * sizeof(std::uint16_t));
      m->attributes_[i] = faceAttributes[order[i]];
    }
  }
  // Needs the sorted arrays: only then does each attribute form a single range.
  m->BuildRanges();

  if (options != MeshSystemMem) {
    m->device_ = device;
    device->AddRef();
    const os::Result r = m->Upload();
    if (r < 0) {
      // Drops the only reference, so the destructor also gives back the device reference and any
      // buffer Upload had already made.
      m->Release();
      return r;
    }
  }
  *out = m;
  return os::kOk;
}

// Sorted attributes {0, 1, 2, 2} give three ranges, the last with faceStart 2 and faceCount 2.
void Mesh::BuildRanges() {
  ranges_.clear();
  for (std::size_t f = 0; f < attributes_.size(); ++f) {
    if (ranges_.empty() || ranges_.back().attributeId != attributes_[f]) {
      AttributeRange r;
      r.attributeId = attributes_[f];
      r.faceStart = static_cast<std::uint32_t>(f);
      ranges_.push_back(r);
    }
    ranges_.back().faceCount++;
  }
  for (AttributeRange& r : ranges_) {
    // A range has at least one face, so both starting values are replaced. Indices 4, 9 and 6 give
    // vertexStart 4 and vertexCount 6, a span that may include vertices the range doesn't use.
    std::uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (std::uint32_t i = r.faceStart * 3; i < (r.faceStart + r.faceCount) * 3; ++i) {
      lo = std::min<std::uint32_t>(lo, indices_[i]);
      hi = std::max<std::uint32_t>(hi, indices_[i]);
    }
    r.vertexStart = lo;
    r.vertexCount = hi - lo + 1;
  }
}

// Creates the buffers on the first call and reuses them later, so each unlock can call it again.
// Without a device there is nothing to copy and it succeeds.
os::Result Mesh::Upload() {
  if (device_ == nullptr) return os::kOk;
  if (vertexBuffer_ == nullptr) {
    if (device_->CreateVertexBuffer(static_cast<std::uint32_t>(vertices_.size()),
                                    gfx::UsageWriteOnly, fvf_, gfx::Pool::Default,
                                    &vertexBuffer_) < 0) {
      // Leaves the pointer null after a failed call, so the destructor doesn't release it and a
      // later Upload tries to create the buffer again.
      vertexBuffer_ = nullptr;
      return os::kFail;
    }
  }
  if (indexBuffer_ == nullptr) {
    if (device_->CreateIndexBuffer(static_cast<std::uint32_t>(indices_.size() * 2),
                                   gfx::UsageWriteOnly, gfx::Format::Index16,
                                   gfx::Pool::Default, &indexBuffer_) < 0) {
      indexBuffer_ = nullptr;
      return os::kFail;
    }
  }
  void* p = nullptr;
  if (vertexBuffer_->Lock(0, 0, &p, 0) < 0 || p == nullptr) return os::kFail;
  std::memcpy(p, vertices_.data(), vertices_.size());
  vertexBuffer_->Unlock();
  // Reset so that the test below judges this lock and not the pointer left from the vertex buffer.
  p = nullptr;
  if (indexBuffer_->Lock(0, 0, &p, 0) < 0 || p == nullptr) return os::kFail;
  std::memcpy(p, indices_.data(), indices_.size() * 2);
  indexBuffer_->Unlock();
  return os::kOk;
}

os::Result Mesh::CloneMeshFVF(std::uint32_t options, std::uint32_t fvf, gfx::Device* device,
                              Mesh** out) const {
  if (out == nullptr) return os::kInvalidArg;
  *out = nullptr;
  Layout from, to;
  if (!MakeLayout(fvf_, &from) || !MakeLayout(fvf, &to)) return os::kInvalidArg;
  // Zero fill gives elements the old format lacks their value. The index and attribute arrays are
  // copied unchanged further down, and being sorted already they keep their face order in Create.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(vertexCount_) * to.stride, 0);
  for (std::uint32_t i = 0; i < vertexCount_; ++i) {
    const std::uint8_t* s = vertices_.data() + static_cast<std::size_t>(i) * from.stride;
    std::uint8_t* d = data.data() + static_cast<std::size_t>(i) * to.stride;
    // Copies the part both position types share: going from 16 bytes to 12 drops the last float,
    // and going the other way leaves it zero.
    std::memcpy(d, s, std::min(from.positionSize, to.positionSize));
    CopyElement(d, to.normal, s, from.normal, 12);
    CopyElement(d, to.psize, s, from.psize, 4);
    CopyElement(d, to.diffuse, s, from.diffuse, 4);
    CopyElement(d, to.specular, s, from.specular, 4);
    for (std::uint32_t t = 0; t < to.texCount && t < from.texCount; ++t)
      CopyElement(d, to.tex[t], s, from.tex[t], std::min(to.texSize[t], from.texSize[t]));
  }
  Mesh* m = nullptr;
  const os::Result r = Create(options, fvf, device, std::move(data), indices_, attributes_, &m);
  if (r < 0) return r;
  *out = m;
  return os::kOk;
}

// Draws the one range with this attribute and returns. An attribute no face uses is a success that
// draws nothing, so callers can loop over all materials; a mesh without device buffers is an
// invalid call.
os::Result Mesh::DrawSubset(std::uint32_t attributeId) {
  if (device_ == nullptr || vertexBuffer_ == nullptr || indexBuffer_ == nullptr)
    return gfx::kInvalidCall;
  for (const AttributeRange& r : ranges_) {
    if (r.attributeId != attributeId) continue;
    device_->SetVertexShader(fvf_);
    device_->SetStreamSource(0, vertexBuffer_, stride_);
    device_->SetIndices(indexBuffer_, 0);
    return device_->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, vertexCount_,
                                         r.faceStart * 3, r.faceCount);
  }
  return os::kOk;
}

// Hands out the system-memory array itself and ignores the flags. Writes reach a device mesh only
// when an unlock uploads them.
os::Result Mesh::LockVertexBuffer(std::uint32_t, void** data) {
  if (data == nullptr) return os::kInvalidArg;
  *data = vertices_.data();
  return os::kOk;
}
// Upload copies both arrays, so either unlock also carries over changes made to the other one.
os::Result Mesh::UnlockVertexBuffer() { return Upload(); }
os::Result Mesh::LockIndexBuffer(std::uint32_t, void** data) {
  if (data == nullptr) return os::kInvalidArg;
  *data = indices_.data();
  return os::kOk;
}
os::Result Mesh::UnlockIndexBuffer() { return Upload(); }

os::Result LoadMeshFromDocument(const XFileDocument& document, std::uint32_t options,
                                gfx::Device* device, std::vector<XMaterial>* materials,
                                Mesh** out) {
  if (out == nullptr) return os::kInvalidArg;
  *out = nullptr;
  std::vector<XMaterial> scratch;
  Builder b;
  // Builder uses the list without a null test, because it counts materials to offset the face
  // indices; a caller who wants none gets a local list.
  b.materials = materials != nullptr ? materials : &scratch;
  b.materials->clear();
  Matrix identity;
  MatrixIdentity(&identity);
  for (const XDataObject* o : document.TopLevel()) {
    bool ok = true;
    // Top-level objects of other types leave ok true and are passed over.
    if (o->type == XTemplate::Mesh) ok = b.AddMesh(*o, identity);
    if (o->type == XTemplate::Frame) ok = b.AddFrame(*o, identity, 0);
    if (!ok) {
      b.materials->clear();
      return kXFileBadData;
    }
  }
  const os::Result r = b.Finish(options, device, out);
  if (r < 0) b.materials->clear();
  return r;
}

os::Result LoadMeshFromX(const char* file, std::uint32_t options, gfx::Device* device,
                         std::vector<XMaterial>* materials, Mesh** out) {
  if (out == nullptr) return os::kInvalidArg;
  *out = nullptr;
  // Cleared before opening, so a file that can't be opened also leaves an empty list.
  if (materials != nullptr) materials->clear();
  std::unique_ptr<XFileDocument> doc;
  const os::Result r = XFileDocument::Open(file, &doc);
  if (r < 0) return r;
  return LoadMeshFromDocument(*doc, options, device, materials, out);
}

// Starts from the identity matrix, so the transforms of any frames around the mesh are not
// applied.
os::Result LoadMeshFromXof(const XDataObject* mesh, std::uint32_t options, gfx::Device* device,
                           std::vector<XMaterial>* materials, Mesh** out) {
  if (out == nullptr) return os::kInvalidArg;
  *out = nullptr;
  if (mesh == nullptr || mesh->type != XTemplate::Mesh) return os::kInvalidArg;
  std::vector<XMaterial> scratch;
  Builder b;
  b.materials = materials != nullptr ? materials : &scratch;
  b.materials->clear();
  Matrix identity;
  MatrixIdentity(&identity);
  if (!b.AddMesh(*mesh, identity)) {
    b.materials->clear();
    return kXFileBadData;
  }
  const os::Result r = b.Finish(options, device, out);
  if (r < 0) b.materials->clear();
  return r;
}

// Replaces the normals in place, so the format must already include them. Sums are kept per
// vertex, not per position: vertices split at one position are smoothed separately, and the edge
// between them stays hard.
os::Result ComputeNormals(Mesh* mesh) {
  if (mesh == nullptr) return os::kInvalidArg;
  Layout l;
  if (!MakeLayout(mesh->GetFVF(), &l) || l.normal < 0) return gfx::kInvalidCall;
  void* vp = nullptr;
  void* ip = nullptr;
  mesh->LockVertexBuffer(0, &vp);
  mesh->LockIndexBuffer(0, &ip);
  auto* v = static_cast<std::uint8_t*>(vp);
  auto* idx = static_cast<std::uint16_t*>(ip);
  const std::uint32_t n = mesh->GetNumVertices();
  std::vector<Vector3> sum(n);
  for (std::uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
    Vector3 p[3];
    for (int k = 0; k < 3; ++k) std::memcpy(&p[k], v + idx[f * 3 + k] * l.stride, 12);
    Vector3 e1, e2, c;
    // For corners (0,0,0), (1,0,0) and (0,1,0) the edges are (1,0,0) and (0,1,0) and their cross
    // product is (0,0,1). Swapping the edges would turn every normal around.
    Vec3Subtract(&e1, &p[1], &p[0]);
    Vec3Subtract(&e2, &p[2], &p[0]);
    Vec3Cross(&c, &e1, &e2);  // length is twice the area: area-weighted
    for (int k = 0; k < 3; ++k) Vec3Add(&sum[idx[f * 3 + k]], &sum[idx[f * 3 + k]], &c);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    Vec3Normalize(&sum[i], &sum[i]);
    std::memcpy(v + i * l.stride + l.normal, &sum[i], 12);
  }
  mesh->UnlockIndexBuffer();
  return mesh->UnlockVertexBuffer();
}

}  // namespace gfxx
