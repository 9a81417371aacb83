/*
 * Exercises the account screens' widgets one by one, without signing in, and compares them with
 * fixed values or with a plain QLabel given the same settings. Layout tests resize a top-level
 * AuthLayout across its width limit, and focus tests put fields in an activated window. The last
 * two tests replace hooks that belong to the whole process, not to a test, so each puts an empty
 * one back before it ends. The class itself holds no state.
 */
#include "screens/auth/auth_navigation.h"
#include "screens/auth/auth_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;

// The frame of the account screens (brand panel from 980 px), its fields and
// primary button, and the navigation hooks.
class TestAuthFrame : public QObject {
    Q_OBJECT
private slots:
    // 979 and 980 sit on the two sides of the limit, so a comparison written with the wrong sign
    // of equality fails on one of them.
    void layoutFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("979") << 979 << false;
        QTest::newRow("980") << 980 << true;
        QTest::newRow("1366") << 1366 << true;
        QTest::newRow("600") << 600 << false;
    }

    void layoutFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        auto* form = new QLabel("form");
        AuthLayout layout("Titre", "Sous-titre", form);
        layout.resize(width, 760);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        QCOMPARE(layout.isWide(), wide);
        // isVisible() also depends on the parents being shown, so these checks mean something only
        // after the layout is on screen. Panel and narrow logo exclude each other at each width.
        QCOMPARE(layout.brandPanel()->isVisible(), wide);
        QCOMPARE(layout.narrowLogo()->isVisible(), !wide);
        QCOMPARE(layout.brandPanel()->looping(), wide);
        QCOMPARE(layout.titleLabel()->text(), QString("Titre"));
        // Plain text keeps QLabel from guessing at rich text, so a title holding markup would be
        // shown as typed.
        QCOMPARE(layout.titleLabel()->textFormat(), Qt::PlainText);
        QVERIFY(form->width() <= AuthLayout::kFormMaxWidth);
        // The product is taken before the integer division, as 5 / 9 alone would be 0. For 980
        // this gives 544 and for 1366 it gives 758; the two pixels allow for rounding in the
        // layout.
        if (wide) // five ninths of the width for the brand panel
            QVERIFY(qAbs(layout.brandPanel()->width() - width * 5 / 9) <= 2);
    }

    // The title keeps the sizes it has measured; each change to what they depend
    // on gives the sizes a plain label of the same make has.
    void titleSizesFollowItsChanges_data() {
        // Each row name is also the key of a branch in the test. A row with no branch would change
        // nothing and pass just as "none" does.
        QTest::addColumn<QString>("change");
        QTest::newRow("none") << "none";
        QTest::newRow("text") << "text";
        QTest::newRow("font") << "font";
        QTest::newRow("margin") << "margin";
        QTest::newRow("indent") << "indent";
        QTest::newRow("contents margins") << "contents margins";
        QTest::newRow("no wrapping") << "no wrapping";
    }

    // Asks for the sizes, makes one change, then asks again. Without the first round nothing would
    // have been kept, and a size left over from before the change could not show up.
    void titleSizesFollowItsChanges() {
        QFETCH(QString, change);
        AuthLayout layout("Bon retour 👋", "Sous-titre", new QLabel("form"));
        layout.resize(700, 760);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        QLabel* title = layout.titleLabel();
        const QList<int> widths{90, 160, 320};
        // The answers are dropped on purpose: these calls only make the title measure itself at
        // the widths compared below.
        for (int w : widths)
            title->heightForWidth(w);
        title->sizeHint();
        title->minimumSizeHint();

        if (change == "text")
            title->setText("Un titre bien plus long, qui passe sur plusieurs lignes");
        else if (change == "font") {
            QFont font = title->font();
            font.setPixelSize(40);
            title->setFont(font);
        } else if (change == "margin")
            title->setMargin(14);
        else if (change == "indent")
            title->setIndent(30);
        else if (change == "contents margins")
            title->setContentsMargins(12, 6, 20, 9);
        else if (change == "no wrapping")
            title->setWordWrap(false);

        // Built after the change and given the title's present settings, so it has no earlier
        // measurements of its own. Any setting that affects the size must be copied here, or the
        // two labels would differ for that reason alone.
        QLabel reference;
        reference.setTextFormat(Qt::PlainText);
        reference.setText(title->text());
        reference.setFont(title->font());
        // Copied rather than set to true, because one of the rows turns wrapping off.
        reference.setWordWrap(title->wordWrap());
        reference.setMargin(title->margin());
        reference.setIndent(title->indent());
        reference.setAlignment(title->alignment());
        reference.setContentsMargins(title->contentsMargins());
        for (int w : widths)
            QCOMPARE(title->heightForWidth(w), reference.heightForWidth(w));
        QCOMPARE(title->sizeHint(), reference.sizeHint());
        QCOMPARE(title->minimumSizeHint(), reference.minimumSizeHint());
    }

    // Heights asked from the widest to the narrowest and back, around the width the
    // text needs on one line: each the height a plain label of the same make gives.
    void titleHeightsAtEveryWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("indent");
        // An indent of -1 is QLabel's own default, so these rows behave as if none had been set.
        QTest::newRow("one line with an emoji") << "Bon retour 👋" << 0 << -1;
        QTest::newRow("one word") << "Inscription" << 0 << -1;
        QTest::newRow("several lines") << "Un titre bien plus long, qui passe sur plusieurs lignes" << 0 << -1;
        QTest::newRow("margin and indent") << "Bon retour 👋" << 9 << 12;
    }

    // The layout is never shown here; the heights are asked of the label directly, so no real
    // window width limits the range tried.
    void titleHeightsAtEveryWidth() {
        QFETCH(QString, text);
        QFETCH(int, margin);
        QFETCH(int, indent);
        AuthLayout layout(text, "Sous-titre", new QLabel("form"));
        QLabel* title = layout.titleLabel();
        title->setMargin(margin);
        title->setIndent(indent);
        QLabel reference;
        reference.setTextFormat(Qt::PlainText);
        reference.setText(title->text());
        reference.setFont(title->font());
        reference.setWordWrap(true);
        reference.setMargin(margin);
        reference.setIndent(indent);
        reference.setAlignment(title->alignment());
        reference.setContentsMargins(title->contentsMargins());
        // The width the plain label asks for itself. It depends on the fonts of the machine, so
        // the widths near the wrapping point are worked out from it instead of being written down.
        const int natural = reference.sizeHint().width();
        // One and two pixels on each side of the natural width catch a title that starts to wrap a
        // pixel too early or too late. The last width, 1, leaves no room for any word.
        QList<int> widths{1200,        700,         440,     360,         natural + 40,
                          natural + 2, natural + 1, natural, natural - 1, natural - 2,
                          natural / 2, 60,          1};
        // Appends the same widths in reverse, 13 becoming 26. The start index is taken before the
        // list grows, so only the first 13 are copied. Asking in both directions shows whether a
        // height kept from one width is wrongly given for another.
        for (int i = widths.size() - 1; i >= 0; --i)
            widths.append(widths.at(i));
        for (int w : widths)
            QCOMPARE(title->heightForWidth(w), reference.heightForWidth(w));
        QCOMPARE(title->sizeHint(), reference.sizeHint());
        QCOMPARE(title->minimumSizeHint(), reference.minimumSizeHint());
    }

    // Crosses the limit twice on a window already shown, from 1200 to 900 and up to 1000, so the
    // loop must stop and also start again.
    void brandLoopStopsWhenTheWindowNarrows() {
        AuthLayout layout("T", "S", new QLabel("form"));
        layout.resize(1200, 760);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        QVERIFY(layout.brandPanel()->looping());
        layout.resize(900, 760);
        // A resize of a shown window may take effect only once events are handled, hence the
        // retry. The loop is then checked at once: it must have stopped by the time the panel is
        // hidden.
        QTRY_VERIFY(!layout.brandPanel()->isVisible());
        QVERIFY(!layout.brandPanel()->looping());
        layout.resize(1000, 760);
        QTRY_VERIFY(layout.brandPanel()->looping());
    }

    void spotPositions_data() {
        QTest::addColumn<int>("spot");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QPointF>("alignment");
        // Spots are numbered from 0 in the call and from 1 in the row names. Between progress 0
        // and 0.25 the first spot goes from (-0.8, -0.55) to (-0.6, -0.7); by 0.125 the third has
        // moved 0.1 in x and not in y.
        QTest::newRow("1 at 0") << 0 << 0.0 << QPointF(-0.8, -0.55);
        QTest::newRow("2 at 0") << 1 << 0.0 << QPointF(1.0, 0.6);
        QTest::newRow("3 at 0") << 2 << 0.0 << QPointF(0.0, 0.1);
        QTest::newRow("1 at a quarter") << 0 << 0.25 << QPointF(-0.6, -0.7);
        QTest::newRow("3 at an eighth") << 2 << 0.125 << QPointF(0.1, 0.1);
    }

    void spotPositions() {
        QFETCH(int, spot);
        QFETCH(double, progress);
        QFETCH(QPointF, alignment);
        const QPointF a = AuthBrandPanel::spotAlignment(spot, progress);
        // The positions are computed doubles, so they are compared within a small tolerance. The
        // message prints the actual point, since a failed QVERIFY shows only the expression.
        QVERIFY2(qAbs(a.x() - alignment.x()) < 1e-9 && qAbs(a.y() - alignment.y()) < 1e-9,
                 qPrintable(QString("%1, %2").arg(a.x()).arg(a.y())));
    }

    // The same press is made twice, loading and then not. The second, which must count, shows that
    // the first was blocked by the loading state and not by a press that missed the button.
    void primaryButtonIgnoresPressesWhileLoading() {
        PrimaryButton button("Se connecter", AuthIcon::ArrowForward);
        button.resize(300, 52);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.height(), 52);
        QSignalSpy clicks(&button, &QPushButton::clicked);
        button.setLoading(true);
        QVERIFY(!button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 0);
        button.setLoading(false);
        QVERIFY(button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
    }

    // Errors follow validate() and not setText(): the bad address gives no message until it is
    // checked, and the message goes once a good address has been checked.
    void fieldChecksOnlyWhenAsked() {
        shell::TextField::Options o;
        o.label = "Adresse e-mail";
        o.validator = applyEmailValidation;
        shell::TextField field(o);
        field.setText("pas une adresse");
        QCOMPARE(field.errorText(), QString()); // no checking while typing
        QVERIFY(!field.validate());
        QCOMPARE(field.errorText(), QString("Email invalide"));
        field.setText("a@b.co");
        QVERIFY(field.validate());
        QCOMPARE(field.errorText(), QString());
        QVERIFY(!field.obscureText());
        field.setObscureText(true);
        QVERIFY(field.obscureText());
    }

    // The line edit's placeholder has two uses. While the empty field lacks focus it carries the
    // label; with focus it carries the hint, and the label moves to the caption above.
    void labelFloatsAndHintShows() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        shell::TextField::Options o;
        o.label = "Nom de l'entreprise";
        auto* field = new shell::TextField(o);
        field->lineEdit()->setPlaceholderText("Entrez le nom"); // a hint put from outside
        auto* other = new QLineEdit;
        column->addWidget(field);
        column->addWidget(other);
        window.show();
        // Focus changes reach widgets only in an active window, so the window is activated and
        // awaited before any setFocus().
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Activating the window may already have given the first field the focus, so it is moved
        // away to start from the unfocused state.
        other->setFocus();
        QTRY_COMPARE(field->lineEdit()->placeholderText(), QString("Nom de l'entreprise"));
        field->lineEdit()->setFocus();
        QTRY_COMPARE(field->lineEdit()->placeholderText(), QString("Entrez le nom"));
        // The caption is found by its object name, so renaming it in the widget makes this lookup
        // return null.
        QVERIFY(field->findChild<QLabel*>("textFieldCaption")->isVisible());
        other->setFocus();
        QTRY_COMPARE(field->lineEdit()->placeholderText(), QString("Nom de l'entreprise"));
        QVERIFY(!field->findChild<QLabel*>("textFieldCaption")->isVisible());
    }

    // The first field has no submit handler, so Return passes the focus on to the next. The second
    // has one, so Return calls it with the field's text, once.
    void enterMovesOnOrSubmits() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        shell::TextField::Options first;
        first.label = "Un";
        shell::TextField::Options second;
        second.label = "Deux";
        QStringList submitted;
        second.onSubmitted = [&](const QString& text) { submitted << text; };
        auto* a = new shell::TextField(first);
        auto* b = new shell::TextField(second);
        column->addWidget(a);
        column->addWidget(b);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        a->lineEdit()->setFocus();
        QTest::keyClick(a->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(b->lineEdit()->hasFocus());
        QTest::keyClicks(b->lineEdit(), "ok");
        QTest::keyClick(b->lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted, QStringList{"ok"});
    }

    void profileSetupHook() {
        // Before any factory is registered the hook must still give a page, here the one named
        // ProfileAdd. The pages have no parent, so the test owns and deletes them.
        std::unique_ptr<QWidget> setup(makeProfileSetupPage());
        QCOMPARE(setup->objectName(), QString("ProfileAdd"));
        setProfileSetupPageFactory([] {
            auto* page = new QWidget;
            page->setObjectName("registeredSetup");
            return page;
        });
        std::unique_ptr<QWidget> registered(makeProfileSetupPage());
        QCOMPARE(registered->objectName(), QString("registeredSetup"));
        // Drops the factory, which would otherwise stay registered for whatever asks for the page
        // next.
        setProfileSetupPageFactory({});
    }

    void navigationGoesThroughTheHook() {
        QList<AuthDestination> moves;
        // The handler holds a reference to the local list, so it must be taken out before this
        // test returns. The null widget is harmless here because the handler ignores it.
        setAuthNavigator([&](QWidget*, AuthDestination to) { moves << to; });
        navigateFromAuth(nullptr, AuthDestination::BackToSignIn);
        QCOMPARE(moves, QList<AuthDestination>{AuthDestination::BackToSignIn});
        setAuthNavigator({});
        navigateFromAuth(nullptr, AuthDestination::Dashboard); // no navigator: nothing happens
        QCOMPARE(moves.size(), 1);
        QCOMPARE(authRouteName(AuthDestination::BackToSignIn), QString("/login"));
    }
};

QTEST_MAIN(TestAuthFrame)
#include "tst_auth_frame.moc"
