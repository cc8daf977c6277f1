// The frame log: each frame's commands as they come, compared at the present with those of
// the frame the window shows. A frame that follows one equal to the frame shown waits in
// the log instead of going to GL; when it turns out the same again it is neither drawn nor
// swapped, otherwise it is replayed from the log just before the present.
#include <algorithm>
#include <cstring>

#include "platform/gfx/gl_device.h"

namespace gfx::gl {

namespace {

// The byte count must be a multiple of 4: room grows by bytes / 4 words, but the copy moves all
// bytes, so 6 bytes would get one word of room.
void PutWords(WordList* w, const void* data, std::size_t bytes) {
  std::memcpy(w->Grow(bytes / 4), data, bytes);
}

// Takes four words, two for the address and two for the key. The key tells apart two frames that
// name the same address with a different object or content behind it.
void PutPointer(WordList* w, const void* p, std::uint64_t key) {
  const std::uint64_t v[2] = {reinterpret_cast<std::uintptr_t>(p), key};
  PutWords(w, v, sizeof v);
}

template <class T>
T* PointerAt(const std::uint32_t* w) {
  std::uint64_t v;
  std::memcpy(&v, w, sizeof v);
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(v));
}

template <class T>
T ValueAt(const std::uint32_t* w) {
  T v;
  std::memcpy(static_cast<void*>(&v), w, sizeof v);
  return v;
}

}  // namespace

// ---- writing ----------------------------------------------------------------------------------

void GLDevice::StartFrameLog() {
  // A batch waiting reads its vertices from the bytes about to be emptied.
  if (batch_.active) MakeCurrent();
  // A new serial makes the namedInFrame marks of earlier frames stale at once, with no walk over
  // the resources.
  ++frameSerial_;
  log_.Restart();
  logging_ = true;
  deferring_ = deferNext_ && shown_.whole;
  frameDeferred_ = deferring_;
  WordList& w = log_.words;
  const std::size_t head = w.size();
  // Holds the place of the record's header, filled in at the end because the number of lights
  // makes the length vary.
  w.push_back(0);
  const DeviceState& s = state_;
  PutWords(&w, s.rs.data(), sizeof s.rs);
  PutWords(&w, s.tss.data(), sizeof s.tss);
  for (GLTexture* t : s.textures) {
    // A texture is keyed by its content, the buffers below by their identity.
    PutPointer(&w, t, t ? t->content() : 0);
    if (t) t->namedInFrame = t->readInFrame = frameSerial_;
  }
  for (const StreamBinding& b : s.streams) {
    PutPointer(&w, b.buffer, b.buffer ? b.buffer->identity() : 0);
    w.push_back(b.stride);
    if (b.buffer) b.buffer->namedInFrame = frameSerial_;
  }
  PutPointer(&w, s.indices, s.indices ? s.indices->identity() : 0);
  if (s.indices) s.indices->namedInFrame = frameSerial_;
  w.push_back(s.baseVertex);
  w.push_back(s.shader);
  PutWords(&w, s.transforms.data(), sizeof s.transforms);
  PutWords(&w, &s.viewport, sizeof s.viewport);
  PutWords(&w, &s.material, sizeof s.material);
  w.push_back(static_cast<std::uint32_t>(s.lights.size()));
  for (const LightSlot& l : s.lights) {
    PutWords(&w, &l.light, sizeof l.light);
    w.push_back(l.enabled ? 1 : 0);
  }
  PutWords(&w, s.constants.data(), sizeof s.constants);
  // The low 8 bits hold the op and the rest the count of words after the header. With head 0 and
  // 11 words in the log, the count is 10.
  w[head] = static_cast<std::uint32_t>(LogOp::Start) |
            static_cast<std::uint32_t>(w.size() - head - 1) << 8;
  startWords_ = w.size();
}

// Logs identity and content stamp instead of pixels, and only for a texture already named in this
// frame.
void GLDevice::TextureWritten(const Child* texture) {
  if (!logging_ || texture->namedInFrame != frameSerial_) return;
  const std::uint64_t v[2] = {texture->identity(), texture->content()};
  std::uint32_t w[4];
  std::memcpy(w, v, sizeof v);
  Log(LogOp::TextureWritten, w, 4);
}

void GLDevice::NoteClear(std::uint32_t flags, bool whole) {
  if (logging_ && (log_.words.size() > kMaxLogWords || log_.bytes.size() > kMaxLogBytes))
    StopFrameLog();
  log_.drew = true;
  // A whole clear covers what was there before. A partial clear of the target with no whole one
  // before it leaves older pixels visible, so the result depends on more than this frame's
  // commands, and FrameIsShown then says no.
  if (whole)
    log_.cleared |= flags;
  else if ((flags & ClearTarget) && !(log_.cleared & ClearTarget))
    log_.readsBefore = true;
}

void GLDevice::StopFrameLog() {
  if (deferring_) {
    // Deferral ends before the replay, and logging_ goes off after it, since Replay puts back the
    // value it found.
    deferring_ = frameDeferred_ = false;
    Replay();
  }
  logging_ = false;
  log_.whole = false;
}

// ---- replaying --------------------------------------------------------------------------------

void GLDevice::SettleFrame() {
  // Before the first command the back buffer holds what the frame began over.
  if (!deferring_ || log_.words.size() == startWords_) return;
  deferring_ = false;
  frameDeferred_ = false;
  Replay();
}

// Must read the fields in the order and sizes StartFrameLog wrote them; a field added to one has
// to be added to the other at the same place.
void GLDevice::ApplyLoggedStart(const std::uint32_t* w) {
  DeviceState& s = state_;
  std::memcpy(s.rs.data(), w, sizeof s.rs);
  w += sizeof s.rs / 4;
  std::memcpy(s.tss.data(), w, sizeof s.tss);
  w += sizeof s.tss / 4;
  for (std::uint32_t i = 0; i < kMaxTextureStages; ++i, w += 4) {
    GLTexture* t = PointerAt<GLTexture>(w);
    // The new reference is taken before the old one is dropped, because both may be the same
    // object and the release could otherwise destroy it.
    if (t) t->AddRef();
    if (s.textures[i]) s.textures[i]->Release();
    s.textures[i] = t;
  }
  for (StreamBinding& b : s.streams) {
    GLVertexBuffer* v = PointerAt<GLVertexBuffer>(w);
    if (v) v->AddRef();
    if (b.buffer) b.buffer->Release();
    b.buffer = v;
    // Words 0 to 3 are the address and key, word 4 is the stride, hence the step of 5.
    b.stride = w[4];
    w += 5;
  }
  GLIndexBuffer* ib = PointerAt<GLIndexBuffer>(w);
  if (ib) ib->AddRef();
  if (s.indices) s.indices->Release();
  s.indices = ib;
  w += 4;
  s.baseVertex = *w++;
  s.shader = *w++;
  std::memcpy(s.transforms.data(), w, sizeof s.transforms);
  w += sizeof s.transforms / 4;
  // The copy above goes past the setters, so each version is moved on here to mark the value as
  // changed.
  for (std::uint64_t& v : transformVersion_) v = ++versionCounter_;
  std::memcpy(static_cast<void*>(&s.viewport), w, sizeof s.viewport);
  w += sizeof s.viewport / 4;
  std::memcpy(static_cast<void*>(&s.material), w, sizeof s.material);
  w += sizeof s.material / 4;
  materialVersion_ = ++versionCounter_;
  s.lights.resize(*w++);
  // Counted afresh from the logged flags, as the whole list of lights is replaced.
  enabledLights_ = 0;
  for (LightSlot& l : s.lights) {
    std::memcpy(static_cast<void*>(&l.light), w, sizeof l.light);
    w += sizeof l.light / 4;
    l.enabled = *w++ != 0;
    if (l.enabled) ++enabledLights_;
  }
  lightsVersion_ = ++versionCounter_;
  std::memcpy(s.constants.data(), w, sizeof s.constants);
  constantsDirtyLo_ = 0;
  constantsDirtyHi_ = kMaxVertexShaderConstants;
  StateChanged();
}

void GLDevice::Replay() {
  const bool logging = logging_;
  // Keeps code that checks logging_, such as TextureWritten, from adding to the words being
  // walked; growth could move the storage under w and end.
  logging_ = false;
  CurrentContext();
  const std::uint32_t* w = log_.words.data();
  const std::uint32_t* end = w + log_.words.size();
  std::vector<os::Rect> rects;
  while (w < end) {
    const auto op = static_cast<LogOp>(*w & 0xFF);
    const std::uint32_t* p = w + 1;
    // Steps to the next record before this one runs, so the continue below skips just one draw. A
    // count of 4 moves w by 5 words, header included.
    w = p + (*w >> 8);
    const VertexLayout* layout = nullptr;
    const VertexShader* shader = nullptr;
    // Relies on the order of LogOp: the ops from Draw on are the ones that need a layout, which is
    // resolved from the state replayed so far.
    const bool draw = op >= LogOp::Draw;
    if (draw && ResolveLayout("a replayed draw", &layout, &shader) < 0) continue;
    switch (op) {
      case LogOp::Start: ApplyLoggedStart(p); break;
      case LogOp::RenderState: DoSetRenderState(p[0], p[1]); break;
      // Two values share a word: 0x0305 gives 3 and 5.
      case LogOp::StageState: DoSetStageState(p[0] >> 8, p[0] & 0xFF, p[1]); break;
      case LogOp::Texture: DoSetTexture(p[0], PointerAt<GLTexture>(p + 2)); break;
      // Nothing to run: the record matters to the comparison, and the write itself is not
      // repeated.
      case LogOp::TextureWritten: break;
      case LogOp::Transform: DoSetTransform(static_cast<int>(p[0]), ValueAt<Matrix>(p + 1)); break;
      case LogOp::Viewport: DoSetViewport(ValueAt<Viewport>(p)); break;
      case LogOp::Material: DoSetMaterial(ValueAt<Material>(p)); break;
      case LogOp::Light: DoSetLight(p[0], ValueAt<Light>(p + 1)); break;
      case LogOp::LightEnable: DoLightEnable(p[0], p[1] != 0); break;
      case LogOp::Stream: DoSetStream(p[0], PointerAt<GLVertexBuffer>(p + 2), p[1]); break;
      case LogOp::Indices: DoSetIndices(PointerAt<GLIndexBuffer>(p + 2), p[0]); break;
      case LogOp::Shader: DoSetShader(p[0]); break;
      case LogOp::Constant: {
        float v[4];
        std::memcpy(v, p + 1, sizeof v);
        DoSetConstant(p[0], v);
        break;
      }
      case LogOp::Clear:
        rects.resize(p[4]);
        // With no rectangles data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (p[4] > 0) std::memcpy(static_cast<void*>(rects.data()), p + 5, sizeof(os::Rect) * p[4]);
        // The third word holds the bits of a float: 0x3F800000 reads back as 1.0, where a plain
        // cast would give 1065353216.
        RunClear(p[4], rects.data(), p[0], p[1], ValueAt<float>(p + 2), p[3]);
        break;
      case LogOp::Draw:
        RunDraw(*layout, shader, static_cast<PrimitiveType>(p[0]), p[1], p[2], p[3]);
        break;
      case LogOp::DrawIndexed:
        RunDrawIndexed(*layout, shader, static_cast<PrimitiveType>(p[0]), p[1], p[2], p[3], p[4]);
        break;
      case LogOp::DrawUP:
        RunDrawUP(*layout, shader, static_cast<PrimitiveType>(p[0]), p[1], p[2], p[3]);
        break;
      case LogOp::DrawIndexedUP:
        RunDrawIndexedUP(*layout, shader, static_cast<PrimitiveType>(p[0]), p[1], p[2], p[3],
                         p[4] != 0, p[5], p[6], p[7]);
        break;
    }
  }
  logging_ = logging;
}

// ---- the present's question -------------------------------------------------------------------

bool GLDevice::FrameIsShown() const {
  // Equal commands are not enough: the frame must have drawn something and must not build on
  // pixels from before it.
  return log_.drew && !log_.readsBefore && log_.SameAs(shown_);
}

// ---- the window -----------------------------------------------------------------------------

int GLDevice::WindowEvent(void* device, SDL_Event* event) {
  // An event watch sees the events of all windows, so the id is checked first. SDL ignores the
  // value a watch returns.
  auto* d = static_cast<GLDevice*>(device);
  if (event->type != SDL_WINDOWEVENT || event->window.windowID != d->windowId_) return 0;
  switch (event->window.event) {
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE:
    case SDL_WINDOWEVENT_CLOSE:
      break;
    default:
      // Exposed, shown, moved, resized, restored, focus: the picture goes to the window again.
      d->windowStale_ = true;
      break;
  }
  return 0;
}

void GLDevice::WatchWindow(bool on) {
  if (on) {
    // The id is set before the watch is added, since WindowEvent compares against it. SDL keeps
    // the bare pointer to this device, so the watch must be taken off, with the same function and
    // pointer, before the device goes away.
    windowId_ = SDL_GetWindowID(window_);
    SDL_AddEventWatch(&GLDevice::WindowEvent, this);
  } else {
    SDL_DelEventWatch(&GLDevice::WindowEvent, this);
  }
}

}  // namespace gfx::gl
