#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/music/host.h"
#include "platform/music/performance.h"

namespace music {

std::uint64_t ConvertedFrames(std::uint64_t frames, std::uint32_t from, std::uint32_t to) {
  if (from == 0) return 0;
  if (from == to) return frames;
  return (frames * to + from - 1) / from;
}

std::shared_ptr<const WaveData> ConvertWave(const PcmData& source, std::uint32_t rate) {
  auto out = std::make_shared<WaveData>();
  out->rate = rate;
  out->frames = ConvertedFrames(source.frames, source.rate, rate);
  out->stereo.resize(std::size_t(out->frames * 2));
  const std::uint32_t channels = source.channels;
  const float* in = source.samples.data();
  const std::int64_t last = std::int64_t(source.frames) - 1;
  auto at = [&](std::int64_t frame, std::uint32_t c) {
    frame = std::clamp<std::int64_t>(frame, 0, last);
    return in[std::size_t(frame) * channels + c];
  };
  const double step = double(source.rate) / double(rate);
  for (std::uint64_t i = 0; i < out->frames; ++i) {
    float sides[2] = {0.0f, 0.0f};
    if (source.rate == rate) {
      for (std::uint32_t c = 0; c < channels; ++c) sides[c] = in[std::size_t(i) * channels + c];
    } else {
      const double pos = double(i) * step;
      const std::int64_t k = std::int64_t(pos);
      const float t = float(pos - double(k));
      for (std::uint32_t c = 0; c < channels; ++c) {
        const float y0 = at(k - 1, c), y1 = at(k, c), y2 = at(k + 1, c), y3 = at(k + 2, c);
        const float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
        const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        const float cc = -0.5f * y0 + 0.5f * y2;
        sides[c] = ((a * t + b) * t + cc) * t + y1;
      }
    }
    out->stereo[2 * i] = sides[0];
    out->stereo[2 * i + 1] = channels == 2 ? sides[1] : sides[0];
  }
  return out;
}

float LevelToGain(double level) {
  if (level <= -9600.0) return 0.0f;
  return float(std::pow(10.0, level / 2000.0));
}

SegmentImpl::SegmentImpl(PcmData wave) : kind_(SegmentKind::Wave), wave_(std::move(wave)) {}

SegmentImpl::SegmentImpl(std::shared_ptr<const MidiSong> song) : kind_(SegmentKind::Midi), song_(std::move(song)) {}

Result SegmentImpl::SetRepeats(std::uint32_t repeats) {
  repeats_ = repeats;
  return kOk;
}

Result SegmentImpl::MarkStandardMidi() { return kind_ == SegmentKind::Midi ? kOk : kInvalidArg; }

Result SegmentImpl::DisableTempoTrack() {
  tempoDisabled_ = true;
  return kOk;
}

Result SegmentImpl::Download(AudioPath* path) {
  if (!path) return kInvalidArg;
  auto* p = static_cast<AudioPathImpl*>(path);
  const std::uint64_t id = p->core()->id;
  if (kind_ == SegmentKind::Wave) {
    const std::uint32_t rate = p->performance()->SampleRate();
    std::shared_ptr<const WaveData> converted;
    for (const auto& d : downloads_)
      if (d.wave && d.wave->rate == rate) converted = d.wave;
    if (!converted) converted = ConvertWave(wave_, rate);
    for (auto& d : downloads_)
      if (d.pathId == id) {
        d.wave = converted;
        return kOk;
      }
    downloads_.push_back({id, converted});
    return kOk;
  }
  if (!p->performance()->EnsureSynth(*p->core())) return kNotFound;
  if (!DownloadedTo(id)) downloads_.push_back({id, nullptr});
  return kOk;
}

Result SegmentImpl::Unload(AudioPath* path) {
  if (!path) return kInvalidArg;
  const std::uint64_t id = static_cast<AudioPathImpl*>(path)->core()->id;
  auto it = std::remove_if(downloads_.begin(), downloads_.end(), [id](const Downloaded& d) { return d.pathId == id; });
  if (it == downloads_.end()) return kFalse;
  downloads_.erase(it, downloads_.end());
  return kOk;
}

double SegmentImpl::LengthSeconds() const {
  if (kind_ == SegmentKind::Wave) return wave_.rate ? double(wave_.frames) / wave_.rate : 0.0;
  return song_->LengthSeconds();
}

std::shared_ptr<const WaveData> SegmentImpl::WaveFor(std::uint64_t pathId) const {
  for (const auto& d : downloads_)
    if (d.pathId == pathId) return d.wave;
  return nullptr;
}

bool SegmentImpl::DownloadedTo(std::uint64_t pathId) const {
  for (const auto& d : downloads_)
    if (d.pathId == pathId) return true;
  return false;
}

}  // namespace music
