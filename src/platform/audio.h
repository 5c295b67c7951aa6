// Sound handles the way the game's sound code expects them: load a sound file from memory, play
// it once or looped, change its volume, pan and frequency, set loop points, seek, ask for its
// position and length. A handle is an int that is never 0 or -1 when valid; it carries a
// generation, so deleting it twice, or deleting a stale copy, leaves newer sounds alone.
// Functions given an invalid handle do nothing and return false or -1.
//
// Units:
// - Volume runs from 0 (silent) to kSoundVolumeMax (full), through one of two curves (below).
// - Pan runs from -kSoundPanMax (left only) through 0 (centre) to kSoundPanMax (right only).
// - Frequency is the playback rate in Hz; the file's own rate plays at normal speed and pitch,
//   twice that rate an octave higher and twice as fast.
// - Positions, lengths and loop points count sample frames of the file (one frame holds every
//   channel), or milliseconds of the file at its own rate (frames × 1000 / rate, rounded down).
//
// Playing: a sound streamed from its compressed image (music) plays on one voice at a time; a
// sound loaded to be decoded (effects) can play on up to `voices` voices at once, so a new play
// from the top overlaps a play still sounding and, once every voice is busy, restarts the oldest.
// Stopping keeps the position, which a play that does not rewind resumes; a sound that plays to
// its end comes back to the top. All functions are for the game thread; a background pump (see
// audio_device.h) keeps streams fed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// --- Device ---------------------------------------------------------------------------------

// Starts opening the default sound output; on a machine without one, a null output that plays
// silently with the right timing. The output opens on a thread of its own while the program goes
// on; the first sound (and IsAudioOpen, AudioSampleRate) waits for it. Unless ALSOFT_DRIVERS
// chooses the output, this may set that variable: call it early, before other threads start.
// True once the opening has started.
bool InitAudio();
// Opens an output that mixes only when RenderAudio asks (tests and tools); stereo at sampleRate.
bool InitAudioLoopback(int sampleRate);
// Deletes every sound, stops the pump and closes the output.
void ShutdownAudio();
// Whether an output is open (once one that InitAudio started has opened).
bool IsAudioOpen();
// The output's mixing rate in Hz (0 when closed).
int AudioSampleRate();
// Mixes the next `frames` stereo frames into `out` (interleaved, full scale ±1.0). Only for an
// output opened with InitAudioLoopback.
bool RenderAudio(float* out, int frames);

// --- Volume curves --------------------------------------------------------------------------

constexpr int kSoundVolumeMax = 255;
constexpr int kSoundPanMax = 255;

// The current curve squares the volume's fraction of full scale: gain = (v / 255)^2, so that
// equal steps of volume sound like roughly equal steps of loudness (a linear gain crowds all
// the audible change into the bottom of the range). The older curve, for games made before the
// current one (DataVersion 210 and earlier), is linear in amplitude and reaches full level at
// 100: gain = min(v, 100) / 100. Such games pass volumes in percent (100 = full) where newer ones
// pass percent × 2.5, so games of either kind sound at (nearly) full level at 100 percent.
enum class SoundVolumeCurve { Current, Older };
void SetSoundVolumeCurve(SoundVolumeCurve curve);
// The curve in use (Current until set).
SoundVolumeCurve GetSoundVolumeCurve();
// The amplitude factor that `volume` (clamped to 0..kSoundVolumeMax) gives under `curve`.
double SoundVolumeGain(int volume, SoundVolumeCurve curve);
// The amplitude factors of the left and right channel for `pan`: the side away from the pan is
// lowered linearly, (kSoundPanMax - |pan|) / kSoundPanMax; the other side stays at 1.
void SoundPanGains(int pan, double& left, double& right);

// --- Handles --------------------------------------------------------------------------------

// Stream: keep the compressed file in memory and decode while playing (music, ambient sound).
// Decode: decode everything at load (effects: starts at once, may overlap itself). A sound
// longer than about 95 seconds at 44.1 kHz (audio_detail::kMaxDecodedFrames) is not decoded at
// load: each of its voices decodes while it plays, as music does, and it overlaps all the same.
enum class SoundLoadMode { Stream, Decode };
constexpr int kMaxSoundVoices = 8;

// Loads a sound from a file image in memory (Ogg Vorbis, WAV, MP3, FLAC and the rest that
// libsndfile reads). `voices` (1..kMaxSoundVoices) applies to Decode sounds. -1 on failure,
// also for an Ogg file beyond the limits of ogg_links.h and for a file that gives its length
// neither in its header nor in its last frame and is longer than loading may measure
// (audio_detail::kMaxCountedSamples, about 12 minutes of stereo at 44.1 kHz).
int LoadSoundFromMemory(const void* data, size_t size, SoundLoadMode mode, int voices = 1);
// A second handle on the same sound data with its own voices, position and settings; the loop
// points are copied, volume, pan and frequency start at their defaults. -1 on failure.
int DuplicateSound(int handle, int voices = 1);
// Stops and deletes one sound. False when the handle is not (or no longer) valid.
bool DeleteSound(int handle);
// Stops and deletes every sound; every handle given out so far becomes invalid.
void DeleteAllSounds();
// Whether the handle names a sound that exists.
bool IsSoundHandle(int handle);

enum class SoundPlayMode { Once, Loop };
// Plays from the top, or with fromTop false from the current position (where it was stopped
// or sought to). On a sound already playing: from the top starts another voice (decoded) or
// restarts it (streamed); otherwise it only switches between once and looped.
bool PlaySound(int handle, SoundPlayMode mode, bool fromTop = true);
// Stops every voice of the sound; its position stays where the newest voice was.
bool StopSound(int handle);
// Whether any voice of the sound is still sounding.
bool IsSoundPlaying(int handle);

// New volume, 0..kSoundVolumeMax (default full); takes effect at once.
bool SetSoundVolume(int handle, int volume);
// The volume last set (-1 for an invalid handle).
int GetSoundVolume(int handle);
// New pan, -kSoundPanMax..kSoundPanMax (default 0); takes effect at once.
bool SetSoundPan(int handle, int pan);
// The pan last set (0 for an invalid handle).
int GetSoundPan(int handle);
// Playback rate in Hz; 0 or less restores the file's own rate.
bool SetSoundFrequency(int handle, int frequency);
// The playback rate in Hz: right after loading, the file's own rate.
int GetSoundFrequency(int handle);

// Loop points, used while the sound plays looped: on reaching the loop end it goes on at the
// loop start. The default loop is the whole sound; an end of -1 means the end of the sound; a
// start at or past the end loops the whole sound.
bool SetSoundLoopStartSamples(int handle, int64_t frame);
bool SetSoundLoopEndSamples(int handle, int64_t frame);
bool SetSoundLoopStartMs(int handle, int64_t ms);
bool SetSoundLoopEndMs(int handle, int64_t ms);
// The loop points as set (the end -1 until one is set).
int64_t GetSoundLoopStartSamples(int handle);
int64_t GetSoundLoopEndSamples(int handle);

// Moves the sound (its newest voice, when playing) to a position; the next play that does not
// rewind starts there.
bool SetSoundPositionSamples(int handle, int64_t frame);
bool SetSoundPositionMs(int handle, int64_t ms);
// The position being heard (the newest voice), or where a stopped sound would resume.
int64_t GetSoundPositionSamples(int handle);
int64_t GetSoundPositionMs(int handle);
// The length of the sound (-1 for an invalid handle).
int64_t GetSoundLengthSamples(int handle);
int64_t GetSoundLengthMs(int handle);

}  // namespace platform
