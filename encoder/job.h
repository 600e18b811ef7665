#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "encoder/image.h"
#include "encoder/video_encoder.h"
#include "form/param_reader.h"

namespace roq {

constexpr int kFramesPerSecond = 30;
// Players commonly refuse larger pictures; the file is still written.
constexpr int kPlayerMaxSize = 1024;
// The largest picture the video encoder takes, in each direction.
constexpr int kEncoderMaxSize = 4096;

// What a finished run made.
struct JobResult {
  std::string output;
  uint64_t bytes = 0;
  int frames = 0;
  int width = 0, height = 0;
  bool sound = false;
  double seconds = 0;
};

// How the run reports to whoever watches it.
struct JobObserver {
  std::function<void(const std::string&)> warn;
  // Called after every frame written; returning false cancels the run.
  std::function<bool(int done, int total)> step;
  // Called as the frames are checked, before any is read (a long list takes
  // seconds on some systems); returning false cancels the run.
  std::function<bool(int checked, int total)> check;
  // Called once the video is complete under its name and the run has nothing
  // left to write, before the run's threads are ended: a caller that needs
  // nothing more may report the result and end the process there.
  std::function<void(const JobResult&)> made;
};

// Encodes the job into its FILENAME, once CheckJob (encoder/job_checks.h)
// has found nothing that keeps it from being made. The file appears only when
// it is complete: it is written under a temporary name beside it and renamed
// at the end, so a failed or cancelled run leaves an earlier file of that name
// as it was. `paramName` names the parameter file in messages.
bool RunJob(const param::ParamJob& job, const std::string& paramName, const VideoOptions& options,
            const JobObserver& observer, JobResult& result, std::string& error);

// Where a frame is found: the input directory joined with the frame's name.
std::string FramePath(const std::string& inputDir, const std::string& name);

// Grows the picture to width x height by repeating its last column and row.
RgbImage PadImage(const RgbImage& image, int width, int height);

}  // namespace roq
