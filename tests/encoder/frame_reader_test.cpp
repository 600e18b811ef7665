#include "encoder/frame_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Raises `most` to `value` where that is more.
void RaiseTo(std::atomic<int>& most, int value) {
  for (int seen = most.load(); value > seen && !most.compare_exchange_weak(seen, value);) {
  }
}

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
      const int ahead = ++loaded - taken.load();
      RaiseTo(mostAhead, ahead);
      return Numbered(index);
    });
    for (int i = 2; i < 40; ++i) {
      const roq::LoadedFrame frame = reader.Next();
      ++taken;
      ASSERT_TRUE(frame.error.empty());
      ASSERT_EQ(frame.yuv.y.at(0), i);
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

// TryNext never waits: it takes the frames read so far, in turn with Next,
// and leaves a frame whose load threw to Next, which throws it.
TEST(FrameReader, TryNextTakesOnlyWhatIsReadAndLeavesWhatTheLoadThrewToNext) {
  std::vector<std::function<void()>> handed;
  auto runner = [&](std::function<void()> work) {
    handed.push_back(std::move(work));
    return true;
  };
  auto run_handed = [&] {
    ASSERT_EQ(handed.size(), 1u);
    const std::function<void()> work = std::move(handed.front());
    handed.clear();
    work();
  };
  roq::FrameReader reader(
      0, 10, 2,
      [](int index) -> roq::LoadedFrame {
        if (index == 3) throw std::runtime_error("f003.tga: no memory");
        return Numbered(index);
      },
      runner);
  roq::LoadedFrame frame;
  EXPECT_FALSE(reader.TryNext(frame)) << "nothing is read yet";
  run_handed();  // frames 0 and 1
  ASSERT_TRUE(reader.TryNext(frame));
  EXPECT_EQ(frame.yuv.y.at(0), 0);
  EXPECT_EQ(reader.Next().yuv.y.at(0), 1);
  EXPECT_FALSE(reader.TryNext(frame));
  run_handed();  // frame 2, and the one whose load throws
  ASSERT_TRUE(reader.TryNext(frame));
  EXPECT_EQ(frame.yuv.y.at(0), 2);
  EXPECT_FALSE(reader.TryNext(frame));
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

// Handed to a runner, the loads run there one at a time, in order, never more
// than `ahead` before the caller, also where the runner's thread has done
// the work before the runner returns; a runner that takes nothing leaves them
// to a thread of the reader's own. An error still ends the reading, and a
// reader left early waits for the work it handed out.
TEST(FrameReader, WithARunnerReadsInItsWorkOneAtATimeOrAloneWhereItTakesNone) {
  constexpr int kAhead = 3;
  enum Runs { kLater, kBeforeReturning, kNone };
  for (const Runs runs : {kLater, kBeforeReturning, kNone}) {
    const bool takes = runs != kNone;
    SCOPED_TRACE(runs == kLater ? "runner takes the work"
                 : takes        ? "runner's thread does the work before the runner returns"
                                : "runner takes none");
    std::mutex lock;
    std::vector<std::thread> runners;
    std::set<std::thread::id> runner_ids, load_ids;
    std::atomic<int> handed{0}, loading{0}, overlapped{0}, loaded{0}, taken{0}, most_ahead{0};
    auto runner = [&](std::function<void()> work) {
      if (!takes) return false;
      handed.fetch_add(1);
      auto run = [&, work = std::move(work)] {
        {
          std::lock_guard<std::mutex> hold(lock);
          runner_ids.insert(std::this_thread::get_id());
        }
        work();
      };
      if (runs == kBeforeReturning) {
        std::thread(std::move(run)).join();
      } else {
        std::lock_guard<std::mutex> hold(lock);
        runners.emplace_back(std::move(run));
      }
      return true;
    };
    auto load = [&](int index) {
      if (loading.fetch_add(1) != 0) overlapped = true;
      {
        std::lock_guard<std::mutex> hold(lock);
        load_ids.insert(std::this_thread::get_id());
      }
      const int ahead = ++loaded - taken.load();
      RaiseTo(most_ahead, ahead);
      roq::LoadedFrame frame = Numbered(index);
      if (index == 30) frame.error = "f030.tga: truncated";
      loading.fetch_sub(1);
      return frame;
    };
    {
      roq::FrameReader reader(2, 40, kAhead, load, runner);
      for (int i = 2; i < 30; ++i) {
        const roq::LoadedFrame frame = reader.Next();
        ++taken;
        ASSERT_TRUE(frame.error.empty());
        ASSERT_EQ(frame.yuv.y.at(0), i);
        if (i == 10) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_EQ(reader.Next().error, "f030.tga: truncated");
      EXPECT_FALSE(reader.Next().error.empty());
    }
    std::atomic<int> early_loaded{0};
    {
      roq::FrameReader left_early(
          0, 1000, 2, [&](int index) { return ++early_loaded, Numbered(index); }, runner);
      EXPECT_TRUE(left_early.Next().error.empty());
    }
    EXPECT_LE(early_loaded.load(), 4);
    for (std::thread& t : runners) t.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_LE(most_ahead.load(), kAhead + 1);  // the one being taken and those waiting
    EXPECT_FALSE(load_ids.count(std::this_thread::get_id()));
    if (takes) {
      EXPECT_GT(handed.load(), 1) << "the work is handed out again once frames are taken";
      for (const std::thread::id& id : load_ids) EXPECT_TRUE(runner_ids.count(id));
    } else {
      EXPECT_EQ(handed.load(), 0);
      EXPECT_EQ(load_ids.size(), 1u);
    }
  }
}

// A runner that cannot queue the work (out of memory) fails the Next that
// handed it out with what it threw, and the reader still ends.
TEST(FrameReader, ARunnerThatThrowsFailsTheRunAndTheReaderStillEnds) {
  std::thread first;
  int calls = 0;
  auto runner = [&](std::function<void()> work) {
    if (++calls > 1) throw std::bad_alloc();
    first = std::thread(std::move(work));
    return true;
  };
  {
    roq::FrameReader reader(0, 10, 1, Numbered, runner);
    first.join();  // the first frame read, the work handed out again by the first Next
    EXPECT_THROW(
        {
          for (int i = 0; i < 10; ++i) reader.Next();
        },
        std::bad_alloc);
  }
  EXPECT_EQ(calls, 2);
}

}  // namespace
