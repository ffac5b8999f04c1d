#include "video/renderer.h"

#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "video/picture_copy.h"

namespace lv {

// Three picture buffers of one surface size and the mailbox state over them. The three indices
// are always a permutation of 0, 1, 2, so the stream thread's write buffer is never the one the
// display reads.
struct CD3DRender::Surfaces {
    Surfaces(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * 2 * static_cast<size_t>(h))
    {
        for (auto& buffer : buffers)
            buffer.reset(new (std::align_val_t(kPictureAlignment)) uint8_t[bytes]);
    }

    const int width;
    const int height;
    const size_t bytes;
    struct AlignedDelete {
        void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(kPictureAlignment)); }
    };
    std::array<std::unique_ptr<uint8_t[], AlignedDelete>, 3> buffers;

    int writeIndex = 0;     // stream thread under m_producerLock; swapped under m_mailboxLock
    int latestIndex = 1;    // m_mailboxLock
    int displayIndex = 2;   // display side; swapped under m_mailboxLock
    bool fresh = false;     // m_mailboxLock: the latest slot holds a picture not yet taken
    bool shown = false;     // m_mailboxLock: the display buffer holds a taken picture
};

CD3DRender::CD3DRender() = default;

CD3DRender::~CD3DRender()
{
    ReleaseSurfaces();
}

int CD3DRender::Init(RenderTarget* target)
{
    std::lock_guard lock(m_targetLock);
    m_pTarget = target;
    return target ? kOk : kFail;
}

void CD3DRender::Detach(RenderTarget* target)
{
    std::lock_guard lock(m_targetLock);
    if (m_pTarget == target)
        m_pTarget = nullptr;
}

bool CD3DRender::CreateSurfaces(int width, int height)
{
    std::shared_ptr<Surfaces> fresh;
    const bool fits = width > 0 && height > 0 && width % 2 == 0 &&
                      static_cast<size_t>(width) * 2 * static_cast<size_t>(height) <= kMaxPictureBytes;
    if (fits)
        fresh = std::make_shared<Surfaces>(width, height);

    std::shared_ptr<Surfaces> old;   // freed after both locks are let go
    {
        std::lock_guard producer(m_producerLock);
        std::lock_guard mailbox(m_mailboxLock);
        old = std::exchange(m_pSurfaces, fresh);
    }
    if (!fits)
        return false;
    m_nLastWidth.store(width, std::memory_order_relaxed);
    m_nLastHeight.store(height, std::memory_order_relaxed);
    return true;
}

void CD3DRender::DrawFrame(const uint8_t* picture)
{
    if (!picture)
        return;
    if (m_bDeviceLost.load(std::memory_order_acquire)) {
        m_nDroppedWhileLost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    bool wake = false;
    {
        std::lock_guard producer(m_producerLock);
        Surfaces* surfaces = m_pSurfaces.get();
        if (!surfaces)
            return;
        // The one copy: the caller's buffer is overwritten by the next decode right after we return.
        CopyPicture(surfaces->buffers[surfaces->writeIndex].get(), picture, surfaces->bytes);

        std::lock_guard mailbox(m_mailboxLock);
        // The device may have been lost during the copy; the display would not show this one.
        if (m_bDeviceLost.load(std::memory_order_relaxed)) {
            m_nDroppedWhileLost.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        std::swap(surfaces->writeIndex, surfaces->latestIndex);
        // Wake only on the first picture after a take: a display that has not come round yet
        // will find the newest picture anyway.
        wake = !surfaces->fresh;
        surfaces->fresh = true;
    }
    if (wake) {
        std::lock_guard lock(m_targetLock);
        if (m_pTarget)
            m_pTarget->pictureReady();
    }
}

void CD3DRender::ReleaseSurfaces()
{
    std::shared_ptr<Surfaces> old;
    {
        std::lock_guard producer(m_producerLock);
        std::lock_guard mailbox(m_mailboxLock);
        old = std::exchange(m_pSurfaces, nullptr);
        m_bCleared = true;
    }
    NotifyReleased();
}

void CD3DRender::NotifyReleased()
{
    std::lock_guard lock(m_targetLock);
    if (m_pTarget)
        m_pTarget->surfacesReleased();
}

ShownPicture CD3DRender::TakePicture()
{
    std::shared_ptr<Surfaces> old;   // surfaces no longer shown are freed outside the lock
    std::lock_guard lock(m_mailboxLock);
    if (m_bCleared) {
        old = std::move(m_pShown);
        m_bCleared = false;
    }
    bool isNew = false;
    Surfaces* current = m_pSurfaces.get();
    if (current && current->fresh) {
        std::swap(current->displayIndex, current->latestIndex);
        current->fresh = false;
        current->shown = true;
        if (m_pShown != m_pSurfaces) {
            if (!old)
                old = std::move(m_pShown);
            m_pShown = m_pSurfaces;
        }
        isNew = true;
    }
    // After CreateSurfaces the old picture stays up until the first picture of the new size.
    if (!m_pShown || !m_pShown->shown)
        return {};
    return {m_pShown->buffers[m_pShown->displayIndex].get(), m_pShown->width, m_pShown->height, isNew};
}

void CD3DRender::DeviceLost()
{
    std::lock_guard lock(m_mailboxLock);
    m_bDeviceLost.store(true, std::memory_order_release);
    m_bCleared = true;
    if (m_pSurfaces)
        m_pSurfaces->fresh = false;
}

void CD3DRender::DeviceRestored()
{
    std::lock_guard lock(m_mailboxLock);
    m_bDeviceLost.store(false, std::memory_order_release);
}

}  // namespace lv
