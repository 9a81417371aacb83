/*
 * Builds the form that replaces one product's stored stock with a counted quantity, and the dialog
 * around it. showStockAdjustDialog makes the content, places its two buttons in an AppDialog and
 * waits for the value the dialog closes with. A press on save or Enter starts save(), which packs
 * the check, the write, the refresh and the closing into a SaveRun. The check leaves the accepted
 * number in a shared value, from which the write step then reads it.
 */
#include "stock_adjust_dialog.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "screens/product/product_rules.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace tindrel {

using namespace shell;

StockAdjustContent::StockAdjustContent(ProductModel product, QWidget* parent)
    : QWidget(parent)
    , m_product(std::move(product)) {
    setObjectName(QStringLiteral("stockAdjustContent"));
    setFixedWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* name = new QLabel(m_product.productName, this);
    // Plain text shows a product name holding "<b>" as typed; QLabel's automatic format could take
    // it for markup.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-weight:700;font-size:15px;color:#0F172A;"));
    column->addWidget(name);

    auto* current = new QLabel(QString::fromUtf8("Stock actuel : ") + m_product.productStock, this);
    current->setObjectName(QStringLiteral("currentStock"));
    current->setTextFormat(Qt::PlainText);
    current->setStyleSheet(QStringLiteral("color:#64748B;"));
    column->addWidget(current);

    auto* label = new QLabel(QString::fromUtf8("Quantité réelle comptée"), this);
    label->setStyleSheet(QStringLiteral("color:#334155;font-size:12px;"));
    column->addSpacing(6);
    column->addWidget(label);
    m_input = new QLineEdit(initialCount(m_product.productStock), this);
    m_input->setObjectName(QStringLiteral("countInput"));
    m_input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_input->setMinimumHeight(40);
    m_input->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #CBD5E1;border-radius:8px;padding:0 10px;}"
                                          "QLineEdit:focus{border:2px solid #16A34A;}"));
    // What is typed or pasted is kept as it is: dropping a letter would turn 1e309 into 1309. A text
    // that is no count is refused on save.
    connect(m_input, &QLineEdit::returnPressed, this, [this] { save(); });
    column->addWidget(m_input);
    // The zero timer waits for the event loop, so focus is asked for after the constructor has
    // returned and the dialog can be assembled. Selecting everything lets the first key typed
    // replace the old figure. With m_input as context, the call is dropped if the input is
    // destroyed first.
    QTimer::singleShot(0, m_input, [input = QPointer<QLineEdit>(m_input)] {
        if (input) {
            input->setFocus();
            input->selectAll();
        }
    });

    // Neither button joins the column here: showStockAdjustDialog passes both to the dialog as its
    // actions. A dialog built another way must place them itself.
    m_cancel = makeTextButton(QStringLiteral("Annuler"), 0xFF64748B);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (auto* page = DialogPage::of(this))
            page->close(false);
    });
    m_save = makeFilledButton(QString::fromUtf8("✓  Enregistrer"), 0xFF16A34A);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

QString StockAdjustContent::initialCount(const QString& storedStock) {
    // formatQty groups thousands with plain blanks.
    return formatQty(toNum(storedStock)).remove(QLatin1Char(' '));
}

std::optional<double> StockAdjustContent::readCount(const QString& typed) {
    // Letters are refused before the number is read, so "12a" gives nothing whatever
    // readTypedNumber would make of it.
    for (const QChar c : typed) {
        if (c.isLetter())
            return std::nullopt;
    }
    const std::optional<double> count = readTypedNumber(typed);
    // Zero is a valid count, for an empty shelf. The empty optional is tested first because the
    // two later tests dereference it.
    if (!count || !std::isfinite(*count) || *count < 0)
        return std::nullopt;
    return count;
}

QCoro::Task<> StockAdjustContent::save() {
    QPointer<StockAdjustContent> self(this);
    // A product without a key gets an empty one here, which validate refuses with the same message
    // as a bad count.
    const QString key = m_product.keyId.value_or(QString());
    // Read when the checks pass, so the write sends the count that was checked.
    auto counted = std::make_shared<double>(0);
    auto validate = [self, key, counted] {
        if (!self)
            return false;
        const std::optional<double> count = readCount(self->m_input->text());
        if (!count || key.isEmpty()) {
            AppOverlay::showError(QString::fromUtf8("Quantité invalide"));
            return false;
        }
        *counted = *count;
        return true;
    };
    // This lambda is a coroutine, so its captures live in the lambda object and not in the
    // coroutine's frame: the object must outlive a suspended write. It captures no widget, so the
    // write itself does not depend on the form still existing.
    auto write = [key, counted]() -> QCoro::Task<SaveOutcome> {
        // Setting the count twice after a lost answer stores the same count: a new id per press is enough.
        const ExactWrites::ChangeResult written =
            co_await ExactWrites::setProductStock(key, product::stockText(*counted), ExactWrites::newKey());
        co_return SaveOutcome::of(written.result, QString::fromUtf8("Échec de la mise à jour"));
    };
    auto close = [self] { closeDialogOf(self, true); };
    SaveRun run;
    run.form = this;
    run.button = m_save;
    run.busyText = QString::fromUtf8("Enregistrement…");
    run.validate = validate;
    run.write = write;
    run.failureText = QString::fromUtf8("Échec de la mise à jour");
    run.successText = QString::fromUtf8("Stock mis à jour");
    run.refresh = [] { productProvider().invalidate(); };
    run.close = close;
    co_await runSave(std::move(run));
}

QCoro::Task<std::optional<bool>> showStockAdjustDialog(QWidget* context, ProductModel product) {
    DialogBuilder builder = [product](DialogPage*) -> QWidget* {
        auto* content = new StockAdjustContent(product);
        AppDialog::Options o;
        o.title = QStringLiteral("Ajuster le stock");
        o.content = content;
        o.icon = KitIcon::Inventory;
        o.color = 0xFF16A34A;
        o.maxWidth = 440;
        o.showClose = false;
        o.actions = {content->cancelButton(), content->saveButton()};
        return new AppDialog(o);
    };
    const QVariant value = co_await showAppDialog(builder, context, true);
    // The type is tested first because toBool() on an empty QVariant gives false, which would make
    // a dismissal look like "Annuler".
    if (value.typeId() == QMetaType::Bool)
        co_return value.toBool();
    co_return std::nullopt;
}

} // namespace tindrel
