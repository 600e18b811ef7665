// Sound through ALSA: the track is handed over in pieces from the play
// window's timer, so no thread of its own is needed.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdarg>

#include "encoder/sound.h"
#include "encoder/sound_out.h"

namespace roq {
namespace {

// Keeps a tick or two of delay in the window's timer from being heard.
constexpr unsigned kLatencyMicroseconds = 250000;

// ALSA prints its own complaints; the window says what went wrong instead.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaOut : public SoundOut {
 public:
  AlsaOut(snd_pcm_t* pcm, const Movie& movie) : pcm_(pcm), movie_(movie) {}
  ~AlsaOut() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  void Start(size_t sampleFrame) override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    next_ = sampleFrame;
    running_ = true;
    Pump();
  }

  void Stop() override {
    running_ = false;
    snd_pcm_drop(pcm_);
  }

  void Pump() override {
    const size_t total = movie_.sound.size() / movie_.channels;
    while (running_ && next_ < total) {
      snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
      if (room < 0) {
        if (snd_pcm_recover(pcm_, int(room), 1) < 0) return;
        continue;
      }
      if (room == 0) return;
      const size_t n = std::min(size_t(room), total - next_);
      const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, &movie_.sound[next_ * movie_.channels], n);
      if (written < 0) {
        if (written == -EAGAIN || snd_pcm_recover(pcm_, int(written), 1) < 0) return;
        continue;
      }
      next_ += size_t(written);
    }
  }

 private:
  snd_pcm_t* pcm_;
  const Movie& movie_;
  size_t next_ = 0;
  bool running_ = false;
};

}  // namespace

std::unique_ptr<SoundOut> OpenSoundOut(const Movie& movie, std::string& why) {
  snd_lib_error_set_handler(Quiet);
  snd_pcm_t* pcm = nullptr;
  int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (rc < 0) {
    why = std::string("no sound device (") + snd_strerror(rc) + ")";
    return nullptr;
  }
  rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(movie.channels),
                          kSoundRate, 1, kLatencyMicroseconds);
  if (rc < 0) {
    snd_pcm_close(pcm);
    why = std::string("the sound device refuses 22,050 Hz 16-bit sound (") + snd_strerror(rc) + ")";
    return nullptr;
  }
  return std::make_unique<AlsaOut>(pcm, movie);
}

}  // namespace roq
