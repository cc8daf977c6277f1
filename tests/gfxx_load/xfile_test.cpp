/*
 * Feeds small text .x documents to the XFileDocument parser and checks the object tree, values,
 * result codes and debug messages that come out. Most cases parse a string in memory through
 * ParseText; the malformed-number and missing-file cases go through XFileDocument::Open, since
 * they need a file name. Values are read in order through an XValueReader, each successful read
 * moving it on, so the checks on one reader depend on their sequence. Object pointers taken from a
 * document are used while that document is still held.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gfxx/xfile.h"
#include "platform/os/os.h"

namespace {

using gfxx::XDataObject;
using gfxx::XFileDocument;
using gfxx::XTemplate;

// The result code is optional. A caller that leaves it out tells failure from the empty pointer.
std::unique_ptr<XFileDocument> ParseText(const std::string& text, os::Result* result = nullptr) {
  std::unique_ptr<XFileDocument> doc;
  const os::Result r =
      XFileDocument::Parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), &doc);
  if (result != nullptr) *result = r;
  return doc;
}

// The tests below rely on the order, names and value counts here. Separators vary on purpose (`;`,
// `,`, `;,`, `;;`) and must not add values. Red stands before the mesh that refers to it.
const char kDocument[] =
    "xof 0303txt 0032\n"
    "// a comment\n"
    "# another comment\n"
    "template Vector {\n <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n FLOAT x;\n FLOAT y;\n FLOAT z;\n}\n"
    "Header { 1; 0; 1; }\n"
    "Material Red { 1.0;0.0;0.0;1.0;; 5.0; 0;0;0;; 0;0;0;; TextureFilename { \"tex\\\\r.tga\"; } }\n"
    "Frame Outer {\n"
    "  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,-6,7.5e1,1;; }\n"
    "  Frame Inner <01234567-89AB-CDEF-0123-456789ABCDEF> { }\n"
    "  Mesh Tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
    "    MeshMaterialList { 1; 1; 0;; { Red } }\n"
    "  }\n"
    "}\n";

TEST(XFile, ParsesObjectsNamesValuesAndReferences) {
  os::Result r;
  auto doc = ParseText(kDocument, &r);
  ASSERT_EQ(r, os::kOk);
  ASSERT_TRUE(doc);
  // The template declaration is passed over.
  ASSERT_EQ(doc->TopLevel().size(), 3u);
  EXPECT_EQ(doc->TopLevel()[0]->type, XTemplate::Header);
  const XDataObject* red = doc->TopLevel()[1];
  EXPECT_EQ(red->type, XTemplate::Material);
  EXPECT_EQ(red->name, "Red");
  // 4 + 1 + 3 + 3 numbers. The string inside the nested TextureFilename belongs to that child and
  // is not counted here.
  EXPECT_EQ(gfxx::XValueReader(*red).CountLeft(), 11u);
  ASSERT_EQ(red->children.size(), 1u);
  gfxx::XValueReader texture(*red->children[0].object);
  EXPECT_EQ(texture.CountLeft(), 1u);
  double number;
  EXPECT_FALSE(texture.Number(&number));  // a string is not read as a number
  std::string_view name;
  ASSERT_TRUE(texture.String(&name));
  // Both backslashes of the document text are kept: the parser does not fold an escaped pair into
  // one.
  EXPECT_EQ(name, "tex\\\\r.tga");
  EXPECT_TRUE(texture.AtEnd());

  const XDataObject* outer = doc->TopLevel()[2];
  EXPECT_EQ(outer->type, XTemplate::Frame);
  ASSERT_EQ(outer->children.size(), 3u);
  float m[16];
  ASSERT_TRUE(outer->children[0].object->GetFloats(m, 16));
  // Elements 12 to 14 are the first three of the fourth row: 5, -6 and 7.5e1, which also covers a
  // sign and an exponent.
  EXPECT_FLOAT_EQ(m[12], 5.0f);
  EXPECT_FLOAT_EQ(m[13], -6.0f);
  EXPECT_FLOAT_EQ(m[14], 75.0f);
  EXPECT_EQ(outer->children[1].object->name, "Inner");
  const XDataObject* mesh = outer->children[2].object;
  EXPECT_EQ(mesh->type, XTemplate::Mesh);
  // Vertex count, three vertices of three coordinates, face count, then one face as its own count
  // and three indices: 15.
  EXPECT_EQ(gfxx::XValueReader(*mesh).CountLeft(), 1u + 9u + 1u + 4u);
  const XDataObject* list = mesh->children[0].object;
  ASSERT_EQ(list->children.size(), 1u);
  EXPECT_TRUE(list->children[0].isReference);
  EXPECT_EQ(list->children[0].referenceName, "Red");
  // The reference leads to the very object parsed at the top level, not to a copy.
  EXPECT_EQ(list->children[0].object, red);
  // Tri sits inside Outer, so the lookup has to reach below the top level.
  EXPECT_EQ(doc->FindByName("Tri"), mesh);
  EXPECT_EQ(doc->FindByName("Nothing"), nullptr);
}

// Comments among an object's values, wherever they fall (after a count, between elements,
// inside an element, inside a face), are passed over like the white space they stand in.
TEST(XFile, CommentsAmongTheValuesAreSkippedWhereverTheyFall) {
  const std::string plain = "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
  const std::string commented =
      "xof 0303txt 0032\nMesh M { 3; // the count\n 0;0;0;, # the first\n 1;0;\n"
      "// inside an element\n0;, 0;1;0;; 1; 3;0, # inside a face\n1,2;;\n# before the end\n}\n";
  // The early returns stand in for ASSERT_*, which gtest allows only in functions returning void.
  auto values = [](const std::string& text) {
    std::vector<double> out;
    auto doc = ParseText(text);
    EXPECT_TRUE(doc);
    if (!doc) return out;
    const XDataObject* mesh = doc->FindByName("M");
    EXPECT_NE(mesh, nullptr);
    if (mesh == nullptr) return out;
    gfxx::XValueReader r(*mesh);
    double v;
    while (r.Number(&v)) out.push_back(v);
    // Number also stops at something that is not a number, so this shows that the loop ran out of
    // values.
    EXPECT_TRUE(r.AtEnd());
    return out;
  };
  const std::vector<double> want = values(plain);
  // Without this, two empty lists would compare equal below and pass.
  EXPECT_EQ(want.size(), 15u);
  EXPECT_EQ(values(commented), want);
}

TEST(XFile, RefusesOtherFormatsAndBrokenText) {
  // The braces balance, so the depth of 200 is the reason for refusal and not an unclosed object.
  const std::string deep = [] {
    std::string s = "xof 0302txt 0032\n";
    for (int i = 0; i < 200; ++i) s += "Frame {";
    for (int i = 0; i < 200; ++i) s += "}";
    return s;
  }();
  // Input refused for its header gives kXFileBadFormat; a good text header followed by broken
  // content gives kXFileBadData.
  const struct {
    const char* label;
    std::string text;
    os::Result expected;
  } cases[] = {
      {"binary", "xof 0302bin 0064\x01\x02\x03\x04", gfxx::kXFileBadFormat},
      {"compressed", "xof 0303tzip0032\x01\x02", gfxx::kXFileBadFormat},
      {"not an .x file", "hello world, this is no mesh", gfxx::kXFileBadFormat},
      {"too short", "xof 0302txt", gfxx::kXFileBadFormat},
      {"open brace", "xof 0302txt 0032 Mesh { 3; 0;0;0;", gfxx::kXFileBadData},
      {"open string", "xof 0302txt 0032 TextureFilename { \"abc ", gfxx::kXFileBadData},
      {"open template", "xof 0302txt 0032 template A { <1234> ", gfxx::kXFileBadData},
      {"stray brace", "xof 0302txt 0032 }", gfxx::kXFileBadData},
      {"bad reference", "xof 0302txt 0032 Frame { { A B C } }", gfxx::kXFileBadData},
      {"nesting too deep", deep, gfxx::kXFileBadData},
  };
  for (const auto& c : cases) {
    os::Result r;
    auto doc = ParseText(c.text, &r);
    EXPECT_EQ(r, c.expected) << c.label;
    EXPECT_FALSE(doc) << c.label;
  }
}

// Old exporters print a NaN as 1.#QNAN0 or -1.#IND00: each is one value, read as 0, and the
// values after it on the line and in the list keep their places.
TEST(XFile, AMalformedNumberCostsOnlyItsOwnValue) {
  const std::string text =
      "xof 0302txt 0032\n"
      "MeshNormals {\n"
      " 3;\n"
      " 1.#QNAN0;0.500000;-1.000000;,\n"
      " 0.250000;-1.#IND00;-1.000000;,\n"
      " 0.000000;0.000000;-1.5x;;\n"
      " 1; 3;0,1,2;;\n"
      "}\n";
  std::filesystem::create_directories("xdata");
  std::ofstream("xdata/nan.x", std::ios::binary) << text;
  std::string debug;
  // Static, so the lambda below can reach it without a capture. It is set anew on each run because
  // `debug` is a new local each time.
  static std::string* sink = nullptr;
  sink = &debug;
  os::SetDebugSink([](const char* t) { *sink += t; });
  std::unique_ptr<XFileDocument> doc;
  const os::Result r = XFileDocument::Open("xdata\\nan.x", &doc);
  // Taken off before the first ASSERT, which could return early and leave the sink writing to a
  // dead string.
  os::SetDebugSink(nullptr);
  ASSERT_EQ(r, os::kOk);
  const XDataObject* normals = doc->TopLevel()[0];
  gfxx::XValueReader values(*normals);
  EXPECT_EQ(values.CountLeft(), 1u + 9u + 1u + 4u);
  std::uint32_t count = 0;
  ASSERT_TRUE(values.Count(&count, 100));
  EXPECT_EQ(count, 3u);
  // The first, fifth and ninth values are the malformed ones. -1.5x gives 0, not the -1.5 it
  // begins with.
  const float expected[9] = {0, 0.5f, -1, 0.25f, 0, -1, 0, 0, 0};
  for (float e : expected) {
    // -7 is not among the expected values, so a read that succeeds without storing anything shows
    // up.
    float v = -7;
    ASSERT_TRUE(values.Float(&v));
    EXPECT_FLOAT_EQ(v, e);
  }
  ASSERT_TRUE(values.Count(&count, 100));
  EXPECT_EQ(count, 1u);
  // The face's own count and its three indices remain, so the bad numbers shifted nothing.
  EXPECT_EQ(values.CountLeft(), 4u);
  EXPECT_NE(debug.find("xdata\\nan.x line 4: \"1.#QNAN0\""), std::string::npos) << debug;
  EXPECT_NE(debug.find("line 5: \"-1.#IND00\""), std::string::npos) << debug;
  EXPECT_NE(debug.find("line 6: \"-1.5x\""), std::string::npos) << debug;
}

TEST(XFile, MissingFileIsNotFound) {
  std::unique_ptr<XFileDocument> doc;
  EXPECT_EQ(XFileDocument::Open("xdata\\no_such_file.x", &doc), gfxx::kXFileNotFound);
  EXPECT_FALSE(doc);
}

}  // namespace
