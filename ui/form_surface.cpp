/*
 * Lets callers reach a Qt form's widgets by number. The constructor finds each widget carrying a
 * "controlId" property once; later calls dispatch on the widget's type and do nothing for an
 * unknown id or a widget of the wrong kind. The wanted enabled state is kept apart from the
 * widget, so setBusy can disable all but the controls its predicate keeps live and later give each
 * its own state back. Line edits marked as IP fields get a digits-and-dots validator and are read
 * back as four clamped octets, and table lists show a centred placeholder label while they have no
 * rows.
 */
#include "ui/form_surface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lv {

namespace {

constexpr char kIdProperty[] = "controlId";
// Marks the line edit that stands for an IP address field.
constexpr char kIpProperty[] = "ipAddress";

// A widget without the property, or with one that is not a number, gives -1, which the constructor
// skips.
int ControlIdOf(const QWidget* w)
{
    bool ok = false;
    const int id = w->property(kIdProperty).toInt(&ok);
    return ok ? id : -1;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

void InstallIpValidator(QLineEdit* edit)
{
    // Up to four dot-separated groups of up to three digits; the value of each is clamped on
    // reading, as the operator may still be typing.
    static const QRegularExpression kPattern(R"(^(\d{0,3})(\.\d{0,3}){0,3}$)");
    // The validator is parented to the edit and goes away with it.
    edit->setValidator(new QRegularExpressionValidator(kPattern, edit));
}

// A list view's text is a placeholder over its empty rows; QTableWidget has none of its own.
constexpr char kPlaceholderName[] = "placeholder";

QLabel* PlaceholderOf(const QTableWidget* list)
{
    // Only a direct child of the viewport with this object name counts.
    return list->viewport()->findChild<QLabel*>(kPlaceholderName, Qt::FindDirectChildrenOnly);
}

// The label is made on the first non-empty text; empty text with no label yet does nothing. It is
// laid out over the whole viewport, and its visibility follows row inserts, removals and model
// resets: shown only while it has text and the list has no rows.
void SetPlaceholder(QTableWidget* list, const QString& text)
{
    QLabel* label = PlaceholderOf(list);
    if (!label) {
        if (text.isEmpty())
            return;
        label = new QLabel(list->viewport());
        label->setObjectName(kPlaceholderName);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setForegroundRole(QPalette::PlaceholderText);
        // Double clicks belong to the list underneath.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(list->viewport());
        layout->addWidget(label);
        // Reads the label's text each time it runs, so later setText calls are honoured.
        auto follow = [list, label] { label->setVisible(!label->text().isEmpty() && list->rowCount() == 0); };
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, label, follow);
        QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, label, follow);
        QObject::connect(list->model(), &QAbstractItemModel::modelReset, label, follow);
    }
    label->setText(text);
    // Applied here as well, because a change of text fires no model signal.
    label->setVisible(!text.isEmpty() && list->rowCount() == 0);
}

}  // namespace

// Searches every descendant on each call and returns the first match in findChildren order;
// nothing is cached.
QWidget* FindControl(const QWidget* root, int id)
{
    if (!root)
        return nullptr;
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (ControlIdOf(w) == id)
            return w;
    return nullptr;
}

std::string NormalizeIpText(const std::string& typed)
{
    const QStringList parts = Q(typed).split('.');
    QStringList octets;
    for (int i = 0; i < 4; ++i) {
        int value = 0;
        if (i < parts.size()) {
            bool ok = false;
            value = parts[i].trimmed().toInt(&ok);
            value = ok ? std::clamp(value, 0, 255) : 0;
        }
        octets << QString::number(value);
    }
    return S(octets.join('.'));
}

FormSurface::FormSurface(QWidget* form)
{
    const auto children = form->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const int id = ControlIdOf(w);
        if (id < 0)
            continue;
        m_controls.insert(id, w);
        // Records whether the widget is enabled relative to the form, regardless of whether the
        // form itself is disabled; this becomes the wanted state.
        m_enabled.insert(id, w->isEnabledTo(form));
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->property(kIpProperty).toBool())
            InstallIpValidator(edit);
    }
}

// An id that was not found gives nullptr, which every accessor below treats as nothing to do.
QWidget* FormSurface::control(int id) const { return m_controls.value(id).data(); }

void FormSurface::setText(int id, const std::string& text)
{
    QWidget* w = control(id);
    // Tried in this order. A non-editable combo box is left as it is, and a table takes the text
    // as its placeholder.
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(Q(text));
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(Q(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(Q(text));
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(Q(text));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setPlainText(Q(text));
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
        combo->setEditText(Q(text));
    else if (auto* list = qobject_cast<QTableWidget*>(w))
        SetPlaceholder(list, Q(text));
}

std::string FormSurface::text(int id) const
{
    QWidget* w = control(id);
    if (auto* label = qobject_cast<QLabel*>(w))
        return S(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // IP fields are read normalized, so callers get four octets even while the operator is
        // still typing.
        if (edit->property(kIpProperty).toBool())
            return NormalizeIpText(S(edit->text()));
        return S(edit->text());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return S(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return S(group->title());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return S(plain->toPlainText());
    // The current text, whether or not the combo box is editable.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return S(combo->currentText());
    if (auto* list = qobject_cast<QTableWidget*>(w)) {
        const QLabel* placeholder = PlaceholderOf(list);
        return placeholder ? S(placeholder->text()) : std::string();
    }
    return {};
}

void FormSurface::setEnabled(int id, bool enabled)
{
    if (!control(id))
        return;
    // The wanted state is stored even while busy; applyEnabled works out what the widget really
    // shows.
    m_enabled.insert(id, enabled);
    applyEnabled(id);
}

// Reports the wanted state, which may be true while busy mode keeps the widget disabled.
bool FormSurface::isEnabled(int id) const { return control(id) && m_enabled.value(id, false); }

void FormSurface::setBusy(bool busy, const std::function<bool(int id)>& live)
{
    m_busy = busy;
    m_live = live;
    for (int id : m_controls.keys())
        applyEnabled(id);
}

void FormSurface::applyEnabled(int id)
{
    if (QWidget* w = control(id))
        w->setEnabled(m_enabled.value(id, false) && (!m_busy || (m_live && m_live(id))));
}

void FormSurface::setChecked(int id, bool checked)
{
    if (auto* button = controlAs<QAbstractButton>(id))
        button->setChecked(checked);
}

bool FormSurface::isChecked(int id) const
{
    auto* button = controlAs<QAbstractButton>(id);
    return button && button->isChecked();
}

void FormSurface::setRange(int id, int low, int high)
{
    if (auto* bar = controlAs<QProgressBar>(id))
        bar->setRange(low, high);
}

void FormSurface::setProgress(int id, int value)
{
    if (auto* bar = controlAs<QProgressBar>(id))
        bar->setValue(value);
}

int FormSurface::progress(int id) const
{
    auto* bar = controlAs<QProgressBar>(id);
    return bar ? bar->value() : 0;
}

void FormSurface::setItems(int id, const std::vector<std::string>& items)
{
    auto* combo = controlAs<QComboBox>(id);
    if (!combo)
        return;
    combo->clear();
    for (const std::string& item : items)
        combo->addItem(Q(item));
}

void FormSurface::setCurrentIndex(int id, int index)
{
    if (auto* combo = controlAs<QComboBox>(id))
        combo->setCurrentIndex(index);
}

int FormSurface::currentIndex(int id) const
{
    auto* combo = controlAs<QComboBox>(id);
    return combo ? combo->currentIndex() : -1;
}

void FormSurface::setColumns(int id, const std::vector<std::pair<std::string, int>>& titlesAndWidths)
{
    auto* list = controlAs<QTableWidget>(id);
    if (!list)
        return;
    list->setColumnCount(static_cast<int>(titlesAndWidths.size()));
    QStringList titles;
    for (const auto& [title, width] : titlesAndWidths)
        titles << Q(title);
    list->setHorizontalHeaderLabels(titles);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    for (int c = 0; c < static_cast<int>(titlesAndWidths.size()); ++c)
        list->setColumnWidth(c, titlesAndWidths[c].second);
}

void FormSurface::clearRows(int id)
{
    if (auto* list = controlAs<QTableWidget>(id))
        list->setRowCount(0);
}

void FormSurface::insertRow(int id, int row, const std::vector<std::string>& cells)
{
    auto* list = controlAs<QTableWidget>(id);
    if (!list)
        return;
    // Like a report list, a row past the end is appended.
    row = std::clamp(row, 0, list->rowCount());
    list->insertRow(row);
    // Cells past the column count are dropped; with fewer cells, the remaining columns get no
    // item.
    const int columns = std::min(static_cast<int>(cells.size()), list->columnCount());
    for (int c = 0; c < columns; ++c) {
        auto* item = new QTableWidgetItem(Q(cells[c]));
        item->setTextAlignment(Qt::AlignCenter);
        list->setItem(row, c, item);
    }
}

void FormSurface::removeRow(int id, int row)
{
    auto* list = controlAs<QTableWidget>(id);
    if (list && row >= 0 && row < list->rowCount())
        list->removeRow(row);
}

int FormSurface::rowCount(int id) const
{
    auto* list = controlAs<QTableWidget>(id);
    return list ? list->rowCount() : 0;
}

std::string FormSurface::cellText(int id, int row, int column) const
{
    auto* list = controlAs<QTableWidget>(id);
    if (!list)
        return {};
    const QTableWidgetItem* item = list->item(row, column);
    // An empty cell or a row or column out of range gives an empty string.
    return item ? S(item->text()) : std::string();
}

int FormSurface::selectionMark(int id) const
{
    auto* list = controlAs<QTableWidget>(id);
    // -1 when nothing is selected, even if a current row exists.
    if (!list || !list->selectionModel() || !list->selectionModel()->hasSelection())
        return -1;
    return list->currentRow();
}

void FormSurface::setLightFont(int id)
{
    if (QWidget* w = control(id)) {
        // Starts from the application font, so any font set on the widget before is replaced.
        QFont font = QApplication::font();
        font.setWeight(QFont::Light);
        w->setFont(font);
    }
}

}  // namespace lv
