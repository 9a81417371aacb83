/*
 * Checks that foldForSearch brings text to one plain lower-case form, and that stored text can be
 * found with it however the user types accents and capitals. The first table compares folded text
 * directly; the second folds both sides and looks for one inside the other.
 */
#include "core/util/text_fold.h"

#include <QTest>

using namespace tindrel;

class TestTextFold : public QObject {
    Q_OBJECT

private slots:
    void folds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accent and capital") << QString::fromUtf8("Sac à main") << "sac a main";
        QTest::newRow("all accents of French") << QString::fromUtf8("ÉÈÊËéèêëàâäîïôöùûüÿç") << "eeeeeeeeaaaiioouuuyc";
        // Here the accents are separate combining characters after each e, and must vanish just
        // like those of ready-made accented letters.
        QTest::newRow("decomposed input") << QString::fromUtf8("e\u0301le\u0300ve") << "eleve";
        // One ligature becomes two letters, so folded text can be longer than its source and
        // positions in the two do not match.
        QTest::newRow("ligatures") << QString::fromUtf8("Œuf cœur Ætna") << "oeuf coeur aetna";
        QTest::newRow("typographic apostrophe") << QString::fromUtf8("Huile d’olive") << "huile d'olive";
        // The escape takes exactly four hex digits, so the last three zeros are ordinary text.
        QTest::newRow("no-break space as typed space") << QString::fromUtf8("15\u00A0000") << "15 000";
        QTest::newRow("digits and codes stay") << "REF-00123"
                                               << "ref-00123";
        QTest::newRow("empty") << ""
                               << "";
    }
    void folds() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(foldForSearch(text), expected);
    }

    void searchMatches_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain typing finds accented") << QString::fromUtf8("Sac à main") << "sac a main" << true;
        QTest::newRow("accented typing finds plain") << "Creme solaire" << QString::fromUtf8("crème") << true;
        QTest::newRow("capitals typed") << QString::fromUtf8("Pièces détachées") << "PIECES DETACH" << true;
        QTest::newRow("other word") << QString::fromUtf8("Sac à main") << "sac a dos" << false;
    }
    void searchMatches() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QCOMPARE(foldForSearch(stored).contains(foldForSearch(typed)), found);
    }
};

QTEST_MAIN(TestTextFold)
#include "tst_text_fold.moc"
