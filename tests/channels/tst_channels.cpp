/*
 * Exercises method calls and event streams over a pipe that has a host end and an app end. Each
 * test builds its own ChannelPipe, registers a handler on one end and asks for it by channel name,
 * so no state passes from test to test. Answers and events are expected to come back through the
 * event loop, not inside the call that asked for them, so the tests run events with qWaitFor,
 * qWait or the QTRY macros before they judge a result. Failures are told apart by their code.
 */
#include <QCborMap>
#include <QTest>
#include <optional>
#include <tindrel/channels/event_channel.h>
#include <tindrel/channels/method_channel.h>
#include <tindrel/channels/pipe.h>

using namespace tindrel::channels;

namespace {

// Turns the asynchronous call into a blocking one: the callback stores the answer in result, and
// events are run until it is there. If nothing comes within 5 s, the caller gets a failed result
// with the code test-timeout, which no test expects, so a lost answer shows up as a mismatch and
// not as a stuck run.
MethodResult callAndWait(BinaryMessenger* from, const QString& channel, const QString& method,
                         const QCborValue& args = {}) {
    std::optional<MethodResult> result;
    MethodChannel(from, channel).invokeMethod(method, args, [&](const MethodResult& r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
        return MethodResult::error("test-timeout", "no answer");
    return *result;
}

// The MethodChannel is a temporary, so the tests rely on the handler staying registered with the
// messenger after that object is gone. The method name picks one of four outcomes: a value, an
// error with details, silence, or not implemented.
void installAdder(BinaryMessenger* on) {
    MethodChannel(on, "test/math").setMethodCallHandler([](const MethodCall& call, ResultSink result) {
        if (call.method == "add")
            result.success(call.arg("a").toInteger() + call.arg("b").toInteger());
        else if (call.method == "fail")
            result.error("bad-input", "refused", QCborMap{{"field", "a"}});
        else if (call.method == "forget")
            return; // the sink is dropped without an answer
        else
            result.notImplemented(call.method);
    });
}

} // namespace

class TestChannels : public QObject {
    Q_OBJECT
private slots:
    void methodCallsTravelBothWays_data() {
        QTest::addColumn<bool>("hostAnswers");
        QTest::newRow("app calls host") << true;
        QTest::newRow("host calls app") << false;
    }

    void methodCallsTravelBothWays() {
        QFETCH(bool, hostAnswers);
        ChannelPipe pipe;
        // Handler and caller sit on opposite ends; the row only decides which end plays which
        // part.
        BinaryMessenger* server = hostAnswers ? pipe.hostEnd() : pipe.appEnd();
        BinaryMessenger* client = hostAnswers ? pipe.appEnd() : pipe.hostEnd();
        installAdder(server);

        const MethodResult sum = callAndWait(client, "test/math", "add", QCborMap{{"a", 40}, {"b", 2}});
        QVERIFY(sum.ok());
        QCOMPARE(sum.value.toInteger(), 42);

        const MethodResult failure = callAndWait(client, "test/math", "fail");
        QVERIFY(!failure.ok());
        QCOMPARE(failure.code, QString("bad-input"));
        QCOMPARE(failure.message, QString("refused"));
        QCOMPARE(failure.details.toMap().value("field").toString(), QString("a"));
    }

    void aHandlerDoesNotHearItsOwnEnd() {
        ChannelPipe pipe;
        installAdder(pipe.hostEnd());
        // Caller and handler share the host end here. A call is delivered to the opposite end,
        // where nobody is registered, so it must be unavailable although this very messenger has a
        // handler for the name.
        const MethodResult r = callAndWait(pipe.hostEnd(), "test/math", "add", QCborMap{{"a", 1}, {"b", 1}});
        QCOMPARE(r.code, QString(kErrorUnavailable));
    }

    void everyFailureAnswersInsteadOfHanging_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown channel") << "test/nobody"
                                         << "add" << kErrorUnavailable;
        QTest::newRow("unknown method") << "test/math"
                                        << "divide" << kErrorNotImplemented;
        // The handler returns without touching its sink, so this code can only come from the
        // channel layer itself.
        QTest::newRow("handler forgets to answer") << "test/math"
                                                   << "forget" << kErrorNoReply;
    }

    void everyFailureAnswersInsteadOfHanging() {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        QFETCH(QString, code);
        ChannelPipe pipe;
        installAdder(pipe.hostEnd());
        const MethodResult r = callAndWait(pipe.appEnd(), channel, method);
        QVERIFY(!r.ok());
        QCOMPARE(r.code, code);
    }

    void answersNeverArriveInsideTheCall() {
        ChannelPipe pipe;
        installAdder(pipe.hostEnd());
        bool answered = false;
        MethodChannel(pipe.appEnd(), "test/math")
            .invokeMethod("add", QCborMap{{"a", 1}, {"b", 2}}, [&](const MethodResult&) { answered = true; });
        // Checked before any events have run: a callback invoked synchronously would already have
        // set the flag.
        QVERIFY(!answered);
        QTRY_VERIFY(answered);
    }

    void answersAreDroppedWhenThePipeIsGone() {
        bool answered = false;
        {
            // The pipe dies at the end of this scope, before the event loop has had a chance to
            // deliver anything.
            ChannelPipe pipe;
            installAdder(pipe.hostEnd());
            MethodChannel(pipe.appEnd(), "test/math").invokeMethod("add", {}, [&](const MethodResult&) {
                answered = true;
            });
        }
        // Runs events for a moment; without this the check would pass even if an answer were still
        // queued.
        QTest::qWait(20);
        QVERIFY(!answered);
    }

    void eventStreamsTravelBothWays_data() {
        QTest::addColumn<bool>("hostProduces");
        QTest::newRow("host to app") << true;
        QTest::newRow("app to host") << false;
    }

    void eventStreamsTravelBothWays() {
        QFETCH(bool, hostProduces);
        ChannelPipe pipe;
        BinaryMessenger* producer = hostProduces ? pipe.hostEnd() : pipe.appEnd();
        BinaryMessenger* listener = hostProduces ? pipe.appEnd() : pipe.hostEnd();

        // Keeps the producer's sink after the handler has returned, so that the test can send
        // later events itself.
        std::shared_ptr<EventSink> sink;
        bool cancelled = false;
        // Returning nullopt accepts the subscription; returning a MethodResult refuses it, as the
        // test/closed channel further down does.
        EventChannel(producer, "test/status")
            .setStreamHandler(
                {[&](const QCborValue& args, std::shared_ptr<EventSink> s) -> std::optional<MethodResult> {
                     sink = s;
                     s->success(QStringLiteral("present:") + args.toString()); // present state first
                     return std::nullopt;
                 },
                 [&](const QCborValue&) { cancelled = true; }});

        QStringList events;
        QStringList errors;
        bool done = false;
        EventChannel stream(listener, "test/status");
        stream.listen(
            QStringLiteral("x"), [&](const QCborValue& e) { events << e.toString(); },
            [&](const QString& code, const QString&) { errors << code; }, [&] { done = true; });

        // Waiting for the first event also makes sure that the handler has run and filled sink,
        // which is null until then.
        QTRY_COMPARE(events, QStringList{"present:x"});
        sink->success(QStringLiteral("offline"));
        sink->success(QStringLiteral("online"));
        sink->error("probe-failed", "no route");
        QTRY_COMPARE(events, (QStringList{"present:x", "offline", "online"}));
        QTRY_COMPARE(errors, QStringList{"probe-failed"});

        stream.cancel();
        QTRY_VERIFY(cancelled);
        // The producer still holds its sink after the cancel. What it sends now must reach nobody,
        // so events stays at three, and done stays false because a cancel is not an end of stream.
        sink->success(QStringLiteral("after cancel"));
        QTest::qWait(20);
        QCOMPARE(events.size(), 3);
        QVERIFY(!done);
    }

    void endOfStreamAndRefusedSubscription() {
        ChannelPipe pipe;
        EventChannel(pipe.hostEnd(), "test/finite")
            .setStreamHandler({[](const QCborValue&, std::shared_ptr<EventSink> s) -> std::optional<MethodResult> {
                                   // Both are sent while the listen request is still being
                                   // handled, so neither may be lost for coming early.
                                   s->success(1);
                                   s->endOfStream();
                                   return std::nullopt;
                               },
                               {}});
        EventChannel(pipe.hostEnd(), "test/closed")
            .setStreamHandler({[](const QCborValue&, std::shared_ptr<EventSink>) -> std::optional<MethodResult> {
                                   return MethodResult::error("denied", "not for you");
                               },
                               {}});

        int received = 0;
        bool done = false;
        EventChannel(pipe.appEnd(), "test/finite")
            .listen(
                {}, [&](const QCborValue&) { ++received; }, {}, [&] { done = true; });
        QTRY_VERIFY(done);
        // Compared without further waiting, since the event was sent first and must have arrived
        // before the end of the stream.
        QCOMPARE(received, 1);

        QString refusal;
        EventChannel(pipe.appEnd(), "test/closed").listen({}, {}, [&](const QString& code, const QString&) {
            refusal = code;
        });
        QTRY_COMPARE(refusal, QString("denied"));

        QString missing;
        // Nobody handles this name, and the listener must learn so through the same error callback
        // that reports a refusal.
        EventChannel(pipe.appEnd(), "test/none").listen({}, {}, [&](const QString& code, const QString&) {
            missing = code;
        });
        QTRY_COMPARE(missing, QString(kErrorUnavailable));
    }
};

QTEST_MAIN(TestChannels)
#include "tst_channels.moc"
