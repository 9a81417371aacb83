#include "screens/sale_hooks/sale_hooks.h"
#include "screens/serial_picker/serial_picker_dialog.h"
#include "shell/dialogs/app_dialog.h"
#include "test_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace tindrel;
using sales::SerialPickerVariant;

Q_DECLARE_METATYPE(SerialPickerVariant)

// The serial-number picker as the point of sale and the sale edit screen open
// it through the sale hooks: its texts and lists at opening, picking by tap
// and by Enter, returning, and what reaches the opener on each way out.
class TestSerialPicker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { showWithOverlay(m_window, {1366, 768}); }

    void cleanup() {
        for (shell::DialogPage* page : shell::DialogPage::openPages(&m_window))
            page->close();
        QVERIFY(QTest::qWaitFor([this] { return shell::DialogPage::openPages(&m_window).isEmpty(); }, 3000));
        m_submitted.reset();
    }

    void opening_data() {
        QTest::addColumn<SerialPickerVariant>("variant");
        QTest::addColumn<QStringList>("texts"); // title, search hint, two headings
        QTest::addColumn<QStringList>("picked");
        QTest::newRow("point of sale") << SerialPickerVariant::PointOfSale
                                       << QStringList{"Sélectionnez le numéro de série",
                                                      "Rechercher le numéro de série", "Numéros de série",
                                                      "Numéros de série sélectionnés"}
                                       << QStringList{"SN-B2,"};
        QTest::newRow("sale edit") << SerialPickerVariant::SaleEdit
                                   << QStringList{"Select Serial Number", "Search Serial Number", "Serial Numbers",
                                                  "Selected Serial Numbers"}
                                   << QStringList{};
    }
    void opening() {
        QFETCH(SerialPickerVariant, variant);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, picked);
        SerialPickerDialog* d = open(variant, {"SN-B2"});
        QCOMPARE(d->titleLabel()->text(), texts[0]);
        QCOMPARE(d->searchEdit()->placeholderText(), texts[1]);
        QCOMPARE(d->headings(), texts.mid(2));
        QCOMPARE(pickedTexts(d), picked);
        // The line's number is not offered again in either copy.
        QCOMPARE(d->shownNumbers(), (QStringList{"SN-A1", "SN-C3", "sn-a1"}));
        QCOMPARE(d->width(), 500);
        QVERIFY(d->searchEdit()->hasFocus());
    }

    void pickSearchReturnSubmit() {
        SerialPickerDialog* d = open(SerialPickerVariant::PointOfSale, {"SN-B2"});
        QTest::keyClicks(d->searchEdit(), "SN-A");
        QCOMPARE(d->shownNumbers(), QStringList{"SN-A1"}); // case counts
        QTest::keyClick(d->searchEdit(), Qt::Key_Return);
        QCOMPARE(pickedTexts(d), QStringList{"SN-B2,"}); // a part of a number picks nothing
        QTest::keyClicks(d->searchEdit(), "1");
        QTest::keyClick(d->searchEdit(), Qt::Key_Return);
        QCOMPARE(pickedTexts(d), (QStringList{"SN-B2,", "SN-A1,"}));
        QCOMPARE(d->searchEdit()->text(), QString());
        QCOMPARE(d->shownNumbers(), (QStringList{"SN-C3", "sn-a1"}));
        clickAvailable(d, "SN-C3");
        QCOMPARE(pickedTexts(d), (QStringList{"SN-B2,", "SN-A1,", "SN-C3,"}));
        QCOMPARE(d->shownNumbers(), QStringList{"sn-a1"});
        QTest::mouseClick(d->pickedButtons().at(0), Qt::LeftButton);
        QCOMPARE(pickedTexts(d), (QStringList{"SN-A1,", "SN-C3,"}));
        QCOMPARE(d->shownNumbers(), (QStringList{"sn-a1", "SN-B2"})); // back at the end
        QVERIFY(!m_submitted);
        QTest::mouseClick(d->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return m_submitted.has_value(); }, 2000));
        QCOMPARE(*m_submitted, (QStringList{"SN-A1", "SN-C3"}));
    }

    void submitWithNothingPicked() {
        SerialPickerDialog* d = open(SerialPickerVariant::PointOfSale, {"SN-B2"});
        QTest::mouseClick(d->pickedButtons().at(0), Qt::LeftButton);
        QTest::mouseClick(d->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return m_submitted.has_value(); }, 2000));
        QCOMPARE(*m_submitted, QStringList{});
    }

    // "Annuler", the close icon and Escape give the opener nothing; a tap
    // beside the dialog does not close it.
    void closingGivesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Annuler") << "cancel";
        QTest::newRow("close icon") << "icon";
        QTest::newRow("Escape") << "escape";
    }
    void closingGivesNothing() {
        QFETCH(QString, how);
        SerialPickerDialog* d = open(SerialPickerVariant::PointOfSale, {});
        clickAvailable(d, "SN-A1");
        QTest::mouseClick(shell::DialogPage::of(d), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(50);
        QCOMPARE(shell::DialogPage::openPages(&m_window).size(), 1);
        if (how == "cancel")
            QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
        else if (how == "icon")
            QTest::mouseClick(d->closeButton(), Qt::LeftButton);
        else
            QTest::keyClick(d->searchEdit(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([this] { return shell::DialogPage::openPages(&m_window).isEmpty(); }, 3000));
        QVERIFY(!m_submitted);
    }

private:
    SerialPickerDialog* open(SerialPickerVariant variant, const QStringList& lineSerials) {
        ProductModel product;
        product.productCode = "P1";
        product.productName = QString::fromUtf8("Téléphone");
        product.serialNumber = {"SN-A1", "SN-B2", "SN-C3", "sn-a1"};
        sales::openSerialPicker(&m_window, variant, product, lineSerials,
                                [this](QStringList picked) { m_submitted = picked; });
        const QList<shell::DialogPage*> pages = shell::DialogPage::openPages(&m_window);
        if (pages.isEmpty())
            return nullptr;
        auto* dialog = qobject_cast<SerialPickerDialog*>(pages.last()->content());
        if (!QTest::qWaitFor([dialog] { return dialog && dialog->searchEdit()->hasFocus(); }, 2000))
            qWarning("the search field has no focus");
        return dialog;
    }

    static QStringList pickedTexts(SerialPickerDialog* d) {
        QStringList out;
        for (QToolButton* b : d->pickedButtons())
            out << b->text();
        return out;
    }

    static void clickAvailable(SerialPickerDialog* d, const QString& number) {
        QListWidget* list = d->availableList();
        const QList<QListWidgetItem*> found = list->findItems(number, Qt::MatchExactly | Qt::MatchCaseSensitive);
        QVERIFY(!found.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    }

    QWidget m_window;
    std::optional<QStringList> m_submitted;
};

QTEST_MAIN(TestSerialPicker)
#include "tst_serial_picker.moc"
