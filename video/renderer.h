#pragma once
// CVideoRender: hands the stream thread's decoded pictures to the video area.
//
// The stream thread calls DrawFrame for every video frame with the picture to show, by reference:
// nothing is copied or converted on the stream thread. It never waits for the display: the
// picture goes into a one-slot mailbox where a newer picture replaces one not yet shown (the
// decoder's frames are all decoded; only the display skips pictures), and the display side is
// only woken (RenderTarget::pictureReady). The display side, on the UI thread, takes the newest
// picture and converts and scales it itself (OpenGL shader, or libswscale).
//
// A lost display device (a destroyed GL context) drops the pictures that arrive until the
// display has rebuilt its resources at the last surface size.
//
// No Qt here: the Qt video views implement RenderTarget.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "video/picture_size.h"
#include "video/video_picture.h"
#include "video/video_sink.h"

namespace lv {

// Where the renderer's pictures are shown; implemented by the Qt video view. Called from any
// thread, never while the renderer holds its mailbox lock, so a target may call TakePicture.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual void pictureReady() = 0;       // a newer picture waits; wake the painter (never paint here)
    virtual void surfacesReleased() = 0;   // clear the video area
};

// What the display side shows after TakePicture.
struct ShownPicture {
    VideoPicture picture;   // empty: show nothing (no picture yet, released, lost)
    bool isNew = false;     // handed over since the last TakePicture (it may be the same picture
                            // again when a frame brought no new one: compare serials)
};

class CVideoRender : public VideoSink {
public:
    static constexpr int kOk = 1;
    static constexpr int kFail = -1;   // E_FAIL
    // The stream's picture buffer holds 1920 x 1080 pixels; no larger hello size is accepted.
    static constexpr size_t kMaxPictureBytes = kPictureBufferSize;

    CVideoRender();
    ~CVideoRender() override;
    CVideoRender(const CVideoRender&) = delete;
    CVideoRender& operator=(const CVideoRender&) = delete;

    // UI thread, once the video view exists: 1, or -1 without a target.
    int Init(RenderTarget* target);
    // UI thread, when the view goes away before the renderer: no call reaches it afterwards.
    void Detach(RenderTarget* target);

    // Stream thread, per connection, with the hello's picture size: pictures are taken from now
    // on. False (and no pictures taken) for a size the stream's picture buffer cannot hold or an
    // odd width, which a packed 4:2:2 picture cannot have.
    bool CreateSurfaces(int width, int height) override;
    // Stream thread: puts the picture into the mailbox and wakes the display. Does nothing
    // before CreateSurfaces, after ReleaseSurfaces, for an empty picture and while the device
    // is lost.
    void DrawFrame(VideoPicture picture) override;
    // A packed YUYV picture of the surface size from a buffer of the caller's, copied once:
    // still pictures and tests. Same rules as above.
    void DrawFrame(const uint8_t* yuyv);
    // UI thread on disconnect: drops the pictures, clears the video area.
    void ReleaseSurfaces() override;

    // --- Display side (UI thread) -------------------------------------------------------------
    // Takes the newest picture, if one waits; otherwise keeps showing the one taken before.
    ShownPicture TakePicture();
    // The display lost its device (GL context): pictures are dropped and the area is cleared
    // until DeviceRestored.
    void DeviceLost();
    // The display rebuilt its resources at LastSurfaceWidth/Height; pictures flow again.
    void DeviceRestored();

    // Any thread: the newest picture handed over (shown or about to be), for saving it; empty
    // when the area shows nothing.
    VideoPicture CurrentPicture() const;

    bool IsDeviceLost() const { return m_bDeviceLost.load(std::memory_order_acquire); }
    // The size of the last successful CreateSurfaces (0 before any): what a rebuilt display uses.
    int LastSurfaceWidth() const { return m_nLastWidth.load(std::memory_order_relaxed); }
    int LastSurfaceHeight() const { return m_nLastHeight.load(std::memory_order_relaxed); }
    // Pictures that DrawFrame dropped because the device was lost.
    uint64_t DroppedWhileLost() const { return m_nDroppedWhileLost.load(std::memory_order_relaxed); }
    // Pictures replaced in the mailbox before the display took them: a display slower than the
    // stream. The decoder decoded each of them.
    uint64_t SkippedByDisplay() const { return m_nSkipped.load(std::memory_order_relaxed); }

private:
    void NotifyReleased();

    // Written by Init/Detach (UI); read by DrawFrame (stream) and ReleaseSurfaces while calling
    // the target. Protected by m_targetLock, which is held across each call into the target so
    // that Detach returns only when no call is running.
    std::mutex m_targetLock;
    RenderTarget* m_pTarget = nullptr;

    // The mailbox lock: held only to move picture handles; never while calling the target or
    // letting a picture go (its buffers go back to the decoder's pool outside the lock).
    mutable std::mutex m_mailboxLock;
    bool m_bOpen = false;           // between CreateSurfaces and ReleaseSurfaces (m_mailboxLock)
    int m_nSurfaceWidth = 0;        // of the last CreateSurfaces, for packed stills (m_mailboxLock)
    int m_nSurfaceHeight = 0;
    VideoPicture m_latest;          // handed over, not yet taken (m_mailboxLock)
    bool m_bFresh = false;          // m_latest waits for the display (m_mailboxLock)
    VideoPicture m_shown;           // taken by the display (m_mailboxLock; read by CurrentPicture)
    // Set by ReleaseSurfaces/DeviceLost, cleared by TakePicture: drop the shown picture.
    // Protected by m_mailboxLock.
    bool m_bCleared = false;

    // Set by DeviceLost, cleared by DeviceRestored (display side); read by DrawFrame without a
    // lock, like the device-lost byte it stands for.
    std::atomic<bool> m_bDeviceLost{false};
    // Written by CreateSurfaces (stream thread); read by the display when it rebuilds.
    std::atomic<int> m_nLastWidth{0};
    std::atomic<int> m_nLastHeight{0};
    // Incremented by DrawFrame; read by tests and the display's diagnostics.
    std::atomic<uint64_t> m_nDroppedWhileLost{0};
    std::atomic<uint64_t> m_nSkipped{0};
};

}  // namespace lv
