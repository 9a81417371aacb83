/*
 * Checks that the shared buttons are enabled only while they have a press callback, that font and
 * corner radius reach the style sheet, and that the regular font and two named colors keep their
 * values.
 */
#include "shell/kit/buttons.h"

#include <QTest>

using namespace tindrel::shell;

class TestSharedButtons : public QObject {
    Q_OBJECT
private slots:
    void enabledOnlyWithAnAction() {
        ButtonGlobal idle("Enregistrer", BoxDecoration{});
        QVERIFY(!idle.isEnabled());
        int presses = 0;
        ButtonGlobal active("Enregistrer", BoxDecoration{}, [&presses] { ++presses; });
        QVERIFY(active.isEnabled());
        QTest::mouseClick(&active, Qt::LeftButton);
        QCOMPARE(presses, 1);
        // An empty callback takes the action away again, and the button must follow at once, not
        // only at construction.
        active.setOnPressed({});
        QVERIFY(!active.isEnabled());
    }

    // One row per button class: the variant without an icon has the smaller and lighter label.
    void labelStyles_data() {
        QTest::addColumn<bool>("withoutIcon");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("weight");
        QTest::newRow("ButtonGlobal") << false << "font-size: 18px"
                                      << "font-weight: 700";
        QTest::newRow("ButtonGlobalWithoutIcon") << true << "font-size: 16px"
                                                 << "font-weight: 600";
    }

    void labelStyles() {
        QFETCH(bool, withoutIcon);
        QFETCH(QString, size);
        QFETCH(QString, weight);
        // The last value, 8, is the corner radius and must come back as "border-radius: 8px" in
        // the style sheet.
        BoxDecoration grey{QColor(Qt::gray), Qt::transparent, 0, 8};
        std::unique_ptr<ButtonGlobal> button(withoutIcon ? new ButtonGlobalWithoutIcon("Annuler", grey, [] {})
                                                         : new ButtonGlobal("Annuler", grey, [] {}));
        QVERIFY(button->styleSheet().contains(size));
        QVERIFY(button->styleSheet().contains(weight));
        QVERIFY(button->styleSheet().contains("border-radius: 8px"));
        QVERIFY(button->styleSheet().contains("color: white"));
        QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding); // as wide as the space allows
    }

    void namedStyle() {
        QCOMPARE(regularFont().pixelSize(), 12);
        QCOMPARE(regularFont().weight(), QFont::Normal);
        QVERIFY(!regularFont().italic());
        // QRgb is laid out as 0xAARRGGBB, so the leading FF makes both colors opaque.
        QCOMPARE(kOverviewBoxColor, QRgb(0xFF004476));
        QCOMPARE(kOutgoingBaggageFTextColor, QRgb(0xFF0EB178));
    }
};

QTEST_MAIN(TestSharedButtons)
#include "tst_shared_buttons.moc"
