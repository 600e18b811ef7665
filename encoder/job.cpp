#include "encoder/job.h"

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "encoder/frame_reader.h"
#include "encoder/job_checks.h"
#include "encoder/partial_file.h"
#include "encoder/path_text.h"
#include "encoder/roq_writer.h"
#include "encoder/sound.h"
#include "encoder/sync.h"
#include "encoder/tga.h"
#include "encoder/thread_pool.h"
#include "encoder/wav.h"
#include "encoder/yuv.h"

namespace roq {
namespace {

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

// The picture size every frame must have, and the size it is padded to.
struct FrameSize {
  int width = 0, height = 0;
  int paddedWidth = 0, paddedHeight = 0;
  std::string firstPath;
};

// `into`: a frame whose planes' memory the new one takes over.
LoadedFrame Prepare(const RgbImage& image, const FrameSize& size, YuvFrame into = {}) {
  LoadedFrame frame;
  frame.yuv = std::move(into);
  if (size.paddedWidth != image.width || size.paddedHeight != image.height)
    RgbToYuv(PadImage(image, size.paddedWidth, size.paddedHeight), frame.yuv);
  else
    RgbToYuv(image, frame.yuv);
  return frame;
}

// The frames the encoder is done with, for the reader to convert the next
// ones into. A frame's planes and its file's bytes are a few hundred
// kilobytes each, blocks that a heap may give back to the system when they
// are freed and fault in anew when they are asked for again: under Wine that
// took 40-50 us a frame on the encoder's thread, which frees the frames, and
// longer than the reading on the thread that reads them.
class SpareFrames {
 public:
  YuvFrame Take() {
    std::lock_guard<Mutex> lock(mutex_);
    if (frames_.empty()) return {};
    YuvFrame frame = std::move(frames_.back());
    frames_.pop_back();
    return frame;
  }
  void Give(YuvFrame&& frame) {
    std::lock_guard<Mutex> lock(mutex_);
    frames_.push_back(std::move(frame));
  }

 private:
  Mutex mutex_;
  std::vector<YuvFrame> frames_;
};

// `image` and `bytes` are the reader's own, kept from frame to frame so that
// their memory is not asked of the system again for every frame (see SpareFrames).
LoadedFrame LoadFrame(const std::string& path, const FrameSize& size, RgbImage& image,
                      std::vector<uint8_t>& bytes, SpareFrames& spare) {
  LoadedFrame frame;
  // Judged from the header, so that a frame claiming a huge picture is never decoded.
  const auto sameSize = [&size](int width, int height) -> std::string {
    if (width == size.width && height == size.height) return {};
    return "the frame is " + DescribeSize(width, height) + ", but the first frame (" + size.firstPath +
           ") is " + DescribeSize(size.width, size.height) + "; all frames must have one size";
  };
  if (!ReadTga(path, image, frame.error, sameSize, &bytes)) return frame;
  return Prepare(image, size, spare.Take());
}

int RoundUp16(int v) { return (v + 15) / 16 * 16; }

// Reads and checks the sound; `sound` stays empty when the video has none.
// The track is made from it by MakeSoundTrack (see SoundMaker).
bool LoadSound(const param::ParamJob& job, const std::string& paramName, const JobObserver& observer,
               WavFile& sound, size_t& trackFrames, std::string& error) {
  const size_t videoFrames = job.frames.size();
  if (!job.soundOn) return true;
  if (job.soundFile.empty()) {
    error = paramName + ": SOUND is given without a file name";
    return false;
  }
  if (!ReadWavFile(job.soundFile, sound, error)) return false;
  if (sound.frames == 0) {
    observer.warn(job.soundFile + ": the sound holds no samples; the video has no sound");
    sound = WavFile{};
    return true;
  }
  const double soundSeconds = double(sound.frames) / sound.sampleRate;
  const double videoSeconds = double(videoFrames) / kFramesPerSecond;
  if (soundSeconds > videoSeconds + 0.5 / kFramesPerSecond)
    observer.warn(job.soundFile + ": the sound runs " + Seconds(soundSeconds) + ", the video " +
                  Seconds(videoSeconds) + "; the sound after the last frame is left out");
  trackFrames = SoundFrameStart(videoFrames, kFramesPerSecond);
  return true;
}

// Resamples the sound and encodes every frame's sound chunk beside the first
// frames: a few seconds of sound take as long as dozens of small frames, and
// the video does not need it. Like the frames' reading it is work aside for
// the encoder's threads (see FrameReader), or where they take none, a thread
// of its own. Until it is done the frames' chunks wait in memory, at most
// kMaxWaiting of them. Only the chunks are kept, half the memory of the track.
class SoundMaker {
 public:
  static constexpr size_t kMaxWaiting = 64;

  // The track of `trackFrames` sound frames, cut into the chunks of `videoFrames` video frames.
  SoundMaker(WavFile sound, size_t trackFrames, size_t videoFrames, const FrameReader::Runner& runner)
      : sound_(std::move(sound)) {
    if (sound_.frames == 0) {
      told_ = true;
      return;
    }
    auto make = [this, trackFrames, videoFrames] { Make(trackFrames, videoFrames); };
    if (runner(make)) return;
    try {
      thread_ = std::thread(make);
    } catch (const std::system_error&) {
      make();  // no thread to be had: made here
    }
  }
  ~SoundMaker() { Wait(); }
  SoundMaker(const SoundMaker&) = delete;
  SoundMaker& operator=(const SoundMaker&) = delete;

  bool Ready() {
    std::lock_guard<Mutex> lock(mutex_);
    return told_;
  }
  // Waits for the chunks; what making them threw is thrown here. Whether
  // the video has sound.
  bool Made() {
    Wait();
    if (thrown_) std::rethrow_exception(thrown_);
    return !chunks_.empty();
  }
  // Once Made has returned: video frame `frame`'s sound chunk, empty where it has none.
  std::span<const uint8_t> Chunk(size_t frame) const {
    if (frame + 1 >= chunkEnds_.size()) return {};
    return std::span<const uint8_t>(chunks_).subspan(chunkEnds_[frame],
                                                     chunkEnds_[frame + 1] - chunkEnds_[frame]);
  }

 private:
  void Make(size_t trackFrames, size_t videoFrames) {
    try {
      SoundTrack track;
      {
        // The samples are converted here too, not before the first frame.
        WavAudio audio;
        ConvertWav(sound_, audio);
        sound_ = WavFile{};
        track = MakeSoundTrack(audio, trackFrames);
      }
      DpcmState dpcm;
      chunkEnds_.assign(1, 0);
      for (size_t frame = 0; frame < videoFrames; ++frame) {
        const size_t start = std::min(SoundFrameStart(frame, kFramesPerSecond), track.Frames());
        const size_t end = std::min(SoundFrameStart(frame + 1, kFramesPerSecond), track.Frames());
        if (end > start) AppendSoundChunk(chunks_, track, start, end - start, dpcm);
        chunkEnds_.push_back(chunks_.size());
      }
    } catch (...) {
      thrown_ = std::current_exception();
    }
    // The last touch of this object, under mutex_, so that Wait cannot
    // return, and the object go, while the work still uses it.
    std::lock_guard<Mutex> lock(mutex_);
    told_ = true;
    made_.notify_all();
  }
  void Wait() {
    {
      std::unique_lock<Mutex> lock(mutex_);
      made_.wait(lock, [this] { return told_; });
    }
    if (thread_.joinable()) thread_.join();
  }

  WavFile sound_;
  std::vector<uint8_t> chunks_;    // every frame's sound chunk, one after the other
  std::vector<size_t> chunkEnds_;  // per frame the start of its chunk, then the end of the last
  std::exception_ptr thrown_;
  bool told_ = false;  // Make is done with this object; guarded by mutex_
  Mutex mutex_;
  ConditionVariable made_;
  std::thread thread_;
};

#ifdef __linux__
// The encoder's workers, started by a thread of its own while this one checks
// the job and reads the sound and the first frame: each start costs the
// thread that makes it some 50 us, 0.7 ms for every core's worker, which the
// first frame waited for. A new thread is placed on its maker's processor
// and waits there while its maker works (see kStartInTree in
// thread_pool.cpp), so the starter is moved off this thread's processor at
// once and only then given back every processor, which the workers it starts
// take from it.
class WorkerStart {
 public:
  explicit WorkerStart(int threads) : threads_(threads) {
    if (ThreadPool::SizeFor(threads) == 1) return;
    cpu_set_t all;
    const bool known = sched_getaffinity(0, sizeof all, &all) == 0;
    try {
      starter_ = std::thread([this, all, known] {
        moved_.wait(false);
        if (known) pthread_setaffinity_np(pthread_self(), sizeof all, &all);
        try {
          pool_ = std::make_unique<ThreadPool>(threads_);
        } catch (...) {
          // Take tries again once this thread has ended: the thread it gives
          // back may be the one the pool needs.
        }
      });
    } catch (const std::system_error&) {
      return;  // no thread to be had: Take starts the workers, or says why it cannot
    }
    const int here = sched_getcpu();
    if (known && here >= 0 && here < CPU_SETSIZE) {
      cpu_set_t others = all;
      CPU_CLR(here, &others);
      if (CPU_COUNT(&others) > 0) pthread_setaffinity_np(starter_.native_handle(), sizeof others, &others);
    }
    moved_.store(true);
    moved_.notify_one();
  }
  ~WorkerStart() {
    if (starter_.joinable()) starter_.join();
  }
  WorkerStart(const WorkerStart&) = delete;
  WorkerStart& operator=(const WorkerStart&) = delete;

  // The workers, for the encoder. Where the starter could not start them,
  // they are started here, where the encoder would have started them itself,
  // and what that throws is the system's answer.
  std::unique_ptr<ThreadPool> Take() {
    if (starter_.joinable()) starter_.join();
    return pool_ ? std::move(pool_) : std::make_unique<ThreadPool>(threads_);
  }

 private:
  const int threads_;
  std::unique_ptr<ThreadPool> pool_;
  std::atomic<bool> moved_{false};
  std::thread starter_;
};
#else
// Elsewhere the encoder starts its workers itself (on Windows they start one another).
class WorkerStart {
 public:
  explicit WorkerStart(int) {}
  std::unique_ptr<ThreadPool> Take() { return nullptr; }
};
#endif

}  // namespace

std::string FramePath(const std::string& inputDir, const std::string& name) {
  if (inputDir.empty()) return name;
  if (IsPathSeparator(inputDir.back())) return inputDir + name;
#ifdef _WIN32
  return inputDir + "\\" + name;
#else
  return inputDir + "/" + name;
#endif
}

RgbImage PadImage(const RgbImage& image, int width, int height) {
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(size_t(width) * height * 3);
  const size_t inRow = size_t(image.width) * 3;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = &image.rgb[size_t(std::min(y, image.height - 1)) * inRow];
    uint8_t* dst = &out.rgb[size_t(y) * width * 3];
    std::copy(src, src + inRow, dst);
    for (int x = image.width; x < width; ++x) std::copy(src + inRow - 3, src + inRow, dst + size_t(x) * 3);
  }
  return out;
}

bool RunJob(const param::ParamJob& job, const std::string& paramName, const VideoOptions& options,
            const JobObserver& observer, JobResult& result, std::string& error) {
  WorkerStart workers(options.threads);
  if (!CheckJob(job, paramName, observer, error)) return false;
  WavFile soundFile;
  size_t trackFrames = 0;
  if (!LoadSound(job, paramName, observer, soundFile, trackFrames, error)) return false;

  const int total = int(job.frames.size());
  FrameSize size;
  size.firstPath = FramePath(job.inputDir, job.frames[0]);
  RgbImage first;
  if (!ReadTga(size.firstPath, first, error, FrameSizeProblem)) return false;
  size.width = first.width;
  size.height = first.height;
  size.paddedWidth = RoundUp16(first.width);
  size.paddedHeight = RoundUp16(first.height);
  if (size.paddedWidth != size.width || size.paddedHeight != size.height)
    observer.warn("frames of " + DescribeSize(size.width, size.height) +
                  " are not a multiple of 16 in size; they are padded to " +
                  DescribeSize(size.paddedWidth, size.paddedHeight) + " by repeating their edge pixels");
  if (size.paddedWidth > kPlayerMaxSize || size.paddedHeight > kPlayerMaxSize)
    observer.warn("the video is " + DescribeSize(size.paddedWidth, size.paddedHeight) +
                  "; common players refuse RoQ files over " + std::to_string(kPlayerMaxSize) +
                  " pixels in either direction");

  PartialFile file(job.filename);
  if (!file.Open(error)) return false;
  std::vector<uint8_t> bytes;
  AppendSignature(bytes, kFramesPerSecond);
  AppendInfo(bytes, size.paddedWidth, size.paddedHeight);
  if (!file.Write(bytes, error)) return false;

  // The current frame and the one after it, where the reader has it already:
  // the encoder loads that one beside the end of the current one (see
  // EncodeFrame) and may still read its planes until its next call or its
  // end, so they are declared before it.
  LoadedFrame current, next;
  bool haveNext = false;
  VideoEncoder encoder(size.paddedWidth, size.paddedHeight, options, workers.Take());
  // Where the encoder runs a thread on every core, the sound and the frames
  // are made by its threads between their loops rather than by threads of
  // their own, which would take a processor from a loop's task. With fewer
  // encoder threads than cores, threads of their own run on a free core
  // instead of holding up one of the encoder's few. Declared after the
  // encoder, so that they end first.
  const unsigned cores = std::thread::hardware_concurrency();
  const bool everyCore = options.threads <= 0 || cores == 0 || unsigned(options.threads) >= cores;
  const FrameReader::Runner aside = [&](std::function<void()> work) {
    return everyCore && encoder.RunAside(std::move(work));
  };
  SoundMaker soundMaker(std::move(soundFile), trackFrames, size_t(total), aside);
  // Frames are read and converted a few ahead while the encoder works.
  const int ahead = int(std::clamp(cores, 1u, 4u));
  current = Prepare(first, size);
  first = RgbImage();
  RgbImage readerImage;
  std::vector<uint8_t> readerBytes;
  SpareFrames spare;
  FrameReader reader(
      1, total, ahead,
      [&](int index) {
        return LoadFrame(FramePath(job.inputDir, job.frames[index]), size, readerImage, readerBytes, spare);
      },
      aside);
  // The video chunks of the frames [written, i) while the sound is made.
  std::vector<std::vector<uint8_t>> waiting;
  int written = 0;
  bool soundMade = false, hasSound = false;
  auto appendSound = [&](int frame) {
    const std::span<const uint8_t> chunk = soundMaker.Chunk(size_t(frame));
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  };
  // Writes each waiting frame after its sound chunk.
  auto writeWaiting = [&] {
    if (!soundMade) {
      hasSound = soundMaker.Made();
      soundMade = true;
    }
    for (const std::vector<uint8_t>& video : waiting) {
      bytes.clear();
      appendSound(written++);
      bytes.insert(bytes.end(), video.begin(), video.end());
      if (!file.Write(bytes, error)) return false;
    }
    waiting.clear();
    return true;
  };
  for (int i = 0; i < total; ++i) {
    if (i > 0) {
      spare.Give(std::move(current.yuv));
      current = haveNext ? std::move(next) : reader.Next();
      if (!current.error.empty()) {
        error = current.error;
        return false;
      }
    }
    haveNext = i + 1 < total && reader.TryNext(next);
    const YuvFrame* following = haveNext && next.error.empty() ? &next.yuv : nullptr;
    if (soundMade || soundMaker.Ready()) {
      if (!writeWaiting()) return false;
      bytes.clear();
      appendSound(written++);
      encoder.EncodeFrame(current.yuv, bytes, following);
      if (!file.Write(bytes, error)) return false;
    } else {
      waiting.emplace_back();
      encoder.EncodeFrame(current.yuv, waiting.back(), following);
      if (waiting.size() >= SoundMaker::kMaxWaiting && !writeWaiting()) return false;
    }
    if (observer.step && !observer.step(i + 1, total)) {
      error = job.filename + ": cancelled; no video was written";
      return false;
    }
  }
  if (!writeWaiting()) return false;
  if (!file.Commit(error)) return false;
  result.output = job.filename;
  result.bytes = file.written();
  result.frames = total;
  result.width = size.paddedWidth;
  result.height = size.paddedHeight;
  result.sound = hasSound;
  result.seconds = double(total) / kFramesPerSecond;
  if (observer.made) observer.made(result);
  return true;
}

}  // namespace roq
