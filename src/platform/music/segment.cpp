#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include <soxr.h>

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
  const std::uint32_t channels = source.channels;
  out->channels = channels == 2 ? 2 : 1;
  out->samples.assign(std::size_t(out->frames * out->channels), 0.0f);
  if (out->frames == 0 || channels == 0) return out;
  const float* in = source.samples.data();
  std::vector<float> resampled;
  if (source.rate != rate) {
    // Linear-phase, 20-bit quality: images of the source's band stay near the float
    // noise floor, and the output is aligned with the input, so a sound starts on the
    // frame it is played at.
    resampled.assign(std::size_t(out->frames) * channels, 0.0f);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t made = 0;
    const soxr_error_t error = soxr_oneshot(source.rate, rate, channels, in, std::size_t(source.frames), nullptr,
                                            resampled.data(), resampled.size() / channels, &made, &io, &quality,
                                            nullptr);
    if (error) {
      host::Debug("music: resampling from %u Hz failed: %s", unsigned(source.rate), error);
      return out;  // silent, at the right length
    }
    in = resampled.data();
  }
  for (std::uint64_t i = 0; i < out->frames; ++i)
    for (std::uint32_t c = 0; c < out->channels; ++c)
      out->samples[std::size_t(i) * out->channels + c] = in[std::size_t(i) * channels + c];
  return out;
}

float LevelToGain(double level) {
  if (level <= -9600.0) return 0.0f;
  return float(std::pow(10.0, level / 2000.0));
}

SegmentImpl::SegmentImpl(std::shared_ptr<const WavSource> wave) : kind_(SegmentKind::Wave), wave_(std::move(wave)) {}

SegmentImpl::SegmentImpl(std::shared_ptr<const MidiSong> song)
    : kind_(SegmentKind::Midi), wave_(std::make_shared<const WavSource>()), song_(std::move(song)) {}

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
    // The conversion runs on a worker; the first play on the path waits for it if it
    // has to. Paths at one rate share it.
    const std::uint32_t rate = p->performance()->SampleRate();
    std::shared_ptr<WaveJob> converted;
    for (const auto& d : downloads_)
      if (d.wave && d.wave->rate() == rate) converted = d.wave;
    if (!converted) converted = StartConversion(wave_, rate);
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

// A conversion still running when its last download goes finishes on its worker and is
// dropped there: neither Unload nor the segment's release waits for it.
Result SegmentImpl::Unload(AudioPath* path) {
  if (!path) return kInvalidArg;
  const std::uint64_t id = static_cast<AudioPathImpl*>(path)->core()->id;
  auto it = std::remove_if(downloads_.begin(), downloads_.end(), [id](const Downloaded& d) { return d.pathId == id; });
  if (it == downloads_.end()) return kFalse;
  downloads_.erase(it, downloads_.end());
  return kOk;
}

double SegmentImpl::LengthSeconds() const {
  const WavLayout& w = wave_->layout;
  if (kind_ == SegmentKind::Wave) return w.rate ? double(w.frames) / w.rate : 0.0;
  return song_->LengthSeconds();
}

std::shared_ptr<const WaveData> SegmentImpl::WaveFor(std::uint64_t pathId) const {
  for (const auto& d : downloads_)
    if (d.pathId == pathId) return d.wave ? d.wave->Get() : nullptr;
  return nullptr;
}

bool SegmentImpl::DownloadedTo(std::uint64_t pathId) const {
  for (const auto& d : downloads_)
    if (d.pathId == pathId) return true;
  return false;
}

}  // namespace music
