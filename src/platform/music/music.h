// music: the small music-and-effects engine the game's audio code runs on, in place
// of the Windows music API it was written for.
//
// Promises:
// - Loading: segments from RIFF WAVE files (PCM 8/16/24/32-bit, 32-bit float, mono or
//   stereo, any rate from 1 to 768 kHz) and from Standard MIDI Files (also RIFF RMID).
// - Leniency where players agree, with a debug line saying what was mended: a WAV cut
//   short gives its whole frames, a frame is its channels' samples whatever the block
//   size says, and the first data chunk is the sound; MIDI running status survives meta
//   and SysEx events, and real-time bytes are skipped. The loader checks a whole WAV and
//   keeps its samples as stored.
// - WAV conversion: decoding, and at another rate resampling by libsoxr (linear phase, no
//   added delay), runs on a worker thread from the download on. The first play on the path
//   waits for it when it has not finished, so it still starts on its block. A WAV at the
//   mix rate plays sample for sample. Unloading or releasing a segment never waits for its
//   conversion.
// - Mixing: a performance mixes every playing instance of every segment into stereo float
//   at 44.1 or 48 kHz: one primary segment at a time and any number of secondary ones,
//   repeats, immediate stop, per-audio-path volume in hundredths of a decibel, and a
//   master tempo for segments whose own tempo track is switched off.
// - Notifications: start, end, almost-end, loop and abort, queued for the main thread
//   behind an auto-reset event.
// - MIDI: synthesised by FluidSynth from a General MIDI SoundFont found at run time;
//   without one, MIDI segments play silently but keep their timing. The SoundFont loads on
//   a thread of its own from the first MIDI download on a path; the first MIDI play on
//   that path waits for the load when it has not finished (a SoundFont that then fails to
//   load leaves the path silent, as having none does).
// - No sound device: the mixer runs from a clock, so playing state and notifications
//   behave the same; what ALSA would say about the missing device goes to the debug
//   output, not to standard error.
// - Tests: a performance in manual mode is rendered only by Render.
//
// Not provided: styles, bands, DLS collections, scripts, 3D paths, effects, segment
// states as objects, loader caching by name.
//
// Timing decisions:
// - "Default boundary": a primary or secondary play starts with the next mixed block
//   of 64 frames (at most 1.4 ms later than the render it lands in).
// - A new primary replaces the playing primary at once; the replaced one gets an
//   abort notification.
// - Almost-end comes 250 ms before the final end (at the start for shorter sounds);
//   never while a segment repeats forever.
// - Stop sends an abort for each instance it ends; there is no end after an abort.
// - The master tempo (120 beats per minute until set) drives only segments whose
//   tempo track was switched off; it is read at each block, so a change applies to
//   those playing at once.
// - MIDI events are placed on 64-frame blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/types.h"

namespace music {

using Result = os::Result;
constexpr Result kOk = os::kOk;
constexpr Result kFalse = os::kFalse;
constexpr Result kFail = os::kFail;
constexpr Result kInvalidArg = os::kInvalidArg;
constexpr Result kOutOfMemory = os::kOutOfMemory;
constexpr Result kInvalidCall = static_cast<Result>(0x82100001u);
constexpr Result kNotFound = static_cast<Result>(0x82100002u);
constexpr Result kBadData = static_cast<Result>(0x82100003u);

enum NotificationType : std::uint32_t { NotificationSegment = 1 };

enum NotificationOption : std::uint32_t {
  NotifySegmentStart = 0,
  NotifySegmentEnd = 1,
  NotifySegmentAlmostEnd = 2,
  NotifySegmentLoop = 3,
  NotifySegmentAbort = 4,
};

constexpr std::uint32_t RepeatInfinite = 0xFFFFFFFFu;

enum PlayFlags : std::uint32_t {
  PlayDefault = 0,
  PlaySecondary = 1u << 0,
};

enum PathType : std::uint32_t {
  PathSharedStereoPlusReverb = 1,
  PathDynamicStereo = 2,
};

enum AudioFlags : std::uint32_t { AudioAll = 0xFFFFFFFFu };

enum class SegmentKind { Wave, Midi };

enum class OutputMode {
  Device,  // the default sound device; falls back to Clock when none opens
  Clock,   // no device: a thread mixes at real-time pace and drops the sound
  Manual,  // nothing runs by itself; Performance::Render mixes
};

struct AudioConfig {
  OutputMode output = OutputMode::Device;
  std::uint32_t sampleRate = 0;  // 0: 48000, or what the device prefers of 44100/48000
};

// The configuration InitAudio uses when it is given none (tests set Manual here).
void SetDefaultAudioConfig(const AudioConfig& config);
AudioConfig DefaultAudioConfig();

// SoundFont choice: null searches (QUARVEND_SOUNDFONT, SDL_SOUNDFONTS, FluidSynth's
// synth.default-soundfont, then the usual Debian files), "" means none.
void SetSoundFontOverride(const char* path);
// The SoundFont the next synthesiser loads, or "" when there is none.
const char* CurrentSoundFont();

class Unknown {
 public:
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  virtual ~Unknown() = default;
};

// Auto-reset event: Wait returns true once per Signal (or per burst of them).
class Event {
 public:
  virtual bool Wait(std::uint32_t milliseconds) = 0;
  virtual void Signal() = 0;
  virtual ~Event() = default;
};
Event* CreateEvent();
void CloseEvent(Event* event);

class AudioPath;

class Segment : public Unknown {
 public:
  virtual SegmentKind Kind() const = 0;
  // Plays after the first pass; RepeatInfinite loops until stopped. Taken at each play.
  virtual Result SetRepeats(std::uint32_t repeats) = 0;
  // Accepts the segment as a Standard MIDI File; fails for WAV segments.
  virtual Result MarkStandardMidi() = 0;
  // Later plays ignore the file's tempo map and follow the performance's master tempo.
  virtual Result DisableTempoTrack() = 0;
  // Makes the segment audible on the path (WAV: its conversion to the path's rate
  // starts on a worker thread; MIDI: the path's synthesiser starts loading; fails when
  // no SoundFont is found). Returns at once. A segment not downloaded plays silently.
  virtual Result Download(AudioPath* path) = 0;
  virtual Result Unload(AudioPath* path) = 0;
  // One pass at the segment's own tempo.
  virtual double LengthSeconds() const = 0;
};

class AudioPath : public Unknown {
 public:
  // Level in hundredths of a decibel (0 is full, -9600 silent), reached linearly in
  // decibels over the duration.
  virtual Result SetVolume(std::int32_t level, std::uint32_t durationMs) = 0;
  virtual std::int32_t Volume() const = 0;
};

class Loader : public Unknown {
 public:
  // Relative names are looked up here; null or "" takes the current directory as it
  // is at this call.
  virtual Result SetSearchDirectory(const char* directory, bool clearCache) = 0;
  // Names may use backslashes; each component also matches case-insensitively.
  virtual Result LoadObjectFromFile(const char* name, Segment** out) = 0;
  virtual Result LoadObjectFromMemory(const void* data, std::size_t size, Segment** out) = 0;
};

struct Notification {
  NotificationOption option = NotifySegmentStart;
  // The segment the instance played, with a reference the receiver releases; null
  // when the instance's segment is unknown.
  Segment* segment = nullptr;
};

class Performance : public Unknown {
 public:
  virtual Result AddNotificationType(NotificationType type) = 0;
  virtual Result SetNotificationHandle(Event* event, std::int64_t minimumTime) = 0;
  // config null: DefaultAudioConfig(). Creates the default path.
  virtual Result InitAudio(const AudioConfig* config, PathType defaultPath, std::uint32_t channels,
                           std::uint32_t flags) = 0;
  virtual Result CreateStandardAudioPath(PathType type, std::uint32_t channels, bool activate,
                                         AudioPath** out) = 0;
  // path null: the default path. flags: PlayFlags.
  virtual Result PlaySegmentEx(Segment* segment, std::uint32_t flags, std::int64_t startTime,
                               AudioPath* path) = 0;
  // Ends every instance of the segment at once.
  virtual Result StopEx(Segment* segment, std::int64_t time, std::uint32_t flags) = 0;
  // segment null: everything.
  virtual Result Stop(Segment* segment, std::int64_t time, std::uint32_t flags) = 0;
  // kOk when an instance of the segment plays, else kFalse.
  virtual Result IsPlaying(const Segment* segment) = 0;
  // Instances playing, of one segment or (null) of all.
  virtual std::uint32_t InstanceCount(const Segment* segment) = 0;
  // The master tempo in beats per minute, from now on.
  virtual Result SetMasterTempo(double beatsPerMinute) = 0;
  // kOk with one notification, kFalse when the queue is empty.
  virtual Result GetNotification(Notification* out) = 0;
  // Stops everything, drops the queue and leaves the output; the object stays valid.
  virtual Result CloseDown() = 0;
  virtual std::uint32_t SampleRate() const = 0;
  // Manual mode only: mixes the next frames into interleaved stereo floats.
  virtual Result Render(float* stereo, std::uint32_t frames) = 0;
};

Result CreateLoader(Loader** out);
Result CreatePerformance(Performance** out);

}  // namespace music
