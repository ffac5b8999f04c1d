#include "app/context.h"

#include "app/base/ui_dispatch.h"

namespace lv {

std::atomic<std::shared_ptr<CIPCameraControl>> g_pCameraControl;
std::atomic<std::shared_ptr<CIPCameraStream>> g_pCameraStream;

NetPanelRecord g_netPanel;
ImagePanelRecord g_imagePanel;
PtzPanelRecord g_ptzPanel;

CD3DRender* g_pRenderer = nullptr;
CAudio* g_audioPlayer = nullptr;
CIPCameraSearch* g_cameraFinder = nullptr;

int g_screenWidth = 0;
int g_screenHeight = 0;
int g_curTab = 0;

int32_t g_mac = 0;
int32_t g_macStep = 1;
int32_t g_auto_mac_flag = 1;
int32_t g_auto_ir_flag = 1;
int32_t g_auto_light_on_flag = 1;
int32_t g_auto_ir_switch_mod_flag = 1;

const std::array<const char*, 4> g_connectStateText = {"Not connected", "Connecting", "Connected",
                                                       "Disconnected"};
std::atomic<int> g_connectState{kNotConnected};
std::atomic<int> g_resolutionIndex{0};

std::atomic<int> g_dpcStage{0};
std::atomic<int> g_dpcMsgIndex{1};
std::atomic<int> g_dpcHintIndex{0};
std::atomic<bool> g_dpcActive{false};
DpcInfo g_dpcInfo;

std::string g_upgradeFilePath;

void PostToPanel(PanelRecord& panel, std::function<void(ControlSurface&)> update)
{
    PostToUi([&panel, update = std::move(update)] {
        if (panel.view)
            update(*panel.view);
    });
}

void ResetContext()
{
    g_pCameraControl.store(nullptr);
    g_pCameraStream.store(nullptr);
    g_netPanel.view = nullptr;
    g_netPanel.ipText = "192.168.1.200";
    g_netPanel.macText.clear();
    g_netPanel.frameRequest.store(0);
    g_imagePanel = ImagePanelRecord{};
    g_ptzPanel.view = nullptr;
    g_ptzPanel.m_pPTZInfo.fill(0);
    g_ptzPanel.m_szYTFile.clear();
    g_ptzPanel.recordMade = false;
    g_ptzPanel.moving = 0;
    g_curTab = 0;
    g_mac = 0;
    g_macStep = 1;
    g_auto_mac_flag = g_auto_ir_flag = g_auto_light_on_flag = g_auto_ir_switch_mod_flag = 1;
    g_connectState.store(kNotConnected);
    g_resolutionIndex.store(0);
    g_dpcStage.store(0);
    g_dpcMsgIndex.store(1);
    g_dpcHintIndex.store(0);
    g_dpcActive.store(false);
    g_dpcInfo = DpcInfo{};
    g_upgradeFilePath.clear();
}

}  // namespace lv
