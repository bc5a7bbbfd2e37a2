// Animating a GIF: TGIFAnimator composes the frames one after another on a canvas of the
// logical screen's size (offsets, transparency, disposal methods), and TGIFPainter plays them
// by their delays and loop count, in a thread of its own or stepped by its owner.
//
// The canvas holds 32-bit ARGB pixels (0xAARRGGBB in one uint32_t, the layout of Qt's
// Format_ARGB32): a pixel no frame has painted, or that a "restore to background" disposal
// cleared, is fully transparent (0); every painted pixel is opaque.
//
// Disposal, applied to a frame's rectangle before the next frame is drawn: none and "do not
// dispose" (0, 1) leave the frame; "restore to background" (2) clears its rectangle; "restore
// to previous" (3) puts back what was under it. Methods 4 to 7 are taken as "do not dispose".
//
// Painters never touch a window: a finished frame is handed to the painter's frame handler,
// which passes it to the user-interface thread. The image keeps the list of its running
// painters (TGIFPainterList); clearing or destroying the image stops them and waits for their
// threads. A handler must therefore never wait for the user-interface thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvora {

class TGIFImage;

// One composed picture of the logical screen.
struct TGIFFrame {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;  // Width * Height ARGB values, rows top-down
    int Index = 0;                 // the frame last drawn into it
};

class TGIFAnimator {
public:
    // The image must stay loaded and unchanged while the animator works on it. Without
    // transparent, transparent pixels are drawn in their colour-map colour. A logical screen
    // whose canvas would exceed the image's PixelLimit raises GIFException.
    explicit TGIFAnimator(const TGIFImage& image, bool transparent = true);

    int FrameCount() const { return int(frames_.size()); }
    // Index of the frame the canvas shows (-1 before the first).
    int Current() const { return current_; }
    // Clears the canvas; the next Advance draws frame 0.
    void Reset();
    // Disposes of the current frame and draws the next one (frame 0 after the last, on a
    // cleared canvas). Returns the index drawn.
    int Advance();
    const TGIFFrame& Canvas() const { return canvas_; }
    // How long a frame stays, in milliseconds: its delay, with delays below 20 ms taken as
    // 100 ms (as browsers do) so that a file cannot make a painter spin.
    int DelayMs(int frame) const;
    // How many times the whole animation plays: once without a loop extension, for ever (0)
    // with a loop count of 0, else the count plus the first pass.
    int Passes() const { return passes_; }

private:
    struct Frame {
        int Left, Top, Width, Height;  // the frame's rectangle clipped to the screen
        int SourceStride;
        const uint8_t* Data;  // null for a frame without pixels
        uint32_t Colors[256];
        int Transparent;  // transparent index, or -1
        int Disposal;
        int Delay;
    };
    void Dispose(const Frame& frame);
    void Draw(const Frame& frame);

    std::vector<Frame> frames_;
    TGIFFrame canvas_;
    std::vector<uint32_t> saved_;  // what lay under a "restore to previous" frame
    int current_ = -1;
    int passes_ = 1;
};

// Plays an animation: frame 0 at once, then each following frame after the delay of the one
// shown, for the animator's number of passes.
class TGIFPainter : public std::enable_shared_from_this<TGIFPainter> {
public:
    // Called with every finished frame, on the painter's thread when it has one.
    using FrameHandler = std::function<void(std::shared_ptr<const TGIFFrame> frame)>;

    TGIFPainter(const TGIFImage& image, bool transparent, FrameHandler onFrame);
    ~TGIFPainter();

    // Draws frame 0 and hands it over; with threaded, a thread of its own then plays the
    // rest. Without it, the owner calls Step when StepDue says.
    void Start(bool threaded);
    // Stops playing and waits for the thread. Safe to call more than once, from any thread
    // but the painter's own.
    void Stop();
    bool Running() const;
    // Stepped playing: milliseconds until the next frame is due (-1 when the animation has
    // ended), and drawing that frame.
    int StepDue() const;
    void Step();
    int FramesDrawn() const;

private:
    void Run();
    bool DrawNext();  // false when the last pass has ended

    TGIFAnimator animator_;
    FrameHandler onFrame_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool ended_ = false;
    int pass_ = 1;
    int framesDrawn_ = 0;
    std::thread thread_;
};

// The painters of one image and the image's buffer: the last frame a painter drew into it.
class TGIFPainterList {
public:
    ~TGIFPainterList() { StopAll(); }
    void Add(std::shared_ptr<TGIFPainter> painter);
    void Remove(const TGIFPainter* painter);
    // Stops every painter and waits for their threads.
    void StopAll();
    size_t Count() const;

    std::shared_ptr<const TGIFFrame> Buffer() const;
    void SetBuffer(std::shared_ptr<const TGIFFrame> frame);

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<TGIFPainter>> painters_;
    std::shared_ptr<const TGIFFrame> buffer_;
};

}  // namespace zelvora
