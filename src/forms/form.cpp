#include "forms/form.h"

#include "forms/busy.h"
#include "logic/convert.h"
#include "platform/prompter.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QVariant>
#include <algorithm>

namespace ui {

namespace {

// The handlers of one control, kept as a child object of it.
class Binding final : public QObject {
public:
    explicit Binding(QObject* control) : QObject(control) { setObjectName(name()); }
    static QString name() { return QStringLiteral("ui::Binding"); }
    Handler click;
    Handler change;
    Handler press;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (press && event->type() == QEvent::MouseButtonPress &&
            static_cast<QWidget*>(watched)->isEnabled())
            runCommand(watched, press);
        return false;
    }
};

Binding* bindingOf(QObject* control, bool create)
{
    // Binding has no meta-object of its own, so it is found by its name.
    if (auto* b = control->findChild<QObject*>(Binding::name(), Qt::FindDirectChildrenOnly))
        return static_cast<Binding*>(b);
    return create ? new Binding(control) : nullptr;
}

bool isRadio(const QAbstractButton* b) { return qobject_cast<const QRadioButton*>(b) != nullptr; }
bool isToggle(const QAbstractButton* b)
{
    return qobject_cast<const QCheckBox*>(b) != nullptr || isRadio(b);
}

}  // namespace

void runShowingError(QObject* sender, const Handler& handler)
{
    try {
        handler(sender);
    } catch (const app::ConvertError& e) {
        prompter().message(e.message(), applicationTitle(), Icon::Error);
    } catch (const std::exception& e) {
        prompter().message(QString::fromUtf8(e.what()), applicationTitle(), Icon::Error);
    }
}

bool runCommand(QObject* sender, const Handler& handler)
{
    if (IsBusy() && !IsAllowedWhileBusy(sender)) return false;
    runShowingError(sender, handler);
    return true;
}

void bindClick(QAbstractButton* button, Handler handler)
{
    Binding* b = bindingOf(button, true);
    b->click = std::move(handler);
    if (isToggle(button)) {
        const bool radio = isRadio(button);
        QObject::connect(button, &QAbstractButton::toggled, b, [b, button, radio](bool on) {
            if (!radio || on) runCommand(button, b->click);
        });
    } else {
        QObject::connect(button, &QAbstractButton::clicked, b,
                         [b, button] { runCommand(button, b->click); });
    }
}

void bindChange(QLineEdit* edit, Handler handler)
{
    Binding* b = bindingOf(edit, true);
    b->change = std::move(handler);
    QObject::connect(edit, &QLineEdit::textChanged, b, [b, edit] { runCommand(edit, b->change); });
}

void bindPress(QWidget* widget, Handler handler)
{
    Binding* b = bindingOf(widget, true);
    if (!b->press) widget->installEventFilter(b);
    b->press = std::move(handler);
}

void setChecked(QAbstractButton* button, bool on)
{
    if (button->isChecked() == on) return;
    {
        const QSignalBlocker block(button);
        if (isRadio(button) && !on) {
            // A selected radio button is deselected only by selecting another one.
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        } else {
            button->setChecked(on);
        }
    }
    if (isRadio(button) && !on) return;
    if (Binding* b = bindingOf(button, false); b && b->click) b->click(button);
}

void setText(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text) return;
    {
        const QSignalBlocker block(edit);
        edit->setText(text);
    }
    if (Binding* b = bindingOf(edit, false); b && b->change) b->change(edit);
}

bool swallowEscape(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) return false;
    event->accept();
    return true;
}

int tagOf(const QObject* control)
{
    return control ? control->property("tag").toInt() : 0;
}

// ---------------------------------------------------------------------------------------
// Keyboard and screen readers

namespace {

QString WithoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// A dotted frame just inside a flat button that has the keyboard focus: the style draws
// none for a button whose face is all picture.
class FocusFrame final : public QWidget {
public:
    explicit FocusFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("FocusFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void follow(QWidget* button)
    {
        setParent(button->parentWidget());
        setGeometry(button->geometry());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Black and white dashes, seen on the dark panels as on the light ones.
        QPainter p(this);
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(r);
        QPen dash(Qt::black, 1, Qt::CustomDashLine);
        dash.setDashPattern({2, 2});
        p.setPen(dash);
        p.drawRect(r);
    }
};

// Moves the form's focus frame to each of its flat buttons that gets the focus.
class FocusFollower final : public QObject {
public:
    FocusFollower(QWidget* form) : QObject(form), frame_(new FocusFrame(form)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The frame goes with the panel it was last put on when the form is destroyed.
        if (!frame_) return false;
        if (event->type() == QEvent::FocusIn) {
            if (auto* w = qobject_cast<QWidget*>(watched)) frame_->follow(w);
        } else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
            frame_->hide();
        }
        return false;
    }

private:
    QPointer<FocusFrame> frame_;
};

// An inner part of a compound control (a list box's edit, a tab bar's scroll arrows).
bool InsideCompound(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QTabBar*>(p))
            return true;
    return false;
}

// A control the Tab key stops at.
bool TakesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy(); }

}  // namespace

void setUpWindow(QWidget* form, const WindowDesign& design)
{
    form->setWindowFlags(design.border);
    // The start-up maps the design's font to an installed Japanese one.
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(design.fontPixels);
    form->setFont(font);
    if (!design.fixedSize.isEmpty()) form->setFixedSize(design.fixedSize);
}

void centreOnScreen(QWidget* form)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
}

void setUpKeyboardAndNames(QWidget* form, std::initializer_list<std::pair<QWidget*, QString>> names)
{
    for (const auto& [w, name] : names) w->setAccessibleName(name);
    auto* follower = new FocusFollower(form);
    QList<QWidget*> stops;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->window() != form || InsideCompound(w)) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->accessibleName().isEmpty())
            b->setAccessibleName(b->text().isEmpty() ? b->toolTip() : WithoutMnemonic(b->text()));
        else if (auto* s = qobject_cast<QSlider*>(w); s && s->accessibleName().isEmpty())
            s->setAccessibleName(s->toolTip());
        if (auto* t = qobject_cast<QToolButton*>(w)) {
            t->setFocusPolicy(Qt::TabFocus);
            t->installEventFilter(follower);
        }
        if (TakesTab(w)) stops << w;
    }
    // Reading order: by the top edge in the form, controls whose tops lie within a few
    // pixels of the row's first one make one row, ordered from the left.
    const auto at = [form](const QWidget* w) { return w->mapTo(form, QPoint(0, 0)); };
    std::stable_sort(stops.begin(), stops.end(), [&](QWidget* a, QWidget* b) { return at(a).y() < at(b).y(); });
    constexpr int rowSlack = 6;
    for (qsizetype first = 0; first < stops.size();) {
        qsizetype end = first + 1;
        while (end < stops.size() && at(stops[end]).y() - at(stops[first]).y() <= rowSlack) ++end;
        std::stable_sort(stops.begin() + first, stops.begin() + end,
                         [&](QWidget* a, QWidget* b) { return at(a).x() < at(b).x(); });
        first = end;
    }
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

}  // namespace ui
