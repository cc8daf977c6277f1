// The .x document: a text-format .x file parsed into a tree of data objects, shared by the
// mesh loader and the program's frame tree. Templates declared in the file are read and
// passed over; the standard templates are known by name. The parse checks every token but
// converts no value: readers convert what they use, into storage sized from the counts.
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
  // The object's own data as it stands in the file: the runs of text between its children
  // that hold values. The parse checked every token; XValueReader turns them into values.
  std::vector<std::string_view> data;
  std::vector<XChild> children;  // file order

  // The first n values as floats; false when there are fewer or a string is among them.
  bool GetFloats(float* out, std::size_t n) const;
};

// An object's values (numbers and quoted strings) in file order, converted as they are
// read. Numbers are read the same way whatever the C locale says. A malformed number (one
// that other characters follow up to the next separator, as in 1.#QNAN0) is one value and
// reads as 0; the parse wrote a debug line naming the file and line.
class XValueReader {
 public:
  explicit XValueReader(const XDataObject& object);

  // The next value as a number; false at the end or at a string, which stays unread.
  bool Number(double* out);
  bool Float(float* out);
  // The next value as a whole number from 0 to limit; false otherwise.
  bool Count(std::uint32_t* out, std::uint32_t limit);
  // The next value as a string, without its quotes; false at the end or at a number.
  bool String(std::string_view* out);
  bool AtEnd();
  // At most this many values are left (each takes a character and a separator).
  std::size_t MostLeft() const;
  // Exactly how many are left (a walk over the rest, converting nothing).
  std::size_t CountLeft() const;

 private:
  bool Fill();

  const std::vector<std::string_view>& runs_;
  std::size_t run_ = 0;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::size_t bytesAfter_ = 0;  // in the runs after the current one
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
  // name: the file's, for debug lines; null for text from memory.
  static os::Result ParseOwned(std::vector<std::uint8_t> text, const char* name,
                               std::unique_ptr<XFileDocument>* out);
  std::vector<std::uint8_t> source_;
  std::vector<std::unique_ptr<XDataObject>> objects_;  // every object, parents first
  std::vector<const XDataObject*> topLevel_;
};

XTemplate TemplateFromName(std::string_view name);

}  // namespace gfxx
