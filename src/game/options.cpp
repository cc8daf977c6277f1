#include "game/options.h"

#include <cstdio>
#include <string>

#include "app/game_app.h"
#include "audio/audio_manager.h"
#include "platform/os/os.h"

void InitOptions() {
  Options.musicOn = 1;
  Options.soundOn = 1;
  Options.extraSoundsOn = 1;
  Options.spareChoiceA = 1;
  Options.fogMode = 0;
  Options.spareChoiceB = 2;
  Options.textureSet = 0;
  Options.spareValue = 0;
  Options.volume = 100;
  Options.shadowsOn = Application.depthFormat == gfx::Format::D16 ? 0 : 1;
  LoadOptions();
}

std::int32_t LoadOptions() {
  os::File* file = os::OpenForRead(OptionsFileName);
  if (file == nullptr) return 0;
  // The bytes read go straight over the record: a short file replaces only the leading
  // bytes, anything past the fortieth is ignored.
  std::uint8_t bytes[OptionsFileSize];
  EncodeOptions(Options, bytes);
  os::ReadBytes(file, bytes, OptionsFileSize);
  os::Close(file);
  DecodeOptions(bytes, &Options);
  ApplyVolumeOption();
  return 1;
}

std::int32_t SaveOptions() {
  std::uint8_t bytes[OptionsFileSize];
  EncodeOptions(Options, bytes);
  // Written beside the old file and moved over it only when complete, so a failed save
  // never leaves a damaged or empty options file behind.
  const std::string temporary = std::string(OptionsFileName) + ".new";
  os::File* file = os::OpenForWrite(temporary.c_str());
  if (file == nullptr) return 0;
  const std::uint32_t written = os::WriteBytes(file, bytes, OptionsFileSize);
  const bool closed = os::Close(file);
  const std::string temporaryHost = os::ToHostPath(temporary.c_str());
  if (written != OptionsFileSize || !closed) {
    std::remove(temporaryHost.c_str());
    return 0;
  }
  if (std::rename(temporaryHost.c_str(), os::ToHostPath(OptionsFileName).c_str()) != 0) {
    std::remove(temporaryHost.c_str());
    return 0;
  }
  return 1;
}
