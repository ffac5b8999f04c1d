#include "video/renderer.h"

#include <utility>

namespace lv {

CVideoRender::CVideoRender() = default;

CVideoRender::~CVideoRender()
{
    ReleaseSurfaces();
}

int CVideoRender::Init(RenderTarget* target)
{
    std::lock_guard lock(m_targetLock);
    m_pTarget = target;
    return target ? kOk : kFail;
}

void CVideoRender::Detach(RenderTarget* target)
{
    std::lock_guard lock(m_targetLock);
    if (m_pTarget == target)
        m_pTarget = nullptr;
}

bool CVideoRender::CreateSurfaces(int width, int height)
{
    const bool fits = width > 0 && height > 0 && width % 2 == 0 &&
                      static_cast<size_t>(width) * 2 * static_cast<size_t>(height) <= kMaxPictureBytes;
    VideoPicture pending;   // a picture of the last connection never shown; let go outside the lock
    {
        std::lock_guard mailbox(m_mailboxLock);
        m_bOpen = fits;
        m_nSurfaceWidth = fits ? width : 0;
        m_nSurfaceHeight = fits ? height : 0;
        pending = std::exchange(m_latest, VideoPicture());
        m_bFresh = false;
    }
    if (!fits)
        return false;
    m_nLastWidth.store(width, std::memory_order_relaxed);
    m_nLastHeight.store(height, std::memory_order_relaxed);
    return true;
}

void CVideoRender::DrawFrame(VideoPicture picture)
{
    if (!picture)
        return;
    if (m_bDeviceLost.load(std::memory_order_acquire)) {
        m_nDroppedWhileLost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    bool wake = false;
    {
        std::lock_guard mailbox(m_mailboxLock);
        if (!m_bOpen)
            return;
        // The device may have been lost meanwhile; the display would not show this one.
        if (m_bDeviceLost.load(std::memory_order_relaxed)) {
            m_nDroppedWhileLost.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // The handle swaps places with the one it replaces, which is let go outside the lock.
        std::swap(m_latest, picture);
        // Wake only on the first picture after a take: a display that has not come round yet
        // will find the newest picture anyway.
        wake = !m_bFresh;
        if (m_bFresh && picture.serial() != m_latest.serial())
            m_nSkipped.fetch_add(1, std::memory_order_relaxed);
        m_bFresh = true;
    }
    if (wake) {
        std::lock_guard lock(m_targetLock);
        if (m_pTarget)
            m_pTarget->pictureReady();
    }
}

void CVideoRender::DrawFrame(const uint8_t* yuyv)
{
    int width = 0;
    int height = 0;
    {
        std::lock_guard mailbox(m_mailboxLock);
        if (!m_bOpen || !yuyv)
            return;
        width = m_nSurfaceWidth;
        height = m_nSurfaceHeight;
    }
    DrawFrame(VideoPicture::CopyYuyv(yuyv, width, height));
}

void CVideoRender::ReleaseSurfaces()
{
    VideoPicture pending;
    {
        std::lock_guard mailbox(m_mailboxLock);
        m_bOpen = false;
        pending = std::exchange(m_latest, VideoPicture());
        m_bFresh = false;
        m_bCleared = true;
    }
    NotifyReleased();
}

void CVideoRender::NotifyReleased()
{
    std::lock_guard lock(m_targetLock);
    if (m_pTarget)
        m_pTarget->surfacesReleased();
}

ShownPicture CVideoRender::TakePicture()
{
    VideoPicture old;   // pictures no longer shown are let go outside the lock
    std::lock_guard lock(m_mailboxLock);
    if (m_bCleared) {
        old = std::exchange(m_shown, VideoPicture());
        m_bCleared = false;
    }
    bool isNew = false;
    if (m_bFresh) {
        if (!old)
            old = std::move(m_shown);
        m_shown = std::exchange(m_latest, VideoPicture());
        m_bFresh = false;
        isNew = true;
    }
    return {m_shown, isNew};
}

VideoPicture CVideoRender::CurrentPicture() const
{
    std::lock_guard lock(m_mailboxLock);
    if (m_bFresh)
        return m_latest;
    return m_bCleared ? VideoPicture() : m_shown;
}

void CVideoRender::DeviceLost()
{
    VideoPicture pending;
    std::lock_guard lock(m_mailboxLock);
    m_bDeviceLost.store(true, std::memory_order_release);
    m_bCleared = true;
    pending = std::exchange(m_latest, VideoPicture());
    m_bFresh = false;
}

void CVideoRender::DeviceRestored()
{
    std::lock_guard lock(m_mailboxLock);
    m_bDeviceLost.store(false, std::memory_order_release);
}

}  // namespace lv
