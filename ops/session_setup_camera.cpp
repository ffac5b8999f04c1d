/*
 * Adapts a camera session to the auto-setup's camera: each command goes through an ops function on
 * the session, and a picture is the session stream's snapshot. WaitForPicture keeps the stream it
 * read from in m_pictureStream until the next call or the object's end, so the returned view's
 * buffer stays owned meanwhile.
 */
#include "ops/session_setup_camera.h"

#include "base/thread_rules.h"
#include "device/camera_session.h"
#include "ops/camera_operations.h"
#include "video/picture_size.h"

namespace lv {

SessionSetupCamera::SessionSetupCamera(std::shared_ptr<CameraSession> session, KeepGoing keepGoing, int pictureLimitMs)
    : m_session(std::move(session)), m_keepGoing(std::move(keepGoing)), m_pictureLimitMs(pictureLimitMs)
{
}

SessionSetupCamera::~SessionSetupCamera() = default;

bool SessionSetupCamera::HasIrCut() const
{
    const std::shared_ptr<CIPCameraStream> stream = m_session->stream();
    // A session without a stream reports no filter, so SetIrCut then sends nothing.
    return stream && stream->m_bIRCut;
}

void SessionSetupCamera::SetIrCut(int value)
{
    // As the "IR 0"/"IR 1" buttons: only a camera with a filter is sent 1:84.
    if (HasIrCut())
        ops::SetIrCut(m_session.get(), value);
}

void SessionSetupCamera::SetLight(ops::Light light) { ops::SetLight(m_session.get(), light); }

void SessionSetupCamera::IrDaytime() { ops::IrDaytime(m_session.get()); }

void SessionSetupCamera::AutoWhiteBalance() { ops::AutoWhiteBalance(m_session.get()); }

bool SessionSetupCamera::SetHardwareIrCutMode()
{
    // True only when the command reached the connection as sent.
    return ops::SetIrCutMode(m_session.get(), ops::IrCutMode::kHardware) == ops::OpResult::kSent;
}

std::optional<PictureView> SessionSetupCamera::WaitForPicture(int delayMs, int pollMs)
{
    LV_BLOCKING_WAIT("auto-setup picture");
    // Dropped first, so a failed wait leaves no stream of an earlier picture held.
    m_pictureStream.reset();
    // An empty KeepGoing becomes one that always answers true, so WaitForSnapshot always gets a
    // callable.
    const KeepGoing going = m_keepGoing ? m_keepGoing : KeepGoing([] { return true; });
    if (!m_session->WaitForSnapshot(delayMs, pollMs, going, m_pictureLimitMs))
        return std::nullopt;
    m_pictureStream = m_session->stream();
    if (!m_pictureStream)
        return std::nullopt;
    // The copy is sized as the hello gave the picture, within the snapshot buffer.
    return PictureView{{m_pictureStream->Snapshot(), kPictureBufferSize},
                       m_pictureStream->m_nWidth.load(),
                       m_pictureStream->m_nHeight.load()};
}

}  // namespace lv
