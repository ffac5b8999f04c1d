#include "app/context.h"

#include "app/ui_thread.h"
#include "deadpixel/dpc_display.h"
#include "deadpixel/dpc_panel.h"
#include "ops/settings.h"

namespace lv {

NetPanelRecord g_netPanel;
ImagePanelRecord g_imagePanel;
PtzPanelRecord g_ptzPanel;

CVideoRender* g_pRenderer = nullptr;
SoundOutput* g_audioPlayer = nullptr;
CIPCameraSearch* g_cameraFinder = nullptr;
JobRunner* g_jobRunner = nullptr;

int32_t g_mac = 0;
int32_t g_macStep = 1;
int32_t g_auto_mac_flag = 1;
int32_t g_auto_ir_flag = 1;
int32_t g_auto_light_on_flag = 1;
int32_t g_auto_ir_switch_mod_flag = 1;

const std::array<const char*, 4> g_connectStateText = {"Not connected", "Connecting", "Connected",
                                                       "Disconnected"};
int g_connectState = kNotConnected;
int g_resolutionIndex = 0;

int g_dpcStage = 0;
int g_dpcMsgIndex = 1;
int g_dpcHintIndex = 0;

void LoadSettings()
{
    const Settings s = LoadSettingsFile();
    g_mac = s.g_mac;
    g_macStep = s.g_macStep;
    g_auto_mac_flag = s.g_auto_mac_flag;
    g_auto_ir_flag = s.g_auto_ir_flag;
    g_auto_light_on_flag = s.g_auto_light_on_flag;
    g_auto_ir_switch_mod_flag = s.g_auto_ir_switch_mod_flag;
}

void PostToPanel(PanelRecord& panel, std::function<void(ControlSurface&)> update)
{
    PostToUi([&panel, update = std::move(update)] {
        if (panel.view)
            update(*panel.view);
    });
}

void ResetContext()
{
    g_netPanel.view = nullptr;
    g_netPanel.ipText = "192.168.1.200";
    g_netPanel.macText.clear();
    g_imagePanel = ImagePanelRecord{};
    g_ptzPanel.view = nullptr;
    g_ptzPanel.m_pPTZInfo.fill(0);
    g_ptzPanel.m_szYTFile.clear();
    g_ptzPanel.recordMade = false;
    g_ptzPanel.moving = 0;
    g_mac = 0;
    g_macStep = 1;
    g_auto_mac_flag = g_auto_ir_flag = g_auto_light_on_flag = g_auto_ir_switch_mod_flag = 1;
    g_connectState = kNotConnected;
    g_resolutionIndex = 0;
    g_dpcStage = 0;
    g_dpcMsgIndex = 1;
    g_dpcHintIndex = 0;
    g_dpcProgress = DpcProgress{};
    g_dpcSearching = false;
}

}  // namespace lv
