// Checks and conversions of WAV files that come from outside (uploads,
// speech a script delivers, files handed to phones): whether a file is one
// the system plays, its length, u-law compression and bringing 16-bit PCM
// mono down to 8000 Hz. Pure functions of the file's bytes; any thread.
//
// The chunk walk ends at the RIFF size; a "fmt " chunk is judged by its
// whole format tag, channel count and sample rate; a file without a "fmt "
// chunk is no file the system can play.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/audio/wav_image.h"

// GSM, u-law or 16-bit PCM, mono, 8000 Hz.
bool wav_is_supported(const str& image);
bool wav_is_pcm_mono_8k(const str& image);
bool wav_is_ulaw_mono_8k(const str& image);
bool wav_is_pcm_stereo_8k(const str& image);

// Whole seconds of audio of a supported file; 0 for anything else.
int32_t wav_duration(const str& image);

// A PCM mono 8000 Hz file as a u-law file; anything else unchanged.
str wav_to_ulaw(const str& image);

// A PCM mono file at 8000 Hz or a multiple of it brought to 8000 Hz by
// averaging each group of samples; the empty text for anything else.
str wav_resample_to_8k(const str& image);
