#include "printing.h"

#include "platform.h"
#include "platform_services.h"

#include <QCborArray>
#include <tindrel/channels/channel_names.h>

namespace tindrel {

namespace {

QString text(const QCborMap& map, const char* key) {
    return map.value(QString::fromLatin1(key)).toString();
}

QCoro::Task<QCborValue> call(QString method, QCborMap arguments = {}) {
    return callPlatform(QString::fromLatin1(channels::names::kPrinting), method, arguments);
}

const QString kNotHanded = QStringLiteral("Le ticket n'a pas pu être envoyé à l'imprimante.");

// The text for the user of a failed printing call: the service's own for the
// failures it describes in French, a plain one for the rest (no service, no answer).
QString userText(const PlatformError& e) {
    const bool described = e.code() == QLatin1String("unknown-printer") || e.code() == QLatin1String("print-failed");
    return described ? e.message() : kNotHanded;
}

QCoro::Task<QCborValue> printingCall(QString method, QCborMap arguments) {
    try {
        co_return co_await call(method, arguments);
    } catch (const PlatformError& e) {
        throw PlatformError(e.code(), userText(e));
    }
}

} // namespace

QCborMap PrinterDescriptor::toCbor() const {
    QCborMap map;
    map.insert(QString::fromLatin1("url"), url);
    map.insert(QString::fromLatin1("name"), name);
    map.insert(QString::fromLatin1("model"), model ? QCborValue(*model) : QCborValue(nullptr));
    map.insert(QString::fromLatin1("location"), location);
    map.insert(QString::fromLatin1("comment"), comment);
    map.insert(QString::fromLatin1("isDefault"), isDefault);
    map.insert(QString::fromLatin1("isAvailable"), isAvailable);
    return map;
}

PrinterDescriptor PrinterDescriptor::fromCbor(const QCborMap& map) {
    PrinterDescriptor d;
    d.url = text(map, "url");
    d.name = text(map, "name");
    const QCborValue model = map.value(QString::fromLatin1("model"));
    if (model.isString())
        d.model = model.toString();
    d.location = text(map, "location");
    d.comment = text(map, "comment");
    d.isDefault = map.value(QString::fromLatin1("isDefault")).toBool();
    d.isAvailable = map.value(QString::fromLatin1("isAvailable")).toBool();
    return d;
}

namespace Printing {

QCoro::Task<PrintingInfo> info() {
    const QCborValue v = co_await call(QString::fromLatin1("printingInfo"));
    const QCborMap m = v.toMap();
    PrintingInfo result;
    result.canPrint = m.value(QString::fromLatin1("canPrint")).toBool();
    result.canShare = m.value(QString::fromLatin1("canShare")).toBool();
    co_return result;
}

QCoro::Task<QList<PrinterDescriptor>> listPrinters() {
    const QCborValue v = co_await call(QString::fromLatin1("listPrinters"));
    QList<PrinterDescriptor> printers;
    for (const QCborValue& entry : v.toArray())
        printers.append(PrinterDescriptor::fromCbor(entry.toMap()));
    co_return printers;
}

QCoro::Task<std::optional<PrinterDescriptor>> pickPrinter() {
    const QCborValue v = co_await call(QString::fromLatin1("pickPrinter"));
    if (!v.isMap())
        co_return std::nullopt;
    co_return PrinterDescriptor::fromCbor(v.toMap());
}

QCoro::Task<> directPrint(PrinterDescriptor printer, QByteArray pdf, QString jobName) {
    QCborMap args;
    args.insert(QString::fromLatin1("printer"), printer.toCbor());
    args.insert(QString::fromLatin1("bytes"), pdf);
    args.insert(QString::fromLatin1("name"), jobName);
    co_await printingCall(QString::fromLatin1("directPrint"), args);
}

QCoro::Task<TicketOutcome> printTicket(std::optional<PrinterDescriptor> printer, QByteArray pdf) {
    TicketOutcome outcome;
    try {
        if (!printer)
            printer = co_await pickPrinter();
        if (!printer) {
            outcome.kind = TicketOutcome::Kind::NoPrinterChosen;
            co_return outcome;
        }
        co_await directPrint(*printer, pdf);
        outcome.kind = TicketOutcome::Kind::Handed;
    } catch (const PlatformError& e) {
        outcome.error = userText(e);
    } catch (const std::exception&) {
        outcome.error = kNotHanded;
    }
    co_return outcome;
}

QCoro::Task<bool> layoutPdf(QByteArray pdf, QString jobName) {
    QCborMap args;
    args.insert(QString::fromLatin1("bytes"), pdf);
    args.insert(QString::fromLatin1("name"), jobName);
    const QCborValue v = co_await printingCall(QString::fromLatin1("layoutPdf"), args);
    co_return v.toBool();
}

QCoro::Task<std::optional<QString>> sharePdf(QByteArray pdf, QString fileName) {
    QCborMap args;
    args.insert(QString::fromLatin1("bytes"), pdf);
    args.insert(QString::fromLatin1("name"), fileName);
    const QCborValue v = co_await call(QString::fromLatin1("sharePdf"), args);
    if (!v.isString())
        co_return std::nullopt;
    co_return v.toString();
}

} // namespace Printing
} // namespace tindrel
