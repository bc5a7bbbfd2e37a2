// GIF animation: every composed frame against ImageMagick's -coalesce on files made by
// ImageMagick and gifsicle with every disposal method; playing by the loop count; painters
// stopped and joined when the animation stops or the image goes.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "zelvora/imaging/gifanimate.h"
#include "zelvora/imaging/gifimage.h"

using namespace zelvora;

namespace {

const std::string kData = std::string(ZELVORA_SOURCE_DIR) + "/components/tests/data/picture/";

std::unique_ptr<TGIFImage> Load(const std::string& file) {
    auto gif = std::make_unique<TGIFImage>();
    gif->LoadFromFile(file);
    return gif;
}

// All coalesced frames as RGBA bytes, one after another.
std::vector<uint8_t> Coalesced(const std::string& file) {
    std::string command = "convert '" + file + "' -coalesce -depth 8 rgba:- 2>/dev/null";
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    return out;
}

// Painter threads of this process, by the name they give themselves.
int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name == "gif painter") ++count;
        }
        closedir(dir);
    }
    return count;
}

// A started painter names its thread a moment later: waits for the count to get there.
int ThreadsAfterStart(int expected) {
    for (int i = 0; i < 500 && ThreadCount() < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ThreadCount();
}

// A joined thread can still be listed for a moment while the kernel finishes its exit (the
// join returns when the thread has let go of its memory, a little before that): the count
// after a stop is read until it falls, for up to a second.
int ThreadsAfterStop(int expected) {
    for (int i = 0; i < 500 && ThreadCount() > expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ThreadCount();
}

}  // namespace

class CoalesceTest : public ::testing::TestWithParam<const char*> {};

// Transparent pixels compare by alpha alone: their colour is nobody's business.
TEST_P(CoalesceTest, EveryFrameMatchesImageMagick) {
    const std::string file = kData + GetParam();
    auto gif = Load(file);
    TGIFAnimator animator(*gif);
    const size_t frameBytes = size_t(gif->Width()) * size_t(gif->Height()) * 4;
    const std::vector<uint8_t> reference = Coalesced(file);
    ASSERT_EQ(reference.size(), frameBytes * size_t(animator.FrameCount())) << "ImageMagick's convert must be installed";
    for (int f = 0; f < animator.FrameCount(); ++f) {
        ASSERT_EQ(animator.Advance(), f);
        const TGIFFrame& canvas = animator.Canvas();
        const uint8_t* ref = reference.data() + frameBytes * size_t(f);
        for (size_t i = 0; i < canvas.Pixels.size(); ++i) {
            const uint32_t ours = canvas.Pixels[i];
            const uint8_t* theirs = ref + 4 * i;
            const int x = int(i % size_t(canvas.Width)), y = int(i / size_t(canvas.Width));
            ASSERT_EQ(ours >> 24, theirs[3]) << "alpha of frame " << f << " at (" << x << ", " << y << ")";
            if (theirs[3] == 0) continue;
            ASSERT_EQ(ours & 0xFFFFFF, (uint32_t(theirs[0]) << 16) | (uint32_t(theirs[1]) << 8) | theirs[2])
                << "frame " << f << " at (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RealFiles, CoalesceTest,
                         ::testing::Values("anim_dispose_none.gif", "anim_dispose_background.gif",
                                           "anim_dispose_previous.gif", "anim_transparent_start.gif",
                                           "anim_gifsicle_mixed.gif"));

TEST(GIFAnimator, WrapsToAClearedScreenAndReadsDelaysAndPasses) {
    auto gif = Load(kData + "anim_transparent_start.gif");  // loop count 1, 5/100 s
    TGIFAnimator animator(*gif);
    EXPECT_EQ(animator.Passes(), 2);
    EXPECT_EQ(animator.DelayMs(0), 50);
    for (int i = 0; i < animator.FrameCount(); ++i) animator.Advance();
    TGIFAnimator fresh(*gif);
    fresh.Advance();
    EXPECT_EQ(animator.Advance(), 0);
    EXPECT_EQ(animator.Canvas().Pixels, fresh.Canvas().Pixels);
    EXPECT_EQ(Load(kData + "anim_dispose_none.gif")->LoopCount(), uint16_t(0));
    EXPECT_EQ(TGIFAnimator(*Load(kData + "anim_dispose_none.gif")).Passes(), 0);  // for ever
}

// A stepped painter (no thread) plays every frame of every pass, then ends.
TEST(GIFPainter, PlaysThePassesOfTheLoopCount) {
    auto gif = Load(kData + "anim_gifsicle_mixed.gif");  // 6 frames, loop count 1: two passes
    std::vector<int> shown;
    auto painter = std::make_shared<TGIFPainter>(*gif, true, [&](std::shared_ptr<const TGIFFrame> frame) {
        shown.push_back(frame->Index);
    });
    painter->Start(false);
    int guard = 0;
    while (painter->StepDue() >= 0 && ++guard < 100) painter->Step();
    EXPECT_FALSE(painter->Running());
    std::vector<int> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 6; ++i) expected.push_back(i);
    EXPECT_EQ(shown, expected);
}

// Run under ThreadSanitizer as well: no painter may race the image or outlive Stop.
TEST(GIFPainter, StoppingAndDestroyingLeaveNoThreadRunning) {
    const int before = ThreadCount();
    {
        auto gif = Load(kData + "anim_dispose_previous.gif");
        std::atomic<int> frames{0};
        auto painter = std::make_shared<TGIFPainter>(*gif, true, [&](std::shared_ptr<const TGIFFrame>) { ++frames; });
        gif->Painters().Add(painter);
        painter->Start(true);
        EXPECT_EQ(ThreadsAfterStart(before + 1), before + 1);
        EXPECT_TRUE(painter->Running());
        painter->Stop();
        EXPECT_FALSE(painter->Running());
        EXPECT_EQ(ThreadsAfterStop(before), before);
        painter->Stop();  // twice is harmless
    }
    {
        // Destroying the image stops and joins painters it still lists, while they run.
        auto gif = Load(kData + "anim_dispose_background.gif");
        std::vector<std::shared_ptr<TGIFPainter>> painters;
        for (int i = 0; i < 3; ++i) {
            painters.push_back(std::make_shared<TGIFPainter>(*gif, false, [](std::shared_ptr<const TGIFFrame>) {}));
            gif->Painters().Add(painters.back());
            painters.back()->Start(true);
        }
        EXPECT_EQ(ThreadsAfterStart(before + 3), before + 3);
        gif.reset();
        EXPECT_EQ(ThreadsAfterStop(before), before);
        for (const auto& painter : painters) EXPECT_FALSE(painter->Running());
    }
    {
        // Loading another file into the image stops its painters first.
        auto gif = Load(kData + "anim_dispose_none.gif");
        auto painter = std::make_shared<TGIFPainter>(*gif, true, [](std::shared_ptr<const TGIFFrame>) {});
        gif->Painters().Add(painter);
        painter->Start(true);
        gif->LoadFromFile(kData + "anim_gifsicle_mixed.gif");
        EXPECT_EQ(gif->Painters().Count(), 0u);
        EXPECT_EQ(ThreadsAfterStop(before), before);
    }
}
