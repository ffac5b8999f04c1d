#pragma once
// What the dead-pixel tests share: the network panel's dead-pixel group over fake controls, a
// current camera session (its keep-alive of a silent stream is part of what the rules set), and
// what the group shows, read back in the rules' own terms: row and hint indexes, stage, the
// enabled buttons, the keep-alive.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/context.h"
#include "deadpixel/dpc_display.h"
#include "deadpixel/dpc_panel.h"
#include "ops/operator_texts.h"
#include "fake_surface.h"
#include "panel_test_support.h"
#include "panels/network_panel.h"
#include "test_context.h"

namespace lv::test {

// The controls as the form starts them: the three buttons disabled.
inline FakeSurface DpcForm()
{
    FakeSurface view;
    view.declare(netctl::kDpcMode, "Dead Pixel Mode", false)
        .declare(netctl::kDpcSearch, "Search for the Dead Pixel", false)
        .declare(netctl::kDpcDelete, "Delete the dead Pixel", false)
        .declare(netctl::kStatus, "Not connect")
        .declare(netctl::kCamVersion, "0.0.0.0");
    return view;
}

struct DpcShown {
    int row = 1;
    int hint = 0;
    int stage = 0;
    bool mode = false;     // 1229 enabled
    bool search = false;   // 1175
    bool del = false;      // 1177
    bool active = false;   // the session keeps a silent stream
    bool operator==(const DpcShown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const DpcShown& s)
{
    return out << "{row " << s.row << ", hint " << s.hint << ", stage " << s.stage << ", buttons " << s.mode
               << s.search << s.del << ", active " << s.active << "}";
}

class DpcPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        view = DpcForm();
        TestContext().g_netPanel.view = &view;
    }
    void TearDown() override
    {
        TestContext().g_netPanel.view = nullptr;
        PanelTest::TearDown();
    }

    // What the group shows. The texts in the controls must be the rows the indexes name.
    DpcShown Now() const
    {
        EXPECT_EQ(view.text(netctl::kDpcMessage), DpcMessageText(TestContext().g_dpcMsgIndex));
        EXPECT_EQ(view.text(netctl::kDpcHint), DpcHintText(TestContext().g_dpcHintIndex));
        const auto session = CurrentSession(TestContext());
        return {TestContext().g_dpcMsgIndex,
                TestContext().g_dpcHintIndex,
                TestContext().g_dpcStage,
                view.isEnabled(netctl::kDpcMode),
                view.isEnabled(netctl::kDpcSearch),
                view.isEnabled(netctl::kDpcDelete),
                session && session->DpcActive()};
    }
    // Puts the group in a state, as if earlier steps had left it there.
    void Show(const DpcShown& s)
    {
        TestContext().g_dpcMsgIndex = s.row;
        TestContext().g_dpcHintIndex = s.hint;
        TestContext().g_dpcStage = s.stage;
        view.setText(netctl::kDpcMessage, DpcMessageText(s.row));
        view.setText(netctl::kDpcHint, DpcHintText(s.hint));
        view.setEnabled(netctl::kDpcMode, s.mode);
        view.setEnabled(netctl::kDpcSearch, s.search);
        view.setEnabled(netctl::kDpcDelete, s.del);
        if (const auto session = CurrentSession(TestContext()))
            session->SetDpcActive(s.active);
    }

    FakeSurface view;
};

}  // namespace lv::test
