// The form layer. Every window binds each control to its handler once, and every change
// from code goes through setChecked/setText here: the value is set with Qt's signals
// blocked and the bound handler is called directly, exactly once, and only when the value
// really changed. Events arrive through Qt's signals at one of the two entries below, the
// only places where a ConvertError is caught and shown: it ends the whole chain of running
// handlers.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

class QAbstractButton;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace ui {

using Handler = std::function<void(QObject* sender)>;

// Runs a handler: a ConvertError (or any other std::exception) that escapes it is shown
// in the application's error box with the application title as caption. For what the
// program starts itself (the creation sequence, the start-up timer, a window shown or
// resized by a handler), which a long operation never meets.
void runShowingError(QObject* sender, const Handler& handler);

// Runs a user's command (a control, a menu, a window's close box) as runShowingError
// does, unless a long operation runs (see busy.h): then the command is ignored and false
// returned; the controls marked AllowWhileBusy still run.
bool runCommand(QObject* sender, const Handler& handler);

// Check box: the handler runs on every change of its ticked state.
// Radio button: the handler runs when the button becomes selected.
// Push or tool button: the handler runs on a click.
void bindClick(QAbstractButton* button, Handler handler);
// Edit box: the handler runs on every change of its text.
void bindChange(QLineEdit* edit, Handler handler);
// Any widget: the handler runs when a mouse button (any of them) is pressed over it.
void bindPress(QWidget* widget, Handler handler);

// Member-function conveniences: bindClick(ui->CheckBox2, this, &TfrmMain::CheckBox2Click).
template <class W, class T>
void bindClick(W* w, T* self, void (T::*fn)(QObject*))
{
    bindClick(static_cast<QAbstractButton*>(w), [self, fn](QObject* s) { (self->*fn)(s); });
}
template <class T>
void bindChange(QLineEdit* w, T* self, void (T::*fn)(QObject*))
{
    bindChange(w, [self, fn](QObject* s) { (self->*fn)(s); });
}
template <class W, class T>
void bindPress(W* w, T* self, void (T::*fn)(QObject*))
{
    bindPress(static_cast<QWidget*>(w), [self, fn](QObject* s) { (self->*fn)(s); });
}

// Changes from code. A check box runs its handler when its state changes; a radio button
// runs its handler when it becomes selected (the button it deselects runs nothing).
void setChecked(QAbstractButton* button, bool on);
// Runs the edit's change handler when the text differs from the present one.
void setText(QLineEdit* edit, const QString& text);

// For the dialogs whose buttons do not answer to the Escape key: true when the key was
// Escape and has been swallowed; any other key is left to the dialog.
bool swallowEscape(QKeyEvent* event);

// The integer tag of a control ("tag" property; 0 when none is set).
int tagOf(const QObject* control);

// What the design gives a form's window: its border (the window's flags), the forms' font
// at a pixel size, and a fixed size unless the form sizes itself.
struct WindowDesign {
    Qt::WindowFlags border;
    QSize fixedSize = QSize();  // empty: the form sets its size itself
    int fontPixels = 12;
};
void setUpWindow(QWidget* form, const WindowDesign& design);

// Puts a form in the middle of the primary screen's free area, at its present size.
void centreOnScreen(QWidget* form);

// Keyboard and screen-reader use of a form, set up once its controls are in place: every
// button, check box, radio button and slider gets an accessible name (its caption, or its
// hint where the caption is a picture; `names` gives one where it has neither); the flat
// buttons show a focus frame while they hold the focus; and the Tab key goes through the
// controls in the order of the layout, row by row from the top, left to right in a row.
void setUpKeyboardAndNames(QWidget* form, std::initializer_list<std::pair<QWidget*, QString>> names = {});

}  // namespace ui
