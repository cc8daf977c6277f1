// The .x document: a text-format .x file parsed into a tree of data objects, shared by the
// mesh loader and the program's frame tree. Templates declared in the file are read and
// passed over; the standard templates are known by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/types.h"

namespace gfxx {

enum class XTemplate : std::uint32_t {
  Unknown = 0,
  Header,
  Frame,
  FrameTransformMatrix,
  Mesh,
  MeshMaterialList,
  Material,
  TextureFilename,
  MeshNormals,
  MeshTextureCoords,
  MeshVertexColors,
  MeshFaceWraps,
  AnimationSet,
  Animation,
  AnimationKey,
};

// One value of an object's data: a number or a quoted string (without its quotes, pointing
// into the document's own copy of the file), in file order.
struct XValue {
  bool isString = false;
  double number = 0;
  std::string_view text;
};

struct XDataObject;

// A child: either an object of its own or a reference { name } to another object.
struct XChild {
  bool isReference = false;
  const XDataObject* object = nullptr;  // for a reference: the named object, or null
  std::string referenceName;
};

struct XDataObject {
  XTemplate type = XTemplate::Unknown;
  std::string templateName;
  std::string name;  // empty when the object has none
  std::vector<XValue> values;
  std::vector<XChild> children;  // file order

  // The first n values as floats; false when there are fewer or a string is among them.
  bool GetFloats(float* out, std::size_t n) const;
};

constexpr os::Result kXFileBadData = static_cast<os::Result>(0x88760B59u);
constexpr os::Result kXFileNotFound = static_cast<os::Result>(0x88760B5Cu);
constexpr os::Result kXFileBadFormat = static_cast<os::Result>(0x88760B5Du);

class XFileDocument {
 public:
  // Reads and parses a whole file (program name, backslashes allowed). kXFileNotFound
  // when it cannot be read; kXFileBadFormat for a binary or compressed file or a header
  // that is not "xof "; kXFileBadData for text that does not parse.
  static os::Result Open(const char* file, std::unique_ptr<XFileDocument>* out);
  static os::Result Parse(const std::uint8_t* data, std::size_t size,
                          std::unique_ptr<XFileDocument>* out);

  // Top-level data objects in file order (templates and the header object included).
  const std::vector<const XDataObject*>& TopLevel() const { return topLevel_; }
  // The first object anywhere in the file with that exact name, or null.
  const XDataObject* FindByName(std::string_view name) const;

 private:
  friend class XParser;
  std::string source_;
  std::vector<std::unique_ptr<XDataObject>> objects_;  // every object, parents first
  std::vector<const XDataObject*> topLevel_;
};

XTemplate TemplateFromName(std::string_view name);

}  // namespace gfxx
