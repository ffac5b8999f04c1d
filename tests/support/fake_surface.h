#pragma once
// A panel's controls as plain values, for driving the panels' logic without a window system.
// Every setter records its value under the id; getters of ids never set return empty values,
// as a lookup of a missing control does. Radio groups are not emulated: the logic under test
// must clear the other buttons itself.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/control_surface.h"

namespace lv::test {

struct FakeControl {
    std::string text;
    bool enabled = true;
    bool checked = false;
    int low = 0;
    int high = 0;
    int progress = 0;
    std::vector<std::string> items;
    int currentIndex = -1;
    std::vector<std::pair<std::string, int>> columns;
    std::vector<std::vector<std::string>> rows;
    int selectionMark = -1;
    bool lightFont = false;
};

class FakeSurface : public ControlSurface {
public:
    // Declares a control as the form starts it; controls may also come into being by a setter.
    FakeSurface& declare(int id, const std::string& text = {}, bool enabled = true)
    {
        FakeControl& c = m_controls[id];
        c.text = text;
        c.enabled = enabled;
        return *this;
    }
    bool has(int id) const { return m_controls.count(id) != 0; }
    FakeControl& at(int id) { return m_controls[id]; }
    const FakeControl* find(int id) const
    {
        auto it = m_controls.find(id);
        return it == m_controls.end() ? nullptr : &it->second;
    }

    void setText(int id, const std::string& text) override { m_controls[id].text = text; }
    std::string text(int id) const override { return find(id) ? find(id)->text : std::string(); }
    void setEnabled(int id, bool enabled) override { m_controls[id].enabled = enabled; }
    bool isEnabled(int id) const override { return find(id) && find(id)->enabled; }
    void setChecked(int id, bool checked) override { m_controls[id].checked = checked; }
    bool isChecked(int id) const override { return find(id) && find(id)->checked; }
    void setRange(int id, int low, int high) override
    {
        m_controls[id].low = low;
        m_controls[id].high = high;
    }
    void setProgress(int id, int value) override { m_controls[id].progress = value; }
    int progress(int id) const override { return find(id) ? find(id)->progress : 0; }
    void setItems(int id, const std::vector<std::string>& items) override
    {
        m_controls[id].items = items;
        m_controls[id].currentIndex = -1;
    }
    void setCurrentIndex(int id, int index) override { m_controls[id].currentIndex = index; }
    int currentIndex(int id) const override { return find(id) ? find(id)->currentIndex : -1; }
    void setColumns(int id, const std::vector<std::pair<std::string, int>>& columns) override
    {
        m_controls[id].columns = columns;
    }
    void clearRows(int id) override { m_controls[id].rows.clear(); }
    void insertRow(int id, int row, const std::vector<std::string>& cells) override
    {
        auto& rows = m_controls[id].rows;
        if (row < 0)
            row = 0;
        if (row > static_cast<int>(rows.size()))
            row = static_cast<int>(rows.size());
        rows.insert(rows.begin() + row, cells);
    }
    void removeRow(int id, int row) override
    {
        auto& rows = m_controls[id].rows;
        if (row >= 0 && row < static_cast<int>(rows.size()))
            rows.erase(rows.begin() + row);
    }
    int rowCount(int id) const override
    {
        return find(id) ? static_cast<int>(find(id)->rows.size()) : 0;
    }
    std::string cellText(int id, int row, int column) const override
    {
        const FakeControl* c = find(id);
        if (!c || row < 0 || row >= static_cast<int>(c->rows.size()))
            return {};
        const auto& cells = c->rows[row];
        return column >= 0 && column < static_cast<int>(cells.size()) ? cells[column] : std::string();
    }
    int selectionMark(int id) const override { return find(id) ? find(id)->selectionMark : -1; }
    void setLightFont(int id) override { m_controls[id].lightFont = true; }

private:
    std::map<int, FakeControl> m_controls;
};

}  // namespace lv::test
