/*
 * Turns the text of a .x file into a tree of objects whose values stay as views into the file's
 * own bytes. The lexer cuts the text into tokens. The parser follows braces recursively, records
 * each object's value runs and children, and links named references once the whole text has been
 * read. A value reader later walks those runs and converts numbers on demand, using the same
 * scanning helpers as the lexer so that both agree on where a value ends. The document owns the
 * bytes and the objects, so views, object pointers and readers must not outlive it.
 */
#include "platform/gfxx/xfile.h"

#include <charconv>
#include <cstring>
#include <unordered_map>

#include "platform/jpeg/file_read.h"
#include "platform/os/os.h"

namespace gfxx {
namespace {

// Bounds the recursion of ParseObject, and so the stack a deeply nested file can use. Top-level
// objects have depth 0, so 64 nested levels parse and a 65th fails the file.
constexpr int kMaxDepth = 64;

// Bad covers an unclosed string or guid and any stray character. ParseFile and ParseObject refuse
// it, while SkipTemplate passes over it.
enum class Tok { End, Open, Close, Semicolon, Comma, Guid, String, Number, Ident, Bad };

struct Token {
  Tok kind = Tok::End;
  std::string_view text;  // a string without its quotes; a number or name as written
  const char* end = nullptr;  // just past the token
};

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// Dashes and dots continue a name, so Arm-L.01 is one token. Neither can start one.
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A zero byte counts as white space, so zero padding after the last object still reads as the end
// of the file.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0';
}

// Past white space and comments.
const char* SkipSpace(const char* p, const char* end) {
  for (;;) {
    while (p < end && IsSpace(*p)) ++p;
    if (p < end && (*p == '#' || (*p == '/' && p + 1 < end && p[1] == '/'))) {
      while (p < end && *p != '\n') ++p;
      continue;
    }
    return p;
  }
}

// Needs p < end. A sign or dot must lead to a digit: -3, .5 and -.5 start numbers, a lone - does
// not.
bool StartsNumber(const char* p, const char* end) {
  const char c = *p;
  return IsDigit(c) || ((c == '-' || c == '+' || c == '.') && p + 1 < end &&
                        (IsDigit(p[1]) || (p[1] == '.' && p + 2 < end && IsDigit(p[2]))));
}

// The end of the number that starts at p: sign, digits, fraction, exponent.
const char* NumberEnd(const char* p, const char* end) {
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  while (q < end && IsDigit(*q)) ++q;
  if (q < end && *q == '.') {
    ++q;
    while (q < end && IsDigit(*q)) ++q;
  }
  if (q < end && (*q == 'e' || *q == 'E')) {
    // The exponent is taken when at least one digit follows it. 2.5e-3 is consumed whole, but 2e
    // ends after the 2, and the leftover e then makes ValueEnd call the word malformed.
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    if (e < end && IsDigit(*e)) {
      while (e < end && IsDigit(*e)) ++e;
      q = e;
    }
  }
  return q;
}

// What ends a value: white space, a separator, a brace, a string's quote or a // comment. A
// '#' right after a number does not: some exporters write a NaN as 1.#QNAN0.
bool EndsValue(const char* p, const char* end) {
  const char c = *p;
  return IsSpace(c) || c == ';' || c == ',' || c == '{' || c == '}' || c == '"' ||
         (c == '/' && p + 1 < end && p[1] == '/');
}

// The end of the value that starts with a number at p: the number's own end, or the end of the
// word it begins when other characters follow it (a malformed number, read as 0).
const char* ValueEnd(const char* p, const char* end, bool* malformed) {
  // For 1.#QNAN0; the number ends after "1.", the # does not end a value, and the scan runs on to
  // the semicolon. The whole word thus counts as one value and the values after it keep their
  // positions.
  const char* q = NumberEnd(p, end);
  *malformed = q < end && !EndsValue(q, end);
  while (q < end && !EndsValue(q, end)) ++q;
  return q;
}

// from_chars takes no leading '+'; out of range reads as 0.
double NumberValue(const char* p, const char* q) {
  const char* from = (*p == '+') ? p + 1 : p;
  double value = 0;
  const auto result = std::from_chars(from, q, value);
  if (result.ec != std::errc()) value = 0;
  return value;
}

class Lexer {
 public:
  Lexer(const char* p, const char* end) : p_(p), end_(end) {}

  Token Next() {
    p_ = SkipSpace(p_, end_);
    Token t;
    if (p_ >= end_) {
      t.end = p_;
      return t;
    }
    const char* start = p_;
    const char c = *p_;
    switch (c) {
      case '{': t.kind = Tok::Open; return Single(t);
      case '}': t.kind = Tok::Close; return Single(t);
      case ';': t.kind = Tok::Semicolon; return Single(t);
      case ',': t.kind = Tok::Comma; return Single(t);
      case '<': {
        const char* q = start + 1;
        while (q < end_ && *q != '>' && *q != '{' && *q != '}') ++q;
        if (q >= end_ || *q != '>') {
          // Stopping at a brace rather than past it leaves that brace to be read as a token of its
          // own, which keeps the depth count in SkipTemplate right.
          p_ = q;
          t.kind = Tok::Bad;
          return t;
        }
        p_ = q + 1;
        t.kind = Tok::Guid;
        t.text = std::string_view(start + 1, static_cast<std::size_t>(q - start - 1));
        t.end = p_;
        return t;
      }
      case '"': {
        // The first quote closes the string. There are no escapes, so a backslash in a path is an
        // ordinary character, and a string may span lines.
        const char* q = static_cast<const char*>(std::memchr(start + 1, '"', static_cast<std::size_t>(end_ - start - 1)));
        if (q == nullptr) {
          p_ = end_;
          t.kind = Tok::Bad;
          return t;
        }
        p_ = q + 1;
        t.kind = Tok::String;
        t.text = std::string_view(start + 1, static_cast<std::size_t>(q - start - 1));
        t.end = p_;
        return t;
      }
      default:
        break;
    }
    if (StartsNumber(p_, end_)) {
      // The flag is dropped here because the same token may be an object's name, where odd
      // characters are no fault. ParseObject repeats the test for tokens that stand as values.
      bool malformed;
      p_ = ValueEnd(p_, end_, &malformed);
      t.kind = Tok::Number;
      t.text = std::string_view(start, static_cast<std::size_t>(p_ - start));
      t.end = p_;
      return t;
    }
    if (IsIdentStart(c)) {
      const char* q = p_ + 1;
      while (q < end_ && IsIdentChar(*q)) ++q;
      p_ = q;
      t.kind = Tok::Ident;
      t.text = std::string_view(start, static_cast<std::size_t>(q - start));
      t.end = p_;
      return t;
    }
    // Stepping over the character guarantees progress, which the loop in SkipTemplate needs since
    // it keeps reading after a Bad token.
    ++p_;
    t.kind = Tok::Bad;
    return t;
  }

 // Passes over numbers and separators in one loop, the bulk of a mesh's text, and stops
  // before anything else, which Next then reads. A value run starts at the first number
  // and reaches past the last number or separator after it.
  void SkipNumbers(const char** runStart, const char** runEnd) {
    const char* p = p_;
    for (;;) {
      while (p < end_ && IsSpace(*p)) ++p;
      if (p >= end_) break;
      if (*p == ';' || *p == ',') {
        ++p;
        // A separator extends a run but does not start one, so those ahead of the first value are
        // left out.
        if (*runStart != nullptr) *runEnd = p;
        continue;
      }
      // A comment also stops the loop. Next then skips it, and ParseObject carries the same run on
      // from the token that follows.
      if (!StartsNumber(p, end_)) break;
      if (*runStart == nullptr) *runStart = p;
      bool malformed;
      const char* q = ValueEnd(p, end_, &malformed);
      if (malformed) malformed_.push_back(p);
      p = q;
      *runEnd = p;
    }
    p_ = p;
  }

  // Where each malformed number among the values starts, in file order.
  std::vector<const char*> malformed_;

 private:
  Token Single(Token t) {
    t.end = ++p_;
    return t;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

class XParser {
 public:
  XParser(XFileDocument* doc, const char* p, const char* end)
      : doc_(doc), lex_(p, end), end_(end) {}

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

  // A debug line for each malformed number (the first few), naming the file and the line.
  void ReportMalformed(const char* begin, const char* file) const {
    constexpr std::size_t kShown = 4;
    const std::vector<const char*>& at = lex_.malformed_;
    const char* p = begin;
    std::size_t line = 1;
    // The positions are in file order, so p moves forward once and the line count carries over
    // from one entry to the next.
    for (std::size_t i = 0; i < at.size() && i < kShown; ++i) {
      for (; p < at[i]; ++p) line += *p == '\n';
      bool malformed;
      // At most 64 characters of the word are quoted, which keeps the debug line short however
      // long the word is. With six malformed numbers, four are shown and the closing line says 2
      // more.
      const char* q = ValueEnd(at[i], at[i] + 64 < end_ ? at[i] + 64 : end_, &malformed);
      const std::string text = "gfxx: " + std::string(file) + " line " + std::to_string(line) + ": \"" +
                               std::string(at[i], q) + "\" is not a number, read as 0\n";
      os::DebugOutput(text.c_str());
    }
    if (at.size() > kShown) {
      const std::string text = "gfxx: " + std::string(file) + ": " + std::to_string(at.size() - kShown) +
                               " more numbers like these, read as 0\n";
      os::DebugOutput(text.c_str());
    }
  }

  void ResolveReferences() {
    // The keys view the names inside the heap-allocated objects, which stay put here. emplace
    // keeps the first object of a name, the same one FindByName returns.
    std::unordered_map<std::string_view, const XDataObject*> byName;
    for (const auto& o : doc_->objects_)
      if (!o->name.empty()) byName.emplace(o->name, o.get());
    for (const auto& o : doc_->objects_) {
      for (XChild& c : o->children) {
        // This runs after the whole parse, so a reference may name an object that comes later in
        // the file. A reference by guid alone has an empty name and resolves to null. A name may
        // also lead back to an enclosing object, so code that follows references cannot assume a
        // tree.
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
    // Just braces and the end of the text matter here. Bad tokens pass because template bodies use
    // characters the lexer has no token for, such as the brackets in an array size. A brace inside
    // a quoted string is part of that token and is not counted.
    while (depth > 0) {
      Token t = lex_.Next();
      if (t.kind == Tok::End) return false;
      if (t.kind == Tok::Open) ++depth;
      if (t.kind == Tok::Close) --depth;
    }
    return true;
  }

  // After the template identifier: [name] [<guid>] { body }. Values are checked here and
  // kept as text; separators after the last value of a run stay with it.
  bool ParseObject(std::string_view templateName, int depth, XDataObject** out) {
    if (depth >= kMaxDepth) return false;
    auto owned = std::make_unique<XDataObject>();
    XDataObject* object = owned.get();
    // The document takes the object before its body is read, which puts parents ahead of their
    // children in the list. The raw pointer stays valid when the vector grows, since the object
    // itself does not move.
    doc_->objects_.push_back(std::move(owned));
    object->templateName = std::string(templateName);
    object->type = TemplateFromName(templateName);
    Token t = lex_.Next();
    // Names may begin with a digit. 01_Default arrives as one Number token holding the whole word.
    if (t.kind == Tok::Ident || t.kind == Tok::Number) {
      object->name = std::string(t.text);
      t = lex_.Next();
    }
    if (t.kind == Tok::Guid) t = lex_.Next();
    if (t.kind != Tok::Open) return false;
    const char* runStart = nullptr;
    const char* runEnd = nullptr;
    // Ends the current run, if there is one, before a child or the closing brace. Clearing
    // runStart is enough, as runEnd is not read until a new run has set it.
    auto closeRun = [&] {
      if (runStart != nullptr)
        object->data.emplace_back(runStart, static_cast<std::size_t>(runEnd - runStart));
      runStart = nullptr;
    };
    for (;;) {
      // Takes the bulk of the values. The separator and number cases below still occur, for
      // example when a comment comes just before one. Such comments stay inside the run, and Fill
      // skips them later.
      lex_.SkipNumbers(&runStart, &runEnd);
      t = lex_.Next();
      switch (t.kind) {
        case Tok::Close:
          closeRun();
          *out = object;
          return true;
        case Tok::Semicolon:
        case Tok::Comma:
          if (runStart != nullptr) runEnd = t.end;
          continue;
        case Tok::Number:
          if (NumberEnd(t.text.data(), t.end) != t.end) lex_.malformed_.push_back(t.text.data());
          [[fallthrough]];
        case Tok::String:
          // The token's text lacks its quotes, so a run that begins with a string steps back one
          // character. XValueReader tells strings from numbers by that opening quote.
          if (runStart == nullptr) runStart = t.kind == Tok::String ? t.text.data() - 1 : t.text.data();
          runEnd = t.end;
          continue;
        case Tok::Open: {
          closeRun();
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
        // A name among the values is the template name of a nested object, whose own header and
        // body the recursive call reads up to its closing brace.
        case Tok::Ident: {
          closeRun();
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
  const char* end_;
};

// ---- values

XValueReader::XValueReader(const XDataObject& object) : runs_(object.data) {
  // No run is loaded yet, so this starts as the total size, and Fill subtracts each run as it
  // enters it. The reader refers to the object's list of runs without copying it, so the object
  // must outlive the reader.
  for (const std::string_view& r : runs_) bytesAfter_ += r.size();
}

// Moves to the next value's first character; false when there is none.
bool XValueReader::Fill() {
  for (;;) {
    while (p_ < end_ && (IsSpace(*p_) || *p_ == ';' || *p_ == ',')) ++p_;
    if (p_ < end_) {
      // The loop above skips separators and this skips comments. Either can follow the other, so
      // both repeat until neither moves p_.
      const char* q = SkipSpace(p_, end_);
      if (q == p_) return true;
      p_ = q;
      continue;
    }
    if (run_ >= runs_.size()) return false;
    p_ = runs_[run_].data();
    end_ = p_ + runs_[run_].size();
    bytesAfter_ -= runs_[run_].size();
    ++run_;
  }
}

bool XValueReader::AtEnd() { return !Fill(); }

std::size_t XValueReader::MostLeft() const {
  return (static_cast<std::size_t>(end_ - p_) + bytesAfter_ + 1) / 2;
}

std::size_t XValueReader::CountLeft() const {
  // Walks a copy, so this reader's position does not change. A string counts as one value, and so
  // does a malformed number.
  XValueReader rest(*this);
  std::size_t n = 0;
  while (rest.Fill()) {
    if (*rest.p_ == '"') {
      std::string_view skipped;
      rest.String(&skipped);
    } else {
      bool malformed;
      const char* q = ValueEnd(rest.p_, rest.end_, &malformed);
      // Without an advance the loop would not end, so the count stops here.
      if (q == rest.p_) break;
      rest.p_ = q;
    }
    ++n;
  }
  return n;
}

bool XValueReader::Number(double* out) {
  if (!Fill() || *p_ == '"') return false;
  // from_chars stops where the number ends, as NumberEnd would.
  const char* from = *p_ == '+' ? p_ + 1 : p_;
  double value = 0;
  const auto result = std::from_chars(from, end_, value);
  const char* q = result.ptr;
  // A number too large or too small for a double, such as 1e400, reads as 0. from_chars still
  // reports where its text ends, so reading resumes in the right place.
  if (result.ec == std::errc::result_out_of_range) {
    value = 0;
  } else if (result.ec != std::errc()) {
    q = NumberEnd(p_, end_);
    if (q == p_) return false;
    value = NumberValue(p_, q);
  }
  // A malformed number is one value, read as 0; the parse reported it.
  if (q < end_ && !EndsValue(q, end_)) {
    value = 0;
    while (q < end_ && !EndsValue(q, end_)) ++q;
  }
  *out = value;
  p_ = q;
  return true;
}

bool XValueReader::Float(float* out) {
  double d;
  if (!Number(&d)) return false;
  *out = static_cast<float>(d);
  return true;
}

bool XValueReader::Count(std::uint32_t* out, std::uint32_t limit) {
  if (!Fill() || *p_ == '"') return false;
  // Plain digits, the usual form, without a trip through floating point.
  const char* q = p_;
  std::uint64_t v = 0;
  while (q < end_ && IsDigit(*q) && q - p_ < 10) v = v * 10 + static_cast<std::uint64_t>(*q++ - '0');
  if (q > p_ && (q >= end_ || (!IsDigit(*q) && *q != '.' && *q != 'e' && *q != 'E'))) {
    p_ = q;
    // The position has already moved, so a value over the limit is consumed even though the call
    // fails.
    if (v > limit) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
  }
  double d;
  if (!Number(&d)) return false;
  // The order matters: negatives, NaN and values above the limit are refused first, so the
  // conversion to an integer in the last test is in range.
  if (!(d >= 0) || d > limit || d != static_cast<double>(static_cast<std::uint64_t>(d))) return false;
  *out = static_cast<std::uint32_t>(d);
  return true;
}

bool XValueReader::String(std::string_view* out) {
  if (!Fill() || *p_ != '"') return false;
  // ParseObject extends a run through a string's closing quote, and this search depends on that.
  const char* q = static_cast<const char*>(std::memchr(p_ + 1, '"', static_cast<std::size_t>(end_ - p_ - 1)));
  *out = std::string_view(p_ + 1, static_cast<std::size_t>(q - p_ - 1));
  p_ = q + 1;
  return true;
}

// The match is exact, including case. An unlisted name gives Unknown, and the parse still keeps
// such an object with its data and children.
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
  XValueReader r(*this);
  // Each call reads from the object's first value. On failure, the floats before the failing one
  // have already been written to out.
  for (std::size_t i = 0; i < n; ++i)
    if (!r.Float(&out[i])) return false;
  return true;
}

// A linear search in file order. An empty name matches the first unnamed object rather than giving
// null.
const XDataObject* XFileDocument::FindByName(std::string_view name) const {
  for (const auto& o : objects_)
    if (o->name == name) return o.get();
  return nullptr;
}

os::Result XFileDocument::Parse(const std::uint8_t* data, std::size_t size,
                                std::unique_ptr<XFileDocument>* out) {
  if (out == nullptr) return os::kInvalidArg;
  out->reset();
  if (data == nullptr) return kXFileBadFormat;
  // The bytes are copied, so the caller may release its buffer as soon as this returns.
  return ParseOwned(std::vector<std::uint8_t>(data, data + size), nullptr, out);
}

os::Result XFileDocument::ParseOwned(std::vector<std::uint8_t> text, const char* name,
                                     std::unique_ptr<XFileDocument>* out) {
  // The header is 16 bytes: the magic at 0 and the format word at 8 are checked, the other eight
  // bytes are not. A text of just a header gives an empty document and kOk.
  if (text.size() < 16) return kXFileBadFormat;
  const char* p = reinterpret_cast<const char*>(text.data());
  if (std::memcmp(p, "xof ", 4) != 0) return kXFileBadFormat;
  if (std::memcmp(p + 8, "txt ", 4) != 0) return kXFileBadFormat;  // bin, tzip, bzip
  auto doc = std::make_unique<XFileDocument>();
  // The document must hold the bytes before parsing starts, because every run the parser records
  // points into source_.
  doc->source_ = std::move(text);
  const char* begin = reinterpret_cast<const char*>(doc->source_.data());
  XParser parser(doc.get(), begin + 16, begin + doc->source_.size());
  const os::Result r = parser.ParseFile();
  // Returning here destroys the half-built document and leaves *out null, so callers do not see a
  // partial tree.
  if (r < 0) return r;
  parser.ResolveReferences();
  parser.ReportMalformed(begin, name != nullptr ? name : "file in memory");
  *out = std::move(doc);
  return os::kOk;
}

os::Result XFileDocument::Open(const char* file, std::unique_ptr<XFileDocument>* out) {
  if (out == nullptr) return os::kInvalidArg;
  out->reset();
  std::vector<std::uint8_t> data;
  if (!jpeg::ReadWholeFile(file, &data)) return kXFileNotFound;
  return ParseOwned(std::move(data), file, out);
}

}  // namespace gfxx
