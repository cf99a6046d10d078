#include "forms/version_dialog.h"

#include "forms/form.h"

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <utility>

namespace {

// The version windows that exist; the application releases them at the end.
QList<QPointer<TAbort>>& LiveWindows()
{
    static QList<QPointer<TAbort>> windows;
    return windows;
}

QFont PixelFont(const QString& family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect place)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(place);
    return l;
}

}  // namespace

TAbort::TAbort(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Abort"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/mirabo.svg")));
    // A dialog border with the system menu and the help icon; placed beside the last one
    // (PlaceBesideTheLast).
    ui::setUpWindow(this, {.border = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint |
                                     Qt::WindowCloseButtonHint,
                           .fixedSize = {391, 130}});
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    Panel2->setLineWidth(3);
    Panel2->setGeometry(0, 0, 391, 129);

    Label1 = MakeLabel(Panel2, "Label1", QStringLiteral("ミラボ Ver3.83S"), {116, 7, 263, 34});
    QFont title = PixelFont(QStringLiteral("HG正楷書体-PRO"), 28);
    title.setBold(true);
    title.setUnderline(true);
    Label1->setFont(title);
    Label1->setWordWrap(true);
    Label1->setStyleSheet(QStringLiteral("color: #808000;"));

    QFont credit = PixelFont(QStringLiteral("ＭＳ ゴシック"), 19);
    credit.setBold(true);
    credit.setItalic(true);
    Label2 = MakeLabel(Panel2, "Label2", QStringLiteral("制作：ミラボ開発チーム"), {115, 48, 261, 19});
    Label3 = MakeLabel(Panel2, "Label3", QStringLiteral("協力：有志"), {275, 72, 101, 19});
    for (QLabel* l : {Label2, Label3}) {
        l->setFont(credit);
        l->setStyleSheet(QStringLiteral("color: #000000;"));
    }
    Label4 = MakeLabel(Panel2, "Label4", QStringLiteral("2000.12.2"), {32, 58, 46, 12});
    // Sized to its text, which the stand-in font sets a little wider.
    Label4->resize(std::max(46, Label4->sizeHint().width()), 12);

    Button1 = new QPushButton(QStringLiteral("確　　　認"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(160, 96, 89, 21);
    Button1->setAutoDefault(false);
    ui::bindClick(Button1, this, &TAbort::Button1Click);

    Panel1 = new QFrame(Panel2);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(4, 4, 105, 43);
    MakeLabel(Panel1, "Panel1Caption", QStringLiteral("Panel1"), Panel1->rect())->setAlignment(Qt::AlignCenter);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/glyphs/version_logo.svg")));
    Image1->move(4, 6);
    Image1->resize(Image1->pixmap().size());  // sized to its picture

    LiveWindows().removeIf([](const QPointer<TAbort>& w) { return w.isNull(); });
    PlaceBesideTheLast();
    LiveWindows().append(this);
    ui::setUpKeyboardAndNames(this);
}

// The first window is centred; each further one is set down and to the right of the
// last one still shown, so that a new window never hides exactly behind an old one; one
// that would leave the screen starts again at its top left corner.
void TAbort::PlaceBesideTheLast()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect screen = s->availableGeometry();
    QPoint at = screen.center() - rect().center();
    for (auto it = LiveWindows().crbegin(); it != LiveWindows().crend(); ++it)
        if (*it && (*it)->isVisible()) {
            constexpr int step = 24;
            at = (*it)->pos() + QPoint(step, step);
            if (!screen.contains(QRect(at, size()))) at = screen.topLeft() + QPoint(step, step);
            break;
        }
    move(at);
}

void TAbort::Button1Click(QObject*) { hide(); }

void TAbort::FormClose(QObject*) { setAttribute(Qt::WA_DeleteOnClose); }

void TAbort::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    event->accept();
}

TAbort* ShowVersionDialog()
{
    auto* dlg = new TAbort;  // owned by the application, not modal
    dlg->show();
    return dlg;
}

void ReleaseVersionDialogs()
{
    const QList<QPointer<TAbort>> windows = std::exchange(LiveWindows(), {});
    for (const QPointer<TAbort>& w : windows) delete w.data();
}
