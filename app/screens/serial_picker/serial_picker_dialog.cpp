/*
 * Shows a dialog in which serial numbers move between an available list and a picked list. At
 * program start it registers an opener that builds the dialog over a window and passes the picked
 * list to the caller's callback when the dialog closes with one. SerialPicking holds the lists and
 * the search, and the widgets only mirror it. Each handler therefore changes m_picking first and
 * then redraws through showAvailable() and showPicked(), whose rows and buttons are found again by
 * their index.
 */
#include "screens/serial_picker/serial_picker_dialog.h"

#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

namespace {

// The literals hold accented French letters, so they are decoded as UTF-8.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

struct Texts {
    QString title, search, available, picked;
};

// Only the title, the search hint and the two headings follow the variant; the buttons read
// "Annuler" and "Soumettre" in both.
Texts textsOf(sales::SerialPickerVariant variant) {
    if (variant == sales::SerialPickerVariant::SaleEdit)
        return {s("Select Serial Number"), s("Search Serial Number"), s("Serial Numbers"),
                s("Selected Serial Numbers")};
    return {s("Sélectionnez le numéro de série"), s("Rechercher le numéro de série"), s("Numéros de série"),
            s("Numéros de série sélectionnés")};
}

// Fixed dialog width in pixels. showPicked() also derives the width of a picked number from it, so
// both change together.
constexpr int kWidth = 500;

// The initializer runs for its side effect, before any code asks for a picker; the bool itself is
// never read.
[[maybe_unused]] const bool kInstalled = [] {
    sales::setSerialPickerOpener([](QWidget* context, sales::SerialPickerVariant variant, ProductModel product,
                                    QStringList lineSerials, std::function<void(QStringList picked)> onSubmit) {
        const QWidget* window = context ? context->window() : nullptr;
        // A quarter of the window's height, but at least 120: a window 1000 high gives 250, one
        // 400 high gives 120 rather than 100, and no context gives 720 / 4 = 180.
        const int listHeight = std::max(120, (window ? window->height() : 720) / 4);
        const QStringList serials = product.serialNumber;
        shell::DialogBuilder builder = [variant, serials, lineSerials, listHeight](shell::DialogPage*) -> QWidget* {
            return new SerialPickerDialog(variant, serials, lineSerials, listHeight);
        };
        // A tap beside the dialog must not throw the picking away.
        shell::DialogPage* page = shell::openAppDialog(builder, context, false);
        // The type of the closing value tells the outcomes apart. A submitted list is reported
        // even when it is empty, so the caller can clear a line's numbers, while a close without a
        // list never calls onSubmit.
        QObject::connect(page, &shell::DialogPage::closed, page, [onSubmit](const QVariant& value) {
            if (onSubmit && value.typeId() == QMetaType::QStringList)
                onSubmit(value.toStringList());
        });
    });
    return true;
}();

} // namespace

// The picking is built from the product's and the line's numbers before any widget exists, because
// the handlers and the two redraws at the end read it.
SerialPickerDialog::SerialPickerDialog(sales::SerialPickerVariant variant, const QStringList& productSerials,
                                       const QStringList& lineSerials, int listHeight, QWidget* parent)
    : QFrame(parent)
    , m_picking(productSerials, lineSerials, variant == sales::SerialPickerVariant::PointOfSale) {
    const Texts texts = textsOf(variant);
    setObjectName(QStringLiteral("serialPicker"));
    setFixedWidth(kWidth);
    setStyleSheet(QStringLiteral("QFrame#serialPicker { background: white; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel(texts.title, this);
    m_title->setStyleSheet(QStringLiteral("font-weight:700;font-size:17px;color:#0F172A;"));
    titleRow->addWidget(m_title, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setIcon(shell::kitIcon(shell::KitIcon::Close, QColor(0x33, 0x41, 0x55), 22));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (auto* page = shell::DialogPage::of(this))
            page->close();
    });
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("serialSearch"));
    m_search->setPlaceholderText(texts.search);
    m_search->setMinimumHeight(40);
    m_search->addAction(shell::kitIcon(shell::KitIcon::Search, QColor(0x64, 0x74, 0x8B), 18),
                        QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #CBD5E1;border-radius:8px;padding:0 8px;}"
                                           "QLineEdit:focus{border:2px solid #2563EB;}"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_picking.setSearch(text);
        showAvailable();
    });
    // Enter picks only what pickTyped() accepts; otherwise the text stays in the field for
    // correction.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (!m_picking.pickTyped(m_search->text()))
            return;
        // clear() emits textChanged at once, so m_picking already has an empty search when the
        // lists are redrawn below.
        m_search->clear(); // the search follows the field
        showAvailable();
        showPicked();
    });
    column->addWidget(m_search);

    auto heading = [this, column](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setStyleSheet(QStringLiteral("font-weight:600;color:#334155;"));
        column->addWidget(label);
        m_headings << label;
    };
    heading(texts.available);
    m_available = new QListWidget(this);
    m_available->setObjectName(QStringLiteral("availableSerials"));
    m_available->setFixedHeight(listHeight);
    m_available->setStyleSheet(QStringLiteral("QListWidget{border:1px solid #E2E8F0;border-radius:8px;}"
                                              "QListWidget::item{padding:6px;}"
                                              "QListWidget::item:hover{background:#EFF6FF;}"));
    // The row can serve as the index into the available numbers because hidden items keep their
    // rows: with A hidden and B shown, a click on B still gives 1.
    connect(m_available, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (m_picking.pick(m_available->row(item))) {
            showAvailable();
            showPicked();
        }
    });
    column->addWidget(m_available);

    heading(texts.picked);
    auto* pickedScroll = new QScrollArea(this);
    pickedScroll->setFixedHeight(100);
    pickedScroll->setWidgetResizable(true);
    // With no sideways scrolling, a row of three buttons has to fit the width, which is why
    // showPicked() shortens long numbers.
    pickedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pickedScroll->setStyleSheet(QStringLiteral("QScrollArea{border:1px solid #E2E8F0;border-radius:8px;}"));
    // Created without a parent, since the scroll area takes ownership in setWidget().
    m_pickedBox = new QWidget;
    m_pickedGrid = new QGridLayout(m_pickedBox);
    m_pickedGrid->setContentsMargins(6, 6, 6, 6);
    // Keeps a few buttons together in the top left corner instead of spreading them over the box.
    m_pickedGrid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    pickedScroll->setWidget(m_pickedBox);
    column->addWidget(pickedScroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = shell::makeFilledButton(s("Annuler"), 0xFFDC2626, this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (auto* page = shell::DialogPage::of(this))
            page->close();
    });
    m_submit = shell::makeFilledButton(s("Soumettre"), 0xFF2563EB, this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    connect(m_submit, &QPushButton::clicked, this, [this] {
        // Wrapping the list in a QVariant keeps its QStringList type, which the opener's closed
        // handler tests for.
        if (auto* page = shell::DialogPage::of(this))
            page->close(QVariant(m_picking.picked()));
    });
    for (QPushButton* b : {m_cancel, m_submit}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus); // Enter in the search never presses them
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    showAvailable();
    showPicked();
    // The focus waits for the event loop, because the opener's builder is still constructing the
    // dialog here and has not yet handed it to its page.
    QTimer::singleShot(0, m_search, [search = QPointer<QLineEdit>(m_search)] {
        if (search)
            search->setFocus();
    });
}

// Reads the hidden flags set by showAvailable(), so the answer is right only after that redraw.
QStringList SerialPickerDialog::shownNumbers() const {
    QStringList out;
    for (int i = 0; i < m_available->count(); ++i) {
        if (!m_available->item(i)->isHidden())
            out << m_available->item(i)->text();
    }
    return out;
}

QStringList SerialPickerDialog::headings() const {
    QStringList out;
    for (const QLabel* l : m_headings)
        out << l->text();
    return out;
}

void SerialPickerDialog::showAvailable() {
    // One item per available number, in order; those the search leaves out take no room.
    const QStringList& numbers = m_picking.available();
    // takeItem() hands the item over to the caller, so it must be deleted here.
    while (m_available->count() > numbers.size())
        delete m_available->takeItem(m_available->count() - 1);
    // Rows are reused rather than rebuilt. When B leaves A, B, C, the last row is dropped and row
    // 1 is rewritten from B to C.
    for (int i = 0; i < numbers.size(); ++i) {
        if (i >= m_available->count())
            m_available->addItem(numbers[i]);
        else if (m_available->item(i)->text() != numbers[i])
            m_available->item(i)->setText(numbers[i]);
        // Set again for every row, as a reused row may carry the hidden state of the number it
        // showed before.
        m_available->item(i)->setHidden(!m_picking.shown(numbers[i]));
    }
}

// Rebuilds all the buttons, since removing one number shifts the index of those after it.
void SerialPickerDialog::showPicked() {
    // This can run inside the clicked signal of one of these buttons, so they are deleted later,
    // once that signal has returned.
    for (QToolButton* b : std::as_const(m_pickedButtons))
        b->deleteLater();
    m_pickedButtons.clear();
    const QStringList& picked = m_picking.picked();
    for (int i = 0; i < picked.size(); ++i) {
        auto* button = new QToolButton(m_pickedBox);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(shell::kitIcon(shell::KitIcon::Close, QColor(0xDC, 0x26, 0x26), 14));
        // Three to a row: a long number is shortened in its middle, whole in its tip.
        const int cell = (kWidth - 40 - 12 - 2 * m_pickedGrid->horizontalSpacing()) / 3 - 28;
        // The 40 and 12 taken off the width are the side margins of the dialog and of the grid.
        // With a spacing of 6, cell is (500 - 40 - 12 - 12) / 3 - 28 = 117 pixels, and the comma
        // counts towards it.
        button->setText(button->fontMetrics().elidedText(picked[i] + QStringLiteral(","), Qt::ElideMiddle, cell));
        button->setToolTip(picked[i]);
        button->setAutoRaise(true);
        // The captured i is the number's place in the picked list at this redraw; it stays valid
        // because each successful unpick replaces all the buttons.
        connect(button, &QToolButton::clicked, this, [this, i] {
            if (m_picking.unpick(i)) {
                showAvailable();
                showPicked();
            }
        });
        // Fills row by row: the fifth number, i = 4, goes to row 1, column 1.
        m_pickedGrid->addWidget(button, i / 3, i % 3);
        m_pickedButtons << button;
    }
}

} // namespace tindrel
