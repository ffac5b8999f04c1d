#pragma once
// The auto-setup's camera as a camera session: commands on the session's control connection,
// pictures from its stream reception. Used on the job that runs the sequence; the window and
// lumivane-cli each hand it their session.

#include <memory>

#include "ops/auto_setup_sequence.h"

namespace lv {

class CameraSession;
class CIPCameraStream;

// How long a picture may take after it was asked for, before the step reports it missing.
// A camera sends 25 pictures a second; only a camera that stopped sending video misses this.
inline constexpr int kPictureLimitMs = 10000;

class SessionSetupCamera : public SetupCamera {
public:
    SessionSetupCamera(std::shared_ptr<CameraSession> session, KeepGoing keepGoing,
                       int pictureLimitMs = kPictureLimitMs);
    ~SessionSetupCamera() override;

    bool HasIrCut() const override;
    void SetIrCut(int value) override;
    void SetLight(ops::Light light) override;
    void IrDaytime() override;
    void AutoWhiteBalance() override;
    bool SetHardwareIrCutMode() override;
    std::optional<PictureView> WaitForPicture(int delayMs, int pollMs) override;

private:
    const std::shared_ptr<CameraSession> m_session;
    const KeepGoing m_keepGoing;
    const int m_pictureLimitMs;
    // The stream whose snapshot the last picture is; kept so its buffer outlives the reading.
    std::shared_ptr<CIPCameraStream> m_pictureStream;
};

}  // namespace lv
