// The live displays are drawn on the audio input thread for every captured buffer: a frame
// drawn again must not touch the heap. Every allocation of this test process goes through
// the counting functions below; a thread counts its own while it has counting on.

#include "platform/gui/Bitmap.h"
#include "platform/gui/Canvas.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KV_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KV_SANITIZED)
#define KV_COUNTS_ALLOCATIONS 0  // the sanitizers bring their own allocator
#else
#define KV_COUNTS_ALLOCATIONS 1
#endif

namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
inline void counted() {
    if (tCounting) ++tAllocations;
}
} // namespace

#if KV_COUNTS_ALLOCATIONS
// The C library's own entry points, which operator new and Qt's containers end up in.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t size) noexcept {
    counted();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    counted();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
    counted();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    counted();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    counted();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    counted();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace kv {
namespace {

constexpr Color kTrace = rgb(10, 220, 255);
constexpr Color kGrid = rgb(10, 60, 10);
constexpr Color kAlert = rgb(255, 80, 0);

// The allocations of the calling thread while `draw` runs.
long allocationsOf(const std::function<void()>& draw) {
    tAllocations = 0;
    tCounting = true;
    draw();
    tCounting = false;
    return tAllocations;
}

// A thread that keeps drawing on request, as the audio input thread does.
class DrawingThread {
public:
    DrawingThread() : thread_([this] { loop(); }) {}
    ~DrawingThread() {
        run([] {}, true);
        thread_.join();
    }
    // Runs `work` on the thread and waits for it.
    void run(std::function<void()> work, bool last = false) {
        work_ = std::move(work);
        last_ = last;
        request_.store(true);
        request_.notify_one();
        while (request_.load()) request_.wait(true);
    }

private:
    void loop() {
        for (;;) {
            request_.wait(false);
            work_();
            const bool last = last_;
            request_.store(false);
            request_.notify_one();
            if (last) return;
        }
    }
    std::function<void()> work_;
    bool last_ = false;
    std::atomic<bool> request_{false};
    std::thread thread_;
};

class CanvasAllocations : public ::testing::Test {
protected:
    void SetUp() override {
#if !KV_COUNTS_ALLOCATIONS
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
#endif
        test::ensureGuiApplication();
        test::registerTestClass("CanvasAllocationTest");
        ASSERT_TRUE(window.create("CanvasAllocationTest", "Canvas", {20, 20, 660, 420}));
        window.show(SW_SHOW);
        ASSERT_TRUE(test::pumpUntil([&] { return window.count("size") > 0; }));
        for (int x = 0; x < 600; ++x) trace.push_back({10 + x, 100 + (x * 37) % 80});
    }

    // What the live displays draw: backgrounds, a grid, a trace, an alert text, a meter
    // with its scale labels, a scope circle and scattered dots.
    void drawLiveFrame() {
        Canvas c(window);
        c.fillRect({0, 0, 300, 200}, stock::dkGrayBrush);
        c.fillRect({300, 0, 620, 200}, stock::blackBrush);
        c.selectPen({kGrid});
        for (int y = 0; y < 200; y += 18) {
            c.moveTo(0, y);
            c.lineTo(620, y);
        }
        c.selectPen({kTrace});
        c.polyline(trace);
        c.selectFont({"Arial", fontHeightForPoints(15, c.dpiY())});
        c.setBackgroundMode(BackgroundMode::transparent);
        c.setTextColor(kAlert);
        c.textOut(30, 20, "OVERLOAD ");
        {
            Canvas meter(window);  // the S-meter takes its own, as in a filter box frame
            meter.selectPen(stock::whitePen);
            meter.selectBrush({rgb(70, 70, 70)});
            meter.roundRect(20, 220, 220, 300, 10, 10);
            meter.selectFont({"Arial", fontHeightForPoints(7, meter.dpiY())});
            meter.setBackgroundMode(BackgroundMode::transparent);
            meter.setTextColor(rgb(155, 155, 155));
            for (const char* label : {"3", "+20", "S units"}) meter.textOut(40, 240, label);
            meter.rectangle(230, 220, 260, 250);
        }
        c.selectPen({rgb(0, 120, 120)});
        c.selectBrush({rgb(65, 65, 65)});
        c.ellipse(300, 220, 380, 300);
        for (int k = 0; k < 200; ++k) c.setPixel(400 + k % 100, 220 + k / 2, rgb(10, 140, 155));
    }

    test::RecordingWindow window;
    std::vector<Point> trace;
};

// Drawn on a drawing thread while the show request of the frame before is still pending,
// as when frames come faster than the GUI thread shows them.
TEST_F(CanvasAllocations, ALiveFrameDrawnAgainAllocatesNothing) {
    DrawingThread audio;
    long again = -1;
    audio.run([&] {
        drawLiveFrame();
        again = allocationsOf([&] { drawLiveFrame(); });
    });
    EXPECT_EQ(again, 0);
    const Bitmap shot = copySurface(window);
    EXPECT_EQ(shot.at(trace[5].x, trace[5].y), kTrace) << "the frame was not drawn";
    EXPECT_EQ(shot.at(300, 18), kGrid);
}

// Once the GUI thread has shown the last frame, the next one asks again: Qt's queued call
// allocates its call event and the functor it carries, and nothing else is allocated.
TEST_F(CanvasAllocations, AFrameThatAsksToBeShownAllocatesOnlyTheQueuedCall) {
    DrawingThread audio;
    audio.run([&] { drawLiveFrame(); });
    test::pumpUntil([] { return false; }, 50);
    long asking = -1;
    audio.run([&] { asking = allocationsOf([&] { drawLiveFrame(); }); });
    EXPECT_EQ(asking, 2);
}

} // namespace
} // namespace kv
