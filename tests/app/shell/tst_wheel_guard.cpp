/*
 * Turns the mouse wheel over a choice, a number and a date field inside a scrolling page and
 * checks which of the two reacts. An unfocused field has to keep its value and let the page
 * scroll; a focused one changes and the page stays put. The guard is installed once, before the
 * first test, so the fields are all created under it. Fields are built by kind and read back as
 * text, which lets one test body serve the three kinds.
 */
#include "shell/kit/wheel_guard.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

using namespace tindrel::shell;

namespace {

// A wheel notch as the window system sends it: spontaneous, so Qt hands it up the parents when it is left unaccepted.
void turnWheel(QWidget* target, int notches) {
    const QPointF local(target->width() / 2.0, target->height() / 2.0);
    // Qt counts 120 per wheel notch and a negative value turns towards the user, so one notch here
    // gives -120 and moves a scroll bar down.
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Despite its name, this QtTest helper sets the flag on events of any type.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Delivered synchronously through the application, where event filters and the climb to the
    // parents take place, so the result can be read right after.
    qApp->notify(target, &event);
}

// The value a field shows, whatever its kind.
QString valueOf(QWidget* field) {
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->currentText();
    // QSpinBox and QDateEdit both derive from QAbstractSpinBox, so this branch serves the two.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
        return spin->text();
    return {};
}

// Start values leave room for a notch downwards: the list is on its first entry, the number is 10
// within 0 to 100. A field already at its end would look guarded when it is merely stuck.
QWidget* makeField(const QString& kind, QWidget* parent) {
    if (kind == QLatin1String("choice")) {
        auto* combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("Pièces"), QStringLiteral("Paires"), QStringLiteral("Cartons")});
        return combo;
    }
    if (kind == QLatin1String("spin")) {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, 100);
        spin->setValue(10);
        return spin;
    }
    return new QDateEdit(QDate(2026, 3, 15), parent);
}

} // namespace

class TestWheelGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(WheelGuard::install()); }

    void fields_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("choice") << "choice";
        QTest::newRow("spin box") << "spin";
        QTest::newRow("date") << "date";
    }

    void fields() {
        QFETCH(QString, kind);
        QScrollArea area;
        area.resize(400, 300);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* other = new QComboBox(page);
        layout->addWidget(other);
        QWidget* field = makeField(kind, page);
        layout->addWidget(field);
        // Makes the page far taller than the 300-pixel area; without it the scroll bar would have
        // no range to move in.
        layout->addSpacing(2000);
        area.setWidget(page);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Focus is parked on another field, since showing the window could otherwise give it to
        // the field under test.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        // Unfocused: the value stays, the wheel scrolls the page and gives the field no focus.
        const QString before = valueOf(field);
        QCOMPARE(area.verticalScrollBar()->value(), 0);
        turnWheel(field, 1);
        QCOMPARE(valueOf(field), before);
        QVERIFY(!field->hasFocus());
        QVERIFY(area.verticalScrollBar()->value() > 0);

        // Once the owner clicks into it, the wheel changes it as usual.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const int scrolled = area.verticalScrollBar()->value();
        turnWheel(field, 1);
        QVERIFY(valueOf(field) != before);
        QCOMPARE(area.verticalScrollBar()->value(), scrolled);
    }

    void fieldsMadeAfterTheGuardLoseWheelFocus() {
        QComboBox combo;
        // Polishing normally waits until the widget is shown; forcing it lets the focus policy be
        // checked without a window.
        combo.ensurePolished();
        QCOMPARE(combo.focusPolicy(), Qt::StrongFocus);
        QLineEdit plain;
        plain.ensurePolished();
        QCOMPARE(plain.focusPolicy(), Qt::StrongFocus); // untouched: its own default
        QVERIFY(!WheelGuard::guards(&plain));
    }
};

QTEST_MAIN(TestWheelGuard)
#include "tst_wheel_guard.moc"
