/*
 * Checks the functions beneath the profile pages without a widget: reading the opening balance,
 * the set-up and editor writes, the shop's entry in the seller registry, and the picture upload.
 * Each case starts with no profile, since init() removes it, but registry entries stay for the
 * whole run and are told apart by company name. The failure cases place a fault in the cloud
 * first, then look at both the returned outcome and what was really stored.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/storage_upload.h"
#include "repository/exact_writes.h"
#include "screens/profile/profile_service.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

// The shop profile writes and the picture upload, against tindrel-cloud.
class TestProfileService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // These settings hold for the later requests too. The timeout must stay below the 3000 ms
        // delay used further down, or the late answer would arrive in time and its case would test
        // nothing.
        CloudRequest::config().timeout = 1500ms; // a late answer below comes after 3 s
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    // Runs before each data row as well as each case, so rows cannot see each other's profile.
    // Writing null as admin clears the record.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // Each case sets up a shop that has no profile yet: stored counters never go back to 1.
        QVERIFY(m_app.cloud().adminPut(m_owner.uid + "/Personal Information", "null"));
    }

    // Blanks are dropped and an empty text means 0. Anything with a sign, letters or a real
    // fraction is refused.
    void openingBalanceReading_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value"); // -1: refused
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("digits") << "150000" << qint64(150000);
        QTest::newRow("grouped with a blank") << "150 000" << qint64(150000);
        // Holds a narrow no-break space and a no-break space, so both kinds have to be dropped to
        // reach 1500000.
        QTest::newRow("grouped with no-break spaces") << QString::fromUtf8("1\u202F500\u00A0000") << qint64(1500000);
        // A comma is accepted when only zeros follow it, as the value is still whole; 1,5 below is
        // refused.
        QTest::newRow("whole with a comma") << "15 000,0" << qint64(15000);
        QTest::newRow("blanks only") << "  " << qint64(0);
        QTest::newRow("decimal point") << "1.5" << qint64(-1);
        QTest::newRow("comma") << "1,5" << qint64(-1);
        // Negative balances are refused, which leaves -1 free to mark refusal in this table.
        QTest::newRow("sign") << "-5" << qint64(-1);
        QTest::newRow("letters") << "abc" << qint64(-1);
        // Twenty digits, where the largest qint64 has nineteen (9223372036854775807), so this must
        // be refused and not wrap round.
        QTest::newRow("too long") << "99999999999999999999" << qint64(-1);
    }

    void openingBalanceReading() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        const std::optional<qint64> read = readOpeningBalance(text);
        QCOMPARE(read.value_or(-1), value);
    }

    // The 49 include the first entry, which is the prompt and not a category. The set-up page
    // refuses a save while it is selected, so it has to stay first.
    void categoriesAreTheFortyNine() {
        QCOMPARE(businessCategories().size(), 49);
        QCOMPARE(businessCategories().first(), QString::fromUtf8("Catégorie d'entreprise"));
        QVERIFY(businessCategories().contains("Aluminium & Glass"));
        QCOMPARE(businessCategories().last(), QString("Autres"));
    }

    void setUpWritesProfileAndRegistry() {
        // The fields go in by position: category, company name, phone number, opening balance as
        // typed.
        QVERIFY(
            awaitTask(saveNewShopProfile({"Boutiques", "Chez Awa", "0700000000", "150000"}, m_owner.uid, m_owner.email))
                .ok());
        const QJsonObject p = profile();
        QCOMPARE(p.value("companyName").toString(), QString("Chez Awa"));
        QCOMPARE(p.value("businessCategory").toString(), QString("Boutiques"));
        // The set-up is given no country, so this value is filled in by the save itself.
        QCOMPARE(p.value("countryName").toString(), QString::fromUtf8("Côte d'Ivoire"));
        QCOMPARE(p.value("language").toString(), QString(""));
        for (const char* counter :
             {"invoiceCounter", "purchaseInvoiceCounter", "purchaseArticleInvoiceCounter", "dueInvoiceCounter"})
            QCOMPARE(p.value(counter).toInt(), 1);
        QCOMPARE(p.value("shopOpeningBalance").toInt(), 150000);
        QCOMPARE(p.value("remainingShopBalance").toInt(), 150000);

        // The registry lies outside the owner's branch and is read as admin.
        const QJsonObject registry =
            QJsonDocument::fromJson(m_app.cloud().adminGet("Admin Panel/Seller List")).object();
        bool found = false;
        for (const auto& v : registry) {
            const QJsonObject e = v.toObject();
            // The entry's key is not known here, so the list is searched. One single entry has to
            // match user, email and company together.
            found =
                found || (e.value("userId").toString() == m_owner.uid && e.value("email").toString() == m_owner.email &&
                          e.value("companyName").toString() == "Chez Awa");
        }
        QVERIFY(found);
    }

    void setUpAgainKeepsBalanceAndCounters() {
        QVERIFY(awaitTask(saveNewShopProfile({"Bars", "First", "01", "1000"}, m_owner.uid, m_owner.email)).ok());
        // The shop has sold since: a set-up saved again must not reuse invoice numbers nor reset the drawer.
        QCOMPARE(m_app.cloud()
                     .patch(url("Personal Information"),
                            "{\"remainingShopBalance\":4250.5,\"invoiceCounter\":57,\"dueInvoiceCounter\":3}")
                     .status,
                 200);
        // The second set-up replaces the name, but its balance of 90000 is ignored: the opening
        // balance stays at 1000 and the remaining one at 4250.5.
        QVERIFY(awaitTask(saveNewShopProfile({"Boutiques", "Second", "02", "90000"}, m_owner.uid, m_owner.email)).ok());
        const QJsonObject p = profile();
        QCOMPARE(p.value("companyName").toString(), QString("Second"));
        QCOMPARE(p.value("invoiceCounter").toInt(), 57);
        QCOMPARE(p.value("dueInvoiceCounter").toInt(), 3);
        // Not part of the patch above, so it still has the 1 from the first set-up.
        QCOMPARE(p.value("purchaseInvoiceCounter").toInt(), 1);
        QCOMPARE(p.value("remainingShopBalance").toDouble(), 4250.5);
        QCOMPARE(p.value("shopOpeningBalance").toInt(), 1000);
    }

    void editLeavesBalanceAndCountersAlone() {
        QVERIFY(awaitTask(saveNewShopProfile({"Bars", "Old name", "01", ""}, m_owner.uid, m_owner.email)).ok());
        // Sales moved the balance and the counters since the editor opened.
        QCOMPARE(m_app.cloud()
                     .patch(url("Personal Information"), "{\"remainingShopBalance\":777,\"invoiceCounter\":5}")
                     .status,
                 200);

        ProfileEdits edits;
        edits.companyName = "New name";
        edits.phoneNumber = "0102030405";
        edits.address = "Abidjan, Cocody";
        edits.openingBalance = QString::fromUtf8("2\u202F500"); // typed as French grouping shows it
        edits.pictureUrl = "https://example.com/p.png";
        edits.businessCategory = "Bars";
        QVERIFY(awaitTask(saveProfileEdits(edits)).ok());

        const QJsonObject p = profile();
        QCOMPARE(p.value("companyName").toString(), QString("New name"));
        QCOMPARE(p.value("countryName").toString(), QString("Abidjan, Cocody"));
        // An edit does store a new opening balance, yet the remaining balance is not worked out
        // again from it and stays at 777.
        QCOMPARE(p.value("shopOpeningBalance").toInt(), 2500);
        QCOMPARE(p.value("remainingShopBalance").toInt(), 777);
        QCOMPARE(p.value("invoiceCounter").toInt(), 5);
        QCOMPARE(p.value("pictureUrl").toString(), QString("https://example.com/p.png"));
    }

    void badOpeningBalanceWritesNothing() {
        QVERIFY(awaitTask(saveNewShopProfile({"Bars", "Kept", "01", "10"}, m_owner.uid, m_owner.email)).ok());
        ProfileEdits edits;
        edits.companyName = "Changed";
        edits.openingBalance = "12,5";
        const WriteResult refused = awaitTask(saveProfileEdits(edits));
        // The balance is refused before anything is sent, so the good company name in the same
        // edit is not stored either.
        QCOMPARE(refused.outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(profileSaveFailureText(refused), openingBalanceError());
        QCOMPARE(profile().value("companyName").toString(), QString("Kept"));
    }

    // The registry entry is stored but its answer is lost or late: the press ends as written (the
    // request helper's retry meets our own entry) or as no answer, and a second press with the
    // page's kept key stores no second entry.
    void lostRegistryAnswerStoresOneEntry_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("editor");
        QTest::newRow("set-up, answer dropped") << "apply-then-drop" << false;
        QTest::newRow("set-up, answer late") << "apply-then-delay" << false;
        QTest::newRow("editor, answer dropped") << "apply-then-drop" << true;
        QTest::newRow("editor, answer late") << "apply-then-delay" << true;
    }

    void lostRegistryAnswerStoresOneEntry() {
        QFETCH(QString, action);
        QFETCH(bool, editor);
        // The row's tag is part of the name, so each row counts only its own entries in the shared
        // registry.
        const QString company = QString("Registre %1").arg(QTest::currentDataTag());
        // One key serves both presses, as a page that stays open would do. A new key for each
        // press would store a second entry.
        const QString key = ExactWrites::newKey();
        // One press of either page: the set-up takes the key as its fifth field, the editor as
        // sellerKey.
        const auto save = [&] {
            if (!editor)
                return awaitTask(saveNewShopProfile({"Bars", company, "01", "", key}, m_owner.uid, m_owner.email));
            ProfileEdits edits;
            edits.companyName = company;
            edits.sellerKey = key;
            return awaitTask(saveProfileEdits(edits));
        };
        // The cloud carries out the first PUT to the registry, then drops the answer or holds it
        // for 3000 ms. With the 1500 ms timeout, the sender gives up before a held answer comes.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "Seller List"},
                                                   {"action", action},
                                                   {"delayMs", 3000},
                                                   {"nth", 1},
                                                   {"times", 1}}) > 0);
        const WriteResult first = save();
        // Either ending is right here, depending on whether the retry finds the entry already
        // stored. What counts is the second press and the number of entries.
        QVERIFY(first.ok() || first.outcome == WriteResult::Outcome::NoAnswer);
        QVERIFY(m_app.cloud().clearFaults());
        // Lets the held answer run out first, so that the second press does not overlap with it.
        QTest::qWait(action == "apply-then-delay" ? 3200 : 0);
        // With the fault gone, the second press must succeed even though its entry is already
        // there.
        QVERIFY(save().ok());
        QCOMPARE(registryEntries(company), 1);
    }

    // A registry write refused while the token reads nothing either is a failure, not our own entry.
    void registryRefusalWithARefusedTokenIsAFailure() {
        // Refuses both the registry write and the read of companyName. With that read refused,
        // nothing shows that the stored entry is our own, so the 401 must come back as a failure.
        for (const char* method : {"PUT", "GET"})
            QVERIFY(
                m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", method},
                                                   {"match", method == QString("PUT") ? "Seller List" : "companyName"},
                                                   {"action", "status"},
                                                   {"status", 401},
                                                   {"times", 0}}) > 0);
        ProfileEdits edits;
        edits.companyName = "Refus";
        const WriteResult refused = awaitTask(saveProfileEdits(edits));
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(refused.outcome, WriteResult::Outcome::Refused);
        QCOMPARE(refused.status, 401);
        QCOMPARE(registryEntries("Refus"), 0);
    }

    void refusedWriteIsAFailure() {
        // A 500 is an answer, so the outcome is Refused with its status kept, unlike the NoAnswer
        // of a lost reply.
        QVERIFY(m_app.cloud().failNth("database", "Personal Information", 1, 500) > 0);
        const WriteResult refused = awaitTask(saveNewShopProfile({"Bars", "X", "01", ""}, m_owner.uid, m_owner.email));
        QCOMPARE(refused.outcome, WriteResult::Outcome::Refused);
        QCOMPARE(refused.status, 500);
    }

    void pictureUploadGivesACheckedAddress() {
        const QByteArray png = picture();
        // Quotes and line breaks in the file name would break the header of an upload part if sent
        // as they are. The upload has to work all the same, and the object is named after the
        // given id, not the file.
        const std::optional<QString> url = awaitTask(StorageUpload::uploadPicture(
            StorageUpload::kProfileFolder, "1700000000000", {"photo \"x\"\r\n.png", "/tmp/p.png", png}));
        QVERIFY(url);
        QVERIFY(url->startsWith(StorageUpload::storageBase() + "Profile%20Picture%2F1700000000000?alt=media&token="));
        QCOMPARE(m_app.cloud().get(QUrl(*url)).body, png);
    }

    void refusedCheckKeepsNoAddress() {
        // Only GET is refused, so the upload itself can pass. Without a successful check of the
        // address, the result must still be empty.
        QVERIFY(m_app.cloud().addFault(
                    QJsonObject{{"service", "storage"}, {"method", "GET"}, {"action", "status"}, {"status", 403}}) > 0);
        const std::optional<QString> url = awaitTask(StorageUpload::uploadPicture(
            StorageUpload::kProfileFolder, "1700000000001", {"p.png", "/tmp/p.png", picture()}));
        QVERIFY(!url);
    }

    void partFileNameIsMadeSafe_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "photo.png"
                               << "photo.png";
        // Each unwanted character becomes one underscore, so the carriage return and the line feed
        // give two: a_b__c.png.
        QTest::newRow("quotes and breaks") << "a\"b\r\nc.png"
                                           << "a_b__c.png";
        // An accented letter counts as one character, not as its two UTF-8 bytes, so été gives
        // _t_.
        QTest::newRow("accents") << QString::fromUtf8("été.jpg") << "_t_.jpg";
        // A part needs some name, so an empty one is replaced by a fixed word.
        QTest::newRow("empty") << ""
                               << "picture";
    }

    void partFileNameIsMadeSafe() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(StorageUpload::safeFileName(name), safe);
    }

private:
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }
    QJsonObject profile() { return m_app.cloud().get(url("Personal Information")).object(); }

    // Counts the entries of one company, so that a duplicate shows up as 2 where a plain search
    // would stop at found.
    int registryEntries(const QString& company) {
        const QJsonObject registry =
            QJsonDocument::fromJson(m_app.cloud().adminGet("Admin Panel/Seller List")).object();
        int n = 0;
        for (const auto& v : registry)
            n += v.toObject().value("companyName").toString() == company;
        return n;
    }

    // Makes a small but real PNG in memory. QBuffer writes straight into the array, so the bytes
    // are complete when it is returned.
    static QByteArray picture() {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    AppHarness m_app;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestProfileService)
#include "tst_profile_service.moc"
