// Composing and playing GIF animations (see gifanimate.h).
#include "zelvora/imaging/gifanimate.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#ifdef __linux__
#include <pthread.h>
#endif
#include <string>

#include "zelvora/imaging/gifimage.h"

namespace zelvora {

// --- TGIFAnimator ------------------------------------------------------------------------

TGIFAnimator::TGIFAnimator(const TGIFImage& image, bool transparent) {
    // The canvas holds 4 bytes per screen pixel, so, for example, a 1000 x 1000 screen needs
    // 4,000,000 bytes, and that figure is compared with the image's PixelLimit before anything is
    // allocated.
    const int screenW = image.Width(), screenH = image.Height();
    // The canvas is refused like the converted picture's screen when it would be too large.
    if (uint64_t(screenW) * uint64_t(screenH) * 4 > image.PixelLimit)
        throw GIFException("GIF logical screen of " + std::to_string(screenW) + " x " + std::to_string(screenH) +
                           " pixels is too large to animate");
    canvas_.Width = screenW;
    canvas_.Height = screenH;
    // The canvas starts as all zero, which is transparent black, because every drawn colour
    // carries a full 0xFF alpha.
    canvas_.Pixels.assign(size_t(screenW) * size_t(screenH), 0);
    for (const auto& sub : image.Images()) {
        Frame f{};
        // The frame's rectangle on the screen; parts outside it are not drawn.
        const int left = sub->Left, top = sub->Top;
        // Only the right and bottom edges are clipped. For example, left 90 and width 20 on a
        // 100-wide screen give Width 10, while SourceStride stays 20 so that source rows are still
        // stepped correctly.
        const int right = std::min(left + int(sub->Width), screenW), bottom = std::min(top + int(sub->Height), screenH);
        f.Left = left;
        f.Top = top;
        f.Width = std::max(0, right - left);
        f.Height = std::max(0, bottom - top);
        f.SourceStride = sub->Width;
        // A frame without data still takes part in disposal and in saving for "restore to
        // previous"; Draw only skips the pixel copy.
        f.Data = sub->Empty() ? nullptr : sub->Data();
        const TGIFColorMap& map = sub->ActiveColorMap();
        for (int i = 0; i < 256; ++i) {
            TColor c = map.Color(i);  // black beyond the map
            // Each of the 256 possible indices maps to opaque 0xAARRGGBB, so Draw can look up any
            // byte value without a range check.
            f.Colors[i] = 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
        }
        // A value of -1 means every pixel is drawn; a transparent index is only honoured when the
        // caller asked for transparency.
        f.Transparent = transparent && sub->Transparent() ? sub->TransparentColorIndex() : -1;
        f.Disposal = sub->Disposal();
        // Disposal codes above dmPrevious are treated as leaving the frame in place.
        if (f.Disposal > dmPrevious) f.Disposal = dmNoDisposal;
        f.Delay = sub->Delay();
        frames_.push_back(f);
    }
    // A loop count of 0 means play forever and becomes 0 passes; any other count n becomes n + 1
    // passes, so a count of 2 plays 3 times. Without a loop extension, passes_ keeps its initial
    // value.
    if (auto loops = image.LoopCount()) passes_ = *loops == 0 ? 0 : int(*loops) + 1;
}

void TGIFAnimator::Reset() {
    std::fill(canvas_.Pixels.begin(), canvas_.Pixels.end(), 0u);
    saved_.clear();
    // Setting current_ to -1 makes the next Advance skip disposal and draw frame 0.
    current_ = -1;
}

int TGIFAnimator::DelayMs(int frame) const {
    // GIF delays are in hundredths of a second. Delays under 20 ms, including 0, become 100 ms: a
    // delay of 1 gives 10 ms and so becomes 100, while a delay of 5 stays at 50 ms.
    int ms = frames_.at(size_t(frame)).Delay * 10;
    return ms < 20 ? 100 : ms;
}

void TGIFAnimator::Dispose(const Frame& f) {
    // Dispose is called for the frame that was last shown, after its delay, just before the next
    // frame is drawn.
    if (f.Width == 0 || f.Height == 0) return;
    const size_t w = size_t(canvas_.Width);
    if (f.Disposal == dmBackground) {
        for (int y = 0; y < f.Height; ++y)
            std::fill_n(&canvas_.Pixels[size_t(f.Top + y) * w + size_t(f.Left)], f.Width, 0u);
    } else if (f.Disposal == dmPrevious && !saved_.empty()) {
        for (int y = 0; y < f.Height; ++y)
            std::memcpy(&canvas_.Pixels[size_t(f.Top + y) * w + size_t(f.Left)], &saved_[size_t(y) * size_t(f.Width)],
                        size_t(f.Width) * 4);
    }
}

void TGIFAnimator::Draw(const Frame& f) {
    if (f.Width == 0 || f.Height == 0) return;
    const size_t w = size_t(canvas_.Width);
    // "Restore to previous" on the first frame goes back to the empty screen, as browsers do.
    if (f.Disposal == dmPrevious) {
        saved_.resize(size_t(f.Width) * size_t(f.Height));
        for (int y = 0; y < f.Height; ++y)
            std::memcpy(&saved_[size_t(y) * size_t(f.Width)], &canvas_.Pixels[size_t(f.Top + y) * w + size_t(f.Left)],
                        size_t(f.Width) * 4);
    }
    if (!f.Data) return;
    for (int y = 0; y < f.Height; ++y) {
        const uint8_t* src = f.Data + size_t(y) * size_t(f.SourceStride);
        uint32_t* dst = &canvas_.Pixels[size_t(f.Top + y) * w + size_t(f.Left)];
        if (f.Transparent < 0) {
            // Without transparency, the frame's rectangle is overwritten completely.
            for (int x = 0; x < f.Width; ++x) dst[x] = f.Colors[src[x]];
        } else {
            const uint8_t t = uint8_t(f.Transparent);
            // Pixels equal to the transparent index leave whatever the canvas already shows.
            for (int x = 0; x < f.Width; ++x)
                if (src[x] != t) dst[x] = f.Colors[src[x]];
        }
    }
}

int TGIFAnimator::Advance() {
    if (frames_.empty()) return -1;
    // The previous frame is disposed first, so that "restore to background" and "restore to
    // previous" act before the next frame is drawn over the canvas.
    if (current_ >= 0) Dispose(frames_[size_t(current_)]);
    int next = current_ + 1;
    if (next >= FrameCount()) {
        // Each new pass starts from an empty canvas with no saved area.
        Reset();
        next = 0;
    }
    Draw(frames_[size_t(next)]);
    current_ = next;
    canvas_.Index = next;
    return next;
}

// --- TGIFPainter -------------------------------------------------------------------------

TGIFPainter::TGIFPainter(const TGIFImage& image, bool transparent, FrameHandler onFrame)
    : animator_(image, transparent), onFrame_(std::move(onFrame)) {}

TGIFPainter::~TGIFPainter() { Stop(); }

bool TGIFPainter::DrawNext() {
    // When nothing has been drawn yet, Current() is -1 and never counts as a wrap, so the first
    // frame does not use up a pass.
    const bool wraps = animator_.Current() == animator_.FrameCount() - 1;
    if (wraps) {
        // A Passes() value of 0 loops forever; otherwise no frame is drawn once pass_ reaches the
        // pass count.
        if (animator_.Passes() != 0 && pass_ >= animator_.Passes()) return false;
        ++pass_;
    }
    animator_.Advance();
    {
        std::lock_guard guard(lock_);
        ++framesDrawn_;
    }
    // The handler gets a new TGIFFrame made from the canvas. It runs without lock_ held, on the
    // painter's thread when the painter is threaded.
    if (onFrame_) onFrame_(std::make_shared<TGIFFrame>(animator_.Canvas()));
    return true;
}

void TGIFPainter::Start(bool threaded) {
    if (animator_.FrameCount() == 0) return;
    // The first frame is drawn on the caller's thread. A thread is started only for threaded
    // playback of more than one frame.
    DrawNext();
    if (threaded && animator_.FrameCount() > 1) thread_ = std::thread([this] { Run(); });
}

void TGIFPainter::Run() {
#ifdef __linux__
    pthread_setname_np(pthread_self(), "gif painter");  // seen in debuggers and the tests
#endif
    using clock = std::chrono::steady_clock;
    // The first deadline is the delay of the frame that Start has just drawn.
    auto due = clock::now() + std::chrono::milliseconds(animator_.DelayMs(animator_.Current()));
    std::unique_lock guard(lock_);
    for (;;) {
        // wait_until returns true only when stop_ has been set, and false when the deadline
        // passes.
        if (wake_.wait_until(guard, due, [this] { return stop_; })) return;
        // The lock is released while drawing, because DrawNext takes lock_ itself to count frames.
        guard.unlock();
        const bool more = DrawNext();
        guard.lock();
        if (!more) {
            ended_ = true;
            return;
        }
        // The next frame is due a delay after this one was due, so drawing time does not
        // add up; after a long stall the schedule starts again from now.
        due += std::chrono::milliseconds(animator_.DelayMs(animator_.Current()));
        // Because the schedule is reset to now after a stall, missed frames are not drawn in a
        // burst to catch up.
        if (due < clock::now()) due = clock::now();
    }
}

void TGIFPainter::Stop() {
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joining is skipped when Stop runs on the painter's own thread, for example from the frame
    // handler, since a thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool TGIFPainter::Running() const {
    std::lock_guard guard(lock_);
    // A single-frame image never counts as running, so neither Step nor StepDue advance it.
    return !stop_ && !ended_ && animator_.FrameCount() > 1;
}

int TGIFPainter::StepDue() const {
    // StepDue returns the shown frame's delay in ms, or -1 when nothing is due.
    if (!Running() || animator_.Current() < 0) return -1;
    return animator_.DelayMs(animator_.Current());
}

void TGIFPainter::Step() {
    if (!Running()) return;
    // Once the passes are used up, ended_ stops any further Step calls.
    if (!DrawNext()) {
        std::lock_guard guard(lock_);
        ended_ = true;
    }
}

int TGIFPainter::FramesDrawn() const {
    std::lock_guard guard(lock_);
    return framesDrawn_;
}

// --- TGIFPainterList ---------------------------------------------------------------------

void TGIFPainterList::Add(std::shared_ptr<TGIFPainter> painter) {
    std::lock_guard guard(lock_);
    painters_.push_back(std::move(painter));
}

void TGIFPainterList::Remove(const TGIFPainter* painter) {
    // The painter is taken out under the list lock but stopped after the lock is released, since
    // Stop can wait for the painter's thread.
    std::shared_ptr<TGIFPainter> removed;
    {
        std::lock_guard guard(lock_);
        auto it = std::find_if(painters_.begin(), painters_.end(), [&](const auto& p) { return p.get() == painter; });
        // A painter that is not in the list is ignored.
        if (it == painters_.end()) return;
        removed = std::move(*it);
        painters_.erase(it);
    }
    removed->Stop();
}

void TGIFPainterList::StopAll() {
    std::vector<std::shared_ptr<TGIFPainter>> painters;
    {
        std::lock_guard guard(lock_);
        // The swap empties the list under the lock; every painter is then stopped outside it.
        painters.swap(painters_);
        buffer_.reset();
    }
    for (const auto& painter : painters) painter->Stop();
}

size_t TGIFPainterList::Count() const {
    std::lock_guard guard(lock_);
    return painters_.size();
}

std::shared_ptr<const TGIFFrame> TGIFPainterList::Buffer() const {
    std::lock_guard guard(lock_);
    // The caller gets its own reference, so the frame stays valid even after SetBuffer replaces
    // it.
    return buffer_;
}

void TGIFPainterList::SetBuffer(std::shared_ptr<const TGIFFrame> frame) {
    std::lock_guard guard(lock_);
    buffer_ = std::move(frame);
}

}  // namespace zelvora
