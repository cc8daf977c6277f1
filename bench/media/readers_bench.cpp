// The text .x reader, the .x document loader, the TGA decoding and the JPEG read against
// assimp's .x importer and stb_image, on the same generated data, in memory and from
// files. After the runs, each pair is printed as a ratio of our time to theirs (with the
// font's mipmap chain of texture_bench.cpp against its yardstick).
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../common/ratio_reporter.h"
#include "media/mesh_object.h"
#include "media/picture_loaders.h"
#include "media/text_mesh_reader.h"
#include "platform/gfxx/gfxx.h"
#include "platform/jpeg/jpeg.h"

namespace {

// A rippled grid of side x side vertices in the plain dialect, as the writer lays it out.
std::string MakeMeshText(int side) {
  // The text is built in one string, with the Mesh block left open until the end because
  // materials, normals and texture coordinates nest inside it. A side of 54 gives 2,916 vertices
  // and 2 * 53 * 53 = 5,618 faces.
  std::string s = "xof 0302txt 0032\nHeader {\n 1;\n 0;\n 1;\n}\nMesh {\n";
  char line[128];
  const int n = side * side;
  const int faces = (side - 1) * (side - 1) * 2;
  s += " " + std::to_string(n) + ";\n";
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i % side), z = static_cast<float>(i / side);
    // List entries end in a comma except the last, which closes the list with a second semicolon.
    // The later lists follow the same rule.
    std::snprintf(line, sizeof line, i + 1 < n ? "%f;%f;%f;,\n" : "%f;%f;%f;;\n \n", x,
                  std::sin(x * 0.1f) * std::cos(z * 0.1f), z);
    s += line;
  }
  // Kept apart because the same list is written twice: as the mesh's faces and as the faces of the
  // normals.
  std::string faceText;
  int written = 0;
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      // Corners of one cell: a and b on row y, c and d below them on the next. With side 54 the
      // first cell is 0, 1, 54, 55 and gives the triangles 0,54,1 and 1,54,55.
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      const int tri[2][3] = {{a, c, b}, {b, c, d}};
      for (const auto& t : tri) {
        // Counted before formatting, so it equals faces only at the last triangle, which then gets
        // the closing form.
        ++written;
        std::snprintf(line, sizeof line, written < faces ? "3;%d,%d,%d;,\n" : "3;%d,%d,%d;;\n", t[0], t[1], t[2]);
        faceText += line;
      }
    }
  s += " " + std::to_string(faces) + ";\n" + faceText;
  // One material for the whole mesh: each face gets index 0, and the loop stops one short so that
  // the last index can carry the list's end.
  s += "MeshMaterialList {\n 1;\n " + std::to_string(faces) + ";\n";
  for (int i = 0; i + 1 < faces; ++i) s += " 0,\n";
  s += " 0;;\nMaterial {\n 1.000000;1.000000;1.000000;1.000000;;\n6.000000;\n"
       " 0.500000;0.500000;0.500000;;\n 0.023529;0.023529;0.023529;;\n }\n}\n \n";
  // One straight-up normal for each vertex, not derived from the ripple. Normals and positions are
  // equal in number and order, which is why faceText fits both.
  s += "MeshNormals {\n " + std::to_string(n) + ";\n";
  for (int i = 0; i < n; ++i) s += i + 1 < n ? "0.000000;1.000000;0.000000;,\n" : "0.000000;1.000000;0.000000;;\n \n";
  s += " " + std::to_string(faces) + ";\n" + faceText + "}\n";
  s += "MeshTextureCoords {\n " + std::to_string(n) + ";\n";
  for (int i = 0; i < n; ++i) {
    // Column and row divided by side, so the coordinates start at 0 and stay below 1; for side 54
    // the largest is 53/54.
    std::snprintf(line, sizeof line, i + 1 < n ? "%f;%f;,\n" : "%f;%f;;\n",
                  static_cast<float>(i % side) / side, static_cast<float>(i / side) / side);
    s += line;
  }
  s += "}\n}\n";
  return s;
}

// Argument 0, 1, 2: about 0.5, 5 and 11 MB of text (2,916 / 28,900 / 62,500 vertices).
const std::string& MeshText(std::int64_t size) {
  // All three texts are built on the first call and kept, outside the timed loops of the callers.
  // The argument is used as an index without a check, so it has to be 0, 1 or 2.
  static const std::string texts[3] = {MakeMeshText(54), MakeMeshText(170), MakeMeshText(250)};
  return texts[size];
}

// The arguments become the name endings /0, /1 and /2, which the pairs in main spell out.
void MeshSizes(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

constexpr std::uint32_t kSide = 2048;

// Opaque blocks of 16 x 16 pixels: red steps by 40 across, green by 30 down, both wrapping at 256,
// and blue takes two bits of x ^ y. Pixel (112, 16) has red 280 & 255 = 24, green 30 and blue 96 &
// 0xC0 = 64. Neighbouring blocks in a row differ in red, so each run of equal pixels is exactly 16
// long.
std::vector<std::uint32_t> Picture() {
  std::vector<std::uint32_t> p(kSide * kSide);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x)
      p[y * kSide + x] = 0xFF000000u | ((x / 16 * 40) & 0xFF) << 16 | ((y / 16 * 30) & 0xFF) << 8 | ((x ^ y) & 0xC0);
  return p;
}

std::vector<std::uint8_t> MakeTga(bool rle) {
  const auto p = Picture();
  // The 18-byte TGA header: type 2 is plain true colour and 10 run-length coded, sizes are
  // little-endian, pixels have 32 bits, and 0x28 means rows from the top with 8 alpha bits.
  std::vector<std::uint8_t> v(18, 0);
  v[2] = rle ? 10 : 2;
  v[12] = kSide & 0xFF;
  v[13] = kSide >> 8;
  v[14] = kSide & 0xFF;
  v[15] = kSide >> 8;
  v[16] = 32;
  v[17] = 0x28;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    const std::uint32_t* row = &p[y * kSide];
    std::uint32_t x = 0;
    while (x < kSide) {
      if (!rle) {
        // Copies the word as it lies in memory; on a little-endian machine that is blue, green,
        // red, alpha, the order TGA stores.
        const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(&row[x++]);
        v.insert(v.end(), b, b + 4);
        continue;
      }
      // A run stops at the row's end and at 128 pixels, the most a packet's 7-bit count can hold.
      // With this picture a run of 16 gives the count byte 0x8F and one pixel, so a row takes 128
      // * 5 = 640 bytes instead of 8,192.
      std::uint32_t run = 1;
      while (x + run < kSide && run < 128 && row[x + run] == row[x]) ++run;
      if (run > 1) {
        v.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
      } else {
        // A lone pixel goes out as a raw packet of one, whose count byte is 0.
        v.push_back(0);
      }
      const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(&row[x]);
      v.insert(v.end(), b, b + 4);
      x += run;
    }
  }
  return v;
}

std::vector<std::uint8_t> MakeJpeg() {
  const auto p = Picture();
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = c.image_height = kSide;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; the quality follows because the
  // defaults would overwrite it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(kSide * 3);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the source
  // row. Alpha is dropped on the way to three bytes a pixel.
  while (c.next_scanline < kSide) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const std::uint32_t q = p[c.next_scanline * kSide + x];
      row[x * 3] = (q >> 16) & 0xFF;
      row[x * 3 + 1] = (q >> 8) & 0xFF;
      row[x * 3 + 2] = q & 0xFF;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // out and size are final only after jpeg_finish_compress. The memory destination allocated the
  // buffer with malloc and jpeg_destroy_compress leaves it alone, so it is copied and freed here.
  std::vector<std::uint8_t> v(out, out + size);
  std::free(out);
  return v;
}

const std::vector<std::uint8_t>& Tga(bool rle) {
  // Both variants are encoded on the first call, whichever is asked for, and live until exit, so
  // callers may hold the reference.
  static const std::vector<std::uint8_t> raw = MakeTga(false), packed = MakeTga(true);
  return rle ? packed : raw;
}
const std::vector<std::uint8_t>& Jpeg() {
  static const std::vector<std::uint8_t> v = MakeJpeg();
  return v;
}

void TextReader(benchmark::State& state) {
  const std::string& text = MeshText(state.range(0));
  for (auto _ : state) {
    // A new object for each parse, so no pass starts from an already filled mesh; its construction
    // and destruction count in the time.
    MeshObject mesh(EmptyMeshName);
    benchmark::DoNotOptimize(ParseTextMeshText(&mesh, text.c_str(), text.size(), "bench.x"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void DocumentLoader(benchmark::State& state) {
  const std::string& text = MeshText(state.range(0));
  for (auto _ : state) {
    // Both steps are timed, the parse into a document and the mesh built from it, as is freeing
    // them, to compare with the importer's whole read.
    std::unique_ptr<gfxx::XFileDocument> doc;
    gfxx::XFileDocument::Parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), &doc);
    gfxx::Mesh* mesh = nullptr;
    gfxx::LoadMeshFromDocument(*doc, gfxx::MeshSystemMem, nullptr, nullptr, &mesh);
    benchmark::DoNotOptimize(mesh);
    if (mesh != nullptr) mesh->Release();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void AssimpX(benchmark::State& state) {
  const std::string& text = MeshText(state.range(0));
  for (auto _ : state) {
    Assimp::Importer importer;
    // Memory has no file name, so the hint "x" tells assimp the format. Flags of 0 ask for no
    // post-processing, and the importer owns the scene and frees it within the iteration.
    const aiScene* scene = importer.ReadFileFromMemory(text.data(), text.size(), 0, "x");
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError("assimp did not read the mesh");
      break;
    }
    benchmark::DoNotOptimize(scene->mMeshes[0]->mNumVertices);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void OwnTga(benchmark::State& state) {
  const auto& file = Tga(state.range(0) != 0);
  // Allocated once outside the loop, while stb_image allocates its result on every call.
  std::vector<std::uint8_t> texels(kSide * kSide * 4);
  for (auto _ : state)
    benchmark::DoNotOptimize(DecodeTgaPixels(file.data(), file.size(), texels.data(), kSide * 4, kSide,
                                             kSide, gfx::Format::A8R8G8B8));
  // Counts decoded bytes, not file bytes, so the plain and the run-length coded file give
  // comparable rates.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texels.size()));
}

void StbTga(benchmark::State& state) {
  const auto& file = Tga(state.range(0) != 0);
  for (auto _ : state) {
    int w, h, n;
    // Four channels are requested to match the output size of OwnTga. Allocating and freeing the
    // result are part of the time.
    stbi_uc* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSide * kSide * 4));
}

void OwnJpeg(benchmark::State& state) {
  const auto& file = Jpeg();
  std::vector<std::uint8_t> bgr(kSide * kSide * 3);
  for (auto _ : state) {
    // The parameters are read anew in each pass because the image read takes them, so the header's
    // cost is included.
    jpeg::Params params;
    jpeg::ReadParamsFromMemory(file.data(), file.size(), &params);
    benchmark::DoNotOptimize(jpeg::ReadImageBgrFromMemory(file.data(), file.size(), params, bgr.data(), bgr.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bgr.size()));
}

void StbJpeg(benchmark::State& state) {
  const auto& file = Jpeg();
  for (auto _ : state) {
    int w, h, n;
    stbi_uc* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 3);
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSide * kSide * 3));
}

// The same data read from files, as the game reads them.
const char* WrittenFile(const char* name, const void* data, std::size_t size) {
  // Keyed by name alone: the first call writes the data, later calls with that name get the same
  // path whatever they pass. Map nodes do not move and none is erased, so the returned pointer
  // stays valid.
  static std::map<std::string, std::string> written;
  auto it = written.find(name);
  if (it != written.end()) return it->second.c_str();
  const std::string path =
      (std::filesystem::temp_directory_path() / (std::string("quarvend_bench_") + name)).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return written.emplace(name, path).first->second.c_str();
}

const char* MeshFile(std::int64_t size) {
  // The three file benchmarks of a size share one file, mesh0.x for size 0, written before their
  // loops start.
  const std::string name = "mesh" + std::to_string(size) + ".x";
  return WrittenFile(name.c_str(), MeshText(size).data(), MeshText(size).size());
}

void TextReaderFile(benchmark::State& state) {
  const char* file = MeshFile(state.range(0));
  for (auto _ : state) {
    MeshObject mesh(EmptyMeshName);
    benchmark::DoNotOptimize(mesh.ParseTextMeshFile(file));
  }
}

// The platform loader from a file: read, parse, build the mesh.
void XLoaderFile(benchmark::State& state) {
  const char* file = MeshFile(state.range(0));
  for (auto _ : state) {
    gfxx::Mesh* mesh = nullptr;
    // A negative result is a failure; the benchmark is then marked as skipped and has to leave its
    // loop.
    if (gfxx::LoadMeshFromX(file, gfxx::MeshSystemMem, nullptr, nullptr, &mesh) < 0) {
      state.SkipWithError("the platform loader did not read the mesh");
      break;
    }
    benchmark::DoNotOptimize(mesh->GetNumVertices());
    mesh->Release();
  }
}

// A 50 MB file whose mesh states more positions than 16-bit indices reach: the time to
// the refusal.
void XLoaderRefusesOversized(benchmark::State& state) {
  // 535 * 535 vertices against the 65,536 that 16-bit indices can address; the largest regular
  // mesh, with 62,500, still fits. Static, because the library may call the function several times
  // while it settles the iteration count.
  static const std::string text = MakeMeshText(535);  // 286,225 vertices
  const char* file = WrittenFile("oversized.x", text.data(), text.size());
  for (auto _ : state) {
    gfxx::Mesh* mesh = nullptr;
    // Here success is the error: a mesh that does load is released before the loop ends.
    if (gfxx::LoadMeshFromX(file, gfxx::MeshSystemMem, nullptr, nullptr, &mesh) >= 0) {
      state.SkipWithError("the oversized mesh loaded");
      mesh->Release();
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void AssimpXFile(benchmark::State& state) {
  const char* file = MeshFile(state.range(0));
  for (auto _ : state) {
    Assimp::Importer importer;
    // The path's extension names the format, so no hint is needed, unlike the read from memory.
    const aiScene* scene = importer.ReadFile(file, 0);
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError("assimp did not read the mesh");
      break;
    }
    benchmark::DoNotOptimize(scene->mMeshes[0]->mNumVertices);
  }
}

void OwnJpegFile(benchmark::State& state) {
  // Shares picture.jpg with StbJpegFile, so both decode the same bytes.
  const char* file = WrittenFile("picture.jpg", Jpeg().data(), Jpeg().size());
  std::vector<std::uint8_t> bgr(kSide * kSide * 3);
  for (auto _ : state) {
    jpeg::Params params;
    jpeg::ReadParams(file, &params);
    benchmark::DoNotOptimize(jpeg::ReadImageBgr(file, params, bgr.data(), bgr.size()));
  }
}

void StbJpegFile(benchmark::State& state) {
  const char* file = WrittenFile("picture.jpg", Jpeg().data(), Jpeg().size());
  for (auto _ : state) {
    int w, h, n;
    stbi_uc* p = stbi_load(file, &w, &h, &n, 3);
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
}

// These function names, with their arguments, are the strings the pairs in main look up; rename
// both together.
BENCHMARK(TextReader)->Apply(MeshSizes);
BENCHMARK(TextReaderFile)->Apply(MeshSizes);
BENCHMARK(XLoaderFile)->Apply(MeshSizes);
BENCHMARK(AssimpXFile)->Apply(MeshSizes);
BENCHMARK(XLoaderRefusesOversized)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnJpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK(StbJpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK(DocumentLoader)->Apply(MeshSizes);
BENCHMARK(AssimpX)->Apply(MeshSizes);
// Argument 0 is the plain file, 1 the run-length coded one.
BENCHMARK(OwnTga)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StbTga)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(StbJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv and has to come before the run.
  benchmark::Initialize(&argc, argv);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* size : {"/0", "/1", "/2"})
    for (const char* ours : {"TextReader", "DocumentLoader"})
      pairs.emplace_back(std::string(ours) + size, std::string("AssimpX") + size);
  for (const char* size : {"/0", "/1", "/2"})
    for (const char* ours : {"TextReaderFile", "XLoaderFile"})
      pairs.emplace_back(std::string(ours) + size, std::string("AssimpXFile") + size);
  for (const char* ours : {"OwnJpegFile", "OwnTga/0", "OwnTga/1", "OwnJpeg"}) {
    std::string theirs = ours;
    // Swaps the three letters "Own" for "Stb" and keeps the rest, so "OwnTga/1" is paired with
    // "StbTga/1". Entries in this list have to start with "Own".
    theirs.replace(0, 3, "Stb");
    pairs.emplace_back(ours, theirs);
  }
  pairs.emplace_back("FontMipChain", "FontMipChainPlain");
  // A pair prints a line only if both names have a result above zero, so a run narrowed by a
  // filter just shows fewer ratios.
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
