// Each panel form has every control of its template exactly once, with its kind, text and
// starting enabled state.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/form_surface.h"
#include "ui/panel_widgets.h"

namespace lv {
namespace {

// One row of a form's table. kind is compared with the most-derived class name, so QPushButton and
// QAbstractButton count as different kinds. enabled is the state straight after the form is built,
// with nothing else done to it.
struct Expected {
    int id;
    const char* kind;   // the widget class
    const char* text;   // "" for controls without a shown text
    bool enabled;
};

// Controls of tab 0. Ids are unique within one form but can repeat across forms (1005, 1006 and
// 1239 are also on the image tab). Row order does not matter, since the test matches rows by id.
// Every id the form carries must appear here, or the size check fails.
const std::vector<Expected> kNetworkControls = {
    {1165, "QLabel", "Not connect", true},
    {1162, "QLineEdit", "", true},
    {1163, "QPushButton", "Connect", true},
    {1164, "QPushButton", "Disconnect", true},
    {1168, "QPushButton", "Change ip", true},
    {1170, "QLineEdit", "", true},
    {1171, "QPushButton", "Change mac", true},
    {1172, "QLabel", "0.0.0.0", true},
    {1174, "QPushButton", "Manual upgrade", true},
    {1175, "QPushButton", "Search for the Dead Pixel", false},
    {1176, "QPushButton", "Light leakage detection", true},
    {1177, "QPushButton", "Delete the dead Pixel", false},
    {1178, "QPushButton", "Image inversion", true},
    {1179, "QPushButton", "Auto  Setup", true},
    {1005, "QCheckBox", "Listen", true},
    {1224, "QLineEdit", "", true},
    {1225, "QLineEdit", "", true},
    {1006, "QCheckBox", "", true},
    {1229, "QPushButton", "Dead Pixel Mode", false},
    {1252, "QLabel", "", true},
    {1231, "QPlainTextEdit", "", true},
    {1236, "QPushButton", "Search camera ip", true},
    {1007, "QCheckBox", "", true},
    {1253, "QProgressBar", "", true},
    {1239, "QPushButton", "Reboot", true},
    {1258, "QTableWidget", "", true},
    {1261, "QPushButton", "Auto white balance", true},
};
// Texts of widgets that carry no controlId, such as headings and notes. Each only has to occur
// somewhere in the form, so extra captions there do not fail the test.
const std::vector<const char*> kNetworkCaptions = {
    "Network connection", "IP:", "MAC:", "Camera version:", "Step:", "Dead Pixel Processing",
    "Note: Pls Put the cameras on the black and white scenes"};

// Controls of tab 1. Some texts are empty here even though the same id has a text on the network
// tab, because each form is checked separately.
const std::vector<Expected> kImageControls = {
    {1020, "QRadioButton", "P", true},
    {1021, "QRadioButton", "N", true},
    {1022, "QRadioButton", "Nature light mode", true},
    {1023, "QRadioButton", "Unnatural light mode", true},
    {1228, "QGroupBox", "IR-cut switchable mode", false},
    {1024, "QRadioButton", "IR-cut switch by hardware and software", true},
    {1025, "QRadioButton", "IR-cut switch by hardware", true},
    {1004, "QCheckBox", "", true},
    {1026, "QRadioButton", "1280*720", true},
    {1027, "QRadioButton", "960*720", true},
    {1185, "QPushButton", "Set up resolution", true},
    {1186, "QPushButton", "IR led testing mode", true},
    {1187, "QPushButton", "IR Iris", true},
    {1188, "QPushButton", "IR daytime", true},
    {1005, "QCheckBox", "", true},
    {1189, "QPushButton", "IR 0", true},
    {1190, "QPushButton", "IR 1", true},
    {1191, "QPushButton", "Light on", true},
    {1192, "QPushButton", "Light off", true},
    {1006, "QCheckBox", "", true},
    {1195, "QPushButton", "Open a set of lights", true},
    {1196, "QPushButton", "Open two sets of lights", true},
    {1197, "QPushButton", "Open three sets of lights", true},
    {1198, "QPushButton", "Open four sets of lights", true},
    {1260, "QComboBox", "", true},
    {1239, "QPushButton", "Set", true},
};
const std::vector<const char*> kImageCaptions = {"Choose format", "Light mode",
                                                 "Choose resolution", "Drop frame rate"};

// Controls of tab 2. This tab gets no caption list, so its FormCase passes nullptr and the caption
// check is skipped.
const std::vector<Expected> kPtzControls = {
    {1199, "QPushButton", "Exposure mode on", false},
    {1200, "QPushButton", "Exposure mode off", false},
    {1202, "QPushButton", "IR led on", false},
    {1201, "QPushButton", "IR led off", false},
    {1204, "QPushButton", "Aperture on", false},
    {1205, "QPushButton", "Aperture off", false},
    {1206, "QPushButton", "Specific lens correction", true},
    {1207, "QPushButton", "Lens correction", true},
    {1237, "QLineEdit", "", true},
    {1208, "QPushButton", "Up", false},
    {1211, "QPushButton", "Down", false},
    {1209, "QPushButton", "Left", false},
    {1210, "QPushButton", "Right", false},
    {1212, "QPushButton", "Zoom +", false},
    {1214, "QPushButton", "Zoom -", false},
    {1074, "QPushButton", "Focus +", false},
    {1215, "QPushButton", "Focus -", false},
    {1216, "QPushButton", "Auto focus", false},
    {1217, "QPushButton", "Manual focus", false},
    {1218, "QPushButton", "Setup the preset position", false},
    {1256, "QLabel", "Version:", false},
    {1257, "QLabel", "0.0", false},
    {1220, "QPushButton", "Choose updating files", false},
    {1221, "QPushButton", "Updating", false},
    {1255, "QProgressBar", "", true},
    {1240, "QTableWidget", "", false},
    {1246, "QLabel", "Cruise group:", false},
    {1241, "QComboBox", "", false},
    {1247, "QLabel", "Preset point ID:", false},
    {1242, "QLineEdit", "", false},
    {1248, "QLabel", "Preset point name:", false},
    {1243, "QLineEdit", "", false},
    {1249, "QLabel", "Cruise interval:", false},
    {1244, "QLineEdit", "", false},
    {1250, "QLabel", "s", false},
    {1239, "QPushButton", "Add the preset point", false},
    {1245, "QPushButton", "Delet the preset point", false},
    {1068, "QCheckBox", "Auto cruise", false},
};

// The text a user sees on a control, chosen by its class. QCheckBox and QRadioButton are reached
// through QAbstractButton. Progress bars, tables and any other class give an empty QString, which
// is why their rows expect "".
QString ShownText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return {};
}

// One form under test. name becomes the test's suffix, tab selects the form passed to
// CreateBareForm, and captions may be null.
struct FormCase {
    const char* name;
    int tab;
    const std::vector<Expected>* controls;
    const std::vector<const char*>* captions;
};

class FormTableTest : public ::testing::TestWithParam<FormCase> {};

// Builds the tab's form with no parent, owned by the unique_ptr. It counts how often each
// controlId appears among all its descendants, then checks each table row against the widget that
// carries that id. The size check comes before the loop because seen[e.id] inserts a zero entry
// for an id the form lacks. Equal sizes, plus a count of 1 for every row, make the form's ids and
// the table's ids the same set.
TEST_P(FormTableTest, EveryControlOnceWithItsKindTextAndState)
{
    const FormCase& c = GetParam();
    std::unique_ptr<QWidget> form(CreateBareForm(c.tab, nullptr));

    std::map<int, int> seen;
    // findChildren walks all descendants, not only direct children. A widget without the property
    // gives an invalid QVariant, so toInt leaves ok false and it is not counted.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        bool ok = false;
        const int id = w->property("controlId").toInt(&ok);
        if (ok)
            ++seen[id];
    }
    EXPECT_EQ(seen.size(), c.controls->size()) << "the form has controls the table lacks";

    for (const Expected& e : *c.controls) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(seen[e.id], 1);
        // ASSERT_NE ends this parameter's test here, so the checks below never run on a null
        // widget.
        QWidget* w = FindControl(form.get(), e.id);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), e.kind);
        EXPECT_EQ(ShownText(w).toStdString(), e.text);
        EXPECT_EQ(w->isEnabled(), e.enabled);
    }
    // Collects the shown text of every widget whose controlId property is not set, then checks
    // each caption by exact match.
    if (c.captions) {
        QStringList texts;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (!w->property("controlId").isValid())
                texts << ShownText(w);
        for (const char* caption : *c.captions)
            EXPECT_TRUE(texts.contains(caption)) << caption;
    }
}

// The lambda names each instance by FormCase::name, giving
// Panels/FormTableTest.EveryControlOnceWithItsKindTextAndState/network and so on.
INSTANTIATE_TEST_SUITE_P(Panels, FormTableTest,
                         ::testing::Values(FormCase{"network", 0, &kNetworkControls, &kNetworkCaptions},
                                           FormCase{"image", 1, &kImageControls, &kImageCaptions},
                                           FormCase{"ptz", 2, &kPtzControls, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tab 0's list and bar are 1258 and 1253, and tab 2's are 1240 and 1255. Both lists select whole
// rows, draw a grid and never edit on click. Both bars run from 0 to 100.
TEST(FormKinds, ListsSelectWholeRowsWithGridLinesAndBarsRunToHundred)
{
    for (int tab : {0, 2}) {
        std::unique_ptr<QWidget> form(CreateBareForm(tab, nullptr));
        auto* list = qobject_cast<QTableWidget*>(FindControl(form.get(), tab == 0 ? 1258 : 1240));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_TRUE(list->showGrid());
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        auto* bar = qobject_cast<QProgressBar*>(FindControl(form.get(), tab == 0 ? 1253 : 1255));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
    }
    std::unique_ptr<QWidget> network(CreateBareForm(0, nullptr));
    // The casts are used without a null check. A missing control or a wrong class would end the
    // test with a crash rather than a failed expectation.
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(FindControl(network.get(), 1231))->isReadOnly());
    std::unique_ptr<QWidget> ptz(CreateBareForm(2, nullptr));
    EXPECT_TRUE(qobject_cast<QComboBox*>(FindControl(ptz.get(), 1241))->isEditable());
    // Typed text picks one of the four groups; it never becomes a fifth.
    EXPECT_EQ(qobject_cast<QComboBox*>(FindControl(ptz.get(), 1241))->insertPolicy(), QComboBox::NoInsert);
    std::unique_ptr<QWidget> image(CreateBareForm(1, nullptr));
    EXPECT_FALSE(qobject_cast<QComboBox*>(FindControl(image.get(), 1260))->isEditable());
}

TEST(FormSurfaceTest, IpFieldGivesFourOctetsWithBlanksAsZero)
{
    const struct {
        const char* typed;
        const char* read;
    } cases[] = {
        {"192.168.1.200", "192.168.1.200"}, {"", "0.0.0.0"},      {"10..3.", "10.0.3.0"},
        {"1.2", "1.2.0.0"},                 {"300.1.1.1", "255.1.1.1"},
    };
    std::unique_ptr<QWidget> form(CreateBareForm(0, nullptr));
    FormSurface surface(form.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        surface.setText(1162, c.typed);
        EXPECT_EQ(surface.text(1162), c.read);
    }
    // The field only takes digits and dots from the keyboard.
    auto* edit = qobject_cast<QLineEdit*>(FindControl(form.get(), 1162));
    ASSERT_NE(edit->validator(), nullptr);
    QString bad = "1.2.x";
    int pos = 0;
    // The letter must give Invalid, not Intermediate, so the keyboard refuses it outright rather
    // than accepting it as unfinished input.
    EXPECT_EQ(edit->validator()->validate(bad, pos), QValidator::Invalid);
}

// No control carries id 4242 on the image form. Every setter must do nothing, and every getter
// must give its empty value: "", false, -1 for indexes and the selection mark, and 0 rows.
TEST(FormSurfaceTest, UnknownIdsAreIgnoredAndGiveEmptyValues)
{
    std::unique_ptr<QWidget> form(CreateBareForm(1, nullptr));
    FormSurface surface(form.get());
    surface.setText(4242, "x");
    surface.setEnabled(4242, false);
    surface.setChecked(4242, true);
    surface.insertRow(4242, 0, {"a"});
    EXPECT_EQ(surface.text(4242), "");
    EXPECT_FALSE(surface.isEnabled(4242));
    EXPECT_FALSE(surface.isChecked(4242));
    EXPECT_EQ(surface.currentIndex(4242), -1);
    EXPECT_EQ(surface.rowCount(4242), 0);
    EXPECT_EQ(surface.cellText(4242, 0, 0), "");
    EXPECT_EQ(surface.selectionMark(4242), -1);
    EXPECT_EQ(FindControl(form.get(), 4242), nullptr);
}

TEST(FormSurfaceTest, ListRowsColumnsAndLightFont)
{
    std::unique_ptr<QWidget> form(CreateBareForm(0, nullptr));
    FormSurface surface(form.get());
    surface.setColumns(1258, {{"IP", 106}, {"MAC", 130}});
    surface.insertRow(1258, 0, {"192.168.1.9", "00-00-00-00-00-09"});
    surface.insertRow(1258, 0, {"192.168.1.8", "00-00-00-00-00-08"});
    surface.insertRow(1258, 99, {"192.168.1.7", "00-00-00-00-00-07"});
    auto* list = qobject_cast<QTableWidget*>(FindControl(form.get(), 1258));
    EXPECT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "MAC");
    EXPECT_EQ(list->columnWidth(0), 106);
    EXPECT_EQ(surface.rowCount(1258), 3);
    EXPECT_EQ(surface.cellText(1258, 0, 0), "192.168.1.8");
    EXPECT_EQ(surface.cellText(1258, 2, 1), "00-00-00-00-00-07");
    EXPECT_EQ(surface.selectionMark(1258), -1);
    list->selectRow(1);
    EXPECT_EQ(surface.selectionMark(1258), 1);
    surface.removeRow(1258, 0);
    EXPECT_EQ(surface.cellText(1258, 0, 0), "192.168.1.9");
    surface.clearRows(1258);
    EXPECT_EQ(surface.rowCount(1258), 0);

    surface.setLightFont(1252);
    EXPECT_EQ(FindControl(form.get(), 1252)->font().weight(), QFont::Light);
    // Pins QFont::Light to weight 300, the scale the previous expectation relies on.
    EXPECT_EQ(static_cast<int>(QFont::Light), 300);
}

// The form is shown because isVisible is true only when every ancestor is shown as well. setText
// on the list makes a QLabel inside its viewport the first time the text is not empty. The label
// passes mouse events through to the list. It shows only while the list has no rows and the text
// is not empty.
TEST(FormSurfaceTest, ListPlaceholderShowsOnlyWhileTheListIsEmpty)
{
    std::unique_ptr<QWidget> form(CreateBareForm(0, nullptr));
    form->show();
    FormSurface surface(form.get());
    auto* list = qobject_cast<QTableWidget*>(FindControl(form.get(), 1258));
    surface.setColumns(1258, {{"IP", 106}, {"MAC", 130}});
    EXPECT_EQ(surface.text(1258), "");
    EXPECT_EQ(list->viewport()->findChild<QLabel*>(), nullptr);   // none made for an empty text

    surface.setText(1258, "Camera search needs capture permission: see README");
    EXPECT_EQ(surface.text(1258), "Camera search needs capture permission: see README");
    auto* label = list->viewport()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    surface.insertRow(1258, 0, {"192.168.1.9", "00-00-00-00-00-09"});
    EXPECT_FALSE(label->isVisible());
    surface.clearRows(1258);
    EXPECT_TRUE(label->isVisible());
    surface.setText(1258, "");
    EXPECT_FALSE(label->isVisible());
}

}  // namespace
}  // namespace lv
