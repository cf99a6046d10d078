/*
 * Builds a fixed-size panel from a table of keys and labels, and turns a set of copier options
 * into ticked controls and back. The constructor makes the frames and their buttons, then the PDF
 * folder and card position edits, and only then calls Show, because Show and the click handler
 * touch all of these controls. A changed choice runs ChoiceClick, which reads the whole panel
 * through Chosen and enables the frames that matter for it. Chosen works on a copy of the options
 * passed in and changes nothing in the panel.
 */
#include "forms/copier_dialog.h"

#include "forms/form.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One frame of the panel: the key it sets, its title, a label for each of the key's
// values in their order (a check box: one label, ticked for the second value), and the
// column it stands in.
struct Group {
    const char* key;
    const char* title;
    // A label's index is the value stored for the key: in sides, 片面→両面 has index 1, so ticking it
    // stores 1. Reordering labels therefore changes what a stored choice means.
    std::vector<const char*> labels;
    int column;
    bool checkBox = false;
};

const std::vector<Group>& Groups()
{
    // Row order is also the order from top to bottom within a column, so skip_blank stands above
    // destination in column 1.
    static const std::vector<Group> groups = {
        {"sides", "両面", {"片面→片面", "片面→両面", "両面→両面", "両面→片面"}, 0},
        {"binding", "とじ方", {"長辺とじ", "短辺とじ"}, 0},
        {"collate", "部数が 2 以上のとき", {"ソート（1,2,3 1,2,3）", "グループ（1,1 2,2 3,3）"}, 0},
        {"skip_blank", "原稿", {"白紙のページを飛ばす"}, 1, true},
        {"destination", "出力先", {"プリンタ", "PDF ファイル", "プリンタと PDF ファイル"}, 1},
        {"original", "原稿の種類（白黒コピー）", {"文字", "写真", "文字/写真"}, 0},
        {"background", "下地除去（減色・カラー）", {"なし", "弱", "標準", "強"}, 1},
        {"combine", "集約", {"なし", "2in1", "4in1"}, 2},
        {"combine_order", "4in1 の並び", {"横（左から右へ）", "縦（上から下へ）"}, 2},
        {"combine_border", "枠線", {"原稿ごとに枠線を引く"}, 2, true},
        {"idcard", "IDカードコピー", {"カードの表と裏を 1 枚に"}, 2, true},
    };
    return groups;
}
// A row's column must be below this number, as the constructor indexes its column layouts without
// a check.
constexpr int kColumns = 3;
constexpr int kColumnWidth = 190;

}  // namespace

TCopierDialog::TCopierDialog(const copier::Options& options, QWidget* parent) : QDialog(parent), shown_(options)
{
    setObjectName(QStringLiteral("CopierDialog"));
    setWindowTitle(QStringLiteral("コピー機能"));
    auto* columns = new QHBoxLayout;
    std::vector<QVBoxLayout*> column;
    for (int i = 0; i < kColumns; ++i) {
        column.push_back(new QVBoxLayout);
        columns->addLayout(column.back());
    }
    for (const Group& g : Groups()) {
        auto* box = new QGroupBox(QString::fromUtf8(g.title));
        box->setObjectName(QStringLiteral("Group_%1").arg(QLatin1String(g.key)));
        box->setMinimumWidth(kColumnWidth);
        auto* rows = new QVBoxLayout(box);
        rows->setSpacing(4);
        auto& buttons = buttons_[g.key];
        for (size_t i = 0; i < g.labels.size(); ++i) {
            const QString text = QString::fromUtf8(g.labels[i]);
            // Both arms are cast because the conditional operator finds no common type for a
            // QCheckBox pointer and a QRadioButton pointer.
            QAbstractButton* b = g.checkBox ? static_cast<QAbstractButton*>(new QCheckBox(text))
                                            : static_cast<QAbstractButton*>(new QRadioButton(text));
            // The name joins the key and the index, so the second button of sides is sides_1.
            b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(g.key)).arg(i));
            rows->addWidget(b);
            buttons.push_back(b);
            // Nothing is ticked while the frames are built, so the handler first runs from Show,
            // when the controls it reads exist.
            ui::bindClick(b, this, &TCopierDialog::ChoiceClick);
        }
        groups_[g.key] = box;
        column[size_t(g.column)]->addWidget(box);
    }
    // Where a PDF goes: a folder typed in; empty is the folder the program started in.
    auto* folderBox = new QGroupBox(QStringLiteral("PDF の保存先"));
    folderBox->setObjectName(QStringLiteral("Group_pdf_folder"));
    auto* folderRows = new QVBoxLayout(folderBox);
    folder_ = new QLineEdit;
    folder_->setObjectName(QStringLiteral("pdf_folder"));
    folder_->setAccessibleName(QStringLiteral("PDF の保存先"));
    auto* folderNote = new QLabel(QStringLiteral("空欄のときは起動したフォルダ"));
    folderNote->setObjectName(QStringLiteral("pdf_folder_note"));
    folderRows->addWidget(folder_);
    folderRows->addWidget(folderNote);
    groups_["pdf_folder"] = folderBox;
    // Column 1 holds skip_blank, destination and background at 0, 1 and 2, so the folder frame
    // goes in at 2, between destination and background.
    column[1]->insertWidget(column[1]->indexOf(groups_["destination"]) + 1, folderBox);
    AddCardPlace();
    // The stretch comes last in each column and pushes the frames to the top; a frame added after
    // it would sink to the bottom.
    for (QVBoxLayout* c : column) c->addStretch();

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"));
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    ok_ = ok;
    cancel_ = cancel;
    for (QPushButton* b : {ok, cancel}) b->setFixedSize(75, 25);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(ok);
    buttonRow->addWidget(cancel);
    // OK goes through ui::runCommand and can be ignored while a long operation runs; Cancel is
    // connected straight to reject and is not held back.
    ui::bindClick(ok, this, &TCopierDialog::OKBtnClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The frames and buttons were made without a parent; adding their layouts to this one makes
    // them children of the dialog, which then deletes them.
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addLayout(buttonRow);

    // A dialog border: a title with the close box only, not sizeable; the size is what
    // the groups need in the forms' font.
    ui::setUpWindow(this, {.border = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowCloseButtonHint});
    Show(options);
    // Taken after setUpWindow has set the font the hint depends on, and before centring, which
    // uses the window's present size.
    setFixedSize(sizeHint());
    ui::centreOnScreen(this);
    ui::setUpKeyboardAndNames(this);
}

TCopierDialog::~TCopierDialog() = default;

const std::vector<QAbstractButton*>& TCopierDialog::Buttons(const char* key) const
{
    // A key without buttons, such as pdf_folder, gets this empty list; being static, it outlives
    // the call that returns a reference to it.
    static const std::vector<QAbstractButton*> none;
    const auto it = buttons_.find(key);
    return it == buttons_.end() ? none : it->second;
}

void TCopierDialog::Show(const copier::Options& options)
{
    for (const Group& g : Groups()) {
        const auto& buttons = buttons_[g.key];
        // For radio buttons the choice is used as an index without a range check, so a row needs a
        // label for every value the key can take.
        const int choice = options.choice(g.key);
        if (g.checkBox)
            buttons.front()->setChecked(choice == 1);
        else
            buttons[size_t(choice)]->setChecked(true);
    }
    folder_->setText(options.pdfFolder());
    const QPointF card = options.idCardOffsetMm();
    // At the corner the edits stay empty, as the file's default is.
    cardLeft_->setText(card.x() > 0 ? QString::number(card.x()) : QString());
    // Each edit is decided by itself: an offset of 12.5 and 0 shows 12.5 on the left and an empty
    // top edit, whose placeholder reads 0.
    cardTop_->setText(card.y() > 0 ? QString::number(card.y()) : QString());
    // The ticking above runs the handler only for buttons whose state changed, and partly with
    // later controls still unset. This last call sets the enabled state from the finished panel.
    ChoiceClick(this);
}

copier::Options TCopierDialog::Chosen() const
{
    copier::Options o = shown_;
    for (const Group& g : Groups()) {
        const auto& buttons = buttons_.find(g.key)->second;
        if (g.checkBox) {
            o.setChoice(g.key, buttons.front()->isChecked() ? 1 : 0);
            continue;
        }
        // If no button of a frame is ticked, as happens while Show is still filling the panel, the
        // key keeps its value from shown_.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked()) o.setChoice(g.key, int(i));
    }
    o.set("pdf_folder", folder_->text());  // a text with a control character is not taken
    o.set("idcard_left", cardLeft_->text());
    o.set("idcard_top", cardTop_->text());
    return o;
}

void TCopierDialog::ChoiceClick(QObject*)
{
    // Only the enabled state changes here. A disabled frame keeps its ticks, and Chosen still
    // returns them, so they are back in use once the frame is enabled again.
    const copier::Options o = Chosen();
    // The binding matters for two-sided prints and for the backs of two-sided originals.
    groups_["binding"]->setEnabled(o.sides() != copier::Sides::OneToOne);
    groups_["pdf_folder"]->setEnabled(o.toPdf());
    // An ID-card copy is a sheet of its own: no 集約 then.
    groups_["combine"]->setEnabled(!o.idCard());
    // Without an ID-card copy, a combine() of 2 enables the border but not the order, and 4
    // enables both.
    groups_["combine_order"]->setEnabled(!o.idCard() && o.combine() == 4);
    groups_["combine_border"]->setEnabled(!o.idCard() && o.combine() > 1);
    // The labels, both edits and the unit are children of this one widget, so a single call
    // switches them all.
    cardPlace_->setEnabled(o.idCard());
}

// Must run after the table's frames are made, since it adds to the idcard frame, and before Show,
// which fills the two edits.
void TCopierDialog::AddCardPlace()
{
    // Where the card lies on the bed: the scanned area moved from the corner, in mm.
    cardPlace_ = new QWidget;
    cardPlace_->setObjectName(QStringLiteral("idcard_place"));
    auto* row = new QHBoxLayout(cardPlace_);
    row->setContentsMargins(0, 0, 0, 0);
    const auto edit = [&](const char* name, const QString& caption) {
        auto* label = new QLabel(caption);
        label->setObjectName(QStringLiteral("%1_label").arg(QLatin1String(name)));
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(QStringLiteral("カードの位置 %1 mm").arg(caption));
        e->setValidator(new QDoubleValidator(0, copier::kIdCardOffsetMaxMm, 1, e));
        e->setFixedWidth(44);
        e->setPlaceholderText(QStringLiteral("0"));
        label->setBuddy(e);
        row->addWidget(label);
        row->addWidget(e);
        return e;
    };
    cardLeft_ = edit("idcard_left", QStringLiteral("左"));
    cardTop_ = edit("idcard_top", QStringLiteral("上"));
    auto* unit = new QLabel(QStringLiteral("mm"));
    unit->setObjectName(QStringLiteral("idcard_unit"));
    row->addWidget(unit);
    row->addStretch();
    // The cast holds because the constructor gives every frame from the table a QVBoxLayout. The
    // row lands under the check box.
    static_cast<QVBoxLayout*>(groups_["idcard"]->layout())->addWidget(cardPlace_);
}

// Only closes the dialog as accepted; the controls keep their state, so Chosen can be asked
// afterwards.
void TCopierDialog::OKBtnClick(QObject*) { accept(); }
