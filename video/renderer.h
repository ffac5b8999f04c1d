#pragma once
// CD3DRender: hands the stream thread's decoded pictures to the video area.
//
// The stream thread calls DrawFrame for every video frame; it copies the picture once into a
// buffer of its own and returns at once. It never waits for the display: the picture goes into
// a one-slot mailbox where a newer picture replaces one not yet shown, and the display side is
// only woken (RenderTarget::pictureReady). The display side, on the UI thread, takes the newest
// picture by swapping buffers (no copy) and converts and scales it itself (OpenGL shader or
// libswscale). Three buffers of the surface size exist per CreateSurfaces: the stream thread's
// write buffer, the "latest" slot and the buffer the display is showing.
//
// A lost display device (a destroyed GL context) drops the pictures that arrive until the
// display has rebuilt its resources at the last surface size.
//
// No Qt here: the Qt video views implement RenderTarget.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "video/picture_size.h"
#include "video/video_sink.h"

namespace lv {

// Where the renderer's pictures are shown; implemented by the Qt video view. Called from any
// thread, never while the renderer holds a picture lock, so a target may call TakePicture.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual void pictureReady() = 0;       // a newer picture waits; wake the painter (never paint here)
    virtual void surfacesReleased() = 0;   // clear the video area
};

// What the display side shows after TakePicture. `data` is packed YUYV 4:2:2, width * 2 bytes
// per row; it stays valid and unchanged until the next TakePicture on the display side.
struct ShownPicture {
    const uint8_t* data = nullptr;   // null: show nothing (no picture yet, released, lost)
    int width = 0;
    int height = 0;
    bool isNew = false;              // a picture the display has not seen before
};

class CD3DRender : public VideoSink {
public:
    static constexpr int kOk = 1;
    static constexpr int kFail = -1;   // E_FAIL
    // The stream's picture buffer holds 1920 x 1080 pixels; nothing larger can be drawn.
    static constexpr size_t kMaxPictureBytes = kPictureBufferSize;

    CD3DRender();
    ~CD3DRender() override;
    CD3DRender(const CD3DRender&) = delete;
    CD3DRender& operator=(const CD3DRender&) = delete;

    // UI thread, once the video view exists: 1, or -1 without a target.
    int Init(RenderTarget* target);
    // UI thread, when the view goes away before the renderer: no call reaches it afterwards.
    void Detach(RenderTarget* target);

    // Stream thread, per connection, with the hello's picture size. Replaces the surfaces; false
    // (and no surfaces) for a size the picture buffer cannot hold or an odd width, which a
    // packed 4:2:2 picture cannot have.
    bool CreateSurfaces(int width, int height) override;
    // Stream thread: copies width * 2 * height bytes of `picture` once and wakes the display.
    // Does nothing before CreateSurfaces, after ReleaseSurfaces and while the device is lost.
    void DrawFrame(const uint8_t* picture) override;
    // UI thread on disconnect: drops the surfaces and the picture shown, clears the video area.
    void ReleaseSurfaces() override;

    // --- Display side (UI thread) -------------------------------------------------------------
    // Takes the newest picture, if one waits, by swapping buffers; otherwise keeps showing the
    // picture taken before. See ShownPicture.
    ShownPicture TakePicture();
    // The display lost its device (GL context): pictures are dropped and the area is cleared
    // until DeviceRestored.
    void DeviceLost();
    // The display rebuilt its resources at LastSurfaceWidth/Height; pictures flow again.
    void DeviceRestored();

    bool IsDeviceLost() const { return m_bDeviceLost.load(std::memory_order_acquire); }
    // The size of the last successful CreateSurfaces (0 before any): what a rebuilt display uses.
    int LastSurfaceWidth() const { return m_nLastWidth.load(std::memory_order_relaxed); }
    int LastSurfaceHeight() const { return m_nLastHeight.load(std::memory_order_relaxed); }
    // Pictures that DrawFrame dropped because the device was lost.
    uint64_t DroppedWhileLost() const { return m_nDroppedWhileLost.load(std::memory_order_relaxed); }

private:
    struct Surfaces;

    void NotifyReleased();

    // Written by Init/Detach (UI); read by DrawFrame (stream) and ReleaseSurfaces while calling
    // the target. Protected by m_targetLock, which is held across each call into the target so
    // that Detach returns only when no call is running.
    std::mutex m_targetLock;
    RenderTarget* m_pTarget = nullptr;

    // Serialises the producers: DrawFrame's copy, CreateSurfaces and ReleaseSurfaces. The stream
    // thread is normally alone here; the UI thread's ReleaseSurfaces waits at most one copy.
    std::mutex m_producerLock;

    // The tiny mailbox lock: held only to swap buffer indices or to replace m_pSurfaces; never
    // while copying or calling the target. Taken after m_producerLock when both are needed.
    mutable std::mutex m_mailboxLock;
    // Written by CreateSurfaces/ReleaseSurfaces (under both locks); read by DrawFrame (under
    // m_producerLock) and TakePicture (under m_mailboxLock).
    std::shared_ptr<Surfaces> m_pSurfaces;
    // Set by ReleaseSurfaces/DeviceLost, cleared by TakePicture: drop the shown picture.
    // Protected by m_mailboxLock.
    bool m_bCleared = false;
    // Display side only (UI thread, TakePicture): the surfaces whose display buffer is shown.
    // Keeps them alive after CreateSurfaces replaced them until a newer picture is taken.
    std::shared_ptr<Surfaces> m_pShown;

    // Set by DeviceLost, cleared by DeviceRestored (display side); read by DrawFrame without a
    // lock, like the device-lost byte it stands for.
    std::atomic<bool> m_bDeviceLost{false};
    // Written by CreateSurfaces (stream thread); read by the display when it rebuilds.
    std::atomic<int> m_nLastWidth{0};
    std::atomic<int> m_nLastHeight{0};
    // Incremented by DrawFrame; read by tests and the display's diagnostics.
    std::atomic<uint64_t> m_nDroppedWhileLost{0};
};

}  // namespace lv
