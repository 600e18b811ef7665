/*
 * Runs a background frame loader against callbacks that count their calls, number their frames, or
 * fail or throw on cue. Each test builds a reader over a range of indices whose end is excluded,
 * then pulls frames with Next while the callback records what was loaded. The counters are atomic
 * because the callback runs on a different thread from the test.
 */
#include "encoder/frame_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A frame whose one luma sample tells which frame it is.
roq::LoadedFrame Numbered(int index) {
  roq::LoadedFrame frame;
  frame.yuv.y.assign(1, uint8_t(index));
  return frame;
}

TEST(FrameReader, DeliversEveryFrameInOrderFromOneThreadNeverMoreThanAheadBeforeTheCaller) {
  constexpr int kAhead = 3;
  std::atomic<int> loaded{0}, taken{0}, mostAhead{0};
  std::mutex threadsLock;
  std::set<std::thread::id> threads;
  {
    roq::FrameReader reader(2, 40, kAhead, [&](int index) {
      {
        std::lock_guard<std::mutex> lock(threadsLock);
        threads.insert(std::this_thread::get_id());
      }
      // Loaded rises before the load returns and taken only after Next has returned, so a frame
      // being handed over still counts as ahead.
      const int ahead = ++loaded - taken.load();
      // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends once
      // the stored value is as high.
      for (int seen = mostAhead.load(); ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead);) {
      }
      return Numbered(index);
    });
    for (int i = 2; i < 40; ++i) {
      const roq::LoadedFrame frame = reader.Next();
      ++taken;
      ASSERT_TRUE(frame.error.empty());
      ASSERT_EQ(frame.yuv.y.at(0), i);
      // A pause in taking gives the loader time to run up to its limit.
      if (i == 10) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(reader.Next().error.size() > 0) << "asked past the end, it answers instead of waiting";
  }
  EXPECT_EQ(loaded.load(), 38);
  EXPECT_LE(mostAhead.load(), kAhead + 1);  // the one being taken and those waiting
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(FrameReader, StopsReadingAfterAFrameWithAnError) {
  std::atomic<int> loaded{0};
  roq::FrameReader reader(0, 100, 4, [&](int index) {
    ++loaded;
    roq::LoadedFrame frame = Numbered(index);
    if (index == 5) frame.error = "f005.tga: truncated";
    return frame;
  });
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(reader.Next().error.empty());
  EXPECT_EQ(reader.Next().error, "f005.tga: truncated");
  EXPECT_FALSE(reader.Next().error.empty());
  // Indices 0 to 5: nothing is loaded after the frame that carries the error.
  EXPECT_EQ(loaded.load(), 6);
}

TEST(FrameReader, WhatTheLoadThrowsComesOutOfNext) {
  roq::FrameReader reader(0, 10, 2, [](int index) -> roq::LoadedFrame {
    if (index == 1) throw std::runtime_error("out of memory");
    return Numbered(index);
  });
  EXPECT_TRUE(reader.Next().error.empty());
  EXPECT_THROW(reader.Next(), std::runtime_error);
}

TEST(FrameReader, LeftEarlyItReadsNoFurtherAndEnds) {
  std::atomic<int> loaded{0};
  {
    roq::FrameReader reader(0, 1000, 2, [&](int index) { return ++loaded, Numbered(index); });
    EXPECT_TRUE(reader.Next().error.empty());
  }
  // Of 1000 frames, only the one taken and a few read ahead.
  EXPECT_LE(loaded.load(), 4);
}

}  // namespace
