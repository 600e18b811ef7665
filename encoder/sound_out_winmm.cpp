// Sound through the system's waveOut functions: the rest of the track goes
// to the device as one buffer, so nothing has to be handed over while playing.
#include <windows.h>
// mmsystem.h needs the types windows.h declares.
#include <mmsystem.h>

#include "encoder/sound.h"
#include "encoder/sound_out.h"

namespace roq {
namespace {

// The device reads straight from the movie's samples and keeps using header_ while it plays, so
// the movie must outlive this object.
class WaveOut : public SoundOut {
 public:
  WaveOut(HWAVEOUT device, const Movie& movie) : device_(device), movie_(movie) {}
  ~WaveOut() override {
    Stop();
    waveOutClose(device_);
  }

  void Start(size_t sampleFrame) override {
    // header_ is reused, so the device has to give it back before it is cleared.
    Stop();
    const size_t total = movie_.sound.size() / movie_.channels;
    if (sampleFrame >= total) return;
    header_ = {};
    header_.lpData =
        reinterpret_cast<LPSTR>(const_cast<int16_t*>(&movie_.sound[sampleFrame * movie_.channels]));
    // The length is in bytes: 11,025 stereo frames make 44,100.
    header_.dwBufferLength = DWORD((total - sampleFrame) * movie_.channels * sizeof(int16_t));
    if (waveOutPrepareHeader(device_, &header_, sizeof header_) != MMSYSERR_NOERROR) return;
    prepared_ = true;
    waveOutWrite(device_, &header_, sizeof header_);
  }

  // The reset comes first because a buffer still queued cannot be unprepared. It also makes a
  // second Stop harmless, as prepared_ is then false.
  void Stop() override {
    waveOutReset(device_);
    if (prepared_) waveOutUnprepareHeader(device_, &header_, sizeof header_);
    prepared_ = false;
  }

 private:
  HWAVEOUT device_;
  const Movie& movie_;
  WAVEHDR header_ = {};
  bool prepared_ = false;
};

}  // namespace

std::unique_ptr<SoundOut> OpenSoundOut(const Movie& movie, std::string& why) {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(movie.channels);
  format.nSamplesPerSec = kSoundRate;
  format.wBitsPerSample = 16;
  // PCM needs these two to agree with the other fields: stereo gives 4 bytes a frame and 88,200 a
  // second.
  format.nBlockAlign = WORD(movie.channels * 2);
  format.nAvgBytesPerSec = kSoundRate * format.nBlockAlign;
  HWAVEOUT device = nullptr;
  const MMRESULT rc = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (rc != MMSYSERR_NOERROR) {
    char text[MAXERRORLENGTH] = "";
    waveOutGetErrorTextA(rc, text, sizeof text);
    why = rc == MMSYSERR_NODRIVER || rc == MMSYSERR_BADDEVICEID ? "no sound device" : text;
    return nullptr;
  }
  // From here the returned object owns the device and closes it.
  return std::make_unique<WaveOut>(device, movie);
}

}  // namespace roq
