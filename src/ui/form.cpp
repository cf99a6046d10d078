/*
 * Ties handlers to Qt controls and changes control values from code. Each control keeps its
 * handlers in one Binding child, made at the first bind and looked up afterwards. Signals and
 * mouse presses reach a handler through runCommand, which drops them while the program is busy and
 * shows exceptions as messages. setChecked and setText block the signal and call the handler
 * themselves, so neither the busy test nor the catch applies and an exception reaches their
 * caller.
 */
#include "ui/form.h"

#include "app/convert.h"
#include "ui/busy.h"
#include "platform/prompter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVariant>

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
        // False lets the press go on to the widget, which still handles it as usual.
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

// An exception that is neither of the two caught types passes on to the caller.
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

// True means that the handler was started, even if it ended in an error message; false means that
// it was held back by the busy state.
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
            // Choosing another radio button emits toggled twice, off for the old one and on for
            // the new. Only the on side runs a handler, while a check box runs its handler both
            // ways.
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
    // A press handler already set means that the filter is installed, so a later bind just
    // replaces the handler.
    if (!b->press) widget->installEventFilter(b);
    b->press = std::move(handler);
}

void setChecked(QAbstractButton* button, bool on)
{
    // Setting the value a button already has runs no handler.
    if (button->isChecked() == on) return;
    {
        // The block ends with this scope, before the handler is called. Without it, toggled would
        // run the handler once more.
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

int tagOf(const QObject* control)
{
    // A control without the property gives 0, the same as a null control.
    return control ? control->property("tag").toInt() : 0;
}

}  // namespace ui
