#include "platform/gfxx/xfile.h"

#include <charconv>
#include <cstring>
#include <unordered_map>

#include "platform/jpeg/file_read.h"

namespace gfxx {
namespace {

constexpr int kMaxDepth = 64;

enum class Tok { End, Open, Close, Semicolon, Comma, Guid, String, Number, Ident, Bad };

struct Token {
  Tok kind = Tok::End;
  std::string_view text;
  double number = 0;
};

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
 public:
  Lexer(const char* p, const char* end) : p_(p), end_(end) {}

  Token Next() {
    if (havePeek_) {
      havePeek_ = false;
      return peek_;
    }
    return Scan();
  }
  const Token& Peek() {
    if (!havePeek_) {
      peek_ = Scan();
      havePeek_ = true;
    }
    return peek_;
  }

 private:
  Token Scan() {
    for (;;) {
      while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n' ||
                           *p_ == '\f' || *p_ == '\v' || *p_ == '\0'))
        ++p_;
      if (p_ >= end_) return {};
      if (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')) {
        while (p_ < end_ && *p_ != '\n') ++p_;
        continue;
      }
      break;
    }
    Token t;
    const char* start = p_;
    const char c = *p_;
    switch (c) {
      case '{': ++p_; t.kind = Tok::Open; return t;
      case '}': ++p_; t.kind = Tok::Close; return t;
      case ';': ++p_; t.kind = Tok::Semicolon; return t;
      case ',': ++p_; t.kind = Tok::Comma; return t;
      case '<': {
        const char* q = start + 1;
        while (q < end_ && *q != '>' && *q != '{' && *q != '}') ++q;
        if (q >= end_ || *q != '>') {
          p_ = q;
          t.kind = Tok::Bad;
          return t;
        }
        p_ = q + 1;
        t.kind = Tok::Guid;
        t.text = std::string_view(start + 1, static_cast<std::size_t>(q - start - 1));
        return t;
      }
      case '"': {
        const char* q = start + 1;
        while (q < end_ && *q != '"') ++q;
        if (q >= end_) {
          p_ = end_;
          t.kind = Tok::Bad;
          return t;
        }
        p_ = q + 1;
        t.kind = Tok::String;
        t.text = std::string_view(start + 1, static_cast<std::size_t>(q - start - 1));
        return t;
      }
      default:
        break;
    }
    if (IsDigit(c) || ((c == '-' || c == '+' || c == '.') && p_ + 1 < end_ &&
                       (IsDigit(p_[1]) || (p_[1] == '.' && p_ + 2 < end_ && IsDigit(p_[2]))))) {
      const char* q = p_;
      if (*q == '+' || *q == '-') ++q;
      while (q < end_ && IsDigit(*q)) ++q;
      if (q < end_ && *q == '.') {
        ++q;
        while (q < end_ && IsDigit(*q)) ++q;
      }
      if (q < end_ && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < end_ && (*e == '+' || *e == '-')) ++e;
        if (e < end_ && IsDigit(*e)) {
          while (e < end_ && IsDigit(*e)) ++e;
          q = e;
        }
      }
      const char* from = (*p_ == '+') ? p_ + 1 : p_;
      double value = 0;
      auto result = std::from_chars(from, q, value);
      if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) value = 0;
      p_ = q;
      t.kind = Tok::Number;
      t.number = value;
      t.text = std::string_view(start, static_cast<std::size_t>(q - start));
      return t;
    }
    if (IsIdentStart(c)) {
      const char* q = p_ + 1;
      while (q < end_ && IsIdentChar(*q)) ++q;
      p_ = q;
      t.kind = Tok::Ident;
      t.text = std::string_view(start, static_cast<std::size_t>(q - start));
      return t;
    }
    ++p_;
    t.kind = Tok::Bad;
    return t;
  }

  const char* p_;
  const char* end_;
  Token peek_;
  bool havePeek_ = false;
};

}  // namespace

class XParser {
 public:
  XParser(XFileDocument* doc, const char* p, const char* end) : doc_(doc), lex_(p, end) {}

  os::Result ParseFile() {
    for (;;) {
      Token t = lex_.Next();
      switch (t.kind) {
        case Tok::End:
          return os::kOk;
        case Tok::Semicolon:
        case Tok::Comma:
          continue;
        case Tok::Ident: {
          if (t.text == "template") {
            if (!SkipTemplate()) return kXFileBadData;
            continue;
          }
          XDataObject* object = nullptr;
          if (!ParseObject(t.text, 0, &object)) return kXFileBadData;
          doc_->topLevel_.push_back(object);
          continue;
        }
        default:
          return kXFileBadData;
      }
    }
  }

  void ResolveReferences() {
    std::unordered_map<std::string_view, const XDataObject*> byName;
    for (const auto& o : doc_->objects_)
      if (!o->name.empty()) byName.emplace(o->name, o.get());
    for (const auto& o : doc_->objects_) {
      for (XChild& c : o->children) {
        if (!c.isReference) continue;
        auto it = byName.find(c.referenceName);
        c.object = it == byName.end() ? nullptr : it->second;
      }
    }
  }

 private:
  bool SkipTemplate() {
    // template Name { <guid> members [restrictions] }
    if (lex_.Next().kind != Tok::Ident) return false;
    if (lex_.Next().kind != Tok::Open) return false;
    int depth = 1;
    while (depth > 0) {
      Token t = lex_.Next();
      if (t.kind == Tok::End) return false;
      if (t.kind == Tok::Open) ++depth;
      if (t.kind == Tok::Close) --depth;
    }
    return true;
  }

  // After the template identifier: [name] [<guid>] { body }.
  bool ParseObject(std::string_view templateName, int depth, XDataObject** out) {
    if (depth >= kMaxDepth) return false;
    auto owned = std::make_unique<XDataObject>();
    XDataObject* object = owned.get();
    // Values gather in a buffer kept per depth, so each object's list is allocated once.
    std::vector<XValue>& values = scratch_[depth];
    values.clear();
    doc_->objects_.push_back(std::move(owned));
    object->templateName = std::string(templateName);
    object->type = TemplateFromName(templateName);
    Token t = lex_.Next();
    if (t.kind == Tok::Ident || t.kind == Tok::Number) {
      object->name = std::string(t.text);
      t = lex_.Next();
    }
    if (t.kind == Tok::Guid) t = lex_.Next();
    if (t.kind != Tok::Open) return false;
    for (;;) {
      t = lex_.Next();
      switch (t.kind) {
        case Tok::Close:
          object->values.assign(values.begin(), values.end());
          values.clear();
          *out = object;
          return true;
        case Tok::Semicolon:
        case Tok::Comma:
          continue;
        case Tok::Number: {
          XValue v;
          v.number = t.number;
          values.push_back(v);
          continue;
        }
        case Tok::String: {
          XValue v;
          v.isString = true;
          v.text = t.text;
          values.push_back(v);
          continue;
        }
        case Tok::Open: {
          // A reference: { name [<guid>] } or { <guid> }.
          XChild c;
          c.isReference = true;
          Token r = lex_.Next();
          if (r.kind == Tok::Ident) {
            c.referenceName = std::string(r.text);
            r = lex_.Next();
          }
          if (r.kind == Tok::Guid) r = lex_.Next();
          if (r.kind != Tok::Close) return false;
          object->children.push_back(std::move(c));
          continue;
        }
        case Tok::Ident: {
          XDataObject* child = nullptr;
          if (!ParseObject(t.text, depth + 1, &child)) return false;
          XChild c;
          c.object = child;
          object->children.push_back(std::move(c));
          continue;
        }
        default:
          return false;
      }
    }
  }

  XFileDocument* doc_;
  Lexer lex_;
  std::vector<XValue> scratch_[kMaxDepth];
};

XTemplate TemplateFromName(std::string_view name) {
  struct Entry {
    const char* name;
    XTemplate type;
  };
  static constexpr Entry kTable[] = {
      {"Header", XTemplate::Header},
      {"Frame", XTemplate::Frame},
      {"FrameTransformMatrix", XTemplate::FrameTransformMatrix},
      {"Mesh", XTemplate::Mesh},
      {"MeshMaterialList", XTemplate::MeshMaterialList},
      {"Material", XTemplate::Material},
      {"TextureFilename", XTemplate::TextureFilename},
      {"TextureFileName", XTemplate::TextureFilename},
      {"MeshNormals", XTemplate::MeshNormals},
      {"MeshTextureCoords", XTemplate::MeshTextureCoords},
      {"MeshVertexColors", XTemplate::MeshVertexColors},
      {"MeshFaceWraps", XTemplate::MeshFaceWraps},
      {"AnimationSet", XTemplate::AnimationSet},
      {"Animation", XTemplate::Animation},
      {"AnimationKey", XTemplate::AnimationKey},
  };
  for (const Entry& e : kTable)
    if (name == e.name) return e.type;
  return XTemplate::Unknown;
}

bool XDataObject::GetFloats(float* out, std::size_t n) const {
  if (values.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (values[i].isString) return false;
    out[i] = static_cast<float>(values[i].number);
  }
  return true;
}

const XDataObject* XFileDocument::FindByName(std::string_view name) const {
  for (const auto& o : objects_)
    if (o->name == name) return o.get();
  return nullptr;
}

os::Result XFileDocument::Parse(const std::uint8_t* data, std::size_t size,
                                std::unique_ptr<XFileDocument>* out) {
  if (out == nullptr) return os::kInvalidArg;
  out->reset();
  if (data == nullptr || size < 16) return kXFileBadFormat;
  const char* text = reinterpret_cast<const char*>(data);
  if (std::memcmp(text, "xof ", 4) != 0) return kXFileBadFormat;
  if (std::memcmp(text + 8, "txt ", 4) != 0) return kXFileBadFormat;  // bin, tzip, bzip
  auto doc = std::make_unique<XFileDocument>();
  doc->source_.assign(text, size);
  XParser parser(doc.get(), doc->source_.data() + 16, doc->source_.data() + size);
  const os::Result r = parser.ParseFile();
  if (r < 0) return r;
  parser.ResolveReferences();
  *out = std::move(doc);
  return os::kOk;
}

os::Result XFileDocument::Open(const char* file, std::unique_ptr<XFileDocument>* out) {
  if (out == nullptr) return os::kInvalidArg;
  out->reset();
  std::vector<std::uint8_t> data;
  if (!jpeg::ReadWholeFile(file, &data)) return kXFileNotFound;
  return Parse(data.data(), data.size(), out);
}

}  // namespace gfxx
